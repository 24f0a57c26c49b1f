#pragma once
// What a timecode engine asks of the plugin that owns it (as CuesEngineHost for a cue list): its
// name, the first component of every node it publishes. Any thread, no engine lock held.
#include <QString>

class TimecodeEngineHost {
public:
    virtual ~TimecodeEngineHost() = default;
    virtual QString timecodePluginName() const = 0;
};
