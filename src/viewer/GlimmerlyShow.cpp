// The viewer's two timers: the slide show and the playlist, and the slide show's picture
// decoded ahead of its tick.
#include "app/Windows.h"
#include "platform/Log.h"
#include "tools/Control.h"
#include "viewer/GlimmerlyM.h"
#include "platform/imaging/PicturePrefetch.h"

#include <QScopeGuard>

// The slide show: the next picture of the list on the staged shape, from the first again after
// the last. A list of one picture is left alone.
void TGlimmerly1::Timer1Timer(QObject*)
{
    if (PICTURE_CTN < 2)
        return;
    if (CURPATH_CTN >= PICTURE_CTN)
        CURPATH_CTN = 0;
    CURRENT_PATH = PICTURE_ARR.value(CURPATH_CTN);
    {
        SKIP_FLG = true;
        const auto done = qScopeGuard([this] { SKIP_FLG = false; });
        LoadPicture(CURRENT_PATH);
    }
    CURPATH_CTN++;
    prefetchNextPicture();
}

// The playlist: once the player has finished a track, the next one, once through the list.
void TGlimmerly1::Timer2Timer(QObject*)
{
    if (MUSIC_CTN <= 0)
        return;
    // A track that has reached its end is stopped, whatever state the player reports for it.
    if (MediaPlayer1->currentTime() == MediaPlayer1->duration())
        MediaPlayer1->stop();
    if (MediaPlayer1->state() == MediaPlayer::State::Playing)
        return;
    if (MPLAY_CTN >= MUSIC_CTN)
        return; // the playlist has ended
    try {
        MediaPlayer1->setFileName(MUSIC_ARR.value(MPLAY_CTN));
        MediaPlayer1->play();
        MPLAY_CTN++;
    } catch (const std::exception& e) {
        // A refused track holds the playlist: it is offered again at the next tick.
        qCDebug(lcViewer) << "playlist: track" << MPLAY_CTN << "not started:" << e.what();
    } catch (...) {
    }
}

// ---- The next picture, decoded ahead ----

imaging::PicturePrefetch* TGlimmerly1::picturePrefetch()
{
    if (!m_prefetch)
        m_prefetch = new imaging::PicturePrefetch(this);
    return m_prefetch;
}

// The picture that the next slide-show tick will show starts decoding now, so that the tick
// finds it ready. The decoder reads the file alone, none of the show state.
void TGlimmerly1::prefetchNextPicture()
{
    if (PICTURE_CTN < 2)
        return;
    const int next = (CURPATH_CTN >= PICTURE_CTN || CURPATH_CTN < 0) ? 0 : CURPATH_CTN;
    picturePrefetch()->request(PICTURE_ARR.value(next));
}

QImage TGlimmerly1::prefetchedPicture(const QString& WrkPath, QList<QImage>* mipLevels)
{
    return m_prefetch ? m_prefetch->take(WrkPath, imaging::DefaultMaxEdge, mipLevels) : QImage();
}
