#pragma once
// The show as a model, with no widget: the picture list and the playlist with their positions,
// the shape on stage, the file-type entry the open dialog remembers, the choice of the next
// slide and the step that starts the next track. The tools window and the viewer share one
// Show (made with the window set) and go through it.
//
// The lists hold the paths in the order chosen and grow as a choice needs; a choice fills
// them from the start and sets the count, so entries beyond the count stay from earlier
// choices, unused.
#include <QObject>
#include <QStringList>
#include <array>

class MediaPlayer;

// The seven shapes, by the code the show keeps for the staged one (the numbers are the show's
// own: they pick the texture that pictures go into).
enum class Shape { Cube = 0, Sphere = 1, Cone = 2, RoundCube = 3, Disk = 4, Text3D = 5, Plane = 6 };
inline constexpr std::array<Shape, 7> AllShapes{Shape::Cube, Shape::Sphere, Shape::Cone, Shape::RoundCube,
                                                 Shape::Disk, Shape::Text3D, Shape::Plane};

class Show : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The state, as the show's code and its tests read and set it.
    QStringList pictures;
    int pictureCount = 0;
    int nextPictureIndex = 0;
    QString currentPicturePath; // the slide shown last
    QStringList tracks;
    int trackCount = 0;
    int nextTrackIndex = 0;
    // The music held by the user (paused or stopped from the desktop's media keys): the
    // playlist starts no track while it is held; any track started ends the hold.
    bool playlistHeld = false;
    Shape stagedShape = Shape::Cube;
    int rememberedFilterIndex = 0;

    // A choice of pictures (or of tracks) from the open dialog: the list from its start, the
    // count, the position back at the first. An empty choice changes nothing.
    void choosePictures(const QStringList& paths);
    void chooseTracks(const QStringList& paths);

    // Whether the slide show runs: a list of one picture is left alone.
    bool hasSlideShow() const { return pictureCount >= 2; }
    // The slide show's tick: the next picture's path, from the first again after the last, and
    // the position moved on; empty (nothing moves) without a slide show.
    QString takeNextSlide();
    // The path the next tick will show, without moving on; empty as for takeNextSlide().
    QString nextSlide() const;

    // Whether the playlist has a track left to start, and that track's path.
    bool hasTrackToStart() const { return trackCount > 0 && nextTrackIndex < trackCount; }
    QString trackToStart() const { return tracks.value(nextTrackIndex); }
    // Starts the next track on `player` and moves on. A track the player refuses raises its
    // error, and is passed over all the same: it is not offered again in this pass.
    void startNextTrack(MediaPlayer& player);

private:
    static void choose(QStringList& list, int& count, int& next, const QStringList& paths);
};
