// The viewer's two timers: the slide show and the playlist.
#include "app/Windows.h"
#include "tools/Control.h"
#include "viewer/GlimmerlyM.h"

void TGlimmerly1::Timer1Timer(QObject*) {}
void TGlimmerly1::Timer2Timer(QObject*) {}
