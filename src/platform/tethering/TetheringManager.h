#pragma once
// The tethering manager: finds other managers on the local network, pairs with them and
// keeps the pairings alive. Its profiles (TetheringProfile) connect to the profiles of
// paired managers and exchange streams with them.
//
// Every signal arrives on the thread the manager lives in (the UI thread). While a blocking
// call of a profile (connectToProfile, sendStream) waits, no tethering signal is delivered:
// it is held and delivered once the wait is over, so that a handler never runs inside
// another tethering call.
//
// Where discovery goes: the datagrams go to the broadcast address of every IPv4 interface
// that is up, or, when the environment variable GLIMMERLY_TETHERING_INTERFACES is set, only
// to those of the interfaces it names (a comma-separated list of interface names such as
// "lo" or IPv4 addresses such as "127.0.0.1"); requests and TCP connections from elsewhere
// are then ignored. Nothing is sent before discoverManagers() is called, apart from answers
// to other managers' discovery.
#include "platform/tethering/TetheringTypes.h"

#include <QObject>
#include <QStringList>

#include <memory>

class TetheringProfile;

class TetheringManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString text MEMBER text)
    Q_PROPERTY(QString identifier READ identifier CONSTANT)
    Q_PROPERTY(QString password READ password WRITE setPassword)
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled)
    Q_PROPERTY(int discoveryTimeout READ discoveryTimeout WRITE setDiscoveryTimeout)
    Q_PROPERTY(int keepAliveTimeout READ keepAliveTimeout WRITE setKeepAliveTimeout)
    Q_PROPERTY(QStringList discoveryInterfaces READ discoveryInterfaces WRITE setDiscoveryInterfaces)

public:
    static constexpr int DefaultDiscoveryTimeout = 2900; // ms a discovery lasts
    static constexpr int DefaultKeepAliveTimeout = 8000; // ms of silence after which a paired manager is gone
    static constexpr int HandshakeTimeout = 10000;       // ms a pairing may take
    static constexpr int MaxPendingConnections = 16;     // accepted connections not yet paired or handed on
    static constexpr const char* InterfacesVariable = "GLIMMERLY_TETHERING_INTERFACES";

    explicit TetheringManager(QObject* parent = nullptr);
    // Says goodbye to the paired managers.
    ~TetheringManager() override;

    // What remote managers see as this manager's text; read when it is announced.
    QString text;

    // A fresh identifier for each manager object; it names the manager in errors.
    QString identifier() const;

    // Empty: any manager may pair. Otherwise a pairing manager must prove it knows the
    // password (challenge and HMAC; the password itself never travels).
    QString password() const;
    void setPassword(const QString& password);

    // true: listens for discovery and for connections (sends nothing). When no port of
    // either range is free the manager stays disabled, without an error.
    // false: says goodbye to every paired manager, ends the pairings and the profiles'
    // connections, and stops listening. Setting the current value again does nothing.
    bool enabled() const;
    void setEnabled(bool on);

    int discoveryTimeout() const;
    void setDiscoveryTimeout(int ms);
    int keepAliveTimeout() const;
    void setKeepAliveTimeout(int ms);

    // The interfaces or addresses discovery is limited to; read from
    // GLIMMERLY_TETHERING_INTERFACES at construction. Empty: every interface.
    QStringList discoveryInterfaces() const;
    void setDiscoveryInterfaces(const QStringList& interfaces);
    // Where a discovery would send its datagrams now (IPv4 broadcast addresses).
    QStringList discoveryAddresses() const;

    // The port ranges tried when enabling (defaults 2020-2039 and 2040-2110).
    void setPortRanges(quint16 firstDiscovery, quint16 lastDiscovery, quint16 firstConnection,
                       quint16 lastConnection);
    // The TCP port listened on while enabled; 0 otherwise.
    quint16 connectionPort() const;

    // Starts a search of the local network and returns at once; endManagersDiscovery follows
    // after discoveryTimeout. Raises "Manager %s is disabled" when disabled. A call while a
    // discovery runs restarts its time without forgetting what it found.
    void discoverManagers();
    // Pairs with a manager that discovery found; returns at once. Nothing happens when it is
    // already paired or being paired. On success endProfilesDiscovery follows (see there);
    // on refusal or failure pairingFailed. Raises "Manager %s is disabled" when disabled.
    void pairManager(const tethering::ManagerInfo& remoteManager);
    // Ends a pairing; the remote manager is told. Nothing happens when it is not paired.
    void unpairManager(const tethering::ManagerInfo& remoteManager);
    // In the order the pairings were made, whichever side asked for them.
    QList<tethering::ManagerInfo> pairedManagers() const;
    // The profiles of the paired managers: managers in the order of pairedManagers(), each
    // manager's profiles in the order it announced them. Never one of this manager's own.
    QList<tethering::ProfileInfo> remoteProfiles() const;

signals:
    // The managers that answered the discovery that has just ended, in the order they
    // answered, each once.
    void endManagersDiscovery(const QList<tethering::ManagerInfo>& remoteManagers);
    // Raised once per pairing that this manager asked for, when it has succeeded and the
    // remote manager's profiles are known; carries remoteProfiles() as it then stands.
    void endProfilesDiscovery(const QList<tethering::ProfileInfo>& remoteProfiles);
    // The remote manager has a password: set `password` to the answer before returning.
    void requestManagerPassword(const QString& remoteIdentifier, QString& password);
    // A paired manager said goodbye, closed its link or stopped answering; its pairing and
    // its profiles are gone.
    void remoteManagerShutdown(const QString& managerIdentifier);
    // A pairing this manager asked for did not come about ("password", "timeout", ...).
    void pairingFailed(const tethering::ManagerInfo& remoteManager, const QString& reason);

private:
    friend class TetheringProfile;
    struct Private;
    std::unique_ptr<Private> d;
};
