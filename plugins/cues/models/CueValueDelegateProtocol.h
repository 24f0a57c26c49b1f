#pragma once
// What a cue tells and asks its owner (the cue list's engine). Calls come on the thread that
// changed the cue (main for edits, the dispatching thread for the jump receiver), never while the
// cue holds its lock. All optional.
#include <QString>

class CueValue;

class CueValueDelegateProtocol {
public:
    virtual ~CueValueDelegateProtocol() = default;
    // Something that changes what is published: start time, type, curve, target, values, file,
    // enabled flag, the jump receiver's node.
    virtual void cueValueChanged(CueValue* cue) { (void)cue; }
    // Only the display changed: name, note, locked flag.
    virtual void cueValueDisplayChanged(CueValue* cue) { (void)cue; }
    virtual void cueValueMediaUpdated(CueValue* cue) { (void)cue; }
    // The jump receiver fired or jumpButtonUsed was called.
    virtual void jumpToCue(CueValue* cue) { (void)cue; }
    virtual bool cueValueIsPathSafe(CueValue* cue, const QString& address)
    {
        (void)cue;
        (void)address;
        return true;
    }
    virtual bool preloadMedia() const { return true; }
};
