#pragma once
// One data-looper track: a time-sorted curve of samples recorded from a live value (the track
// slider, and so its MIDI and OSC receivers) against the measures of a clock, and played back in
// loops of whole measures. The looper calls applyClockTime once per control tick with the clock's
// phase inside its measure; the model turns it into its running time in measures, applies its
// mode, publishes one value on "/<looper>/<track>" and tells its delegate.
//
// Modes (the code is the mode pop-up's index + 1): 1 Solo (pass the slider), 2 Play (loop the
// take), 3 Rec(New), 4 Rec(Add) (play, and record past the end), 5 Rec(Over) (overdub under the
// play head), 6 Play Once then Solo. Takes start and stop on measure boundaries when the
// recorder's waitToStart / continueRecording ask for it; a finished take is cut back to its last
// whole measure (below truncateThreshold, when truncateFlag is on) or padded at 1/60 measure to
// the next.
//
// Threads: applyClockTime on "DSProc", one tick at a time; setSliderValue on whatever thread the
// value arrives (an atomic: a slider moved by a MIDI or OSC receiver hands its value straight to
// the next tick); setMode from main or the tick; names, edits, snapshots on main.
// Locks: propLock_ guards the scalar state and references; then a sample list's lock
// (DataLooperLockedVals); recorderLock_ is taken alone. Nothing takes propLock_ while holding a
// list lock. Delegates and the node are called with no lock held.
// Publishing: an ordinary tick allocates nothing; its messages are refilled in place once the
// address space has let go of them (the tick's own ring).
//
// Teardown: prepareToBeDeleted forgets the delegate and removes the node; ticks then do nothing.
#include "plugins/sequencing/models/DataLooperLockedVals.h"
#include "plugins/sequencing/models/DataLooperTrackModelDelegate.h"

#include <QString>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <cstdint>
#include <memory>
#include <mutex>

class OSCNode;

class DataLooperTrackModel : public std::enable_shared_from_this<DataLooperTrackModel> {
public:
    using Ptr = std::shared_ptr<DataLooperTrackModel>;

    enum Mode : std::int64_t {
        ModeNone = 0,
        ModeSolo = 1,
        ModePlay = 2,
        ModeRecNew = 3,
        ModeRecAdd = 4,
        ModeRecOver = 5,
        ModePlayOnceThenSolo = 6,
    };
    enum Status : std::int64_t { StatusNone = 0, StatusSolo = 1, StatusPlaying = 2, StatusRecording = 3 };
    static bool isRecordingMode(std::int64_t mode) { return mode >= ModeRecNew && mode <= ModeRecOver; }
    // Ticks of a padded take's end.
    static constexpr double kPadStep = 1.0 / 60.0;

    static Ptr create();
    DataLooperTrackModel();
    ~DataLooperTrackModel();
    DataLooperTrackModel(const DataLooperTrackModel&) = delete;
    DataLooperTrackModel& operator=(const DataLooperTrackModel&) = delete;

    void prepareToBeDeleted();
    bool deleted() const { return deleted_.load(); }

    // ---- the tick (on "DSProc"): phase in [0, 1); anything else is a bad tick
    void applyClockTime(double phase);

    // ---- mode and state
    void setMode(std::int64_t mode);
    std::int64_t mode() const;
    std::int64_t lastMode() const;
    std::int64_t status() const;
    QString statusLabelString() const;
    bool waitingToStart() const;
    bool waitingToStop() const;
    void setSliderValue(double value);   // non-finite values are dropped
    double sliderValue() const { return sliderValue_.load(std::memory_order_relaxed); }
    double lastTime() const;
    // lastTime becomes n plus the fraction it had.
    void setIntegralNumberOfMeasures(std::int64_t n);

    // ---- name, node, recorder, delegate
    // Names the track and creates its node "/<looper>/<name>" (or moves the one it has).
    void setName(const QString& name);
    QString name() const;
    std::shared_ptr<OSCNode> trackSender() const;
    void setRecorder(const std::weak_ptr<DataLooperRecorder>& recorder);
    std::shared_ptr<DataLooperRecorder> recorder() const;
    void setDelegate(const std::weak_ptr<DataLooperTrackModelDelegate>& delegate);
    std::shared_ptr<DataLooperTrackModelDelegate> delegate() const;
    // The delegate's answer; locked without a delegate.
    bool isLocked() const;
    std::int64_t clockBeatsPerMeasure() const;
    std::int64_t clockBeatDivisions() const;

    // ---- samples
    DataLooperLockedVals& trackVals() { return trackVals_; }
    const DataLooperLockedVals& trackVals() const { return trackVals_; }
    DataLooperLockedVals& trackValsBeforeRecording() { return trackValsBeforeRecording_; }
    // Time of the last sample; -1 for an empty track.
    double trackValsMaxDuration() const;
    double interpolatedValueForTime(double time) const;
    // Packed track data; null for an empty track.
    QByteArray createTrackValsData() const;
    // Replaces the samples with the unpacked ones (the delegate is not told).
    void loadTrackValsData(const QByteArray& data);
    // Replaces the samples (an edit committed on main) and tells the delegate. Non-finite samples
    // are dropped, the rest sorted and capped as packed data is.
    void editCompleteLoadTrackVals(DataLooperTrackValues vals);
    // "BoolNodeReceiver" and "FloatNodeReceiver" snapshots following the track's node; empty (and
    // logged) without a node.
    QVariantMap createDragSourceSnapDict() const;

    // ---- snapshot restore bracket: ticks are ignored inside it
    void beginSnapshotRestore();
    void endSnapshotRestore();

private:
    struct ModeChange {
        bool changed = false;
        std::int64_t oldMode = 0, newMode = 0;
    };
    struct Publisher;
    void followUpModeChange(std::int64_t newMode, std::int64_t oldMode);
    bool tellDelegate(const std::function<void(DataLooperTrackModelDelegate&)>& fn) const;
    void recordAppend(DataLooperTrackValues& vals, double t, double v);

    std::atomic<bool> deleted_{false};

    mutable std::mutex recorderLock_;   // alone
    std::weak_ptr<DataLooperRecorder> recorderHolder_;

    mutable std::mutex propLock_;   // before a list lock
    std::weak_ptr<DataLooperTrackModelDelegate> modelDelegate_;
    std::weak_ptr<OSCNode> trackSender_;
    std::int64_t mode_ = ModeNone;
    std::int64_t lastMode_ = ModeNone;
    double lastTime_ = 0;
    QString name_;
    bool waitingToStart_ = false;
    bool waitingToStop_ = false;
    std::int64_t trackModeAfterStop_ = ModeNone;

    std::atomic<bool> restoringSnapshot_{false};
    std::atomic<double> sliderValue_{0};
    std::atomic<bool> badTickEpisode_{false};   // a bad tick was logged; cleared by a good one
    // Written only when set: a good tick, the common one, then stores nothing.
    void endBadTickEpisode()
    {
        if (badTickEpisode_.load(std::memory_order_relaxed))
            badTickEpisode_.store(false);
    }

    DataLooperLockedVals trackVals_;
    DataLooperLockedVals trackValsBeforeRecording_;
    std::unique_ptr<Publisher> publisher_;   // the tick's only
};

// The overdub write of Rec(Over): the samples after the previous play-head time p up to and
// including t are replaced by (t, v); a play head that wrapped to the loop start since p replaces
// the tail after p and the head up to t, and writes (0, v) and (t, v).
void OverwriteTimedValuesSinceTime(DataLooperTrackValues& vals, double p, double t, double v);
// A finished take cut back: the sample at or before floor(last time) and all after it go.
void TruncateTimedValuesToWholeMeasure(DataLooperTrackValues& vals);
// A finished take padded: the last value repeated every 1/60 measure while below ceil(last time).
void ExtendTimedValuesToWholeMeasure(DataLooperTrackValues& vals);
