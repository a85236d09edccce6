#pragma once
// Driving the real program as its own process from a test, as a person drives it: where its
// binary is, how it is started on a display, the places of the tools window's buttons, the
// file dialog typed into, and what its viewer shows on the screen.
//
// The test that includes this defines GLIMMERLY_PROGRAM_PATH (the built binary).
#include "platform/render/RenderList.h"
#include "support/XScreen.h"

#include <QHash>
#include <QProcess>
#include <QTest>

#include <csignal>
#include <sys/prctl.h>

#ifndef GLIMMERLY_PROGRAM_PATH
#error "GLIMMERLY_PROGRAM_PATH names the program's binary"
#endif

namespace program {

// How long a step may take to reach the screen: a window shown again draws its first frame
// with a new GL context, which a busy machine with a software rasteriser may take seconds for.
constexpr int ScreenMs = 30000; // every wait of these tests: only a failure waits that long

// In the tools window's client area: the buttons' centres, and a spot with no control.
const QPoint OpenButton(46, 620);
const QPoint SendButton(45, 652);
const QPoint EmptySpot(100, 599);
const QString DialogTitle = QStringLiteral("Use Shift and Control Keys for Multiple Selections");

// Where the program lives: the built binary, or another (an installed one) named in
// GLIMMERLY_PROGRAM.
inline QString path()
{
    const QString chosen = qEnvironmentVariable("GLIMMERLY_PROGRAM");
    return chosen.isEmpty() ? QStringLiteral(GLIMMERLY_PROGRAM_PATH) : chosen;
}

// Readies `process` to run the program on X display `display`, in `workingDirectory`, with
// this test's environment plus `extra`. The program ends with the test, however the test ends.
inline void prepare(QProcess& process, const QByteArray& display, const QString& workingDirectory,
                    const QProcessEnvironment& extra = {})
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QString::fromLocal8Bit(display));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(extra);
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(workingDirectory);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

// Opens files through the tools window's Open button and the file dialog, typing `names`
// into the dialog's name box as a user types them. False when the dialog did not come or did
// not go.
inline bool openFiles(XScreen& x, unsigned long tools, const QString& names)
{
    x.click(x.geometry(tools).topLeft() + OpenButton);
    unsigned long dialog = 0;
    if (!QTest::qWaitFor([&] { return (dialog = x.findWindow(DialogTitle)) != 0; }, ScreenMs))
        return false;
    QTest::qWait(300); // the name box takes the keyboard once the dialog is up
    x.type(names);
    x.key("Return");
    return QTest::qWaitFor([&] { return !x.isViewable(dialog); }, ScreenMs);
}

// A red pixel, as a red photo shows under the stage's lights.
inline bool isRed(QRgb c)
{
    return qRed(c) > 120 && qRed(c) > 2 * qMax(qGreen(c), qBlue(c));
}

// Whether the sound server plays a stream of process `pid`.
inline bool playsStreamOf(qint64 pid)
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("sink-inputs")});
    if (!pactl.waitForFinished(5000))
        return false;
    return QString::fromUtf8(pactl.readAllStandardOutput())
        .contains(QStringLiteral("application.process.id = \"%1\"").arg(pid));
}

// The share of an image's pixels that pass `test`.
inline double share(const QImage& img, bool (*test)(QRgb))
{
    if (img.isNull())
        return 0;
    qint64 n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += test(img.pixel(x, y));
    return double(n) / double(img.width() * img.height());
}

// A 3D scene on screen, not a blank window: many colours, and no one colour (a window's
// plain fill) covering most of it.
inline bool looksLikeTheScene(const QImage& img)
{
    if (img.isNull())
        return false;
    QHash<QRgb, int> colours;
    for (int y = 0; y < img.height(); y += 3)
        for (int x = 0; x < img.width(); x += 3)
            ++colours[img.pixel(x, y)];
    int most = 0;
    for (int n : colours)
        most = qMax(most, n);
    const int samples = ((img.height() + 2) / 3) * ((img.width() + 2) / 3);
    return colours.size() > 200 && most < samples * 0.9;
}

// Where a point of the scene shows in a view of `size`.
inline QPoint inView(const QVector3D& world, QSize size)
{
    const QVector3D ndc = Camera::viewProjection(QSizeF(size)).map(world);
    return QPoint(int((ndc.x() + 1) / 2 * size.width()), int((1 - ndc.y()) / 2 * size.height()));
}

} // namespace program
