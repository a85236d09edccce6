#include "internet/InternetWindow.h"

InternetWindow::InternetWindow()
{
    setObjectName(QStringLiteral("GetUrl1"));
    setCaption(QStringLiteral("Get Photos on the Internet"));
    resize(584, 441); // placed where the window system puts new windows
}

void InternetWindow::initialize() {}
