/*
 * Chooses which MediaPlayer subclass create() makes from one driver setting shared by the whole
 * process. It also gives the common refusal text for paths that are not regular files.
 */
#include "platform/media/MediaPlayer.h"
#include "platform/media/GStreamerPlayer.h"
#include "platform/media/NullPlayer.h"

namespace {
MediaPlayer::Driver g_driver = MediaPlayer::Driver::GStreamer;
}

void MediaPlayer::setDriver(Driver driver)
{
    g_driver = driver;
}

MediaPlayer::Driver MediaPlayer::driver()
{
    return g_driver;
}

MediaPlayer* MediaPlayer::create(QObject* parent)
{
    if (g_driver == Driver::Null)
        return new NullPlayer(parent);
    return new GStreamerPlayer(parent);
}

QString MediaPlayer::notRegularFileText(const QString& path)
{
    return QStringLiteral("\"%1\" is not a regular file.").arg(path);
}
