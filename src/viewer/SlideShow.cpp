// The viewer's two timers: the slide show and the playlist, and the slide show's picture
// decoded ahead of its tick.
#include "app/Windows.h"
#include "platform/Error.h"
#include "platform/Log.h"
#include "tools/ToolsWindow.h"
#include "viewer/ViewerWindow.h"
#include "platform/imaging/PicturePrefetch.h"

#include <QScopeGuard>

// The slide show: the next picture of the list on the staged shape, from the first again after
// the last. A list of one picture is left alone.
void ViewerWindow::onSlideTimer()
{
    if (!m_show->hasSlideShow())
        return;
    const QString next = m_show->takeNextSlide();
    qCDebug(lcViewer) << "slide tick";
    {
        settingSliders = true;
        const auto done = qScopeGuard([this] { settingSliders = false; });
        loadPicture(next);
    }
    prefetchNextPicture();
}

// The playlist: once the player has finished a track, the next one, once through the list.
void ViewerWindow::onPlaylistTimer()
{
    if (m_show->trackCount <= 0 || m_show->playlistHeld)
        return;
    // A track that has reached its end is stopped, whatever state the player reports for it.
    if (player->currentTime() == player->duration())
        player->stop();
    if (player->state() == MediaPlayer::State::Playing)
        return;
    if (!m_show->hasTrackToStart())
        return; // the playlist has ended
    try {
        m_show->startNextTrack(*player);
    } catch (const std::exception& e) {
        // A refused track is passed over: the next one starts at the next tick.
        qCDebug(lcViewer) << "playlist: track" << m_show->nextTrackIndex << "not started:" << e.what();
    } catch (...) {
    }
}

// ---- The next picture, decoded ahead ----

imaging::PicturePrefetch* ViewerWindow::picturePrefetch()
{
    if (!m_prefetch) {
        m_prefetch = new imaging::PicturePrefetch(this);
        connect(m_prefetch, &imaging::PicturePrefetch::arrived, this,
            guarded([this](const QString& path, const imaging::DecodeResult& result) {
                onPictureArrived(path, result);
            }));
    }
    return m_prefetch;
}

// The picture that the next slide-show tick will show starts decoding now, so that the tick
// finds it ready. The decoder reads the file alone, none of the show state.
void ViewerWindow::prefetchNextPicture()
{
    if (!m_show->hasSlideShow())
        return;
    picturePrefetch()->request(m_show->nextSlide());
}

QImage ViewerWindow::prefetchedPicture(const QString& path, QList<QImage>* mipLevels)
{
    return m_prefetch ? m_prefetch->take(path, imaging::DefaultMaxEdge, mipLevels) : QImage();
}
