#pragma once
// GL names whose last owner let go on a thread that may have no context of the share group
// current. They wait here until a thread that has one (the render threads after each tick, the
// completion thread, housekeeping) deletes them. Any thread.
#include <QtGui/qopengl.h>

#include <atomic>
#include <mutex>
#include <vector>

typedef struct __GLsync* GLsync;

class PLGLDeletionQueue {
public:
    void deleteTexture(GLuint name);
    void deleteBuffer(GLuint name);
    void deleteSync(GLsync sync);
    void deleteProgram(GLuint name);

    // Deletes everything queued. Needs a context of the share group current; does nothing
    // otherwise.
    void drain();
    // After the share group is gone the names are meaningless: drop them and refuse new ones.
    void close();
    bool isEmpty() const;

private:
    mutable std::mutex lock_;
    bool closed_ = false;
    std::atomic<bool> pending_{false};   // something queued since the last drain
    std::vector<GLuint> textures_;
    std::vector<GLuint> buffers_;
    std::vector<GLuint> programs_;
    std::vector<GLsync> syncs_;
};
