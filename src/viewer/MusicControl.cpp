// The music as the desktop's media keys steer it: the player and the playlist, with the same
// steps as the playlist timer.
#include "viewer/ViewerWindow.h"

using State = MediaPlayer::State;

// A paused track goes on; a track stopped by stopMusic() starts again from its beginning;
// otherwise, with no track playing, the playlist takes its own step (the next track, if the
// playlist has one left).
void ViewerWindow::playMusic()
{
    const bool held = m_show->playlistHeld;
    m_show->playlistHeld = false;
    const State state = player->state();
    if (state == State::Playing)
        return;
    if (state == State::Paused || (held && state == State::Stopped)) {
        player->play();
        return;
    }
    onPlaylistTimer();
}

// The playing track stays where it is; the playlist holds.
void ViewerWindow::pauseMusic()
{
    if (player->state() != State::Playing)
        return;
    player->pause();
    m_show->playlistHeld = true;
}

// The track stops and rewinds; the playlist holds, so the next track does not start.
void ViewerWindow::stopMusic()
{
    if (player->state() == State::Playing || player->state() == State::Paused)
        player->stop();
    m_show->playlistHeld = true;
}

// The track held stops, and the playlist moves on as its timer does once a track has ended:
// the next track starts, or, after the last, the music stays stopped.
void ViewerWindow::nextTrack()
{
    m_show->playlistHeld = false;
    if (player->state() != State::Unavailable)
        player->stop();
    onPlaylistTimer();
}
