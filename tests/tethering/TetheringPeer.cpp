// A tethering peer in a process of its own: a manager and one profile, switched on at start.
//   tethering_peer MANAGER_TEXT PROFILE_TEXT [PASSWORD]
// Prints "ready MANAGER_ID PROFILE_ID PORT" once listening, and "received SIZE" for every
// stream that arrives; otherwise it only answers. The tests stop it and kill it.
#include "platform/tethering/Tethering.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 2;
    TetheringManager manager;
    manager.text = args[1];
    if (args.size() > 3)
        manager.setPassword(args[3]);
    TetheringProfile profile;
    profile.text = args[2];
    profile.manager = &manager;
    manager.setEnabled(true);
    profile.setEnabled(true);
    if (!manager.enabled())
        return 3;
    QObject::connect(&profile, &TetheringProfile::resourceReceived, [](const tethering::RemoteResource& r) {
        std::printf("received %lld\n", static_cast<long long>(r.stream.size()));
        std::fflush(stdout);
    });
    std::printf("ready %s %s %u\n", qPrintable(manager.identifier()), qPrintable(profile.identifier()),
                unsigned(manager.connectionPort()));
    std::fflush(stdout);
    return app.exec();
}
