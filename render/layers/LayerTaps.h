#pragma once
// A named layer's two video taps, "<name>" (its output) and "<name> (Pre-FX)", that receivers and
// outputs read the layer through. A tap name another tap already holds leaves the layer without
// that tap.
//
// Threads: publish and retire on main; the reads from any thread. lock_ is a leaf; the taps are
// called outside it.
#include <QString>

#include <memory>
#include <mutex>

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
    mutable std::mutex lock_;   // the two taps
    std::shared_ptr<PLTapSend> preFX_;
    std::shared_ptr<PLTapSend> output_;
};
