// Sharing over loopback, in one process: the viewer's Send of a 2048 x 1536 staged picture
// to a peer profile, from the call to the receiver's picture decoded (as a receiving viewer
// decodes it for its texture); and a 20 MB stream between two profiles beside raw loopback
// TCP throughput measured in the same run.
//
//   network_bench [--rounds N]
//
// Run under Xvfb: xvfb-run -a -s "-screen 0 1920x1080x24" network_bench
#include "app/Application.h"
#include "app/Windows.h"
#include "network/NetworkWindow.h"
#include "platform/imaging/Picture.h"
#include "platform/media/MediaPlayer.h"
#include "platform/scene/FloatAnimation.h"
#include "platform/tethering/Tethering.h"
#include "viewer/ViewerWindow.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QPainter>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// A photo-like picture: colour fields with grain (PNG does not shrink it to nothing).
QImage photo(QSize size)
{
    QImage img(size, QImage::Format_RGB32);
    QRandomGenerator rng(5);
    QPainter p(&img);
    for (int i = 0; i < 30; ++i)
        p.fillRect(QRect(rng.bounded(size.width()), rng.bounded(size.height()), size.width() / 3, size.height() / 3),
                   QColor::fromHsv(rng.bounded(360), 150, 200));
    p.end();
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const int g = int(rng.bounded(16)) - 8;
            const QRgb c = line[x];
            line[x] = qRgb(qBound(0, qRed(c) + g, 255), qBound(0, qGreen(c) + g, 255), qBound(0, qBlue(c) + g, 255));
        }
    }
    return img;
}

// Raw loopback TCP: `bytes` written by one socket and read by another, in MB/s.
double rawTcp(qint64 bytes)
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, server.serverPort());
    server.waitForNewConnection(5000);
    QTcpSocket* peer = server.nextPendingConnection();
    client.waitForConnected(5000);
    const QByteArray chunk(1 << 16, 'x');
    qint64 received = 0;
    QEventLoop loop;
    QObject::connect(peer, &QTcpSocket::readyRead, [&] {
        received += peer->readAll().size();
        if (received >= bytes)
            loop.quit();
    });
    QElapsedTimer clock;
    clock.start();
    for (qint64 sent = 0; sent < bytes; sent += chunk.size())
        client.write(chunk);
    loop.exec();
    return bytes / 1e6 / (clock.nsecsElapsed() / 1e9);
}

} // namespace

int main(int argc, char** argv)
{
    GlimmerlyApplication app(argc, argv);
    MediaPlayer::setDriver(MediaPlayer::Driver::Null);
    qputenv("GLIMMERLY_TETHERING_INTERFACES", "lo");
    int rounds = 5;
    for (int i = 1; i + 1 < argc; ++i)
        if (qstrcmp(argv[i], "--rounds") == 0)
            rounds = std::max(1, atoi(argv[i + 1]));

    WindowSet windows = createWindowSet();
    showMainWindow(windows);
    QTest::qWaitForWindowExposed(windows.viewer);

    // The receiving peer: an instance's manager and a viewer profile.
    TetheringManager peerManager;
    peerManager.text = QStringLiteral("Glimmerly");
    TetheringProfile peerProfile;
    peerProfile.text = QStringLiteral("GlimmerlyApp1:1");
    peerProfile.manager = &peerManager;
    peerManager.setEnabled(true);
    peerProfile.setEnabled(true);
    QElapsedTimer clock;
    QImage receivedPicture;
    double decodedAt = 0;
    QObject::connect(&peerProfile, &TetheringProfile::resourceReceived, [&](const tethering::RemoteResource& r) {
        if (!r.hint.startsWith(QLatin1String("Picture")))
            return; // the plain streams are only carried
        receivedPicture = imaging::decodeBytes(r.stream).image;
        decodedAt = clock.nsecsElapsed() / 1e6;
    });

    windows.viewer->findPeers();
    if (!QTest::qWaitFor([&] { return windows.network->peerList->count() > 0; }, 15000)) {
        std::printf("no peer listed\n");
        return 1;
    }
    windows.viewer->stageCube();
    windows.viewer->textureForShape(Shape::Cube)->setTexture(photo({2048, 1536}));
    std::vector<double> sendMs;
    for (int round = 0; round < rounds; ++round) {
        receivedPicture = QImage();
        clock.start();
        windows.viewer->sendPicture();
        QTest::qWaitFor([&] { return !receivedPicture.isNull(); }, 10000);
        sendMs.push_back(decodedAt);
    }
    std::printf("Send of a 2048 x 1536 picture to the peer's decoded picture: median %.1f ms (%d rounds; goal <= 300)\n",
                median(sendMs), rounds);
    const QByteArray encoded = imaging::encodePng(windows.viewer->textureForShape(Shape::Cube)->texture());
    clock.start();
    imaging::encodePng(windows.viewer->textureForShape(Shape::Cube)->texture());
    const double encodeMs = clock.nsecsElapsed() / 1e6;
    clock.start();
    imaging::decodeBytes(encoded);
    std::printf("  of which PNG encoding %.1f ms, decoding %.1f ms (%.1f MB)\n", encodeMs, clock.nsecsElapsed() / 1e6,
                encoded.size() / 1e6);

    // 20 MB between two profiles, beside raw TCP, with the stage standing still (GLIMMERLY_BENCH_STILL).
    if (qEnvironmentVariableIsSet("GLIMMERLY_BENCH_STILL"))
        FrameClock::instance()->setAutoAdvance(false);
    const QByteArray big(20'000'000, 'z');
    tethering::ProfileInfo target;
    for (const tethering::ProfileInfo& p : windows.viewer->tetheringManager->remoteProfiles())
        if (p.profileText == peerProfile.text)
            target = p;
    std::vector<double> streamRate, tcpRate;
    for (int round = 0; round < rounds; ++round) {
        windows.viewer->tetheringProfile->connectToProfile(target);
        receivedPicture = QImage();
        clock.start();
        windows.viewer->tetheringProfile->sendStream(target, QStringLiteral("File"), big);
        streamRate.push_back(big.size() / 1e6 / (clock.nsecsElapsed() / 1e9));
        tcpRate.push_back(rawTcp(big.size()));
    }
    std::printf("20 MB stream: median %.0f MB/s; raw loopback TCP: median %.0f MB/s; ratio %.2f (goal >= 0.5)\n",
                median(streamRate), median(tcpRate), median(streamRate) / median(tcpRate));
    destroyWindowSet(windows);
    return 0;
}
