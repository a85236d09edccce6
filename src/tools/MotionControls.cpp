// The tools window's motion and colour controls: the property and easing lists, the lap
// duration, the size sliders, the move and turn pads, and the colour chain.
#include "app/Windows.h"
#include "tools/ToolsWindow.h"
#include "viewer/ViewerWindow.h"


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

void ToolsWindow::restartLap()
{
    try {
        FloatAnimation* lap = m_viewer->stageLap;
        // Stopping leaves the animated property at the lap's end value, 0.
        lap->setEnabled(false);
        const QList<QListWidgetItem*> selected = propertyList->selectedItems();
        if (selected.isEmpty())
            return; // stays stopped on the property it had
        const QString previous = lap->propertyName();
        const QString chosen = selected.first()->text();
        lap->setPropertyName(chosen);
        // A scale left at 0 would flatten the stage, and every shape staged on it, for the
        // rest of the run: leaving a Scale property gives that scale back its 1.
        if (const int axis = scaleAxis(previous); axis >= 0 && scaleAxis(chosen) != axis) {
            Point3D* scale = m_viewer->stageLayer->scale();
            axis == 0 ? scale->setX(1.0f) : axis == 1 ? scale->setY(1.0f) : scale->setZ(1.0f);
        }
        lap->setEnabled(true); // a new lap from its beginning, 360
    } catch (...) {
        // A failed switch is dropped without a word.
    }
}

void ToolsWindow::onEasingClicked(QListWidgetItem* item)
{
    if (!item || !item->listWidget())
        return;
    const int row = item->listWidget()->row(item);
    if (row < 0 || row >= int(EasingListOrder.size()))
        return;
    // The running lap goes on with the new curve.
    m_viewer->stageLap->setInterpolation(EasingListOrder[size_t(row)]);
}

void ToolsWindow::onLapSecondsChanged()
{
    m_viewer->stageLap->setDuration(lapSecondsBox->value());
}

// ---- The size of the staged shape and the held size ----

void ToolsWindow::onSizeSliderChanged()
{
    if (m_viewer->settingSliders)
        return; // the viewer is setting the sliders itself
    Layer3D* stage = m_viewer->stageLayer;
    // The staged shape follows the animation among the stage's children: child 2 behind the
    // style element, child 1 on a layer without one. Nothing there: no shape is staged.
    const int lap = stage->indexOfChild(m_viewer->stageLap);
    SceneObject* staged = stage->child(lap >= 0 ? lap + 1 : 2);
    if (!staged)
        return;
    for (Shape shape : AllShapes) {
        if (Shape3D* s = m_viewer->shapeInfo(shape).shape; s == staged) {
            s->setDepth(depthSlider->value());
            s->setHeight(heightSlider->value());
            s->setWidth(widthSlider->value());
            break;
        }
    }
    m_viewer->heldDepth = depthSlider->value();
    m_viewer->heldHeight = heightSlider->value();
    m_viewer->heldWidth = widthSlider->value();
}

// ---- The move pad (Y grows downward on the screen) and the turn pad ----

void ToolsWindow::onMoveUp()
{
    step(m_viewer->stageLayer->position(), &Point3D::y, &Point3D::setY, -1.0);
}

void ToolsWindow::onMoveDown()
{
    step(m_viewer->stageLayer->position(), &Point3D::y, &Point3D::setY, +1.0);
}

void ToolsWindow::onMoveLeft()
{
    step(m_viewer->stageLayer->position(), &Point3D::x, &Point3D::setX, -1.0);
}

void ToolsWindow::onMoveRight()
{
    step(m_viewer->stageLayer->position(), &Point3D::x, &Point3D::setX, +1.0);
}

void ToolsWindow::onTurnUp()
{
    step(m_viewer->stageLayer->rotationAngle(), &Point3D::x, &Point3D::setX, -2.0);
}

void ToolsWindow::onTurnDown()
{
    step(m_viewer->stageLayer->rotationAngle(), &Point3D::x, &Point3D::setX, +2.0);
}

void ToolsWindow::onTurnLeft()
{
    step(m_viewer->stageLayer->rotationAngle(), &Point3D::y, &Point3D::setY, +2.0);
}

void ToolsWindow::onTurnRight()
{
    step(m_viewer->stageLayer->rotationAngle(), &Point3D::y, &Point3D::setY, -2.0);
}

// ---- The colour chain: the box already shows the clicked colour ----

void ToolsWindow::onHueClicked()
{
    m_viewer->applyColour();
}

void ToolsWindow::onColourSquareClicked()
{
    m_viewer->applyColour();
}
