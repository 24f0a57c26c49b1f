#pragma once
// Small helpers over the GL 4.5 core functions of the context current on the calling thread.
// Any thread.
#include <QtGui/qopengl.h>

class QOpenGLContext;
class QOpenGLFunctions_4_5_Core;

namespace PLGL {

// The 4.5 core functions of the current context, or nullptr when no context is current or the
// current one is not a 4.5 core context.
QOpenGLFunctions_4_5_Core* functions();

// Whether the context current on this thread is in the share group of the render device, so
// that textures, buffers and fences of this layer are valid in it.
bool shareGroupIsCurrent();

// Logs every pending GL error with `where` and answers true when there was none.
bool checkErrors(QOpenGLFunctions_4_5_Core* gl, const char* where);

// Clears pending GL errors without logging (before a call whose error we test ourselves).
void clearErrors(QOpenGLFunctions_4_5_Core* gl);

// A thread's last answer for the context current then (kept thread_local by its user), good while
// the user's count of contexts gone reads as it did: a new context may take a dead one's address.
template <class T>
struct KeptAnswer {
    T* find(QOpenGLContext* ctx, unsigned gone) const { return answer && context == ctx && seen == gone ? answer : nullptr; }
    T* keep(QOpenGLContext* ctx, T* kept, unsigned gone)
    {
        context = ctx;
        answer = kept;
        seen = gone;
        return kept;
    }
    QOpenGLContext* context = nullptr;
    T* answer = nullptr;
    unsigned seen = 0;
};

}
