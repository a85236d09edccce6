#pragma once
// The tethering layer's inner state, shared by the manager and the profile. Not for the
// program: it includes the socket classes.
#include "platform/tethering/FrameChannel.h"
#include "platform/tethering/TetheringManager.h"
#include "platform/tethering/TetheringProfile.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QHostAddress>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

class QTcpServer;
class QTimer;
class QUdpSocket;

namespace tethering {

Q_DECLARE_LOGGING_CATEGORY(lcTethering)

// Holds back the layer's signals while a blocking call waits in its local event loop, so
// that no handler runs inside another tethering call; they are delivered, in order, once
// the wait is over. One gate for the whole thread: every manager and profile goes through it.
class WaitGate {
public:
    // Runs `event` now, or after the current wait; dropped when `context` is gone by then.
    // An exception that leaves the event is dropped: nothing a handler throws reaches the
    // socket code that received the data.
    static void deliver(QObject* context, std::function<void()> event);
    static bool waiting();

    class Scope {
    public:
        Scope();
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
    };

private:
    static void flush();
};

// A local network an address must lie in when discovery is restricted.
struct Subnet {
    QHostAddress address;
    int prefix = 32;
};

} // namespace tethering

struct TetheringManager::Private {
    struct Pairing {
        tethering::ManagerInfo info;
        QList<tethering::wire::ProfileEntry> profiles;
        tethering::FrameChannel* link = nullptr;
        QByteArray tokenFromThem; // our profiles present it to theirs
        QByteArray tokenForThem;  // their profiles present it to ours
        QElapsedTimer lastHeard;
    };
    // A pairing this manager asked for, under way.
    struct Outgoing {
        tethering::ManagerInfo info;
        tethering::FrameChannel* channel = nullptr;
        QByteArray tokenForThem;
        QTimer* deadline = nullptr;
        bool challenged = false;
    };
    // A connection accepted and not yet paired or handed to a profile.
    struct Incoming {
        tethering::FrameChannel* channel = nullptr;
        QTimer* deadline = nullptr;
        tethering::wire::Message hello; // kind stays Ping until the hello has come
        QByteArray nonce;
    };

    explicit Private(TetheringManager* owner);

    bool start();
    void stop();
    QList<tethering::Subnet> allowedSubnets() const;
    // Whether traffic from `address` is taken: inside the allowed subnets, as read at most a
    // second ago (every datagram and connection asks, and reading the interfaces is a system
    // call each time; a second is soon enough to follow a network that changes).
    bool allowed(const QHostAddress& address) const;
    QList<QHostAddress> broadcastTargets() const;

    void onDiscoveryDatagrams();
    void onQueryDatagrams();
    void sendDiscoveryRequests();
    void endDiscovery();

    void onNewConnection();
    void onIncomingMessage(Incoming* in, const tethering::wire::Message& message);
    void dropIncoming(Incoming* in);

    void onOutgoingMessage(Outgoing* out, const tethering::wire::Message& message);
    void failOutgoing(Outgoing* out, const QString& reason);
    void answerChallenge(Outgoing* out, const tethering::wire::Message& challenge);

    Pairing* addPairing(std::unique_ptr<Pairing> pairing);
    Pairing* findPairing(const QString& managerIdentifier) const;
    void watchLink(Pairing* pairing);
    void onLinkMessage(Pairing* pairing, const tethering::wire::Message& message);
    // Removes a pairing; `shutdown` raises remoteManagerShutdown for it.
    void endPairing(Pairing* pairing, bool shutdown);
    void checkLinks();

    QList<tethering::wire::ProfileEntry> ownProfiles() const;
    bool ownsProfile(const QString& profileIdentifier) const;
    void announceProfiles();
    void registerProfile(TetheringProfile* profile);
    void unregisterProfile(TetheringProfile* profile);

    TetheringManager* q;
    QString identifier;
    QString password;
    bool enabled = false;
    int discoveryTimeout = DefaultDiscoveryTimeout;
    int keepAliveTimeout = DefaultKeepAliveTimeout;
    QStringList interfaces;
    mutable QList<tethering::Subnet> subnetsRead; // allowedSubnets() as of subnetsClock
    mutable QStringList subnetsReadFor;           // the interfaces they were read for
    mutable QElapsedTimer subnetsClock;
    quint16 firstDiscoveryPort, lastDiscoveryPort, firstConnectionPort, lastConnectionPort;

    QTcpServer* server = nullptr;
    QUdpSocket* discoverySocket = nullptr; // shared port: requests from others
    QUdpSocket* querySocket = nullptr;     // own port: our requests out, answers in
    QTimer* discoveryTimer = nullptr;
    QTimer* keepAliveTimer = nullptr;
    bool discovering = false;
    QByteArray discoveryNonce;
    QList<tethering::ManagerInfo> found;
    QElapsedTimer answerWindow;
    int answersInWindow = 0;

    std::vector<std::unique_ptr<Pairing>> pairings;
    std::vector<std::unique_ptr<Outgoing>> outgoing;
    std::vector<std::unique_ptr<Incoming>> incoming;
    QList<QPointer<TetheringProfile>> profiles;
};

struct TetheringProfile::Private {
    struct Outgoing {
        QString remoteProfile;
        QString remoteManager;
        tethering::FrameChannel* channel = nullptr;
        bool accepted = false;
        bool refused = false;
        bool delivered = false; // the receiver confirmed the stream being sent
    };
    struct Incoming {
        tethering::FrameChannel* channel = nullptr;
        QString fromManager;
        QString fromProfile;
        bool receiving = false;
        QString hint;
        qint64 expected = 0;
        QByteArray data;
        QTimer* progress = nullptr;
    };

    explicit Private(TetheringProfile* owner) : q(owner) {}

    void adoptIncoming(tethering::FrameChannel* channel, const QString& fromManager, const QString& fromProfile);
    void onIncomingMessage(Incoming* in, const tethering::wire::Message& message);
    void dropIncoming(Incoming* in);
    Outgoing* findOutgoing(const QString& remoteProfile) const;
    void dropOutgoing(Outgoing* out);
    // Closes every connection with the profiles of one manager, or all of them.
    void closeConnections(const QString& managerIdentifier = {});

    TetheringProfile* q;
    QString identifier;
    bool enabled = false;
    QPointer<TetheringManager> registeredWith;
    int connectTimeout = DefaultConnectTimeout;
    int transferTimeout = DefaultTransferTimeout;
    std::vector<std::unique_ptr<Outgoing>> outgoing;
    std::vector<std::unique_ptr<Incoming>> incoming;
};
