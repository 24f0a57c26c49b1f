#include "control/routing/panels/CellInspSenderController.h"

#include "control/routing/DataSender.h"
#include "control/routing/panels/SenderDropPayload.h"
#include "ui/items/PLUIObject.h"
#include "ui/workspace/InspObject.h"

CellInspectorSenderController::CellInspectorSenderController(CellInspectorOwner& owner, OutputLists lists)
    : SenderTableController(std::move(lists)), owner_(owner)
{
}

QWidget* CellInspectorSenderController::tabPage()
{
    const bool made = tableView() != nullptr;
    QWidget* p = page();
    if (!made)
        setUIItemDescription(owner_.uiItemDescription());
    return p;
}

void CellInspectorSenderController::setUIItemDescription(const QString& description)
{
    (void)description;
    setButtonsDescription(QStringLiteral("%1, 'Send' Tab").arg(owner_.uiItemDescription()));
}

std::shared_ptr<PLUIObject> CellInspectorSenderController::firstItem() const
{
    return std::dynamic_pointer_cast<PLUIObject>(owner_.ownerInspector().firstInspectedObject());
}

std::shared_ptr<PLUIObject> CellInspectorSenderController::onlyItem() const
{
    const auto objects = owner_.ownerInspector().inspectedObjects();
    return objects.size() == 1 ? std::dynamic_pointer_cast<PLUIObject>(objects.constFirst()) : nullptr;
}

QList<std::shared_ptr<DataSender>> CellInspectorSenderController::rowHolders() const
{
    const auto item = onlyItem();
    return item ? item->senders() : QList<std::shared_ptr<DataSender>>();
}

QList<std::shared_ptr<DataSender>> CellInspectorSenderController::firstObjectHolders() const
{
    const auto item = firstItem();
    return item ? item->senders() : QList<std::shared_ptr<DataSender>>();
}

std::shared_ptr<DataSender> CellInspectorSenderController::createHolder()
{
    const auto item = firstItem();
    return item ? item->createNewSender() : nullptr;
}

void CellInspectorSenderController::deleteHolderAtIndex(int index)
{
    if (const auto item = firstItem())
        item->deleteSenderAtIndex(index);
}

void CellInspectorSenderController::inspectHolderAtIndex(int index)
{
    if (const auto item = firstItem())
        item->inspectSenderAtIndex(index);
}

void CellInspectorSenderController::hideFromInspectors()
{
    inspectHolderAtIndex(-1);
}

bool CellInspectorSenderController::moveHolder(int from, int to)
{
    const auto item = firstItem();
    return item && item->moveSenderAtIndex(from, to);
}

bool CellInspectorSenderController::oscValueDropped(const QVariantMap& dict)
{
    const auto item = firstItem();
    if (!item || !SenderDropPayload::valueDropFits(dict, item->senderTypesMask()) || !item->acceptsOSCSendDrop(dict))
        return false;
    item->oscSendDropHappened(dict);
    reloadTable();
    return true;
}

// ---------------------------------------------------------------- colour only

QStringList CellInspectorSenderControllerColorOnly::typeTitles() const
{
    return {QStringLiteral("None"), QStringLiteral("OSC"), QStringLiteral("DMX")};
}

int CellInspectorSenderControllerColorOnly::typeItemForHolder(const DataSender& holder) const
{
    switch (holder.dataSenderType()) {
    case DataSender::KindNone: return 0;
    case DataSender::KindOSC: return 1;
    case DataSender::KindDMX: return 2;
    default: return -1;
    }
}

void CellInspectorSenderControllerColorOnly::typeItemChosen(const std::shared_ptr<DataSender>& holder, int item)
{
    if (item < 0 || item > 2)
        return;
    editHolder(QStringLiteral("Sender Type"), holder, [item](DataSender& h) {
        if (item == 0)
            h.useNone();
        else if (item == 1)
            h.useOSC();
        else
            h.useDMX();
    });
}

void CellInspectorSenderControllerColorOnly::outputChosen(const std::shared_ptr<DataSender>& holder, int index)
{
    editHolder(QStringLiteral("Sender Output"), holder, [index](DataSender& h) { h.switchToOutPortAtIndex(index); });
}

// ---------------------------------------------------------------- OSC only

QStringList CellInspectorSenderControllerOSCOnly::typeTitles() const
{
    return {QStringLiteral("OSC")};
}

int CellInspectorSenderControllerOSCOnly::typeItemForHolder(const DataSender& holder) const
{
    (void)holder;
    return 0;
}

void CellInspectorSenderControllerOSCOnly::typeItemChosen(const std::shared_ptr<DataSender>& holder, int item)
{
    (void)holder, (void)item;
}

void CellInspectorSenderControllerOSCOnly::outputChosen(const std::shared_ptr<DataSender>& holder, int index)
{
    editHolder(QStringLiteral("Sender Output"), holder, [index](DataSender& h) { h.switchToOutPortAtIndex(index); });
}
