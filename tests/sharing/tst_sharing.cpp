// Two real instances of the program sharing a picture, end to end. Each runs in a network
// namespace of its own, the two joined by a veth pair that this test creates and removes, and
// each on an X server of its own: instance A finds B through the network window's Connect,
// pairs with it and sends its staged photo with Send; B's screen then shows that photo on its
// staged shape. Then the faults: B killed, B stopped, the link cut while A keeps running.
// Discovery is limited to each side's veth interface, and the namespaces have no other way
// out, so nothing this test does reaches the machine's own network.
//
// Creating namespaces needs root and iproute2 (CI has both); without them the test skips.
#include "support/ProgramDriving.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>
#include <unistd.h>

using namespace program;

namespace {

const QString NetworkTitle = QStringLiteral("Glimmerly Network and Options Settings");
// In the network window's client area: Connect, the text part of the peer list's field (its
// arrow left out), Send.
const QPoint ConnectButton(51, 31);
const QRect PeerField(96, 23, 140, 16);
const QPoint NetworkSendButton(307, 31);

// Longer than one discovery (about 3 s) with its pairing: a list that stays empty that long
// after Connect found nobody.
constexpr int DiscoveryQuietMs = 6000;

// Runs a command to its end; true when it exits with 0. Its output (both channels) goes to
// `output` when given.
bool run(const QString& command, const QStringList& arguments, QByteArray* output = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(command, arguments);
    const bool ok = p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (output)
        *output = p.readAll();
    return ok;
}

bool ip(const QStringList& arguments, QByteArray* output = nullptr)
{
    return run(QStringLiteral("ip"), arguments, output);
}

// The photo A sends: a colour no part of the default scene has.
const QColor PhotoColour(255, 0, 255);
bool isPhotoColour(QRgb c)
{
    return qRed(c) > 90 && qBlue(c) > 90 && 3 * qGreen(c) < qMin(qRed(c), qBlue(c));
}

// Two network namespaces joined by a veth pair, 10.213.0.1/24 and 10.213.0.2/24, each with
// its loopback interface up; nothing else in them, no route out. Removed when this goes.
class NamespacePair {
public:
    static constexpr int A = 0, B = 1;

    NamespacePair()
    {
        const QString pid = QString::number(getpid());
        for (int side : {A, B}) {
            const QString letter = side == A ? QStringLiteral("a") : QStringLiteral("b");
            names[side] = QStringLiteral("glim-%1-%2").arg(letter, pid);
            links[side] = QStringLiteral("glim%1%2").arg(letter, pid); // at most 15 characters
            addresses[side] = QStringLiteral("10.213.0.%1").arg(side + 1);
        }
    }
    ~NamespacePair() { remove(); }

    // Empty when the pair stands; else what failed.
    QString create()
    {
        removeLeftovers();
        QByteArray out;
        for (int side : {A, B}) {
            if (!ip({QStringLiteral("netns"), QStringLiteral("add"), names[side]}, &out))
                return QStringLiteral("ip netns add: ") + QString::fromLocal8Bit(out);
            m_created[side] = true;
        }
        if (!ip({QStringLiteral("link"), QStringLiteral("add"), links[A], QStringLiteral("type"), QStringLiteral("veth"),
                 QStringLiteral("peer"), QStringLiteral("name"), links[B]},
                &out))
            return QStringLiteral("ip link add veth: ") + QString::fromLocal8Bit(out);
        for (int side : {A, B}) {
            const QStringList steps[] = {
                {QStringLiteral("link"), QStringLiteral("set"), links[side], QStringLiteral("netns"), names[side]},
                {QStringLiteral("-n"), names[side], QStringLiteral("addr"), QStringLiteral("add"),
                 addresses[side] + QStringLiteral("/24"), QStringLiteral("broadcast"), QStringLiteral("+"),
                 QStringLiteral("dev"), links[side]},
                {QStringLiteral("-n"), names[side], QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"),
                 QStringLiteral("up")},
                {QStringLiteral("-n"), names[side], QStringLiteral("link"), QStringLiteral("set"), links[side],
                 QStringLiteral("up")},
            };
            for (const QStringList& step : steps)
                if (!ip(step, &out))
                    return QStringLiteral("ip %1: %2").arg(step.join(QLatin1Char(' ')), QString::fromLocal8Bit(out));
        }
        return {};
    }

    bool setLinkUp(int side, bool up)
    {
        return ip({QStringLiteral("-n"), names[side], QStringLiteral("link"), QStringLiteral("set"), links[side],
                   up ? QStringLiteral("up") : QStringLiteral("down")});
    }

    // Whether both ends of the veth pair are operationally up (carrier on both sides).
    bool linkWorks()
    {
        for (int side : {A, B}) {
            QByteArray out;
            if (!ip({QStringLiteral("-n"), names[side], QStringLiteral("-o"), QStringLiteral("link"), QStringLiteral("show"),
                     QStringLiteral("dev"), links[side]},
                    &out)
                || !out.contains(" state UP "))
                return false;
        }
        return true;
    }

    // A namespace's removal takes its end of the veth pair with it, and the other end with
    // that. A veth that never got into a namespace is removed by name.
    void remove()
    {
        for (int side : {A, B})
            if (m_created[side] && ip({QStringLiteral("netns"), QStringLiteral("delete"), names[side]}))
                m_created[side] = false;
        ip({QStringLiteral("link"), QStringLiteral("delete"), links[A]});
    }

    QString names[2], links[2], addresses[2];

private:
    // A run that was killed outright (a CI time-out) leaves its namespaces: those of test
    // processes that no longer exist are removed.
    static void removeLeftovers()
    {
        QByteArray list;
        if (!ip({QStringLiteral("netns"), QStringLiteral("list")}, &list))
            return;
        static const QRegularExpression ours(QStringLiteral("^(glim-[ab]-(\\d+))\\b"),
                                             QRegularExpression::MultilineOption);
        for (auto it = ours.globalMatch(QString::fromLocal8Bit(list)); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            if (!QFile::exists(QStringLiteral("/proc/") + m.captured(2)))
                ip({QStringLiteral("netns"), QStringLiteral("delete"), m.captured(1)});
        }
    }

    bool m_created[2] = {false, false};
};

// An X server of the test's own (Xvfb), on the first free display number. Its socket in
// /tmp/.X11-unix is reached from every network namespace.
class XServer {
public:
    ~XServer()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000)) {
                m_process.kill();
                m_process.waitForFinished();
            }
        }
    }

    bool start()
    {
        m_process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.setStandardErrorFile(QProcess::nullDevice());
        // The display number comes on the standard output once the server takes clients.
        m_process.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                                 QStringLiteral("0"), QStringLiteral("1920x1080x24"),
                                                 QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                                                 // No reset when the last client leaves: the next
                                                 // case's connection would meet a server starting over.
                                                 QStringLiteral("-noreset")});
        if (!m_process.waitForStarted())
            return false;
        QByteArray number;
        while (!number.contains('\n') && m_process.waitForReadyRead(20000))
            number += m_process.readAllStandardOutput();
        if (!number.contains('\n'))
            return false;
        display = ':' + number.trimmed();
        return true;
    }

    QByteArray display;

private:
    QProcess m_process;
};

// One instance of the program inside a namespace, on a display, with discovery limited to
// that namespace's veth interface.
class Instance {
    const QByteArray m_display;
    const NamespacePair& m_network;
    const int m_side;

public:
    Instance(const XServer& server, const NamespacePair& network, int side)
        : m_display(server.display), m_network(network), m_side(side), x(server.display)
    {
    }
    ~Instance() { stop(); }

    bool start(const QString& workingDirectory)
    {
        QProcessEnvironment extra;
        extra.insert(QStringLiteral("GLIMMERLY_TETHERING_INTERFACES"), m_network.links[m_side]);
        prepare(process, m_display, workingDirectory, extra);
        // `ip netns exec` enters the namespace and then becomes the program itself.
        process.start(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("exec"), m_network.names[m_side], path()});
        return process.waitForStarted();
    }

    void stop()
    {
        if (process.state() != QProcess::NotRunning) {
            ::kill(pid_t(process.processId()), SIGCONT); // a stopped one too
            process.kill();
            process.waitForFinished();
        }
    }

    void signal(int number) { ::kill(pid_t(process.processId()), number); }
    bool isRunning() const { return process.state() == QProcess::Running; }

    // Its tools window and viewer, once both show the scene.
    bool waitForWindows()
    {
        return QTest::qWaitFor([this] { return (tools = x.findWindow(QStringLiteral("Tools"))) != 0; }, ScreenMs)
               && QTest::qWaitFor([this] { return (viewer = x.findWindow(QStringLiteral("Glimmerly 4"))) != 0; }, ScreenMs)
               && holdsSteadily([this] { return looksLikeTheScene(x.grab(x.geometry(viewer))); }, ScreenMs);
    }

    // The share of the viewer's stage (its part above the shelf row) that shows the photo's colour.
    double photoOnStage()
    {
        const QRect view = x.geometry(viewer);
        const int shelfTop = inView(QVector3D(0, 6.5f, 0), view.size()).y();
        return share(x.grab(QRect(view.topLeft(), QSize(view.width(), shelfTop))), isPhotoColour);
    }

    // The network window, opened from the tools window's Send button; 0 when it did not come.
    unsigned long openNetworkWindow()
    {
        x.click(x.geometry(tools).topLeft() + SendButton);
        network = 0;
        return QTest::qWaitFor([&] { return (network = x.findWindow(NetworkTitle)) != 0; }, ScreenMs) ? network : 0;
    }
    QRect peerField() const { return PeerField.translated(x.geometry(network).topLeft()); }
    void clickConnect() { x.click(x.geometry(network).topLeft() + ConnectButton); }
    void clickSend() { x.click(x.geometry(network).topLeft() + NetworkSendButton); }

    // How many pixels of the peer list's field are dark, as the letters of a name are on its
    // white ground: a text caret makes a few, a name hundreds. -1 when the window is gone.
    int darkPixelsInField() const
    {
        const QImage field = x.grab(peerField());
        if (field.isNull())
            return -1;
        int n = 0;
        for (int y = 0; y < field.height(); ++y)
            for (int xx = 0; xx < field.width(); ++xx)
                n += qGray(field.pixel(xx, y)) < 128;
        return n;
    }
    bool fieldShowsAName() const { return darkPixelsInField() > 60; }
    bool fieldIsEmpty() const
    {
        const int dark = darkPixelsInField();
        return dark >= 0 && dark < 20;
    }

    QProcess process;
    XScreen x;
    unsigned long tools = 0, viewer = 0, network = 0;
};

enum class Fault { Killed, Stopped, LinkCut };

} // namespace

Q_DECLARE_METATYPE(Fault)

class TestSharing : public QObject {
    Q_OBJECT

    std::unique_ptr<NamespacePair> m_network;
    XServer m_screens[2];
    QTemporaryDir m_dir;
    QString m_photo;
    std::unique_ptr<Instance> m_a, m_b;

    // When a step fails, both screens as they were go beside the test's temporary files.
    void keepScreensOnFailure()
    {
        if (!QTest::currentTestFailed())
            return;
        const QString tag = QString::fromLatin1(QTest::currentTestFunction())
                            + (QTest::currentDataTag() ? QLatin1Char('-') + QString::fromLatin1(QTest::currentDataTag()) : QString());
        for (Instance* i : {m_a.get(), m_b.get()}) {
            if (!i)
                continue;
            const QString file = QDir::temp().filePath(QStringLiteral("glimmerly-sharing-%1-%2.png")
                                                           .arg(tag, i == m_a.get() ? QStringLiteral("A") : QStringLiteral("B"))
                                                           .replace(QLatin1Char(' '), QLatin1Char('-')));
            if (i->x.grab().save(file))
                qWarning("the screen of %s at the failure: %s", i == m_a.get() ? "A" : "B", qPrintable(file));
        }
    }

    std::unique_ptr<Instance> startInstance(int side)
    {
        auto instance = std::make_unique<Instance>(m_screens[side], *m_network, side);
        if (!instance->start(m_dir.path()))
            qWarning("`ip netns exec` did not start");
        return instance;
    }

    // A finds B with Connect: the network window is open on A's screen, B's name in its list.
    void connectAToB()
    {
        QVERIFY(m_a->openNetworkWindow());
        QVERIFY2(holdsSteadily([&] { return m_a->fieldIsEmpty(); }, ScreenMs), "the peer list shows a name before Connect");
        m_a->clickConnect();
        QVERIFY2(holdsSteadily([&] { return m_a->fieldShowsAName(); }, ScreenMs), "A's peer list never showed B");
    }

    // A sends its staged photo; B's stage shows it.
    void sendAToB()
    {
        m_a->clickSend();
        QTRY_VERIFY_WITH_TIMEOUT(!m_a->x.isViewable(m_a->network), ScreenMs); // a send that went well closes the window
        QVERIFY2(holdsSteadily([&] { return m_b->photoOnStage() > 0.02; }, ScreenMs), "B's stage never showed A's photo");
    }

private slots:
    void initTestCase()
    {
        if (geteuid() != 0)
            QSKIP("creating network namespaces needs root; CI runs this as root");
        QByteArray out;
        if (!ip({QStringLiteral("netns"), QStringLiteral("list")}, &out))
            QSKIP(qPrintable(QStringLiteral("no `ip netns` here (iproute2): ") + QString::fromLocal8Bit(out)));
        m_network = std::make_unique<NamespacePair>();
        const QString failed = m_network->create();
        if (!failed.isEmpty()) {
            m_network.reset();
            QSKIP(qPrintable(QStringLiteral("network namespaces cannot be made here: ") + failed));
        }
        for (XServer& s : m_screens)
            QVERIFY2(s.start(), "Xvfb did not start");
        QVERIFY(m_dir.isValid());
        QImage photo(320, 240, QImage::Format_RGB32);
        photo.fill(PhotoColour);
        m_photo = m_dir.filePath(QStringLiteral("magenta.png"));
        QVERIFY(photo.save(m_photo));
    }

    void cleanupTestCase() { m_network.reset(); }

    // Both instances started afresh, A with the photo on its stage; B's stage without it.
    void init()
    {
        m_a = startInstance(NamespacePair::A);
        m_b = startInstance(NamespacePair::B);
        for (Instance* i : {m_a.get(), m_b.get()}) {
            QVERIFY(i->x.isOpen());
            QVERIFY2(i->waitForWindows(), "an instance's windows did not show the scene");
        }
        QVERIFY(openFiles(m_a->x, m_a->tools, m_photo));
        QVERIFY2(holdsSteadily([&] { return m_a->photoOnStage() > 0.02; }, ScreenMs), "A's stage never showed the photo");
        QVERIFY2(m_b->photoOnStage() < 0.001, "B's stage shows the photo's colour before anything was sent");
    }

    void cleanup()
    {
        keepScreensOnFailure();
        m_a.reset();
        m_b.reset();
    }

    void sendsThePhotoToThePeersStage()
    {
        connectAToB();
        if (QTest::currentTestFailed())
            return;
        sendAToB();
        if (QTest::currentTestFailed())
            return;
        QVERIFY(m_a->isRunning());
        QVERIFY(m_b->isRunning());
    }

    // The peer goes away while A's network window lists it: killed, stopped (it no longer
    // answers), or the link cut. A notices, drops it from the list, and goes on answering;
    // once the peer is back, Connect finds it and Send reaches its screen again.
    void peerGone_data()
    {
        QTest::addColumn<Fault>("fault");
        QTest::newRow("killed") << Fault::Killed;
        QTest::newRow("stopped") << Fault::Stopped;
        QTest::newRow("link cut") << Fault::LinkCut;
    }

    void peerGone()
    {
        QFETCH(Fault, fault);
        connectAToB();
        if (QTest::currentTestFailed())
            return;

        switch (fault) {
        case Fault::Killed:
            m_b->signal(SIGKILL);
            break;
        case Fault::Stopped:
            m_b->signal(SIGSTOP);
            break;
        case Fault::LinkCut:
            QVERIFY(m_network->setLinkUp(NamespacePair::A, false));
            break;
        }
        auto mendLink = qScopeGuard([&] { m_network->setLinkUp(NamespacePair::A, true); });

        // A drops the peer from its list by itself (a closed link at once, a silent one after
        // its keep-alive time-out).
        QVERIFY2(holdsSteadily([&] { return m_a->fieldIsEmpty(); }, ScreenMs), "A's list kept the gone peer");
        QVERIFY(m_a->isRunning());

        // A answers: its network window closes by its close box, opens again, and Connect
        // finds nobody.
        m_a->x.closeWindow(m_a->network);
        QTRY_VERIFY_WITH_TIMEOUT(!m_a->x.isViewable(m_a->network), ScreenMs);
        QVERIFY(m_a->openNetworkWindow());
        m_a->clickConnect();
        QVERIFY2(holdsSteadily([&] { return m_a->fieldIsEmpty(); }, ScreenMs, DiscoveryQuietMs / 50),
                 "A listed a peer that is gone");
        QVERIFY(looksLikeTheScene(m_a->x.grab(m_a->x.geometry(m_a->viewer))));

        // The peer back: Connect finds it, and the photo reaches its stage.
        switch (fault) {
        case Fault::Killed:
            m_b = startInstance(NamespacePair::B);
            QVERIFY2(m_b->waitForWindows(), "the new B's windows did not show the scene");
            break;
        case Fault::Stopped:
            m_b->signal(SIGCONT);
            break;
        case Fault::LinkCut:
            QVERIFY(m_network->setLinkUp(NamespacePair::A, true));
            QTRY_VERIFY_WITH_TIMEOUT(m_network->linkWorks(), ScreenMs);
            break;
        }
        QVERIFY(m_b->photoOnStage() < 0.001);
        m_a->clickConnect();
        QVERIFY2(holdsSteadily([&] { return m_a->fieldShowsAName(); }, ScreenMs), "A's peer list did not show B again");
        sendAToB();
        if (QTest::currentTestFailed())
            return;
        QVERIFY(m_a->isRunning());
        QVERIFY(m_b->isRunning());
    }
};

QTEST_GUILESS_MAIN(TestSharing)
#include "tst_sharing.moc"
