#pragma once
// The model of a panel of controls a host shows for the keyed inputs of what it hosts: one item
// per key (slider, buttons, pop-up, element boxes), made by the create family; the item list in
// creation order and the list of keys the create family took; three side lists of elements the
// host reads directly every pass (video taps, audio taps, OSC nodes); the triggered tables the
// host drains on its render thread; the description handed to every item; the grid fields; the
// grid selection; snapshots; and undo of adding and deleting items (through hooks a user-edited
// subclass answers).
//
// Keys: a key appears at most once in the key list. Items added with addElement are in the item
// list only, so their keys block nothing and the snapshot leaves them out (their hosts keep them)
// until _reloadItemKeyArray rebuilds the key list from the items.
//
// Reporting: the builder is the target (sliders, buttons, pop-ups) or the delegate (elements) of
// every item it makes. A change, on whatever thread it happened, records key -> item in the
// triggered table (one entry per key) and, while storeAllVals is on, appends the value of the kinds
// that have one to the key's list in the value table. Changes of items no longer in the list are
// dropped. takeTriggeredItems / takeTriggeredItemVals copy and empty a table in one critical
// section, so nothing is lost or seen twice.
//
// Element delegates: UIBuilder derives every element's delegate protocol and answers each with one
// line through _elementUsed, e.g. for a new kind:
//     class UIBuilder : ..., public PositionElementDelegate
//     void positionElementUsed(PositionElement* element) override { _elementUsed(element); }
// and makes the element with one line through createElementForKey:
//     std::shared_ptr<PositionElement> createPositionElementForKey(const QString& key)
//     { return createElementForKey<PositionElement, PositionElementDelegate>(key, 50, UIBuilderSideList::None,
//                                                                            [](PositionElement& e) { e.setSkipBoundsRotation(true); }); }
// The delegate is handed over as that protocol (the builder derives several protocols, each with
// its own ElementBoxDelegate base).
//
// View: the model never touches widgets. What needs the view (an item added or removed, a relayout,
// a redraw, a grid change) is told to the view (UIBuilderViewProtocol, held weakly) on main: at
// once when the caller is there, else queued, the queued step holding builder and item weakly and
// skipped once either is gone or deleted.
//
// Undo: registered on the undo manager the undoManagerForRegistration hook returns (by default
// the one of UIBuilderSeams::undoManager), on main only, and only when pluginForUndoRegistration
// names an owning plugin. The actions keep the plugin's name and class and a way to find its
// current builder, never the builder, so they act on a rebuilt builder and do nothing once the
// plugin is gone or renamed.
//
// Parts: the item, key and side lists (UIBuilderItemLists), the triggered tables
// (UIBuilderTriggeredTables), the grid fields (UIBuilderGridState), the grid selection
// (UIBuilderSelection), the snapshot's own keys (UIBuilderSnapshotForm), the older snapshot forms
// (UIBuilderOldForms), the undo actions and records (UIBuilderUndoActions) and the builder inspector
// (UIBuilderInspection) are classes of their own; the builder says what their changes mean for the
// items and the view.
//
// Threads: any thread makes, finds, deletes and records; a builder is filled from one thread at a
// time. Locks, taken in this order where they nest: the item list's (shared), then the key
// list's (both in UIBuilderItemLists) or the description's. The side lists, the selection lists,
// the two triggered tables, the grid fields and the view handle each have their own leaf lock. Items are called on
// copies of the list, outside the builder's locks, except that lookups read their keys and
// createSnapshot takes their snapshots under the item list's shared lock (items never call back
// into the builder from those).
#include "platform/foundation/MirxObject.h"
#include "platform/foundation/PLSeam.h"
#include "ui/workspace/models/PLUndoRecords.h"
#include "ui/builder/models/AudioElement.h"
#include "ui/builder/models/AudioFFTElement.h"
#include "ui/builder/models/ColorElementHSV.h"
#include "ui/builder/models/ColorElementRGB.h"
#include "ui/builder/models/DMXReceiverElement.h"
#include "ui/builder/models/ElementBox.h"
#include "ui/builder/models/FileElement.h"
#include "ui/builder/models/ISFCompilerErrorElement.h"
#include "ui/builder/models/PLAudioSpctrmReceiver.h"
#include "ui/builder/models/PopUpElement.h"
#include "ui/builder/models/PositionElement.h"
#include "ui/builder/models/RectangleElement.h"
#include "ui/builder/models/StringElement.h"
#include "ui/builder/models/TapElement.h"
#include "ui/builder/models/UIBuilderControlItem.h"
#include "ui/builder/models/UIBuilderGridState.h"
#include "ui/builder/models/UIBuilderInsp.h"
#include "ui/builder/models/UIBuilderItem.h"
#include "ui/builder/models/UIBuilderItemLists.h"
#include "ui/builder/models/UIBuilderOldForms.h"
#include "ui/builder/models/UIBuilderSelection.h"
#include "ui/builder/models/UIBuilderTriggeredTables.h"
#include "ui/builder/models/UIBuilderUndoActions.h"
#include "ui/workspace/models/InspObjectProtocol.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <type_traits>
#include <vector>

class PLMenuRep;
class PLUndoManager;
class PopUpButtonUIObject;
class UIBuilder;

using UIBuilderItemList = QList<std::shared_ptr<UIBuilderItem>>;

// What the builder asks of the view that shows it. Called on main only.
class UIBuilderViewProtocol {
public:
    virtual ~UIBuilderViewProtocol() = default;
    // Make (or drop) the widget that shows the item.
    virtual void builderItemAdded(UIBuilder* builder, const std::shared_ptr<UIBuilderItem>& item) = 0;
    virtual void builderItemRemoved(UIBuilder* builder, const std::shared_ptr<UIBuilderItem>& item) = 0;
    // Lay the items out again (stacked or grid: autoPositionInterface).
    virtual void builderNeedsLayout(UIBuilder* builder) = 0;
    // Update the sprites and redraw (selection, edit flag).
    virtual void builderNeedsDisplay(UIBuilder* builder) = 0;
    // Grid mode, grid size or the items' grid frames changed: push the grid size and the items'
    // grid frames to the view frames, update the sprites and redraw.
    virtual void builderGridChanged(UIBuilder* builder) = 0;
};

namespace UIBuilderSeams {
// The undo manager of the workspace inspector's window, or null.
inline const PLSeam<PLUndoManager*()> undoManager{"UIBuilder.undoManager"};
// Shows the workspace inspector and inspects the plugin of that name.
inline const PLSeam<void(const QString& pluginName)> showAndInspectPlugin{"UIBuilder.showAndInspectPlugin"};
// The font menu of a font-menu element's pop-up: a search field, a separator, then every installed
// font; typing in the field shows the fonts that match, best first, and an empty field all of them.
inline const PLSeam<std::shared_ptr<PLMenuRep>(const std::weak_ptr<PopUpButtonUIObject>& popUp)> fontMenuWithSearch{
    "UIBuilder.fontMenuWithSearch"};
} // namespace UIBuilderSeams

class UIBuilder : public MirxObject,
                  public InspectableObjectProtocol,
                  public RectangleElementDelegate,
                  public PositionElementDelegate,
                  public ColorElementDelegate,
                  public PopUpElementDelegate,
                  public StringElementDelegate,
                  public FileElementDelegate,
                  public PLAudioSpectrumReceiverDelegate,
                  public DMXReceiverElementDelegate,
                  public std::enable_shared_from_this<UIBuilder> {
public:
    static constexpr const char* kInspectorName = UIBuilderInspection::kInspectorName;
    static constexpr const char* kISFCompilerErrorElementKey = "kUIBuilderISFCompilerErrorElementKey";
    static const QString kGridModeKey;   // "PLGridMode"
    static const QString kGridSizeKey;   // "PLGridSize"
    static const QString kAddUIItemActionName;      // "Add UI Item"
    static const QString kDeleteUIItemActionName;   // "Delete UI Item"

    static std::shared_ptr<UIBuilder> create();
    ~UIBuilder() override;
    QString description() const override;

    // Tears every item down (host-owned ones too), leaves the inspector and clears the selection;
    // afterwards creates give null, lookups null, isKeyUnique true. Idempotent.
    virtual void prepareToBeDeleted();
    bool deleted() const { return deleted_.load(); }

    // ---- view (weak)
    void setView(const std::weak_ptr<UIBuilderViewProtocol>& view);
    std::shared_ptr<UIBuilderViewProtocol> view() const;
    // The builder's own frame size in points, kept by its view: the create family sizes new
    // items to its width less the side pads.
    QSizeF frameSize() const;
    void setFrameSize(const QSizeF& size);

    // ---- pads (points)
    std::int32_t lPad() const { return lPad_.load(); }
    std::int32_t tPad() const { return tPad_.load(); }
    std::int32_t rPad() const { return rPad_.load(); }
    std::int32_t bPad() const { return bPad_.load(); }
    void setLPad(std::int32_t pad) { lPad_.store(pad); }
    void setTPad(std::int32_t pad) { tPad_.store(pad); }
    void setRPad(std::int32_t pad) { rPad_.store(pad); }
    void setBPad(std::int32_t pad) { bPad_.store(pad); }
    bool showInspectInstructionsIfAppropriate() const { return showInspectInstructions_.load(); }
    void setShowInspectInstructionsIfAppropriate(bool show) { showInspectInstructions_.store(show); }

    // ---- the create family: null for a null key, a deleted builder or a key isKeyUnique refuses
    std::shared_ptr<UIBuilderSliderItem> createSliderForKey(const QString& key);
    std::shared_ptr<UIBuilderButtonItem> createButtonForKey(const QString& key);            // toggle
    std::shared_ptr<UIBuilderButtonItem> createMomentaryButtonForKey(const QString& key);
    std::shared_ptr<UIBuilderPopUpItem> createPopUpButtonForKey(const QString& key);
    // An element of kind E (an ElementBox made with E::create()), titled with the key, told to
    // report to the builder as D (void: no delegate), configured, put in a side list.
    template <class E, class D = void>
    std::shared_ptr<E> createElementForKey(const QString& key, double initialHeight,
                                           UIBuilderSideList sideList = UIBuilderSideList::None,
                                           const std::function<void(E&)>& configure = {})
    {
        static_assert(std::is_base_of_v<ElementBox, E>, "the create path makes element boxes");
        auto item = _createItem(
            key, initialHeight, sideList, [] { return std::shared_ptr<UIBuilderItem>(E::create()); },
            [this, &key, &configure](const std::shared_ptr<UIBuilderItem>& made) {
                auto& element = static_cast<E&>(*made);
                element.setTitle(key);
                if constexpr (!std::is_void_v<D>)
                    element.setDelegate(_delegateAs<D>());
                if (configure)
                    configure(element);
            });
        return std::static_pointer_cast<E>(item);
    }

    std::shared_ptr<PopUpElement> createPopUpElementForKey(const QString& key)
    { return createElementForKey<PopUpElement, PopUpElementDelegate>(key, 27); }
    // A pop-up element that reports the chosen font's name (not its index), its menu the font
    // menu with its search field (UIBuilderSeams::fontMenuWithSearch); null as the other creates.
    std::shared_ptr<PopUpElement> createFontMenuElementForKey(const QString& key);
    std::shared_ptr<PositionElement> createPositionElementForKey(const QString& key)
    { return createElementForKey<PositionElement, PositionElementDelegate>(key, 50, UIBuilderSideList::None,
                                                                           [](PositionElement& e) { e.setSkipBoundsRotation(true); }); }
    std::shared_ptr<RectangleElement> createRectangleElementForKey(const QString& key)
    { return createElementForKey<RectangleElement, RectangleElementDelegate>(key, 100); }
    std::shared_ptr<StringElement> createStringElementForKey(const QString& key)
    { return createElementForKey<StringElement, StringElementDelegate>(key, 37); }
    std::shared_ptr<ColorElementRGB> createColorElementRGBForKey(const QString& key)
    { return createElementForKey<ColorElementRGB, ColorElementDelegate>(key, 90); }
    std::shared_ptr<ColorElementHSV> createColorElementHSVForKey(const QString& key)
    { return createElementForKey<ColorElementHSV, ColorElementDelegate>(key, 120); }
    std::shared_ptr<FileElement> createFileElementForKey(const QString& key)
    { return createElementForKey<FileElement, FileElementDelegate>(key, 100); }
    std::shared_ptr<TapElement> createTapElementForKey(const QString& key)
    { return createElementForKey<TapElement>(key, 27, UIBuilderSideList::Tap); }
    std::shared_ptr<AudioElement> createAudioElementForKey(const QString& key)
    { return createElementForKey<AudioElement>(key, 27, UIBuilderSideList::AudioTap); }
    std::shared_ptr<AudioFFTElement> createAudioFFTElementForKey(const QString& key)
    { return createElementForKey<AudioFFTElement>(key, 27, UIBuilderSideList::AudioTap); }
    // A composition's audio-spectrum input, titled "Choose Audio Input".
    std::shared_ptr<PLAudioSpectrumReceiver> createAudioSpectrumReceiverForKey(const QString& key)
    {
        return createElementForKey<PLAudioSpectrumReceiver, PLAudioSpectrumReceiverDelegate>(
            key, 27, UIBuilderSideList::None, [](PLAudioSpectrumReceiver& e) { e.setTitle(QStringLiteral("Choose Audio Input")); });
    }
    // A generator's DMX-universe input, titled "Choose DMX Universe".
    std::shared_ptr<DMXReceiverElement> createDMXReceiverElementForKey(const QString& key)
    {
        return createElementForKey<DMXReceiverElement, DMXReceiverElementDelegate>(
            key, 27, UIBuilderSideList::None, [](DMXReceiverElement& e) { e.setTitle(QStringLiteral("Choose DMX Universe")); });
    }
    // Keyed and titled with kISFCompilerErrorElementKey; the host sets the visible title.
    std::shared_ptr<ISFCompilerErrorElement> createISFCompilerErrorElement()
    { return createElementForKey<ISFCompilerErrorElement>(QString::fromLatin1(kISFCompilerErrorElementKey), 50); }

    // Appends a host-owned element to the item list only (once: the same object again is ignored)
    // and gives it the description.
    void addElement(const std::shared_ptr<UIBuilderItem>& element);
    // The first item, in list order, whose key equals it (elements added with addElement too).
    std::shared_ptr<UIBuilderItem> elementForKey(const QString& key) const;
    // Whether the key list holds no equal key (true once deleted). Subclasses count more names.
    virtual bool isKeyUnique(const QString& key) const;
    // The base while isKeyUnique takes it, else the first free "base 2", "base 3", ... of the key
    // list; null for a null base or once deleted.
    virtual QString uniqueKeyForBaseString(const QString& base) const;
    // Rebuilds the key list from the items' keys, in item order (keyless items skipped).
    void _reloadItemKeyArray();

    // Tears down every item except the host-owned text-source, image-source and file elements
    // (which it still removes), empties the lists, the selection and the triggered tables.
    virtual void clearInterface();
    virtual void deleteItemAtIndex(std::int32_t index);   // outside the list: nothing
    virtual void deleteItemWithKey(const QString& key);
    virtual void deleteItemsWithKeys(const QStringList& keys);
    // Moves the item at `from`, and its key, to `to` (clamped); outside the list: nothing.
    void moveItemToIndex(std::int32_t from, std::int32_t to);

    // ---- the lists (copies)
    UIBuilderItemList itemArray() const;
    // The items as a copy of their own (see UIBuilderItemLists::itemsUnshared): for other threads.
    std::vector<std::shared_ptr<UIBuilderItem>> itemArrayUnshared() const;
    QStringList itemKeyArray() const;
    std::int32_t itemCount() const;
    UIBuilderItemList dedTapInputs() const;
    UIBuilderItemList dedAudioTapInputs() const;
    UIBuilderItemList keltStructInputs() const;
    // The tap and audio tap lists for a render pass: no lock, no allocation (see
    // UIBuilderItemLists::lookAtDedTapInputs).
    UIBuilderItemLists::Look lookAtDedTapInputs() const { return lists_.lookAtDedTapInputs(); }
    UIBuilderItemLists::Look lookAtDedAudioTapInputs() const { return lists_.lookAtDedAudioTapInputs(); }
    // Runs fn for every item in order under the item list's shared lock; fn must not change the
    // list. Returning false stops.
    void forEachItem(const std::function<bool(const std::shared_ptr<UIBuilderItem>& item)>& fn) const;

    // ---- change callbacks (any thread)
    void sliderUsed(UIBuilderItem* item);
    void buttonUsed(UIBuilderItem* item);
    // A momentary button fires on its press only: it records the whole press, 1 then 0.
    void momentaryButtonUsed(UIBuilderItem* item);
    void popUpButtonUsed(UIBuilderItem* item);
    void rectangleElementUsed(RectangleElement* element) override { _elementUsed(element); }
    void positionElementUsed(PositionElement* element) override { _elementUsed(element); }
    void colorElementUsed(ElementBox* element) override { _elementUsed(element); }
    void popUpElementUsed(PopUpElement* element) override { _elementUsed(element); }
    void stringElementUsed(StringElement* element) override { _elementUsed(element); }
    void fileElementUsed(FileElement* element) override { _elementUsed(element); }
    void audioSpectrumUpdated(PLAudioSpectrumReceiver* element) override { _elementUsed(element); }
    void dmxReceiverUpdated(DMXReceiverElement* element) override { _elementUsed(element); }
    // OSC-node elements record nothing (the host reads their side list); the items' receivers
    // may take any path (the builder is no item's delegate for that, so their answer is yes).

    // ---- triggered tables (drained by the host on its render thread)
    bool storeAllVals() const;
    // A change drops the value table; on makes a new empty one. The same value keeps it.
    void setStoreAllVals(bool store);
    bool hasTriggeredItems() const { return triggered_.hasTriggeredItems(); }
    // Copies without emptying.
    QHash<QString, std::shared_ptr<UIBuilderItem>> triggeredItems() const;
    QHash<QString, QVariantList> triggeredItemVals() const;
    // Copy and empty in one critical section.
    QHash<QString, std::shared_ptr<UIBuilderItem>> takeTriggeredItems();
    QHash<QString, QVariantList> takeTriggeredItemVals();

    // ---- description and inspection
    // Stored, then handed unchanged to every item. Ignored once deleted.
    void setUIItemDescription(const QString& description);
    QString uiItemDescription() const;   // null once deleted
    std::shared_ptr<InspectorPaneProtocol> inspectorInstance() const override { return classInspectorInstance(); }
    // Going from on to off uninspects every item.
    void setInspected(bool inspected) override;
    bool inspected() const override { return inspected_.load(); }
    QString inspClassName() const override { return QStringLiteral("UIBuilder"); }
    // Items that are inspectable themselves leave their inspector; the others uninspect what
    // they hold (uninspectUnderlyingItem).
    void uninspectAllItems();
    // Class level: the one builder inspector (null unless registered).
    static std::shared_ptr<InspectorPaneProtocol> classInspectorInstance();
    static void inspectThisObject(const std::shared_ptr<UIBuilder>& builder);
    static void inspectThisObjectToo(const std::shared_ptr<UIBuilder>& builder);
    static void uninspectThisObject(const std::shared_ptr<UIBuilder>& builder);
    static void uninspectAll();
    static std::shared_ptr<MirxObject> firstInspectedObject();
    // Uninspects every slider, button and pop-up item.
    static void uninspectAllUIItems();

    // ---- grid fields (under gridLock)
    bool gridMode() const;
    bool gridModeEditFlag() const;
    QSizeF gridSize() const;           // (-1, -1) until first set
    std::int32_t gridRotate() const;   // 0..3
    // Mode and size read together.
    std::pair<bool, QSizeF> gridModeAndSize() const;
    QSizeF lastPushedGridSizeToViewFrame() const;
    void setLastPushedGridSizeToViewFrame(const QSizeF& size);
    // Advances the rotation state and answers the new one.
    std::int32_t advanceGridRotate();
    // Turning off clears the selection and gives every item its stacked height; then the view
    // relays out. Nothing when the mode is already that.
    void setGridMode(bool gridMode);
    // Off clears the selection; a change redraws.
    void setGridModeEditFlag(bool edit);
    // Refuses a size not positive in both dimensions; grows it to what the placed items need;
    // true when it changed (the view then pushes it).
    virtual bool setGridSize(const QSizeF& size);
    // The largest right and bottom edges of the placed items' grid frames ((0, 0) when none).
    QSizeF calculateMinGridSize() const;

    // ---- grid selection
    UIBuilderItemList selectedItems() const;
    bool isItemSelected(const UIBuilderItem* item) const;
    // This item alone (null: none).
    void setSelectedGridItem(const std::shared_ptr<UIBuilderItem>& item);
    void selectThisGridItemToo(const std::shared_ptr<UIBuilderItem>& item);
    void deselectThisGridItem(const std::shared_ptr<UIBuilderItem>& item);
    void selectGridItemsWithKeys(const QStringList& keys);
    void deselectAllGridItems();
    // The selection as it was when a rubber band started.
    UIBuilderItemList selectedItemsOnMD() const;
    void setSelectedItemsOnMD(const UIBuilderItemList& items);

    // ---- layout requests (the view lays out, on main)
    void autoPositionInterface();
    void setNeedsDisplay();

    // ---- snapshot
    QVariantMap createSnapshot() const;   // empty once deleted
    void loadSnapshot(const QVariantMap& snapshot);
    // Only the items' grid frames ("grdFrm" of each key's value, absent: none).
    void loadGridFramesFromSnapshot(const QVariantMap& snapshot);
    QVariantMap createLocalPresetSnapshot() const { return createSnapshot(); }
    void loadLocalPresetSnapshot(const QVariantMap& snapshot);
    // An older builder snapshot: the entries some item kind recognises, converted (the others
    // dropped); null for an empty one. Without grid keys.
    static std::optional<QVariantMap> _convertB7SnapDict(const QVariantMap& snapshot);
    // The item kinds asked, in order, whether a value is one of their older snapshots.
    using OldFormConverter = UIBuilderOldForms::Converter;
    static std::vector<OldFormConverter> oldFormConverters();
    static std::optional<QVariantMap> _convertB7SnapDict(const QVariantMap& snapshot,
                                                         const std::vector<OldFormConverter>& converters);

    // ---- undo (main thread)
    void registerUndoForAddedItemKeys(const QStringList& keys);
    // Before the items are deleted.
    void registerUndoForDeletingItemKeys(const QStringList& keys);
    // True when the item was made again from the record (false when one with the key exists, the
    // subclass made none, or the builder is deleted).
    bool _restoreItemFromUndoRecord(const UIItemUndoRecord& record);
    void _registerUndoWithActionName(const QString& name, const std::function<void(UIBuilder& builder)>& handler);

protected:
    UIBuilder();
    virtual void generalInit();

    // Undo hooks (base: no owner, the seam's manager, nothing, null, nothing).
    virtual std::optional<UIBuilderUndoOwner> pluginForUndoRegistration() const { return std::nullopt; }
    virtual PLUndoManager* undoManagerForRegistration() const;
    // Called on main just before an undo action is registered (a pending edit elsewhere of the
    // builder's own may become its own step first).
    virtual void willRegisterUndo() {}
    virtual void _addUndoRecordExtra(UIItemUndoRecord& record, const std::shared_ptr<UIBuilderItem>& item) const
    {
        (void)record, (void)item;
    }
    virtual std::shared_ptr<UIBuilderItem> _createItemForUndoRecord(const UIItemUndoRecord& record)
    {
        (void)record;
        return nullptr;
    }
    virtual void _finishRestoredItem(const std::shared_ptr<UIBuilderItem>& item, const UIItemUndoRecord& record)
    {
        (void)item, (void)record;
    }

    // The elements clearInterface spares: the text-source, image-source and file elements, which
    // their hosts keep across rebuilds and add again.
    virtual bool isHostOwnedElement(const UIBuilderItem& item) const;

    // Records a change of an item of the list: key -> item, and with storeAllVals the values (of
    // the kinds that have one) appended to the key's list.
    void _recordChange(UIBuilderItem* item, const QVariantList& values = {});
    template <class E>
    void _elementUsed(E* element)
    {
        if constexpr (std::is_base_of_v<UIBuilderItem, E>)
            _recordChange(element);
        else
            (void)element;
    }
    // The builder as delegate protocol D (a subclass may be the one that answers it).
    template <class D>
    std::shared_ptr<D> _delegateAs()
    {
        return std::dynamic_pointer_cast<D>(shared_from_this());
    }

    // The shared create path: checks, frame, lists, view add, then configure on the caller's
    // thread (key, the kind's settings, description).
    std::shared_ptr<UIBuilderItem> _createItem(const QString& key, double initialHeight, UIBuilderSideList sideList,
                                               const std::function<std::shared_ptr<UIBuilderItem>()>& make,
                                               const std::function<void(const std::shared_ptr<UIBuilderItem>& item)>& configure);

private:
    template <class T>
    std::shared_ptr<T> _createControl(const QString& key, const std::function<void(T& item)>& configure,
                                      void (UIBuilder::*used)(UIBuilderItem*));
    // Hops to main (inline when there) with the builder held weakly; skipped once deleted.
    void _onMain(std::function<void(UIBuilder& builder, UIBuilderViewProtocol* view)> fn) const;
    void _tellItemAdded(const std::shared_ptr<UIBuilderItem>& item);
    void _tellItemsRemoved(const UIBuilderItemList& items);
    void _inspectorNeedsRefresh() const;

    std::atomic<bool> deleted_{false};
    std::atomic<bool> inspected_{false};
    std::atomic<std::int32_t> lPad_{0}, tPad_{0}, rPad_{0}, bPad_{0};
    std::atomic<bool> showInspectInstructions_{false};

    mutable std::mutex viewLock_;   // a leaf: view_, frameSize_
    std::weak_ptr<UIBuilderViewProtocol> view_;
    QSizeF frameSize_;

    UIBuilderItemLists lists_;
    UIBuilderTriggeredTables triggered_;
    UIBuilderGridState grid_;
    UIBuilderSelection selection_;

    mutable std::mutex descriptionLock_;
    QString uiItemDescription_;
};
