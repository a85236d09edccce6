#pragma once
// Draws a RenderList with OpenGL 3.3 core: Phong lighting with up to MaxLights directional lights,
// mipmapped textures uploaded at paint time from the materials' CPU-side pictures, both
// faces where an item is two-sided.
//
// A lit material's picture (RenderMaterial::picture) lives in its texture only once uploaded:
// the renderer takes the CPU pixels off it and reads them back from the texture when they are
// asked for, and gives them back to the picture before that texture goes (a changed picture,
// a texture no longer drawn, release()) while its material still shows it.
//
// A changed picture bigger than one band (UploadBandBytes) is not uploaded in one frame:
// its rows and levels go into a new texture a band per frame, from the frame after the
// change on, while the old picture is still drawn, and the new texture takes the old one's
// place once complete. Its storage is made on a thread of its own (TextureStorageMaker)
// where the context allows, so that no frame pays for the allocation. The owner keeps
// drawing frames while uploadPending() (the picture of a slide change costs no frame more
// than a band's copy). The texture it replaces is kept as a spare for the next picture of
// its size, so that a slide show's pictures reuse two textures' storage in turn.
//
// In a renderer's first frames (before the storage thread starts) a picture that comes
// with its levels goes up from level 1 down, a quarter of the bytes; its level 0 follows
// band by band after those frames, and uploadPending() asks for frames until it is in. The
// picture keeps its CPU pixels until then.
//
// Every call needs the GL context current (the 3D form's paint and its context's
// aboutToBeDestroyed are where they happen). GPU meshes and textures are kept between frames
// and dropped when their mesh or picture is gone.
#include <QHash>
#include <QOpenGLShaderProgram>
#include <QSize>
#include <memory>
#include <unordered_map>

#include "platform/render/RenderList.h"
#include "platform/render/TextureStorageMaker.h"

class QOffscreenSurface;
class QOpenGLContext;
class QOpenGLExtraFunctions;
class QOpenGLFunctions_3_3_Core;
class QSurface;

class GlRenderer {
public:
    // Directional lights the shader takes; further lights of a scene are not drawn.
    static constexpr int MaxLights = 4;

    GlRenderer();
    ~GlRenderer();
    GlRenderer(const GlRenderer&) = delete;
    GlRenderer& operator=(const GlRenderer&) = delete;

    // Compiles the shaders. False when the current context offers no 3.3 core functions or
    // the shaders do not build (errorString() says why); render() then only clears.
    bool initialize();
    bool isReady() const { return m_gl != nullptr && m_program != nullptr; }
    QString errorString() const { return m_error; }

    // Draws into the bound framebuffer of `pixelSize` pixels.
    void render(const RenderList& list, const QSize& pixelSize);

    // Frees every GL object; call with the context current, before it goes.
    void release();

    // Bytes of picture copied into GL per frame for a changed picture, at most (about 2 ms
    // of copying under a software rasteriser).
    static constexpr qsizetype UploadBandBytes = 2 * 1024 * 1024;
    // Whether a changed picture is still going up band by band: draw another frame.
    bool uploadPending() const;

    // A picture of `size` is expected (the slide show's next, decoded ahead): where it would
    // go up band by band and no spare of its size is kept, its texture storage is made now
    // on the storage thread, so that the slide change showing it does not make it beside its
    // own frames. At most one is made ahead; a spare of another size is let go for it.
    void prepareStorage(QSize size);

    // Figures for tests and the bench.
    int textureUploads() const { return m_uploads; }
    int storageMadeAside() const { return m_storageAside; } // chains whose storage the thread made
    int storageTakenAhead() const { return m_storageTakenAhead; } // of those, made by prepareStorage()
    int cachedTextures() const { return int(m_textures.size()); }
    int cachedMeshes() const { return int(m_meshes.size()); }

private:
    struct GpuMesh;
    struct GpuTexture;
    GpuMesh* meshFor(const std::shared_ptr<const Mesh>& mesh);
    unsigned textureFor(const RenderMaterial& material);
    // Sets `texture` up to take `image` band by band from the next frame on, with `levels`
    // where they are its whole chain (else none: GL makes them once the bands are in).
    void beginBands(GpuTexture& texture, const QImage& image, const QList<QImage>& levels, qint64 imageKey,
                    quint64 version, std::shared_ptr<TexturePicture> picture);
    void uploadBands(GpuTexture& texture); // the next bands of its pending picture
    // A texture drawn from its level 1 down: starts or goes on with its level 0.
    void completeReduced(GpuTexture& texture, const RenderMaterial& material);
    void moveOut(GpuTexture& texture); // its picture's CPU pixels are dropped: the texture has them
    // Its shown texture goes, its picture given back first; with keepAsSpare, a texture with
    // immutable storage becomes the spare if there is none.
    void deleteTexture(GpuTexture& texture, bool keepAsSpare = false);
    void dropSpare();
    void dropPending(GpuTexture& texture); // a picture still going up, given up
    void setSampling(int maxLevel); // of the bound texture: mipmapped, clamped at the edges
    QImage readBack(const GpuTexture& texture, bool bgra); // level 0, the picture's size
    void freeMesh(GpuMesh& mesh); // its vertex array and buffers
    void prune();

    QOpenGLFunctions_3_3_Core* m_gl = nullptr;
    QOpenGLContext* m_context = nullptr; // the one initialize() ran in, and its surface then
    QSurface* m_surface = nullptr;
    QOpenGLExtraFunctions* m_texStorage = nullptr; // set when the context has glTexStorage2D
    std::unique_ptr<QOffscreenSurface> m_offscreen; // for reading back once that surface is gone
    // Makes new large textures' storage off the frame, where the context can share textures.
    std::unique_ptr<TextureStorageMaker> m_storageMaker;
    static constexpr int StorageMakerAfterFrames = 3;
    int m_framesDrawn = 0; // since initialize()
    std::unique_ptr<QOpenGLShaderProgram> m_program;
    std::unordered_map<const Mesh*, std::unique_ptr<GpuMesh>> m_meshes;
    std::unordered_map<const void*, std::unique_ptr<GpuTexture>> m_textures;
    unsigned m_white = 0; // 1 x 1 white texture for untextured materials
    // A replaced picture's texture kept for the next picture of the same size, whose bands
    // then go into its storage: allocating storage for a 2048 x 1365 chain cost 6 to 13 ms
    // of a frame under llvmpipe (fresh pages, cleared), writing a band into kept storage
    // about 0.5 ms. At most one is kept; one of another size is dropped.
    struct Spare {
        unsigned id = 0;
        QSize size;
    } m_spare;
    std::shared_ptr<TextureStorageMaker::Storage> m_storageAhead; // see prepareStorage()
    int m_maxTextureSize = 4096;
    int m_uploads = 0;
    int m_storageAside = 0;
    int m_storageTakenAhead = 0;
    QString m_error;
    struct Locations {
        int model, viewProj, normalMatrix, eye, lightDir, lightColor, lightCount, diffuse,
            ambient, emissive, specular, shininess, lit, twoSide, texture;
    } m_loc{};
};
