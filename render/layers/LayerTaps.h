#pragma once
// A named layer's two video taps, "<name>" (its output) and "<name> (Pre-FX)", that receivers and
// outputs read the layer through. A tap name another tap already holds leaves the layer without
// that tap.
//
// Threads: publish and retire on main; the reads from any thread, the render pass's too: they
// neither lock nor allocate.
#include "platform/basics/PLPublished.h"

#include <QString>

#include <memory>

class MirxObject;
class PLTapSend;

class LayerTaps {
public:
    std::shared_ptr<PLTapSend> output() const;
    std::shared_ptr<PLTapSend> preFX() const;
    // Renames the taps the layer has; makes the missing ones for `layer` (null: none made, as
    // for a torn-down layer).
    void publish(const QString& name, const std::shared_ptr<MirxObject>& layer);
    void retire();

private:
    PLPublished<PLTapSend> preFX_;
    PLPublished<PLTapSend> output_;
};
