#pragma once
// What a slider reads from and tells its receivers: a SliderFloatNodeReceiver drives the value
// (target 0) or an envelope bound (1 the lower, 2 the upper) and echoes it back, normalised or in
// range units by its own flag; which kinds of sources the enabled receivers listen to; and
// whether a value effect is in use.
// Threads: the caller's (any); nothing is kept.
#include <QList>

#include <cstdint>
#include <functional>
#include <memory>

class PLNodeReceiver;

namespace SliderReceivers {

// The receiver's target (a receiver of another class drives the value).
int targetOf(const PLNodeReceiver* receiver);
// A MIDI, OSC or DMX source (the ones soft takeover watches).
bool isHardware(std::int32_t srcType);
// Every receiver of the target echoes `normalized`, or `toRanged(normalized)` when it is not
// normalised.
void echo(const QList<std::shared_ptr<PLNodeReceiver>>& receivers, int target, double normalized,
          const std::function<double(double)>& toRanged);
// The union of the srcType of the enabled receivers; -1 when none is enabled.
std::int32_t enabledSrcMask(const QList<std::shared_ptr<PLNodeReceiver>>& receivers);
bool anyEnabledNumFX(const QList<std::shared_ptr<PLNodeReceiver>>& receivers);

}   // namespace SliderReceivers
