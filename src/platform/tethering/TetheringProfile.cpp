/*
 * Runs one profile's connections over FrameChannel. connectToProfile opens an outgoing channel,
 * sends Connect with the pairing's token and waits in a local event loop for Accepted. sendStream
 * then sends StreamBegin and chunk frames, fed in as the socket drains, and waits for
 * StreamReceived. Incoming channels handed over through adoptIncoming are answered with Accepted
 * and collect one stream at a time until the announced size arrives, then acknowledge it and pass
 * a RemoteResource to WaitGate::deliver. Entries are owned by the Private lists, and dropOutgoing
 * and dropIncoming remove them: they disconnect this profile's slots, close the channel and delete
 * it later.
 */
#include "platform/tethering/TetheringPrivate.h"

#include "platform/Error.h"

#include <QEventLoop>
#include <QIODevice>
#include <QTimer>
#include <QUuid>

#include <algorithm>

using namespace tethering;

namespace {
// How much of a stream may wait in the socket's buffer: the rest is read from the caller's
// bytes as the socket drains, so a large stream is not copied whole into the socket. Enough
// that the socket never runs dry between two turns of a busy UI thread's event loop (a frame
// of the 3D view can take 10 ms in software): with 1 MiB a 20 MB stream crawled at a tenth
// of what loopback TCP carries.
constexpr qint64 MaxQueuedBytes = 8 * 1024 * 1024;
// Size at which pump() closes one batch of chunk frames and hands it to sendFrames; a batch can go
// past it by at most one chunk frame, which the reserve in sendStream allows for.
constexpr qsizetype BatchBytes = 1024 * 1024;

// Error text raised when the remote profile is not among the manager's remote profiles, or this
// profile is disabled.
QString cantFindProfile(const QString& id)
{
    return QStringLiteral("Can't find profile %1").arg(id);
}

// Error text raised when no accepted, open outgoing connection exists, or a transfer stalls.
QString notConnected(const QString& id)
{
    return QStringLiteral("Profile %1 is not connected").arg(id);
}
} // namespace

TetheringProfile::TetheringProfile(QObject* parent) : QObject(parent), d(std::make_unique<Private>(this))
{
    // A fresh UUID without braces, fixed for the object's life and never settable.
    d->identifier = QUuid::createUuid().toString(QUuid::WithoutBraces);
}

TetheringProfile::~TetheringProfile()
{
    // Connections go first, so their channels are disconnected from this profile before it leaves
    // the manager.
    d->closeConnections();
    if (d->registeredWith)
        d->registeredWith->d->unregisterProfile(this);
}

QString TetheringProfile::identifier() const { return d->identifier; }
bool TetheringProfile::enabled() const { return d->enabled; }
int TetheringProfile::connectTimeout() const { return d->connectTimeout; }
// Negative values clamp to 0; with 0 the deadline fires on the wait loop's first turn.
void TetheringProfile::setConnectTimeout(int ms) { d->connectTimeout = std::max(0, ms); }
int TetheringProfile::transferTimeout() const { return d->transferTimeout; }
// At least 1 ms, so the progress timer always has a positive interval.
void TetheringProfile::setTransferTimeout(int ms) { d->transferTimeout = std::max(1, ms); }

void TetheringProfile::setEnabled(bool on)
{
    if (on == d->enabled)
        return;
    d->enabled = on;
    if (on) {
        // Moving to another manager first unregisters from the old one; registeredWith, not
        // manager, records where the profile is registered.
        if (d->registeredWith && d->registeredWith != manager)
            d->registeredWith->d->unregisterProfile(this);
        d->registeredWith = manager;
        if (manager)
            manager->d->registerProfile(this);
    } else {
        // Disabling closes every connection but keeps the registration; the manager is asked to
        // announce its profiles again.
        d->closeConnections();
        if (d->registeredWith)
            d->registeredWith->d->announceProfiles();
    }
}

bool TetheringProfile::connectToProfile(const ProfileInfo& remoteProfile)
{
    // Fails at once, without opening anything, when disabled, without an enabled manager, or while
    // WaitGate reports a wait in progress.
    if (!d->enabled || !manager || !manager->enabled() || WaitGate::waiting())
        return false;
    const TetheringManager::Private::Pairing* pairing = manager->d->findPairing(remoteProfile.managerIdentifier);
    QHostAddress host;
    quint16 port = 0;
    // Host and port come from the remote manager's pairing; an unpaired manager or an unparsable
    // connection string fails here.
    if (!pairing || !parseConnectionString(pairing->info.connectionString, host, port))
        return false;

    // At most one outgoing entry per remote profile identifier, so a repeated connect replaces the
    // existing channel.
    if (Private::Outgoing* old = d->findOutgoing(remoteProfile.profileIdentifier))
        d->dropOutgoing(old);

    wire::Message request;
    request.kind = wire::Kind::Connect;
    request.manager = manager->identifier();
    request.fromProfile = d->identifier;
    request.toProfile = remoteProfile.profileIdentifier;
    request.token = pairing->tokenFromThem;

    auto owned = std::make_unique<Private::Outgoing>();
    Private::Outgoing* out = owned.get();
    out->remoteProfile = remoteProfile.profileIdentifier;
    out->remoteManager = remoteProfile.managerIdentifier;
    out->channel = FrameChannel::open(host, port, this);
    d->outgoing.push_back(std::move(owned));
    // The request is sent only once TCP is up; the lambda keeps its own copy because the
    // connection outlives this call.
    connect(out->channel, &FrameChannel::connected, this, [out, request] { out->channel->send(request); });
    // The first Accepted marks the entry accepted; StreamReceived counts only after that and marks
    // a delivery. Anything else, including a second Accepted, sets refused and closes the channel.
    connect(out->channel, &FrameChannel::received, this, [this, out](const wire::Message& m) {
        if (m.kind == wire::Kind::Accepted && !out->accepted)
            out->accepted = true;
        else if (m.kind == wire::Kind::StreamReceived && out->accepted)
            out->delivered = true;
        else {
            out->refused = true;
            out->channel->close();
        }
    });
    // Kept apart from out because out is freed once the entry is dropped, while the channel is
    // only deleted later.
    FrameChannel* channel = out->channel;
    // A close from either end removes the entry.
    connect(channel, &FrameChannel::closed, this, [this, out] { d->dropOutgoing(out); });

    bool timedOut = false;
    {
        // Held for the whole wait, so blocking tethering calls reached from events handled in this
        // loop see waiting() and return false.
        WaitGate::Scope scope;
        QEventLoop loop;
        QTimer deadline;
        deadline.setSingleShot(true);
        connect(&deadline, &QTimer::timeout, &loop, [&] {
            timedOut = true;
            loop.quit();
        });
        // findOutgoing is tested first so that out is never read after dropOutgoing freed it.
        auto check = [&] {
            if (!d->findOutgoing(remoteProfile.profileIdentifier) || out->accepted)
                loop.quit();
        };
        // Connected after the handlers above, which run first in connection order, so check
        // already sees accepted set; tied to loop so these connections end with it.
        connect(channel, &FrameChannel::received, &loop, check);
        connect(channel, &FrameChannel::closed, &loop, check);
        deadline.start(d->connectTimeout);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    // Accepted wins even if the deadline fired too. On timeout a still-pending entry is dropped;
    // otherwise false is returned with whatever state the handlers left.
    Private::Outgoing* now = d->findOutgoing(remoteProfile.profileIdentifier);
    if (now == out && out->accepted)
        return true;
    if (now == out && timedOut)
        d->dropOutgoing(out);
    return false;
}

bool TetheringProfile::sendStream(const ProfileInfo& remoteProfile, const QString& description, QIODevice& stream)
{
    QByteArray bytes;
    // Random-access devices are rewound so the whole stream is sent; a sequential one sends from
    // its current position.
    if (!stream.isSequential())
        stream.seek(0);
    // Reading one byte past MaxStreamSize lets the byte-array overload see an oversized stream and
    // return false instead of a silently cut one.
    bytes = stream.read(wire::MaxStreamSize + 1);
    return sendStream(remoteProfile, description, bytes);
}

bool TetheringProfile::sendStream(const ProfileInfo& remoteProfile, const QString& description,
                                  const QByteArray& bytes)
{
    const QString& id = remoteProfile.profileIdentifier;
    const QList<ProfileInfo> known = manager ? manager->remoteProfiles() : QList<ProfileInfo>();
    const bool found = std::any_of(known.cbegin(), known.cend(), [&](const ProfileInfo& p) {
        return p.profileIdentifier == id && p.managerIdentifier == remoteProfile.managerIdentifier;
    });
    // Both the profile identifier and its manager identifier must match a known remote profile.
    if (!found || !d->enabled)
        throw GlimmerlyError(cantFindProfile(id));
    Private::Outgoing* out = d->findOutgoing(id);
    if (!out || !out->accepted || !out->channel->isOpen())
        throw GlimmerlyError(notConnected(id));
    // Limit and gate failures return false before anything is written to the channel.
    if (WaitGate::waiting() || description.size() > wire::MaxDescriptionLength || bytes.size() > wire::MaxStreamSize)
        return false;

    FrameChannel* channel = out->channel;
    // Cleared so that a StreamReceived left from an earlier stream cannot end this wait.
    out->delivered = false;
    wire::Message begin;
    begin.kind = wire::Kind::StreamBegin;
    begin.hint = description;
    begin.size = bytes.size();
    channel->send(begin);

    qsizetype offset = 0;
    // Adds chunk frames in batches until bytesToWrite reaches MaxQueuedBytes; offset lives outside
    // the lambda, so each call resumes where the last stopped. For example, a 20 MiB stream queues
    // about 8 MiB now and the rest as written signals report progress.
    auto pump = [&] {
        while (offset < bytes.size() && channel->isOpen() && channel->bytesToWrite() < MaxQueuedBytes) {
            QByteArray batch; // up to 1 MiB of chunks in one write
            // Room for BatchBytes plus the frames that pass it; each chunk costs 5 header bytes.
            batch.reserve(BatchBytes + 2 * (wire::MaxChunkSize + 5));
            while (offset < bytes.size() && batch.size() < BatchBytes) {
                // Every frame carries at most MaxChunkSize bytes, and only the last can be
                // shorter; an empty stream sends no chunks at all.
                const QByteArrayView piece = QByteArrayView(bytes).sliced(offset, std::min(wire::MaxChunkSize, bytes.size() - offset));
                wire::appendChunkFrame(batch, piece);
                offset += piece.size();
            }
            channel->sendFrames(batch);
        }
    };
    pump();

    bool stalled = false;
    {
        WaitGate::Scope scope;
        QEventLoop loop;
        QTimer progress;
        progress.setSingleShot(true);
        connect(&progress, &QTimer::timeout, &loop, [&] {
            stalled = true;
            loop.quit();
        });
        auto check = [&] {
            if (d->findOutgoing(id) != out || out->delivered)
                loop.quit();
        };
        // Each write restarts the progress timer, so transferTimeout bounds time without progress,
        // not the whole transfer, and refills the queue.
        connect(channel, &FrameChannel::written, &loop, [&] {
            progress.start(d->transferTimeout);
            pump();
        });
        connect(channel, &FrameChannel::received, &loop, check);
        connect(channel, &FrameChannel::closed, &loop, check);
        progress.start(d->transferTimeout);
        // Run once before exec, in case delivery or a close happened while the first pump ran.
        check();
        if (!out->delivered && d->findOutgoing(id) == out)
            loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (d->findOutgoing(id) != out)
        return false; // the connection broke during the transfer
    if (out->delivered)
        return true;
    // Only the progress timer can have ended the loop here; the stalled connection is closed
    // before raising.
    Q_ASSERT(stalled);
    d->dropOutgoing(out);
    throw GlimmerlyError(notConnected(id));
}

// ---- Connections ----

TetheringProfile::Private::Outgoing* TetheringProfile::Private::findOutgoing(const QString& remoteProfile) const
{
    // Linear search by remote profile identifier; returns null when absent.
    for (const auto& o : outgoing)
        if (o->remoteProfile == remoteProfile)
            return o.get();
    return nullptr;
}

void TetheringProfile::Private::dropOutgoing(Outgoing* out)
{
    // Unknown or already dropped pointers are ignored, so the closed handler and explicit drops
    // may both reach this.
    auto it = std::find_if(outgoing.begin(), outgoing.end(), [out](const auto& o) { return o.get() == out; });
    if (it == outgoing.end())
        return;
    // The entry leaves the list before the channel is closed, so a closed signal raised during
    // close() finds nothing left to drop.
    std::unique_ptr<Outgoing> owned = std::move(*it);
    outgoing.erase(it);
    // Stops the lambdas capturing out from running after the entry is freed at the end of this
    // function.
    owned->channel->disconnect(q);
    owned->channel->close();
    // deleteLater because this can run inside a slot of this same channel.
    owned->channel->deleteLater();
}

void TetheringProfile::Private::adoptIncoming(FrameChannel* channel, const QString& fromManager,
                                              const QString& fromProfile)
{
    // The profile becomes the channel's parent, so the channel is deleted with the profile.
    channel->setParent(q);
    // A profile re-opening its connection replaces the old one; beyond the cap the oldest goes.
    for (const auto& in : incoming)
        if (in->fromProfile == fromProfile && in->fromManager == fromManager) {
            dropIncoming(in.get());
            break;
        }
    // Entries are appended, so front() is the oldest; with 32 open, a 33rd connection from a new
    // profile evicts the first.
    if (incoming.size() >= size_t(MaxIncomingConnections))
        dropIncoming(incoming.front().get());

    auto owned = std::make_unique<Incoming>();
    Incoming* in = owned.get();
    in->channel = channel;
    in->fromManager = fromManager;
    in->fromProfile = fromProfile;
    // Started only when a stream begins, so an idle incoming connection has no deadline.
    in->progress = new QTimer(q);
    in->progress->setSingleShot(true);
    QObject::connect(in->progress, &QTimer::timeout, q, [this, in] { dropIncoming(in); });
    QObject::connect(channel, &FrameChannel::received, q, [this, in](const wire::Message& m) { onIncomingMessage(in, m); });
    QObject::connect(channel, &FrameChannel::closed, q, [this, in] { dropIncoming(in); });
    incoming.push_back(std::move(owned));

    wire::Message accepted;
    accepted.kind = wire::Kind::Accepted;
    channel->send(accepted);
}

void TetheringProfile::Private::onIncomingMessage(Incoming* in, const wire::Message& m)
{
    // A second StreamBegin before the first stream completes falls to the else branch and drops
    // the connection.
    if (m.kind == wire::Kind::StreamBegin && !in->receiving) {
        in->receiving = true;
        in->hint = m.hint;
        in->expected = m.size;
        in->data.clear();
        in->progress->start(transferTimeout);
    } else if (m.kind == wire::Kind::StreamChunk && in->receiving && in->data.size() + m.data.size() <= in->expected) {
        in->data.append(m.data);
        in->progress->start(transferTimeout);
    } else {
        // Anything else, or more bytes than announced: this connection is broken.
        return dropIncoming(in);
    }
    // A StreamBegin with size 0 falls through and is acknowledged at once with an empty resource.
    if (in->data.size() < in->expected)
        return;

    in->progress->stop();
    in->receiving = false;
    wire::Message received;
    received.kind = wire::Kind::StreamReceived;
    received.size = in->expected;
    in->channel->send(received);
    RemoteResource resource;
    resource.hint = in->hint;
    // exchange leaves data empty for the next stream on this connection.
    resource.stream = std::exchange(in->data, QByteArray());
    resource.profileIdentifier = in->fromProfile;
    resource.managerIdentifier = in->fromManager;
    // The lambda holds its own copy of resource and of q for WaitGate::deliver.
    WaitGate::deliver(q, [q = q, resource] { emit q->resourceReceived(resource); });
}

void TetheringProfile::Private::dropIncoming(Incoming* in)
{
    auto it = std::find_if(incoming.begin(), incoming.end(), [in](const auto& o) { return o.get() == in; });
    if (it == incoming.end())
        return;
    std::unique_ptr<Incoming> owned = std::move(*it);
    incoming.erase(it);
    owned->channel->disconnect(q);
    owned->channel->close();
    owned->channel->deleteLater();
    // The timer is deleted later too, as this can run from its own timeout.
    owned->progress->deleteLater();
}

void TetheringProfile::Private::closeConnections(const QString& managerIdentifier)
{
    // Pointers are collected first because each drop erases from the list being iterated; an empty
    // managerIdentifier selects every connection.
    std::vector<Outgoing*> outs;
    for (const auto& o : outgoing)
        if (managerIdentifier.isEmpty() || o->remoteManager == managerIdentifier)
            outs.push_back(o.get());
    for (Outgoing* o : outs)
        dropOutgoing(o);
    std::vector<Incoming*> ins;
    for (const auto& i : incoming)
        if (managerIdentifier.isEmpty() || i->fromManager == managerIdentifier)
            ins.push_back(i.get());
    for (Incoming* i : ins)
        dropIncoming(i);
}
