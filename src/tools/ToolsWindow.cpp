/*
 * Builds the tools window: free helpers make the pad buttons, chevrons, lists, sliders and spin
 * boxes, and the constructor places every widget, sets the tab order and anchors, and wires each
 * signal to a handler. The constructor only builds; the handlers use the viewer, internet, network
 * and help windows, so setWindows must run before the window is shown or any control is used.
 * Signals are connected only after every widget has its first value, so those values reach no
 * handler. The help, send and internet handlers live here; the others are declared in the class
 * and defined with the motion and open code.
 */
#include "tools/ToolsWindow.h"
#include "app/Windows.h"
#include "help/HelpWindow.h"
#include "internet/InternetWindow.h"
#include "network/NetworkWindow.h"
#include "platform/Error.h"
#include "platform/Log.h"
#include "platform/dialogs/Shell.h"
#include "viewer/ViewerWindow.h"

#include <QDir>
#include <QGraphicsOpacityEffect>

namespace {
void setOpacity(QWidget* w, double opacity)
{
    // The effect is parented to the widget, and Qt's setGraphicsEffect deletes any effect the
    // widget already had, so calling this twice on one widget does not leak.
    auto* effect = new QGraphicsOpacityEffect(w);
    effect->setOpacity(opacity);
    w->setGraphicsEffect(effect);
}

PadButton* padButton(PadLayout* layout, const QString& name, int x, int y)
{
    // Each pad button is 32 by 33 at (x, y) inside its pad; negative coordinates let a button
    // overhang the pad's edge.
    auto* b = new PadButton(layout);
    b->setObjectName(name);
    b->setProperty("styleLookup", QStringLiteral("transparentcirclebuttonstyle"));
    layout->placeChild(b, x, y, 32, 33);
    return b;
}

Chevron* chevron(PadButton* button, const QString& name, Chevron::Direction d)
{
    auto* p = new Chevron(d, button);
    p->setObjectName(name);
    const bool vertical = d == Chevron::Direction::Up || d == Chevron::Direction::Down;
    const QSize size = vertical ? QSize(24, 20) : QSize(20, 24);
    // Centres the chevron on its button with integer division: on a 32 by 33 button, an up chevron
    // of 24 by 20 lands at (4, 6), and a left one of 20 by 24 at (6, 4).
    p->setGeometry((button->width() - size.width()) / 2, (button->height() - size.height()) / 2,
                   size.width(), size.height());
    return p;
}

QListWidget* listBox(QWidget* parent, const QString& name, const QStringList& items, int selected, QRect geometry)
{
    auto* l = new QListWidget(parent);
    l->setObjectName(name);
    l->setProperty("styleLookup", QStringLiteral("listboxstyle"));
    l->setGeometry(geometry);
    l->setFocusPolicy(Qt::StrongFocus);
    l->setAttribute(Qt::WA_MacShowFocusRect, false); // no focus effect
    l->setToolTip(QStringLiteral("Select Object Movement"));
    l->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    for (const QString& text : items) {
        auto* item = new QListWidgetItem(text, l);
        // The RotationAngle.Z row is 29 pixels high and every other row 19, so that one row stands
        // taller in the property list.
        item->setSizeHint(QSize(0, text == QLatin1String("RotationAngle.Z") ? 29 : 19));
    }
    // `selected` is a row index into `items`, so it must be below the item count for a row to be
    // current.
    l->setCurrentRow(selected);
    setOpacity(l, 0.8);
    return l;
}

FloatSlider* trackBar(QWidget* parent, const QString& name, int y)
{
    auto* t = new FloatSlider(parent);
    t->setObjectName(name);
    t->setGeometry(8, y, 185, 24);
    // A size runs from 0.01 to 25 and starts at 1; the low end is above zero, so a slider cannot
    // flatten the staged shape.
    t->setRange(0.01f, 25.0f);
    t->setValue(1.0f);
    setOpacity(t, 0.8);
    return t;
}

QSpinBox* spinBox(QWidget* parent, const QString& name, int max, const QString& hint, QRect geometry)
{
    auto* s = new QSpinBox(parent);
    s->setObjectName(name);
    s->setRange(1, max);
    // Both boxes start at 5, which onDisplaySecondsChanged would turn into 5000 ms and
    // onLapSecondsChanged would pass on as 5; this value is set before wiring, so it reaches
    // neither handler here.
    s->setValue(5);
    s->setToolTip(hint);
    s->setGeometry(geometry);
    setOpacity(s, 0.8);
    return s;
}
}

ToolsWindow::ToolsWindow(Show* show) : m_show(show)
{
    setObjectName(QStringLiteral("Control1"));
    setCaption(QStringLiteral("Tools"));

    // The turn pad.
    turnPad = new PadLayout(this);
    turnPad->setObjectName(QStringLiteral("Layout1"));
    turnPad->setDesignedGeometry(124, 8, 76, 81);
    // Around the 76 by 81 pad: up at the top edge, down at y 54, left at x -5, right at x 49.
    turnUpButton = padButton(turnPad, QStringLiteral("ROTATEUP"), 20, -5);
    turnUpChevron = chevron(turnUpButton, QStringLiteral("Path1"), Chevron::Direction::Up);
    turnDownButton = padButton(turnPad, QStringLiteral("ROTATEDOWN"), 22, 54);
    turnDownChevron = chevron(turnDownButton, QStringLiteral("Path2"), Chevron::Direction::Down);
    turnLeftButton = padButton(turnPad, QStringLiteral("ROTATELEFT"), -5, 24);
    turnLeftChevron = chevron(turnLeftButton, QStringLiteral("Path3"), Chevron::Direction::Left);
    turnRightButton = padButton(turnPad, QStringLiteral("ROTATERIGHT"), 49, 24);
    turnRightChevron = chevron(turnRightButton, QStringLiteral("Path4"), Chevron::Direction::Right);

    helpButton = cornerButton(this, QStringLiteral("HelpBtn"), QStringLiteral("Help"), QStringLiteral("Help with Glimmerly"),
                           QRect(118, 640, 80, 24));
    setOpacity(helpButton, 0.8);
    displaySecondsBox = spinBox(this, QStringLiteral("SpinBox2"), 360, QStringLiteral("Select Photo Display Duration Time"),
                       QRect(120, 576, 80, 22));
    widthSlider = trackBar(this, QStringLiteral("TrackBar3"), 548);
    heightSlider = trackBar(this, QStringLiteral("TrackBar2"), 520);
    depthSlider = trackBar(this, QStringLiteral("TrackBar1"), 493);

    colourTargetGroup = new QGroupBox(QStringLiteral(" Set Color"), this);
    colourTargetGroup->setObjectName(QStringLiteral("GRPCOLOR"));
    colourTargetGroup->setGeometry(8, 428, 193, 62);
    colourTargetGroup->setFont(QFont(QStringLiteral("Arial")));
    colourTargetGroup->setToolTip(QStringLiteral("Apply Color to Background or Object"));
    backgroundRadio = new QRadioButton(QStringLiteral("Background"), colourTargetGroup);
    backgroundRadio->setObjectName(QStringLiteral("RDBACK"));
    backgroundRadio->setGeometry(10, 12, 143, 22);
    backgroundRadio->setFont(QFont(QStringLiteral("Arial")));
    backgroundRadio->setChecked(true);
    lightsRadio = new QRadioButton(QStringLiteral("Lights"), colourTargetGroup);
    lightsRadio->setObjectName(QStringLiteral("RDLIGHT"));
    lightsRadio->setGeometry(10, 35, 119, 22);
    lightsRadio->setFont(QFont(QStringLiteral("Arial")));

    // The colour chain: picker -> quad -> box.
    colourSwatch = new ColorSwatch(this);
    colourSwatch->setObjectName(QStringLiteral("ColorBox1"));
    colourSwatch->setGeometry(10, 400, 87, 23);
    colourSquare = new ColorSquare(this);
    colourSquare->setObjectName(QStringLiteral("ColorQuad1"));
    colourSquare->setGeometry(104, 329, 97, 96);
    colourSquare->setAlpha(1.0);
    colourSquare->setLum(0.9);
    colourSquare->setColorBox(colourSwatch); // the box shows FFE5E5E5 as designed
    hueStrip = new HueStrip(this);
    hueStrip->setObjectName(QStringLiteral("ColorPicker1"));
    hueStrip->setGeometry(10, 329, 85, 62);
    hueStrip->setColorQuad(colourSquare);

    lapSecondsBox = spinBox(this, QStringLiteral("SpinBox1"), 60, QStringLiteral("Select Animation Duration"),
                       QRect(4, 577, 93, 22));
    QStringList easingNames;
    // The easing list's texts come from EasingListOrder in its own order, so row n names the curve
    // that onEasingClicked applies for row n.
    for (EasingCurve curve : EasingListOrder)
        easingNames << interpolationName(curve);
    easingList = listBox(this, QStringLiteral("ListBox2"), easingNames, 0, QRect(10, 218, 191, 103));
    // Row 5 is RotationAngle.Y, the property first selected.
    propertyList = listBox(this, QStringLiteral("ListBox1"),
                       {"Height", "Position.X", "Position.Y", "Position.Z", "RotationAngle.X", "RotationAngle.Y",
                        "RotationAngle.Z", "Scale.X", "Scale.Y", "Scale.Z", "Width"},
                       5, QRect(10, 101, 191, 113));

    // The move pad.
    movePad = new PadLayout(this);
    movePad->setObjectName(QStringLiteral("LayoutNavigator"));
    movePad->setDesignedGeometry(7, 8, 76, 81);
    moveUpButton = padButton(movePad, QStringLiteral("SBUp"), 22, -5);
    moveUpChevron = chevron(moveUpButton, QStringLiteral("ArrowUp"), Chevron::Direction::Up);
    moveDownButton = padButton(movePad, QStringLiteral("SBDown"), 22, 54);
    moveDownChevron = chevron(moveDownButton, QStringLiteral("ArrowDown"), Chevron::Direction::Down);
    moveLeftButton = padButton(movePad, QStringLiteral("SBLeft"), -5, 24);
    moveLeftChevron = chevron(moveLeftButton, QStringLiteral("ArrowLeft"), Chevron::Direction::Left);
    moveRightButton = padButton(movePad, QStringLiteral("SBRight"), 49, 24);
    moveRightChevron = chevron(moveRightButton, QStringLiteral("ArrowRight"), Chevron::Direction::Right);

    sendButton = cornerButton(this, QStringLiteral("SendBtn"), QStringLiteral("Send"),
                           QStringLiteral("Send Photo to another Device or Desktop on the LAN or WiFi running Glimmerly"),
                           QRect(5, 640, 80, 24));
    internetButton = cornerButton(this, QStringLiteral("InternetBtn"), QStringLiteral("Internet"),
                               QStringLiteral("Select Photos on the Internet"), QRect(118, 608, 80, 24));
    openButton = cornerButton(this, QStringLiteral("OpenBtn"), QStringLiteral("Open"),
                           QStringLiteral("Select Multiple Photos or mp3 Files to Play"), QRect(6, 608, 80, 24));

    // The open dialog is a member, so its title, filter and filter index persist between clicks.
    openDialog.owner = this; // the open dialog is modal over the tools window

    helpPages = {QString::fromLatin1(HelpPages::Android), QString::fromLatin1(HelpPages::IOS),
                  QString::fromLatin1(HelpPages::Product)};

    // Tab order, by the designed tab indices.
    QWidget* tabs[] = {sendButton, internetButton, propertyList, lapSecondsBox, easingList, helpButton, backgroundRadio, lightsRadio,
                       depthSlider, heightSlider, widthSlider, displaySecondsBox, openButton};
    // Links each widget to the next: thirteen widgets give twelve setTabOrder calls, from the send
    // button through to the open button.
    for (size_t i = 1; i < std::size(tabs); ++i)
        setTabOrder(tabs[i - 1], tabs[i]);

    // Anchors other than top-left.
    setDesignedGeometry(1200, 200, 207, 678);
    // Anchored to the right, these widgets keep their distance from the right edge when the window
    // is resized.
    setAnchors(turnPad, AnchorTop | AnchorRight);
    setAnchors(colourSquare, AnchorTop | AnchorRight);
    setAnchors(colourSwatch, AnchorLeft | AnchorRight);
    setAnchors(displaySecondsBox, AnchorTop | AnchorRight);
    setAnchors(internetButton, AnchorTop | AnchorRight);
    setAnchors(helpButton, AnchorTop | AnchorRight);

    // Handler wiring; every handler runs under the standard error report.
    auto wire = [this](auto* sender, auto signal, void (ToolsWindow::*handler)()) {
        // The handler pointer must take no arguments; the lambda captures it by value and calls it
        // on this window, all inside guarded.
        connect(sender, signal, this, guarded([this, handler] { (this->*handler)(); }));
    };
    wire(helpButton, &QPushButton::clicked, &ToolsWindow::onHelpClicked);
    wire(sendButton, &QPushButton::clicked, &ToolsWindow::onSendClicked);
    wire(internetButton, &QPushButton::clicked, &ToolsWindow::onInternetClicked);
    wire(openButton, &QPushButton::clicked, &ToolsWindow::onOpenClicked);
    // A double click on a property restarts the lap with that property.
    wire(propertyList, &QListWidget::itemDoubleClicked, &ToolsWindow::restartLap);
    for (QListWidget* list : {propertyList, easingList})
        connect(list, &QListWidget::itemClicked, this,
                guarded([this](QListWidgetItem* item) { onEasingClicked(item); }));
    wire(lapSecondsBox, &QSpinBox::valueChanged, &ToolsWindow::onLapSecondsChanged);
    wire(displaySecondsBox, &QSpinBox::valueChanged, &ToolsWindow::onDisplaySecondsChanged);
    for (FloatSlider* t : {depthSlider, heightSlider, widthSlider})
        wire(t, &FloatSlider::changed, &ToolsWindow::onSizeSliderChanged);
    // Each pad button moves or turns the stage layer by one fixed step per click.
    wire(moveUpButton, &PadButton::clicked, &ToolsWindow::onMoveUp);
    wire(moveDownButton, &PadButton::clicked, &ToolsWindow::onMoveDown);
    wire(moveLeftButton, &PadButton::clicked, &ToolsWindow::onMoveLeft);
    wire(moveRightButton, &PadButton::clicked, &ToolsWindow::onMoveRight);
    wire(turnUpButton, &PadButton::clicked, &ToolsWindow::onTurnUp);
    wire(turnDownButton, &PadButton::clicked, &ToolsWindow::onTurnDown);
    wire(turnLeftButton, &PadButton::clicked, &ToolsWindow::onTurnLeft);
    wire(turnRightButton, &PadButton::clicked, &ToolsWindow::onTurnRight);
    wire(hueStrip, &HueStrip::clicked, &ToolsWindow::onHueClicked);
    wire(colourSquare, &ColorSquare::clicked, &ToolsWindow::onColourSquareClicked);
}

void ToolsWindow::setWindows(ViewerWindow* viewer, InternetWindow* internet, NetworkWindow* network, HelpWindow* help)
{
    // The pointers start null and nothing here checks them, so this must run before onShown or any
    // handler.
    m_viewer = viewer;
    m_internet = internet;
    m_network = network;
    m_help = help;
}

void ToolsWindow::initialize()
{
    // With isMac false, onOpenClicked restores the remembered filter index in the open dialog.
    isMac = false;
    // The working directory at start-up, written with the platform's separators, such as
    // backslashes on Windows.
    startDirectory = QDir::toNativeSeparators(QDir::currentPath());
    pathDelimiter = QString(QDir::separator());
    pathDelimiterChar = QDir::separator();
    qCDebug(lcTools) << "ROOTPATH" << startDirectory;
}

void ToolsWindow::onShown()
{
    // The style sheet is applied at each show, and the viewer window is shown alongside the tools
    // window.
    setStyleSheet(styleBook.styleSheet());
    m_viewer->show();
}

void ToolsWindow::onResized()
{
    // Only widths change, to 35 less than the outer width: an outer width of 207 gives 172;
    // heights are kept.
    const int w = outerWidth() - 35;
    for (QWidget* c : std::initializer_list<QWidget*>{propertyList, easingList, colourTargetGroup, depthSlider, heightSlider, widthSlider})
        c->resize(w, c->height());
}

void ToolsWindow::onHelpClicked()
{
    // The help window is shown before any page is opened.
    m_help->show();
    for (const QString& page : helpPages) {
        try {
            // Each page is tried on its own, so a page that fails to open does not stop the pages
            // after it.
            shellOpen(page);
        } catch (...) {
            // A page that cannot be opened is skipped without a message.
        }
    }
}

// The motion and colour handlers are in MotionControls.cpp, Open and the display interval in
// OpenAndPlaylist.cpp. The internet and network windows' buttons:
void ToolsWindow::onSendClicked()
{
    // Blocks until the network window closes.
    m_network->showModal();
}

// Shows the internet window until it closes; after "Select" its preview goes onto the stage's
// cube, with a new lap of the chosen motion, and the address's last part becomes the path of
// the picture shown.
void ToolsWindow::onInternetClicked()
{
    // Blocks until the internet window closes; the viewer's cancel flag then tells whether a
    // picture was chosen.
    m_internet->showModal();
    if (!m_viewer->internetCancelled) {
        // The texture goes on the cube before the lap restarts and the cube is staged, so the new
        // lap starts with the chosen picture already on it.
        m_viewer->cubeMaterial->setTexture(m_internet->previewMaterial->texture());
        restartLap();
        m_viewer->stageCube();
        const QString address = m_internet->addressLabel->text();
        // For an address ending ".../photos/sea.jpg" the path becomes "sea.jpg"; with no slash,
        // lastIndexOf gives -1, so mid(0) keeps the whole text.
        m_show->currentPicturePath = address.mid(address.lastIndexOf(QLatin1Char('/')) + 1);
    }
    // Cleared after every closing, chosen or cancelled, so the next opening starts with the flag
    // unset.
    m_viewer->internetCancelled = false;
}
