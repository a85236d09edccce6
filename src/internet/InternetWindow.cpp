/*
 * Builds and runs the internet picture window: a tool bar (Select, Close, Help, a typed-address
 * field and a colour panel), a splitter holding the address list beside a 3D viewport with a
 * spinning preview cube, and a status bar showing the address last clicked. formShow() loads the
 * list file into the list and presets the viewer's choice to cancelled; formClose() writes the
 * list back unless the file could not be read. Clicking a row downloads that address onto the
 * cube, Enter in the field checks an address and appends it, and Delete removes the selected row.
 * Select and Close both close the window and differ only in the flag they leave on the viewer.
 */
#include "internet/InternetWindow.h"
#include "help/HelpWindow.h"
#include "platform/Error.h"
#include "platform/Log.h"
#include "platform/imaging/Picture.h"
#include "platform/imaging/PictureLoader.h"
#include "platform/render/DefaultTextures.h"
#include "platform/render/Viewport3D.h"
#include "platform/scene/FloatAnimation.h"
#include "platform/scene/Scene.h"
#include "tools/ToolsWindow.h"
#include "viewer/ViewerWindow.h"

#include <QApplication>
#include <QScopeGuard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSizeGrip>
#include <QVBoxLayout>
#include <QWindow>

namespace {

// Opaque ARGB; the viewport takes it only after a list file has been read.
constexpr Argb DimGrey = 0xFF696969u;
// The width the fixed positions below are laid out against: the grip at 568, the splitter's 265
// and 311.
constexpr int DesignedWidth = 584;

} // namespace

InternetWindow::InternetWindow(ToolsWindow* tools, ViewerWindow* viewer) : m_tools(tools), m_viewer(viewer)
{
    setObjectName(QStringLiteral("GetUrl1"));
    setCaption(QStringLiteral("Get Photos on the Internet"));
    setDesignedClientSize(QSize(DesignedWidth, 441)); // placed where the window system puts new windows
    // Takes the tools window's style sheet, so the tools window must be fully built before this
    // one.
    setStyleSheet(tools->styleBook.styleSheet());

    // The bars span the window's width: their controls anchored right move with its edge.
    toolBar = new QWidget(this);
    toolBar->setFixedHeight(45);
    toolBar->setObjectName(QStringLiteral("ToolBar1"));
    // Fixed rectangles in the 584-pixel design: Close spans 424–494, Help 504–569.
    selectButton = cornerButton(toolBar, QStringLiteral("SelectBtn"), QStringLiteral("Select"), {}, QRect(8, 8, 70, 22));
    helpButton = cornerButton(toolBar, QStringLiteral("HelpBtn"), QStringLiteral("Help"), {}, QRect(504, 8, 65, 22));
    closeButton = cornerButton(toolBar, QStringLiteral("CloseBtn"), QStringLiteral("Close"), {}, QRect(424, 8, 70, 22));
    setAnchors(helpButton, AnchorTop | AnchorRight);
    setAnchors(closeButton, AnchorTop | AnchorRight);

    statusBar = new QWidget(this);
    statusBar->setFixedHeight(30);
    statusBar->setObjectName(QStringLiteral("StatusBar1"));
    addressLabel = new QLabel(QStringLiteral("."), statusBar);
    addressLabel->setObjectName(QStringLiteral("Label2"));
    // The label keeps its 449-pixel width and is not anchored.
    addressLabel->setGeometry(0, 2, 449, 28);
    auto* grip = new QSizeGrip(statusBar);
    // 584 − 16 = 568 puts the grip in the bottom-right corner; the right anchor keeps it there
    // when the window widens.
    grip->setGeometry(DesignedWidth - 16, 14, 16, 16);
    setAnchors(grip, AnchorTop | AnchorRight);

    splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("Splitter1"));
    splitter->setHandleWidth(8);
    // With a minimum width of 20 on both panes, neither can be dragged shut.
    splitter->setChildrenCollapsible(false);
    urlList = new QListWidget(splitter);
    urlList->setObjectName(QStringLiteral("ListBox1"));
    urlList->setMinimumWidth(20);
    urlList->setSelectionMode(QAbstractItemView::SingleSelection);
    // The built-in addresses stay only until formShow() reads a list file.
    urlList->addItems(builtInUrls()); // not sorted: the list's own order
    viewport = new Viewport3D(splitter);
    viewport->setObjectName(QStringLiteral("Viewport3D1"));
    viewport->setMinimumWidth(20);
    viewport->setColor(0xFFFFFFFFu);
    splitter->addWidget(urlList);
    splitter->addWidget(viewport);
    // Extra width goes to the viewport; the list keeps its width.
    splitter->setStretchFactor(1, 1);
    // 265 for the list, 8 for the handle, leaving 584 − 265 − 8 = 311 for the viewport.
    splitter->setSizes({265, DesignedWidth - 265 - 8});

    previewMaterial = new TextureMaterial(this);
    previewMaterial->setObjectName(QStringLiteral("TextureMaterialSource1"));
    previewMaterial->setTexture(DefaultTextures::unpacked(QStringLiteral(":/raw/preview.rgb")));
    previewCube = new Cube(this);
    previewCube->setObjectName(QStringLiteral("Cube1"));
    previewCube->setParent3D(viewport->scene());
    // 8 on each side until the first viewport resize recomputes the size.
    previewCube->setDepth(8);
    previewCube->setHeight(8);
    previewCube->setWidth(8);
    previewCube->setTwoSide(true);
    previewCube->setMaterialSource(previewMaterial);

    previewSpin = new FloatAnimation(this);
    previewSpin->setObjectName(QStringLiteral("FloatAnimation1"));
    previewSpin->setParentObject(previewCube);
    // Turns the cube about Y from 0 to 359, looping, over a duration of 8; initialize() enables
    // it.
    previewSpin->setPropertyName(QStringLiteral("RotationAngle.Y"));
    previewSpin->setStartValue(0);
    previewSpin->setStopValue(359);
    previewSpin->setDuration(8);
    previewSpin->setInterpolation(EasingCurve::Exponential);
    previewSpin->setAnimationType(EasingMode::Out);
    previewSpin->setInverse(true);
    previewSpin->setLoop(true);
    previewSpin->setStartFromCurrent(true);

    http = new HttpClient(this);
    http->setObjectName(QStringLiteral("HTTP1"));
    http->setAccept("text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8");
    http->setUserAgent("Mozilla/3.0 (compatible; Indy Library)");

    colourPanel = new ColorPanel(toolBar);
    colourPanel->setObjectName(QStringLiteral("ColorPanel1"));
    colourPanel->setGeometry(248, 0, 150, 45);
    colourPanel->setColor(0xFFFFFFFFu);

    urlField = new QComboBox(toolBar);
    urlField->setObjectName(QStringLiteral("CMBURL"));
    urlField->setEditable(true);
    // With NoInsert, pressing Enter never adds an entry to the drop-down; eventFilter also takes
    // Enter before the combo box sees it.
    urlField->setInsertPolicy(QComboBox::NoInsert); // its drop-down list stays empty
    urlField->setGeometry(84, 8, 161, 25);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolBar);
    layout->addWidget(splitter, 1);
    layout->addWidget(statusBar);
    // Tab moves from the typed address to the list.
    setTabOrder(urlField, urlList);

    connect(selectButton, &QPushButton::clicked, this, guarded([this] { onSelectClicked(); }));
    connect(closeButton, &QPushButton::clicked, this, guarded([this] { onCloseClicked(); }));
    connect(helpButton, &QPushButton::clicked, this, guarded([this] { onHelpClicked(); }));
    connect(colourPanel, &ColorPanel::colorChanged, this, guarded([this] { onColourChanged(); }));
    connect(viewport, &Viewport3D::resized, this, guarded([this] { onViewportResized(); }));
    // Keys go to the field's line edit and to the list, but mouse clicks go to the list's viewport
    // widget, hence three filters.
    urlField->lineEdit()->installEventFilter(this);
    urlList->installEventFilter(this);
    urlList->viewport()->installEventFilter(this);
}

void InternetWindow::initialize()
{
    // Spinning starts here, not in the constructor.
    previewSpin->setEnabled(true); // enabled as designed: it spins from creation on
}

QString InternetWindow::listFilePath() const
{
    // Start directory, delimiter, then file name; whether the file exists is left to
    // UrlListFile::read.
    return m_tools->startDirectory + m_tools->pathDelimiter + QLatin1String(UrlListFile::FileName);
}

QString InternetWindow::upperCaseAscii(QString text)
{
    for (QChar& c : text)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - ('a' - 'A'));
    return text;
}

bool InternetWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (watched == urlField->lineEdit()) {
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                // Taken here: the field keeps its text and its drop-down stays empty.
                runGuarded([&] { onUrlFieldKey(key); });
                // Returning true consumes Enter, so neither the line edit nor the combo box acts
                // on it.
                return true;
            }
        } else if (watched == urlList) {
            // Not consumed: the key still reaches the list afterwards.
            runGuarded([&] { onListKey(key); });
        }
    } else if (event->type() == QEvent::MouseButtonRelease && watched == urlList->viewport()) {
        // After the list has handled the press (and so chosen the row), a click anywhere
        // in the list, its empty area too.
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            QMetaObject::invokeMethod(this, [this] { runGuarded([this] { onListClicked(); }); }, Qt::QueuedConnection);
    }
    return AppWindow::eventFilter(watched, event);
}

void InternetWindow::formShow()
{
    // Read again at every show, so edits to the file between shows are picked up.
    const UrlListFile::ReadResult list = UrlListFile::read(listFilePath());
    // Any status other than Unreadable lets formClose() overwrite the file.
    m_keepListFile = list.status == UrlListFile::ReadResult::Status::Unreadable;
    if (list.status == UrlListFile::ReadResult::Status::Read) {
        urlList->clear();
        // The list is replaced entirely; the encoding found is remembered for writing back.
        urlList->addItems(list.items);
        m_listEncoding = list.encoding;
        // A read that fails leaves the viewport's colour as it was.
        viewport->setColor(DimGrey);
    } else if (m_keepListFile) {
        qCWarning(lcInternet) << "the list file" << listFilePath() << "is kept as it is:" << list.reason;
    }
    // Preset to cancelled, so any close except Select counts as a cancel.
    m_viewer->internetCancelled = true;
    QPalette p = palette();
    // Takes the viewer's background colour afresh at each show.
    p.setColor(QPalette::Window, QColor::fromRgba(m_viewer->color()));
    setPalette(p);
    setAutoFillBackground(true);
}

void InternetWindow::formClose()
{
    // The help window shown from here was tied to this window; it stays open on its own.
    if (m_help && m_help->windowHandle() && m_help->windowHandle()->transientParent() == windowHandle())
        m_help->windowHandle()->setTransientParent(nullptr);
    // The list is not saved, so a file that could not be read is not overwritten.
    if (m_keepListFile) {
        qCWarning(lcInternet) << "the list file" << listFilePath() << "was not read: it is not written";
        return;
    }
    QStringList items;
    for (int i = 0; i < urlList->count(); ++i)
        items << urlList->item(i)->text();
    // write() returns the encoding it used, and that encoding is kept for the next write.
    m_listEncoding = UrlListFile::write(listFilePath(), items, m_listEncoding);
}

void InternetWindow::onSelectClicked()
{
    // The tools window's Internet button reads this flag after the window closes.
    m_viewer->internetCancelled = false;
    close();
}

void InternetWindow::onCloseClicked()
{
    m_viewer->internetCancelled = true;
    close();
}

void InternetWindow::onHelpClicked()
{
    // Until setHelpWindow() is called, Help does nothing.
    if (!m_help)
        return;
    // A window shown from a modal one takes input only when it belongs to it.
    m_help->winId();
    if (QWindow* w = m_help->windowHandle())
        w->setTransientParent(windowHandle());
    m_help->show();
    m_help->raise();
}

void InternetWindow::onColourChanged()
{
    // Only the viewport's colour follows the panel.
    viewport->setColor(colourPanel->color());
}

void InternetWindow::onUrlFieldKey(int key)
{
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return;
    const QString url = urlField->currentText();
    // A duplicate, a failed download, or a throw from fetchPicture() adds nothing; a passing
    // address has already been downloaded onto the preview.
    if (rejectUrl(url))
        return;
    urlList->addItem(url); // not selected; the address label stays as it is
}

void InternetWindow::onListClicked()
{
    // A click in an empty list does nothing.
    if (urlList->count() == 0)
        return;
    // A click with nothing selected, in the empty area for example, picks the first row.
    if (urlList->selectedItems().isEmpty())
        urlList->setCurrentRow(0);
    const QString url = urlList->currentItem()->text();
    // If this throws, the spin and the label below are left unchanged.
    fetchPicture(url); // a failed download leaves the preview as it was
    previewSpin->setEnabled(true);
    addressLabel->setText(url);
}

void InternetWindow::onListKey(int key)
{
    // Delete removes the selected address; the list then selects the row that took its
    // place (the one after it, or the one before when it was the last).
    if (key != Qt::Key_Delete || urlList->count() == 0)
        return;
    const QList<QListWidgetItem*> selected = urlList->selectedItems();
    if (selected.isEmpty())
        return;
    // takeItem() hands the item over to the caller, and delete frees it.
    delete urlList->takeItem(urlList->row(selected.first()));
}

void InternetWindow::onViewportResized()
{
    // As large as the viewport allows, without bounds: a viewport of 150 pixels or less
    // gives a size of zero or less, and such a cube is not drawn at all.
    previewCube->setHeight(float((double(viewport->height()) - 150) / 18));
    previewCube->setWidth(float((double(viewport->width()) - 150) / 18));
    previewCube->setDepth(previewCube->height());
    // Hidden when any side is zero or less; shown again once the viewport grows past 150 both
    // ways.
    previewCube->setVisible(previewCube->width() > 0 && previewCube->height() > 0 && previewCube->depth() > 0);
}

bool InternetWindow::fetchPicture(const QString& url)
{
    QByteArray body;
    QApplication::setOverrideCursor(Qt::BusyCursor);
    // The guard restores the cursor on every exit, a throw from decoding included.
    const auto idle = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    // A failed download returns false with no message and the preview unchanged.
    if (!http->get(url, &body))
        return false;
    // Decoded on the imaging worker, the window painting meanwhile; raises "Loading bitmap
    // failed." for what is no picture.
    const QImage picture = imaging::pictureOrThrow(imaging::decodeBytesResponsively(body));
    // Stored before the texture is set, so it always holds the picture on the cube after a
    // download.
    downloaded = picture;
    previewMaterial->setTexture(downloaded);
    return true;
}

bool InternetWindow::rejectUrl(const QString& url)
{
    const QString key = upperCaseAscii(url);
    for (int i = 0; i < urlList->count(); ++i)
        if (upperCaseAscii(urlList->item(i)->text()) == key)
            return true;
    // Only an address not yet listed is downloaded, and the download itself is the check.
    return !fetchPicture(url);
}
