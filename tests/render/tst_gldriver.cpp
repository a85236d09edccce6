// Loading the GL driver ahead: where it is looked for, and that it is the very file GL then
// uses (a different one would load a second driver and win nothing).
#include "platform/render/GlDriverPreload.h"

#include <QDir>
#include <QFile>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QTemporaryDir>
#include <QTest>
#include <link.h>
#include <sys/stat.h>

namespace {

// The loaded objects whose file name ends in _dri.so.
QStringList loadedDrivers()
{
    QStringList names;
    dl_iterate_phdr([](dl_phdr_info* info, size_t, void* out) {
        const QString name = QString::fromLocal8Bit(info->dlpi_name);
        if (name.endsWith(QLatin1String("_dri.so")))
            static_cast<QStringList*>(out)->append(name);
        return 0;
    }, &names);
    return names;
}

bool sameFile(const QString& a, const QString& b)
{
    struct stat sa {}, sb {};
    return stat(QFile::encodeName(a).constData(), &sa) == 0 && stat(QFile::encodeName(b).constData(), &sb) == 0
           && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

} // namespace

class TestGlDriver : public QObject {
    Q_OBJECT
private slots:
    void driverPathFollowsTheDriversPath_data();
    void driverPathFollowsTheDriversPath();
    void preloadedDriverIsTheOneGlUses();
};

void TestGlDriver::driverPathFollowsTheDriversPath_data()
{
    // Folders a, b, c: only b holds the driver. `path` names them; `found` is the folder
    // expected ("" for none).
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("found");
    QTest::newRow("the folder that has it") << "a:b:c" << "b";
    QTest::newRow("first that has it") << "b:a" << "b";
    QTest::newRow("none has it") << "a:c" << "";
    QTest::newRow("empty entries") << "::b:" << "b";
    QTest::newRow("missing folder") << "nowhere:b" << "b";
}

void TestGlDriver::driverPathFollowsTheDriversPath()
{
    QFETCH(QString, path);
    QFETCH(QString, found);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    for (const char* folder : {"a", "b", "c"})
        QVERIFY(QDir(root.path()).mkdir(QLatin1String(folder)));
    QFile driver(root.filePath(QStringLiteral("b/swrast_dri.so")));
    QVERIFY(driver.open(QIODevice::WriteOnly));
    driver.close();
    QVERIFY(QDir(root.path()).mkdir(QStringLiteral("a/swrast_dri.so"))); // a folder is no driver
    QStringList folders;
    for (const QString& f : path.split(QLatin1Char(':')))
        folders << (f.isEmpty() ? QString() : root.filePath(f));
    qputenv("LIBGL_DRIVERS_PATH", QFile::encodeName(folders.join(QLatin1Char(':'))));
    const QString expected = found.isEmpty() ? QString() : root.filePath(found + QStringLiteral("/swrast_dri.so"));
    QCOMPARE(GlDriverPreload::driverPath(), expected);
    qunsetenv("LIBGL_DRIVERS_PATH");
    // Without a GLX library to stand beside, nothing.
    QCOMPARE(GlDriverPreload::driverPath("libglimmerly-no-such-glx.so.0"), QString());
}

void TestGlDriver::preloadedDriverIsTheOneGlUses()
{
    qunsetenv("LIBGL_DRIVERS_PATH");
    const QString path = GlDriverPreload::driverPath();
    QVERIFY2(!path.isEmpty(), "no swrast_dri.so in the dri folder beside libGLX_mesa.so.0");
    QVERIFY(loadedDrivers().isEmpty()); // nothing has asked for GL yet
    { const GlDriverPreload preload; } // loaded once it is gone
    QCOMPARE(loadedDrivers().size(), 1);

    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    QVERIFY(context.create());
    QVERIFY(context.makeCurrent(&surface));
    QVERIFY(context.functions()->glGetString(GL_VERSION) != nullptr);
    context.doneCurrent();
    // GL's own driver is the file loaded ahead: still one driver in the process.
    const QStringList drivers = loadedDrivers();
    QCOMPARE(drivers.size(), 1);
    QVERIFY2(sameFile(drivers.first(), path), qPrintable(drivers.first() + QStringLiteral(" vs ") + path));
}

QTEST_MAIN(TestGlDriver)
#include "tst_gldriver.moc"
