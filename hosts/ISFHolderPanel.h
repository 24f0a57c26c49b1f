#pragma once
// The ISF holder's panel of UI items: one item per shader input, keyed by the input's name (at
// most one per key), or the compile-error element alone. Using an item records it in the
// triggered-items table, which the holder drains before each render, so only changed values are
// pushed. Tap and audio items are the dedicated inputs: each may carry a receiver that answers
// its current frame (none: the input keeps its last texture).
// This is a model, not a view: a settings view shows and edits it through these operations.
// Any thread: one lock (itemLock_, a leaf) guards the items and the table; receivers and change
// observers are called outside it (the observer list has its own leaf lock).
#include "hosts/HolderChangeObservers.h"
#include "hosts/ISFCompilerErrorElement.h"

#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QVariantMap>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class PLMTLTextureImage;

struct ISFPanelItem {
    enum class Kind { MomentaryButton, ToggleButton, PopUp, Slider, Position, ColorRGB, Tap, Audio, AudioFFT };
    using Receiver = std::function<std::shared_ptr<PLMTLTextureImage>()>;

    Kind kind = Kind::Slider;
    QString key;
    QString title;    // the input's label, or empty
    QString title2;   // buttons only
    bool boolValue = false;                        // toggle
    QList<std::pair<QString, qint64>> menu;        // pop-up: title, tag
    qint64 selectedTag = 0;
    bool hasSelection = false;
    double minRange = 0.0, maxRange = 1.0;         // slider
    double rangedValue = 0.0;
    QPointF point;                                 // position, normalised 0..1
    QPointF pointInPixels;                         // position without a range
    QSizeF size;                                   // position without a range: the render size
    std::array<double, 4> rgba{0, 0, 0, 1};        // colour
    Receiver receiver;                             // tap and audio items

    bool isDedicatedInput() const { return kind == Kind::Tap || kind == Kind::Audio || kind == Kind::AudioFFT; }
};

class ISFHolderPanel {
public:
    // Items: the item list was rebuilt (cleared, an item added, the error element made).
    // Values: an item's value or size changed.
    enum class Change { Items, Values };
    using ChangeObserver = HolderChangeObservers<Change>::Observer;

    ISFHolderPanel() = default;
    ISFHolderPanel(const ISFHolderPanel&) = delete;
    ISFHolderPanel& operator=(const ISFHolderPanel&) = delete;

    // Removes every item, the error element and the triggered entries.
    void clearInterface();
    // Adds an item; false (and nothing added) when its key is already used or once deleted.
    bool addItem(const ISFPanelItem& item);
    // The compile-error element, made and placed alone in the panel; nullptr once deleted.
    std::shared_ptr<ISFCompilerErrorElement> createISFCompilerErrorElement();
    std::shared_ptr<ISFCompilerErrorElement> compilerErrorElement() const;

    QList<ISFPanelItem> items() const;
    // The item of a key; false when there is none.
    bool itemForKey(const QString& key, ISFPanelItem* out) const;
    qsizetype count() const;

    // ---- using items (a settings view, a snapshot, a test). Each records the item as used;
    // false for an unknown key or an item of another kind.
    bool clickButton(const QString& key);                  // momentary: an event; toggle: flips
    bool setButtonState(const QString& key, bool on);      // toggle
    bool selectPopUpTag(const QString& key, qint64 tag);   // false also for a tag not in the menu
    bool setSliderValue(const QString& key, double rangedValue);   // kept inside the range; NaN refused
    bool setPoint(const QString& key, const QPointF& normalised);
    bool setPointInPixels(const QString& key, const QPointF& pixels);
    bool setColor(const QString& key, const std::array<double, 4>& rgba);
    bool setReceiver(const QString& key, ISFPanelItem::Receiver receiver);   // dedicated inputs only
    // Marks every value item used again (buttons that fire events are left alone).
    void bangAll();
    // Gives position items without a range the new render size.
    void setSizeOfItems(const QSizeF& size);

    // Copies of the used items, the table emptied in the same step.
    QList<ISFPanelItem> takeTriggeredItems();
    // Copies of the dedicated inputs, in panel order.
    QList<ISFPanelItem> dedicatedInputs() const;

    // key -> value of every value item; empty for a panel without any.
    QVariantMap createSnapshot() const;
    // Applies the entries of known keys whose values fit their items; others are ignored.
    void loadSnapshot(const QVariantMap& snapshot);

    QString uiItemDescription() const;
    void setUIItemDescription(const QString& description);

    // Observers run on the changing thread with no lock of the panel held; a view hops to main
    // itself. The token removes the observer; a call already under way may still arrive.
    qint64 addChangeObserver(ChangeObserver observer);
    // A panel's relay, held weakly and marked with 1 << Change (removed by its token too).
    qint64 addChangeRelay(const std::shared_ptr<HolderChangeRelay>& relay);
    void removeChangeObserver(qint64 token);

    void prepareToBeDeleted();
    bool deleted() const { return deleted_.load(); }

private:
    void _notify(Change change) const;

    ISFPanelItem* _item(const QString& key, ISFPanelItem::Kind kind);
    void _trigger(const QString& key);

    std::atomic<bool> deleted_{false};
    mutable std::mutex itemLock_;   // every field below
    QList<ISFPanelItem> items_;
    QStringList triggered_;
    std::shared_ptr<ISFCompilerErrorElement> errorElement_;
    QString uiItemDescription_;

    HolderChangeObservers<Change> observers_;
};
