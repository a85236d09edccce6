// The tools window's motion and colour controls: the property and easing lists, the lap
// duration, the size sliders, the move and turn pads, and the colour chain.
#include "app/Windows.h"
#include "tools/Control.h"
#include "viewer/GlimmerlyM.h"


namespace {
// Which Scale component of the stage layer `name` animates: 0 X, 1 Y, 2 Z, -1 none. The
// animation matches names without regard to letter case, and so does this.
int scaleAxis(const QString& name)
{
    static const char* const axes[] = {"Scale.X", "Scale.Y", "Scale.Z"};
    for (int i = 0; i < 3; ++i)
        if (name.compare(QLatin1String(axes[i]), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// One pad step: the sum in double precision, kept as a float; no clamp, no wrap.
void step(Point3D* p, float (Point3D::*get)() const, void (Point3D::*set)(float), double by)
{
    (p->*set)(float(double((p->*get)()) + by));
}
}

// ---- The stage animation ----

void TControl1::ListBox1DblClick(QObject*)
{
    try {
        FloatAnimation* lap = Glimmerly1->FloatAnimation1;
        // Stopping leaves the animated property at the lap's end value, 0.
        lap->setEnabled(false);
        const QList<QListWidgetItem*> selected = ListBox1->selectedItems();
        if (selected.isEmpty())
            return; // stays stopped on the property it had
        const QString previous = lap->propertyName();
        const QString chosen = selected.first()->text();
        lap->setPropertyName(chosen);
        // A scale left at 0 would flatten the stage, and every shape staged on it, for the
        // rest of the run: leaving a Scale property gives that scale back its 1.
        if (const int axis = scaleAxis(previous); axis >= 0 && scaleAxis(chosen) != axis) {
            Point3D* scale = Glimmerly1->Layer3D3->scale();
            axis == 0 ? scale->setX(1.0f) : axis == 1 ? scale->setY(1.0f) : scale->setZ(1.0f);
        }
        lap->setEnabled(true); // a new lap from its beginning, 360
    } catch (...) {
        // A failed switch is dropped without a word.
    }
}

void TControl1::ListBox2ItemClick(QObject*, QListWidgetItem* Item)
{
    if (!Item || !Item->listWidget())
        return;
    const int row = Item->listWidget()->row(Item);
    if (row < 0 || row >= int(EasingListOrder.size()))
        return;
    // The running lap goes on with the new curve.
    Glimmerly1->FloatAnimation1->setInterpolation(EasingListOrder[size_t(row)]);
}

void TControl1::SpinBox1Change(QObject*)
{
    Glimmerly1->FloatAnimation1->setDuration(SpinBox1->value());
}

// ---- The size of the staged shape and the held size ----

void TControl1::TrackBar1Change(QObject*)
{
    if (Glimmerly1->SKIP_FLG)
        return; // the viewer is setting the sliders itself
    Layer3D* stage = Glimmerly1->Layer3D3;
    // The staged shape follows the animation among the stage's children: child 2 behind the
    // style element, child 1 on a layer without one. Nothing there: no shape is staged.
    const int lap = stage->indexOfChild(Glimmerly1->FloatAnimation1);
    SceneObject* staged = stage->child(lap >= 0 ? lap + 1 : 2);
    if (!staged)
        return;
    for (int code = 0; code < TGlimmerly1::ShapeCount; ++code) {
        if (Shape3D* s = Glimmerly1->shapeInfo(code).shape; s == staged) {
            s->setDepth(TrackBar1->value());
            s->setHeight(TrackBar2->value());
            s->setWidth(TrackBar3->value());
            break;
        }
    }
    Glimmerly1->HLDDEPTH = TrackBar1->value();
    Glimmerly1->HLDHEIGHT = TrackBar2->value();
    Glimmerly1->HLDWIDTH = TrackBar3->value();
}

// ---- The move pad (Y grows downward on the screen) and the turn pad ----

void TControl1::SBUpClick(QObject*)
{
    step(Glimmerly1->Layer3D3->position(), &Point3D::y, &Point3D::setY, -1.0);
}

void TControl1::SBDownClick(QObject*)
{
    step(Glimmerly1->Layer3D3->position(), &Point3D::y, &Point3D::setY, +1.0);
}

void TControl1::SBLeftClick(QObject*)
{
    step(Glimmerly1->Layer3D3->position(), &Point3D::x, &Point3D::setX, -1.0);
}

void TControl1::SBRightClick(QObject*)
{
    step(Glimmerly1->Layer3D3->position(), &Point3D::x, &Point3D::setX, +1.0);
}

void TControl1::ROTATEUPClick(QObject*)
{
    step(Glimmerly1->Layer3D3->rotationAngle(), &Point3D::x, &Point3D::setX, -2.0);
}

void TControl1::ROTATEDOWNClick(QObject*)
{
    step(Glimmerly1->Layer3D3->rotationAngle(), &Point3D::x, &Point3D::setX, +2.0);
}

void TControl1::ROTATELEFTClick(QObject*)
{
    step(Glimmerly1->Layer3D3->rotationAngle(), &Point3D::y, &Point3D::setY, +2.0);
}

void TControl1::ROTATERIGHTClick(QObject*)
{
    step(Glimmerly1->Layer3D3->rotationAngle(), &Point3D::y, &Point3D::setY, -2.0);
}

// ---- The colour chain: the box already shows the clicked colour ----

void TControl1::ColorPicker1Click(QObject*)
{
    Glimmerly1->SetLights();
}

void TControl1::ColorQuad1Click(QObject*)
{
    Glimmerly1->SetLights();
}
