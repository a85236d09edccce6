#pragma once
// The benches' photos, made at run time.
#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRandomGenerator>
#include <QString>
#include <algorithm>

namespace bench {

// A 6000 x 4000 photo-like JPEG: smooth colour fields with grain, so that it decodes like one.
inline bool writePhoto(const QString& path, int seed)
{
    QImage img(6000, 4000, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, 6000, 4000);
    g.setColorAt(0, QColor::fromHsv((seed * 97) % 360, 180, 230));
    g.setColorAt(1, QColor::fromHsv((seed * 97 + 140) % 360, 200, 90));
    p.fillRect(img.rect(), g);
    p.end();
    QRandomGenerator rng(seed);
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const int n = int(rng.bounded(24)) - 12;
            const QRgb c = line[x];
            line[x] = qRgb(std::clamp(qRed(c) + n, 0, 255), std::clamp(qGreen(c) + n, 0, 255),
                           std::clamp(qBlue(c) + n, 0, 255));
        }
    }
    return img.save(path, "JPG", 90);
}

} // namespace bench
