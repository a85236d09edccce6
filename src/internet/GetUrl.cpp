#include "internet/GetUrl.h"

TGetUrl1::TGetUrl1()
{
    setObjectName(QStringLiteral("GetUrl1"));
    setCaption(QStringLiteral("Get Photos on the Internet"));
    resize(584, 441); // placed where the window system puts new windows
}

void TGetUrl1::FormCreate(QObject*) {}
