#pragma once
// Makes the immutable storage of large textures (glTexStorage2D of a whole mip chain) on a
// thread of its own, in a GL context that shares its textures with the view's. Under a
// software rasteriser that allocation clears every page of the chain: 6 to 13 ms for a
// 2048 x 1365 picture, more than a whole frame's budget beside the drawing. Made here, it
// costs the view's frames nothing; the renderer keeps showing the old picture until the
// storage is ready, then writes the new picture into it band by band.
//
// A request is a Storage: `ready` turns true (release order) once `id` names a texture with
// storage of `size` and `levels` levels, finished, which the view's context may then bind.
// A request no longer wanted goes back through discard(), which deletes its texture on the
// maker's thread once made.
#include <QSize>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class QOffscreenSurface;
class QOpenGLContext;
class QOpenGLExtraFunctions;
class QThread;

class TextureStorageMaker {
public:
    struct Storage {
        QSize size;
        int levels = 0;
        unsigned id = 0; // set on the maker's thread before `ready`
        std::atomic<bool> ready{false};
    };

    // A maker sharing textures with `share`, which must be current on the calling thread;
    // null where no sharing context can be made there (the caller then makes storage itself).
    static std::unique_ptr<TextureStorageMaker> create(QOpenGLContext* share);
    // Waits for the requests under way, deletes what was discarded, ends the thread.
    ~TextureStorageMaker();
    TextureStorageMaker(const TextureStorageMaker&) = delete;
    TextureStorageMaker& operator=(const TextureStorageMaker&) = delete;

    std::shared_ptr<Storage> make(QSize size, int levels);
    void discard(std::shared_ptr<Storage> storage);
    // Deletes a texture of the share group on the maker's thread: freeing a large chain's
    // pages costs a frame time too.
    void deleteTexture(unsigned id);

private:
    TextureStorageMaker() = default;
    using Job = std::function<void(QOpenGLExtraFunctions&)>;
    void post(Job job);
    void run(); // the thread's loop, with the context current

    QOpenGLContext* m_context = nullptr; // lives on the thread, and goes there
    std::unique_ptr<QOffscreenSurface> m_surface;
    QThread* m_thread = nullptr;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    bool m_stopping = false;
};
