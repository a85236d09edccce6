// The GL renderer drawing real frames (Mesa under Xvfb), read back from a framebuffer.
#include "platform/render/GlRenderer.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QPainter>
#include <QTest>

namespace {

constexpr QSize FrameSize(320, 240);

QImage solid(const QColor& c)
{
    QImage img(64, 48, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

// Left half red, right half blue on top; left green, right yellow below.
QImage quadrants()
{
    QImage img(64, 48, QImage::Format_RGB32);
    QPainter p(&img);
    p.fillRect(0, 0, 32, 24, Qt::red);
    p.fillRect(32, 0, 32, 24, Qt::blue);
    p.fillRect(0, 24, 32, 24, Qt::green);
    p.fillRect(32, 24, 32, 24, Qt::yellow);
    return img;
}

bool near(const QColor& a, const QColor& b, int tolerance = 6)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

QString str(const QColor& c)
{
    return QStringLiteral("(%1, %2, %3)").arg(c.red()).arg(c.green()).arg(c.blue());
}

// A white light shining from the camera's side into the scene.
RenderLight frontLight(const QColor& c = Qt::white)
{
    return {-Camera::eye().normalized(), c};
}

// A flat, unshiny material with the given picture.
RenderMaterial matte(const QImage& picture, const void* key = nullptr)
{
    RenderMaterial m;
    m.specular = Qt::black;
    m.texture = picture;
    m.textureKey = key;
    return m;
}

// A shape of size x size x depth units at the origin, turned to face the camera squarely.
QMatrix4x4 facingCamera(float size = 6, float depth = 1)
{
    QMatrix4x4 m;
    m.rotate(-20, 1, 0, 0);
    m.scale(size, size, depth);
    return m;
}

// A red plane facing the camera in a white light; its material keyed by `key`, so that a
// changed picture on it replaces the same texture.
RenderList redPlane(const void* key)
{
    RenderList list;
    list.lights = {frontLight()};
    list.items.push_back({std::make_shared<Mesh>(Meshes::plane()), facingCamera(), matte(solid(Qt::red), key)});
    return list;
}

} // namespace

class TestRenderer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void backgroundFillsTheFrame();
    void texturedShapeShowsItsPicture();
    void pictureIsUprightAndNotMirrored();
    void blackLightsLeaveShapesDark();
    void lightDirectionDecidesTheLitSide();
    void twoSideDrawsBackFaces();
    void singularModelIsSkippedSafely();
    void changedTextureIsUploadedAtNextPaint();
    void bigChangedPictureGoesUpInBands();
    void pictureReplacedWhileItsStorageIsMade();
    void storageMadeAheadServesThePictureOfItsSize();
    void depthKeepsTheNearerShapeInFront();
    void mipLevelsMadeAheadAreUsedWhenTheyFit();
    void firstFramesTakePicturesFromTheirLevel1();
    void severalLightsShowThePictureInItsOwnColours();
    void uploadedPictureLivesInItsTextureOnly();

private:
    QImage draw(const RenderList& list);
    QColor centre(const QImage& img) { return img.pixelColor(img.width() / 2, img.height() / 2); }

    QOffscreenSurface m_surface;
    QOpenGLContext m_context;
    std::unique_ptr<QOpenGLFramebufferObject> m_fbo;
    GlRenderer m_renderer;
};

void TestRenderer::initTestCase()
{
    QSurfaceFormat format;
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    format.setDepthBufferSize(24);
    m_context.setFormat(format);
    QVERIFY(m_context.create());
    m_surface.setFormat(m_context.format());
    m_surface.create();
    QVERIFY(m_context.makeCurrent(&m_surface));
    QOpenGLFramebufferObjectFormat fboFormat;
    fboFormat.setAttachment(QOpenGLFramebufferObject::Depth);
    m_fbo = std::make_unique<QOpenGLFramebufferObject>(FrameSize, fboFormat);
    QVERIFY2(m_renderer.initialize(), qPrintable(m_renderer.errorString()));
}

void TestRenderer::cleanupTestCase()
{
    m_context.makeCurrent(&m_surface);
    m_renderer.release();
    m_fbo.reset();
    m_context.doneCurrent();
}

QImage TestRenderer::draw(const RenderList& list)
{
    m_context.makeCurrent(&m_surface);
    m_fbo->bind();
    m_renderer.render(list, FrameSize);
    m_context.functions()->glFinish();
    QImage img = m_fbo->toImage();
    m_fbo->release();
    return img;
}

void TestRenderer::backgroundFillsTheFrame()
{
    RenderList list;
    list.background = QColor(10, 200, 30);
    list.items.push_back({std::make_shared<Mesh>(Meshes::cube()), facingCamera(0), matte(solid(Qt::red))});
    const QImage img = draw(list);
    for (QPoint p : {QPoint(0, 0), QPoint(319, 239), QPoint(160, 120), QPoint(5, 200)})
        QVERIFY2(near(img.pixelColor(p), list.background, 1), qPrintable(str(img.pixelColor(p))));
}

void TestRenderer::texturedShapeShowsItsPicture()
{
    RenderList list;
    list.lights = {frontLight()};
    const QColor picture(200, 40, 60);
    QMatrix4x4 model = facingCamera();
    list.items.push_back({std::make_shared<Mesh>(Meshes::plane()), model, matte(solid(picture))});
    QImage img = draw(list);
    // Lit head-on by a white light: diffuse x texture x N.L with N.L = 1.
    QVERIFY2(near(centre(img), picture), qPrintable(str(centre(img))));
    QVERIFY(near(img.pixelColor(2, 2), Qt::white, 1)); // background round it

    // The specular highlight adds grey on top.
    list.items[0].material.specular = QColor(0x60, 0x60, 0x60);
    list.items[0].material.shininess = 1;
    img = draw(list);
    const QColor c = centre(img);
    QVERIFY2(c.red() > picture.red() + 20 && c.green() > picture.green() + 20, qPrintable(str(c)));
}

void TestRenderer::pictureIsUprightAndNotMirrored()
{
    RenderList list;
    list.lights = {frontLight()};
    list.items.push_back({std::make_shared<Mesh>(Meshes::plane()), facingCamera(), matte(quadrants())});
    const QImage img = draw(list);
    const int dx = 30, dy = 30, cx = FrameSize.width() / 2, cy = FrameSize.height() / 2;
    QVERIFY2(near(img.pixelColor(cx - dx, cy - dy), Qt::red), qPrintable(str(img.pixelColor(cx - dx, cy - dy))));
    QVERIFY(near(img.pixelColor(cx + dx, cy - dy), Qt::blue));
    QVERIFY(near(img.pixelColor(cx - dx, cy + dy), Qt::green));
    QVERIFY(near(img.pixelColor(cx + dx, cy + dy), Qt::yellow));
}

void TestRenderer::blackLightsLeaveShapesDark()
{
    RenderList list;
    list.lights = {frontLight(Qt::black), {QVector3D(1, 0, 0), Qt::black},
                   {QVector3D(0, 1, 0), Qt::black}, {QVector3D(0, -1, 1), Qt::black}};
    RenderMaterial m = matte(solid(Qt::white));
    m.specular = QColor(0x60, 0x60, 0x60); // the scene's material: shiny, no emission
    for (auto mesh : {Meshes::cube(), Meshes::sphere(), Meshes::roundCube()}) {
        list.items = {{std::make_shared<Mesh>(mesh), facingCamera(5), m}};
        const QImage img = draw(list);
        QVERIFY2(near(centre(img), Qt::black, 2), qPrintable(str(centre(img))));
        QVERIFY(near(img.pixelColor(2, 2), Qt::white, 1));
    }
    // Emission still shows without light.
    list.items[0].material.emissive = QColor(0, 0, 255);
    QVERIFY(near(centre(draw(list)), Qt::blue, 2));
}

void TestRenderer::lightDirectionDecidesTheLitSide()
{
    // A light travelling towards +X comes from the left: the sphere's left side is lit.
    RenderList list;
    list.lights = {{QVector3D(1, 0, 0), Qt::white}};
    list.items.push_back({std::make_shared<Mesh>(Meshes::sphere()), facingCamera(6, 6), matte(solid(Qt::white))});
    const QImage img = draw(list);
    const QColor left = img.pixelColor(FrameSize.width() / 2 - 40, FrameSize.height() / 2);
    const QColor right = img.pixelColor(FrameSize.width() / 2 + 40, FrameSize.height() / 2);
    QVERIFY2(left.red() > 150 && right.red() < 10, qPrintable(str(left) + str(right)));
}

void TestRenderer::twoSideDrawsBackFaces()
{
    RenderList list;
    list.lights = {frontLight()};
    QMatrix4x4 turned = facingCamera();
    turned.rotate(180, 0, 1, 0); // the plane's back now faces the camera
    list.items.push_back({std::make_shared<Mesh>(Meshes::plane()), turned, matte(solid(QColor(30, 60, 220)))});
    QVERIFY2(near(centre(draw(list)), Qt::white, 1), "a one-sided back face must not show");
    list.items[0].twoSide = true;
    const QColor c = centre(draw(list));
    // The back face is lit as a front face would be (its normal turned to the viewer).
    QVERIFY2(near(c, QColor(30, 60, 220)), qPrintable(str(c)));
}

void TestRenderer::singularModelIsSkippedSafely()
{
    RenderList list;
    list.lights = {frontLight()};
    for (float s : {0.0f, 1e-30f}) {
        QMatrix4x4 flat = facingCamera();
        flat.scale(s, s, s);
        QMatrix4x4 nanModel = facingCamera();
        nanModel(0, 0) = std::numeric_limits<float>::quiet_NaN();
        list.items = {{std::make_shared<Mesh>(Meshes::cube()), flat, matte(solid(Qt::red))},
                      {std::make_shared<Mesh>(Meshes::cube()), nanModel, matte(solid(Qt::red))},
                      {std::make_shared<Mesh>(Meshes::disk()), facingCamera(1), matte(solid(Qt::blue))}};
        list.items[2].model.translate(-3, 0, 0);
        list.items[2].model.rotate(90, 1, 0, 0);
        const QImage img = draw(list);
        QVERIFY(near(centre(img), Qt::white, 1));
        // The item after them is still drawn.
        bool blue = false;
        for (int x = 0; x < FrameSize.width() / 2; ++x)
            blue |= near(img.pixelColor(x, FrameSize.height() / 2), Qt::blue, 40);
        QVERIFY(blue);
        QCOMPARE(m_context.functions()->glGetError(), GLenum(GL_NO_ERROR));
    }
}

void TestRenderer::changedTextureIsUploadedAtNextPaint()
{
    static int materialSource; // stands for the material the picture belongs to
    RenderList list = redPlane(&materialSource);
    QVERIFY(near(centre(draw(list)), Qt::red));
    const int uploads = m_renderer.textureUploads();
    draw(list);
    QCOMPARE(m_renderer.textureUploads(), uploads); // kept between frames
    // A new picture arrives while nothing is drawn; the next frame shows it.
    list.items[0].material.texture = solid(Qt::green);
    list.items[0].material.textureVersion = 1;
    QVERIFY(near(centre(draw(list)), Qt::green));
    QCOMPARE(m_renderer.textureUploads(), uploads + 1);
    // A picture bigger than GL allows is scaled down, not refused.
    list.items[0].material.texture = QImage(20000, 10, QImage::Format_RGB32);
    list.items[0].material.texture.fill(Qt::blue);
    list.items[0].material.textureVersion = 2;
    QVERIFY(near(centre(draw(list)), Qt::blue));
}

void TestRenderer::bigChangedPictureGoesUpInBands()
{
    // A picture of several bands replacing a shown one: the old picture stays on screen
    // until the new one is complete, a band per frame; then the new one, with its levels.
    static int materialSource;
    RenderList list = redPlane(&materialSource);
    QVERIFY(near(centre(draw(list)), Qt::red));
    for (QImage::Format format : {QImage::Format_RGB32, QImage::Format_RGBA8888, QImage::Format_Grayscale8}) {
        const int uploads = m_renderer.textureUploads();
        const QColor next = format == QImage::Format_RGB32 ? Qt::green : format == QImage::Format_RGBA8888 ? Qt::blue : Qt::gray;
        QImage big(2048, 1365, QImage::Format_RGB32);
        big.fill(next);
        list.items[0].material.texture = big.convertToFormat(format);
        ++list.items[0].material.textureVersion;
        const qsizetype bands = (2048 * 1365 * 4 + GlRenderer::UploadBandBytes - 1) / GlRenderer::UploadBandBytes;
        int frames = 0;
        QColor shown;
        do {
            shown = centre(draw(list));
            ++frames;
            if (m_renderer.uploadPending())
                QVERIFY2(!near(shown, next), qPrintable(str(shown))); // not the half-made one
        } while (m_renderer.uploadPending() && frames < 100);
        QVERIFY2(frames >= bands, qPrintable(QString::number(frames)));
        QVERIFY2(near(shown, next), qPrintable(str(shown)));
        QCOMPARE(m_renderer.textureUploads(), uploads + 1);
        QCOMPARE(m_context.functions()->glGetError(), GLenum(GL_NO_ERROR));
    }
    // After the first frames the storage of a new chain is made on the storage thread: the
    // two chains above had theirs made there (the third reuses the first one's).
    QCOMPARE(m_renderer.storageMadeAside(), 2);
    // From the third picture of a size on, its bands go into the storage of the texture the
    // one before last had (kept as a spare): what shows is the new picture near and far, from
    // its own large and small levels, never what that storage held before.
    for (const auto& [picture, levels] : {std::pair{QColor(Qt::magenta), QColor(Qt::yellow)},
                                          std::pair{QColor(Qt::cyan), QColor(Qt::darkGreen)},
                                          std::pair{QColor(Qt::white), QColor(Qt::darkBlue)}}) {
        QImage big(2048, 1365, QImage::Format_RGB32);
        big.fill(picture);
        QList<QImage> mipLevels;
        for (QSize size = big.size(); size != QSize(1, 1);) {
            size = QSize(std::max(1, size.width() / 2), std::max(1, size.height() / 2));
            QImage level(size, QImage::Format_RGB32);
            level.fill(size.width() >= 256 ? picture : levels);
            mipLevels << level;
        }
        list.items[0].material.texture = big;
        list.items[0].material.mipLevels = mipLevels;
        ++list.items[0].material.textureVersion;
        list.items[0].model = facingCamera(100); // fills the frame: a large level
        for (int frames = 0; frames < 100 && (frames == 0 || m_renderer.uploadPending()); ++frames)
            draw(list);
        QVERIFY2(near(centre(draw(list)), picture), qPrintable(str(centre(draw(list)))));
        list.items[0].model = facingCamera(0.3f);
        QVERIFY2(near(centre(draw(list)), levels), qPrintable(str(centre(draw(list)))));
    }
    QCOMPARE(m_context.functions()->glGetError(), GLenum(GL_NO_ERROR));
}

void TestRenderer::pictureReplacedWhileItsStorageIsMade()
{
    // A large picture replaced by one of another size in the very frame after it came, while
    // its storage is still being made, and then the renderer released and started again with
    // such a request under way: the last picture shows, and nothing is left in error.
    static int materialSource;
    RenderList list = redPlane(&materialSource);
    for (int i = 0; i < 4; ++i)
        draw(list);
    const int aside = m_renderer.storageMadeAside();
    for (const auto& [size, colour] : {std::pair{QSize(1900, 1300), QColor(Qt::green)},
                                       std::pair{QSize(1700, 1200), QColor(Qt::blue)}}) {
        QImage big(size, QImage::Format_RGB32);
        big.fill(colour);
        list.items[0].material.texture = big;
        ++list.items[0].material.textureVersion;
        draw(list);
    }
    int frames = 0;
    while (m_renderer.uploadPending() && ++frames < 1000)
        draw(list);
    QVERIFY2(near(centre(draw(list)), Qt::blue), qPrintable(str(centre(draw(list)))));
    QCOMPARE(m_renderer.storageMadeAside(), aside + 1); // the green one's was given up unused
    QCOMPARE(m_context.functions()->glGetError(), GLenum(GL_NO_ERROR));

    QImage big(1800, 1100, QImage::Format_RGB32);
    big.fill(Qt::yellow);
    list.items[0].material.texture = big;
    ++list.items[0].material.textureVersion;
    draw(list); // its storage asked for
    m_renderer.release();
    QVERIFY(m_renderer.initialize());
    for (int i = 0; i < 4; ++i)
        draw(list);
    while (m_renderer.uploadPending() && ++frames < 2000)
        draw(list);
    QVERIFY2(near(centre(draw(list)), Qt::yellow), qPrintable(str(centre(draw(list)))));
    QCOMPARE(m_context.functions()->glGetError(), GLenum(GL_NO_ERROR));
}

void TestRenderer::storageMadeAheadServesThePictureOfItsSize()
{
    // Storage made ahead for a size is what the next picture of that size goes into (and no
    // second chain is made for it); a picture of another size gets storage of its own and
    // shows all the same; storage made ahead and never taken goes with a release.
    static int materialSource;
    RenderList list = redPlane(&materialSource);
    for (int i = 0; i < 4; ++i)
        draw(list);
    const auto show = [&](QSize size, const QColor& colour) {
        QImage big(size, QImage::Format_RGB32);
        big.fill(colour);
        list.items[0].material.texture = big;
        ++list.items[0].material.textureVersion;
        draw(list);
        for (int frames = 0; m_renderer.uploadPending() && frames < 1000; ++frames)
            draw(list);
        return centre(draw(list));
    };
    const int aside = m_renderer.storageMadeAside(), taken = m_renderer.storageTakenAhead();
    m_renderer.prepareStorage(QSize(1900, 1300));
    m_renderer.prepareStorage(QSize(1900, 1300)); // asked twice: made once
    QColor shown = show(QSize(1900, 1300), Qt::green);
    QVERIFY2(near(shown, Qt::green), qPrintable(str(shown)));
    QCOMPARE(m_renderer.storageTakenAhead(), taken + 1);
    QCOMPARE(m_renderer.storageMadeAside(), aside + 1);

    m_renderer.prepareStorage(QSize(1700, 1200));
    shown = show(QSize(1600, 1000), Qt::blue);
    QVERIFY2(near(shown, Qt::blue), qPrintable(str(shown)));
    QCOMPARE(m_renderer.storageTakenAhead(), taken + 1);

    m_renderer.prepareStorage(QSize(1800, 1100)); // still under way or unused at the release
    m_renderer.release();
    QVERIFY(m_renderer.initialize());
    for (int i = 0; i < 4; ++i)
        draw(list);
    shown = show(QSize(1800, 1100), Qt::yellow);
    QVERIFY2(near(shown, Qt::yellow), qPrintable(str(shown)));
    QCOMPARE(m_context.functions()->glGetError(), GLenum(GL_NO_ERROR));
}

void TestRenderer::depthKeepsTheNearerShapeInFront()
{
    RenderList list;
    list.lights = {frontLight()};
    QMatrix4x4 nearer = facingCamera(2), farther = facingCamera(4);
    nearer.translate(0, 0, -1);
    // Drawn near first, then far: the depth test must keep the near one.
    list.items.push_back({std::make_shared<Mesh>(Meshes::plane()), nearer, matte(solid(Qt::red))});
    list.items.push_back({std::make_shared<Mesh>(Meshes::plane()), farther, matte(solid(Qt::blue))});
    const QImage img = draw(list);
    QVERIFY(near(centre(img), Qt::red));
    QVERIFY(near(img.pixelColor(FrameSize.width() / 2 + 22, FrameSize.height() / 2), Qt::blue));
}

QTEST_MAIN(TestRenderer)
#include "tst_renderer.moc"

// A far, small picture is drawn from its small mip levels: given levels that fit the picture
// are the ones drawn (green here, unlike the red picture); levels that do not fit are
// ignored and GL makes its own from the picture.
void TestRenderer::mipLevelsMadeAheadAreUsedWhenTheyFit()
{
    QImage base(256, 256, QImage::Format_RGBA8888);
    base.fill(Qt::red);
    QList<QImage> fitting;
    for (int edge = 128; edge >= 1; edge /= 2) {
        QImage level(edge, edge, QImage::Format_RGBA8888);
        level.fill(Qt::green);
        fitting << level;
    }
    RenderList list;
    list.lights = {frontLight()};
    list.items.push_back({std::make_shared<Mesh>(Meshes::plane()), facingCamera(0.3f), matte(base)});
    list.items[0].material.mipLevels = fitting;
    QVERIFY2(near(centre(draw(list)), Qt::green), qPrintable(centre(draw(list)).name()));

    QList<QImage> misfit = fitting;
    misfit.removeLast(); // stops at 2 x 2
    list.items[0].material.mipLevels = misfit;
    list.items[0].material.textureVersion = 1;
    QVERIFY2(near(centre(draw(list)), Qt::red), qPrintable(centre(draw(list)).name()));
}

// A fresh renderer's first frames take a picture with its levels from level 1 down, and the
// picture keeps its pixels; level 0 follows band by band while uploadPending() asks for more
// frames, and only then do the pixels live in the texture alone.
void TestRenderer::firstFramesTakePicturesFromTheirLevel1()
{
    QImage base(32, 32, QImage::Format_RGBX8888);
    base.fill(Qt::red);
    QList<QImage> levels;
    for (int edge = 16; edge >= 1; edge /= 2) {
        QImage level(edge, edge, QImage::Format_RGBX8888);
        level.fill(Qt::green);
        levels << level;
    }
    auto picture = std::make_shared<TexturePicture>(base, levels);
    RenderList list;
    list.lights = {frontLight()};
    list.items.push_back({std::make_shared<Mesh>(Meshes::plane()), facingCamera(), matte(QImage())});
    list.items[0].material.picture = picture;

    m_context.makeCurrent(&m_surface);
    GlRenderer fresh;
    QVERIFY(fresh.initialize());
    const auto drawFresh = [&] {
        m_fbo->bind();
        fresh.render(list, FrameSize);
        m_context.functions()->glFinish();
        const QImage img = m_fbo->toImage();
        m_fbo->release();
        return centre(img);
    };
    // Magnified on the frame, the picture shows its finest level: level 1 at first.
    QColor shown = drawFresh();
    QVERIFY2(near(shown, Qt::green), qPrintable(str(shown)));
    QVERIFY(picture->isHeld());
    QVERIFY(fresh.uploadPending());
    int frames = 1;
    while (fresh.uploadPending() && frames < 100) {
        shown = drawFresh();
        ++frames;
    }
    QVERIFY2(frames < 100, "level 0 never went up");
    QVERIFY2(near(shown, Qt::red), qPrintable(str(shown)));
    QVERIFY(!picture->isHeld());
    QVERIFY(picture->image() == base);
    QCOMPARE(fresh.storageMadeAside(), 1);

    m_context.makeCurrent(&m_surface);
    fresh.release();
    QVERIFY(picture->isHeld());
    QVERIFY(picture->heldImage() == base);
}

// Light beyond full strength does not wash a picture out: two white lights straight on a
// picture show its own colours (the light saturates before it meets the picture).
void TestRenderer::severalLightsShowThePictureInItsOwnColours()
{
    const QColor colour(100, 150, 200);
    RenderList list;
    list.lights = {frontLight(), frontLight()};
    list.items.push_back({std::make_shared<Mesh>(Meshes::plane()), facingCamera(), matte(solid(colour))});
    const QColor seen = centre(draw(list));
    QVERIFY2(near(seen, colour), qPrintable(str(seen)));
}

void TestRenderer::uploadedPictureLivesInItsTextureOnly()
{
    // A lit material's picture: once uploaded (at once, or band by band when big), the CPU
    // pixels are dropped and read back exactly, from any thread state of GL contexts; a
    // picture someone still holds gets its pixels back before its texture goes.
    static int materialSource;
    const auto pattern = [](QSize size, QImage::Format format) {
        QImage img(size, QImage::Format_ARGB32);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                img.setPixel(x, y, qRgba(x * 7, y * 13, (x ^ y) & 255, format == QImage::Format_ARGB32 ? (x + y) & 255 : 255));
        return img.convertToFormat(format);
    };
    RenderList list;
    list.lights = {frontLight()};
    list.items.push_back({std::make_shared<Mesh>(Meshes::plane()), facingCamera(), matte(QImage(), &materialSource)});
    std::shared_ptr<TexturePicture> previous;
    QImage previousPixels;
    for (const QSize size : {QSize(64, 48), QSize(2048, 1365)}) {
        for (QImage::Format format : {QImage::Format_RGB32, QImage::Format_RGBA8888, QImage::Format_ARGB32}) {
            const QString what = QStringLiteral("%1x%2 format %3").arg(size.width()).arg(size.height()).arg(int(format));
            const QImage pixels = pattern(size, format);
            auto picture = std::make_shared<TexturePicture>(pixels, QList<QImage>());
            list.items[0].material.picture = picture;
            ++list.items[0].material.textureVersion;
            int frames = 0;
            do
                draw(list);
            while (m_renderer.uploadPending() && ++frames < 100);
            QVERIFY2(!picture->isHeld() && picture->heldImage().isNull(), qPrintable(what));
            // The renderer keeps no copy once the events after the frame have run (a large
            // picture's memory is let go there, out of the frame).
            QCoreApplication::processEvents();
            QVERIFY2(pixels.isDetached(), qPrintable(what));
            QVERIFY2(picture->image() == pixels, qPrintable(what));
            QCOMPARE(picture->image().format(), format);
            // No context current, or another one: read back all the same, the state left as it was.
            m_context.doneCurrent();
            QVERIFY2(picture->image() == pixels, qPrintable(what));
            QCOMPARE(QOpenGLContext::currentContext(), nullptr);
            // The picture before this one is still held here: it got its pixels back.
            if (previous) {
                QVERIFY2(previous->isHeld(), qPrintable(what));
                QVERIFY2(previous->heldImage() == previousPixels, qPrintable(what));
            }
            previous = picture;
            previousPixels = pixels;
        }
    }
    // The renderer lets go of its textures: the pixels go back to the picture.
    m_context.makeCurrent(&m_surface);
    m_renderer.release();
    QVERIFY(previous->isHeld());
    QVERIFY(previous->heldImage() == previousPixels);
    QVERIFY(m_renderer.initialize());
}
