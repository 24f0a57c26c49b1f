#pragma once
// One audio device of the registry: a name and a stable unique id, input or output. The kinds
// (hardware, application capture, layer and layer-mix devices) derive from it.
// Any thread: the name is guarded by its own lock; teardown is an atomic flag.
#include "platform/foundation/MirxObject.h"

#include <QString>

#include <atomic>
#include <memory>
#include <mutex>

class PLAudioDevice : public MirxObject, public std::enable_shared_from_this<PLAudioDevice> {
public:
    PLAudioDevice(const QString& name, const QString& uid, bool isInput);
    ~PLAudioDevice() override;
    PLAudioDevice(const PLAudioDevice&) = delete;
    PLAudioDevice& operator=(const PLAudioDevice&) = delete;

    QString name() const;
    // The registry re-sorts and posts on a rename: rename through PLAudioManager::renameDevice.
    void setName(const QString& name);
    QString uid() const { return uid_; }
    bool isInput() const { return isInput_; }
    QString description() const override;   // "<PLAudioDevice name>"

    virtual void prepareToBeDeleted() { deleted_.store(true); }
    bool deleted() const { return deleted_.load(); }

private:
    const QString uid_;
    const bool isInput_;
    std::atomic<bool> deleted_{false};
    mutable std::mutex nameLock_;
    QString name_;
};
