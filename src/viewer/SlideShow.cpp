// The viewer's two timers: the slide show and the playlist, and the slide show's picture
// decoded ahead of its tick.
#include "app/Windows.h"
#include "platform/Error.h"
#include "platform/Log.h"
#include "tools/ToolsWindow.h"
#include "viewer/ViewerWindow.h"
#include "platform/imaging/PicturePrefetch.h"

#include <QScopeGuard>
#include <QTimer>
#include <algorithm>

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
    prefetchAfterSlideChange();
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
        // The next slide's texture storage is made while the show waits for its tick.
        connect(m_prefetch, &imaging::PicturePrefetch::decodedAhead, this,
                guarded([this](const QString&, QSize size) { expectPicture(size); }));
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

// A decode started at the tick shared the cores with the slide change's own frames (under a
// software rasteriser each cost 2 to 3 ms more), so the next picture starts decoding once
// the tick's picture is up: once a frame with no upload pending is on the screen, or at the
// latest half the display interval (1 s at most) after the tick, as when the viewer is
// minimised and draws nothing.
void ViewerWindow::prefetchAfterSlideChange()
{
    if (!m_prefetchLatest) {
        m_prefetchLatest = new QTimer(this);
        m_prefetchLatest->setSingleShot(true);
        connect(m_prefetchLatest, &QTimer::timeout, this, guarded([this] { prefetchNextPicture(); }));
        connect(this, &SceneWindow::frameDrawn, this, guarded([this] {
            if (m_prefetchLatest->isActive() && !uploadPending()) {
                m_prefetchLatest->stop();
                prefetchNextPicture();
            }
        }));
    }
    m_prefetchLatest->start(std::clamp(slideTimer->interval() / 2, 0, 1000));
}

QImage ViewerWindow::prefetchedPicture(const QString& path, QList<QImage>* mipLevels)
{
    return m_prefetch ? m_prefetch->take(path, imaging::DefaultMaxEdge, mipLevels) : QImage();
}
