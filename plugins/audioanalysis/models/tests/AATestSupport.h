/*
 * Generates sine input for the analysis tests and captures what the engine publishes in return.
 * The tone helpers write one channel of float samples, either into a buffer the caller owns or
 * into a new mono block. The recorder attaches itself to an OSC node as a delegate and stores each
 * dispatched value under a mutex, so a test can read while another thread publishes.
 */
#pragma once
// Tones, blocks and a recorder of the floats dispatched to a node, for the analysis tests.
#include "platform/audio/PLAudioPCMBuffer.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCNodeDelegateProtocol.h"

#include <QUuid>

#include <cmath>
#include <memory>
#include <mutex>
#include <numbers>
#include <vector>

namespace aatest {

inline QString uniqueName(const char* base)
{
    return QStringLiteral("%1 %2").arg(QLatin1String(base), QUuid::createUuid().toString(QUuid::Id128).left(8));
}

// Every float dispatched to the node at that address from now on.
class ValueRecorder : public OSCNodeDelegateProtocol, public std::enable_shared_from_this<ValueRecorder> {
public:
    static std::shared_ptr<ValueRecorder> at(const QString& address)
    {
        auto r = std::make_shared<ValueRecorder>();
        // The test over JACK records before its engine exists, so this lookup has to yield a node
        // even then; the next line dereferences it.
        r->node_ = OSCAddressSpace::mainAddressSpace()->findNodeForAddress(address, true);
        r->node_->addDelegate(r);
        return r;
    }
    void node(const std::shared_ptr<OSCNode>&, const std::shared_ptr<OSCMessage>& msg) override
    {
        std::lock_guard g(lock_);
        // A null message is stored as NAN, so it still raises the count.
        values_.push_back(msg ? msg->calculateFloatValue() : NAN);
    }
    std::vector<float> values() const
    {
        std::lock_guard g(lock_);
        return values_;
    }
    size_t count() const { return values().size(); }
    float last() const
    {
        const auto v = values();
        // NAN before the first value makes comparisons such as last() > 0.5f false, so a wait
        // keeps polling.
        return v.empty() ? NAN : v.back();
    }
    void clear()
    {
        std::lock_guard g(lock_);
        values_.clear();
    }

private:
    std::shared_ptr<OSCNode> node_;
    mutable std::mutex lock_;
    std::vector<float> values_;
};

inline void fillSine(float* into, std::uint32_t frames, double hz, double rate, double amplitude, std::uint64_t start = 0)
{
    // Phase comes from the absolute index start + i: a second block with start 1024 continues the
    // first without a jump.
    for (std::uint32_t i = 0; i < frames; ++i)
        into[i] = float(amplitude * std::sin(2.0 * std::numbers::pi * hz * double(start + i) / rate));
}

// A mono 48 kHz block of a sine.
inline std::shared_ptr<PLAudioPCMBuffer> sineBlock(double hz, double amplitude, std::uint32_t frames = 1024, double rate = 48000)
{
    auto b = PLAudioPCMBuffer::create(PLAudioPCMBuffer::standardFormat(rate, 1), frames);
    fillSine(b->floatChannelData()[0], frames, hz, rate, amplitude);
    b->setFrameLength(frames);
    return b;
}

} // namespace aatest
