#pragma once
// "OSCQuery Client Options": the workspace inspector of one OSCQuery client view (one at a time).
// Its pane holds the pop-up of the listed remote servers the plugin may follow, a row where a
// server is given by host and port (for networks where none is found), a tab with the
// remote tree as a filtered outline whose rows add and remove the items bound to its values, a
// tab with the view's items in order (select to inspect one, drag to reorder) and the template
// loader. The outline is a snapshot (OSCQueryOVObject) rebuilt at every refresh; the expanded
// state of each address lives as long as the inspector, every node starting expanded.
//
// One instance for the application (setUpClass registers it with the inspector chain manager,
// where the client view finds it by name). Threads: inspection and setNeedsRefresh from any
// thread; refresh, the pane, its actions, data source and drops on main. nodeLock_ (a leaf) guards
// the filter words and the outline's root; the tree is built outside it.
#include "platform/basics/MutLockDict.h"
#include "plugins/core/PLPluginInspLoadTemplateView.h"
#include "plugins/oscquery/OSCQueryClientView.h"
#include "plugins/oscquery/models/OSCQueryOVObject.h"
#include "ui/controls/PLNSTabView.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/controls/views/PLNSOutlineView.h"
#include "ui/controls/views/PLNSSearchField.h"
#include "ui/controls/views/PLNSTableView.h"
#include "ui/workspace/InspObject.h"

#include "control/input/M5OSCQueryManager.h"
#include "platform/foundation/PLObserverToken.h"

#include <QLabel>
#include <QLineEdit>
#include <QModelIndex>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <mutex>
#include <optional>

class OSCQueryClient;
class OSCQueryClientViewInspOutlineModel;
class OSCQueryClientViewInspItemTable;
class OSCQueryClientViewInspItemModel;

class OSCQueryClientViewInspector : public InspectorObject, public OSCQueryClientViewInspProtocol {
public:
    static constexpr const char* kName = "OSCQuery Client Options";
    static constexpr const char* kDragType = "com.Palund.OSCQUERYCLIENTVIEWINSPECTORDRAGTYPE";
    static constexpr const char* kNoServersTitle = "No servers found!";
    static constexpr int kRowHeight = 17;

    // The one inspector, made and registered on first call (its pane once an application with
    // widgets runs). Idempotent.
    static std::shared_ptr<OSCQueryClientViewInspector> setUpClass();
    static std::shared_ptr<OSCQueryClientViewInspector> mainInspector();

    // Lists the servers of `registry` (the main registry when none) and follows its changes.
    static std::shared_ptr<OSCQueryClientViewInspector> create(M5OSCQueryManager::Ptr registry = nullptr);
    explicit OSCQueryClientViewInspector(M5OSCQueryManager::Ptr registry);   // use create()
    ~OSCQueryClientViewInspector() override;
    QString className() const override { return QString::fromLatin1(OSCQueryClientView::kClientViewInspectorName); }

    // Main thread: builds the pane and fills the server pop-up.
    void awakeFromNib();

    bool refresh() override;
    bool quietlyAddOrRemoveFromChainIfNecessary() override;
    // Shows the object alone: never more than one client view.
    void inspectThisObjectToo(const std::shared_ptr<MirxObject>& object) override;
    void setUIItemDescription(const QString& description) override { InspectorObject::setUIItemDescription(description); }

    // The inspected client view and its plugin; none without.
    OSCQueryClientView::Ptr clientView() const;
    std::shared_ptr<OSCQueryClient> client() const;

    void reloadOutlineView();
    void restoreOutlineViewExpandStates();
    // Gives the rows in view that lack one their cell (refresh, scrolls, expansion, resizes).
    void installVisibleCells();
    void scrollToAndSelectItemWithKey(const QString& key) override { (void)key; }

    // ---- actions and notifications (main thread)
    void serverPUBUsed();
    // The address row's Connect (or Return in its fields): the plugin takes the host and port.
    void connectButtonUsed();
    void searchFieldUsed();
    void queryServersUpdatedNotification();
    // The item table's selection: inspects the item of the row, or uninspects every client item.
    void tableSelectionChanged(int row);
    // The reordering drop of the item table: the row index dragged and the row it lands above.
    bool acceptDrop(int draggedRow, int targetRow);
    // Whether rows may be dragged with the table's current sort.
    bool mayWriteRows() const;

    // ---- state (tests and cells)
    std::optional<QStringList> nodeFilterStringArray() const;
    OSCQueryOVObject::Ptr nodeThing() const;
    // Absent: never touched (shown expanded).
    std::optional<bool> expandStateForAddress(const QString& address) const;

    PLPopUpButton* serverPUB() const { return serverPUB_.data(); }
    PLNSTabView* tabView() const { return tabView_.data(); }
    PLNSOutlineView* addressSpaceOV() const { return addressSpaceOV_.data(); }
    PLNSTableView* tableView() const;
    PLNSSearchField* searchField() const { return searchField_.data(); }
    QLineEdit* serverHostField() const { return serverHostField_.data(); }
    QLineEdit* serverPortField() const { return serverPortField_.data(); }
    QLabel* addressStatusField() const { return addressStatusField_.data(); }
    PLPluginInspectorLoadTemplateView* loadTemplateView() const { return loadTemplateView_.data(); }
    void setLoadTemplateView(PLPluginInspectorLoadTemplateView* view) { loadTemplateView_ = view; }
    // The outline's item at a model index (none for the root or an invalid index).
    OSCQueryOVObject::Ptr outlineItemAt(const QModelIndex& index) const;

    void prepareToBeDeleted() override;

private:
    friend class OSCQueryClientViewInspOutlineModel;
    QWidget* _viewForItem(const OSCQueryOVObject::Ptr& item);
    void _itemExpandedOrCollapsed(const QModelIndex& index, bool expanded);
    // The plugin's address into the fields (when plugin or address changed) and its status.
    void _showAddressOf(const OSCQueryClient& c);

    M5OSCQueryManager::Ptr registry_;
    PLObserverToken serversObserver_;

    QPointer<PLPopUpButton> serverPUB_;
    QPointer<QLineEdit> serverHostField_;
    QPointer<QLineEdit> serverPortField_;
    QPointer<QPushButton> connectButton_;
    QPointer<QLabel> addressStatusField_;
    // The plugin and address the fields last showed: typed text stays until either changes.
    const void* addressShownFor_ = nullptr;
    QString addressShownHost_;
    int addressShownPort_ = -1;
    QPointer<PLNSTabView> tabView_;
    QPointer<PLNSOutlineView> addressSpaceOV_;
    QPointer<OSCQueryClientViewInspItemTable> tableView_;
    QPointer<PLNSSearchField> searchField_;
    QPointer<PLPluginInspectorLoadTemplateView> loadTemplateView_;
    OSCQueryClientViewInspOutlineModel* outlineModel_ = nullptr;   // owned by the outline
    OSCQueryClientViewInspItemModel* itemModel_ = nullptr;         // owned by the table

    MutLockDict<QVariant> expandStateDict_;   // address -> bool
    mutable std::mutex nodeLock_;             // the two below; a leaf
    std::optional<QStringList> nodeFilterStringArray_;
    OSCQueryOVObject::Ptr nodeThing_;
    bool restoringExpandStates_ = false;
};
