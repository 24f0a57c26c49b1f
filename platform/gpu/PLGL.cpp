#include "platform/gpu/PLGL.h"

#include "platform/foundation/PLLog.h"
#include "platform/gpu/RenderProperties.h"
#include "platform/gpu/PLMTLDevice.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions_4_5_Core>
#include <QOpenGLVersionFunctionsFactory>

#include <atomic>
#include <mutex>
#include <set>

namespace PLGL {

namespace {
// The contexts whose GL went (destroyed, or reset to be made again), in order: a thread's kept
// answer holds until its own context is among them.
GoneContexts contextsGone;
std::mutex watchedLock;
std::set<QOpenGLContext*> watched;   // under watchedLock

void watch(QOpenGLContext* ctx)
{
    std::lock_guard g(watchedLock);
    if (!watched.insert(ctx).second)
        return;
    QObject::connect(ctx, &QOpenGLContext::aboutToBeDestroyed, ctx, [ctx] {
        std::lock_guard g(watchedLock);
        contextsGone.note(ctx);
        watched.erase(ctx);
    }, Qt::DirectConnection);
}
} // namespace

QOpenGLFunctions_4_5_Core* functions()
{
    QOpenGLContext* ctx = QOpenGLContext::currentContext();
    if (!ctx)
        return nullptr;
    // Qt's lookup builds version profiles on the heap each time, and a render pass asks here
    // dozens of times: the last context's answer is kept per thread, until that context's GL
    // goes (its functions go with it, and a new context may take its address).
    thread_local KeptAnswer<QOpenGLFunctions_4_5_Core> last;
    const unsigned gone = contextsGone.count();
    if (auto* kept = last.find(ctx, contextsGone))
        return kept;
    last.answer = nullptr;
    const QSurfaceFormat f = ctx->format();
    if (f.version() < qMakePair(4, 5) || f.renderableType() == QSurfaceFormat::OpenGLES)
        return nullptr;
    auto* gl = QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_4_5_Core>(ctx);
    if (!gl || !gl->initializeOpenGLFunctions())
        return nullptr;
    watch(ctx);
    return last.keep(ctx, gl, gone);
}

bool shareGroupIsCurrent()
{
    QOpenGLContext* ctx = QOpenGLContext::currentContext();
    if (!ctx)
        return false;
    auto device = RenderProperties::global().device();
    QOpenGLContext* share = device ? device->shareContext() : nullptr;
    return share && (ctx == share || QOpenGLContext::areSharing(ctx, share));
}

bool checkErrors(QOpenGLFunctions_4_5_Core* gl, const char* where)
{
    if (!gl)
        return false;
    bool clean = true;
    for (int guard = 0; guard < 16; ++guard) {
        const GLenum err = gl->glGetError();
        if (err == GL_NO_ERROR)
            break;
        clean = false;
        PLLog("ERR: GL error 0x%X in %s", err, where);
    }
    return clean;
}

void clearErrors(QOpenGLFunctions_4_5_Core* gl)
{
    if (!gl)
        return;
    for (int guard = 0; guard < 16 && gl->glGetError() != GL_NO_ERROR; ++guard) {
    }
}

}
