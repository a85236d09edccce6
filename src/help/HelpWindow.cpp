/*
 * Builds the help window: one Memo filling the whole client area, loaded with the fixed text from
 * helpText() when the window is made. initialize() places the window 50 pixels right of and below
 * the viewer handed to the constructor, so the viewer must have its position by then. Each click
 * on the text, wrapped in guarded(), enlarges the text's scale by 0.1 on both axes and the window
 * by 25 pixels each way, with no upper limit.
 */
#include "help/HelpWindow.h"
#include "app/Windows.h"
#include "platform/Error.h"
#include "tools/ToolsWindow.h"
#include "viewer/ViewerWindow.h"

#include <QVBoxLayout>

// The viewer is only stored here; it is first read in initialize().
HelpWindow::HelpWindow(ViewerWindow* viewer) : m_viewer(viewer)
{
    setObjectName(QStringLiteral("HelpWin1"));
    setCaption(QStringLiteral("Help with Glimmerly"));
    // The designed size; until initialize() sets left and top, the window system chooses where it
    // appears.
    resize(467, 598);
    auto* layout = new QVBoxLayout(this);
    // No margins, so the memo reaches the window's edges on all four sides.
    layout->setContentsMargins(0, 0, 0, 0);
    textMemo = new Memo(this);
    textMemo->setObjectName(QStringLiteral("Memo1"));
    layout->addWidget(textMemo);
    // helpText() is static, so the same lines can be had without a window.
    textMemo->setLines(helpText());
    // With `this` as the context object, Qt drops the connection when the window is destroyed.
    connect(textMemo, &Memo::clicked, this, guarded([this] { onTextClicked(); }));
}

QStringList HelpWindow::helpText()
{
    // Each QString() is an empty line in the memo; one line comes from HelpPages::IOS, read as
    // Latin-1.
    return {
        QStringLiteral("        Glimmerly for Windows and Macintosh"),
        QString(),
        QString(),
        QStringLiteral("Welcome to Glimmerly. You can Select multiple files"),
        QStringLiteral("by clicking the Open button in the upper left corner."),
        QStringLiteral("You can select various image formats as JPG, PNG, etc."),
        QStringLiteral("and you can select music files, wma, mp3, mp4, wav"),
        QStringLiteral("to play in the background. When loading a picture or"),
        QStringLiteral("pictures, you will notice the pictures are visible in the"),
        QStringLiteral("geometric shapes on the left. Click on any shape to"),
        QStringLiteral("display the image in the center of the window. You"),
        QStringLiteral("can add motion to the shape by clicking any of the"),
        QStringLiteral("rotate motion options in the top most list box on the"),
        QStringLiteral("right. You can move the picture with the arrow "),
        QStringLiteral("buttons on the top right of the window, and change"),
        QStringLiteral("the angle of motion with the arrows below. You"),
        QStringLiteral("can set the duration of motion with the spin box below"),
        QStringLiteral("the motion lists. The back ground color is set by"),
        QStringLiteral("double clicking the color boxes. Finally, you can set"),
        QStringLiteral("the seconds for a picture to display with the spin"),
        QStringLiteral("edit box near the window bottom on the right."),
        QString(),
        QStringLiteral("Glimmerly will accecpt photos from mobile devices and"),
        QStringLiteral("computers running Glimmerly. Clicking the Connect button"),
        QStringLiteral("on the Tools window of the mobile version of Glimmerly,"),
        QStringLiteral("will check your Wi Fi network for Glimmerly running on"),
        QStringLiteral("your Computer. If the connection is present, the Send button on the"),
        QStringLiteral("mobile version of Glimmerly will send the current"),
        QStringLiteral("photo. Download for iOS:"),
        QString::fromLatin1(HelpPages::IOS),
        QString(),
        QString(),
        QStringLiteral("Glimmerly and the mobile versions of Glimmerly were"),
        QStringLiteral("developed with The Qt Company's Qt 6 toolkit. Version 1"),
        QStringLiteral("was available in early 2013. Version 2 was released"),
        QStringLiteral("in spring of 2014. Version 2 was released in Falll of 2015, adding"),
        QStringLiteral("the ability to display photos on the internet."),
    };
}

void HelpWindow::initialize()
{
    // A viewer at (100, 80) puts the help window at (150, 130).
    setLeft(m_viewer->left() + 50);
    setTop(m_viewer->top() + 50);
}

void HelpWindow::onTextClicked()
{
    // The scale goes through double and back to float; from 1.0, three clicks give about 1.3 on
    // each axis.
    textMemo->setScaleX(float(double(textMemo->scaleX()) + 0.1));
    textMemo->setScaleY(float(double(textMemo->scaleY()) + 0.1));
    // Height first, then width; five clicks make the window 125 pixels taller and wider than
    // before.
    setOuterHeight(outerHeight() + 25);
    setOuterWidth(outerWidth() + 25);
}
