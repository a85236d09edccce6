#include "platform/render/GlRenderer.h"
#include "platform/render/MipChain.h"
#include "platform/Log.h"

#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFunctions>
#include <QOpenGLFunctions_3_3_Core>
#include <QOpenGLVersionFunctionsFactory>
#include <QOffscreenSurface>
#include <QTimer>
#include <QElapsedTimer>
#include <algorithm>
#include <cmath>

namespace {

// The shader's arrays hold this many lights; the scene's first ones that light something go
// there (GlRenderer::MaxLights).
const char* const VertexShader = R"(#version 330 core
layout(location = 0) in vec3 position;
layout(location = 1) in vec3 normal;
layout(location = 2) in vec2 texcoord;
uniform mat4 model;
uniform mat4 viewProj;
uniform mat3 normalMatrix;
uniform vec3 eye;
uniform vec3 lightDir[MAX_LIGHTS];
uniform vec3 lightColor[MAX_LIGHTS];
uniform int lightCount;
uniform vec4 diffuse;
uniform vec4 specular;
uniform float shininess;
uniform bool twoSide;
out vec2 uv;
out vec3 diffuseFront;
out vec3 highlightFront;
out vec3 diffuseBack;
out vec3 highlightBack;
void light(vec3 n, vec3 v, out vec3 d, out vec3 h) {
    d = vec3(0.0);
    h = vec3(0.0);
    for (int i = 0; i < lightCount; ++i) {
        vec3 l = -lightDir[i];
        float ndl = dot(n, l);
        if (ndl <= 0.0)
            continue;
        float rv = dot(reflect(-l, n), v);
        float s = rv > 0.0 ? pow(rv, shininess) : 0.0;
        d += ndl * lightColor[i];
        h += s * lightColor[i];
    }
    // The light falling on the surface saturates at full strength, as in the classic GL
    // pipeline (lit colour clamped, then the picture modulated): two lights facing a
    // picture show it in its own colours rather than washed to white.
    d = min(d * diffuse.rgb, vec3(1.0));
    h *= specular.rgb;
}
void main() {
    vec4 p = model * vec4(position, 1.0);
    vec3 n = normalMatrix * normal;
    float len = length(n);
    n = len > 1e-20 ? n / len : vec3(0.0, 0.0, -1.0);
    vec3 v = normalize(eye - p.xyz);
    light(n, v, diffuseFront, highlightFront);
    if (twoSide)
        light(-n, v, diffuseBack, highlightBack);
    else {
        diffuseBack = diffuseFront;
        highlightBack = highlightFront;
    }
    uv = texcoord;
    gl_Position = viewProj * p;
}
)";

// lit = emissive + ambient x texture
//       + min(1, sum over lights of diffuse x N.L x colour) x texture
//       + sum over lights of specular x (R.V)^shininess x colour
// The sums over the lights are made per vertex (the meshes are fine enough for it); the
// texture is applied per pixel.
const char* const FragmentShader = R"(#version 330 core
in vec2 uv;
in vec3 diffuseFront;
in vec3 highlightFront;
in vec3 diffuseBack;
in vec3 highlightBack;
uniform vec4 diffuse;
uniform vec4 ambient;
uniform vec4 emissive;
uniform bool lit;
uniform sampler2D picture;
out vec4 fragColor;
void main() {
    vec4 tex = texture(picture, uv);
    if (!lit) {
        fragColor = vec4(diffuse.rgb * tex.rgb, 1.0);
        return;
    }
    bool front = gl_FrontFacing;
    vec3 d = front ? diffuseFront : diffuseBack;
    vec3 h = front ? highlightFront : highlightBack;
    vec3 c = emissive.rgb + ambient.rgb * tex.rgb + d * tex.rgb + h;
    fragColor = vec4(clamp(c, 0.0, 1.0), 1.0);
}
)";

QVector4D rgba(const QColor& c)
{
    return {float(c.redF()), float(c.greenF()), float(c.blueF()), float(c.alphaF())};
}

// det(M) times the inverse transpose of M's upper 3 x 3, with the sign of det(M) taken out
// so that normals keep their side: defined for every matrix, singular ones included.
QMatrix3x3 normalMatrixOf(const QMatrix4x4& m, bool* mirrored)
{
    const QVector3D a = m.column(0).toVector3D(), b = m.column(1).toVector3D(),
                    c = m.column(2).toVector3D();
    const float det = QVector3D::dotProduct(a, QVector3D::crossProduct(b, c));
    const float sign = det < 0 ? -1.f : 1.f;
    *mirrored = det < 0;
    QVector3D cols[3] = {QVector3D::crossProduct(b, c), QVector3D::crossProduct(c, a),
                         QVector3D::crossProduct(a, b)};
    // Bring huge or tiny scales near 1 (only the direction matters).
    float biggest = 0;
    for (const QVector3D& v : cols)
        biggest = std::max({biggest, std::abs(v.x()), std::abs(v.y()), std::abs(v.z())});
    const float norm = biggest > 0 && std::isfinite(biggest) ? sign / biggest : sign;
    QMatrix3x3 n;
    for (int col = 0; col < 3; ++col)
        for (int row = 0; row < 3; ++row)
            n(row, col) = cols[col][row] * norm;
    return n;
}

bool finiteMatrix(const QMatrix4x4& m)
{
    for (int i = 0; i < 16; ++i)
        if (!std::isfinite(m.constData()[i]))
            return false;
    return true;
}

} // namespace

struct GlRenderer::GpuMesh {
    std::weak_ptr<const Mesh> source;
    GLuint vao = 0, vbo = 0, ibo = 0;
    GLsizei count = 0;
    bool used = false;
};

struct GlRenderer::GpuTexture {
    GLuint id = 0;
    qint64 imageKey = 0;
    quint64 version = 0;
    std::shared_ptr<TexturePicture> picture; // whose pixels `id` holds, where it came as one
    bool used = false;
    bool bandedThisFrame = false;
    // A changed picture going up band by band into `pendingId` (0: none), or waiting for
    // the storage it goes into to be made (`awaitedStorage`).
    GLuint pendingId = 0;
    std::shared_ptr<TextureStorageMaker::Storage> awaitedStorage;
    qint64 pendingImageKey = 0;
    quint64 pendingVersion = 0;
    std::shared_ptr<TexturePicture> pendingPicture;
    QList<QImage> pendingLevels; // level 0 first, each in an uploadable format
    int pendingLevel = 0, pendingRow = 0; // where the next band starts
    bool pendingGenerate = false; // no levels came with it: GL makes them at the end
    // The size of the immutable storage of the whole chain (glTexStorage2D) that `id` and
    // `pendingId` have; empty where the levels were defined one by one.
    QSize storage, pendingStorage;

    // Holds its picture from level 1 down (a quarter of the bytes): level 0 follows band by
    // band once the first frames are on the screen.
    bool reduced = false;

    bool hasPending() const { return pendingId || awaitedStorage; }
};

namespace {

// GL's format for a picture's pixels as they stand in memory: RGBA8888 as RGBA, and RGB32
// (0xffRRGGBB words, B G R x in memory) as BGRA, so neither needs converting on the CPU.
GLenum pixelFormatOf(const QImage& img)
{
    switch (img.format()) {
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBX8888: return GL_RGBA;
    case QImage::Format_RGB32: return GL_BGRA;
    default: return 0;
    }
}

// Whether a picture of `size` replacing a shown one goes up band by band: more than one
// band's bytes.
bool goesUpInBands(QSize size)
{
    return qsizetype(size.width()) * size.height() * 4 > GlRenderer::UploadBandBytes;
}

QImage uploadable(const QImage& img)
{
    return pixelFormatOf(img) ? img : img.convertToFormat(QImage::Format_RGBA8888);
}

} // namespace

bool GlRenderer::uploadPending() const
{
    for (const auto& [k, t] : m_textures)
        if (t->hasPending() || t->reduced)
            return true;
    return false;
}

void GlRenderer::uploadBands(GpuTexture& t)
{
    if (t.awaitedStorage) {
        if (!t.awaitedStorage->ready.load(std::memory_order_acquire))
            return; // the old picture stays another frame
        t.pendingId = t.awaitedStorage->id; // the texture is this renderer's from now on
        ++m_storageAside;
        const int maxLevel = t.awaitedStorage->levels - 1;
        t.awaitedStorage.reset();
        m_gl->glBindTexture(GL_TEXTURE_2D, t.pendingId);
        setSampling(maxLevel);
    }
    m_gl->glBindTexture(GL_TEXTURE_2D, t.pendingId);
    m_gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    qsizetype budget = UploadBandBytes;
    while (budget > 0 && t.pendingLevel < t.pendingLevels.size()) {
        const QImage& level = t.pendingLevels[t.pendingLevel];
        const int rows = int(std::clamp<qsizetype>(budget / level.bytesPerLine(), 1, level.height() - t.pendingRow));
        m_gl->glPixelStorei(GL_UNPACK_ROW_LENGTH, level.bytesPerLine() / 4);
        m_gl->glTexSubImage2D(GL_TEXTURE_2D, t.pendingLevel, 0, t.pendingRow, level.width(), rows,
                              pixelFormatOf(level), GL_UNSIGNED_BYTE, level.constScanLine(t.pendingRow));
        budget -= qsizetype(rows) * level.bytesPerLine();
        t.pendingRow += rows;
        if (t.pendingRow >= level.height()) {
            t.pendingRow = 0;
            ++t.pendingLevel;
        }
    }
    m_gl->glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    if (t.pendingLevel < t.pendingLevels.size())
        return;
    if (t.pendingGenerate)
        m_gl->glGenerateMipmap(GL_TEXTURE_2D);
    // Complete: the new texture takes the old one's place; the old one may stay as the spare
    // (not a reduced one: no picture of its size comes in bands).
    deleteTexture(t, !t.reduced);
    t.reduced = false;
    t.id = t.pendingId;
    t.storage = t.pendingStorage;
    t.imageKey = t.pendingImageKey;
    t.version = t.pendingVersion;
    t.picture = std::move(t.pendingPicture);
    t.pendingId = 0;
    t.pendingLevels.clear();
    moveOut(t);
    ++m_uploads;
    qCDebug(lcRender) << "texture uploaded in bands";
}

GlRenderer::GlRenderer() = default;

GlRenderer::~GlRenderer()
{
    // GL objects can only go with their context current; without it they go with the context.
    if (m_gl && QOpenGLContext::currentContext() == m_context) {
        release();
        return;
    }
    // Without the context nothing can be read back: pictures whose pixels went to a texture
    // here are left without them.
    for (auto& [k, t] : m_textures)
        if (t->picture)
            t->picture->lose(this);
}

bool GlRenderer::initialize()
{
    m_error.clear();
    QOpenGLContext* ctx = QOpenGLContext::currentContext();
    if (!ctx) {
        m_error = QStringLiteral("no current GL context");
        return false;
    }
    m_gl = QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_3_3_Core>(ctx);
    if (!m_gl || !m_gl->initializeOpenGLFunctions()) {
        m_gl = nullptr;
        m_error = QStringLiteral("the GL context offers no OpenGL 3.3 core functions");
        return false;
    }
    auto program = std::make_unique<QOpenGLShaderProgram>();
    // The light count goes into the vertex shader as a macro after its version line.
    QByteArray vertexSource(VertexShader);
    vertexSource.insert(vertexSource.indexOf('\n') + 1, QByteArray("#define MAX_LIGHTS ") + QByteArray::number(MaxLights) + '\n');
    // Cacheable: the linked program is kept on disk by Qt and taken from there at later
    // starts (about 1 ms against 5 to 8 ms for compiling and linking under llvmpipe).
    if (!program->addCacheableShaderFromSourceCode(QOpenGLShader::Vertex, vertexSource)
        || !program->addCacheableShaderFromSourceCode(QOpenGLShader::Fragment, FragmentShader)
        || !program->link()) {
        m_error = program->log();
        qCWarning(lcRender) << "shaders:" << m_error;
        return false;
    }
    m_program = std::move(program);
    m_context = ctx;
    m_surface = ctx->surface();
    const bool storage = ctx->format().version() >= qMakePair(4, 2) || ctx->hasExtension("GL_ARB_texture_storage");
    m_texStorage = storage ? ctx->extraFunctions() : nullptr;
    m_storageMaker.reset();
    m_storageAhead.reset();
    m_framesDrawn = 0;
    m_gl->glGetIntegerv(GL_MAX_TEXTURE_SIZE, &m_maxTextureSize);
    auto loc = [&](const char* name) { return m_program->uniformLocation(name); };
    m_loc = {loc("model"), loc("viewProj"), loc("normalMatrix"), loc("eye"), loc("lightDir"),
             loc("lightColor"), loc("lightCount"), loc("diffuse"), loc("ambient"),
             loc("emissive"), loc("specular"), loc("shininess"), loc("lit"), loc("twoSide"),
             loc("picture")};

    const quint32 white = 0xFFFFFFFFu;
    m_gl->glGenTextures(1, &m_white);
    m_gl->glBindTexture(GL_TEXTURE_2D, m_white);
    m_gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, &white);
    m_gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    m_gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    return true;
}

GlRenderer::GpuMesh* GlRenderer::meshFor(const std::shared_ptr<const Mesh>& mesh)
{
    auto& slot = m_meshes[mesh.get()];
    if (slot && slot->source.lock() == mesh) {
        slot->used = true;
        return slot.get();
    }
    if (slot) // the address came back with another mesh
        freeMesh(*slot);
    slot = std::make_unique<GpuMesh>();
    slot->source = mesh;
    slot->used = true;
    std::vector<float> interleaved;
    interleaved.reserve(mesh->positions.size() * 8);
    for (size_t i = 0; i < mesh->positions.size(); ++i) {
        const QVector3D p = mesh->positions[i], n = mesh->normals[i];
        const QVector2D t = mesh->texcoords[i];
        interleaved.insert(interleaved.end(), {p.x(), p.y(), p.z(), n.x(), n.y(), n.z(), t.x(), t.y()});
    }
    m_gl->glGenVertexArrays(1, &slot->vao);
    m_gl->glBindVertexArray(slot->vao);
    m_gl->glGenBuffers(1, &slot->vbo);
    m_gl->glBindBuffer(GL_ARRAY_BUFFER, slot->vbo);
    m_gl->glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(interleaved.size() * sizeof(float)),
                       interleaved.data(), GL_STATIC_DRAW);
    m_gl->glGenBuffers(1, &slot->ibo);
    m_gl->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, slot->ibo);
    m_gl->glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(mesh->indices.size() * sizeof(uint32_t)),
                       mesh->indices.data(), GL_STATIC_DRAW);
    const GLsizei stride = 8 * sizeof(float);
    m_gl->glEnableVertexAttribArray(0);
    m_gl->glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
    m_gl->glEnableVertexAttribArray(1);
    m_gl->glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(3 * sizeof(float)));
    m_gl->glEnableVertexAttribArray(2);
    m_gl->glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(6 * sizeof(float)));
    m_gl->glBindVertexArray(0);
    slot->count = GLsizei(mesh->indices.size());
    return slot.get();
}

unsigned GlRenderer::textureFor(const RenderMaterial& material)
{
    TexturePicture* picture = material.picture.get();
    if (!picture && material.texture.isNull())
        return m_white;
    const qint64 imageKey = picture ? qint64(quintptr(picture)) : material.texture.cacheKey();
    const void* key = material.textureKey ? material.textureKey : reinterpret_cast<const void*>(quintptr(imageKey));
    auto& slot = m_textures[key];
    bool banded = false;
    if (!slot) {
        slot = std::make_unique<GpuTexture>();
        m_gl->glGenTextures(1, &slot->id);
    } else if (slot->imageKey == imageKey && slot->version == material.textureVersion) {
        slot->used = true;
        if (slot->reduced)
            completeReduced(*slot, material);
        return slot->id;
    } else if (slot->hasPending() && slot->pendingImageKey == imageKey && slot->pendingVersion == material.textureVersion) {
        slot->used = true;
        if (!slot->bandedThisFrame) {
            slot->bandedThisFrame = true;
            uploadBands(*slot);
        }
        return slot->id; // the old picture until the new one is complete
    } else {
        // A picture of more than one band replaces a shown one: band by band.
        banded = goesUpInBands(picture ? picture->size() : material.texture.size());
    }
    if (slot->hasPending()) // a picture that was still going up is replaced before it was shown
        dropPending(*slot);
    slot->used = true;

    // The pixels: the picture's own while it holds them, else read back from where they went.
    QImage image = picture ? (picture->isHeld() ? picture->heldImage() : picture->image()) : material.texture;
    const QList<QImage> mipLevels = picture ? picture->mipLevels() : material.mipLevels;
    if (image.isNull()) // a picture that could not be read back
        return m_white;
    if (!banded) {
        deleteTexture(*slot); // the picture it held goes back to its material first
        m_gl->glGenTextures(1, &slot->id);
        slot->imageKey = imageKey;
        slot->version = material.textureVersion;
        slot->picture = material.picture;
    }

    const int maxSize = m_maxTextureSize;
    bool levelsFit = !mipLevels.isEmpty();
    bool scaled = false;
    if (image.width() > maxSize || image.height() > maxSize) {
        image = image.scaled(maxSize, maxSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        levelsFit = false;
        scaled = true;
    }
    image = uploadable(image);
    // Levels made ahead are used when each is half the one before, down to 1 x 1.
    QSize expected = image.size();
    for (const QImage& level : mipLevels) {
        expected = nextMipSize(expected);
        if (level.size() != expected || !pixelFormatOf(level))
            levelsFit = false;
    }
    levelsFit = levelsFit && expected == QSize(1, 1);
    if (banded) {
        beginBands(*slot, image, levelsFit ? mipLevels : QList<QImage>(), imageKey, material.textureVersion,
                   scaled ? nullptr : material.picture);
        return slot->id;
    }
    // In the view's first frames a picture with its levels made ahead goes up from level 1:
    // a shape standing small on the screen samples no finer level, and allocating and
    // filling a whole 640 x 480 chain cost about 2 ms of the first frame per picture under
    // a software rasteriser. Level 0 follows band by band after those frames, its storage
    // made on the storage thread (completeReduced()).
    // Its picture keeps its pixels until level 0 is in as well.
    QList<QImage> levels = levelsFit ? mipLevels : QList<QImage>();
    slot->reduced = false;
    if (m_texStorage && m_framesDrawn < StorageMakerAfterFrames && levels.size() >= 2 && !scaled
        && (!picture || picture->isHeld())) {
        image = levels.takeFirst();
        slot->reduced = true;
    }
    // Rows go up in picture order: texture row 0 is the picture's top row, as the meshes'
    // texture coordinates expect (v = 0 at the top).
    m_gl->glBindTexture(GL_TEXTURE_2D, slot->id);
    m_gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    if (m_texStorage) {
        // The whole chain's storage in one call, then each level's pixels into it.
        m_texStorage->glTexStorage2D(GL_TEXTURE_2D, mipLevelCount(image.size()), GL_RGBA8, image.width(),
                                     image.height());
        slot->storage = image.size();
    }
    const auto upload = [this](int level, const QImage& img) {
        m_gl->glPixelStorei(GL_UNPACK_ROW_LENGTH, img.bytesPerLine() / 4);
        if (m_texStorage)
            m_gl->glTexSubImage2D(GL_TEXTURE_2D, level, 0, 0, img.width(), img.height(), pixelFormatOf(img),
                                  GL_UNSIGNED_BYTE, img.constBits());
        else
            m_gl->glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, img.width(), img.height(), 0, pixelFormatOf(img),
                               GL_UNSIGNED_BYTE, img.constBits());
    };
    upload(0, image);
    for (int i = 0; i < levels.size(); ++i)
        upload(i + 1, levels[i]);
    m_gl->glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    if (!levelsFit)
        m_gl->glGenerateMipmap(GL_TEXTURE_2D); // a new texture: up to its last level
    setSampling(mipLevelCount(image.size()) - 1);
    if (scaled)
        slot->picture.reset(); // the texture is not the picture's own pixels: they stay where they are
    if (!slot->reduced)
        moveOut(*slot);
    ++m_uploads;
    qCDebug(lcRender) << "texture uploaded" << image.size();
    return slot->id;
}

void GlRenderer::beginBands(GpuTexture& t, const QImage& image, const QList<QImage>& levels, qint64 imageKey,
                            quint64 version, std::shared_ptr<TexturePicture> picture)
{
    // Storage for every level now, the pixels a band per frame from the next frame on.
    const bool reuse = m_texStorage && m_spare.id && m_spare.size == image.size();
    t.pendingImageKey = imageKey;
    t.pendingVersion = version;
    t.pendingPicture = std::move(picture);
    t.pendingLevels = {image};
    t.pendingLevels += levels;
    t.pendingGenerate = levels.isEmpty();
    t.pendingLevel = t.pendingRow = 0;
    const int lastLevel = mipLevelCount(image.size()) - 1;
    t.pendingStorage = m_texStorage ? image.size() : QSize();
    if (reuse) {
        // The spare has storage of this size for the whole chain already; every level is
        // written over band by band.
        t.pendingId = m_spare.id;
        m_spare = {};
    } else {
        dropSpare(); // one of another size: it would only hold memory
        if (m_storageAhead && m_storageAhead->size == image.size()) {
            // Its storage was made ahead, while the show waited for this change.
            t.awaitedStorage = std::move(m_storageAhead);
            ++m_storageTakenAhead;
        } else if (m_texStorage && m_storageMaker) {
            // Storage for the whole chain, made on the maker's thread; the bands start once
            // it is there.
            t.awaitedStorage = m_storageMaker->make(image.size(), lastLevel + 1);
        } else {
            m_gl->glGenTextures(1, &t.pendingId);
            m_gl->glBindTexture(GL_TEXTURE_2D, t.pendingId);
            if (m_texStorage) {
                // Immutable storage for the whole chain in one call: about a tenth of the
                // time that defining each level takes under a software rasteriser, which
                // clears them.
                m_texStorage->glTexStorage2D(GL_TEXTURE_2D, lastLevel + 1, GL_RGBA8, image.width(), image.height());
            } else {
                QSize size = image.size();
                for (int level = 0; level <= (levels.isEmpty() ? 0 : lastLevel); ++level, size = nextMipSize(size))
                    m_gl->glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, size.width(), size.height(), 0, GL_RGBA,
                                       GL_UNSIGNED_BYTE, nullptr);
            }
        }
    }
    if (t.pendingId) {
        m_gl->glBindTexture(GL_TEXTURE_2D, t.pendingId);
        setSampling(lastLevel);
    }
    // The bands start at the next frame: the frame of the change itself carries no copy
    // (it is often the dearest of a slide change, with the tick's own work beside it).
    t.bandedThisFrame = true;
}

void GlRenderer::prepareStorage(QSize size)
{
    // Only a picture that goes up in bands takes made storage; one larger than GL's limit is
    // scaled to another size first.
    if (!m_texStorage || !m_storageMaker || size.isEmpty() || size.width() > m_maxTextureSize
        || size.height() > m_maxTextureSize || !goesUpInBands(size))
        return;
    if ((m_spare.id && m_spare.size == size) || (m_storageAhead && m_storageAhead->size == size))
        return;
    if (m_storageAhead)
        m_storageMaker->discard(std::move(m_storageAhead));
    dropSpare(); // the next change would let it go anyway: not two chains held at once
    m_storageAhead = m_storageMaker->make(size, mipLevelCount(size));
    qCDebug(lcRender) << "texture storage made ahead" << size;
}

void GlRenderer::completeReduced(GpuTexture& t, const RenderMaterial& material)
{
    if (t.hasPending()) {
        if (!t.bandedThisFrame) {
            t.bandedThisFrame = true;
            uploadBands(t);
        }
        return;
    }
    // After the first frames, one picture at a time: each costs a band's copy in a frame.
    if (m_framesDrawn < StorageMakerAfterFrames)
        return;
    for (const auto& [k, other] : m_textures)
        if (other->reduced && other->hasPending())
            return;
    const TexturePicture* picture = material.picture.get();
    if (picture && !picture->isHeld()) {
        t.reduced = false; // its pixels went elsewhere: it stays as it is
        return;
    }
    const QImage image = uploadable(picture ? picture->heldImage() : material.texture);
    beginBands(t, image, picture ? picture->mipLevels() : material.mipLevels, t.imageKey, t.version, t.picture);
}

void GlRenderer::moveOut(GpuTexture& t)
{
    if (!t.picture || !t.picture->isHeld())
        return;
    const bool bgra = t.picture->format() == QImage::Format_RGB32;
    GpuTexture* texture = &t;
    // The pixels are let go once the frame is out, not in it: freeing a large picture's
    // memory (its pages unmapped) cost the frame that completes it 1 to 2 ms.
    QImage image = t.picture->heldImage();
    QList<QImage> levels = t.picture->mipLevels();
    t.picture->moveOut(this, [this, texture, bgra] { return readBack(*texture, bgra); });
    if (image.sizeInBytes() > UploadBandBytes)
        QTimer::singleShot(0, [image = std::move(image), levels = std::move(levels)] {});
}

void GlRenderer::deleteTexture(GpuTexture& t, bool keepAsSpare)
{
    // While its material still shows the picture (someone besides this texture holds it),
    // the pixels go back to it first.
    if (t.picture && t.picture.use_count() > 1)
        t.picture->moveBack(this);
    t.picture.reset();
    if (t.id && keepAsSpare && t.storage.isValid() && !m_spare.id) {
        m_spare = {t.id, t.storage};
        qCDebug(lcRender) << "texture kept as the spare" << t.storage;
    } else if (t.id) {
        m_gl->glDeleteTextures(1, &t.id);
    }
    t.id = 0;
    t.storage = QSize();
}

void GlRenderer::setSampling(int maxLevel)
{
    m_gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, maxLevel);
    m_gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
    m_gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    m_gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    m_gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

void GlRenderer::dropPending(GpuTexture& t)
{
    if (t.pendingId)
        m_gl->glDeleteTextures(1, &t.pendingId);
    t.pendingId = 0;
    if (t.awaitedStorage && m_storageMaker)
        m_storageMaker->discard(std::move(t.awaitedStorage));
    t.awaitedStorage.reset();
    t.pendingLevels.clear();
    t.pendingPicture.reset();
}

void GlRenderer::dropSpare()
{
    if (m_spare.id && m_storageMaker)
        m_storageMaker->deleteTexture(m_spare.id); // off the frame
    else if (m_spare.id)
        m_gl->glDeleteTextures(1, &m_spare.id);
    m_spare = {};
}

QImage GlRenderer::readBack(const GpuTexture& t, bool bgra)
{
    if (!m_gl || !m_context || !t.id || !t.picture)
        return {};
    QOpenGLContext* previous = QOpenGLContext::currentContext();
    QSurface* previousSurface = previous ? previous->surface() : nullptr;
    if (previous != m_context && !m_context->makeCurrent(m_surface)) {
        // The surface it drew on is gone: any surface of the same format will do.
        if (!m_offscreen) {
            m_offscreen = std::make_unique<QOffscreenSurface>();
            m_offscreen->setFormat(m_context->format());
            m_offscreen->create();
        }
        if (!m_context->makeCurrent(m_offscreen.get()))
            return {};
    }
    QImage image(t.picture->size(), bgra ? QImage::Format_RGB32 : QImage::Format_RGBA8888);
    if (!image.isNull()) {
        while (m_gl->glGetError() != GL_NO_ERROR) {
        }
        GLint bound = 0;
        m_gl->glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        m_gl->glBindTexture(GL_TEXTURE_2D, t.id);
        m_gl->glPixelStorei(GL_PACK_ALIGNMENT, 4);
        m_gl->glPixelStorei(GL_PACK_ROW_LENGTH, int(image.bytesPerLine() / 4));
        m_gl->glGetTexImage(GL_TEXTURE_2D, 0, bgra ? GL_BGRA : GL_RGBA, GL_UNSIGNED_BYTE, image.bits());
        m_gl->glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        m_gl->glBindTexture(GL_TEXTURE_2D, GLuint(bound));
        if (m_gl->glGetError() != GL_NO_ERROR) // (errors before this one were drained below)
            image = QImage();
    }
    if (previous != m_context) {
        if (previous)
            previous->makeCurrent(previousSurface);
        else
            m_context->doneCurrent();
    }
    return image;
}

void GlRenderer::render(const RenderList& list, const QSize& pixelSize)
{
    QOpenGLContext* ctx = QOpenGLContext::currentContext();
    if (!ctx)
        return;
    QOpenGLFunctions* f = ctx->functions();
    f->glViewport(0, 0, std::max(pixelSize.width(), 1), std::max(pixelSize.height(), 1));
    const QColor bg = list.background;
    f->glClearColor(float(bg.redF()), float(bg.greenF()), float(bg.blueF()), 1.0f);
    f->glClearDepthf(1.0f);
    f->glDepthMask(GL_TRUE);
    f->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (!isReady())
        return;

    for (auto& [k, m] : m_meshes)
        m->used = false;
    for (auto& [k, t] : m_textures)
        t->used = t->bandedThisFrame = false;

    m_gl->glEnable(GL_DEPTH_TEST);
    m_gl->glDepthFunc(GL_LESS);
    m_gl->glDisable(GL_BLEND);
    m_gl->glEnable(GL_MULTISAMPLE);
    m_program->bind();
    m_program->setUniformValue(m_loc.viewProj, Camera::viewProjection(QSizeF(pixelSize)));
    m_program->setUniformValue(m_loc.eye, Camera::eye());
    QVector3D dirs[MaxLights];
    QVector3D colors[MaxLights];
    // Only the lights that light something go to the shader (a black light adds nothing).
    int lights = 0;
    for (size_t i = 0; i < std::min<size_t>(list.lights.size(), MaxLights); ++i) {
        const QVector3D d = list.lights[i].direction;
        const QColor c = list.lights[i].color;
        const bool finite = std::isfinite(d.x()) && std::isfinite(d.y()) && std::isfinite(d.z());
        if (d.isNull() || !finite || (c.red() == 0 && c.green() == 0 && c.blue() == 0))
            continue;
        dirs[lights] = d.normalized();
        colors[lights] = QVector3D(float(c.redF()), float(c.greenF()), float(c.blueF()));
        ++lights;
    }
    m_program->setUniformValueArray(m_loc.lightDir, dirs, MaxLights);
    m_program->setUniformValueArray(m_loc.lightColor, colors, MaxLights);
    m_program->setUniformValue(m_loc.lightCount, lights);
    m_program->setUniformValue(m_loc.texture, 0);
    m_gl->glActiveTexture(GL_TEXTURE0);

    for (const RenderItem& item : list.items) {
        if (!item.mesh || item.mesh->isEmpty() || !finiteMatrix(item.model))
            continue;
        GpuMesh* mesh = meshFor(item.mesh);
        bool mirrored = false;
        const QMatrix3x3 normalMatrix = normalMatrixOf(item.model, &mirrored);
        m_program->setUniformValue(m_loc.model, item.model);
        m_program->setUniformValue(m_loc.normalMatrix, normalMatrix);
        const RenderMaterial& mat = item.material;
        m_program->setUniformValue(m_loc.diffuse, rgba(mat.diffuse));
        m_program->setUniformValue(m_loc.ambient, rgba(mat.ambient));
        m_program->setUniformValue(m_loc.emissive, rgba(mat.emissive));
        m_program->setUniformValue(m_loc.specular, rgba(mat.specular));
        m_program->setUniformValue(m_loc.shininess, std::max(mat.shininess, 0.0f));
        m_program->setUniformValue(m_loc.lit, mat.lit);
        m_program->setUniformValue(m_loc.twoSide, item.twoSide);
        if (item.twoSide && !item.mesh->closed) {
            m_gl->glDisable(GL_CULL_FACE);
        } else {
            m_gl->glEnable(GL_CULL_FACE);
            m_gl->glCullFace(GL_BACK);
        }
        // A mirroring matrix turns the winding round.
        m_gl->glFrontFace(mirrored ? GL_CW : GL_CCW);
        m_gl->glBindTexture(GL_TEXTURE_2D, textureFor(mat));
        m_gl->glBindVertexArray(mesh->vao);
        m_gl->glDrawElements(GL_TRIANGLES, mesh->count, GL_UNSIGNED_INT, nullptr);
    }
    m_gl->glBindVertexArray(0);
    m_gl->glFrontFace(GL_CCW);
    m_gl->glDisable(GL_CULL_FACE);
    m_program->release();
    prune();
    // The storage thread starts after the first frames, off the program's start: its context
    // costs a few milliseconds that the first frame need not wait for.
    if (++m_framesDrawn == StorageMakerAfterFrames && m_texStorage && !m_storageMaker) {
        QElapsedTimer clock;
        clock.start();
        m_storageMaker = TextureStorageMaker::create(ctx);
        qCDebug(lcRender) << "texture storage thread" << (m_storageMaker ? "started in" : "not started after")
                          << clock.nsecsElapsed() / 1000 << "us";
    }
}

void GlRenderer::freeMesh(GpuMesh& mesh)
{
    m_gl->glDeleteVertexArrays(1, &mesh.vao);
    m_gl->glDeleteBuffers(1, &mesh.vbo);
    m_gl->glDeleteBuffers(1, &mesh.ibo);
    mesh.vao = mesh.vbo = mesh.ibo = 0;
}

void GlRenderer::prune()
{
    for (auto it = m_meshes.begin(); it != m_meshes.end();) {
        if (!it->second->used && it->second->source.expired()) {
            freeMesh(*it->second);
            it = m_meshes.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = m_textures.begin(); it != m_textures.end();) {
        if (!it->second->used) {
            deleteTexture(*it->second);
            dropPending(*it->second);
            it = m_textures.erase(it);
        } else {
            ++it;
        }
    }
}

void GlRenderer::release()
{
    if (m_gl) {
        for (auto& [k, m] : m_meshes)
            freeMesh(*m);
        for (auto& [k, t] : m_textures) {
            deleteTexture(*t);
            dropPending(*t);
        }
        if (m_white)
            m_gl->glDeleteTextures(1, &m_white);
        dropSpare();
    }
    if (m_storageAhead && m_storageMaker)
        m_storageMaker->discard(std::move(m_storageAhead));
    m_storageAhead.reset();
    m_storageMaker.reset(); // after the discards above: it deletes those textures as it ends
    m_spare = {};
    m_meshes.clear();
    m_textures.clear();
    m_white = 0;
    m_program.reset();
    m_gl = nullptr;
    m_context = nullptr;
    m_surface = nullptr;
    m_texStorage = nullptr;
    m_offscreen.reset();
}
