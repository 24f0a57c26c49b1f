#pragma once
// The layer list: the "Layers" tab of the workspace inspector. An outline of the layer tree with
// the canvas as its one root row, colour and alpha thumbnail columns, a row-height slider, an
// inspect-canvas button, the master fader and a plus/minus/sprocket bar. Every create, delete,
// group, duplicate, paste, reorder and rename is one step on the workspace inspector's undo
// manager, built from the undo primitives below; layers are named, never held, by the steps.
// Selecting a row inspects that layer's (or the canvas's) tabs. The list also carries the layers'
// part of a preset: its snapshot and the rebuild of the layer tree from one by names.
//
// There is one list in the process (makeMainInstance; a later one replaces it). The name cell,
// the canvas's thumbnail step (CanvasSeams::updateLayerThumbs), presets and templates reach it
// through mainInstance().
//
// Threads: main thread for everything, except updateLayerThumbs (any thread: it hops to main)
// and the read-only name walks over live arrays (any thread; each array is read under its lock).
// Tree changes go through the canvas's locked operations. The widgets are made on the first
// listView() and held by Qt parents; the list holds them through QPointer.
#include "app/canvas/Canvas.h"
#include "platform/foundation/MirxObject.h"
#include "platform/foundation/NotificationCenter.h"
#include "ui/workspace/InspWorkspace.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>

class Layer;
class LayerTreeItem;
class PLUndoManager;
class ProjLayerUndoObject;
class ProjLayersView;
class QMenu;
class SliderUIObject;
class ButtonUIObject;

class ProjLayers : public MirxObject, public WorkspaceTabList, public std::enable_shared_from_this<ProjLayers> {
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
    Canvas* canvas();

    // ---- WorkspaceTabList. The first listView makes the view and runs awakeFromNib, which ends
    // with newProject (an empty tree): install the list before the first layer is made.
    QWidget* listView() override;
    void refreshForTab() override { reloadOutline(); }
    void setUIItemDescription(const QString& description) override;
    void selectRowIndex(int row) override;
    // "Layer" selects and inspects the named layer; "Canvas" the canvas row.
    void showAndInspectNamed(const QString& kind, const QString& name) override;

    void awakeFromNib();
    bool awokeFromNib() const { return awokeFromNib_; }
    void newProject();
    ProjLayersView* view() const;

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
    void showAndInspectLayerNamed(const QString& name);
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
    void reloadOutline();

    QMenu* sprocketMenu() const;
    void setSprocketMenu(QMenu* menu);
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

    // The undo manager of every edit (the workspace inspector's); tests may set their own.
    PLUndoManager* undoManager() const;
    void setUndoManagerForTests(PLUndoManager* manager) { undoManagerOverride_ = manager; }

private:
    void canvasLayersChangedNotification();
    void _registerUndo(std::function<void()> action, const QString& actionName);
    void _showLayerInWorkspace(const QString& name);
    QStringList _createdLayerNamesAfter(const std::shared_ptr<CanvasLayerNode>& last, bool allWhenNoneBefore);
    void _applyRowHeightLayout();
    void _setThumbColumnShown(bool& shownFlag, int column, bool show);
    void _inspectSelection();

    QPointer<ProjLayersView> view_;
    bool awokeFromNib_ = false;
    bool restoreLayers_ = true;
    bool showLayerThumbRGB_ = true;
    bool showLayerThumbAlpha_ = false;
    qint64 rowHeight_ = kMinRowHeight;
    bool rowLayoutPending_ = false;
    bool reloadPending_ = false;   // a reload for tree-change notices is queued
    std::shared_ptr<SliderUIObject> masterFader_;
    std::shared_ptr<ButtonUIObject> inspectCanvasButton_;
    QPointer<QMenu> sprocketMenu_;
    PLUndoManager* undoManagerOverride_ = nullptr;   // non-owning, tests
    PLObserverToken layersChangedObserver_;
};
