#include "platform/render/TextureStorageMaker.h"

#include "platform/Log.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QThread>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#endif

std::unique_ptr<TextureStorageMaker> TextureStorageMaker::create(QOpenGLContext* share)
{
    if (!share || QOpenGLContext::currentContext() != share)
        return nullptr;
    std::unique_ptr<TextureStorageMaker> maker(new TextureStorageMaker);
    maker->m_surface = std::make_unique<QOffscreenSurface>(share->screen());
    maker->m_surface->setFormat(share->format());
    maker->m_surface->create();
    auto context = std::make_unique<QOpenGLContext>();
    context->setFormat(share->format());
    context->setScreen(share->screen());
    context->setShareContext(share);
    QSurface* const shareSurface = share->surface();
    if (!maker->m_surface->isValid() || !context->create() || !QOpenGLContext::areSharing(context.get(), share)) {
        if (QOpenGLContext::currentContext() != share)
            share->makeCurrent(shareSurface);
        qCDebug(lcRender) << "no context sharing textures: storage is made in the frame";
        return nullptr;
    }
    // Should creating it have left another context current, the caller's is made current again.
    if (QOpenGLContext::currentContext() != share)
        share->makeCurrent(shareSurface);

    // The thread makes the context current and says whether it could.
    std::mutex startMutex;
    std::condition_variable started;
    int startResult = 0; // 0 waiting, 1 running, -1 failed
    maker->m_context = context.release();
    maker->m_thread = QThread::create([m = maker.get(), &startMutex, &started, &startResult] {
#ifdef Q_OS_LINUX
        // A low priority, as the imaging worker's: the frames' rasteriser threads come first,
        // and the old picture stays on screen a little longer instead.
        setpriority(PRIO_PROCESS, 0, 10); // 0: the calling thread
#endif
        const bool current = m->m_context->makeCurrent(m->m_surface.get());
        {
            // Told under the lock: once it is let go, the waiting creator may return and the
            // mutex and condition go with its frame.
            std::lock_guard lock(startMutex);
            startResult = current ? 1 : -1;
            started.notify_one();
        }
        if (current)
            m->run();
        m->m_context->doneCurrent();
        delete m->m_context; // on its own thread
        m->m_context = nullptr;
    });
    maker->m_context->moveToThread(maker->m_thread);
    maker->m_thread->start();
    std::unique_lock lock(startMutex);
    started.wait(lock, [&] { return startResult != 0; });
    if (startResult < 0) {
        lock.unlock();
        maker->m_thread->wait();
        qCDebug(lcRender) << "the storage thread's context could not be made current: storage is made in the frame";
        return nullptr; // the destructor finds the thread ended
    }
    return maker;
}

TextureStorageMaker::~TextureStorageMaker()
{
    if (!m_thread)
        return;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread->wait();
    delete m_thread;
}

std::shared_ptr<TextureStorageMaker::Storage> TextureStorageMaker::make(QSize size, int levels)
{
    auto storage = std::make_shared<Storage>();
    storage->size = size;
    storage->levels = levels;
    post([storage](QOpenGLExtraFunctions& gl) {
        GLuint id = 0;
        gl.glGenTextures(1, &id);
        gl.glBindTexture(GL_TEXTURE_2D, id);
        gl.glTexStorage2D(GL_TEXTURE_2D, storage->levels, GL_RGBA8, storage->size.width(), storage->size.height());
        gl.glBindTexture(GL_TEXTURE_2D, 0);
        // Finished before the view's context binds it: a texture changed in one context is
        // seen whole in another only once the change is complete.
        gl.glFinish();
        storage->id = id;
        storage->ready.store(true, std::memory_order_release);
    });
    return storage;
}

void TextureStorageMaker::discard(std::shared_ptr<Storage> storage)
{
    if (!storage)
        return;
    // Jobs run in order: by the time this one runs, the texture has been made.
    post([storage](QOpenGLExtraFunctions& gl) {
        if (storage->id)
            gl.glDeleteTextures(1, &storage->id);
        storage->id = 0;
    });
}

void TextureStorageMaker::deleteTexture(unsigned id)
{
    if (id)
        post([id](QOpenGLExtraFunctions& gl) { gl.glDeleteTextures(1, &id); });
}

void TextureStorageMaker::post(Job job)
{
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void TextureStorageMaker::run()
{
    QOpenGLExtraFunctions* gl = m_context->extraFunctions();
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            if (m_jobs.empty())
                return; // stopping, with nothing left to do
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        job(*gl);
    }
}
