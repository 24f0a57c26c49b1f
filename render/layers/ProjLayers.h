#pragma once
// The layer list: the model of the "Layers" tab of the workspace inspector. It owns the master
// fader and the inspect-canvas button and turns the tab's actions (create, delete, group,
// duplicate, copy, paste, reorder) into edits of the canvas's tree. Its parts: the undoable edits
// (ProjLayersEdits: every edit one step on the workspace inspector's undo manager; layers are
// named, never held, by the steps), the tree work by names and the preset rebuild
// (ProjLayersTree), what the selection inspects (ProjLayersInspFeed) and the windows a preset
// records (ProjLayersTabWindows). The methods below that do those jobs hand them on.
//
// The panel that shows it (render/layers/panels) is its ProjLayersDisplay: the outline's rows and
// selection, the columns, the workspace's undo manager and the layer tabs' windows. The list holds
// the display weakly; without one it edits the tree and registers no undo step.
//
// There is one list in the process (makeMainInstance; a later one replaces it). The name cell,
// the canvas's thumbnail step (CanvasSeams::updateLayerThumbs), presets and templates reach it
// through mainInstance().
//
// Threads: main thread for everything, except updateLayerThumbs (any thread: it hops to main)
// and the read-only name walks over live arrays (any thread; each array is read under its lock).
// Tree changes go through the canvas's locked operations.
#include "app/canvas/Canvas.h"
#include "platform/foundation/MirxObject.h"
#include "platform/foundation/PLObserverToken.h"
#include "render/layers/ProjLayersDisplay.h"
#include "render/layers/ProjLayersEdits.h"

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>

class InspectorPaneProtocol;
class Layer;
class LayerTabController;
class LayerTreeItem;
class PLUndoManager;
class ProjLayerUndoObject;
class SliderUIObject;
class ButtonUIObject;

class ProjLayers : public MirxObject, public std::enable_shared_from_this<ProjLayers>, private ProjLayersEditHost {
public:
    static constexpr const char* kDragType = "PLLayerDragType";
    static constexpr const char* kPasteboardKey = "genLayersPboard";
    static constexpr int kMinRowHeight = 18;
    static constexpr int kMaxRowHeight = 64;
    static constexpr int kDefaultStoredRowHeight = 27;

    // Null until the shell makes the list.
    static std::shared_ptr<ProjLayers> mainInstance();
    // Makes the list and registers it as the process-wide one (main thread).
    static std::shared_ptr<ProjLayers> makeMainInstance();
    static void _resetForTests();

    ProjLayers();   // use makeMainInstance; a list made directly is not the process-wide one
    ~ProjLayers() override;
    QString description() const override { return QStringLiteral("<ProjLayers>"); }

    // The main canvas, set again when it was not there yet.
    Canvas* canvas() override;

    // The panel that shows the list (held weakly; null: none).
    void setDisplay(const std::weak_ptr<ProjLayersDisplay>& display) { display_ = display; }
    std::shared_ptr<ProjLayersDisplay> display() const { return display_.lock(); }

    // The display's first showing: columns, row height, the buttons' actions, then newProject
    // (an empty tree), so the list is installed before the first layer is made.
    void awakeFromNib();
    bool awokeFromNib() const { return awokeFromNib_; }
    void newProject();
    // newProject without deleting the layers: an open whose starting preset rebuilds the tree
    // keeps them for its restore, which reuses a layer of a name it holds where it sets all that
    // layer's values, and deletes the others.
    void newProjectKeepingLayers();
    // Called once the open's starting restore is queued: the first preset restore to finish that
    // did not restore the layers (that one dropped, or another in between) deletes the kept ones.
    void awaitRestoreOfKeptLayers();
    void setUIItemDescription(const QString& description);
    void selectRowIndex(int row);
    // "Layer" selects and inspects the named layer; "Canvas" the canvas row.
    void showAndInspectNamed(const QString& kind, const QString& name);

    // ---- Actions (sender ignored unless noted; `fromSender` stands for a non-nil sender)
    void createLayer(bool fromSender);
    void deleteSelectedLayer();
    void groupSelectedLayers();
    void duplicateSelectedLayer();
    void copyLayerUsed();
    void pasteIntoNewLayer();
    void inspectCanvasButtonUsed();
    void masterFaderUsed();
    void rowHeightSliderUsed(int value);
    void barPlusSpriteAction(int lastActionType);
    void barMinusSpriteAction(int lastActionType);

    // ---- Selection (the outline's rows; the canvas is row 0)
    QList<std::shared_ptr<LayerTreeItem>> selectedItems() const;
    void selectItemInList(const std::shared_ptr<LayerTreeItem>& item);
    void showAndInspectLayerNamed(const QString& name) override;
    // The outline's selection changed: inspects as the selection asks.
    void outlineViewSelectionDidChange();
    // Where a drop lands: onto the canvas or a group as proposed (no item: the canvas at 0),
    // onto a layer just above it in its container. childIndex -1 means onto the item.
    static void outlineViewValidateDrop(std::shared_ptr<LayerTreeItem>& item, int& childIndex);
    // Moves the layers of the dragged outline rows to the drop target: one "Reorder Layers" step.
    bool outlineViewAcceptDrop(const QList<int>& rows, const std::shared_ptr<LayerTreeItem>& item, int childIndex);

    // ---- Columns and rows
    bool showLayerThumbRGB() const { return showLayerThumbRGB_; }
    void setShowLayerThumbRGB(bool show);
    bool showLayerThumbAlpha() const { return showLayerThumbAlpha_; }
    void setShowLayerThumbAlpha(bool show);
    qint64 outlineViewLayerRowHeight() const { return rowHeight_; }
    // Clamped to 18...64; a change re-lays the outline out through a 0.15 s throttle.
    void setOutlineViewLayerRowHeight(qint64 height);
    // Any thread: every visible thumbnail cell re-reads its item's thumbnail, on main.
    void updateLayerThumbs();
    void reloadOutline() override;

    std::shared_ptr<SliderUIObject> masterFader() const { return masterFader_; }
    std::shared_ptr<ButtonUIObject> inspectCanvasButton() const { return inspectCanvasButton_; }

    // ---- Undo primitives: each does its change and registers its inverse under the action name
    void deleteLayersNamed(const QStringList& names, const QVariantMap& restoreOrderFromStructureSnapshot,
                           const QString& undoActionName);
    // Each record: a deleted layer's full snapshot, the group that held it (null: the top level)
    // and its index there.
    void createLayersFromUndoObjects(const QList<std::shared_ptr<ProjLayerUndoObject>>& records,
                                     const QString& undoActionName);
    void renameLayerFrom(const QString& from, const QString& to, const QString& undoActionName);
    void setLayerOrderFromStructureSnapshot(const QVariantMap& snapshot, const QString& undoActionName);
    // Puts the order of `toGroup` (null: the canvas) back from a snapshot; registers nothing.
    void _restoreLayerOrderFromGroupSnapDict(const QVariantMap& snapshot, const std::shared_ptr<CanvasLayerNode>& toGroup);

    // ---- Snapshots and the preset restore
    bool restoreLayers() const { return restoreLayers_; }
    void setRestoreLayers(bool restore) { restoreLayers_ = restore; }
    // The canvas snapshot with "RestLayers" (1 while restoreLayers) and "masterFader".
    QVariantMap createSnapshot();
    QVariantMap createStructureSnapshot();
    // The master fader always; with "RestLayers" 1 the tree is rebuilt by names to match.
    void loadSnapshot(const QVariantMap& snapshot);

    // Name walks: live (members before their group) and from a snapshot (a group before its
    // members; the snapshot's own name first, as a group).
    static void _parseLayerArray(const std::shared_ptr<CanvasLayerArray>& array, QStringList* recordLayerNamesIn,
                                 QStringList* recordGroupNamesIn);
    static void _parseGroupSnapDict(const QVariantMap& snapshot, QStringList* recordLayerNamesIn,
                                    QStringList* recordGroupNamesIn);
    // Loads a snapshot into `toGroup` (null: the canvas) and down its members by name.
    void _pushGroupSnapDict(const QVariantMap& snapshot, const std::shared_ptr<CanvasLayerNode>& toGroup);
    // New layers at the end of the top level from one layer's (or group's) snapshot, renamed
    // where the names are taken.
    void _pushSnapToNewLayer(QVariantMap snapshot);
    static void _parseLayerSnapDictPreparingForPaste(QVariantMap& snapshot, const QVariantMap& withNameConversionDict);

    // Window collection for presets: window snapshots the layers' tabs need, each added once.
    void _parseLayerSnapDict(const QVariantMap& snapshot, QVariantList* addingWindowsTo);
    void _parseLayerArray(const std::shared_ptr<CanvasLayerArray>& array, QVariantList* addingWindowsTo);
    void _parseCanvasAddingWindowsTo(QVariantList* addingWindowsTo);

    // The undo manager of every edit (the display's); tests may set their own.
    PLUndoManager* undoManager() const override;
    void setUndoManagerForTests(PLUndoManager* manager) { undoManagerOverride_ = manager; }

private:
    void _newProject(bool keepLayers);
    void presetRestoreDone();
    void _deletePreviousProjectLayers();
    // Kept layers the snapshot cannot set as a new layer would be set, and those it does not name:
    // they go, so that what it makes it makes new.
    bool _deleteKeptLayersNotFullySet(const QVariantMap& snapshot);
    void canvasLayersChangedNotification();
    // As the edits' host.
    const void* undoTarget() const override { return this; }
    void showLayerInWorkspace(const QString& name) override;
    void openTabWindow(const QVariantMap& windowSnapshot) override;
    QStringList _createdLayerNamesAfter(const std::shared_ptr<CanvasLayerNode>& last, bool allWhenNoneBefore);
    void _applyRowHeightLayout();
    void _setThumbColumnShown(bool& shownFlag, ProjLayersDisplay::ThumbColumn column, bool show);
    void _inspectSelection();

    std::weak_ptr<ProjLayersDisplay> display_;
    bool awokeFromNib_ = false;
    bool restoreLayers_ = true;
    bool showLayerThumbRGB_ = true;
    bool showLayerThumbAlpha_ = false;
    qint64 rowHeight_ = kMinRowHeight;
    bool rowLayoutPending_ = false;
    bool reloadPending_ = false;   // a reload for tree-change notices is queued
    std::shared_ptr<SliderUIObject> masterFader_;
    std::shared_ptr<ButtonUIObject> inspectCanvasButton_;
    PLUndoManager* undoManagerOverride_ = nullptr;   // non-owning, tests
    PLObserverToken layersChangedObserver_;
    // The layers are the previous project's, kept by an open for its starting restore.
    bool previousProjectLayers_ = false;
    bool awaitingKeptLayersRestore_ = false;
    PLObserverToken presetDoneObserver_;
    // The undoable edits; their steps hold them weakly, so they end with the list.
    const std::shared_ptr<ProjLayersEdits> edits_;
};
