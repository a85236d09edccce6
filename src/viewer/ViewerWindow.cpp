/*
 * Builds the viewer's scene in the constructor (materials first, then shapes, the stage layer and
 * its looping turn, the caption layer, player, timers, sharing objects and lights) and wires the
 * handlers last, so every object they touch already exists. initialize() then resets the show
 * state. Shapes move between the shelf and the stage through shelveShapes and stageShape, and a
 * tag of 1 marks the one staged shape, which putPicture finds again to restage it after a picture
 * goes on. A picture is either taken already decoded from the prefetch object or fetched
 * asynchronously; onPictureArrived receives the fetched one, and setBusy keeps the busy pointer up
 * in between.
 */
#include "viewer/ViewerWindow.h"
#include "app/Windows.h"
#include "platform/Error.h"
#include "platform/Log.h"
#include "platform/Random.h"
#include "platform/imaging/Picture.h"
#include "platform/imaging/PicturePrefetch.h"
#include "platform/render/DefaultTextures.h"
#include "tools/ToolsWindow.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>

namespace {
// The shelf: X of each shape (Y 8.33, Z 0 for all).
constexpr float ShelfY = 8.33f;
// The staged shape's Z offset inside the stage layer, used only by stageShape.
constexpr float StageZ = 2.5f;

// The picture a shape's material shows until one is loaded (640 x 480, made by us; held raw
// with its mip levels in the resources, see DefaultTextures::unpacked).
void setDefaultTexture(LitMaterial* material, int n)
{
    QList<QImage> mipLevels;
    // The resource name is built from n, so each material number (1 to 7 in the constructor) picks
    // its own default picture; the mip levels come back through the out-list and go onto the
    // material with it.
    const QImage picture = DefaultTextures::unpacked(QStringLiteral(":/raw/texture%1.rgb").arg(n), &mipLevels);
    material->setTexture(picture, mipLevels);
}

// A lit material with fixed lighting terms, named for lookup, covered by the default picture
// numbered `picture` until a picture is loaded.
LitMaterial* lightMaterial(QObject* owner, const char* name, int picture)
{
    auto* m = new LitMaterial(owner);
    m->setObjectName(QLatin1String(name));
    m->setDiffuse(0xFFFFFFFF);
    m->setAmbient(0xFF000000);
    m->setEmissive(0x00000000);
    m->setSpecular(0xFF606060);
    m->setShininess(30);
    setDefaultTexture(m, picture);
    return m;
}

template <typename ShapeType>
ShapeType* shape(QObject* owner, Object3D* parent, const char* name, QVector3D position, QVector3D size)
{
    auto* s = new ShapeType(owner);
    s->setObjectName(QLatin1String(name));
    s->setParent3D(parent);
    s->setDepth(size.z());
    s->setHeight(size.y());
    s->setWidth(size.x());
    s->position()->setPoint(position);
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
    // QQuaternion takes the real part first, so the (x, y, z, w) arguments are reordered here.
    l->setOrientation(QQuaternion(w, x, y, z));
    return l;
}
}

ViewerWindow::ViewerWindow(ToolsWindow* tools, Show* show) : m_tools(tools), m_show(show)
{
    setObjectName(QStringLiteral("Glimmerly1"));
    setCaption(QStringLiteral("Glimmerly 4"));
    setDesignedGeometry(0, 0, 945, 663);
    Scene3D* root = scene();

    backgroundMaterial = new ColorMaterial(this);
    backgroundMaterial->setObjectName(QStringLiteral("ColorMaterialSource1"));
    backgroundMaterial->setColor(0xFF708090);

    // The materials are referenced by the shapes, so they are made first; the component
    // order above is the order of the fields.
    cubeMaterial = lightMaterial(this, "LightMaterialSource1", 1);
    sphereMaterial = lightMaterial(this, "LightMaterialSource2", 2);
    coneMaterial = lightMaterial(this, "LightMaterialSource3", 3);
    roundCubeMaterial = lightMaterial(this, "LightMaterialSource4", 4);
    planeMaterial = lightMaterial(this, "LightMaterialSource5", 5);
    diskMaterial = lightMaterial(this, "LightMaterialSource6", 6);
    textMaterial = lightMaterial(this, "LightMaterialSource7", 7);

    // These starting X values differ slightly from the shape table's shelfX; the first
    // shelveShapes (reached through onShown's stageCube) moves each shape to the table's X.
    cone = shape<Cone>(this, root, "Cone1", {-2.0f, ShelfY, 0}, {1, 1, 1});
    cone->setSubdivisionsAxes(16);
    cone->setSubdivisionsCap(12);
    cube = shape<Cube>(this, root, "Cube1", {-9.88749f, ShelfY, 0}, {1, 1, 1});
    // A height of 0.001 makes the disk a flat shape; the plane gets the same through its depth.
    disk = shape<Disk>(this, root, "Disk1", {5.56353f, 8.33967f, 0}, {1, 0.001f, 1});
    disk->setSubdivisionsCap(1);

    // The stage: a tiny layer at the centre whose turn carries the staged shape round.
    stageLayer = new Layer3D(this);
    stageLayer->setObjectName(QStringLiteral("Layer3D3"));
    stageLayer->setParent3D(root);
    stageLayer->setWidth(0.02f);
    stageLayer->setHeight(0.02f);
    stageLayer->setResolution(50);
    stageLayer->setStyleLookup(QStringLiteral("backgroundstyle"));
    stageLap = new FloatAnimation(this);
    stageLap->setObjectName(QStringLiteral("FloatAnimation1"));
    stageLap->setParentObject(stageLayer);
    stageLap->setPropertyName(QStringLiteral("RotationAngle.Y"));
    stageLap->setStartValue(0);
    stageLap->setStopValue(360.0f);
    stageLap->setDuration(5.0);
    stageLap->setInterpolation(EasingCurve::Circular);
    stageLap->setAnimationType(EasingMode::Out);
    // With inverse set, each lap runs backwards in time: the turn starts at 360 and eases down
    // towards 0, then the loop starts the next lap at 360 again.
    stageLap->setInverse(true);
    stageLap->setLoop(true);

    // The caption layer with its text entry.
    captionLayer = new Layer3D(this);
    captionLayer->setObjectName(QStringLiteral("Layer3D4"));
    captionLayer->setParent3D(root);
    captionLayer->position()->setPoint({8.20817f, 9.69459f, 0});
    captionLayer->setWidth(4.39941f);
    captionLayer->setHeight(1.32283f);
    captionLayer->setResolution(50);
    captionLayer->setStyleLookup(QStringLiteral("backgroundstyle"));
    // The entry is a widget parented to the viewport, drawn inside the caption layer through
    // setHostedControl and shown at 0.8 opacity.
    captionEdit = new LineEdit(viewport());
    captionEdit->setObjectName(QStringLiteral("Edit1"));
    QFont editFont = captionEdit->font();
    editFont.setPointSize(16);
    captionEdit->setFont(editFont);
    auto* editOpacity = new QGraphicsOpacityEffect(captionEdit);
    editOpacity->setOpacity(0.8);
    captionEdit->setGraphicsEffect(editOpacity);
    captionLayer->setHostedControl(captionEdit);

    player = MediaPlayer::create(this);
    player->setObjectName(QStringLiteral("MediaPlayer1"));

    plane = shape<Plane>(this, root, "Plane1", {11.0f, ShelfY, 0}, {1, 1, 0.001f});
    roundCube = shape<RoundCube>(this, root, "RoundCube1", {2.0f, ShelfY, 0}, {1, 1, 1});
    sphere = shape<Sphere>(this, root, "Sphere1", {-6.52082f, ShelfY, 0}, {1, 1, 1});
    text3D = shape<Text3D>(this, root, "Text3D1", {8.0f, ShelfY, 0}, {1, 1, 0.30f});
    // The 3D text alone is one-sided; its back and shaft get their own materials below.
    text3D->setTwoSide(false);
    text3D->setText(QStringLiteral("ABC"));
    text3D->rotationAngle()->setY(352.69086f);
    text3D->rotationAngle()->setZ(4.41261f);
    text3D->setStretch(true);
    text3D->setWordWrap(false);
    text3D->setFlatness(1.0f);
    text3D->setSides(Text3D::Sides(Text3D::Front | Text3D::Back | Text3D::Shaft));
    // Each shape is covered by its own material (the shape table); the 3D text's back and
    // shaft show the cone's and the sphere's.
    for (Shape s : AllShapes)
        shapeInfo(s).shape->setMaterialSource(shapeInfo(s).texture);
    text3D->setMaterialBackSource(coneMaterial);
    text3D->setMaterialShaftSource(sphereMaterial);

    // Both timers tick from creation on, shown or hidden.
    slideTimer = new QTimer(this);
    slideTimer->setObjectName(QStringLiteral("Timer1"));
    // With this 5000 ms interval, prefetchAfterSlideChange's fallback timer waits clamp(5000 / 2,
    // 0, 1000) = 1000 ms.
    slideTimer->setInterval(5000);
    slideTimer->start();
    playlistTimer = new QTimer(this);
    playlistTimer->setObjectName(QStringLiteral("Timer2"));
    playlistTimer->setInterval(3000);
    playlistTimer->start();

    tetheringManager = new TetheringManager(this);
    tetheringManager->setObjectName(QStringLiteral("TethMangr1"));
    tetheringProfile = new TetheringProfile(this);
    tetheringProfile->setObjectName(QStringLiteral("TetheringAppProfile1"));
    tetheringProfile->manager = tetheringManager;
    // Called once the profile holds its manager, so the sharing wiring finds both.
    connectSharing();

    lowerLeftLight = light(this, root, "Light1", {-12.97376f, 9.28171f, 0}, {89.85095f, 355.36197f, 0},
                   0.131056f, 0.171926f, 0.258275f, 0.941572f);
    lowerRightLight = light(this, root, "Light2", {12.25226f, 9.05933f, 0}, {243.59026f, 359.37781f, 0},
                   -0.069918f, 0.203551f, 0.047282f, -0.975420f);
    upperRightLight = light(this, root, "Light3", {9.17413f, -6.87787f, 0}, {279.09155f, 350.0f, 0},
                   -0.915397f, -0.073312f, 0.336095f, 0.209080f);
    upperLeftLight = light(this, root, "Light4", {-9.91750f, -7.15366f, 0}, {181.54901f, 0, 0},
                   0.466725f, -0.248973f, -0.049689f, -0.847178f);

    // Handler wiring.
    connect(slideTimer, &QTimer::timeout, this, guarded([this] { onSlideTimer(); }));
    connect(playlistTimer, &QTimer::timeout, this, guarded([this] { onPlaylistTimer(); }));
    connect(captionEdit, &LineEdit::changed, this, guarded([this] { onCaptionChanged(); }));
    for (Shape s : AllShapes) // a double-click stages the shape
        connect(shapeInfo(s).shape, &Object3D::doubleClicked, this, guarded([this, s] { stageShape(s); }));
}

void ViewerWindow::initialize()
{
    settingSliders = false;
    m_show->nextPictureIndex = 0;
    // A held size of 10 on every axis is what the next stageShape gives the staged shape.
    heldDepth = 10.0f;
    heldHeight = 10.0f;
    heldWidth = 10.0f;
    m_show->trackCount = 0;
    m_show->nextTrackIndex = 0;
    m_show->pictureCount = 0;
    text3D->setDepth(1.0f);
    text3D->setHeight(1.0f);
    text3D->setWidth(1.0f);
    audioFilter = QString::fromLatin1(FileFilters::Audio);
    pictureFilter = QString::fromLatin1(FileFilters::Pictures);
    m_tools->colourSwatch->setColor(0xFFFFFFFF);
    captionLayer->setFillColor(0xFFFFFFFF);
    // The viewer's colour is read back from the swatch just set, so the two start equal.
    setColor(m_tools->colourSwatch->color());
    m_show->rememberedFilterIndex = 3;
    internetCancelled = false;
}

// ---- The shelf and the stage ----

ViewerWindow::ShapeInfo ViewerWindow::shapeInfo(Shape shape) const
{
    switch (shape) {
    case Shape::Cube: return {cube, cubeMaterial, -9.8f};
    case Shape::Sphere: return {sphere, sphereMaterial, -6.52f};
    case Shape::Cone: return {cone, coneMaterial, -3.0f};
    case Shape::RoundCube: return {roundCube, roundCubeMaterial, 0.0f};
    case Shape::Disk: return {disk, diskMaterial, 6.0f};
    case Shape::Text3D: return {text3D, textMaterial, 9.0f};
    case Shape::Plane: return {plane, planeMaterial, 3.0f};
    }
    // Reached only for a value outside the seven cases: the null shape and texture make
    // textureForShape return null, and loadPicture then puts no picture.
    return {};
}

// Every shape goes back to the scene root at size 1 and its table X, and tag 0 marks it as not
// staged; the repaints run in a second pass, after all of them have moved.
void ViewerWindow::shelveShapes()
{
    for (Shape shape : AllShapes) {
        const ShapeInfo info = shapeInfo(shape);
        Shape3D* const s = info.shape;
        s->setParent3D(scene());
        s->setDepth(1.0f);
        s->setHeight(1.0f);
        s->setWidth(1.0f);
        s->position()->setX(info.shelfX);
        s->position()->setY(ShelfY);
        s->position()->setZ(0.0f);
        s->setTag(0);
    }
    for (Shape s : AllShapes)
        shapeInfo(s).shape->repaint();
    stageLap->setEnabled(true); // starts it the first time; a running lap goes on
}

void ViewerWindow::stageShape(Shape staged)
{
    Shape3D* const shape = shapeInfo(staged).shape;
    // Shelving all first leaves at most one shape with tag 1, the one staged below.
    shelveShapes();
    // Parented to the stage layer, the shape is carried round by the layer's animated turn.
    shape->setParent3D(stageLayer);
    shape->setDepth(heldDepth);
    shape->setHeight(heldHeight);
    shape->setWidth(heldWidth);
    shape->position()->setX(0.0f);
    shape->position()->setY(0.0f);
    shape->position()->setZ(StageZ);
    shape->setTag(1);
    shape->repaint();
    // The slider writes are bracketed by settingSliders so the tools window's handlers can ignore
    // them; the values are read from the shape itself after sizing, not from the held values.
    settingSliders = true;
    m_tools->depthSlider->setValue(shape->depth());
    m_tools->heightSlider->setValue(shape->height());
    m_tools->widthSlider->setValue(shape->width());
    settingSliders = false;
    // Recorded last, after the shape is staged and the sliders written.
    m_show->stagedShape = staged;
    qCDebug(lcViewer) << "staged" << shape->objectName();
}

void ViewerWindow::stageCube() { stageShape(Shape::Cube); }
void ViewerWindow::stageSphere() { stageShape(Shape::Sphere); }
void ViewerWindow::stageCone() { stageShape(Shape::Cone); }
void ViewerWindow::stageRoundCube() { stageShape(Shape::RoundCube); }
void ViewerWindow::stageDisk() { stageShape(Shape::Disk); }
void ViewerWindow::stageText3D() { stageShape(Shape::Text3D); }
void ViewerWindow::stagePlane() { stageShape(Shape::Plane); }

// ---- Pictures ----

void ViewerWindow::loadPicture(const QString& path)
{
    // A null texture (shape outside the table) puts no picture but still restages or shelves the
    // shapes.
    LitMaterial* const texture = textureForShape(m_show->stagedShape);
    if (!texture) {
        putPicture(nullptr, {}, {});
        return;
    }
    // The slide show's picture may have been decoded ahead from this very file.
    QList<QImage> mipLevels;
    const QImage picture = prefetchedPicture(path, &mipLevels);
    // Without a matching prefetched picture, the decode is fetched asynchronously; the texture is
    // remembered now, so a shape staged later does not receive it.
    if (picture.isNull()) {
        // It goes onto the texture of the shape staged now, whatever is staged when it comes.
        m_pictureTexture = texture;
        picturePrefetch()->fetch(path);
        setBusy(true);
        return;
    }
    // A prefetch hit cancels any fetch still outstanding and drops the busy pointer before the
    // picture goes on.
    picturePrefetch()->cancelFetch();
    setBusy(false);
    putPicture(texture, picture, mipLevels);
}

ViewerWindow::~ViewerWindow()
{
    // Restores the override cursor if a fetch was still pending.
    setBusy(false);
}

bool ViewerWindow::isLoadingPicture() const
{
    // False until the first picture request creates the prefetch object.
    return m_prefetch && m_prefetch->isFetching();
}

void ViewerWindow::onPictureArrived(const QString& path, const imaging::DecodeResult& result)
{
    // The busy pointer goes even when the decode failed.
    setBusy(false);
    // An empty file holds no picture: that fails as any picture that does not decode.
    if (!result.isPicture() || result.image.isNull()) {
        qCDebug(lcViewer) << "LoadPicture" << path << "failed:"
                          << (result.isPicture() ? QString::fromLatin1(ErrorText::LoadingBitmapFailed) : result.reason);
        return;
    }
    putPicture(m_pictureTexture, result.image, result.mipLevels);
}

void ViewerWindow::putPicture(LitMaterial* texture, const QImage& picture, const QList<QImage>& mipLevels)
{
    // With a null texture nothing is set; the restaging below still runs.
    if (texture)
        texture->setTexture(picture, mipLevels);
    // Stage the staged shape anew, found by its marker.
    for (Shape s : AllShapes) {
        // Tag 1 is the staged marker that stageShape sets and shelveShapes clears.
        if (shapeInfo(s).shape->tag() == 1) {
            stageShape(s);
            return;
        }
    }
    // No shape tagged as staged: every shape is put back on the shelf.
    shelveShapes();
}

void ViewerWindow::setBusy(bool busy)
{
    // Calls with an unchanged state return here, so each setOverrideCursor is matched by exactly
    // one restoreOverrideCursor on Qt's cursor stack.
    if (busy == m_busy)
        return;
    m_busy = busy;
    if (busy)
        QApplication::setOverrideCursor(Qt::BusyCursor);
    else
        QApplication::restoreOverrideCursor();
}

// ---- The caption ----

void ViewerWindow::onCaptionChanged()
{
    text3D->setText(captionEdit->text());
    // The text shape keeps its staged size; anywhere else it goes back to the shelf size of 1.
    if (text3D->tag() != 1) {
        text3D->setDepth(1.0f);
        text3D->setHeight(1.0f);
        text3D->setWidth(1.0f);
    }
}

// ---- Life cycle ----

void ViewerWindow::onShown()
{
    const int number = random(150);
    // The profile text carries a random number, so two running instances usually announce
    // different texts.
    tetheringProfile->text = QStringLiteral("GlimmerlyApp1:") + QString::number(number);
    tetheringManager->setEnabled(true);
    tetheringProfile->setEnabled(true);
    // Showing the window stages the cube, which also shelves the rest and starts the stage lap.
    stageCube();
}

void ViewerWindow::onCloseQuery(bool&)
{
    // canClose is left unchanged, and any exception from stopping the player or disabling sharing
    // is dropped.
    try {
        if (player->state() == MediaPlayer::State::Playing)
            player->stop();
        tetheringProfile->setEnabled(false);
        tetheringManager->setEnabled(false);
    } catch (...) {
        // Closing always goes ahead.
    }
}

void ViewerWindow::onKeyDown(int& key, QChar&, Qt::KeyboardModifiers)
{
    if (key == 27) // Escape
        close();
}

void ViewerWindow::onResized() {}

// Scans from the end and returns the 1-based index: for "a.b.c" and '.', i = 4 matches at index 3
// and 4 is returned; empty text returns -1.
int ViewerWindow::lastPosition(const QString& text, QChar ch)
{
    for (qsizetype i = text.size(); i >= 1; --i)
        if (text.at(i - 1) == ch)
            return int(i);
    return -1;
}
