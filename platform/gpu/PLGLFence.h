#pragma once
// A GL fence sync object: inserted (and flushed) in the context current when it is made, so that
// work in another context of the share group can wait for it, on the GPU (waitGPU) or on the
// CPU (waitCPU). Any thread with a share-group context current for the waits; deleting it
// needs none (the sync goes to the device's deletion queue).
#include <QPointer>

#include <memory>

class QOpenGLFunctions_4_5_Core;

class QOpenGLContext;
typedef struct __GLsync* GLsync;
class PLGLDeletionQueue;

class PLGLFence {
public:
    // Inserts a fence after all commands issued so far in the current context and flushes
    // them. nullptr without a share-group context. Once warmed it reuses a fence that nothing
    // holds any more rather than allocate one.
    static std::shared_ptr<PLGLFence> create();
    ~PLGLFence();
    PLGLFence(const PLGLFence&) = delete;
    PLGLFence& operator=(const PLGLFence&) = delete;

    // Makes the current context's later commands wait for the fence, without blocking the CPU.
    // In the context that made the fence there is nothing to wait for: one context runs its
    // commands in order (and a GPU wait would block the CPU on software drivers).
    bool waitGPU() const;
    // Blocks until the fence signals or `timeoutSeconds` pass; true when it signalled.
    bool waitCPU(double timeoutSeconds) const;
    // Signalled already? Never blocks.
    bool isSignaled() const;

private:
    struct Kept;
    PLGLFence(GLsync sync, std::shared_ptr<PLGLDeletionQueue> queue, QOpenGLContext* context);
    static std::shared_ptr<PLGLFence> reuse(QOpenGLFunctions_4_5_Core& gl, GLsync sync,
                                            const std::shared_ptr<PLGLDeletionQueue>& queue, QOpenGLContext* context);
    GLsync sync_;
    // Cleared when that context goes, so that a later context at the same address still waits.
    QPointer<QOpenGLContext> context_;
    std::weak_ptr<PLGLDeletionQueue> queue_;
};
