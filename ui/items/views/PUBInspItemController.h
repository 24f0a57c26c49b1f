#pragma once
// The items tab of the pop-up inspector: the inspected pop-up's menu as an outline (title,
// receiver source, receiver enabled), adding, deleting, renaming and reordering items (only when
// the pop-up's contents are user editable), editing each item's receiver, and learning item
// receivers: single (the selected item's receiver learns), continuous (each new control goes to
// the next item down the outline) or range (a first and a last control; every address between
// them goes to the items in menu order). Learning runs on the shared engine (ReceiverDetection.h).
// Every edit is an undo step.
//
// Threads: main; learning presses come from the engine's receiver on the input thread and are
// applied here on main. The outline model is rebuilt from the menu at every reload.
#include "control/routing/ReceiverDetection.h"
#include "control/routing/panels/CellInspTabs.h"
#include "ui/items/views/ItemInspControls.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/controls/views/PLNSOutlineView.h"

#include <QCheckBox>
#include <QHash>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QString>

#include <memory>
#include <mutex>

class PLMenuItemRep;
class PopUpButtonUIObject;
class PUBInspector;
class PUBMenuItem;
class QMimeData;
class QModelIndex;
class QWidget;

class PUBInspectorItemController : public CellInspectorTab {
public:
    enum Column { NameColumn = 0, PathColumn = 1, EnabledColumn = 2 };
    static constexpr const char* kDragType = "com.Palund.PUBItemDragType";
    static constexpr const char* kDetectReceiverDescription = "Pop-Up Button Item Inspector 'Detect' Receiver";
    static const QString kPromptTopLeft;    // "Detect: Press Top-Left"
    static const QString kPromptTopRight;   // "Detect: Press Top-Right"

    explicit PUBInspectorItemController(PUBInspector& inspector);
    ~PUBInspectorItemController() override;

    // ---- CellInspectorTab
    Kind tabKind() const override { return Kind::Other; }
    QWidget* tabPage() override;
    void refresh() override;
    void popLatentTableSelectionIndex() override;
    void pushTableSelectionToInspector() override;
    void hideFromInspectors() override;
    void setUIItemDescription(const QString& description) override;

    // The inspected pop-up lets the user add, delete, rename and reorder its items.
    bool editable() const;

    // ---- the outline (values of an item; the range prompt while range learning runs)
    bool showsRangePrompt() const;
    QString rangePrompt() const;
    QVariant objectValue(const std::shared_ptr<PLMenuItemRep>& item, int column) const;
    void setObjectValue(const QVariant& value, const std::shared_ptr<PLMenuItemRep>& item, int column);
    // Depth first, a parent before its submenu: the outline's rows when every item is expanded.
    QList<std::shared_ptr<PLMenuItemRep>> flattenedItems() const;
    QList<std::shared_ptr<PLMenuItemRep>> selectedItems() const;
    std::shared_ptr<PLMenuItemRep> firstSelectedItem() const;
    // Selects the item's row (expanding the way to it); null deselects. Pushes the selection.
    void selectItem(const std::shared_ptr<PLMenuItemRep>& item);
    void reloadOutline();
    void fixExpandStates();
    void expandAll();

    // ---- editing
    void newButtonUsed();
    void deleteButtonUsed();
    // Moves the top-level items at those indices to the drop index (counted before the move), in
    // their order; false when nothing moved. Only with editable contents.
    bool moveTopLevelItems(const QList<int>& indices, int dropIndex);
    // Drag payload of top-level indices, read back strictly (empty for anything else).
    static QMimeData* dragData(const QList<int>& topLevelIndices);
    static QList<int> draggedIndices(const QMimeData* data);
    void ignoreReceiversButtonUsed(bool on);
    void oscNodeChosen(const QString& address);   // null: "Clear Receiver"
    void openContextualMenuAt(const QPoint& globalPosition);
    void setItemNeedsSelection(bool needs) { itemNeedsSelection_ = needs; }

    // ---- learning
    void setDetectKind(int kind);
    void setDetectStyle(int style);
    int detectKind() const { return detectKind_; }
    int detectStyle() const { return detectStyle_; }
    // The detect button switched on or off.
    void detectButtonUsed(bool on);
    bool detectSwitchOn() const;
    int detectSelectionIndex() const { return detectSelectionIndex_; }
    void applyDetectionOnMain(const PUBItemDetection& detection);
    const std::shared_ptr<ReceiverDetectionRun>& detectionRun() const { return run_; }

    // ---- controls (null before tabPage)
    PLNSOutlineView* outlineView() const { return outlineView_; }
    PLButton* detectButton() const { return learn_.detectButton; }
    PLButton* addButton() const { return addButton_; }
    PLButton* deleteButton() const { return deleteButton_; }
    QCheckBox* ignoreReceiversIfNotVisibleButton() const { return ignoreReceiversIfNotVisibleButton_; }

private:
    std::shared_ptr<PopUpButtonUIObject> _popUp() const;   // the first inspected one
    static bool _isLeaf(const std::shared_ptr<PLMenuItemRep>& item);
    void _endLearning();
    void _setDetectSwitch(bool on);   // without firing
    void _restoreTopLevelOrder(const QList<std::shared_ptr<PLMenuItemRep>>& order);

    PUBInspector& inspector_;
    std::shared_ptr<char> life_ = std::make_shared<char>(0);
    std::shared_ptr<ReceiverDetectionRun> run_;
    std::mutex latentTableSelectionLock_;   // a leaf: the two latent fields
    int latentTableSelectionIndex_ = -1;
    QList<int> latentTableSelectionIndices_;
    bool itemNeedsSelection_ = false;
    int detectSelectionIndex_ = 0;
    int detectKind_ = DetectKindAll;
    int detectStyle_ = DetectStyleSingle;
    bool detectSwitch_ = false;
    const void* lastInspectedObj_ = nullptr;   // identity only
    QHash<QString, bool> expDict_;
    QString description_;

    QPointer<QWidget> page_;
    QPointer<PLNSOutlineView> outlineView_;
    class OutlineModel;
    QPointer<OutlineModel> model_;   // owned by the outline: gone with it, as a quit's last refresh may find
    QPointer<QCheckBox> ignoreReceiversIfNotVisibleButton_;
    QPointer<PLButton> addButton_;
    QPointer<PLButton> deleteButton_;
    ItemInsp::LearnControls learn_;
};
