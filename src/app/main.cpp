// Glimmerly: a 3D photo slide show with music.
#include "app/Application.h"
#include "app/ErrorReport.h"
#include "app/MediaKeysWiring.h"
#include "platform/desktop/MediaKeys.h"
#include "platform/Random.h"

int main(int argc, char** argv)
{
    // Music plays through Qt Multimedia's GStreamer backend.
    qputenv("QT_MEDIA_BACKEND", "gstreamer");
    GlimmerlyApplication app(argc, argv);
    randomize();
    installStandardErrorReport();
    WindowSet windows = createWindowSet();
    showMainWindow(windows);
    MediaKeys* const mediaKeys = publishMediaKeys(windows);
    const int rc = app.exec();
    delete mediaKeys;
    destroyWindowSet(windows);
    return rc;
}
