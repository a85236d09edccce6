// The tools window's Open button and the slide show's display interval.
#include "app/Windows.h"
#include "tools/Control.h"
#include "viewer/GlimmerlyM.h"

void TControl1::OpenBtnClick(QObject*) {}
void TControl1::SpinBox2Change(QObject*) {}
