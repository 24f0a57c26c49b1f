#pragma once
// The pop-up item: a menu model (PLMenuRep of PLMenuItemReps carrying represented objects) and
// the selection, a flat index over the menu's leaves in depth-first order (-1 none). Choosing
// an item stores the selection and, with output, fires the action. A float receiver chooses by
// position (0..1 over the leaves). Every item is a PUBMenuItem that may carry a receiver of its
// own; six navigation receivers step through the leaves. A changed choice redraws, fires the
// action (with output), drives the senders and echoes to every receiver; the same title again only
// refreshes the index. Local snapshot keys beside the base's: "selectedItemName", the navigation
// receivers' keys, "menuItemArray" (item receivers, matched by title on load); full snapshot adds
// "echNOn" / "echNOff" when not 127 / 0.
//
// Threads: any (see PLUIObject). The menu model has its own locks; selectionWriteLock_ serialises
// choices, menuUpdateLock_ covers a menu update (and a local snapshot's read of the items),
// selectionLock_ (a leaf) guards the selection fields. None is held while the action runs, the
// senders send or the receivers echo.
#include "ui/controls/models/PopUpButtonUIObjectProtocol.h"
#include "ui/items/PLEchoNoteVelocities.h"
#include "ui/items/PLUIObject.h"
#include "ui/items/PLNavigationReceivers.h"
#include "ui/items/PLUIObjectKindInsp.h"
#include "ui/items/popup/PUBMenuItem.h"
#include "ui/workspace/models/PLMenuItemRep.h"
#include "ui/workspace/models/PLMenuRep.h"

class PopUpButtonUIObject : public PLUIObject,
                            public virtual PopUpButtonUIObjectProtocol,
                            public PLUIObjectKindInsp<PopUpButtonUIObject>,
                            public PLNavigationOwner,
                            public PUBMenuItemOwner {
public:
    static std::shared_ptr<PopUpButtonUIObject> create();
    ~PopUpButtonUIObject() override;

    QString description() const override;

    // Inspection: PLUIObjectKindInsp.
    static constexpr const char* kInspectorName = "PUBInspector";

    // ---- menu
    std::shared_ptr<PLMenuRep> buttonMenuRep() const override { return buttonMenuRep_; }
    void addItemWithTitle(const QString& title, const QVariant& representedObject = QVariant()) override;
    // A plain menu item (or tree) is taken over as PUBMenuItems; the pop-up becomes the target.
    void addItem(const std::shared_ptr<PLMenuItemRep>& item);
    void addSeparatorItem() override;
    void removeAllItems() override;
    // Lists the new items in the new order keeping every equal item (identity, receiver); a
    // receiver of a replaced item moves to a new item of the same title (leading blanks aside);
    // the selection follows its title, or clears. Never outputs.
    void updateButtonMenuRepWithContentsOfMenuRep(const std::shared_ptr<PLMenuRep>& menu) override;
    // Every leaf's receiver (inspected ones) reset, the others dropped.
    void resetAllMenuItemsToDefaultState();
    bool flatItemSnapshots() const { return flatItemSnapshots_.load(); }
    void setFlatItemSnapshots(bool flat) { flatItemSnapshots_.store(flat); }
    // Pairs the leaves (menu order) with the sources, enabling each leaf's receiver.
    void loadReceiverSources(const QStringList& sources, const QString& echoOutPortName);
    qint64 numberOfItems() const override;
    QStringList leafTitles() const override;
    // The titles of the top-level entries, separators left out, in menu order.
    QStringList topLevelTitles() const;
    void setShownMenuExtraItems(ShownMenuExtraItems callback) override;
    std::shared_ptr<PLMenuRep> shownMenuExtraItems() const override;
    // The menu model converted as it stands, submenus as submenus (main thread).
    QList<std::shared_ptr<PLMenuItemRep>> allItemsRecursively() const;
    std::shared_ptr<PLMenuItemRep> itemAtIndex(qint64 index) const;   // leaf index
    qint64 indexOfItem(const std::shared_ptr<PLMenuItemRep>& item) const;

    // ---- editing the menu (the inspector's items tab); userEditableContents says whether the
    // user may add, delete, rename and reorder items (off at creation).
    bool userEditableContents() const { return userEditableContents_.load(); }
    void setUserEditableContents(bool editable) { userEditableContents_.store(editable); }
    // Searches the whole tree; null when none.
    std::shared_ptr<PLMenuItemRep> itemWithTitle(const QString& title) const;
    // A top-level item out of the menu (its receiver kept, so it can be put back); the selection
    // follows its title, or clears.
    void removeItem(const std::shared_ptr<PLMenuItemRep>& item);
    // A top-level item put in at `index` (the end when past it), taken over like addItem.
    void insertItem(const std::shared_ptr<PLMenuItemRep>& item, qint64 index);
    // The receiver of the leaf at the flat index in its inspector (made when missing); any other
    // index takes every item receiver out of it.
    void inspectItemAtIndex(qint64 index);
    // Row 0-5 of the navigation receivers, as PLNavigationReceivers::inspectReceiverAtIndex.
    void inspectNavReceiverAtIndex(qint64 index);

    // ---- selection
    qint64 indexOfSelectedItem() const override;
    qint64 selectedItemIndex() const { return indexOfSelectedItem(); }
    void setSelectedItemIndex(qint64 index) { selectItemAtIndex(index, true); }
    std::shared_ptr<PLMenuItemRep> selectedItem() const override;
    QString titleOfSelectedItem() const override;
    QString displayString() const { return titleOfSelectedItem(); }
    QString lastSelectedItemName() const;   // the full title, null when none
    qint64 indexOfItemWithTitle(const QString& title) const override;
    // Selecting what is not there (an index out of range, an absent title or item) clears the
    // selection without firing the action; a separator is ignored.
    void selectItemAtIndex(qint64 index, bool andOutput = true) override;
    void selectItemWithTitle(const QString& title, bool andOutput = true) override;
    void selectItem(const std::shared_ptr<PLMenuItemRep>& item, bool andOutput = true) override;
    // Every way of choosing ends here. The item is found in the menu (itself, else the first leaf
    // of its title, else of its title without leading blanks); null clears; a group, an absent
    // item, a disabled or deleted pop-up change nothing.
    void itemChosen(const std::shared_ptr<PLMenuItemRep>& item, bool andOutput = true);

    // ---- receivers
    bool usingAReceiver() const override;
    std::shared_ptr<PLNavigationReceivers> navigation() const { return nav_; }
    std::shared_ptr<BoolNodeReceiver> moveUpReceiver() const { return nav_ ? nav_->moveUpReceiver() : nullptr; }
    std::shared_ptr<BoolNodeReceiver> moveDownReceiver() const { return nav_ ? nav_->moveDownReceiver() : nullptr; }
    std::shared_ptr<BoolNodeReceiver> randomReceiver() const { return nav_ ? nav_->randomReceiver() : nullptr; }
    std::shared_ptr<FloatNodeReceiver> floatPosReceiver() const { return nav_ ? nav_->floatPosReceiver() : nullptr; }
    std::shared_ptr<FloatNodeReceiver> indexReceiver() const { return nav_ ? nav_->indexReceiver() : nullptr; }
    std::shared_ptr<StringNodeReceiver> itemNameReceiver() const { return nav_ ? nav_->itemNameReceiver() : nullptr; }
    void resendLastEchoMsg() const;
    void viewBecameVisible() override;
    void setEchoNoteOnVel(qint32 v);
    void setEchoNoteOffVel(qint32 v);
    void prepareToBeDeleted() override;

    // ---- senders: OSC int, float or string (float made), MIDI note range or controller (note
    // range made), DMX.
    std::shared_ptr<DataSender> createNewSender() override;
    std::int32_t senderTypesMask() const override { return 14; }

    // ---- drops: a data source of text, an index or a float (the first of those entries goes to
    // the item-name, index or float-position receiver); an OSCQuery value of one integer, decimal,
    // text or colour value the sender mask allows (impulses are refused).
    void dataSourceDropHappened(const QVariantMap& dict) override;
    // A changed choice drives the senders through PUBChoiceOutput.

    // ---- presets: made whatever allowPresets says; labels coloured from the button colours by
    // their trigger receivers; every change refreshes the inspector.
    std::shared_ptr<PLUIObjectPreset> createNewPreset() override;
    void presetUpdated(PLUIObjectPreset* preset) override;
    void deletePresetAtIndex(qint64 index) override;

    // ---- colours: the shared button colour dictionary (ButtonUIObject::buttonColorDict)
    QVariantMap partialRelevantColorDict() const override;
    void redrawNotification() override;

    // ---- navigation owner
    bool navigationAccepts(Input input) const override;
    qint64 navigationCount() const override { return numberOfItems(); }
    qint64 navigationCurrent() const override;
    void navigationChooseIndex(qint64 index, Step step) override;
    void navigationChooseName(const QString& name) override;
    void navigationReceiverEnableFlagChanged(PLNodeReceiver* receiver, bool isBool) override;
    void navigationValReceivedButNoActionTaken(BoolNodeReceiver* receiver) override;
    // The navigation receivers ask the item's feedback guard, as its other receivers do.
    bool navigationReceiverIsPathSafe(PLNodeReceiver* receiver, const QString& path) override
    {
        return receiverIsPathSafe(receiver, path);
    }
    // ---- menu item owner
    bool menuItemReceiverShouldSkip() const override { return skipReceivedValBecauseNotVisible(); }
    void menuItemReceiverEnableFlagChanged(PUBMenuItem* item) override;
    // A retitled selected item keeps the selection under its new title.
    void menuItemTitleChanged(PUBMenuItem* item, const QString& from, const QString& to) override;

    qint32 echoNoteOnVel() const { return echoNoteVelocities_.on(); }
    qint32 echoNoteOffVel() const { return echoNoteVelocities_.off(); }
    // The old stored form, just the selected name, as a local snapshot; empty for a null name.
    static QVariantMap convertOldFormatItemName(const QString& name);

    QVariantMap createSnapshot() const override;
    QVariantMap createLocalSnapshot() const override;
    void loadSnapshot(const QVariantMap& snapshot, bool andOutput = true) override;
    // Selects "selectedItemName" (with the output flag; the title already selected outputs
    // nothing); a name the menu lacks clears the selection, no name keeps it.
    void loadLocalSnapshot(const QVariantMap& snapshot, bool andOutput = true) override;
    // The base's, and nothing selected.
    bool defaultState() const override;
    // Clears the selection; with output the action fires once so the owner sees the cleared state.
    void resetToDefault(bool andOutput = true) override;

protected:
    PopUpButtonUIObject();
    // What create() does after construction (set-up, redraws, navigation receivers); kinds
    // made by a subclass's create() run it too.
    static void _setUpCreated(const std::shared_ptr<PopUpButtonUIObject>& made);
    QStringList _acceptedReceiverClassNames() const override;
    std::shared_ptr<InspectorPaneProtocol> _kindInspector() const override { return inspectorInstance(); }
    void _floatReceived(FloatNodeReceiver* receiver, double value) override;
    std::optional<double> _receiverDoubleValue() const override;
    void _pushUIItemDescriptionToReceivers(const QString& description) override;
    void _senderDetailsChanged(DataSender* sender) override;

private:
    void _setSelection(qint64 index, const std::shared_ptr<PLMenuItemRep>& item);
    void _clearSelection();
    static bool _selectable(const std::shared_ptr<PLMenuItemRep>& item);
    std::shared_ptr<PUBMenuItem> _adoptItem(const std::shared_ptr<PLMenuItemRep>& item);
    void _wire(const std::shared_ptr<PUBMenuItem>& item);
    std::shared_ptr<PLMenuItemRep> _findMatchingLeaf(const std::shared_ptr<PLMenuItemRep>& item) const;
    void _outputChoice();
    void _sendChoice();
    void _echoItems() const;
    void _resyncSelection();
    void _loadMenuItemSnapshots(const QVariant& list);
    void _loadInPlace(const QVariantList& list, const std::shared_ptr<PLMenuRep>& menu,
                      QList<const PLMenuItemRep*>& claimed, QVariantList& displaced);

    std::shared_ptr<PLMenuRep> buttonMenuRep_;
    mutable std::mutex selectionLock_;   // a leaf
    qint64 selectedItemIndex_ = -1;
    QString lastSelectedItemName_;
    PLEchoNoteVelocities echoNoteVelocities_;
    std::mutex selectionWriteLock_;
    mutable std::mutex menuUpdateLock_;
    std::atomic<bool> receiverChoseItem_{false};
    std::atomic<bool> choicesBlocked_{false};   // while navigation receivers load
    std::atomic<bool> flatItemSnapshots_{false};
    std::atomic<bool> userEditableContents_{false};
    std::shared_ptr<PLNavigationReceivers> nav_;
    mutable std::mutex extraItemsLock_;   // a leaf; the callback is called outside it
    ShownMenuExtraItems shownMenuExtraItems_;
};
