#include "network/NetworkWindow.h"

NetworkWindow::NetworkWindow()
{
    setObjectName(QStringLiteral("SetSend1"));
    setCaption(QStringLiteral("Glimmerly Network and Options Settings"));
    setFixedSize(355, 74);
}
