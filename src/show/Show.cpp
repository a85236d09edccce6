/*
 * Keeps the picture and track positions. choose overwrites a list from the front and resets its
 * count and position. takeNextSlide wraps the picture position at the count. startNextTrack moves
 * the track position on before handing the path to the player.
 */
#include "show/Show.h"
#include "platform/media/MediaPlayer.h"

void Show::choose(QStringList& list, int& count, int& next, const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        // Entries are overwritten in place. Older entries past paths.size() stay, but the count
        // keeps them out of use.
        if (i < list.size())
            list[i] = paths[i];
        else
            list.append(paths[i]);
    }
    count = int(paths.size());
    next = 0;
}

void Show::choosePictures(const QStringList& paths)
{
    choose(pictures, pictureCount, nextPictureIndex, paths);
}

void Show::chooseTracks(const QStringList& paths)
{
    choose(tracks, trackCount, nextTrackIndex, paths);
}

QString Show::takeNextSlide()
{
    if (!hasSlideShow())
        return {};
    // With three pictures the ticks show indices 0, 1, 2, then 0 again.
    if (nextPictureIndex >= pictureCount)
        nextPictureIndex = 0;
    currentPicturePath = pictures.value(nextPictureIndex);
    nextPictureIndex++;
    return currentPicturePath;
}

QString Show::nextSlide() const
{
    if (!hasSlideShow())
        return {};
    // This also guards a negative index, since the field is public.
    const int next = (nextPictureIndex >= pictureCount || nextPictureIndex < 0) ? 0 : nextPictureIndex;
    return pictures.value(next);
}

void Show::startNextTrack(MediaPlayer& player)
{
    // The position moves on first: a track the player refuses has had its turn, and the
    // next one gets the following one.
    const QString path = trackToStart();
    nextTrackIndex++;
    player.setFileName(path);
    player.play();
    // Any start ends a hold set from the media keys.
    playlistHeld = false;
}
