#pragma once
// Where a FilePlayer's pipeline steps run and how it tells time. The real one uses the player's
// serial trigger queue ("com.palund.Mirx.FilePlayer.trigger"), the work queue all file players
// share ("com.palund.Mirx.FilePlayer.work", concurrent) and the main thread; tests put in a manual
// one with a manual clock. Any thread; the default one is destroyed wherever its last owner lets go.
#include <functional>
#include <memory>

class FilePlayerRuntime {
public:
    virtual ~FilePlayerRuntime() = default;
    virtual void trigger(std::function<void()> fn) = 0;
    virtual void triggerSync(const std::function<void()>& fn) = 0;   // inline when already there
    virtual void triggerAfter(double seconds, std::function<void()> fn) = 0;
    virtual bool onTriggerQueue() const = 0;
    virtual void work(std::function<void()> fn) = 0;
    virtual void main(std::function<void()> fn) = 0;
    virtual bool onMainThread() const = 0;
    virtual double now() const = 0;              // seconds, monotonic
    virtual void sleep(double seconds) = 0;      // the online poll's pause
    static std::shared_ptr<FilePlayerRuntime> createDefault();
    // Quit: waits up to `seconds` for the work queue all file players share to run dry.
    static bool waitForSharedWork(double seconds);
};
