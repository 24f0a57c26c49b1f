#pragma once
// The senders tab of a UI item's inspector: the item's sender holders in the sender table (kind,
// output, enable; add, delete, reorder), the selected row's sender shown in its kind's inspector,
// and a value dragged from a remote OSCQuery server dropped in to become the item's OSC sender.
// Rows only while exactly one item is inspected; actions act on the first one.
// The colour items' tab offers none, OSC and DMX (a colour cannot go out as MIDI); the text and
// file elements' tab shows their OSC holders only.
// Main thread.
#include "control/routing/panels/CellInspTabs.h"
#include "control/routing/panels/SenderTableController.h"

class PLStandAloneItem;
class PLUIObject;

class CellInspectorSenderController : public SenderTableController, public CellInspectorTab {
public:
    explicit CellInspectorSenderController(CellInspectorOwner& owner, OutputLists lists = {});

    // ---- CellInspectorTab
    Kind tabKind() const override { return Kind::Senders; }
    QWidget* tabPage() override;
    void refresh() override { reloadTable(); }
    void popLatentTableSelectionIndex() override { popLatentTableSelection(); }
    void pushTableSelectionToInspector() override { pushTableSelection(); }
    void hideFromInspectors() override;
    void setUIItemDescription(const QString& description) override;

protected:
    // The inspected item: a UI item or a stand-alone item (colour items, text and file elements),
    // which carry the same sender list.
    struct Item {
        std::shared_ptr<PLUIObject> ui;
        std::shared_ptr<PLStandAloneItem> alone;
        explicit operator bool() const { return ui || alone; }
        QList<std::shared_ptr<DataSender>> senders() const;
        std::shared_ptr<DataSender> createNewSender() const;
        void deleteSenderAtIndex(int index) const;
        void inspectSenderAtIndex(int index) const;
        bool moveSenderAtIndex(int from, int to) const;
        std::int32_t senderTypesMask() const;
        // False when the item cannot take the drop.
        bool oscSendDropHappened(const QVariantMap& dict) const;
    };
    static Item itemOf(const std::shared_ptr<MirxObject>& object);
    Item onlyItem() const;
    Item firstItem() const;

    QList<std::shared_ptr<DataSender>> rowHolders() const override;
    bool hasFirstObject() const override { return bool(firstItem()); }
    QList<std::shared_ptr<DataSender>> firstObjectHolders() const override;
    std::shared_ptr<DataSender> createHolder() override;
    void deleteHolderAtIndex(int index) override;
    void inspectHolderAtIndex(int index) override;
    bool moveHolder(int from, int to) override;
    bool acceptsOSCValueDrops() const override { return true; }
    bool oscValueDropped(const QVariantMap& dict) override;
    void tablesNeedRefresh() override { owner_.setTablesNeedRefresh(true); }

    CellInspectorOwner& owner_;
};

// Colour items: the kinds none, OSC and DMX.
class CellInspectorSenderControllerColorOnly : public CellInspectorSenderController {
public:
    using CellInspectorSenderController::CellInspectorSenderController;

protected:
    QStringList typeTitles() const override;
    int typeItemForHolder(const DataSender& holder) const override;
    void typeItemChosen(const std::shared_ptr<DataSender>& holder, int item) override;
    void outputChosen(const std::shared_ptr<DataSender>& holder, int index) override;
};

// Text and file elements: OSC holders only; the kind does not change.
class CellInspectorSenderControllerOSCOnly : public CellInspectorSenderController {
public:
    using CellInspectorSenderController::CellInspectorSenderController;

protected:
    QStringList typeTitles() const override;
    int typeItemForHolder(const DataSender& holder) const override;
    void typeItemChosen(const std::shared_ptr<DataSender>& holder, int item) override;
    void outputChosen(const std::shared_ptr<DataSender>& holder, int index) override;
};
