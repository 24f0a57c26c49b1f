#pragma once
// What the data-looper tests share: a recorder with settable options, a model delegate that
// notes what it hears, a reader of a track's node, and the clock phases of a run of ticks.
#include "plugins/sequencing/models/DataLooperTrackModel.h"

#include "platform/osc/OSCMessage.h"
#include "platform/osc/OSCNode.h"
#include "platform/osc/OSCNodeDelegateProtocol.h"

#include <QStringList>

#include <atomic>
#include <cmath>
#include <mutex>
#include <vector>

namespace looptest {

struct Recorder : DataLooperRecorder {
    explicit Recorder(QString n) : name(std::move(n)) {}
    QString pluginName() const override { return name; }
    bool waitToStart() const override { return wait; }
    bool continueRecording() const override { return cont; }
    bool truncateFlag() const override { return truncate; }
    double truncateThreshold() const override { return threshold; }
    QString name;
    bool wait = false, cont = false, truncate = true;
    double threshold = 0.5;
};

struct Delegate : DataLooperTrackModelDelegate {
    bool trackModelIsLocked(DataLooperTrackModel*) override { return locked; }
    void trackModelModeChanged(DataLooperTrackModel*, std::int64_t n, std::int64_t o) override
    {
        std::lock_guard g(lock);
        modes.push_back({n, o});
    }
    void trackModelNeedsModePUBSync(DataLooperTrackModel*) override { ++syncs; }
    void trackModelPublishedValue(DataLooperTrackModel*, double v) override
    {
        std::lock_guard g(lock);
        published.push_back(v);
    }
    bool locked = false;
    std::atomic<int> syncs{0};
    std::mutex lock;
    std::vector<std::pair<std::int64_t, std::int64_t>> modes;
    std::vector<double> published;
};

// Sums what a node receives; no allocation per message.
struct Reader : OSCNodeDelegateProtocol {
    void node(const std::shared_ptr<OSCNode>&, const std::shared_ptr<OSCMessage>& msg) override
    {
        if (msg) {
            last.store(msg->calculateDoubleValue());
            ++count;
        }
    }
    std::atomic<double> last{0};
    std::atomic<int> count{0};
};

// The phase of tick k at 60 ticks a measure.
inline double phaseOfTick(long k) { return std::fmod(double(k) / 60.0, 1.0); }

} // namespace looptest
