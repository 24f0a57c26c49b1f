#pragma once
// What a tap reads of the layer (or group) that publishes it: its place in the canvas order,
// which orders layer taps, and its nesting depth, which indents its title in tap menus.
// Adopted by the layer classes next to MirxObject. Read from any thread, also while the tap list
// is locked, so both must be plain reads (atomics) that call nothing else.
#include <QtGlobal>

class PLTapLayerProducer {
public:
    virtual ~PLTapLayerProducer() = default;
    virtual qint32 layerIndex() const = 0;   // smaller first
    virtual qint32 layerDepth() const = 0;   // 0 at top level
};
