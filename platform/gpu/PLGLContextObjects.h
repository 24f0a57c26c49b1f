#pragma once
// GL objects that contexts cannot share (a framebuffer, vertex arrays) plus a streaming buffer
// for small per-draw bytes, made once per context on first use and dropped with the context.
// Used only on the thread where that context is current; the registry itself is locked, and each
// thread keeps its last answer, so that a pass's encoders find the objects without the lock.
#include <QtGui/qopengl.h>

#include <cstddef>

class QOpenGLContext;
class QOpenGLFunctions_4_5_Core;

class PLGLContextObjects {
public:
    // The objects of the current context, made on first use; nullptr without a 4.5 context.
    static PLGLContextObjects* current();

    GLuint framebuffer() const { return framebuffer_; }
    GLuint emptyVertexArray() const { return emptyVertexArray_; }
    // Vertex array with the draw-object vertex layout (binding 0, 48-byte records).
    GLuint drawObjectVertexArray() const { return drawObjectVertexArray_; }

    struct Range {
        GLuint buffer = 0;
        GLintptr offset = 0;
        GLsizeiptr size = 0;
    };
    // Copies `length` bytes into the streaming buffer at an offset that suits uniform and
    // storage bindings; the range is padded to 16 bytes. Fails above maxStreamBytes. Ranges
    // handed out since the last wrap stay valid after the next one: a wrap moves to the other
    // of two buffers, since re-specifying a buffer would also change what ranges bound for a
    // draw not yet issued read.
    bool streamBytes(const void* bytes, size_t length, Range* out);
    static constexpr size_t maxStreamBytes = 64 * 1024;

    GLint uniformOffsetAlignment() const { return uniformAlign_; }
    GLint storageOffsetAlignment() const { return storageAlign_; }
    GLint maxUniformBlockSize() const { return maxUniformBlockSize_; }

    ~PLGLContextObjects();

private:
    PLGLContextObjects() = default;
    bool init(QOpenGLFunctions_4_5_Core* gl);
    static void forget(QOpenGLContext* ctx);

    QOpenGLFunctions_4_5_Core* gl_ = nullptr;
    GLuint framebuffer_ = 0;
    GLuint emptyVertexArray_ = 0;
    GLuint drawObjectVertexArray_ = 0;
    GLuint streams_[2] = {0, 0};
    int stream_ = 0;   // the one being filled
    size_t streamSize_ = 0;
    size_t streamOffset_ = 0;
    GLint uniformAlign_ = 256;
    GLint storageAlign_ = 256;
    GLint maxUniformBlockSize_ = 16384;
};
