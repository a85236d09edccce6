// A picture from the internet window's list over loopback: a 5 MB JPEG served by the tests'
// HTTP server on 127.0.0.1, from the list click to the preview texture set, beside the
// reference: curl fetching the same address (a whole process) plus our decode of the same
// bytes. Also counts the preview's frames drawn while the click's download and decode ran.
//
//   internet_bench [--rounds N]
//
// Run under Xvfb: xvfb-run -a -s "-screen 0 1920x1080x24" internet_bench
#include "app/Application.h"
#include "app/Windows.h"
#include "internet/InternetWindow.h"
#include "platform/imaging/Picture.h"
#include "platform/media/MediaPlayer.h"
#include "platform/render/Viewport3D.h"
#include "platform/scene/Materials.h"
#include "platform/scene/FloatAnimation.h"
#include "support/HttpTestServer.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// A photo-like JPEG of about `bytes`: colour fields with grain, grown until it is that large.
QByteArray photoJpeg(qint64 bytes)
{
    QRandomGenerator rng(11);
    for (int width = 1600;; width += 400) {
        QImage img(width, width * 2 / 3, QImage::Format_RGB32);
        QPainter p(&img);
        for (int i = 0; i < 40; ++i)
            p.fillRect(QRect(rng.bounded(width), rng.bounded(img.height()), width / 3, img.height() / 3),
                       QColor::fromHsv(rng.bounded(360), 160, 200));
        p.end();
        for (int y = 0; y < img.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < img.width(); ++x) {
                const int g = int(rng.bounded(40)) - 20;
                const QRgb c = line[x];
                line[x] = qRgb(qBound(0, qRed(c) + g, 255), qBound(0, qGreen(c) + g, 255), qBound(0, qBlue(c) + g, 255));
            }
        }
        QByteArray out;
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        img.save(&buffer, "JPEG", 92);
        if (out.size() >= bytes)
            return out;
    }
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    GlimmerlyApplication app(argc, argv);
    MediaPlayer::setDriver(MediaPlayer::Driver::Null);
    int rounds = 7;
    for (int i = 1; i + 1 < argc; ++i)
        if (qstrcmp(argv[i], "--rounds") == 0)
            rounds = std::max(1, atoi(argv[i + 1]));

    QTemporaryDir start;
    QDir::setCurrent(start.path());
    const QByteArray jpeg = photoJpeg(5'000'000);
    HttpTestServer server;
    server.setPicture("photo", jpeg);
    const QString url = server.url(QStringLiteral("/pic/photo"));
    std::printf("picture: %.2f MB JPEG at %s\n", jpeg.size() / 1e6, qPrintable(url));

    WindowSet windows = createWindowSet();
    InternetWindow* internet = windows.internet;
    internet->show();
    QTest::qWaitForWindowExposed(internet);
    internet->urlList->clear();
    internet->urlList->addItem(url);
    internet->urlList->setCurrentRow(0);
    QTest::qWait(500);

    std::vector<double> clickMs, curlMs, decodeMs, referenceMs, frames;
    for (int round = 0; round < rounds; ++round) {
        // Ours: the click's handler, from its start to the preview texture set.
        internet->previewMaterial->setTexture(QImage());
        const int framesBefore = internet->viewport->framesDrawn();
        QElapsedTimer clock;
        clock.start();
        internet->onListClicked();
        clickMs.push_back(clock.nsecsElapsed() / 1e6);
        frames.push_back(internet->viewport->framesDrawn() - framesBefore);
        if (internet->previewMaterial->texture().isNull())
            std::printf("round %d: no texture!\n", round);

        // The reference: curl as a whole process, then our decode of the same bytes.
        clock.restart();
        QProcess curl;
        curl.start(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-o"), QStringLiteral("/dev/null"), url});
        curl.waitForFinished(60000);
        curlMs.push_back(clock.nsecsElapsed() / 1e6);
        clock.restart();
        const imaging::DecodeResult r = imaging::decodeBytes(jpeg);
        decodeMs.push_back(clock.nsecsElapsed() / 1e6);
        referenceMs.push_back(curlMs.back() + decodeMs.back());
        if (!r.isPicture())
            std::printf("round %d: the reference decode failed\n", round);
        QTest::qWait(100);
    }
    std::printf("click to preview texture: median %.1f ms (%d rounds)\n", median(clickMs), rounds);
    std::printf("curl (whole process):     median %.1f ms\n", median(curlMs));
    std::printf("decode of the same bytes: median %.1f ms\n", median(decodeMs));
    std::printf("reference (curl + decode): median %.1f ms\n", median(referenceMs));
    std::printf("ratio click / reference:  %.2f (goal <= 1.2)\n", median(clickMs) / median(referenceMs));
    std::printf("preview frames drawn during a click: median %.0f\n", median(frames));
    destroyWindowSet(windows);
    return 0;
}
