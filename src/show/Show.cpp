#include "show/Show.h"
#include "platform/media/MediaPlayer.h"

void Show::fill(QStringList& list, const QStringList& paths)
{
    for (qsizetype i = 0; i < paths.size(); ++i) {
        if (i < list.size())
            list[i] = paths[i];
        else
            list.append(paths[i]);
    }
}

void Show::choosePictures(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    fill(pictures, paths);
    pictureCount = int(paths.size());
    nextPictureIndex = 0;
}

void Show::chooseTracks(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    fill(tracks, paths);
    trackCount = int(paths.size());
    nextTrackIndex = 0;
}

QString Show::takeNextSlide()
{
    if (pictureCount < 2)
        return {};
    if (nextPictureIndex >= pictureCount)
        nextPictureIndex = 0;
    currentPicturePath = pictures.value(nextPictureIndex);
    nextPictureIndex++;
    return currentPicturePath;
}

QString Show::nextSlide() const
{
    if (pictureCount < 2)
        return {};
    const int next = (nextPictureIndex >= pictureCount || nextPictureIndex < 0) ? 0 : nextPictureIndex;
    return pictures.value(next);
}

void Show::startNextTrack(MediaPlayer& player)
{
    player.setFileName(trackToStart());
    player.play();
    nextTrackIndex++;
}
