#pragma once
// What the clock engine's tests share: an engine on a hand-moved time base under a name of its
// own, and a recorder of the values a node receives.
#include "plugins/timing/models/ClockDS.h"

#include "platform/midi/PLMIDIManager.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCMessage.h"
#include "platform/osc/OSCNodeDelegateProtocol.h"

#include <QList>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>

namespace clocktest {

// Every value dispatched to the node it is added to.
class Recorder : public OSCNodeDelegateProtocol {
public:
    static std::shared_ptr<Recorder> on(const std::shared_ptr<OSCNode>& node)
    {
        auto r = std::make_shared<Recorder>();
        if (node)
            node->addDelegate(r);
        return r;
    }
    void node(const std::shared_ptr<OSCNode>&, const std::shared_ptr<OSCMessage>& msg) override
    {
        std::lock_guard g(lock_);
        values_.append(msg ? msg->calculateDoubleValue() : 0.0);
    }
    QList<double> values() const
    {
        std::lock_guard g(lock_);
        return values_;
    }
    int count(double v) const
    {
        std::lock_guard g(lock_);
        return int(values_.count(v));
    }
    double last() const
    {
        std::lock_guard g(lock_);
        return values_.isEmpty() ? -1.0 : values_.last();
    }

private:
    mutable std::mutex lock_;
    QList<double> values_;
};

inline double lastValue(const std::shared_ptr<OSCNode>& node)
{
    auto v = node ? node->lastReceivedValue() : nullptr;
    return v ? v->calculateDoubleValue() : -1.0;
}

inline QString uniqueName(const char* base)
{
    static std::atomic<int> n{0};
    return QStringLiteral("%1 %2").arg(QLatin1String(base)).arg(++n);
}

// A MIDI manager without any port, so that an engine's clock output reaches nothing outside.
inline std::shared_ptr<PLMIDIManager> quietMIDI()
{
    static std::shared_ptr<PLMIDIManager> manager = [] {
        auto m = std::make_shared<PLMIDIManager>(PLMIDIManagerSettings{});
        m->generalInit();
        return m;
    }();
    return manager;
}

// An engine whose stopwatch reads `now` (seconds), moved by the test.
struct ManualClock {
    std::shared_ptr<std::atomic<double>> now = std::make_shared<std::atomic<double>>(0.0);
    ClockDSSettings settings(ClockDSSettings s = {}) const
    {
        auto t = now;
        s.absClock = [t] { return t->load(); };
        if (!s.midiManager)
            s.midiManager = quietMIDI();
        return s;
    }
    void set(double t) const { now->store(t); }
    void advance(double dt) const { now->store(now->load() + dt); }
};

} // namespace clocktest
