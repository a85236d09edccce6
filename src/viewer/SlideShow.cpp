// The viewer's two timers: the slide show and the playlist, and the slide show's picture
// decoded ahead of its tick.
#include "app/Windows.h"
#include "platform/Log.h"
#include "tools/ToolsWindow.h"
#include "viewer/ViewerWindow.h"
#include "platform/imaging/PicturePrefetch.h"

#include <QScopeGuard>

// The slide show: the next picture of the list on the staged shape, from the first again after
// the last. A list of one picture is left alone.
void ViewerWindow::onSlideTimer()
{
    if (pictureCount < 2)
        return;
    if (nextPictureIndex >= pictureCount)
        nextPictureIndex = 0;
    currentPicturePath = pictures.value(nextPictureIndex);
    {
        settingSliders = true;
        const auto done = qScopeGuard([this] { settingSliders = false; });
        loadPicture(currentPicturePath);
    }
    nextPictureIndex++;
    prefetchNextPicture();
}

// The playlist: once the player has finished a track, the next one, once through the list.
void ViewerWindow::onPlaylistTimer()
{
    if (trackCount <= 0)
        return;
    // A track that has reached its end is stopped, whatever state the player reports for it.
    if (player->currentTime() == player->duration())
        player->stop();
    if (player->state() == MediaPlayer::State::Playing)
        return;
    if (nextTrackIndex >= trackCount)
        return; // the playlist has ended
    try {
        player->setFileName(tracks.value(nextTrackIndex));
        player->play();
        nextTrackIndex++;
    } catch (const std::exception& e) {
        // A refused track holds the playlist: it is offered again at the next tick.
        qCDebug(lcViewer) << "playlist: track" << nextTrackIndex << "not started:" << e.what();
    } catch (...) {
    }
}

// ---- The next picture, decoded ahead ----

imaging::PicturePrefetch* ViewerWindow::picturePrefetch()
{
    if (!m_prefetch)
        m_prefetch = new imaging::PicturePrefetch(this);
    return m_prefetch;
}

// The picture that the next slide-show tick will show starts decoding now, so that the tick
// finds it ready. The decoder reads the file alone, none of the show state.
void ViewerWindow::prefetchNextPicture()
{
    if (pictureCount < 2)
        return;
    const int next = (nextPictureIndex >= pictureCount || nextPictureIndex < 0) ? 0 : nextPictureIndex;
    picturePrefetch()->request(pictures.value(next));
}

QImage ViewerWindow::prefetchedPicture(const QString& path, QList<QImage>* mipLevels)
{
    return m_prefetch ? m_prefetch->take(path, imaging::DefaultMaxEdge, mipLevels) : QImage();
}
