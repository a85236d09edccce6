// The tools window's Open button and the slide show's display interval.
#include "app/Windows.h"
#include "platform/Log.h"
#include "tools/Control.h"
#include "viewer/GlimmerlyM.h"

#include <QFileInfo>

#include <cmath>

namespace {

// The audio types, by extension in lower case; every other file is a picture.
const char* const AudioExtensions[] = {"wav", "rmi", "mp3", "mid", "wma", "mp4"};

// A track or a picture, by the text after the last full stop of the whole path (so a file
// without an extension in a folder named with a full stop is a picture).
bool isTrack(const QString& path)
{
    const int p = Glimmerly1->InStrRev(path, QLatin1Char('.'));
    QString extension = p > 0 ? path.right(path.size() - p) : QString();
    for (QChar& c : extension) // A to Z only
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + ('a' - 'A'));
    for (const char* audio : AudioExtensions)
        if (extension == QLatin1String(audio))
            return true;
    return false;
}

// Stores a path at `index` of a list that holds at least `index` paths: the lists grow as a
// choice needs, and nothing chosen is dropped.
void store(QStringList& list, int index, const QString& path)
{
    if (index < list.size())
        list[index] = path;
    else
        list.append(path);
}

}

void TControl1::OpenBtnClick(QObject*)
{
    TGlimmerly1* const viewer = Glimmerly1;
    OpenDialog1.Title = QStringLiteral("Use Shift and Control Keys for Multiple Selections");
    OpenDialog1.Filter = viewer->WKFILTER + QStringLiteral(";|") + viewer->WKFILTER2;
    if (!MAC_FLG)
        OpenDialog1.FilterIndex = viewer->HLDFILT_INDEX;

    if (OpenDialog1.Execute()) {
        int tracks = 0;
        int pictures = 0;
        if (OpenDialog1.Files.size() < 2) {
            // One file: a track replaces the playlist, a picture goes straight onto the stage.
            const QString path = OpenDialog1.FileName;
            if (isTrack(path)) {
                store(viewer->MUSIC_ARR, 0, path);
                tracks = 1;
            } else {
                viewer->LoadPicture(path);
            }
            viewer->show();
        } else {
            // Several files: the stage starts a new lap with the cube, and the lists are
            // filled in the dialog's order. The first picture comes with the next tick.
            ListBox1DblClick(nullptr);
            viewer->Cube1DblClick(nullptr);
            for (const QString& path : OpenDialog1.Files) {
                if (isTrack(path))
                    store(viewer->MUSIC_ARR, tracks++, path);
                else
                    store(viewer->PICTURE_ARR, pictures++, path);
            }
        }
        if (tracks > 0) {
            viewer->MUSIC_CTN = tracks;
            viewer->MPLAY_CTN = 0;
        }
        if (pictures > 0) {
            viewer->PICTURE_CTN = pictures;
            viewer->CURPATH_CTN = 0;
            viewer->prefetchNextPicture();
        }
        viewer->HLDFILT_INDEX = OpenDialog1.FilterIndex;
        qCDebug(lcTools) << "Open:" << tracks << "tracks," << pictures << "pictures";
    }

    // The first track starts here when the player is idle, after every click. An error of the
    // player is not caught: it reaches the standard error report.
    MediaPlayer* const player = viewer->MediaPlayer1;
    if (viewer->MUSIC_CTN > 0 && viewer->MPLAY_CTN < viewer->MUSIC_CTN
        && QFileInfo(viewer->MUSIC_ARR.value(viewer->MPLAY_CTN)).isFile()
        && player->state() != MediaPlayer::State::Playing) {
        player->setFileName(viewer->MUSIC_ARR.value(viewer->MPLAY_CTN));
        player->play();
        viewer->MPLAY_CTN++;
    }
}

// The display interval: whole seconds from the spin box, in milliseconds (rounded half to
// even). The timer restarts its count only when the interval changes.
void TControl1::SpinBox2Change(QObject*)
{
    const double ms = std::nearbyint(double(SpinBox2->value()) * 1000.0); // ties to even
    const int interval = int(ms);
    if (Glimmerly1->Timer1->interval() != interval)
        Glimmerly1->Timer1->setInterval(interval);
}
