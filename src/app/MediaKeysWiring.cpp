#include "app/MediaKeysWiring.h"
#include "platform/Error.h"
#include "app/Windows.h"
#include "platform/desktop/MediaKeys.h"
#include "show/Show.h"
#include "tools/ToolsWindow.h"
#include "viewer/ViewerWindow.h"

QStringList openedMimeTypes()
{
    // The types of the extensions the Open dialog offers, as the desktop's MIME database
    // names them (an HD Photo under both of its names).
    return {
        QStringLiteral("image/bmp"), QStringLiteral("image/vnd.microsoft.icon"), QStringLiteral("image/jpeg"),
        QStringLiteral("image/png"), QStringLiteral("image/gif"), QStringLiteral("image/tiff"),
        QStringLiteral("image/jxr"), QStringLiteral("image/vnd.ms-photo"),
        QStringLiteral("audio/mpeg"), QStringLiteral("audio/x-ms-wma"), QStringLiteral("audio/midi"),
        QStringLiteral("audio/x-wav"), QStringLiteral("audio/wav"), QStringLiteral("audio/mp4"),
    };
}

MediaKeys* publishMediaKeys(const WindowSet& w)
{
    ViewerWindow* const viewer = w.viewer;
    Show* const show = w.show;
    ToolsWindow* const tools = w.tools;
    // A command from the bus is a handler like any other: an error goes to the standard
    // error report.

    MusicControls c;
    c.status = [viewer] {
        switch (viewer->player->state()) {
        case MediaPlayer::State::Playing:
            return MusicControls::Status::Playing;
        case MediaPlayer::State::Paused:
            return MusicControls::Status::Paused;
        default:
            return MusicControls::Status::Stopped;
        }
    };
    c.trackPath = [viewer] { return viewer->player->fileName(); };
    c.trackTitle = [viewer] { return viewer->player->title(); };
    c.trackLength = [viewer] { return viewer->player->duration(); };
    c.canGoNext = [show] { return show->hasTrackToStart(); };
    c.play = guarded([viewer] { viewer->playMusic(); });
    c.pause = guarded([viewer] { viewer->pauseMusic(); });
    c.stop = guarded([viewer] { viewer->stopMusic(); });
    c.next = guarded([viewer] { viewer->nextTrack(); });
    c.raise = [tools] {
        tools->show();
        tools->raise();
        tools->activateWindow();
    };
    c.mimeTypes = openedMimeTypes();

    auto* keys = new MediaKeys(std::move(c));
    keys->publish();
    return keys;
}
