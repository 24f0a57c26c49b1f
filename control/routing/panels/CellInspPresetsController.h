#pragma once
// The presets tab of a UI item's inspector: one row per preset of the inspected item (only while
// exactly one item is inspected) with its trigger receiver's source, its name and the receiver's
// enable flag; add from the item's current state, overwrite the selected preset with it, delete,
// rename (unique, non-empty names only), reorder by drag, the source menu, the item's preset
// buttons and ignore-while-hidden flags, and learning in three styles: into the selected preset
// (single), into each preset in turn from the first (continuous), or from a first and a last
// control, every address between them into the presets in order (range; the table then shows
// only its prompt row).
// Threads: main; learn presses come from the shared run (ReceiverDetection.h) on the input thread
// and are applied here on main.
#include "control/routing/ReceiverDetection.h"
#include "control/routing/panels/CellInspRowsTab.h"

#include <QPoint>
#include <QPointer>
#include <QString>

#include <memory>
#include "ui/controls/PLButton.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/controls/views/PLNSTableView.h"
#include <QCheckBox>

class CellInspTableModel;
class PLUIObject;
class PLUIObjectPreset;
class QMimeData;

class CellInspectorPresetsController : public CellInspRowsTab {
public:
    enum Column { PathColumn = 0, NameColumn = 1, EnabledColumn = 2 };
    static constexpr const char* kDragType = "com.Palund.CellPresetDragType";
    static constexpr const char* kDetectReceiverDescription = "UI Item Preset Inspector 'Detect' Receiver";
    static const QString kPromptTopLeft;    // "Detect: Press Top-Left"
    static const QString kPromptTopRight;   // "Detect: Press Top-Right"

    explicit CellInspectorPresetsController(CellInspectorOwner& owner);
    ~CellInspectorPresetsController() override;

    // ---- CellInspectorTab
    Kind tabKind() const override { return Kind::Presets; }
    void refresh() override;
    void popLatentTableSelectionIndex() override;
    void pushTableSelectionToInspector() override;
    void hideFromInspectors() override;
    void hardwareLearnSelectFirstRow() override;
    void setUIItemDescription(const QString& description) override;

    // ---- table
    int numberOfRows() const;
    QVariant objectValue(int column, int row) const;
    void setObjectValue(const QVariant& value, int column, int row);
    void selectionDidChange();
    QMimeData* writeRow(int row) const;
    bool acceptDrop(const QMimeData* data, int row);
    int latentTableSelectionIndex() const { return latentTableSelectionIndex_; }

    // ---- actions
    void newButtonUsed();
    void updateButtonUsed();
    void deleteButtonUsed();
    void detectButtonUsed();
    void showPresetButtonUsed();
    void ignoreReceiversButtonUsed();
    void oscNodeChosen(const QString& address) override;
    // Also the owner's command that creates a preset from its contextual menu.
    void selectAndScrollToNewPreset(const std::shared_ptr<PLUIObjectPreset>& preset);

    // ---- learning
    void applyDetectionOnMain(const CellPresetDetection& detection);
    const std::shared_ptr<ReceiverDetectionRun>& detectionRun() const { return run_; }
    void setDetectStyle(int style);   // 0 single, 1 continuous, 2 range
    void setDetectKind(int kind);
    int detectStyle() const;
    int detectKind() const;
    bool detectSwitchOn() const;

    // ---- controls (null before tabPage)
    PLButton* updateButton() const { return updateButton_; }
    PLButton* detectButton() const { return detectButton_; }
    PLPopUpButton* detectKindButton() const { return detectKindButton_; }
    PLPopUpButton* detectStylePUB() const { return detectStylePUB_; }
    QCheckBox* showPresetButton() const { return showPresetButton_; }
    QCheckBox* ignoreReceiversIfNotVisibleButton() const { return ignoreReceiversIfNotVisibleButton_; }
    // Selects the row (none when negative or past the end), as a click would.
    void selectRow(int row);

private:
    std::shared_ptr<PLUIObject> _onlyItem() const;
    std::shared_ptr<PLUIObject> _firstItem() const;
    std::shared_ptr<PLUIObjectPreset> _presetAtRow(const std::shared_ptr<PLUIObject>& item, int row) const;
    void buildPage(QWidget& page, QGridLayout& grid) override;
    void _setDetectSwitch(bool on);   // without firing
    void _endRun();

    std::shared_ptr<ReceiverDetectionRun> run_;
    int detectStyle_ = DetectStyleContinuous;   // the pop-ups' choices, also without a page
    int detectKind_ = DetectKindAll;
    bool detectSwitch_ = false;

    QPointer<QCheckBox> ignoreReceiversIfNotVisibleButton_;
    QPointer<QCheckBox> showPresetButton_;
    QPointer<PLButton> updateButton_;
    QPointer<PLButton> detectButton_;
    QPointer<PLPopUpButton> detectKindButton_;
    QPointer<PLPopUpButton> detectStylePUB_;
};
