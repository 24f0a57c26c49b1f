#pragma once
// A slider's marks: the mark list (sorted ascending by value; searches compare positions), the
// five mark receivers (next, previous, random, index, position) and what they do, the echo that
// lights the mark nearest the value, the class-wide lock of the marks' sprites, and the marks'
// sprites in the views that show the slider.
// Threads: any (as the slider). The list is a locked array; the echo holds lastMarkLock_ (taken
// before the list's lock) while calling out to the marks' receivers; nothing else calls out under
// a lock. Owned by its slider (reached through a non-owning reference bounded by that ownership).
#include "platform/basics/MutLockArray.h"
#include "ui/controls/models/SliderUIObjectProtocol.h"
#include "ui/items/slider/SliderUIObjectMark.h"

#include <QList>
#include <QVariantList>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <mutex>

class BoolNodeReceiver;
class FloatNodeReceiver;
class PLNodeReceiver;
class PLUIObjectViewProtocol;
class SliderUIObject;

class SliderUIObjectMarkList {
public:
    explicit SliderUIObjectMarkList(SliderUIObject& owner) : s_(owner) {}

    // Once the slider has a shared owner: makes the five mark receivers.
    void makeReceivers();

    std::shared_ptr<SliderUIObjectMark> createWithRangedValue(double ranged);
    void deleteAll();
    void deleteAtIndex(qint64 index);
    void remove(const std::shared_ptr<SliderUIObjectMark>& mark);
    QList<std::shared_ptr<SliderUIObjectMark>> marks() const;
    qsizetype count() const;
    void sort();
    void autoSpace();
    void valueChanged();
    void updated();

    std::shared_ptr<SliderUIObjectMark> findToSnapTo(double normalized, double viewWidth) const;
    std::shared_ptr<SliderUIObjectMark> findClosest(double normalized, double proximity) const;
    std::shared_ptr<SliderUIObjectMark> findNext(double normalized) const;
    std::shared_ptr<SliderUIObjectMark> findPrev(double normalized) const;
    std::shared_ptr<SliderUIObjectMark> atPosition(double x, bool normalized) const;

    void inspectMarkAtIndex(qint64 index);
    void inspectReceiverAtIndex(qint64 index);
    std::shared_ptr<BoolNodeReceiver> nextReceiver() const { return nextReceiver_; }
    std::shared_ptr<BoolNodeReceiver> prevReceiver() const { return prevReceiver_; }
    std::shared_ptr<BoolNodeReceiver> randomReceiver() const { return randomReceiver_; }
    std::shared_ptr<FloatNodeReceiver> indexReceiver() const { return indexReceiver_; }
    std::shared_ptr<FloatNodeReceiver> floatReceiver() const { return floatReceiver_; }
    // The five in snapshot order: next, previous, random, index, float.
    QList<PLNodeReceiver*> navReceivers() const;
    void navReceiverFired(BoolNodeReceiver* receiver);

    void echo();
    void resendLastEchoMsg();
    qint32 echoNoteOnVel() const { return echoNoteOnVel_.load(); }
    qint32 echoNoteOffVel() const { return echoNoteOffVel_.load(); }
    // Each re-echoes every mark with the new byte.
    void setEchoNoteOnVel(qint32 v);
    void setEchoNoteOffVel(qint32 v);
    // A full load: the bytes are stored and the lit mark forgotten; the marks' load echoes them.
    void loadEchoVelocities(qint32 on, qint32 off);

    void addSnapshotsTo(QVariantList& out) const;
    // The slider snapshot's marks keys: "markArray" when there are marks, and each mark
    // receiver's key when it is not in its default state.
    void addSnapshotKeysTo(QVariantMap& snapshot) const;
    // Loads those keys: the snapshot's marks replace the slider's (none: the slider's go), and a
    // receiver without its key goes back to its default.
    void loadSnapshotKeys(const QVariantMap& snapshot);
    // Teardown: the marks go; the receivers are torn down by the slider (retireReceivers).
    void retire();
    void retireReceivers();
    // The five receivers are in their default state; back to it.
    bool receiversInDefaultState() const;
    void resetReceiversToDefault();
    // "<description> -> '<kind> mark'" to the five receivers, the description on to every mark.
    void setUIItemDescription(const QString& description);

    // Class-wide: whether marks may be dragged (set by default); every live slider redraws.
    static bool lockedFlag();
    static void setEveryMarkLocked(bool locked);

    QList<double> rangedValues() const;
    QList<SliderMarkSprite> spritesForView(const PLUIObjectViewProtocol* view) const;
    void createSprites(PLUIObjectViewProtocol* view);
    void destroySprites(PLUIObjectViewProtocol* view);
    void setRangedValueAt(int index, double ranged);

private:
    class NavDelegate;
    void changed();
    // The slider's delegate hears of the marks (property 3).
    void tellDelegate();
    void reechoAll();

    SliderUIObject& s_;   // non-owning: the owner

    MutLockArray<std::shared_ptr<SliderUIObjectMark>> list_;
    std::shared_ptr<NavDelegate> navDelegate_;
    std::shared_ptr<BoolNodeReceiver> nextReceiver_;
    std::shared_ptr<BoolNodeReceiver> prevReceiver_;
    std::shared_ptr<BoolNodeReceiver> randomReceiver_;
    std::shared_ptr<FloatNodeReceiver> indexReceiver_;
    std::shared_ptr<FloatNodeReceiver> floatReceiver_;
    mutable std::mutex lastMarkLock_;   // taken before the list's lock
    std::weak_ptr<SliderUIObjectMark> lastMark_;
    std::atomic<qint32> echoNoteOnVel_{127};
    std::atomic<qint32> echoNoteOffVel_{0};
};
