#pragma once
// The Send tab of the inspector of an object that publishes a value and carries its own senders
// (DataProviderSenderProtocol; the cue value data sources): the provider's sender holders in the
// sender table. Rows only while exactly one provider is inspected.
// The owning inspector calls refresh, then popLatentTableSelectionIndex and
// pushTableSelectionToInspector, whenever the tab is shown.
// Main thread.
#include "control/routing/panels/SenderTableController.h"

class DataProviderSenderProtocol;
class InspectorObject;

class DataProviderSenderController : public SenderTableController {
public:
    explicit DataProviderSenderController(InspectorObject& inspector, OutputLists lists = {});

    void refresh() { reloadTable(); }
    void popLatentTableSelectionIndex() { popLatentTableSelection(); }
    void pushTableSelectionToInspector() { pushTableSelection(); }
    // The add and delete buttons get "%@, 'Send' Tab" with the inspector's description.
    void setUIItemDescription(const QString& description);

protected:
    std::shared_ptr<DataProviderSenderProtocol> onlyProvider() const;
    std::shared_ptr<DataProviderSenderProtocol> firstProvider() const;

    QList<std::shared_ptr<DataSender>> rowHolders() const override;
    bool hasFirstObject() const override { return firstProvider() != nullptr; }
    QList<std::shared_ptr<DataSender>> firstObjectHolders() const override;
    std::shared_ptr<DataSender> createHolder() override;
    void deleteHolderAtIndex(int index) override;
    void inspectHolderAtIndex(int index) override;
    bool moveHolder(int from, int to) override;

private:
    InspectorObject& inspector_;
};
