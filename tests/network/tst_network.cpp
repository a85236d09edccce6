// Sharing pictures between instances, in the real window set, with peers made in this test
// from the same tethering layer: real discovery and pairing on the loopback interface, real
// connections and streams. The network window is shown modally by the tools window's Send
// button, as a user shows it.
#include "app/Application.h"
#include "app/Windows.h"
#include "network/NetworkWindow.h"
#include "platform/Error.h"
#include "platform/imaging/Picture.h"
#include "platform/media/MediaPlayer.h"
#include "platform/scene/FloatAnimation.h"
#include "platform/tethering/Tethering.h"
#include "tools/ToolsWindow.h"
#include "viewer/ViewerWindow.h"

#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

static WindowSet windows;

namespace {

QStringList reported; // what reached the standard error report

QImage picture(QColor colour, QSize size = {40, 30})
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(colour);
    return img;
}

QByteArray png(QColor colour, QSize size = {40, 30})
{
    return imaging::encodePng(picture(colour, size));
}

QRgb middle(const QImage& image)
{
    return image.isNull() ? 0u : image.pixel(image.width() / 2, image.height() / 2) | 0xFF000000u;
}

// A peer in this process: a manager with its text and profiles with theirs.
struct Peer {
    std::unique_ptr<TetheringManager> manager = std::make_unique<TetheringManager>();
    std::vector<std::unique_ptr<TetheringProfile>> profiles;
    QList<tethering::RemoteResource> received; // by any of its profiles, with the profile's text first in the hint list
    QStringList receivedBy;

    Peer(const QString& text, const QStringList& profileTexts)
    {
        manager->text = text;
        for (const QString& t : profileTexts) {
            auto profile = std::make_unique<TetheringProfile>();
            profile->text = t;
            profile->manager = manager.get();
            TetheringProfile* raw = profile.get();
            QObject::connect(raw, &TetheringProfile::resourceReceived, [this, raw](const tethering::RemoteResource& r) {
                received << r;
                receivedBy << raw->text;
            });
            profiles.push_back(std::move(profile));
        }
        manager->setEnabled(true);
        for (auto& p : profiles)
            p->setEnabled(true);
    }
};

} // namespace

class TestNetwork : public QObject {
    Q_OBJECT

    std::unique_ptr<Peer> m_peer;     // "Glimmerly": paired
    std::unique_ptr<Peer> m_stranger; // "Glimmerly " (a trailing blank): never paired

    NetworkWindow* network() const { return windows.network; }
    ViewerWindow* viewer() const { return windows.viewer; }

    // Clicks the tools window's Send button and runs `act` inside the window's modal showing.
    void showAndDo(const std::function<void()>& act)
    {
        bool ran = false;
        QTimer::singleShot(0, this, [&] {
            if (!QTest::qWaitFor([&] { return network()->isVisible(); }, 5000))
                return;
            ran = true;
            act();
            if (network()->isVisible())
                network()->close();
        });
        QTest::mouseClick(windows.tools->sendButton, Qt::LeftButton);
        QVERIFY(ran);
        QVERIFY(!network()->isVisible());
    }

    // Answers the next message box; returns its text through `text`.
    void answerMessageBox(QString* text)
    {
        QTimer::singleShot(0, this, [text] {
            QTest::qWaitFor([] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr; }, 5000);
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                *text = box->text();
                box->accept();
            }
        });
    }

    // Connect, and wait for the list of peers to settle.
    void connectAndList(int expected)
    {
        QTest::mouseClick(network()->connectButton, Qt::LeftButton);
        QCOMPARE(network()->peerList->count(), 0);
        QVERIFY(!network()->sendButton->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(network()->peerList->count(), expected, 15000);
        QTRY_VERIFY(network()->sendButton->isEnabled());
    }

    // The viewer's profile as a peer sees it.
    std::optional<tethering::ProfileInfo> viewerProfileSeenBy(Peer& peer)
    {
        for (const tethering::ProfileInfo& p : peer.manager->remoteProfiles())
            if (p.profileText == viewer()->tetheringProfile->text)
                return p;
        return std::nullopt;
    }

private slots:
    void initTestCase()
    {
        qputenv("GLIMMERLY_TETHERING_INTERFACES", "lo"); // nothing leaves this machine
        windows = createWindowSet();
        showMainWindow(windows);
        QVERIFY(QTest::qWaitForWindowExposed(viewer()));
        QVERIFY(viewer()->tetheringManager->enabled());
        QCOMPARE(viewer()->tetheringManager->text, QStringLiteral("Glimmerly"));
        // The peer's profiles: one that isn't listed comes first; then two listed ones
        // between others that aren't (other capitals, too short).
        m_peer = std::make_unique<Peer>("Glimmerly", QStringList{"Other", "GlimmerlyApp1:77", "glimmerlyapp1:5",
                                                                 "GlimmerlyApp", "GlimmerlyApp1"});
        m_stranger = std::make_unique<Peer>("Glimmerly ", QStringList{"GlimmerlyApp1:9"});
        QVERIFY(m_peer->manager->enabled() && m_stranger->manager->enabled());
    }

    void init() { reported.clear(); }
    void cleanup() { QVERIFY2(reported.isEmpty(), qPrintable(reported.join(" | "))); }

    // Connect pairs with instances only (the exact text), lists their viewers' profiles that
    // begin with "GlimmerlyApp1", chooses the first and connects to each; the window's last
    // line is this instance's own name.
    void connectListsThePeers()
    {
        showAndDo([&] {
            QCOMPARE(network()->ownNameLabel->text(), viewer()->tetheringProfile->text);
            QVERIFY(network()->ownNameLabel->text().startsWith("GlimmerlyApp1:"));
            connectAndList(2);
            QCOMPARE(network()->peerList->itemText(0), QStringLiteral("GlimmerlyApp1:77"));
            QCOMPARE(network()->peerList->itemText(1), QStringLiteral("GlimmerlyApp1"));
            QCOMPARE(network()->peerList->currentIndex(), 0);
            QVERIFY(viewer()->peerConnected);
            QCOMPARE(viewer()->tetheringManager->pairedManagers().size(), 1);
            QCOMPARE(viewer()->tetheringManager->pairedManagers().first().managerText, QStringLiteral("Glimmerly"));
            // Connect again: the pairing is made anew, the list the same.
            connectAndList(2);
            QCOMPARE(viewer()->tetheringManager->pairedManagers().size(), 1);
            network()->close();
        });
    }

    // Send: the staged picture as PNG to the profile the chosen entry stands for, described
    // as "Picture", the entry's text, "|" and the path of the picture shown; the window closes.
    void sendTheStagedPicture()
    {
        viewer()->stageDisk();
        viewer()->textureForShape(Shape::Disk)->setTexture(picture(Qt::red, {50, 20}));
        windows.show->currentPicturePath = QStringLiteral("beach.png");
        m_peer->received.clear();
        m_peer->receivedBy.clear();
        showAndDo([&] {
            QCOMPARE(network()->peerList->count(), 2); // the list outlives the showing
            network()->peerList->setCurrentIndex(1);
            QTest::mouseClick(network()->sendButton, Qt::LeftButton);
        });
        QTRY_COMPARE(m_peer->received.size(), 1);
        QCOMPARE(m_peer->receivedBy.first(), QStringLiteral("GlimmerlyApp1"));
        QCOMPARE(m_peer->received.first().hint, QStringLiteral("PictureGlimmerlyApp1|beach.png"));
        const QImage got = QImage::fromData(m_peer->received.first().stream, "PNG");
        QCOMPARE(got.size(), QSize(50, 20));
        QCOMPARE(middle(got), qRgb(255, 0, 0));
    }

    // No picture on the stage: the message, nothing sent, the window closes. No entry
    // chosen: "Argument out of range", nothing sent, the window stays open.
    void sendRefused()
    {
        m_peer->received.clear();
        viewer()->stageCube();
        viewer()->textureForShape(Shape::Cube)->setTexture(QImage());
        QString message;
        showAndDo([&] {
            answerMessageBox(&message);
            QTest::mouseClick(network()->sendButton, Qt::LeftButton);
        });
        QCOMPARE(message, QStringLiteral("Please, Select a Photo before Sending"));

        viewer()->textureForShape(Shape::Cube)->setTexture(picture(Qt::blue));
        showAndDo([&] {
            network()->peerList->setCurrentIndex(-1);
            QTest::mouseClick(network()->sendButton, Qt::LeftButton);
            QCOMPARE(reported, QStringList{"Argument out of range"});
            reported.clear();
            QVERIFY(network()->isVisible());
            network()->peerList->setCurrentIndex(0);
            network()->close();
        });
        QTest::qWait(300);
        QVERIFY(m_peer->received.isEmpty());
    }

    // What a peer sends, by its description and by the shape on stage.
    void receive_data()
    {
        QTest::addColumn<QString>("hint");
        QTest::addColumn<int>("staged");   // a Shape
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("shown");
        const QByteArray green = png(Qt::green, {24, 16});
        QTest::newRow("Picture... on the cube") << "PictureGlimmerlyApp1:3|a.jpg" << int(Shape::Cube) << green << true;
        QTest::newRow("empty description") << "" << int(Shape::Cube) << green << true;
        QTest::newRow("file in small letters") << "file" << int(Shape::Sphere) << green << true;
        QTest::newRow("File... ignored") << "FileX" << int(Shape::Cube) << green << false;
        QTest::newRow("Media... ignored") << "Media" << int(Shape::Cube) << green << false;
        QTest::newRow("on the disk, its own size") << "Picture" << int(Shape::Disk) << green << true;
        QTest::newRow("on the 3D text: front, shaft, back") << "Picture" << int(Shape::Text3D) << green << true;
        QTest::newRow("no picture: nothing changes") << "Picture" << int(Shape::Cube) << QByteArray("garbage") << false;
        QTest::newRow("zero bytes: no pixels") << "Picture" << int(Shape::Plane) << QByteArray() << true;
        QTest::newRow("too large: fitted to a texture") << "Picture" << int(Shape::Cube)
                                                        << png(Qt::green, {4100, 300}) << true;
    }

    void receive()
    {
        QFETCH(QString, hint);
        QFETCH(int, staged);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, shown);
        const Shape shape = Shape(staged);
        viewer()->stageShape(shape);
        for (Shape s : AllShapes)
            viewer()->textureForShape(s)->setTexture(picture(Qt::gray, {8, 8}));
        const std::optional<tethering::ProfileInfo> target = viewerProfileSeenBy(*m_peer);
        QVERIFY(target);
        TetheringProfile* sender = m_peer->profiles[1].get();
        QVERIFY(sender->connectToProfile(*target));
        QSignalSpy arrived(viewer()->tetheringProfile, &TetheringProfile::resourceReceived);
        QVERIFY(sender->sendStream(*target, hint, bytes));
        QTRY_COMPARE(arrived.size(), 1);
        QTRY_COMPARE(viewer()->receivedPicturesDecoding(), 0); // decoded on the worker

        QList<Shape> changed;
        if (shown)
            changed << shape;
        if (shown && shape == Shape::Text3D)
            changed << Shape::Sphere << Shape::Cone; // its shaft and back materials
        for (Shape s : AllShapes) {
            const QImage t = viewer()->textureForShape(s)->texture();
            if (!changed.contains(s)) {
                QCOMPARE(t.size(), QSize(8, 8));
                continue;
            }
            if (bytes.isEmpty()) {
                QVERIFY(t.isNull());
            } else if (bytes.size() > 100000 || QImage::fromData(bytes).width() > 2048) {
                QCOMPARE(t.width(), 2048); // the picture limits' texture edge
                QVERIFY(qAbs(qGreen(middle(t)) - 255) < 8);
            } else {
                QCOMPARE(t.size(), QSize(24, 16));
                QCOMPARE(middle(t) & 0xFFFFFF, 0x00FF00u);
            }
        }
        QCOMPARE(windows.show->currentPicturePath, QStringLiteral("beach.png")); // as it was
    }

    // Two peers whose viewers drew the same number: two identical entries, each standing for
    // its own profile by its position.
    void identicalNamesStandForTheirOwnProfiles()
    {
        Peer twin("Glimmerly", {"GlimmerlyApp1:77"});
        viewer()->stageCube();
        viewer()->textureForShape(Shape::Cube)->setTexture(picture(Qt::yellow));
        m_peer->received.clear();
        showAndDo([&] {
            connectAndList(3);
            const QList<tethering::ProfileInfo> listed = viewer()->peerProfiles();
            int twinEntry = -1;
            for (int i = 0; i < listed.size(); ++i)
                if (listed[i].managerIdentifier == twin.manager->identifier())
                    twinEntry = i;
            QVERIFY(twinEntry >= 0);
            QCOMPARE(network()->peerList->itemText(twinEntry), QStringLiteral("GlimmerlyApp1:77"));
            int same = 0;
            for (int i = 0; i < network()->peerList->count(); ++i)
                same += network()->peerList->itemText(i) == QLatin1String("GlimmerlyApp1:77") ? 1 : 0;
            QCOMPARE(same, 2);
            network()->peerList->setCurrentIndex(twinEntry);
            QTest::mouseClick(network()->sendButton, Qt::LeftButton);
        });
        QTRY_COMPARE(twin.received.size(), 1);
        QCOMPARE(middle(QImage::fromData(twin.received.first().stream, "PNG")), qRgb(255, 255, 0));
        QTest::qWait(200);
        QVERIFY(m_peer->received.isEmpty());
    }

    // A paired peer that goes away: the list is made again from those that remain.
    void peerShutdownRelists()
    {
        auto second = std::make_unique<Peer>("Glimmerly", QStringList{"GlimmerlyApp1:120"});
        showAndDo([&] {
            connectAndList(3);
            QCOMPARE(network()->peerList->itemText(2), QStringLiteral("GlimmerlyApp1:120"));
            second.reset(); // says goodbye
            QTRY_COMPARE_WITH_TIMEOUT(network()->peerList->count(), 2, 12000);
            QCOMPARE(network()->peerList->itemText(1), QStringLiteral("GlimmerlyApp1"));
            QVERIFY(network()->sendButton->isEnabled());
            network()->close();
        });
    }

    // With the viewer closed, tethering is off: Connect empties the list, disables Send and
    // reports the refused search. Shown again, the viewer has a new name and tethering is on.
    void connectWhileTheViewerIsClosed()
    {
        viewer()->close();
        QVERIFY(!viewer()->tetheringManager->enabled());
        showAndDo([&] {
            QTest::mouseClick(network()->connectButton, Qt::LeftButton);
            QCOMPARE(reported, QStringList{QStringLiteral("Manager %1 is disabled").arg(viewer()->tetheringManager->identifier())});
            reported.clear();
            QCOMPARE(network()->peerList->count(), 0);
            QVERIFY(!network()->sendButton->isEnabled());
            network()->close();
        });
        viewer()->show();
        QVERIFY(QTest::qWaitForWindowExposed(viewer()));
        QVERIFY(viewer()->tetheringManager->enabled());
        showAndDo([&] {
            QCOMPARE(network()->ownNameLabel->text(), viewer()->tetheringProfile->text);
            network()->close();
        });
    }

    void cleanupTestCase()
    {
        m_stranger.reset();
        m_peer.reset();
        destroyWindowSet(windows);
    }
};

int main(int argc, char** argv)
{
    GlimmerlyApplication app(argc, argv);
    MediaPlayer::setDriver(MediaPlayer::Driver::Null);
    setErrorReporter([](const QString& m) { reported << m; });
    TestNetwork t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_network.moc"
