/*
 * Collects GL names under a lock and deletes them later in one go. Each delete call stores a
 * nonzero name in the list of its kind and raises a flag; a drain on a thread with a share-group
 * context takes all the lists and makes the GL calls. Closing empties the lists without touching
 * GL, and later names are dropped.
 */
#include "platform/gpu/PLGLDeletionQueue.h"

#include "platform/gpu/PLGL.h"

#include <QOpenGLFunctions_4_5_Core>

void PLGLDeletionQueue::deleteTexture(GLuint name)
{
    if (!name)
        return;
    std::lock_guard<std::mutex> g(lock_);
    if (!closed_) {
        textures_.push_back(name);
        pending_.store(true, std::memory_order_release);
    }
}

void PLGLDeletionQueue::deleteBuffer(GLuint name)
{
    if (!name)
        return;
    std::lock_guard<std::mutex> g(lock_);
    if (!closed_) {
        buffers_.push_back(name);
        pending_.store(true, std::memory_order_release);
    }
}

void PLGLDeletionQueue::deleteSync(GLsync sync)
{
    if (!sync)
        return;
    std::lock_guard<std::mutex> g(lock_);
    if (!closed_) {
        syncs_.push_back(sync);
        pending_.store(true, std::memory_order_release);
    }
}

void PLGLDeletionQueue::deleteProgram(GLuint name)
{
    if (!name)
        return;
    std::lock_guard<std::mutex> g(lock_);
    if (!closed_) {
        programs_.push_back(name);
        pending_.store(true, std::memory_order_release);
    }
}

void PLGLDeletionQueue::drain()
{
    if (!PLGL::shareGroupIsCurrent())
        return;
    // Most drains find nothing: they look without the lock (a pass drains).
    if (!pending_.load(std::memory_order_acquire))
        return;
    // Fetched before the lists are taken, so that without the functions the names stay queued for
    // another drain.
    QOpenGLFunctions_4_5_Core* gl = PLGL::functions();
    if (!gl)
        return;
    std::vector<GLuint> textures, buffers, programs;
    std::vector<GLsync> syncs;
    {
        std::lock_guard<std::mutex> g(lock_);
        // Lowered under the same lock that guards the lists: a name queued after the swap raises
        // the flag again, so it is not overlooked by the next drain.
        pending_.store(false, std::memory_order_relaxed);
        textures.swap(textures_);
        buffers.swap(buffers_);
        programs.swap(programs_);
        syncs.swap(syncs_);
    }
    // The GL calls run on the local lists without the lock, so threads letting go of names do not
    // wait for the driver.
    if (!textures.empty())
        gl->glDeleteTextures(GLsizei(textures.size()), textures.data());
    if (!buffers.empty())
        gl->glDeleteBuffers(GLsizei(buffers.size()), buffers.data());
    // Programs and syncs go one by one, as GL has no array form for deleting them.
    for (GLuint p : programs)
        gl->glDeleteProgram(p);
    for (GLsync s : syncs)
        gl->glDeleteSync(s);
}

void PLGLDeletionQueue::close()
{
    std::lock_guard<std::mutex> g(lock_);
    closed_ = true;
    pending_.store(false, std::memory_order_relaxed);
    textures_.clear();
    buffers_.clear();
    programs_.clear();
    syncs_.clear();
}

bool PLGLDeletionQueue::isEmpty() const
{
    std::lock_guard<std::mutex> g(lock_);
    return textures_.empty() && buffers_.empty() && programs_.empty() && syncs_.empty();
}
