#pragma once
// The records that the tethering manager and profile hand to the program.
#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

namespace tethering {

// One manager found by discovery or paired with this one.
struct ManagerInfo {
    QString managerIdentifier;  // unique per running manager
    QString managerName;        // its object name
    QString managerText;        // the text its program gave it
    QString connectionString;   // "address:port" of its TCP listener
    QString managerAdapters;    // the adapters it speaks: "Network"
    qint32 version = 0;         // its protocol version
    QString adapter;            // the adapter that found it: "Network"

    bool operator==(const ManagerInfo&) const = default;
};

// One profile of a paired manager.
struct ProfileInfo {
    QString managerIdentifier;
    QString profileIdentifier;
    QString profileText;
    QString profileGroup;
    QString profileType;            // "App"
    qint32 profileVersion = 0;
    QStringList allowedConnections; // where it is reached: "TCP address:port"

    bool operator==(const ProfileInfo&) const = default;
};

// A stream that a remote profile sent to one of ours.
struct RemoteResource {
    QString hint;               // the sender's description, unchanged
    QByteArray stream;          // the sent bytes, unchanged
    QString profileIdentifier;  // the sending profile
    QString managerIdentifier;  // its manager
};

} // namespace tethering

Q_DECLARE_METATYPE(tethering::ManagerInfo)
Q_DECLARE_METATYPE(tethering::ProfileInfo)
Q_DECLARE_METATYPE(tethering::RemoteResource)
