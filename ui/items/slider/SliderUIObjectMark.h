#pragma once
// A remembered value on a slider, in the slider's range units, with a bool trigger receiver that
// jumps the slider to it. The slider owns its marks and keeps them sorted ascending.
// Snapshot: the trigger receiver's own snapshot (only when it is not in its default state) plus
// "mval"; "val" is read as written before.
// Every slider view of the slider shows the mark through a sprite of its own, made in the view's
// sprite manager (at the top) and drawn and acted on by the view.
// Threads: any; the value is atomic, the references and the sprite list sit under leaf locks; the
// receiver calls in on its delivering thread.
#include "control/routing/BoolReceiverDelegateProtocol.h"
#include "platform/foundation/MirxObject.h"

#include <QList>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <mutex>

class BoolNodeReceiver;
class PLSprite;
class PLSpriteManager;
class PLUIObjectViewProtocol;
class SliderUIObject;

class SliderUIObjectMark : public MirxObject,
                           public BoolReceiverDelegateProtocol,
                           public std::enable_shared_from_this<SliderUIObjectMark> {
public:
    // Null, with a log line, without a slider; a non-finite value is stored as 0.
    static std::shared_ptr<SliderUIObjectMark> createWithSlider(const std::shared_ptr<SliderUIObject>& slider,
                                                                double markValue = 0.0);
    ~SliderUIObjectMark() override;

    double markValue() const { return markValue_.load(); }
    // Nothing when deleted, unchanged or not finite. With output the slider re-sorts its marks,
    // tells its delegate and updates its views; never call it with output under the mark list's lock.
    void setMarkValue(double value, bool andOutput = true);
    std::shared_ptr<SliderUIObject> slider() const;
    std::shared_ptr<BoolNodeReceiver> nodeReceiver() const;
    void setUIItemDescription(const QString& itemDescription);

    // Ascending order by value; a deleted mark sorts before every other, NaN compares equal.
    int markValueCompare(const SliderUIObjectMark* other) const;

    QVariantMap createSnapshot() const;
    void addSnapshotToArray(QVariantList& array) const { array.append(createSnapshot()); }
    // A lone entry resets the receiver, anything else is the receiver's; the value is stored
    // directly (no re-sort, no notification).
    void loadSnapshot(const QVariantMap& snapshot);

    // ---- sprites, one per slider view (views of other kinds get none)
    // Locked while marks are locked; the view is told its sprites need an update.
    void createSpriteForView(PLUIObjectViewProtocol* view);
    void destroySpriteForView(const PLUIObjectViewProtocol* view);
    void destroySprites();
    std::shared_ptr<PLSprite> spriteForView(const PLUIObjectViewProtocol* view) const;
    void lock();
    void unlock();

    void prepareToBeDeleted();
    bool deleted() const { return deleted_.load(); }

    // ---- trigger receiver callbacks
    void boolReceiverValueReceived(BoolNodeReceiver* receiver, bool value) override;
    void boolReceiverToggleReceived(BoolNodeReceiver* receiver) override;
    void boolReceiverValReceivedButNoActionTaken(BoolNodeReceiver* receiver) override;
    void boolReceiverEnableFlagChanged(BoolNodeReceiver* receiver) override;
    bool boolReceiverIsPathSafe(BoolNodeReceiver* receiver, const QString& path) override;
    void nodeReceiverNodeNameChanged(PLNodeReceiver* receiver, const std::shared_ptr<OSCNode>& node) override;
    void nodeReceiverNodeDeleted(PLNodeReceiver* receiver, const std::shared_ptr<OSCNode>& node) override;

private:
    SliderUIObjectMark(const std::shared_ptr<SliderUIObject>& slider, double markValue);
    // The slider when it may take a value from the receiver now.
    std::shared_ptr<SliderUIObject> _acceptingSlider(BoolNodeReceiver* receiver) const;
    void _updated();

    std::atomic<bool> deleted_{false};
    std::atomic<double> markValue_{0.0};
    mutable std::mutex lock_;   // a leaf: the two references
    std::weak_ptr<SliderUIObject> slider_;
    std::shared_ptr<BoolNodeReceiver> nodeReceiver_;

    struct ViewSprite {
        const PLUIObjectViewProtocol* view = nullptr;   // the key only
        std::weak_ptr<PLUIObjectViewProtocol> liveView;
        std::weak_ptr<PLSpriteManager> manager;
        std::weak_ptr<PLSprite> sprite;
    };
    void _setSpritesLocked(bool locked);
    mutable std::mutex spriteLock_;   // a leaf: the list below
    QList<ViewSprite> sprites_;
};
