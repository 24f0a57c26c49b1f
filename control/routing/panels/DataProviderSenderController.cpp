/*
 * Translates the sender table's row operations into calls on the inspected provider. Rows are read
 * through onlyProvider, so the table is empty unless exactly one object is inspected, while edits
 * go to firstProvider. Both look the provider up again on each call, so no provider is held
 * between calls.
 */
#include "control/routing/panels/DataProviderSenderController.h"

#include "app/services/TheApplication.h"
#include "control/routing/DataProviderSenderProtocol.h"
#include "control/routing/DataSender.h"
#include "ui/workspace/InspObject.h"

DataProviderSenderController::DataProviderSenderController(InspectorObject& inspector, OutputLists lists)
    : SenderTableController(std::move(lists)), inspector_(inspector)
{
}

// The argument is unused: the text comes from the inspector's own description.
void DataProviderSenderController::setUIItemDescription(const QString& description)
{
    (void)description;
    page();
    setButtonsDescription(QStringLiteral("%1, 'Send' Tab").arg(inspector_.uiItemDescription()));
}

std::shared_ptr<DataProviderSenderProtocol> DataProviderSenderController::firstProvider() const
{
    // Null both when nothing is inspected and when the object is of another type.
    return std::dynamic_pointer_cast<DataProviderSenderProtocol>(inspector_.firstInspectedObject());
}

std::shared_ptr<DataProviderSenderProtocol> DataProviderSenderController::onlyProvider() const
{
    const auto objects = inspector_.inspectedObjects();
    return objects.size() == 1 ? std::dynamic_pointer_cast<DataProviderSenderProtocol>(objects.constFirst()) : nullptr;
}

QList<std::shared_ptr<DataSender>> DataProviderSenderController::rowHolders() const
{
    const auto p = onlyProvider();
    return p ? p->senderArray().lockCreateArrayCopy() : QList<std::shared_ptr<DataSender>>();
}

QList<std::shared_ptr<DataSender>> DataProviderSenderController::firstObjectHolders() const
{
    const auto p = firstProvider();
    return p ? p->senderArray().lockCreateArrayCopy() : QList<std::shared_ptr<DataSender>>();
}

std::shared_ptr<DataSender> DataProviderSenderController::createHolder()
{
    const auto p = firstProvider();
    return p ? p->createDataSender() : nullptr;
}

void DataProviderSenderController::deleteHolderAtIndex(int index)
{
    if (const auto p = firstProvider())
        p->deleteDataSenderAtIndex(index);
    // Reloads even without a provider, so the rows match whatever is inspected now.
    reloadTable();
}

void DataProviderSenderController::inspectHolderAtIndex(int index)
{
    const auto p = firstProvider();
    if (!p)
        return;
    // Comes first, so that this clearing cannot undo the inspection started below.
    TheApplication::uninspectLowLevelUIItems();
    p->inspectSenderAtIndex(index);
}

bool DataProviderSenderController::moveHolder(int from, int to)
{
    const auto p = firstProvider();
    if (!p)
        return false;
    // Under the write lock: providers read the list from their sending threads.
    auto& list = p->senderArray();
    // Held until return, so the bounds check and the move see the same list.
    const auto guard = list.writeGuard();
    auto& a = list.array();
    if (from < 0 || to < 0 || from >= a.size() || to >= a.size() || from == to)
        return false;
    // `to` is the final index: moving 0 to 2 in A, B, C gives B, C, A.
    a.move(from, to);
    return true;
}
