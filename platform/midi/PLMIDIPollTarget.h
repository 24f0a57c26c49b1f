#pragma once
// An object that asks the MIDI manager for a call every 15 ms: it posts
// "PLMIDIRegisterForPollNotification" with itself under "target" in the user info (a
// std::shared_ptr<PLMIDIPollTarget>), and "PLMIDIUnregisterForPollNotification" alike to stop.
// bang() runs on the manager's poll thread, while the manager's list of targets is read-locked:
// it must not register or unregister from there.
#include <QMetaType>
#include <memory>

class PLMIDIPollTarget {
public:
    virtual ~PLMIDIPollTarget() = default;
    virtual void bang() = 0;
};
