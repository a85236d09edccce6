#include "app/Application.h"
#include "app/Windows.h"
#include "help/HelpWin.h"
#include "internet/GetUrl.h"
#include "network/SetSend.h"
#include "platform/Error.h"
#include "platform/Log.h"
#include "tools/Control.h"
#include "viewer/GlimmerlyM.h"

#include <QSettings>

TControl1* Control1 = nullptr;
TGlimmerly1* Glimmerly1 = nullptr;
TGetUrl1* GetUrl1 = nullptr;
TSetSend1* SetSend1 = nullptr;
THelpWin1* HelpWin1 = nullptr;

GlimmerlyApplication::GlimmerlyApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Glimmerly"));
    // The main window's close ends the program; other windows only hide.
    setQuitOnLastWindowClosed(false);
    // The program keeps no settings between runs (only its URL list). Qt's file dialog saves
    // its view state through QSettings when it closes; point QSettings' user files at a
    // place that can never be created, so nothing is written and nothing stale is read.
    for (auto format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, QStringLiteral("/dev/null/glimmerly-keeps-no-settings"));
}

bool GlimmerlyApplication::notify(QObject* receiver, QEvent* event)
{
    bool handled = false;
    runGuarded([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

void createWindowSet()
{
    qCDebug(lcFrame) << "creating the window set";
    Control1 = new TControl1();
    runGuarded([] { Control1->FormCreate(nullptr); });
    Control1->setEndsProgramOnClose(true);

    Glimmerly1 = new TGlimmerly1();
    runGuarded([] { Glimmerly1->Form3DCreate(nullptr); });

    GetUrl1 = new TGetUrl1();
    runGuarded([] { GetUrl1->FormCreate(nullptr); });

    SetSend1 = new TSetSend1(); // no creation handler

    HelpWin1 = new THelpWin1();
    runGuarded([] { HelpWin1->FormCreate(nullptr); });
}

void destroyWindowSet()
{
    delete HelpWin1;
    delete SetSend1;
    delete GetUrl1;
    delete Glimmerly1;
    delete Control1;
    HelpWin1 = nullptr;
    SetSend1 = nullptr;
    GetUrl1 = nullptr;
    Glimmerly1 = nullptr;
    Control1 = nullptr;
}

void showMainWindow()
{
    Control1->show();
}
