/*
 * Runs the manager side of tethering: UDP discovery over a port range, TCP pairing handshakes in
 * both directions, keep-alive on paired links, and the list of local profiles offered to paired
 * managers. Private::start makes the server and sockets and stop tears them down. An accepted
 * connection either goes through an Incoming handshake (Hello, Challenge, Auth) or is handed to a
 * profile when it opens with Connect. pairManager drives an Outgoing through the mirror steps
 * until Paired, and each finished handshake becomes a Pairing that owns its FrameChannel link
 * until endPairing. Signals to the program go through WaitGate::deliver, which holds them while
 * any WaitGate::Scope is alive and replays them from the event loop afterwards.
 */
#include "platform/tethering/TetheringPrivate.h"

#include "platform/Error.h"

#include <QNetworkInterface>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>
#include <QUuid>

#include <algorithm>

using namespace tethering;

namespace tethering {

Q_LOGGING_CATEGORY(lcTethering, "glimmerly.tethering", QtWarningMsg)

namespace {
// These are shared by all managers: the number of live WaitGate::Scope objects, the events held
// while that number is above zero (each paired with a context whose deletion cancels it), and
// whether a flush is already queued.
int g_waitDepth = 0;
std::vector<std::pair<QPointer<QObject>, std::function<void()>>> g_held;
bool g_flushQueued = false;

QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

// Answers to other managers' discovery, at most this many a second: a flood of requests
// (perhaps with a forged sender) is not turned into a flood of answers.
constexpr int MaxAnswersPerSecond = 64;
constexpr const char* AdapterName = "Network";
} // namespace

void WaitGate::deliver(QObject* context, std::function<void()> event)
{
    // While a Scope is alive, events are queued in arrival order instead of being run.
    if (g_waitDepth > 0) {
        g_held.emplace_back(context, std::move(event));
        return;
    }
    // Exceptions from a handler are caught and logged at debug level, so they do not unwind into
    // the socket or timer code that called deliver.
    try {
        event();
    } catch (const std::exception& e) {
        qCDebug(lcTethering) << "handler error dropped:" << e.what();
    } catch (...) {
        qCDebug(lcTethering) << "handler error dropped";
    }
}

bool WaitGate::waiting()
{
    return g_waitDepth > 0;
}

WaitGate::Scope::Scope()
{
    ++g_waitDepth;
}

WaitGate::Scope::~Scope()
{
    // Only the outermost Scope schedules the flush, and only when none is already pending and
    // something is held.
    if (--g_waitDepth == 0 && !g_held.empty() && !g_flushQueued) {
        // Delivered from the event loop, after the blocking call has returned to its caller.
        g_flushQueued = true;
        QTimer::singleShot(0, [] { WaitGate::flush(); });
    }
}

void WaitGate::flush()
{
    g_flushQueued = false;
    // The depth is checked on every pass because a delivered handler may open a new Scope; the
    // remaining events then stay held until that Scope ends and queues its own flush.
    while (g_waitDepth == 0 && !g_held.empty()) {
        // The front is taken before it is erased, which keeps delivery in arrival order; events
        // whose context was deleted are dropped here.
        auto [context, event] = std::move(g_held.front());
        g_held.erase(g_held.begin());
        if (context)
            deliver(context, std::move(event));
    }
}

} // namespace tethering

// ---- Manager ----

TetheringManager::Private::Private(TetheringManager* owner)
    : q(owner),
      identifier(QUuid::createUuid().toString(QUuid::WithoutBraces)),
      firstDiscoveryPort(wire::FirstDiscoveryPort),
      lastDiscoveryPort(wire::LastDiscoveryPort),
      firstConnectionPort(wire::FirstConnectionPort),
      lastConnectionPort(wire::LastConnectionPort)
{
    const QString restriction = qEnvironmentVariable(InterfacesVariable).trimmed();
    for (const QString& item : restriction.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (!item.trimmed().isEmpty())
            interfaces.append(item.trimmed());
}

TetheringManager::TetheringManager(QObject* parent) : QObject(parent), d(std::make_unique<Private>(this))
{
    // Both timers exist from construction, so setKeepAliveTimeout and stop can use them whether or
    // not the manager was ever enabled.
    d->discoveryTimer = new QTimer(this);
    d->discoveryTimer->setSingleShot(true);
    connect(d->discoveryTimer, &QTimer::timeout, this, [this] { d->endDiscovery(); });
    d->keepAliveTimer = new QTimer(this);
    connect(d->keepAliveTimer, &QTimer::timeout, this, [this] { d->checkLinks(); });
}

TetheringManager::~TetheringManager()
{
    // stop sends Bye over each pairing. Profiles can outlive the manager, so their pointer back to
    // it is cleared.
    d->stop();
    for (const QPointer<TetheringProfile>& profile : std::as_const(d->profiles))
        if (profile)
            profile->d->registeredWith = nullptr;
}

QString TetheringManager::identifier() const { return d->identifier; }
QString TetheringManager::password() const { return d->password; }
void TetheringManager::setPassword(const QString& password) { d->password = password; }
bool TetheringManager::enabled() const { return d->enabled; }
int TetheringManager::discoveryTimeout() const { return d->discoveryTimeout; }
void TetheringManager::setDiscoveryTimeout(int ms) { d->discoveryTimeout = std::max(0, ms); }
int TetheringManager::keepAliveTimeout() const { return d->keepAliveTimeout; }
QStringList TetheringManager::discoveryInterfaces() const { return d->interfaces; }
void TetheringManager::setDiscoveryInterfaces(const QStringList& interfaces) { d->interfaces = interfaces; }

void TetheringManager::setKeepAliveTimeout(int ms)
{
    // The floor is 100 ms. A running timer is restarted at a quarter of the new timeout (2000
    // gives a 500 ms tick), so several checks fall within one timeout.
    d->keepAliveTimeout = std::max(100, ms);
    if (d->keepAliveTimer->isActive())
        d->keepAliveTimer->start(d->keepAliveTimeout / 4);
}

void TetheringManager::setPortRanges(quint16 firstDiscovery, quint16 lastDiscovery, quint16 firstConnection,
                                     quint16 lastConnection)
{
    // The ranges are read by the next start, to pick the ports it binds, and by every discovery
    // send, to pick destination ports.
    d->firstDiscoveryPort = firstDiscovery;
    d->lastDiscoveryPort = lastDiscovery;
    d->firstConnectionPort = firstConnection;
    d->lastConnectionPort = lastConnection;
}

quint16 TetheringManager::connectionPort() const
{
    // The port is 0 while the manager is disabled, because stop deletes the server.
    return d->server ? d->server->serverPort() : 0;
}

void TetheringManager::setEnabled(bool on)
{
    if (on == d->enabled)
        return;
    // enabled takes start's result, so a failed start leaves the manager off; stop clears enabled
    // itself.
    if (on)
        d->enabled = d->start();
    else
        d->stop();
}

QStringList TetheringManager::discoveryAddresses() const
{
    QStringList out;
    for (const QHostAddress& a : d->broadcastTargets())
        out.append(a.toString());
    return out;
}

void TetheringManager::discoverManagers()
{
    if (!d->enabled)
        throw GlimmerlyError(QStringLiteral("Manager %1 is disabled").arg(d->identifier));
    // A call during a running discovery keeps the answers found so far and the nonce; it only
    // restarts the timer and sends again.
    if (!d->discovering) {
        d->discovering = true;
        d->found.clear();
        d->discoveryNonce = randomBytes(wire::NonceSize);
    }
    d->discoveryTimer->start(d->discoveryTimeout);
    d->sendDiscoveryRequests();
    // Again a little later, and once more halfway, in case datagrams were lost: right after a
    // network link comes back, the first answers can go missing while the two ends find each
    // other again.
    const QByteArray nonce = d->discoveryNonce;
    // Example: with a 3000 ms timeout the resends go at 500 and 1500 ms; with 900 ms they go at
    // 300 and 450 ms.
    for (const int at : {std::min(500, d->discoveryTimeout / 3), d->discoveryTimeout / 2}) {
        QTimer::singleShot(at, this, [this, nonce] {
            // The nonce check drops a resend left over from an earlier discovery when a new one
            // started in the meantime.
            if (d->discovering && d->discoveryNonce == nonce)
                d->sendDiscoveryRequests();
        });
    }
}

void TetheringManager::pairManager(const ManagerInfo& remoteManager)
{
    if (!d->enabled)
        throw GlimmerlyError(QStringLiteral("Manager %1 is disabled").arg(d->identifier));
    const QString& id = remoteManager.managerIdentifier;
    // Asking to pair with itself, with a manager already paired, or with one already being asked
    // is a silent no-op.
    if (id == d->identifier || d->findPairing(id))
        return;
    for (const auto& out : d->outgoing)
        if (out->info.managerIdentifier == id)
            return;

    auto out = std::make_unique<Private::Outgoing>();
    out->info = remoteManager;
    // This token is sent to them in Auth, and they present it again in Connect when their profiles
    // connect to ours.
    out->tokenForThem = randomBytes(wire::TokenSize);
    Private::Outgoing* o = out.get();
    d->outgoing.push_back(std::move(out));

    QHostAddress host;
    quint16 port = 0;
    if (!parseConnectionString(remoteManager.connectionString, host, port) || !d->allowed(host)) {
        // The failure is reported from the event loop, so this pairingFailed comes after
        // pairManager has returned; o is already in outgoing, so failOutgoing finds it.
        QTimer::singleShot(0, this, [this, o] { d->failOutgoing(o, QStringLiteral("unreachable")); });
        return;
    }
    o->channel = FrameChannel::open(host, port, this);
    o->deadline = new QTimer(this);
    o->deadline->setSingleShot(true);
    connect(o->deadline, &QTimer::timeout, this, [this, o] { d->failOutgoing(o, QStringLiteral("timeout")); });
    // One deadline covers the TCP connect, the challenge, any password request and the Paired
    // answer.
    o->deadline->start(HandshakeTimeout);
    connect(o->channel, &FrameChannel::connected, this, [this, o] {
        wire::Message hello;
        hello.kind = wire::Kind::Hello;
        hello.manager = d->identifier;
        hello.name = objectName();
        hello.text = text;
        // This is our listening port, from which the other side builds the connection string it
        // keeps for us.
        hello.port = connectionPort();
        o->channel->send(hello);
    });
    connect(o->channel, &FrameChannel::received, this,
            [this, o](const wire::Message& m) { d->onOutgoingMessage(o, m); });
    // After Paired the channel is unhooked from this manager, so this closed handler only fires
    // while the handshake is still pending.
    connect(o->channel, &FrameChannel::closed, this, [this, o] { d->failOutgoing(o, QStringLiteral("closed")); });
}

void TetheringManager::unpairManager(const ManagerInfo& remoteManager)
{
    Private::Pairing* p = d->findPairing(remoteManager.managerIdentifier);
    if (!p)
        return;
    wire::Message unpair;
    unpair.kind = wire::Kind::Unpair;
    // The Unpair goes out on a link that closes itself. Clearing p->link keeps endPairing from
    // aborting the link before the message is written, and passing false sends no
    // remoteManagerShutdown.
    p->link->sendAndClose(unpair);
    p->link = nullptr;
    d->endPairing(p, false);
}

QList<ManagerInfo> TetheringManager::pairedManagers() const
{
    QList<ManagerInfo> out;
    for (const auto& p : d->pairings)
        out.append(p->info);
    return out;
}

QList<ProfileInfo> TetheringManager::remoteProfiles() const
{
    QList<ProfileInfo> out;
    for (const auto& p : d->pairings) {
        for (const wire::ProfileEntry& e : p->profiles) {
            // Entries whose identifier matches a profile registered here are left out.
            if (d->ownsProfile(e.identifier))
                continue;
            ProfileInfo info;
            info.managerIdentifier = p->info.managerIdentifier;
            info.profileIdentifier = e.identifier;
            info.profileText = e.text;
            info.profileGroup = e.group;
            info.profileType = e.type;
            info.profileVersion = e.version;
            info.allowedConnections = {QStringLiteral("TCP ") + p->info.connectionString};
            out.append(info);
        }
    }
    return out;
}

// ---- Listening ----

bool TetheringManager::Private::start()
{
    const QList<Subnet> subnets = allowedSubnets();
    // With the interfaces restricted to one address, connections are accepted on it alone.
    const QHostAddress listenAddress = subnets.size() == 1 ? subnets.front().address : QHostAddress(QHostAddress::AnyIPv4);

    server = new QTcpServer(q);
    server->setMaxPendingConnections(MaxPendingConnections);
    bool listening = false;
    // Each range is tried from its first port, and the first port that binds is kept.
    for (int port = firstConnectionPort; port <= lastConnectionPort && !listening; ++port)
        listening = server->listen(listenAddress, quint16(port));
    discoverySocket = new QUdpSocket(q);
    bool bound = false;
    for (int port = firstDiscoveryPort; port <= lastDiscoveryPort && !bound; ++port)
        bound = discoverySocket->bind(QHostAddress::AnyIPv4, quint16(port),
                                      QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint);
    querySocket = new QUdpSocket(q);
    // Requests go out from an ephemeral port, so answers arrive here and stay apart from other
    // managers' requests on the shared discovery port.
    const bool queryBound = querySocket->bind(QHostAddress::AnyIPv4, 0);
    if (!listening || !bound || !queryBound) {
        qCWarning(lcTethering) << "no free port; tethering stays off";
        // stop deletes whatever start made, so a partial start leaves no sockets behind.
        stop();
        return false;
    }
    QObject::connect(server, &QTcpServer::newConnection, q, [this] { onNewConnection(); });
    QObject::connect(discoverySocket, &QUdpSocket::readyRead, q, [this] { onDiscoveryDatagrams(); });
    QObject::connect(querySocket, &QUdpSocket::readyRead, q, [this] { onQueryDatagrams(); });
    // The tick is a quarter of the keep-alive timeout, with a floor of 25 ms.
    keepAliveTimer->start(std::max(25, keepAliveTimeout / 4));
    qCDebug(lcTethering) << "listening: tcp" << server->serverPort() << "udp" << discoverySocket->localPort();
    return true;
}

void TetheringManager::Private::stop()
{
    discovering = false;
    if (discoveryTimer)
        discoveryTimer->stop();
    if (keepAliveTimer)
        keepAliveTimer->stop();
    // Each channel is unhooked from the manager before it is closed, so its closed() does not
    // reach failOutgoing and no pairingFailed is emitted during shutdown.
    while (!outgoing.empty()) {
        std::unique_ptr<Outgoing> o = std::move(outgoing.back());
        outgoing.pop_back();
        if (o->channel) {
            o->channel->disconnect(q);
            o->channel->close();
            o->channel->deleteLater();
        }
        if (o->deadline)
            o->deadline->deleteLater();
    }
    while (!incoming.empty())
        dropIncoming(incoming.back().get());
    wire::Message bye;
    bye.kind = wire::Kind::Bye;
    // Each pairing gets Bye and is removed without remoteManagerShutdown; endPairing also closes
    // the profiles' connections to that manager.
    while (!pairings.empty()) {
        Pairing* p = pairings.back().get();
        p->link->sendAndClose(bye);
        p->link = nullptr;
        endPairing(p, false);
    }
    // This catches any profile connections left after the pairings are gone.
    for (const QPointer<TetheringProfile>& profile : std::as_const(profiles))
        if (profile)
            profile->d->closeConnections();
    delete server;
    server = nullptr;
    delete discoverySocket;
    discoverySocket = nullptr;
    delete querySocket;
    querySocket = nullptr;
    enabled = false;
}

QList<Subnet> TetheringManager::Private::allowedSubnets() const
{
    QList<Subnet> out;
    // An empty list means no restriction and yields no subnets, so start then listens on AnyIPv4.
    if (interfaces.isEmpty())
        return out;
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
        const bool named = interfaces.contains(iface.name());
        for (const QNetworkAddressEntry& entry : iface.addressEntries()) {
            if (entry.ip().protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            // An address counts when its interface is named or when the address itself is listed;
            // negative prefix lengths read as 0.
            if (named || interfaces.contains(entry.ip().toString()))
                out.append({entry.ip(), std::max(0, entry.prefixLength())});
        }
    }
    return out;
}

bool TetheringManager::Private::allowed(const QHostAddress& address) const
{
    if (interfaces.isEmpty())
        return true;
    bool ok = false;
    // IPv4-mapped addresses from the socket are converted; a plain IPv6 peer is refused while a
    // restriction is set.
    const QHostAddress v4(address.toIPv4Address(&ok));
    if (!ok)
        return false;
    // The subnet list is read again when it is over a second old or when the interface list has
    // changed since it was read.
    if (!subnetsClock.isValid() || subnetsClock.elapsed() > 1000 || subnetsReadFor != interfaces) {
        subnetsRead = allowedSubnets();
        subnetsReadFor = interfaces;
        subnetsClock.start();
    }
    for (const Subnet& s : subnetsRead)
        if (v4.isInSubnet(s.address, s.prefix))
            return true;
    return false;
}

QList<QHostAddress> TetheringManager::Private::broadcastTargets() const
{
    QList<QHostAddress> out;
    auto add = [&out](const QNetworkAddressEntry& entry) {
        QHostAddress target = entry.broadcast();
        if (target.isNull()) {
            // The loopback interface has no broadcast flag; its subnet's broadcast address
            // (127.255.255.255) still reaches every socket on the host.
            const int prefix = entry.prefixLength();
            if (prefix <= 0 || prefix >= 31)
                return;
            const quint32 mask = prefix == 0 ? 0 : ~quint32(0) << (32 - prefix);
            target = QHostAddress((entry.ip().toIPv4Address() & mask) | ~mask);
        }
        if (!out.contains(target))
            out.append(target);
    };
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
        const auto flags = iface.flags();
        if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning))
            continue;
        const bool loopback = flags & QNetworkInterface::IsLoopBack;
        // Interfaces that are neither loopback nor broadcast-capable cannot carry a broadcast and
        // are skipped.
        if (!loopback && !(flags & QNetworkInterface::CanBroadcast))
            continue;
        const bool named = interfaces.contains(iface.name());
        for (const QNetworkAddressEntry& entry : iface.addressEntries()) {
            if (entry.ip().protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            if (!interfaces.isEmpty() && !named && !interfaces.contains(entry.ip().toString()))
                continue;
            add(entry);
        }
    }
    return out;
}

// ---- Discovery ----

void TetheringManager::Private::sendDiscoveryRequests()
{
    wire::Message request;
    request.kind = wire::Kind::Discover;
    request.manager = identifier;
    request.nonce = discoveryNonce;
    const QByteArray datagram = wire::encode(request);
    qCDebug(lcTethering) << "discovery to" << broadcastTargets();
    // Every target gets one datagram per port of the discovery range, because the remote manager
    // may have bound any of them: 3 targets and 10 ports make 30 datagrams.
    for (const QHostAddress& target : broadcastTargets())
        for (int port = firstDiscoveryPort; port <= lastDiscoveryPort; ++port)
            querySocket->writeDatagram(datagram, target, quint16(port));
}

// Another manager's request arrives on the shared port; the answer goes to the port it came
// from, which is that manager's own.
void TetheringManager::Private::onDiscoveryDatagrams()
{
    while (discoverySocket && discoverySocket->hasPendingDatagrams()) {
        QHostAddress sender;
        quint16 senderPort = 0;
        // The buffer holds one byte more than the maximum, so an oversized datagram still reads as
        // longer than MaxDatagramSize after truncation; a negative pending size reads as 0.
        QByteArray datagram(std::min<qint64>(std::max<qint64>(discoverySocket->pendingDatagramSize(), 0),
                                             wire::MaxDatagramSize + 1), Qt::Uninitialized);
        const qint64 size = discoverySocket->readDatagram(datagram.data(), datagram.size(), &sender, &senderPort);
        if (size < 0)
            continue;
        datagram.truncate(size);
        const std::optional<wire::Message> m = wire::decodeDatagram(datagram);
        // Bad requests, our own requests, senders outside the allowed subnets and requests with no
        // reply port are dropped before they count against the limit.
        if (!m || m->kind != wire::Kind::Discover || m->manager == identifier || !allowed(sender) || senderPort == 0)
            continue;
        qCDebug(lcTethering) << "discovery request from" << sender << senderPort;
        // The window is fixed: the counter resets once more than a second has passed since the
        // window opened, and the 65th answer and those after it within the window are skipped.
        if (!answerWindow.isValid() || answerWindow.elapsed() > 1000) {
            answerWindow.start();
            answersInWindow = 0;
        }
        if (++answersInWindow > MaxAnswersPerSecond)
            continue;
        wire::Message answer;
        answer.kind = wire::Kind::Announce;
        answer.manager = identifier;
        answer.name = q->objectName();
        answer.text = q->text;
        answer.port = server->serverPort();
        // The echoed nonce lets the asker match this answer to its current discovery.
        answer.nonce = m->nonce;
        if (discoverySocket->writeDatagram(wire::encode(answer), sender, senderPort) < 0)
            qCDebug(lcTethering) << "answer to" << sender << "not sent:" << discoverySocket->errorString();
    }
}

void TetheringManager::Private::onQueryDatagrams()
{
    while (querySocket && querySocket->hasPendingDatagrams()) {
        QHostAddress sender;
        QByteArray datagram(std::min<qint64>(std::max<qint64>(querySocket->pendingDatagramSize(), 0),
                                             wire::MaxDatagramSize + 1), Qt::Uninitialized);
        const qint64 size = querySocket->readDatagram(datagram.data(), datagram.size(), &sender);
        if (size < 0)
            continue;
        datagram.truncate(size);
        const std::optional<wire::Message> m = wire::decodeDatagram(datagram);
        // Only Announce answers to the discovery in progress, carrying its nonce, from another
        // manager inside the allowed subnets are kept.
        if (!m || m->kind != wire::Kind::Announce || !discovering || m->nonce != discoveryNonce
            || m->manager == identifier || !allowed(sender)) {
            continue;
        }
        qCDebug(lcTethering) << "answer from" << sender << m->text;
        // Answers are deduplicated by manager identifier, and the first one wins; the resends make
        // duplicates likely.
        const bool known = std::any_of(found.cbegin(), found.cend(), [&](const ManagerInfo& info) {
            return info.managerIdentifier == m->manager;
        });
        if (known)
            continue;
        bool ok = false;
        const QHostAddress v4(sender.toIPv4Address(&ok));
        if (!ok)
            continue;
        ManagerInfo info;
        info.managerIdentifier = m->manager;
        info.managerName = m->name;
        info.managerText = m->text;
        info.connectionString = v4.toString() + QLatin1Char(':') + QString::number(m->port);
        info.managerAdapters = QLatin1String(AdapterName);
        info.version = wire::ProtocolVersion;
        info.adapter = QLatin1String(AdapterName);
        found.append(info);
    }
}

void TetheringManager::Private::endDiscovery()
{
    if (!discovering)
        return;
    discovering = false;
    // The result is copied and found is cleared, so the next discovery starts empty even while
    // this result waits in the gate.
    const QList<ManagerInfo> result = found;
    found.clear();
    WaitGate::deliver(q, [q = q, result] { emit q->endManagersDiscovery(result); });
}

// ---- Accepted connections ----

void TetheringManager::Private::onNewConnection()
{
    while (server && server->hasPendingConnections()) {
        QTcpSocket* socket = server->nextPendingConnection();
        // At most MaxPendingConnections handshakes are in progress at once; beyond that, or from a
        // disallowed address, the socket is dropped at once.
        if (incoming.size() >= size_t(MaxPendingConnections) || !allowed(socket->peerAddress())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto in = std::make_unique<Incoming>();
        Incoming* i = in.get();
        i->channel = new FrameChannel(socket, q);
        i->deadline = new QTimer(q);
        i->deadline->setSingleShot(true);
        QObject::connect(i->deadline, &QTimer::timeout, q, [this, i] { dropIncoming(i); });
        // An accepted connection gets half the handshake time to finish.
        i->deadline->start(HandshakeTimeout / 2);
        QObject::connect(i->channel, &FrameChannel::received, q,
                         [this, i](const wire::Message& m) { onIncomingMessage(i, m); });
        QObject::connect(i->channel, &FrameChannel::closed, q, [this, i] { dropIncoming(i); });
        incoming.push_back(std::move(in));
    }
}

void TetheringManager::Private::dropIncoming(Incoming* in)
{
    // Unknown or already dropped entries are ignored, so the deadline, closed() and refuse may
    // each call this.
    auto it = std::find_if(incoming.begin(), incoming.end(), [in](const auto& p) { return p.get() == in; });
    if (it == incoming.end())
        return;
    std::unique_ptr<Incoming> owned = std::move(*it);
    incoming.erase(it);
    if (owned->channel) {
        owned->channel->disconnect(q);
        owned->channel->close();
        owned->channel->deleteLater();
    }
    owned->deadline->deleteLater();
}

void TetheringManager::Private::onIncomingMessage(Incoming* in, const wire::Message& m)
{
    // The channel is taken out of the Incoming before dropIncoming runs, because dropIncoming
    // would otherwise abort it and lose the Refused frame; sendAndClose then deletes it on its
    // own.
    auto refuse = [this, in](const QString& reason) {
        wire::Message refused;
        refused.kind = wire::Kind::Refused;
        refused.reason = reason;
        FrameChannel* channel = in->channel;
        channel->disconnect(q);
        in->channel = nullptr;
        channel->sendAndClose(refused);
        dropIncoming(in);
    };

    const bool greeted = in->hello.kind == wire::Kind::Hello;
    // A Connect is accepted only before any Hello, on a fresh connection.
    if (!greeted && m.kind == wire::Kind::Connect) {
        // A profile of a paired manager connecting to one of ours, with the pairing's token.
        Pairing* p = findPairing(m.manager);
        if (!p || !wire::sameBytes(p->tokenForThem, m.token))
            return refuse(QStringLiteral("not paired"));
        TetheringProfile* target = nullptr;
        for (const QPointer<TetheringProfile>& profile : std::as_const(profiles))
            if (profile && profile->d->enabled && profile->d->identifier == m.toProfile)
                target = profile;
        if (!target)
            return refuse(QStringLiteral("no such profile"));
        // The channel is detached from the handshake before dropIncoming runs, so it stays open
        // for the profile.
        FrameChannel* channel = in->channel;
        channel->disconnect(q);
        in->channel = nullptr;
        dropIncoming(in);
        target->d->adoptIncoming(channel, m.manager, m.fromProfile);
        return;
    }
    if (!greeted && m.kind == wire::Kind::Hello) {
        if (m.manager == identifier)
            return refuse(QStringLiteral("self"));
        in->hello = m;
        in->nonce = randomBytes(wire::NonceSize);
        wire::Message challenge;
        challenge.kind = wire::Kind::Challenge;
        challenge.manager = identifier;
        challenge.text = q->text;
        challenge.nonce = in->nonce;
        // The challenge says whether a password proof is expected; with an empty password any Auth
        // from the greeting manager is accepted.
        challenge.passwordRequired = !password.isEmpty();
        in->channel->send(challenge);
        return;
    }
    // Auth is accepted only after Hello and only from the manager that sent it.
    if (greeted && m.kind == wire::Kind::Auth && m.manager == in->hello.manager) {
        if (!password.isEmpty()
            && !wire::sameBytes(m.mac, wire::pairingProof(password, in->nonce, in->hello.manager, identifier)))
            return refuse(QStringLiteral("password"));
        bool ok = false;
        const QHostAddress peer(in->channel->peerAddress().toIPv4Address(&ok));
        auto p = std::make_unique<Pairing>();
        p->info.managerIdentifier = in->hello.manager;
        p->info.managerName = in->hello.name;
        p->info.managerText = in->hello.text;
        // The connection string uses the peer address, as IPv4 when it maps, plus the port
        // announced in Hello.
        p->info.connectionString = (ok ? peer.toString() : in->channel->peerAddress().toString())
            + QLatin1Char(':') + QString::number(in->hello.port);
        p->info.managerAdapters = QLatin1String(AdapterName);
        p->info.version = wire::ProtocolVersion;
        p->info.adapter = QLatin1String(AdapterName);
        p->profiles = m.profiles;
        p->tokenFromThem = m.token;
        p->tokenForThem = randomBytes(wire::TokenSize);
        p->link = in->channel;
        in->channel->disconnect(q);
        in->channel = nullptr;
        dropIncoming(in);

        wire::Message paired;
        paired.kind = wire::Kind::Paired;
        paired.manager = identifier;
        paired.token = p->tokenForThem;
        paired.profiles = ownProfiles();
        // Paired goes out before any old pairing is ended. Ending the old one also closes the
        // profiles' connections to that manager.
        p->link->send(paired);
        // A manager that pairs again (after a restart, or an unpairing we missed) replaces
        // its old pairing without a shutdown.
        if (Pairing* old = findPairing(p->info.managerIdentifier))
            endPairing(old, false);
        addPairing(std::move(p));
        return;
    }
    refuse(QStringLiteral("unexpected"));
}

// ---- Pairings this manager asked for ----

void TetheringManager::Private::onOutgoingMessage(Outgoing* out, const wire::Message& m)
{
    // Only the first Challenge is handled; a second one falls through to failOutgoing.
    if (m.kind == wire::Kind::Challenge && !out->challenged) {
        if (m.manager != out->info.managerIdentifier)
            return failOutgoing(out, QStringLiteral("identity"));
        out->challenged = true;
        if (!m.passwordRequired)
            return answerChallenge(out, m);
        // The program gives the answer through requestManagerPassword; it is held like any
        // other signal while a blocking call waits.
        WaitGate::deliver(q, [this, out, m, q = QPointer<TetheringManager>(q)] {
            if (!q)
                return;
            // The outgoing may have failed or timed out while the event was held, so only one
            // still pending is answered.
            const bool stillPending = std::any_of(outgoing.cbegin(), outgoing.cend(),
                                                  [out](const auto& o) { return o.get() == out; });
            if (stillPending)
                answerChallenge(out, m);
        });
        return;
    }
    // Paired counts only after a challenge, from the manager asked; the channel becomes the
    // pairing's link and the deadline goes.
    if (m.kind == wire::Kind::Paired && out->challenged && m.manager == out->info.managerIdentifier) {
        auto p = std::make_unique<Pairing>();
        p->info = out->info;
        p->profiles = m.profiles;
        p->tokenFromThem = m.token;
        p->tokenForThem = out->tokenForThem;
        p->link = out->channel;
        out->channel->disconnect(q);
        out->channel = nullptr;
        auto it = std::find_if(outgoing.begin(), outgoing.end(), [out](const auto& o) { return o.get() == out; });
        (*it)->deadline->deleteLater();
        outgoing.erase(it);
        if (Pairing* old = findPairing(p->info.managerIdentifier))
            endPairing(old, false);
        addPairing(std::move(p));
        // One endProfilesDiscovery per pairing asked for: the program re-lists the remote
        // profiles each time a pairing adds some.
        WaitGate::deliver(q, [q = q] { emit q->endProfilesDiscovery(q->remoteProfiles()); });
        return;
    }
    // Any other message ends the attempt, using the Refused reason when one was given.
    failOutgoing(out, m.kind == wire::Kind::Refused ? m.reason : QStringLiteral("unexpected"));
}

void TetheringManager::Private::answerChallenge(Outgoing* out, const wire::Message& challenge)
{
    wire::Message auth;
    auth.kind = wire::Kind::Auth;
    auth.manager = identifier;
    if (challenge.passwordRequired) {
        QString answer;
        // The answer is whatever connected slots wrote into it by the time emit returns; if none
        // did, it stays empty and the proof is made from an empty password.
        emit q->requestManagerPassword(out->info.managerIdentifier, answer);
        auth.mac = wire::pairingProof(answer, challenge.nonce, identifier, out->info.managerIdentifier);
    }
    auth.token = out->tokenForThem;
    auth.profiles = ownProfiles();
    if (out->channel)
        out->channel->send(auth);
}

void TetheringManager::Private::failOutgoing(Outgoing* out, const QString& reason)
{
    // A pointer not in outgoing means this attempt already ended, which makes repeated calls from
    // deadline, closed() and refusals harmless.
    auto it = std::find_if(outgoing.begin(), outgoing.end(), [out](const auto& o) { return o.get() == out; });
    if (it == outgoing.end())
        return;
    std::unique_ptr<Outgoing> owned = std::move(*it);
    outgoing.erase(it);
    if (owned->channel) {
        owned->channel->disconnect(q);
        owned->channel->close();
        owned->channel->deleteLater();
    }
    if (owned->deadline)
        owned->deadline->deleteLater();
    qCDebug(lcTethering) << "pairing with" << owned->info.managerIdentifier << "failed:" << reason;
    const ManagerInfo info = owned->info;
    WaitGate::deliver(q, [q = q, info, reason] { emit q->pairingFailed(info, reason); });
}

// ---- Pairings and their links ----

TetheringManager::Private::Pairing* TetheringManager::Private::addPairing(std::unique_ptr<Pairing> pairing)
{
    Pairing* p = pairing.get();
    // lastHeard starts now, so a new link gets a full keep-alive timeout before checkLinks can
    // drop it.
    p->lastHeard.start();
    pairings.push_back(std::move(pairing));
    QObject::connect(p->link, &FrameChannel::received, q,
                     [this, p](const wire::Message& m) { onLinkMessage(p, m); });
    // A link that closes on its own counts as the remote manager shutting down.
    QObject::connect(p->link, &FrameChannel::closed, q, [this, p] { endPairing(p, true); });
    return p;
}

TetheringManager::Private::Pairing* TetheringManager::Private::findPairing(const QString& managerIdentifier) const
{
    for (const auto& p : pairings)
        if (p->info.managerIdentifier == managerIdentifier)
            return p.get();
    return nullptr;
}

void TetheringManager::Private::onLinkMessage(Pairing* p, const wire::Message& m)
{
    // Every message refreshes lastHeard, Ping included.
    p->lastHeard.start();
    switch (m.kind) {
    case wire::Kind::Ping:
        return;
    case wire::Kind::Profiles:
        p->profiles = m.profiles;
        return;
    case wire::Kind::Bye:
        // Bye reports remoteManagerShutdown to the program; Unpair ends the pairing quietly.
        return endPairing(p, true);
    case wire::Kind::Unpair:
        return endPairing(p, false);
    default:
        // Nothing else belongs on a pairing link: the link is broken, the manager gone.
        return endPairing(p, true);
    }
}

void TetheringManager::Private::endPairing(Pairing* p, bool shutdown)
{
    auto it = std::find_if(pairings.begin(), pairings.end(), [p](const auto& o) { return o.get() == p; });
    if (it == pairings.end())
        return;
    std::unique_ptr<Pairing> owned = std::move(*it);
    pairings.erase(it);
    // The link is null when the caller already handed it to sendAndClose.
    if (owned->link) {
        owned->link->disconnect(q);
        owned->link->close();
        owned->link->deleteLater();
    }
    const QString id = owned->info.managerIdentifier;
    for (const QPointer<TetheringProfile>& profile : std::as_const(profiles))
        if (profile)
            profile->d->closeConnections(id);
    if (shutdown) {
        qCDebug(lcTethering) << "remote manager gone:" << id;
        WaitGate::deliver(q, [q = q, id] { emit q->remoteManagerShutdown(id); });
    }
}

void TetheringManager::Private::checkLinks()
{
    wire::Message ping;
    ping.kind = wire::Kind::Ping;
    std::vector<Pairing*> silent;
    for (const auto& p : pairings) {
        // Silent pairings are collected first and ended after the loop, because endPairing erases
        // from pairings.
        if (p->lastHeard.elapsed() > keepAliveTimeout)
            silent.push_back(p.get());
        else
            p->link->send(ping);
    }
    for (Pairing* p : silent)
        endPairing(p, true);
}

// ---- Own profiles ----

QList<wire::ProfileEntry> TetheringManager::Private::ownProfiles() const
{
    QList<wire::ProfileEntry> out;
    for (const QPointer<TetheringProfile>& profile : profiles) {
        // Disabled profiles are left out, and the list stops growing at MaxProfiles.
        if (!profile || !profile->d->enabled || out.size() >= wire::MaxProfiles)
            continue;
        wire::ProfileEntry e;
        e.identifier = profile->d->identifier;
        // Text and group are cut to MaxTextLength characters.
        e.text = profile->text.left(wire::MaxTextLength);
        e.group = profile->group.left(wire::MaxTextLength);
        e.type = QStringLiteral("App");
        e.version = wire::ProtocolVersion;
        out.append(e);
    }
    return out;
}

bool TetheringManager::Private::ownsProfile(const QString& profileIdentifier) const
{
    for (const QPointer<TetheringProfile>& profile : profiles)
        if (profile && profile->d->identifier == profileIdentifier)
            return true;
    return false;
}

void TetheringManager::Private::announceProfiles()
{
    wire::Message list;
    list.kind = wire::Kind::Profiles;
    list.profiles = ownProfiles();
    for (const auto& p : pairings)
        p->link->send(list);
}

void TetheringManager::Private::registerProfile(TetheringProfile* profile)
{
    // A duplicate registration adds nothing but still announces the list to every paired manager.
    if (!profiles.contains(profile))
        profiles.append(profile);
    announceProfiles();
}

void TetheringManager::Private::unregisterProfile(TetheringProfile* profile)
{
    profiles.removeAll(profile);
    // Entries whose profile was deleted are cleared here as well.
    profiles.removeAll(nullptr);
    announceProfiles();
}
