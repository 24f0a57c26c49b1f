#pragma once
// The layer list's panel: the Layers tab of the workspace inspector over the layer list
// (render/layers/ProjLayers). It makes the list's view on the first listView, answers the list as
// its display (rows, selection, columns, the workspace's undo manager, the layer tabs' windows)
// and hands the tab's calls to the list.
//
// Main thread only. Holds the list; the list holds it weakly. The view is made on the first
// listView and deleted with the panel unless a Qt parent took it first.
#include "render/layers/ProjLayers.h"
#include "ui/workspace/InspWorkspace.h"

#include <QPointer>

#include <memory>

class ProjLayersView;

class ProjLayersPanel : public WorkspaceTabList,
                        public ProjLayersDisplay,
                        public std::enable_shared_from_this<ProjLayersPanel> {
public:
    // The panel of `list`, its display from now on.
    static std::shared_ptr<ProjLayersPanel> create(const std::shared_ptr<ProjLayers>& list);
    explicit ProjLayersPanel(std::shared_ptr<ProjLayers> list);   // use create
    ~ProjLayersPanel() override;

    const std::shared_ptr<ProjLayers>& list() const { return list_; }
    ProjLayersView* view() const;

    // ---- WorkspaceTabList. The first listView makes the view and wakes the list, which ends
    // with newProject (an empty tree): install the panel before the first layer is made.
    QWidget* listView() override;
    void refreshForTab() override { list_->reloadOutline(); }
    void setUIItemDescription(const QString& description) override { list_->setUIItemDescription(description); }
    void selectRowIndex(int row) override { list_->selectRowIndex(row); }
    void showAndInspectNamed(const QString& kind, const QString& name) override { list_->showAndInspectNamed(kind, name); }

    // ---- ProjLayersDisplay
    void reloadOutline() override;
    void reloadCells() override;
    void endEditing() override;
    void setThumbColumnShown(ThumbColumn column, bool shown) override;
    void applyRowHeight(qint64 height) override;
    void showRowHeight(qint64 height) override;
    QList<std::shared_ptr<LayerTreeItem>> selectedItems() const override;
    QList<std::shared_ptr<LayerTreeItem>> itemsAtRows(const QList<int>& rows) const override;
    int currentRow() const override;
    void selectRow(int row) override;
    void selectItem(const std::shared_ptr<LayerTreeItem>& item) override;
    void clearSelection() override;
    void showLayersTab() override;
    void flashCopied(bool pasted) override;
    PLUndoManager* undoManager() const override;
    bool tabIsInWindow(const LayerTabController& tab) const override;
    bool refreshInspector(const std::shared_ptr<InspectorPaneProtocol>& inspector) override;
    QVariantMap tabWindowSnapshot(const LayerTabController& tab) const override;
    void openTabWindow(const QVariantMap& windowSnapshot) override;

private:
    std::shared_ptr<ProjLayers> list_;
    QPointer<ProjLayersView> view_;
};
