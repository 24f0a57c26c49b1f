#pragma once
// The pop-up item: a menu model (PLMenuRep of PLMenuItemReps carrying represented objects) and
// the selection, a flat index over the menu's leaves in depth-first order (-1 none). Choosing
// an item stores the selection and, with output, fires the action. A float receiver chooses by
// position (0..1 over the leaves). Snapshot keys beside the base's: "selectedItemName" (local,
// when an item is selected); "echNOn" / "echNOff" kept as loaded.
//
// Threads: any (see PLUIObject). The menu model has its own locks; selectionLock_ (a leaf) guards
// the selection fields and is never held while the action runs or the menu is read.
#include "ui/controls/PopUpButtonUIObjectProtocol.h"
#include "ui/items/PLEchoNoteVelocities.h"
#include "ui/items/PLUIObject.h"
#include "ui/items/PLUIObjectKindInsp.h"
#include "ui/workspace/PLMenuItemRep.h"
#include "ui/workspace/PLMenuRep.h"

class PopUpButtonUIObject : public PLUIObject, public virtual PopUpButtonUIObjectProtocol, public PLUIObjectKindInsp<PopUpButtonUIObject> {
public:
    static std::shared_ptr<PopUpButtonUIObject> create();
    ~PopUpButtonUIObject() override;

    QString description() const override;

    // Inspection: PLUIObjectKindInsp.
    static constexpr const char* kInspectorName = "PUBInspector";

    // ---- menu
    std::shared_ptr<PLMenuRep> buttonMenuRep() const override { return buttonMenuRep_; }
    void addItemWithTitle(const QString& title, const QVariant& representedObject = QVariant()) override;
    void addItem(const std::shared_ptr<PLMenuItemRep>& item);
    void addSeparatorItem() override;
    void removeAllItems() override;
    void updateButtonMenuRepWithContentsOfMenuRep(const std::shared_ptr<PLMenuRep>& menu) override;
    qint64 numberOfItems() const override;
    QStringList leafTitles() const override;
    // The menu model converted as it stands, submenus as submenus (main thread).
    QMenu* createMenuToShow() const override;
    QList<std::shared_ptr<PLMenuItemRep>> allItemsRecursively() const;
    std::shared_ptr<PLMenuItemRep> itemAtIndex(qint64 index) const;   // leaf index
    qint64 indexOfItem(const std::shared_ptr<PLMenuItemRep>& item) const;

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
    std::shared_ptr<InspectorObject> _kindInspector() const override { return inspectorInstance(); }
    void _floatReceived(FloatNodeReceiver* receiver, double value) override;
    std::optional<double> _receiverDoubleValue() const override;

private:
    void _setSelection(qint64 index, const std::shared_ptr<PLMenuItemRep>& item);
    void _clearSelection();
    static bool _selectable(const std::shared_ptr<PLMenuItemRep>& item);

    std::shared_ptr<PLMenuRep> buttonMenuRep_;
    mutable std::mutex selectionLock_;   // a leaf
    qint64 selectedItemIndex_ = -1;
    QString lastSelectedItemName_;
    PLEchoNoteVelocities echoNoteVelocities_;
};
