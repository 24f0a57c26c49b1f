#pragma once
// The workspace inspector's "Presets" tab: the face of the preset list (ProjPresets). An outline
// of every workspace preset (thumbnail and name in one column, editable; the trigger receiver's
// source in the other), the new, delete, update, trigger, previous and next buttons (UI item
// buttons, so MIDI, OSC or DMX can press them), copy and paste, and a row-height slider. Every
// change of the preset tree goes through the list's operations and their undo steps; the tab
// itself does the selection, the rename, copy and paste through the "copypasta" pasteboard
// (key "PLMasterPreset") and reordering by drag and drop ("PLPresetDragType", only inside this
// outline).
//
// The list owns the buttons' UI items (the tab's button views are bound to them), the selection
// the tab reports, the row height and every tree operation; it tells the tab what to reload and
// select through ProjPresetsDelegate.
//
// Main thread only. One instance (mainInstance), made by create() when the workspace inspector's
// tabs are set up; it holds its list strongly and is the list's delegate.
#include "project/presets/PLMasterPreset.h"
#include "project/presets/ProjPresets.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/views/PLNSOutlineView.h"
#include "ui/controls/views/PLNSTableViewDelegate.h"
#include "ui/controls/views/PLTextImageCell.h"
#include "ui/workspace/InspWorkspace.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QSlider>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class ButtonUIObject;
class QMimeData;
class QWidget;

class ProjPresetsTab : public WorkspaceTabList,
                       public ProjPresetsDelegate,
                       public PLNSOutlineViewDelegate,
                       public std::enable_shared_from_this<ProjPresetsTab> {
public:
    enum Column { NameColumn = 0, ShortcutColumn = 1, ColumnCount = 2 };
    static constexpr const char* kPresetDragType = "PLPresetDragType";
    static constexpr const char* kCopyKey = "PLMasterPreset";
    static constexpr int kMinRowHeight = 12;
    static constexpr int kMaxRowHeight = 64;

    // The shared instance (null before the first create).
    static std::shared_ptr<ProjPresetsTab> mainInstance();
    // Makes the tab (its views when there is a widget application), runs awakeFromNib and makes
    // it the shared instance.
    // Null list: ProjPresets::mainInstance().
    static std::shared_ptr<ProjPresetsTab> create(std::shared_ptr<ProjPresets> list = nullptr);

    // Launch: registers the preset inspector, makes the tab over the main list and installs it as
    // the workspace inspector's Presets tab. Answers the tab.
    static std::shared_ptr<ProjPresetsTab> installOnWorkspaceInspector(WorkspaceInspector& workspaceInspector);

    explicit ProjPresetsTab(std::shared_ptr<ProjPresets> list);
    ~ProjPresetsTab() override;

    void awakeFromNib();
    std::shared_ptr<ProjPresets> list() const { return list_; }

    // ---- WorkspaceTabList
    QWidget* listView() override;
    // Showing the tab is not choosing a preset: the selection handling runs again only while presets
    // are inspected, so a preset the list selected by itself opens no inspector and ends no other
    // inspection.
    void refreshForTab() override;
    // Every one of the eight buttons gets this same description.
    void setUIItemDescription(const QString& description) override;
    void showAndInspectNamed(const QString& kind, const QString& name) override;

    // Runs the selection handling again and re-applies the slider's row height.
    void refresh();

    // ---- views
    PLNSOutlineView* outlineView() const { return outline_; }
    PLButton* newButton() const { return newButton_; }
    PLButton* deleteButton() const { return deleteButton_; }
    PLButton* updateButton() const { return updateButton_; }
    PLButton* triggerButton() const { return triggerButton_; }
    PLButton* triggerPrevButton() const { return triggerPrevButton_; }
    PLButton* triggerNextButton() const { return triggerNextButton_; }
    PLButton* copyButton() const { return copyButton_; }
    PLButton* pasteButton() const { return pasteButton_; }
    QSlider* rowHeightSlider() const { return rowHeightSlider_; }

    // ---- control actions
    void createNewPreset();
    void deleteSelectedPreset();
    void updateSelectedPreset();
    void triggerButtonUsed();
    void thumbClicked(const PLMasterPreset::Ptr& preset);
    void triggerPrevButtonUsed();
    void triggerNextButtonUsed();
    void rowHeightSliderUsed();
    void copyButtonUsed();
    void pasteButtonUsed();

    // ---- ProjPresetsDelegate
    // Rebuilds the outline from the list, keeping expanded groups expanded.
    void reloadOutline() override;
    // The list's own selection (after a trigger, a new or a loaded preset) moves an inspection the
    // performer has open, and opens none.
    void expandAndSelectPreset(const PLMasterPreset::Ptr& preset) override;
    void deselectAll() override;
    void endEditing() override;
    void rowHeightChanged(int rowHeight) override;

    // ---- outline contents (rows count the shown rows from the top, as the outline shows them)
    QList<PLMasterPreset::Ptr> childrenOf(const PLMasterPreset::Ptr& item) const;   // null: the top level
    QList<PLMasterPreset::Ptr> selectedPresets() const;   // in row order
    PLMasterPreset::Ptr presetAtRow(int row) const;
    int rowForPreset(const PLMasterPreset::Ptr& preset) const;   // -1 when it has no row
    QModelIndex indexForPreset(const PLMasterPreset::Ptr& preset) const;
    PLMasterPreset::Ptr presetForIndex(const QModelIndex& index) const;
    // Expands the preset's ancestors from the top down and selects its row (nothing for null).
    void selectPreset(const PLMasterPreset::Ptr& preset);
    // What a row shows in a column: the name, or the receiver's source.
    QString objectValue(const PLMasterPreset::Ptr& preset, int column) const;
    // A rename from the name column (dropped when not unique or null); true when renamed.
    bool setObjectValue(const QString& value, int column, const PLMasterPreset::Ptr& preset);
    // The cancel commands of the name editor abort the edit.
    static bool doCommandBySelector(const QString& command);
    void outlineViewSelectionDidChange();
    // Tests: whether the outline is in a window (the default asks the view).
    void setInWindowProbe(std::function<bool()> probe) { inWindowProbe_ = std::move(probe); }

    // ---- drag and drop (childIndex -1: onto the target preset)
    QMimeData* writeItems(const QList<PLMasterPreset::Ptr>& items) const;
    // Accepts or refuses; a drop into a dragged preset is retargeted to (null, -1) and refused.
    bool validateDrop(const QMimeData* data, PLMasterPreset::Ptr* target, int* childIndex) const;
    bool acceptDrop(const QMimeData* data, const PLMasterPreset::Ptr& target, int childIndex);
    // The dragged rows as a keyed archive of an index set, and back (empty for anything else).
    static QByteArray archiveRowIndexes(const QList<int>& rows);
    static QList<int> unarchiveRowIndexes(const QByteArray& data);

    // ---- copy format: a keyed archive of an array of preset snapshots
    static QByteArray archivePresetSnapshots(const QList<QVariantMap>& snapshots);
    // Only an array of dictionaries gives snapshots (the inspector's dictionary gives none).
    static std::optional<QList<QVariantMap>> unarchivePresetSnapshots(const QVariant& stored);

    void prepareToBeDeleted();
    bool deleted() const { return deleted_; }

private:
    class Model;

    bool inWindow() const;
    void makeViews();
    PLButton* makeButton(const QString& title, const QString& objectName, const std::shared_ptr<ButtonUIObject>& item);
    QList<PLMasterPreset::Ptr> rowPresets() const;   // every shown row, top to bottom
    QList<PLMasterPreset::Ptr> presetsAtRows(const QList<int>& rows) const;

    std::shared_ptr<ProjPresets> list_;
    QPointer<QWidget> view_;
    QPointer<PLNSOutlineView> outline_;
    Model* model_ = nullptr;   // owned by the outline
    QPointer<PLTextImageCell> nameCell_;
    QPointer<PLButton> newButton_, deleteButton_, updateButton_, triggerButton_, triggerPrevButton_,
        triggerNextButton_, copyButton_, pasteButton_;
    QPointer<QSlider> rowHeightSlider_;
    std::function<bool()> inWindowProbe_;
    bool deleted_ = false;
    bool reloading_ = false;
    bool inModelEdit_ = false;   // a name edit is being committed
    bool selectingForList_ = false;
};
