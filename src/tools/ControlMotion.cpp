// The tools window's motion and colour controls: the property and easing lists, the lap
// duration, the size sliders, the move and turn pads, and the colour chain.
#include "app/Windows.h"
#include "tools/Control.h"
#include "viewer/GlimmerlyM.h"

void TControl1::ListBox1DblClick(QObject*) {}
void TControl1::ListBox2ItemClick(QObject*, QListWidgetItem*) {}
void TControl1::SpinBox1Change(QObject*) {}
void TControl1::TrackBar1Change(QObject*) {}
void TControl1::SBUpClick(QObject*) {}
void TControl1::SBDownClick(QObject*) {}
void TControl1::SBLeftClick(QObject*) {}
void TControl1::SBRightClick(QObject*) {}
void TControl1::ROTATEUPClick(QObject*) {}
void TControl1::ROTATEDOWNClick(QObject*) {}
void TControl1::ROTATELEFTClick(QObject*) {}
void TControl1::ROTATERIGHTClick(QObject*) {}
void TControl1::ColorPicker1Click(QObject*) {}
void TControl1::ColorQuad1Click(QObject*) {}
