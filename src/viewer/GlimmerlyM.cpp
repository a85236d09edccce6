/*
 * Builds the viewer scene and moves its seven shapes between the shelf and the turning stage. The
 * constructor creates every component, points each shape at its material from the shapeInfo table,
 * and wires the timers, the caption entry and each shape's double-click to their handlers. stage()
 * first returns every shape to the shelf through ShelveShapes(), then moves one shape onto
 * Layer3D3 at the HLD sizes and marks it with tag 1. LoadPicture() and Edit1Change() find the
 * staged shape by that marker. SHAPE_FLG keeps the staged code, which picks the material that a
 * loaded picture goes into.
 */
#include "viewer/GlimmerlyM.h"
#include "app/Windows.h"
#include "platform/Error.h"
#include "platform/Log.h"
#include "platform/Random.h"
#include "platform/imaging/Picture.h"
#include "tools/Control.h"

#include <QGraphicsOpacityEffect>

namespace {
// The shelf: X of each shape (Y 8.33, Z 0 for all).
constexpr float ShelfY = 8.33f;
// How far in front of the stage layer a staged shape sits; shelved shapes sit at Z 0.
constexpr float StageZ = 2.5f;

// The picture a shape's material shows until one is loaded (640 x 480, made by us).
QImage defaultTexture(int n)
{
    // The picture is read from the Qt resource system, and a resource that does not exist gives a
    // null QImage.
    return QImage(QStringLiteral(":/textures/texture%1.png").arg(n));
}

// Makes one of the seven shape materials; all of them share these lighting values and differ only
// in object name and default picture number.
LitMaterial* lightMaterial(QObject* owner, const char* name, int picture)
{
    auto* m = new LitMaterial(owner);
    m->setObjectName(QLatin1String(name));
    m->setDiffuse(0xFFFFFFFF);
    m->setAmbient(0xFF000000);
    m->setEmissive(0x00000000);
    m->setSpecular(0xFF606060);
    m->setShininess(30);
    m->setTexture(defaultTexture(picture));
    return m;
}

// The shape is owned by owner for its lifetime but placed under parent in the scene graph; size
// maps x to width, y to height and z to depth.
template <typename Shape>
Shape* shape(QObject* owner, Object3D* parent, const char* name, QVector3D position, QVector3D size)
{
    auto* s = new Shape(owner);
    s->setObjectName(QLatin1String(name));
    s->setParent3D(parent);
    s->setDepth(size.z());
    s->setHeight(size.y());
    s->setWidth(size.x());
    s->position()->setPoint(position);
    // Every shape is drawn two-sided by default; Text3D1 turns this off after it is created.
    s->setTwoSide(true);
    return s;
}

// A directional light; the quaternion is given as (x, y, z, w), w the real part.
Light* light(QObject* owner, Object3D* parent, const char* name, QVector3D position, QVector3D angles,
              float x, float y, float z, float w)
{
    auto* l = new Light(owner);
    l->setObjectName(QLatin1String(name));
    l->setParent3D(parent);
    l->setColor(0xFFFFFFFF);
    l->position()->setPoint(position);
    l->rotationAngle()->setPoint(angles);
    // QQuaternion takes the scalar part first, so the (x, y, z, w) arguments are reordered here.
    l->setOrientation(QQuaternion(w, x, y, z));
    return l;
}
}

TGlimmerly1::TGlimmerly1()
{
    setObjectName(QStringLiteral("Glimmerly1"));
    setCaption(QStringLiteral("Glimmerly 4"));
    setDesignedGeometry(0, 0, 945, 663);
    Scene3D* root = scene();

    // SetLights copies the background colour into this material when the colour box is applied to
    // the background.
    ColorMaterialSource1 = new ColorMaterial(this);
    ColorMaterialSource1->setObjectName(QStringLiteral("ColorMaterialSource1"));
    ColorMaterialSource1->setColor(0xFF708090);

    // The materials are referenced by the shapes, so they are made first; the component
    // order above is the order of the fields.
    LightMaterialSource1 = lightMaterial(this, "LightMaterialSource1", 1);
    LightMaterialSource2 = lightMaterial(this, "LightMaterialSource2", 2);
    LightMaterialSource3 = lightMaterial(this, "LightMaterialSource3", 3);
    LightMaterialSource4 = lightMaterial(this, "LightMaterialSource4", 4);
    LightMaterialSource5 = lightMaterial(this, "LightMaterialSource5", 5);
    LightMaterialSource6 = lightMaterial(this, "LightMaterialSource6", 6);
    LightMaterialSource7 = lightMaterial(this, "LightMaterialSource7", 7);

    // These shelf places last only until the first ShelveShapes call, which moves every shape to
    // its shelfX from shapeInfo; Form3DShow makes that call on every show.
    Cone1 = shape<Cone>(this, root, "Cone1", {-2.0f, ShelfY, 0}, {1, 1, 1});
    Cone1->setSubdivisionsAxes(16);
    Cone1->setSubdivisionsCap(12);
    Cube1 = shape<Cube>(this, root, "Cube1", {-9.88749f, ShelfY, 0}, {1, 1, 1});
    Disk1 = shape<Disk>(this, root, "Disk1", {5.56353f, 8.33967f, 0}, {1, 0.001f, 1});
    Disk1->setSubdivisionsCap(1);

    // The stage: a tiny layer at the centre whose turn carries the staged shape round.
    Layer3D3 = new Layer3D(this);
    Layer3D3->setObjectName(QStringLiteral("Layer3D3"));
    Layer3D3->setParent3D(root);
    Layer3D3->setWidth(0.02f);
    Layer3D3->setHeight(0.02f);
    Layer3D3->setResolution(50);
    Layer3D3->setStyleLookup(QStringLiteral("backgroundstyle"));
    // This animation turns the RotationAngle.Y property of its parent object, Layer3D3, from 0 to
    // 360 over a duration of 5.0 with a circular ease-out, inverse and looping; ShelveShapes
    // enables it.
    FloatAnimation1 = new FloatAnimation(this);
    FloatAnimation1->setObjectName(QStringLiteral("FloatAnimation1"));
    FloatAnimation1->setParentObject(Layer3D3);
    FloatAnimation1->setPropertyName(QStringLiteral("RotationAngle.Y"));
    FloatAnimation1->setStartValue(0);
    FloatAnimation1->setStopValue(360.0f);
    FloatAnimation1->setDuration(5.0);
    FloatAnimation1->setInterpolation(EasingCurve::Circular);
    FloatAnimation1->setAnimationType(EasingMode::Out);
    FloatAnimation1->setInverse(true);
    FloatAnimation1->setLoop(true);

    // The caption layer with its text entry.
    Layer3D4 = new Layer3D(this);
    Layer3D4->setObjectName(QStringLiteral("Layer3D4"));
    Layer3D4->setParent3D(root);
    Layer3D4->position()->setPoint({8.20817f, 9.69459f, 0});
    Layer3D4->setWidth(4.39941f);
    Layer3D4->setHeight(1.32283f);
    Layer3D4->setResolution(50);
    Layer3D4->setStyleLookup(QStringLiteral("backgroundstyle"));
    // The entry is a widget on the viewport that Layer3D4 hosts in the scene; each text change
    // reaches Edit1Change, which copies the text onto Text3D1.
    Edit1 = new LineEdit(viewport());
    Edit1->setObjectName(QStringLiteral("Edit1"));
    QFont editFont = Edit1->font();
    editFont.setPointSize(16);
    Edit1->setFont(editFont);
    auto* editOpacity = new QGraphicsOpacityEffect(Edit1);
    editOpacity->setOpacity(0.8);
    Edit1->setGraphicsEffect(editOpacity);
    Layer3D4->setHostedControl(Edit1);

    MediaPlayer1 = MediaPlayer::create(this);
    MediaPlayer1->setObjectName(QStringLiteral("MediaPlayer1"));

    Plane1 = shape<Plane>(this, root, "Plane1", {11.0f, ShelfY, 0}, {1, 1, 0.001f});
    RoundCube1 = shape<RoundCube>(this, root, "RoundCube1", {2.0f, ShelfY, 0}, {1, 1, 1});
    Sphere1 = shape<Sphere>(this, root, "Sphere1", {-6.52082f, ShelfY, 0}, {1, 1, 1});
    Text3D1 = shape<Text3D>(this, root, "Text3D1", {8.0f, ShelfY, 0}, {1, 1, 0.30f});
    // Unlike the other shapes, the text is single-sided; its front, back and shaft are enabled
    // separately below.
    Text3D1->setTwoSide(false);
    Text3D1->setText(QStringLiteral("ABC"));
    Text3D1->rotationAngle()->setY(352.69086f);
    Text3D1->rotationAngle()->setZ(4.41261f);
    Text3D1->setStretch(true);
    Text3D1->setWordWrap(false);
    Text3D1->setFlatness(1.0f);
    Text3D1->setSides(Text3D::Sides(Text3D::Front | Text3D::Back | Text3D::Shaft));
    // Each shape is covered by its own material (the shape table); the 3D text's back and
    // shaft show the cone's and the sphere's.
    for (int code = 0; code < ShapeCount; ++code)
        shapeInfo(code).shape->setMaterialSource(shapeInfo(code).texture);
    // These are set after the loop so that they are not overwritten by it; as a result, a picture
    // loaded for code 2 also shows on the text's back, and one loaded for code 1 on its shaft.
    Text3D1->setMaterialBackSource(LightMaterialSource3);
    Text3D1->setMaterialShaftSource(LightMaterialSource2);

    // Both timers tick from creation on, shown or hidden.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // Every 5000 ms, Timer1Timer moves the slide show to the next picture, provided the list holds
    // at least two.
    Timer1->setInterval(5000);
    Timer1->start();
    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    // Every 3000 ms, Timer2Timer checks whether the playlist should start its next track.
    Timer2->setInterval(3000);
    Timer2->start();

    TethMangr1 = new TetheringManager(this);
    TethMangr1->setObjectName(QStringLiteral("TethMangr1"));
    TetheringAppProfile1 = new TetheringProfile(this);
    TetheringAppProfile1->setObjectName(QStringLiteral("TetheringAppProfile1"));
    // Links the profile to the manager; Form3DShow enables both, and Form3DCloseQuery disables
    // them again.
    TetheringAppProfile1->Manager = TethMangr1;

    // The lights keep the colour set by light() until SetLights gives them the colour box's
    // colour.
    Light1 = light(this, root, "Light1", {-12.97376f, 9.28171f, 0}, {89.85095f, 355.36197f, 0},
                   0.131056f, 0.171926f, 0.258275f, 0.941572f);
    Light2 = light(this, root, "Light2", {12.25226f, 9.05933f, 0}, {243.59026f, 359.37781f, 0},
                   -0.069918f, 0.203551f, 0.047282f, -0.975420f);
    Light3 = light(this, root, "Light3", {9.17413f, -6.87787f, 0}, {279.09155f, 350.0f, 0},
                   -0.915397f, -0.073312f, 0.336095f, 0.209080f);
    Light4 = light(this, root, "Light4", {-9.91750f, -7.15366f, 0}, {181.54901f, 0, 0},
                   0.466725f, -0.248973f, -0.049689f, -0.847178f);

    // Handler wiring.
    connect(Timer1, &QTimer::timeout, this, guarded([this] { Timer1Timer(Timer1); }));
    connect(Timer2, &QTimer::timeout, this, guarded([this] { Timer2Timer(Timer2); }));
    connect(Edit1, &LineEdit::changed, this, guarded([this] { Edit1Change(Edit1); }));
    for (int code = 0; code < ShapeCount; ++code) // a double-click stages the shape
        connect(shapeInfo(code).shape, &Object3D::doubleClicked, this,
                guarded([this, code] { stage(shapeInfo(code).shape, code); }));
}

void TGlimmerly1::Form3DCreate(QObject*)
{
    // Resets the show counters and sizes; SHAPE_FLG, CURRENT_PATH and the two path lists are not
    // touched here.
    SKIP_FLG = false;
    CURPATH_CTN = 0;
    // stage() gives the staged shape these sizes and shows them on the track bars, so a staged
    // shape is ten times the shelf size of 1 in each direction.
    HLDDEPTH = 10.0f;
    HLDHEIGHT = 10.0f;
    HLDWIDTH = 10.0f;
    MUSIC_CTN = 0;
    MPLAY_CTN = 0;
    PICTURE_CTN = 0;
    Text3D1->setDepth(1.0f);
    Text3D1->setHeight(1.0f);
    Text3D1->setWidth(1.0f);
    // The dialog filters come from FileFilters in the header: the audio filter goes into WKFILTER2
    // and the picture filter into WKFILTER.
    WKFILTER2 = QString::fromLatin1(FileFilters::Audio);
    WKFILTER = QString::fromLatin1(FileFilters::Pictures);
    Control1->ColorBox1->setColor(0xFFFFFFFF);
    Layer3D4->setFillColor(0xFFFFFFFF);
    // The background takes the value just put in the colour box, the same value SetLights reads.
    setColor(Control1->ColorBox1->color());
    HLDFILT_INDEX = 3;
    CANCEL_FLG = false;
}

// ---- The shelf and the stage ----

TGlimmerly1::ShapeInfo TGlimmerly1::shapeInfo(int code) const
{
    switch (code) {
    // The codes match the DblClick handlers and the double-click wiring in the constructor; the
    // third member is the X that ShelveShapes uses.
    case 0: return {Cube1, LightMaterialSource1, -9.8f};
    case 1: return {Sphere1, LightMaterialSource2, -6.52f};
    case 2: return {Cone1, LightMaterialSource3, -3.0f};
    case 3: return {RoundCube1, LightMaterialSource4, 0.0f};
    case 4: return {Disk1, LightMaterialSource6, 6.0f};
    case 5: return {Text3D1, LightMaterialSource7, 9.0f};
    case 6: return {Plane1, LightMaterialSource5, 3.0f};
    // Outside 0..6 every member is null or 0, so textureForShape returns nullptr and LoadPicture
    // skips the decode.
    default: return {};
    }
}

void TGlimmerly1::ShelveShapes()
{
    for (int code = 0; code < ShapeCount; ++code) {
        const auto [s, texture, x] = shapeInfo(code);
        Q_UNUSED(texture);
        // Reparenting to the scene root takes a staged shape off Layer3D3, so it stops turning
        // with the stage.
        s->setParent3D(scene());
        s->setDepth(1.0f);
        s->setHeight(1.0f);
        s->setWidth(1.0f);
        s->position()->setX(x);
        s->position()->setY(ShelfY);
        s->position()->setZ(0.0f);
        // With the tag cleared, no shape counts as staged until stage() marks one again.
        s->setTag(0);
    }
    // Shapes are repainted only after all of them have moved.
    for (int code = 0; code < ShapeCount; ++code)
        shapeInfo(code).shape->repaint();
    FloatAnimation1->setEnabled(true); // starts it the first time; a running lap goes on
}

void TGlimmerly1::stage(Shape3D* shape, int code)
{
    // Shelving first clears every tag, so after this call only the shape passed in has tag 1.
    ShelveShapes();
    shape->setParent3D(Layer3D3);
    shape->setDepth(HLDDEPTH);
    shape->setHeight(HLDHEIGHT);
    shape->setWidth(HLDWIDTH);
    shape->position()->setX(0.0f);
    shape->position()->setY(0.0f);
    // The staged shape sits at the stage's centre, StageZ in front of it, and turns with Layer3D3.
    shape->position()->setZ(StageZ);
    shape->setTag(1);
    shape->repaint();
    // SKIP_FLG is true only while the three track bars take the staged shape's sizes.
    SKIP_FLG = true;
    Control1->TrackBar1->setValue(shape->depth());
    Control1->TrackBar2->setValue(shape->height());
    Control1->TrackBar3->setValue(shape->width());
    SKIP_FLG = false;
    // Later picture loads go into this code's material.
    SHAPE_FLG = code;
    qCDebug(lcViewer) << "staged" << shape->objectName();
}

void TGlimmerly1::Cube1DblClick(QObject*) { stage(Cube1, 0); }
void TGlimmerly1::Sphere1DblClick(QObject*) { stage(Sphere1, 1); }
void TGlimmerly1::Cone1DblClick(QObject*) { stage(Cone1, 2); }
void TGlimmerly1::RoundCube1DblClick(QObject*) { stage(RoundCube1, 3); }
void TGlimmerly1::Disk1DblClick(QObject*) { stage(Disk1, 4); }
void TGlimmerly1::Text3D1DblClick(QObject*) { stage(Text3D1, 5); }
void TGlimmerly1::Plane1DblClick(QObject*) { stage(Plane1, 6); }

// ---- Pictures ----

void TGlimmerly1::LoadPicture(const QString& WrkPath)
{
    try {
        // When SHAPE_FLG is outside 0..6 there is no texture, but the staged shape is still
        // restaged below.
        if (LitMaterial* texture = textureForShape(SHAPE_FLG)) {
            // The slide show's picture may have been decoded ahead from this very file.
            QList<QImage> mipLevels;
            // When the prefetch holds no picture for this path, a null image comes back and the
            // file is decoded here; mipLevels is passed in empty.
            QImage picture = prefetchedPicture(WrkPath, &mipLevels);
            if (picture.isNull())
                picture = imaging::loadPictureFile(WrkPath);
            if (picture.isNull()) // an empty file holds no picture
                throw GlimmerlyError(QString::fromLatin1(ErrorText::LoadingBitmapFailed));
            texture->setTexture(picture, mipLevels);
        }
        // Stage the staged shape anew, found by its marker.
        for (int code = 0; code < ShapeCount; ++code) {
            // Restaging resets the marked shape to the HLD sizes and the stage centre and repaints
            // it. For example, with SHAPE_FLG 1 the picture goes into LightMaterialSource2 and
            // shows on the sphere and on the text's shaft.
            if (Shape3D* s = shapeInfo(code).shape; s->tag() == 1) {
                stage(s, code);
                return;
            }
        }
        // When no shape is marked, every shape is shelved and the stage animation is enabled.
        ShelveShapes();
    } catch (const std::exception& e) {
        // A failure is only logged, and the staged shape is then not restaged.
        qCDebug(lcViewer) << "LoadPicture" << WrkPath << "failed:" << e.what();
    } catch (...) {
    }
}

// ---- The caption ----

void TGlimmerly1::Edit1Change(QObject*)
{
    Text3D1->setText(Edit1->text());
    // A staged text keeps its HLD sizes, while a shelved one goes back to size 1.
    if (Text3D1->tag() != 1) {
        Text3D1->setDepth(1.0f);
        Text3D1->setHeight(1.0f);
        Text3D1->setWidth(1.0f);
    }
}

// ---- Life cycle ----

void TGlimmerly1::Form3DShow(QObject*)
{
    // The random number makes this instance's profile text likely to differ from that of other
    // instances; Sharing lists as peers the profiles whose text starts with GlimmerlyApp1, which
    // this text does.
    const int number = random(150);
    TetheringAppProfile1->Text = QStringLiteral("GlimmerlyApp1:") + QString::number(number);
    TethMangr1->setEnabled(true);
    TetheringAppProfile1->setEnabled(true);
    // Each show stages the cube, which sets SHAPE_FLG to 0.
    Cube1DblClick(nullptr);
}

void TGlimmerly1::Form3DCloseQuery(QObject*, bool&)
{
    try {
        if (MediaPlayer1->state() == MediaPlayer::State::Playing)
            MediaPlayer1->stop();
        // Tethering is turned off in the reverse of the order in which Form3DShow turned it on.
        TetheringAppProfile1->setEnabled(false);
        TethMangr1->setEnabled(false);
    } catch (...) {
        // Closing always goes ahead.
    }
}

void TGlimmerly1::Form3DKeyDown(QObject*, int& Key, QChar&, Qt::KeyboardModifiers)
{
    if (Key == 27) // Escape
        close();
}

void TGlimmerly1::Form3DResize(QObject*) {}

// Scans from the end of the string. For "a/b/c" and '/', i starts at 5, and at i 4 index 3 holds
// '/', so 4 is returned; an empty string gives -1.
int TGlimmerly1::InStrRev(const QString& WrkString, QChar WrkChar) const
{
    for (qsizetype i = WrkString.size(); i >= 1; --i)
        if (WrkString.at(i - 1) == WrkChar)
            return int(i);
    return -1;
}
