/*
 * Builds the fixed-size network window, paints its gradient background, and forwards its two
 * buttons to the viewer window, which finds peers and sends pictures. Both button handlers run
 * under guarded, so an exception they raise is shown through the standard error report instead of
 * passing into Qt.
 */
#include "network/NetworkWindow.h"
#include "platform/Error.h"
#include "platform/widgets/StyleBook.h"
#include "tools/ToolsWindow.h"
#include "viewer/ViewerWindow.h"

#include <QLinearGradient>
#include <QPainter>

NetworkWindow::NetworkWindow(ToolsWindow* tools, ViewerWindow* viewer) : m_viewer(viewer)
{
    setObjectName(QStringLiteral("SetSend1"));
    setCaption(QStringLiteral("Glimmerly Network and Options Settings"));
    // A fixed size, with only a close box in its title bar.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(355, 74);
    setStyleSheet(tools->styleBook.styleSheet());

    connectButton = cornerButton(this, QStringLiteral("FindNetBtn"), QStringLiteral("Connect"), {}, QRect(16, 20, 70, 22));
    peerList = new QComboBox(this);
    peerList->setObjectName(QStringLiteral("CMBUSERS"));
    peerList->setEditable(true);
    peerList->setInsertPolicy(QComboBox::NoInsert); // typing adds nothing to the list
    peerList->setGeometry(92, 20, 173, 22);
    sendButton = cornerButton(this, QStringLiteral("SendPictBtn"), QStringLiteral("Send"), {}, QRect(272, 20, 70, 22));
    ownNameLabel = new QLabel(this);
    ownNameLabel->setObjectName(QStringLiteral("Label1"));
    ownNameLabel->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    // The label spans the full width of the bottom 24 pixels: 74 - 24 puts its top at 50.
    ownNameLabel->setGeometry(0, 74 - 24, 355, 24);
    // Tab order runs Send, Connect, then the peer list.
    setTabOrder(sendButton, connectButton);
    setTabOrder(connectButton, peerList);

    connect(connectButton, &QPushButton::clicked, this, guarded([this] { onConnectClicked(); }));
    connect(sendButton, &QPushButton::clicked, this, guarded([this] { onSendClicked(); }));
}

void NetworkWindow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // A vertical gradient, black at the top edge and white at the bottom.
    QLinearGradient fill(0, 0, 0, height());
    fill.setColorAt(0, Qt::black);
    fill.setColorAt(1, Qt::white);
    p.fillRect(rect(), fill);
}

void NetworkWindow::onShown()
{
    // Set on every showing, so a changed profile name appears the next time the window opens.
    ownNameLabel->setText(m_viewer->tetheringProfile->text);
}

void NetworkWindow::onConnectClicked()
{
    m_viewer->findPeers();
}

// Sends, then closes; a send that raised leaves the window open (its message has been shown).
void NetworkWindow::onSendClicked()
{
    m_viewer->sendPicture();
    close();
}
