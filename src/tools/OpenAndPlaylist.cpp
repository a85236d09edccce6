// The tools window's Open button and the slide show's display interval.
#include "app/Windows.h"
#include "platform/Log.h"
#include "tools/ToolsWindow.h"
#include "viewer/ViewerWindow.h"

#include <QFileInfo>

#include <cmath>

namespace {

// The audio types, by extension in lower case; every other file is a picture.
const char* const AudioExtensions[] = {"wav", "rmi", "mp3", "mid", "wma", "mp4"};

// A track or a picture, by the text after the last full stop of the whole path (so a file
// without an extension in a folder named with a full stop is a picture).
bool isTrack(const QString& path)
{
    const int p = ViewerWindow::lastPosition(path, QLatin1Char('.'));
    QString extension = p > 0 ? path.right(path.size() - p) : QString();
    for (QChar& c : extension) // A to Z only
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + ('a' - 'A'));
    for (const char* audio : AudioExtensions)
        if (extension == QLatin1String(audio))
            return true;
    return false;
}

}

void ToolsWindow::onOpenClicked()
{
    ViewerWindow* const viewer = m_viewer;
    openDialog.title = QStringLiteral("Use Shift and Control Keys for Multiple Selections");
    openDialog.filter = viewer->pictureFilter + QStringLiteral(";|") + viewer->audioFilter;
    if (!isMac)
        openDialog.filterIndex = m_show->rememberedFilterIndex;

    if (openDialog.exec()) {
        takeChosenFiles(openDialog.files);
        m_show->rememberedFilterIndex = openDialog.filterIndex;
    }
    // After every click, whether a choice was made or not.
    startFirstTrack();
}

void ToolsWindow::openFiles(const QStringList& files)
{
    if (files.isEmpty())
        return;
    takeChosenFiles(files);
    startFirstTrack();
}

void ToolsWindow::takeChosenFiles(const QStringList& files)
{
    ViewerWindow* const viewer = m_viewer;
    QStringList tracks, pictures;
    if (files.size() < 2) {
        // One file: a track replaces the playlist, a picture goes straight onto the stage.
        const QString path = files.value(0);
        if (isTrack(path))
            tracks << path;
        else
            viewer->loadPicture(path);
        viewer->show();
    } else {
        // Several files: the stage starts a new lap with the cube, and the lists are
        // filled in the order given. The first picture comes with the next tick.
        restartLap();
        viewer->stageCube();
        for (const QString& path : files)
            (isTrack(path) ? tracks : pictures) << path;
        // A list of one picture is no slide show: a lone picture chosen with tracks goes
        // onto the staged cube at once, as a lone picture chosen alone does.
        if (pictures.size() == 1)
            viewer->loadPicture(pictures.first());
    }
    m_show->chooseTracks(tracks);
    m_show->choosePictures(pictures);
    if (!pictures.isEmpty())
        viewer->prefetchNextPicture();
    qCDebug(lcTools) << "Open:" << tracks.size() << "tracks," << pictures.size() << "pictures";
}

// The first track starts when the player is idle. An error of the player is not caught: it
// reaches the standard error report.
void ToolsWindow::startFirstTrack()
{
    MediaPlayer* const player = m_viewer->player;
    if (m_show->hasTrackToStart() && QFileInfo(m_show->trackToStart()).isFile()
        && player->state() != MediaPlayer::State::Playing)
        m_show->startNextTrack(*player);
}

// The display interval: whole seconds from the spin box, in milliseconds (rounded half to
// even). The timer restarts its count only when the interval changes.
void ToolsWindow::onDisplaySecondsChanged()
{
    const double ms = std::nearbyint(double(displaySecondsBox->value()) * 1000.0); // ties to even
    const int interval = int(ms);
    if (m_viewer->slideTimer->interval() != interval)
        m_viewer->slideTimer->setInterval(interval);
}
