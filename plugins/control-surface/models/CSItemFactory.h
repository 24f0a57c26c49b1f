#pragma once
// The item kinds a control surface can make, by class tag: each kind registers how to make an
// item, its initial stacked height, the kind-of test that answers classTagForItem and the set-up
// the panel runs on a new item. The panel (ControlSurfaceView) makes every item through here, so
// the kinds live in their own files and the panel knows none of them.
//
// Tags and their order: "Slider", "Button", "PopUpButton", "PopUpElement", "ColorElementHSV",
// "StringElement", "PositionElement", "MultiButtonElement", "MultiSliderElement". classTagForItem
// asks the kinds in that order (kind-of tests, so a subclass answers its base's tag), then any other
// registered tag in registration order. A variant (e.g. "Momentary" of "Button") is made like its
// tag's kind with a set-up of its own; it never answers classTagForItem, so a momentary button is
// saved as "Button" and its own snapshot restores its type.
//
// Creation order in the panel: make() → frame, lists → setOSCQEnabled, setCs (ControlSurfaceItem)
// → setKey(key) → setUp(item, panel, key) (title, slider name, button type, delegate or action) →
// description.
//
// Threads: register at start-up (main) or in a test's set-up; make and the lookups from any thread.
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class UIBuilder;
class UIBuilderItem;

struct CSItemKind {
    using Make = std::function<std::shared_ptr<UIBuilderItem>()>;
    using IsKind = std::function<bool(const UIBuilderItem& item)>;
    // Runs after the key is set; `panel` is the ControlSurfaceView making the item (a UIBuilder
    // that is also the delegate of every element protocol and a ControlSurfaceItemOwner's panel).
    using SetUp = std::function<void(UIBuilderItem& item, UIBuilder& panel, const QString& key)>;

    QString tag;
    QString variant;   // empty: the tag's own kind
    double height = 17;
    Make make;
    IsKind isKind;     // unused for a variant
    SetUp setUp;       // may be empty
    // Class-wide: ends the inspection of every item of the kind (may be empty).
    std::function<void()> uninspectAll;
};

class CSItemFactory {
public:
    static const QStringList& tableOrder();

    // Registers (or replaces) the kind of that tag and variant. Refuses an empty tag or no make.
    static bool registerKind(const CSItemKind& kind);
    static bool registerKind(const QString& tag, double height, CSItemKind::Make make, CSItemKind::IsKind isKind,
                             CSItemKind::SetUp setUp = {});
    static void unregisterKind(const QString& tag, const QString& variant = {});

    static std::optional<CSItemKind> kind(const QString& tag, const QString& variant = {});
    static bool isRegistered(const QString& tag) { return kind(tag).has_value(); }
    // A new item of the kind, not set up; null for an unknown tag or variant.
    static std::shared_ptr<UIBuilderItem> make(const QString& tag, const QString& variant = {});
    // The tag of the first kind (table order) whose test accepts the item; null for null or none.
    static QString classTagForItem(const UIBuilderItem* item);
    // Every kind's uninspectAll, table order first.
    static void uninspectAllKinds();
    // The registered tags (not variants), table order first.
    static QStringList registeredTags();
};
