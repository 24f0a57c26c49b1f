#pragma once
// The one inspector of the string text fields ("String Field Inspector"): the inspected field's
// receivers on tab 0 and its senders on tab 1. A tab controller lists its tab's items, remembers
// the row chosen when the tab was last shown and shows the chosen item in its own inspector. The
// inspector decides which tab's items are inspected (showing one tab hides the other's) and when
// the tables are rebuilt (at its next refresh after any change of the inspected field, of its
// lists or of the hardware-learn mode); in hardware-learn mode the receivers tab of a field starts
// learning at once (a receiver is made when there is none, and the first row is chosen).
// Made once by registerStringElementTextFieldInspector, which registers it with the inspector
// chain manager; the fields reach it by its class name.
//
// Threads: inspect, uninspect and setTablesNeedRefresh from any thread (they only mark); the
// panel, refresh and the tab work on main.
#include "platform/foundation/PLObserverToken.h"
#include "ui/controls/PLNSTabView.h"
#include "ui/builder/models/StringElementTextField.h"
#include "ui/workspace/InspObject.h"

#include <QPointer>
#include <QString>
#include <QTableWidget>

#include <atomic>
#include <functional>
#include <memory>

// One tab's table: its rows, the row remembered for the tab's return, and the inspection of the
// chosen item. Main thread.
class StringFieldTabController {
public:
    using Rows = std::function<QStringList(const StringElementTextField::Ptr& field)>;
    using Inspect = std::function<void(const StringElementTextField::Ptr& field, qint64 row)>;
    using Field = std::function<StringElementTextField::Ptr()>;

    StringFieldTabController(QTableWidget* table, Field field, Rows rows, Inspect inspect);

    QTableWidget* table() const { return table_.data(); }
    // Re-reads the rows of the inspected field, keeping the chosen row where it still exists.
    void refresh();
    // Chooses the row remembered when the tab was last shown (none when it is gone).
    void popLatentTableSelectionIndex();
    // Shows the item of the chosen row in its inspector, or none; remembers the row.
    void pushTableSelectionToInspector();
    qint64 selectedRow() const;
    void selectRow(qint64 row);
    QString uiItemDescription() const { return uiItemDescription_; }
    void setUIItemDescription(const QString& description) { uiItemDescription_ = description; }

private:
    QPointer<QTableWidget> table_;
    Field field_;
    Rows rows_;
    Inspect inspect_;
    qint64 latentRow_ = -1;
    bool reloading_ = false;
    QString uiItemDescription_;
};

class StringElementTextFieldInspector : public InspectorObject, public StringElementTextFieldInspectorProtocol {
public:
    static constexpr int kReceiversTab = 0;
    static constexpr int kSendersTab = 1;

    StringElementTextFieldInspector();   // named "String Field Inspector"
    ~StringElementTextFieldInspector() override;
    QString className() const override { return QString::fromLatin1(StringElementTextField::kInspectorClassName); }

    // Builds the panel (nothing without a widget application).
    void awakeFromNib();

    bool refresh() override;
    bool quietlyAddOrRemoveFromChainIfNecessary() override;
    void setUIItemDescription(const QString& description) override;

    // One field at a time: a field given to inspectThisObjectToo replaces the shown one.
    void inspectThisObject(const std::shared_ptr<MirxObject>& object) override;
    void inspectThisObjectToo(const std::shared_ptr<MirxObject>& object) override;
    void uninspectThisObject(const std::shared_ptr<MirxObject>& object) override;
    void uninspectAll() override;
    StringElementTextField::Ptr firstInspectedField() const;

    // Rebuilds the selected tab: hides the other tab's items, reloads, restores and shows the
    // chosen row; in hardware-learn mode the receivers tab chooses a receiver to learn.
    void tabViewElementChanged();
    bool tablesNeedRefresh() const { return tablesNeedRefresh_.load(); }
    void setTablesNeedRefresh(bool needsRefresh) override;
    void hardwareLearnFlagChangedNotification();

    PLNSTabView* tabView() const { return tabView_.data(); }
    StringFieldTabController* receiverController() const { return receiverController_.get(); }
    StringFieldTabController* senderController() const { return senderController_.get(); }

    void prepareToBeDeleted() override;

private:
    std::atomic<bool> tablesNeedRefresh_{true};
    QPointer<PLNSTabView> tabView_;
    std::unique_ptr<StringFieldTabController> receiverController_;
    std::unique_ptr<StringFieldTabController> senderController_;
    PLObserverToken hardwareLearnObserver_;
};

// Makes the inspector once, registers it with the inspector chain manager and lets the
// application's uninspect family reach the fields; answers it.
std::shared_ptr<StringElementTextFieldInspector> registerStringElementTextFieldInspector();
