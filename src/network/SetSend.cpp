/*
 * Sets the network window's object name, caption and fixed 355 by 74 size.
 */
#include "network/SetSend.h"

TSetSend1::TSetSend1()
{
    setObjectName(QStringLiteral("SetSend1"));
    setCaption(QStringLiteral("Glimmerly Network and Options Settings"));
    setFixedSize(355, 74);
}
