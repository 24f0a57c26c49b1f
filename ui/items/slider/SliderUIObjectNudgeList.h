#pragma once
// A slider's nudges in their order, the loop flag, their snapshot keys ("nudgeArray", and
// "nudgeLoop" when off) and the step a nudge makes: by an amount in range units within the
// envelope, clamped, or wrapped round with the loop flag.
//
// Threads: any (as the slider); the list is a locked array, the flag an atomic. Owned by its
// slider, which tells its inspector of changes.
#include "platform/basics/MutLockArray.h"
#include "ui/items/slider/SliderUIObjectNudge.h"

#include <QList>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <optional>

class PLNodeReceiver;

class SliderUIObjectNudgeList {
public:
    using Nudges = QList<std::shared_ptr<SliderUIObjectNudge>>;

    Nudges nudges() const { return nudges_.lockCreateArrayCopy(); }
    qsizetype count() const { return nudges_.lockCount(); }
    void add(const std::shared_ptr<SliderUIObjectNudge>& nudge) { nudges_.lockAddObject(nudge); }
    // Prepares it to be deleted when it was listed.
    void remove(const std::shared_ptr<SliderUIObjectNudge>& nudge);
    // Every nudge goes, prepared to be deleted.
    void removeAll();
    // To `index`, held to the list.
    void move(const std::shared_ptr<SliderUIObjectNudge>& nudge, qint64 index);
    // Each nudge's trigger receiver, in order (null where a nudge is missing).
    QList<std::shared_ptr<PLNodeReceiver>> receivers() const;

    bool loop() const { return loop_.load(); }
    void setLoop(bool loop) { loop_.store(loop); }

    void addSnapshotTo(QVariantMap& snapshot) const;
    // The loop flag of a snapshot: a bool, else a non-zero number; on when missing.
    static bool loopFromSnapshot(const QVariantMap& snapshot);

    // Where a value at `value` goes by `amount`, all in range units, inside [lo, hi] (either
    // order); `smooth` is false for a wrap, which jumps. Nothing for a non-finite or empty span.
    struct Step {
        double target;
        bool smooth;
    };
    static std::optional<Step> step(double value, double lo, double hi, double amount, bool loop);
    // The same for a slider at normalised `base` with its mapping (mode, range) and envelope: the
    // position it goes to (an end of the envelope exactly). Nothing when it has none.
    struct Move {
        double position;
        bool smooth;
    };
    static std::optional<Move> moveBy(double base, double amount, qint64 mode, double minEnv, double maxEnv, double minRange,
                                      double maxRange, bool loop);

    // "<description>" on to every nudge.
    void setUIItemDescription(const QString& description) const;

private:
    MutLockArray<std::shared_ptr<SliderUIObjectNudge>> nudges_;
    std::atomic<bool> loop_{true};
};
