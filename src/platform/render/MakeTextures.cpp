// gl_make_textures DIR: writes the seven default pictures as DIR/texture1.png .. texture7.png
// and the internet window's preview photograph as DIR/preview.png.
// gl_make_textures --raw IN.png OUT: writes the picture IN and its mip levels as raw rows
// (DefaultTextures::packed), the form the program's resources hold (the build runs this).
#include "platform/imaging/Picture.h"
#include "platform/render/DefaultTextures.h"

#include <QDir>
#include <QSaveFile>
#include <QGuiApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc == 4 && QByteArray(argv[1]) == "--raw") {
        const QImage picture(QString::fromLocal8Bit(argv[2]));
        const QByteArray rows = DefaultTextures::packed(picture, imaging::mipLevels(picture));
        QSaveFile out(QString::fromLocal8Bit(argv[3]));
        if (rows.isEmpty() || !out.open(QIODevice::WriteOnly) || out.write(rows) != rows.size() || !out.commit()) {
            std::fprintf(stderr, "gl_make_textures: cannot write %s from %s\n", argv[3], argv[2]);
            return 1;
        }
        return 0;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: gl_make_textures DIR\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    if (!dir.exists() && !QDir().mkpath(dir.path())) {
        std::fprintf(stderr, "gl_make_textures: cannot create %s\n", argv[1]);
        return 1;
    }
    for (int i = 1; i <= DefaultTextures::Count; ++i) {
        const QString path = dir.filePath(QStringLiteral("texture%1.png").arg(i));
        if (!DefaultTextures::paint(i).save(path, "PNG")) {
            std::fprintf(stderr, "gl_make_textures: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    const QString preview = dir.filePath(QStringLiteral("preview.png"));
    if (!DefaultTextures::paintDusk().save(preview, "PNG")) {
        std::fprintf(stderr, "gl_make_textures: cannot write %s\n", qPrintable(preview));
        return 1;
    }
    return 0;
}
