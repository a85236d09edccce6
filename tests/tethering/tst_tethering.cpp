// The tethering layer over real sockets: several managers in this process, and a peer in a
// process of its own where a peer has to stop or die. Discovery is limited to the loopback
// interface (GLIMMERLY_TETHERING_INTERFACES=lo, set by CMake and again in main), so nothing
// is sent beyond this host.
#include "platform/Error.h"
#include "platform/tethering/Tethering.h"
#include "platform/tethering/TetheringWire.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>
#include <QtEndian>

#include <memory>
#include <signal.h>

using namespace tethering;

namespace {

// Fills `size` bytes from a generator seeded with `seed`, so one seed always yields the same
// bytes. Tests seed each use differently and compare what arrives against what was sent; a size of
// 0 gives an empty array.
QByteArray randomBytes(qsizetype size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator gen(seed);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(gen.bounded(256));
    return bytes;
}

// The message of the GlimmerlyError that f raises; "(none)" when it raises nothing.
template <typename F>
QString errorOf(F f)
{
    // Only GlimmerlyError is caught. Any other exception passes up to the test framework, and
    // whatever f returns is dropped.
    try {
        f();
    } catch (const GlimmerlyError& e) {
        return e.message();
    }
    return QStringLiteral("(none)");
}

// One program's tethering: a manager and its profile, switched on as the viewer does.
struct Instance {
    // Declared before profile, so it is built first and destroyed last; the profile keeps a
    // pointer to it in profile.manager.
    TetheringManager manager;
    TetheringProfile profile;

    // Sets text, password and discovery time-out first, then enables the manager and after it the
    // profile, the same order the peer program uses. A short discovery time-out keeps each
    // discovery round well inside the 5000 ms the tests wait for its end.
    explicit Instance(const QString& profileText, const QString& password = {}, const QString& text = QStringLiteral("Glimmerly"))
    {
        manager.setObjectName(QStringLiteral("TethMangr1"));
        manager.text = text;
        manager.setPassword(password);
        manager.setDiscoveryTimeout(700);
        profile.text = profileText;
        profile.manager = &manager;
        manager.setEnabled(true);
        profile.setEnabled(true);
    }

    // The record discovery gives for this manager.
    ManagerInfo info() const
    {
        // Tests compare this record with what discovery and pairing report, so every field must
        // match. The connection string is loopback plus the port the manager listens on, which
        // lines up with the loopback-only discovery that main arranges.
        return {manager.identifier(), manager.objectName(), manager.text,
                QStringLiteral("127.0.0.1:%1").arg(manager.connectionPort()), QStringLiteral("Network"), 1,
                QStringLiteral("Network")};
    }
};

// Linear search of the manager's remote profiles. When none matches it gives a default-constructed
// ProfileInfo, which callers pass on unchecked, so a missing profile only shows later as a refused
// connect or send.
ProfileInfo findProfile(const TetheringManager& manager, const QString& profileIdentifier)
{
    for (const ProfileInfo& p : manager.remoteProfiles())
        if (p.profileIdentifier == profileIdentifier)
            return p;
    return {};
}

// Keeps the order of the records, so tests can check the order of remote profiles as plain string
// lists.
QStringList profileIds(const QList<ProfileInfo>& profiles)
{
    QStringList ids;
    for (const ProfileInfo& p : profiles)
        ids.append(p.profileIdentifier);
    return ids;
}

// Pairs `from` with `to` and waits for the profiles to be known.
bool pair(TetheringManager& from, const ManagerInfo& to)
{
    // The spy exists before pairManager is called, so an endProfilesDiscovery emitted early is
    // still counted. It gives false when none comes within 5000 ms, as when pairing fails.
    QSignalSpy done(&from, &TetheringManager::endProfilesDiscovery);
    from.pairManager(to);
    return done.wait(5000);
}

// A peer in a process of its own (tethering_peer).
struct PeerProcess {
    QProcess process;
    QString managerId;
    QString profileId;
    quint16 port = 0;

    bool start(const QString& profileText)
    {
        // The peer's manager text is "Glimmerly" and no password is passed, which info() below
        // relies on.
        process.start(QStringLiteral(TETHERING_PEER), {QStringLiteral("Glimmerly"), profileText});
        if (!process.waitForStarted(5000))
            return false;
        // A line may arrive over several reads, so waitForReadyRead repeats until a whole line is
        // buffered. It gives false if 5000 ms pass with nothing new or the process ends first.
        while (!process.canReadLine())
            if (!process.waitForReadyRead(5000))
                return false;
        // Expects "ready MANAGER_ID PROFILE_ID PORT". For example "ready m1 p1 40123" sets
        // managerId m1, profileId p1 and port 40123. Any other word count or first word makes
        // start fail; a non-numeric port becomes 0.
        const QStringList ready = QString::fromUtf8(process.readLine()).trimmed().split(QLatin1Char(' '));
        if (ready.size() != 4 || ready[0] != QLatin1String("ready"))
            return false;
        managerId = ready[1];
        profileId = ready[2];
        port = quint16(ready[3].toUInt());
        return true;
    }
    ManagerInfo info() const
    {
        // Mirrors Instance::info, except the object name is empty because the peer program never
        // sets one on its manager.
        return {managerId, QString(), QStringLiteral("Glimmerly"), QStringLiteral("127.0.0.1:%1").arg(port),
                QStringLiteral("Network"), 1, QStringLiteral("Network")};
    }
    // Sends a raw POSIX signal to the peer's pid: SIGSTOP freezes it while keeping its sockets
    // open, SIGKILL ends it with no goodbye on the wire.
    void signal(int sig) { ::kill(pid_t(process.processId()), sig); }
    ~PeerProcess()
    {
        // A peer still running or stopped, for example after a failed check, is killed and reaped
        // here so it never outlives its test.
        if (process.state() != QProcess::NotRunning) {
            signal(SIGKILL);
            process.waitForFinished(5000);
        }
    }
};

// A hand-driven client speaking the wire format, for input no real manager sends.
struct RawClient {
    QTcpSocket socket;
    // Accumulates bytes across reads, so a frame split over several TCP segments is decoded only
    // once it is whole.
    wire::FrameReader reader;

    bool open(quint16 port)
    {
        socket.connectToHost(QHostAddress::LocalHost, port);
        return socket.waitForConnected(5000);
    }
    // write only queues the frame; it goes out when the event loop runs, as it does inside next()
    // and closedByPeer().
    void send(const wire::Message& m) { socket.write(wire::frame(m)); }
    // The next message, read while the event loop runs (the other end lives in this thread).
    std::optional<wire::Message> next()
    {
        // Polls for up to 5000 ms. Each round hands the reader whatever arrived and asks for one
        // message; qWait(5) runs the event loop so the manager, in this same thread, can read and
        // answer. A broken stream or the time-out gives nullopt.
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 5000) {
            reader.append(socket.readAll());
            wire::Message m;
            const auto status = reader.next(m);
            if (status == wire::FrameReader::Status::Ready)
                return m;
            if (status == wire::FrameReader::Status::Broken)
                return std::nullopt;
            QTest::qWait(5);
        }
        return std::nullopt;
    }
    // Waits up to 5000 ms, with the event loop running, for the socket to leave ConnectedState.
    // False means the other end kept the connection open.
    bool closedByPeer()
    {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 5000 && socket.state() == QAbstractSocket::ConnectedState)
            QTest::qWait(5);
        return socket.state() != QAbstractSocket::ConnectedState;
    }

    // Pairs with a manager that has no password; gives the token its profiles want.
    std::optional<QByteArray> pairWith(const QString& ownId)
    {
        // Runs the handshake by hand: Hello, expect Challenge, answer with an Auth token of
        // TokenSize bytes all 'k', then expect Paired. Any other reply kind, or no reply, gives
        // nullopt.
        wire::Message hello;
        hello.kind = wire::Kind::Hello;
        hello.manager = ownId;
        hello.text = QStringLiteral("Glimmerly");
        hello.port = 9;
        send(hello);
        const auto challenge = next();
        if (!challenge || challenge->kind != wire::Kind::Challenge)
            return std::nullopt;
        wire::Message auth;
        auth.kind = wire::Kind::Auth;
        auth.manager = ownId;
        auth.token = QByteArray(wire::TokenSize, 'k');
        send(auth);
        const auto paired = next();
        if (!paired || paired->kind != wire::Kind::Paired)
            return std::nullopt;
        return paired->token;
    }
};

} // namespace

// Each slot is one test case. A slot ending in _data fills the rows for the slot of the same name,
// which then runs once per row.
class TestTethering : public QObject {
    Q_OBJECT

private slots:
    void discoveryTargets_data();
    void discoveryTargets();
    void enablingListensAndDiscoveryFindsOthers();
    void disabledManagerRefuses();
    void noFreePortLeavesManagerDisabled_data();
    void noFreePortLeavesManagerDisabled();
    void pairing_data();
    void pairing();
    void remoteProfilesInPairingOrderWithoutOwn();
    void connectTwiceThenSend_data();
    void connectTwiceThenSend();
    void sendRefusals();
    void pairedManagerGoesAway_data();
    void pairedManagerGoesAway();
    void unpairingIsQuietOnBothSides();
    void silentPeer();
    void peerKilledMidTransfer();
    void hostileConnections_data();
    void hostileConnections();
    void hostileStreams_data();
    void hostileStreams();
    void pendingConnectionsAreLimited();
};

void TestTethering::discoveryTargets_data()
{
    // "(environment)" is a marker row: it keeps the interfaces taken from the environment instead
    // of setting a list.
    QTest::addColumn<QStringList>("interfaces");
    QTest::addColumn<QStringList>("targets");
    QTest::newRow("from the environment") << QStringList{QStringLiteral("(environment)")} << QStringList{QStringLiteral("127.255.255.255")};
    QTest::newRow("by address") << QStringList{QStringLiteral("127.0.0.1")} << QStringList{QStringLiteral("127.255.255.255")};
    QTest::newRow("an unknown interface") << QStringList{QStringLiteral("nosuch0")} << QStringList{};
}

void TestTethering::discoveryTargets()
{
    QFETCH(QStringList, interfaces);
    QFETCH(QStringList, targets);
    Instance seeker(QStringLiteral("GlimmerlyApp1:1"));
    Instance other(QStringLiteral("GlimmerlyApp1:2"));
    // For the marker row, checks that the "lo" value set in main was picked up; the other rows
    // replace the interface list outright.
    if (interfaces != QStringList{QStringLiteral("(environment)")})
        seeker.manager.setDiscoveryInterfaces(interfaces);
    else
        QCOMPARE(seeker.manager.discoveryInterfaces(), QStringList{QStringLiteral("lo")});
    // An address on loopback resolves to the loopback broadcast target, while an unknown interface
    // name resolves to no target at all.
    QCOMPARE(seeker.manager.discoveryAddresses(), targets);

    // Whatever it is limited to, discovery finds the other manager exactly when it has a target.
    QSignalSpy ended(&seeker.manager, &TetheringManager::endManagersDiscovery);
    seeker.manager.discoverManagers();
    QVERIFY(ended.wait(5000));
    // First argument of the first endManagersDiscovery emission: the managers that answered.
    const auto found = ended.at(0).at(0).value<QList<ManagerInfo>>();
    // The other manager must be found exactly when there is a target. The "nosuch0" row, for
    // instance, has none and must not find it.
    QCOMPARE(found.contains(other.info()), !targets.isEmpty());
}

void TestTethering::enablingListensAndDiscoveryFindsOthers()
{
    // A socket on the shared discovery port sees every discovery request sent on this host.
    QUdpSocket watch;
    // Tries each discovery port in turn and stops at the first bind. ShareAddress and
    // ReuseAddressHint let it sit on a port the managers also use.
    bool bound = false;
    for (int port = wire::FirstDiscoveryPort; port <= wire::LastDiscoveryPort && !bound; ++port)
        bound = watch.bind(QHostAddress::AnyIPv4, quint16(port), QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint);
    QVERIFY(bound);
    QStringList requesters;
    // Records the manager identifier of each datagram that decodes; undecodable ones are skipped.
    connect(&watch, &QUdpSocket::readyRead, this, [&] {
        while (watch.hasPendingDatagrams())
            if (const auto m = wire::decodeDatagram(watch.receiveDatagram().data()))
                requesters.append(m->manager);
    });

    Instance a(QStringLiteral("GlimmerlyApp1:1"));
    Instance b(QStringLiteral("GlimmerlyApp1:2"));
    // A third manager with a different manager text and an unrelated profile text, checked below
    // to be found all the same.
    Instance c(QStringLiteral("x"), {}, QStringLiteral("glimmerly "));
    // Gives any datagram sent without being asked for 300 ms to arrive before the check.
    QTest::qWait(300);
    QVERIFY2(!requesters.contains(a.manager.identifier()) && !requesters.contains(b.manager.identifier()),
             "an enabled manager sent a datagram before discovery was asked for");

    QSignalSpy ended(&a.manager, &TetheringManager::endManagersDiscovery);
    a.manager.discoverManagers();
    QCOMPARE(ended.count(), 0); // returns at once
    // The request datagram must show up before the round ends; QTRY keeps the event loop running
    // while it waits.
    QTRY_VERIFY(requesters.contains(a.manager.identifier()));
    QVERIFY(ended.wait(5000));
    QCOMPARE(ended.count(), 1);
    const auto found = ended.at(0).at(0).value<QList<ManagerInfo>>();
    // Managers of other programs on this host may answer too; ours are each there once.
    QCOMPARE(found.count(b.info()), 1);
    QCOMPARE(found.count(c.info()), 1);
    // A manager never lists itself among the managers it discovers.
    for (const ManagerInfo& m : found)
        QVERIFY(m.managerIdentifier != a.manager.identifier());

    // A manager switched off no longer answers.
    b.manager.setEnabled(false);
    // The spy now collects a second emission, read as at(1) below; b must be missing from it.
    a.manager.discoverManagers();
    QVERIFY(ended.wait(5000));
    const auto again = ended.at(1).at(0).value<QList<ManagerInfo>>();
    QCOMPARE(again.count(c.info()), 1);
    for (const ManagerInfo& m : again)
        QVERIFY(m.managerIdentifier != b.manager.identifier());
}

void TestTethering::disabledManagerRefuses()
{
    // Never enabled. Discovery and pairing both raise the same message, which names this manager's
    // identifier, and so does discovery again after an enable and disable.
    TetheringManager manager;
    const QString expected = QStringLiteral("Manager %1 is disabled").arg(manager.identifier());
    QCOMPARE(errorOf([&] { manager.discoverManagers(); }), expected);
    // Refused with the disabled message even when given an empty record.
    QCOMPARE(errorOf([&] { manager.pairManager(ManagerInfo{}); }), expected);
    manager.setEnabled(true);
    QVERIFY(manager.enabled());
    manager.setEnabled(false);
    QCOMPARE(errorOf([&] { manager.discoverManagers(); }), expected);
}

void TestTethering::noFreePortLeavesManagerDisabled_data()
{
    QTest::addColumn<bool>("tcpTaken");
    QTest::newRow("connection port taken") << true;
    QTest::newRow("discovery port taken") << false;
}

void TestTethering::noFreePortLeavesManagerDisabled()
{
    QFETCH(bool, tcpTaken);
    // A port held by a socket that does not share it.
    QTcpServer tcp;
    QUdpSocket udp;
    // Port 0 lets the system pick a free port. Both sockets are always opened, but each row hands
    // only one of them to the manager.
    QVERIFY(tcp.listen(QHostAddress::AnyIPv4, 0));
    QVERIFY(udp.bind(QHostAddress::AnyIPv4, 0, QUdpSocket::DontShareAddress));
    const quint16 taken = tcpTaken ? tcp.serverPort() : udp.localPort();

    TetheringManager manager;
    // Shrinks one range to the single taken port — the connection range in the first row, the
    // discovery range in the second — and leaves the other range at the wire defaults.
    if (tcpTaken)
        manager.setPortRanges(wire::FirstDiscoveryPort, wire::LastDiscoveryPort, taken, taken);
    else
        manager.setPortRanges(taken, taken, wire::FirstConnectionPort, wire::LastConnectionPort);
    // Failing to bind is reported as the disabled state with connection port 0, not as an
    // exception.
    manager.setEnabled(true); // raises nothing
    QVERIFY(!manager.enabled());
    QCOMPARE(manager.connectionPort(), quint16(0));
    QCOMPARE(errorOf([&] { manager.discoverManagers(); }),
             QStringLiteral("Manager %1 is disabled").arg(manager.identifier()));

    // Once the ports are free, enabling again succeeds, so a failed enable leaves nothing in the
    // way of a later one.
    tcp.close();
    udp.close();
    manager.setEnabled(true);
    QVERIFY(manager.enabled());
}

void TestTethering::pairing_data()
{
    // password is set on b; answer is what a supplies when asked. The "no answer" row supplies a
    // null string.
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("paired");
    QTest::newRow("no password") << QString() << QString() << true;
    QTest::newRow("right password") << QStringLiteral("7319") << QStringLiteral("7319") << true;
    QTest::newRow("wrong password") << QStringLiteral("7319") << QStringLiteral("7318") << false;
    QTest::newRow("no answer") << QStringLiteral("7319") << QString() << false;
}

void TestTethering::pairing()
{
    QFETCH(QString, password);
    QFETCH(QString, answer);
    QFETCH(bool, paired);
    Instance a(QStringLiteral("GlimmerlyApp1:1"));
    Instance b(QStringLiteral("GlimmerlyApp1:2"), password);

    QStringList asked;
    // The handler writes the answer through the reference argument and records which remote
    // manager it was asked for.
    connect(&a.manager, &TetheringManager::requestManagerPassword, this, [&](const QString& remote, QString& pw) {
        asked.append(remote);
        pw = answer;
    });
    QSignalSpy profiles(&a.manager, &TetheringManager::endProfilesDiscovery);
    QSignalSpy failed(&a.manager, &TetheringManager::pairingFailed);
    a.manager.pairManager(b.info());
    // On success the wait ends with endProfilesDiscovery. On failure it runs out after 5000 ms,
    // and the check still passes because pairingFailed was counted.
    QVERIFY(profiles.wait(5000) || failed.count() > 0);
    // The password is asked once, for b's identifier, when b has one, and never otherwise.
    QCOMPARE(asked, password.isEmpty() ? QStringList() : QStringList{b.manager.identifier()});

    if (!paired) {
        QCOMPARE(profiles.count(), 0);
        QCOMPARE(failed.count(), 1);
        // The second argument of pairingFailed gives the reason; a wrong or missing answer must
        // give "password".
        QCOMPARE(failed.at(0).at(1).toString(), QStringLiteral("password"));
        QVERIFY(a.manager.pairedManagers().isEmpty());
        QVERIFY(b.manager.pairedManagers().isEmpty());
        return;
    }
    QCOMPARE(failed.count(), 0);
    QCOMPARE(a.manager.pairedManagers(), QList<ManagerInfo>{b.info()});
    // The profile list sent with the signal must equal what remoteProfiles() gives: b's single
    // profile, of type "App".
    const auto list = profiles.at(0).at(0).value<QList<ProfileInfo>>();
    QCOMPARE(list, a.manager.remoteProfiles());
    QCOMPARE(list.size(), 1);
    QCOMPARE(list[0].managerIdentifier, b.manager.identifier());
    QCOMPARE(list[0].profileIdentifier, b.profile.identifier());
    QCOMPARE(list[0].profileText, QStringLiteral("GlimmerlyApp1:2"));
    QCOMPARE(list[0].profileType, QStringLiteral("App"));
    // The pairing stands on both sides; the side that did not ask raises nothing.
    QCOMPARE(b.manager.pairedManagers().size(), 1);
    QCOMPARE(b.manager.pairedManagers()[0].managerIdentifier, a.manager.identifier());
    QCOMPARE(b.manager.pairedManagers()[0].connectionString, a.info().connectionString);

    // Pairing again with a paired manager does nothing.
    QSignalSpy bPairingEvents(&b.manager, &TetheringManager::endProfilesDiscovery);
    // A second pairing while paired must trigger no password request, no new profile list on a,
    // and nothing on b within 300 ms.
    a.manager.pairManager(b.info());
    QTest::qWait(300);
    QCOMPARE(profiles.count(), 1);
    QCOMPARE(asked.size(), password.isEmpty() ? 0 : 1);
    QCOMPARE(a.manager.pairedManagers().size(), 1);
    QCOMPARE(bPairingEvents.count(), 0);
}

void TestTethering::remoteProfilesInPairingOrderWithoutOwn()
{
    // a and b each get a second profile; c has one. a pairs with c first and then with b.
    Instance a(QStringLiteral("GlimmerlyApp1:1"));
    TetheringProfile a2;
    a2.text = QStringLiteral("GlimmerlyApp1:1");
    a2.manager = &a.manager;
    a2.setEnabled(true);
    Instance b(QStringLiteral("GlimmerlyApp1:2"));
    TetheringProfile b2;
    b2.text = QStringLiteral("Other");
    b2.manager = &b.manager;
    b2.setEnabled(true);
    Instance c(QStringLiteral("GlimmerlyApp1:2"));

    QVERIFY(pair(a.manager, c.info()));
    QVERIFY(pair(a.manager, b.info()));
    // c's profile comes before b's because c was paired first, and within b, b.profile comes
    // before b2. a's own two profiles are absent.
    const QStringList expected{c.profile.identifier(), b.profile.identifier(), b2.identifier()};
    QCOMPARE(profileIds(a.manager.remoteProfiles()), expected);
    QCOMPARE(profileIds(a.manager.remoteProfiles()), expected); // stable between readings
    // The side paired with lists the asking manager's profiles, not its own.
    QCOMPARE(profileIds(b.manager.remoteProfiles()), (QStringList{a.profile.identifier(), a2.identifier()}));

    // A profile switched off drops out of the lists of the managers paired with its own.
    b2.setEnabled(false);
    // The drop reaches a asynchronously, hence QTRY; c's and b's remaining profiles keep their
    // order.
    QTRY_COMPARE(profileIds(a.manager.remoteProfiles()), (QStringList{c.profile.identifier(), b.profile.identifier()}));
}

void TestTethering::connectTwiceThenSend_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("hint");
    // Rows cover an empty stream with a null hint, a single byte, and 5 MiB plus 3 bytes with a
    // non-ASCII path in the hint.
    QTest::newRow("zero bytes") << 0 << QString();
    QTest::newRow("one byte") << 1 << QStringLiteral("PictureGlimmerlyApp1:2|");
    QTest::newRow("5 MiB") << 5 * 1024 * 1024 + 3 << QString::fromUtf8("PictureGlimmerlyApp1:2|/home/\u00e9t\u00e9/photo 1.jpg");
}

void TestTethering::connectTwiceThenSend()
{
    QFETCH(int, size);
    QFETCH(QString, hint);
    Instance a(QStringLiteral("GlimmerlyApp1:1"));
    Instance b(QStringLiteral("GlimmerlyApp1:2"));
    QVERIFY(pair(a.manager, b.info()));
    const ProfileInfo target = findProfile(a.manager, b.profile.identifier());

    QVERIFY(a.profile.connectToProfile(target));
    // A second connect to an already connected profile also returns true.
    QVERIFY(a.profile.connectToProfile(target)); // re-opens

    QSignalSpy received(&b.profile, &TetheringProfile::resourceReceived);
    // Seed 7 makes the bytes reproducible, so the received stream is compared byte for byte.
    const QByteArray bytes = randomBytes(size, 7);
    QBuffer stream;
    stream.setData(bytes);
    stream.open(QIODevice::ReadOnly);
    stream.seek(stream.size()); // the whole stream goes, wherever it stands
    QVERIFY(a.profile.sendStream(target, hint, stream));
    QTRY_COMPARE(received.count(), 1);
    // The hint, the full contents, and the sender's profile identifier all travel with the stream.
    const auto resource = received.at(0).at(0).value<RemoteResource>();
    QCOMPARE(resource.hint, hint);
    QCOMPARE(resource.stream.size(), bytes.size());
    QVERIFY(resource.stream == bytes);
    QCOMPARE(resource.profileIdentifier, a.profile.identifier());

    // The manager that was paired with can send back on the same pairing.
    QSignalSpy back(&a.profile, &TetheringProfile::resourceReceived);
    // b finds a's profile through its own list, filled when a paired with it.
    const ProfileInfo asker = findProfile(b.manager, a.profile.identifier());
    QVERIFY(b.profile.connectToProfile(asker));
    // The QByteArray form of sendStream is used here; the first send passed a QIODevice.
    QVERIFY(b.profile.sendStream(asker, QStringLiteral("back"), QByteArray("reply")));
    QTRY_COMPARE(back.count(), 1);
    QCOMPARE(back.at(0).at(0).value<RemoteResource>().stream, QByteArray("reply"));
}

void TestTethering::sendRefusals()
{
    Instance a(QStringLiteral("GlimmerlyApp1:1"));
    Instance b(QStringLiteral("GlimmerlyApp1:2"));
    Instance stranger(QStringLiteral("GlimmerlyApp1:3"));
    QVERIFY(pair(a.manager, b.info()));
    const ProfileInfo target = findProfile(a.manager, b.profile.identifier());

    // A copy of a valid target, pointed at a manager and profile that a never paired with.
    ProfileInfo unknown = target;
    unknown.profileIdentifier = stranger.profile.identifier();
    unknown.managerIdentifier = stranger.manager.identifier();
    // For an unknown profile, sending raises "Can't find profile" while connecting only returns
    // false.
    QCOMPARE(errorOf([&] { a.profile.sendStream(unknown, QString(), QByteArray("x")); }),
             QStringLiteral("Can't find profile %1").arg(stranger.profile.identifier()));
    QVERIFY(!a.profile.connectToProfile(unknown)); // its manager is not paired

    // A known profile that was never connected raises a different message from an unknown one.
    QCOMPARE(errorOf([&] { a.profile.sendStream(target, QString(), QByteArray("x")); }),
             QStringLiteral("Profile %1 is not connected").arg(b.profile.identifier()));

    // A profile switched off after the connect is no longer among the remote profiles.
    QVERIFY(a.profile.connectToProfile(target));
    // Even after a successful connect, a profile that has dropped out of the remote list is
    // refused as unknown, both for send and for connect.
    b.profile.setEnabled(false);
    QTRY_VERIFY(a.manager.remoteProfiles().isEmpty());
    QCOMPARE(errorOf([&] { a.profile.sendStream(target, QString(), QByteArray("x")); }),
             QStringLiteral("Can't find profile %1").arg(b.profile.identifier()));
    QVERIFY(!a.profile.connectToProfile(target));

    // Over the limit: nothing is sent, the connection stays usable.
    b.profile.setEnabled(true);
    QTRY_VERIFY(!a.manager.remoteProfiles().isEmpty());
    QVERIFY(a.profile.connectToProfile(target));
    // A hint one character over MaxDescriptionLength makes sendStream return false without
    // raising. Any exception here would fail the test, since errorOf is not used.
    QVERIFY(!a.profile.sendStream(target, QString(wire::MaxDescriptionLength + 1, u'd'), QByteArray("x")));
    QSignalSpy received(&b.profile, &TetheringProfile::resourceReceived);
    QVERIFY(a.profile.sendStream(target, QStringLiteral("ok"), QByteArray("x")));
    QTRY_COMPARE(received.count(), 1);
}

void TestTethering::pairedManagerGoesAway_data()
{
    QTest::addColumn<bool>("destroy");
    QTest::newRow("switched off") << false;
    QTest::newRow("destroyed") << true;
}

void TestTethering::pairedManagerGoesAway()
{
    QFETCH(bool, destroy);
    Instance a(QStringLiteral("GlimmerlyApp1:1"));
    // Held by unique_ptr so the "destroyed" row can end b in the middle of the test with reset().
    auto b = std::make_unique<Instance>(QStringLiteral("GlimmerlyApp1:2"));
    Instance c(QStringLiteral("GlimmerlyApp1:3"));
    QVERIFY(pair(a.manager, b->info()));
    QVERIFY(pair(a.manager, c.info()));
    const QString bId = b->manager.identifier();
    const ProfileInfo target = findProfile(a.manager, b->profile.identifier());
    QVERIFY(a.profile.connectToProfile(target));

    QSignalSpy shutdown(&a.manager, &TetheringManager::remoteManagerShutdown);
    if (destroy) {
        b.reset();
    } else {
        // The "switched off" row disables the profile first and then the manager.
        b->profile.setEnabled(false);
        b->manager.setEnabled(false);
    }
    // Either way, a must report b's identifier as shut down and drop only b, keeping c's pairing
    // and profile.
    QVERIFY(shutdown.wait(5000));
    QCOMPARE(shutdown.at(0).at(0).toString(), bId);
    QCOMPARE(a.manager.pairedManagers(), QList<ManagerInfo>{c.info()});
    QCOMPARE(profileIds(a.manager.remoteProfiles()), QStringList{c.profile.identifier()});
    // The target record is still held by the test, but b's profile is now reported as not found.
    QCOMPARE(errorOf([&] { a.profile.sendStream(target, QString(), QByteArray("x")); }),
             QStringLiteral("Can't find profile %1").arg(target.profileIdentifier));
}

void TestTethering::unpairingIsQuietOnBothSides()
{
    Instance a(QStringLiteral("GlimmerlyApp1:1"));
    Instance b(QStringLiteral("GlimmerlyApp1:2"));
    QVERIFY(pair(a.manager, b.info()));
    QSignalSpy aShutdown(&a.manager, &TetheringManager::remoteManagerShutdown);
    QSignalSpy bShutdown(&b.manager, &TetheringManager::remoteManagerShutdown);
    // a drops the pairing at once, checked without waiting; b drops it later, hence QTRY. Neither
    // side may count remoteManagerShutdown within 200 ms after.
    a.manager.unpairManager(b.info());
    QVERIFY(a.manager.pairedManagers().isEmpty());
    QTRY_VERIFY(b.manager.pairedManagers().isEmpty());
    QTest::qWait(200);
    QCOMPARE(aShutdown.count(), 0);
    QCOMPARE(bShutdown.count(), 0);
    // And pairing anew works.
    QVERIFY(pair(a.manager, b.info()));
}

void TestTethering::silentPeer()
{
    // The peer runs in its own process so SIGSTOP can freeze it without freezing this test.
    PeerProcess peer;
    QVERIFY(peer.start(QStringLiteral("GlimmerlyApp1:9")));
    Instance a(QStringLiteral("GlimmerlyApp1:1"));
    // The keep-alive is long (4000 ms) next to the 800 ms connect and transfer time-outs, so the
    // blocking calls below end well before the keep-alive reports.
    a.manager.setKeepAliveTimeout(4000);
    a.profile.setConnectTimeout(800);
    a.profile.setTransferTimeout(800);
    QVERIFY(pair(a.manager, peer.info()));
    const ProfileInfo target = findProfile(a.manager, peer.profileId);
    QVERIFY(a.profile.connectToProfile(target));

    // Counts 20 ms timer ticks, to show the event loop keeps running while blocking calls wait.
    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&] { ++ticks; });
    ticker.start(20);
    QSignalSpy shutdown(&a.manager, &TetheringManager::remoteManagerShutdown);

    // Frozen, the peer holds its socket open but reads nothing. A 40 MiB send therefore ends by
    // the transfer time-out and raises the same message as a profile that was never connected.
    peer.signal(SIGSTOP);
    // A send to a peer that stops reading ends by the no-progress time-out.
    QCOMPARE(errorOf([&] { a.profile.sendStream(target, QStringLiteral("big"), randomBytes(40 * 1024 * 1024, 1)); }),
             QStringLiteral("Profile %1 is not connected").arg(peer.profileId));
    // A tick during the send proves timers kept firing inside its wait.
    QVERIFY2(ticks > 0, "timers stopped while the send waited");
    const int ticksBefore = ticks;

    // While a connect waits for its answer: a blocking call from a timer gives false at
    // once, and a discovery that ends is reported only after the connect has returned.
    bool nestedRan = false, nestedResult = true;
    // Fires about 50 ms into the outer connect's wait and calls connectToProfile again from inside
    // it; that nested call must return false without blocking.
    QTimer::singleShot(50, this, [&] {
        nestedRan = true;
        nestedResult = a.profile.connectToProfile(target);
    });
    // A 100 ms discovery round starts before the connect but ends during its 800 ms wait. Its end
    // must be held back: the count is still 0 just after the connect returns, and the signal
    // arrives within 2000 ms.
    a.manager.setDiscoveryTimeout(100);
    QSignalSpy ended(&a.manager, &TetheringManager::endManagersDiscovery);
    a.manager.discoverManagers();
    QVERIFY(!a.profile.connectToProfile(target)); // no answer: false after the time-out
    QVERIFY(ticks > ticksBefore);
    QVERIFY(nestedRan);
    QVERIFY(!nestedResult);
    QCOMPARE(ended.count(), 0);
    QVERIFY(ended.wait(2000));
    // The keep-alive has not reported the frozen peer yet at this point.
    QCOMPARE(shutdown.count(), 0);

    // The keep-alive notices the silence.
    QVERIFY(shutdown.wait(15000));
    // After up to 15000 ms the keep-alive reports the peer's manager as shut down and its pairing
    // is removed.
    QCOMPARE(shutdown.at(0).at(0).toString(), peer.managerId);
    QVERIFY(a.manager.pairedManagers().isEmpty());
}

void TestTethering::peerKilledMidTransfer()
{
    PeerProcess peer;
    QVERIFY(peer.start(QStringLiteral("GlimmerlyApp1:9")));
    Instance a(QStringLiteral("GlimmerlyApp1:1"));
    QVERIFY(pair(a.manager, peer.info()));
    const ProfileInfo target = findProfile(a.manager, peer.profileId);
    QVERIFY(a.profile.connectToProfile(target));
    QSignalSpy shutdown(&a.manager, &TetheringManager::remoteManagerShutdown);

    // Killed from a timer that fires inside the send's wait, with most of the stream unsent.
    QTimer::singleShot(0, this, [&] { peer.signal(SIGKILL); });
    // sent starts true, so a false return is visible. singleShot(0) runs at the first event loop
    // pass, which the test expects to fall inside the send's wait.
    bool sent = true;
    // A peer killed mid-send must make sendStream return false rather than raise, so errorOf gives
    // "(none)".
    QCOMPARE(errorOf([&] { sent = a.profile.sendStream(target, QStringLiteral("big"), randomBytes(48 * 1024 * 1024, 2)); }),
             QStringLiteral("(none)"));
    QVERIFY(!sent);
    // The shutdown held during the send arrives after it.
    QVERIFY(shutdown.count() == 1 || shutdown.wait(5000));
    QCOMPARE(shutdown.at(0).at(0).toString(), peer.managerId);

    // The manager goes on working.
    Instance b(QStringLiteral("GlimmerlyApp1:2"));
    // A new manager pairs, connects and receives after the killed peer, showing a stays usable.
    QVERIFY(pair(a.manager, b.info()));
    const ProfileInfo next = findProfile(a.manager, b.profile.identifier());
    QSignalSpy received(&b.profile, &TetheringProfile::resourceReceived);
    QVERIFY(a.profile.connectToProfile(next));
    QVERIFY(a.profile.sendStream(next, QStringLiteral("after"), QByteArray("ok")));
    QTRY_COMPARE(received.count(), 1);
}

void TestTethering::hostileConnections_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // 1024 seeded bytes whose first four are overwritten as a big-endian length header.
    QByteArray garbage = randomBytes(1024, 3);
    garbage[0] = '\x00'; // a plausible length (500): the body is what is wrong
    garbage[1] = '\x00';
    garbage[2] = '\x01';
    garbage[3] = '\xf4';
    QTest::newRow("garbage") << garbage;
    QByteArray oversized(4, Qt::Uninitialized);
    // A header announcing one byte more than MaxFrameSize, followed by 100 bytes of filler.
    qToBigEndian(quint32(wire::MaxFrameSize + 1), oversized.data());
    QTest::newRow("oversized frame") << oversized + QByteArray(100, 'o');
    // Four zero bytes: a header for a frame with no body.
    QTest::newRow("empty frame") << QByteArray(4, '\0');
    wire::Message chunk;
    chunk.kind = wire::Kind::StreamChunk;
    chunk.data = "data";
    // These last two are well-formed frames, but they arrive on a connection that never greeted or
    // paired.
    QTest::newRow("a stream before any greeting") << wire::frame(chunk);
    wire::Message bye;
    bye.kind = wire::Kind::Bye;
    QTest::newRow("goodbye from a stranger") << wire::frame(bye);
}

void TestTethering::hostileConnections()
{
    QFETCH(QByteArray, bytes);
    Instance a(QStringLiteral("GlimmerlyApp1:1"));
    Instance b(QStringLiteral("GlimmerlyApp1:2"));
    QVERIFY(pair(a.manager, b.info()));
    QSignalSpy shutdown(&a.manager, &TetheringManager::remoteManagerShutdown);

    // Connects straight to b's connection port without pairing, writes the row's bytes, and
    // expects b to close that connection.
    RawClient raw;
    QVERIFY(raw.open(b.manager.connectionPort()));
    raw.socket.write(bytes);
    QVERIFY(raw.closedByPeer());

    // Only that connection closed: the pairing and the profiles work on.
    const ProfileInfo target = findProfile(a.manager, b.profile.identifier());
    // The established a–b pairing still connects and delivers, b keeps exactly one pairing, and a
    // sees no shutdown.
    QVERIFY(a.profile.connectToProfile(target));
    QSignalSpy received(&b.profile, &TetheringProfile::resourceReceived);
    QVERIFY(a.profile.sendStream(target, QStringLiteral("still"), QByteArray("here")));
    QTRY_COMPARE(received.count(), 1);
    QCOMPARE(b.manager.pairedManagers().size(), 1);
    QCOMPARE(shutdown.count(), 0);
}

void TestTethering::hostileStreams_data()
{
    // announced is the size declared in StreamBegin, sent is how many bytes one chunk carries, and
    // vanish aborts the connection after that chunk.
    QTest::addColumn<qint64>("announced");
    QTest::addColumn<int>("sent");
    QTest::addColumn<bool>("vanish");
    QTest::newRow("more bytes than announced") << qint64(10) << 20 << false;
    QTest::newRow("a stream over the cap") << qint64(wire::MaxStreamSize) + 1 << 10 << false;
    QTest::newRow("sender gone mid-stream") << qint64(1000) << 500 << true;
    // Half the announced bytes, then silence: b is expected to close once the 500 ms transfer
    // time-out passes.
    QTest::newRow("stream that stalls") << qint64(1000) << 500 << false;
}

void TestTethering::hostileStreams()
{
    QFETCH(qint64, announced);
    QFETCH(int, sent);
    QFETCH(bool, vanish);
    Instance b(QStringLiteral("GlimmerlyApp1:2"));
    // 500 ms is short enough that a stalled stream is closed well within closedByPeer's 5000 ms
    // wait.
    b.profile.setTransferTimeout(500);
    QSignalSpy received(&b.profile, &TetheringProfile::resourceReceived);

    // A peer that pairs properly, then misbehaves on its profile connection.
    RawClient link;
    // The pairing connection; it stays open for the whole test while separate connections carry
    // profile traffic.
    QVERIFY(link.open(b.manager.connectionPort()));
    const auto token = link.pairWith(QStringLiteral("raw-manager"));
    QVERIFY(token);
    // Sends Connect naming b's profile and carrying the pairing token, and succeeds only if the
    // answer is Accepted. Used on two fresh connections.
    auto openProfileConnection = [&](RawClient& c) {
        wire::Message connectTo;
        connectTo.kind = wire::Kind::Connect;
        connectTo.manager = QStringLiteral("raw-manager");
        connectTo.fromProfile = QStringLiteral("raw-profile");
        connectTo.toProfile = b.profile.identifier();
        connectTo.token = *token;
        c.send(connectTo);
        const auto answer = c.next();
        return answer && answer->kind == wire::Kind::Accepted;
    };
    RawClient stream;
    QVERIFY(stream.open(b.manager.connectionPort()));
    QVERIFY(openProfileConnection(stream));

    // For example, the first row announces 10 bytes and then sends a 20-byte chunk made from seed
    // 4.
    wire::Message begin;
    begin.kind = wire::Kind::StreamBegin;
    begin.hint = QStringLiteral("Picture");
    begin.size = announced;
    stream.send(begin);
    wire::Message chunk;
    chunk.kind = wire::Kind::StreamChunk;
    chunk.data = randomBytes(sent, 4);
    stream.send(chunk);
    // abort drops the connection without an orderly close, so b sees the stream cut short.
    if (vanish)
        stream.socket.abort();
    else
        QVERIFY(stream.closedByPeer());

    // Nothing half-received is reported; the next whole stream arrives intact.
    RawClient again;
    QVERIFY(again.open(b.manager.connectionPort()));
    QVERIFY(openProfileConnection(again));
    // Reuses the same message objects: this time 3 bytes are announced and exactly "abc" is sent.
    begin.size = 3;
    again.send(begin);
    chunk.data = "abc";
    again.send(chunk);
    // Once the StreamReceived acknowledgement is in, exactly one resource may have been reported —
    // the intact one — so the hostile stream emitted nothing.
    const auto ack = again.next();
    QVERIFY(ack && ack->kind == wire::Kind::StreamReceived);
    QCOMPARE(received.count(), 1);
    QCOMPARE(received.at(0).at(0).value<RemoteResource>().stream, QByteArray("abc"));
}

void TestTethering::pendingConnectionsAreLimited()
{
    Instance a(QStringLiteral("GlimmerlyApp1:1"));
    Instance b(QStringLiteral("GlimmerlyApp1:2"));
    // Forty sockets connect to b and never send a byte.
    constexpr int opened = 40;
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    int closed = 0;
    for (int i = 0; i < opened; ++i) {
        auto s = std::make_unique<QTcpSocket>();
        // Counts disconnects. The sockets stay alive in idle, so the ones b holds stay open until
        // idle is cleared.
        connect(s.get(), &QTcpSocket::disconnected, this, [&] { ++closed; });
        s->connectToHost(QHostAddress::LocalHost, b.manager.connectionPort());
        idle.push_back(std::move(s));
    }
    // Connections that say nothing are held up to the limit; the rest are closed at once.
    QTRY_VERIFY(closed >= opened - TetheringManager::MaxPendingConnections);
    // With a limit of N, 40 − N must be closed. The extra 100 ms checks that no held connection is
    // closed on top of those.
    QTest::qWait(100);
    QCOMPARE(closed, opened - TetheringManager::MaxPendingConnections);
    // While they are held, a pairing finds no room either; once they are gone, it does.
    QSignalSpy failed(&a.manager, &TetheringManager::pairingFailed);
    // a's pairing needs a connection to b too, so it fails while the held connections fill the
    // limit.
    a.manager.pairManager(b.info());
    QVERIFY(failed.wait(5000));
    // Clearing destroys the sockets and closes them; after 100 ms for b to notice, pairing
    // succeeds.
    idle.clear();
    QTest::qWait(100);
    QVERIFY(pair(a.manager, b.info()));
}

int main(int argc, char** argv)
{
    // Before any manager exists: discovery goes to loopback only.
    qputenv(TetheringManager::InterfacesVariable, "lo");
    // Set before the application and any manager exist, so every manager in this process reads the
    // loopback-only setting.
    QCoreApplication app(argc, argv);
    TestTethering test;
    // qExec runs the slots in declaration order, each data-driven slot once per row.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tethering.moc"
