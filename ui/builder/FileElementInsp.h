#pragma once
// The "Text Inspector": the receivers (tab 0) and senders (tab 1) of the first inspected
// FileElementIOController, one table each. Opening a tab clears the other list's items from their
// inspectors and shows the selected row's receiver or sender; with hardware learn on, opening the
// receivers tab of a controller without a selected receiver selects the first one (making one
// when there is none), so it starts learning at once. One instance for the program, made and
// registered by registerFileElementInspector; the controllers find it by name.
// Threads: inspect, uninspect and setTablesNeedRefresh from any thread; the rest on main.
#include "ui/builder/models/FileElementIOController.h"
#include "ui/workspace/InspObject.h"

#include "platform/foundation/PLObserverToken.h"

#include <QPointer>

#include <atomic>
#include <memory>

class PLNSTabView;
class QTableWidget;
class QWidget;

class FileElementInspector : public InspectorObject, public FileElementInspectorTables {
public:
    FileElementInspector();
    ~FileElementInspector() override;

    QString className() const override { return QString::fromLatin1(FileElementIOController::kInspectorClassName); }
    void setUIItemDescription(const QString& description) override;

    // Non-null, live objects only; the inspector shows one controller at a time.
    void inspectThisObject(const std::shared_ptr<MirxObject>& object) override;
    void inspectThisObjectToo(const std::shared_ptr<MirxObject>& object) override;
    void uninspectThisObject(const std::shared_ptr<MirxObject>& object) override;
    void uninspectAll() override;

    bool refresh() override;
    bool quietlyAddOrRemoveFromChainIfNecessary() override;
    void setTablesNeedRefresh(bool needsRefresh) override;
    bool tablesNeedRefresh() const { return tablesNeedRefresh_.load(); }

    QWidget* inspectorView() const override;
    PLNSTabView* tabView() const;
    QTableWidget* receiverTable() const;
    QTableWidget* senderTable() const;
    // Reloads the open tab's table and pushes its selection to the item inspectors.
    void tabViewElementChanged();

    void prepareToBeDeleted() override;

private:
    std::shared_ptr<FileElementIOController> firstController() const;
    void _buildView();
    void _reloadReceiverTable(const std::shared_ptr<FileElementIOController>& controller);
    void _reloadSenderTable(const std::shared_ptr<FileElementIOController>& controller);

    std::atomic<bool> tablesNeedRefresh_{true};
    PLObserverToken learnObserver_;
    QPointer<PLNSTabView> tabView_;
    QPointer<QTableWidget> receiverTable_;
    QPointer<QTableWidget> senderTable_;
};

// Makes the one inspector and registers it with the inspector chain manager (once; main thread).
void registerFileElementInspector();
