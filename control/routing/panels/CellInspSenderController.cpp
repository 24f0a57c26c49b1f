/*
 * Connects the generic sender table to the item under inspection. The table's virtual hooks end in
 * an Item, a pair of pointers of which at most one is set, and Item passes the call to the UI item
 * or the stand-alone item. Rows are read through onlyItem, while edits and inspection go through
 * firstItem, so the two differ once several items are inspected. Nothing is cached: each call asks
 * the owner's inspector afresh. The two subclasses change how menu positions map to sender kinds.
 */
#include "control/routing/panels/CellInspSenderController.h"

#include "control/routing/DataSender.h"
#include "control/routing/panels/SenderDropPayload.h"
#include "ui/items/PLUIObject.h"
#include "ui/items/colour/PLStandAloneItem.h"
#include "ui/workspace/InspObject.h"

CellInspectorSenderController::CellInspectorSenderController(CellInspectorOwner& owner, OutputLists lists)
    : SenderTableController(std::move(lists)), owner_(owner)
{
}

QWidget* CellInspectorSenderController::tabPage()
{
    // Has to be read before page(), since afterwards a first call could not be told from a later
    // one. The buttons get their description only on that first call.
    const bool made = tableView() != nullptr;
    QWidget* p = page();
    if (!made)
        setUIItemDescription(owner_.uiItemDescription());
    return p;
}

void CellInspectorSenderController::setUIItemDescription(const QString& description)
{
    (void)description;
    // The text is built from the owner's description, not from the argument: "Slider Inspector"
    // becomes "Slider Inspector, 'Send' Tab".
    setButtonsDescription(QStringLiteral("%1, 'Send' Tab").arg(owner_.uiItemDescription()));
}

// ---------------------------------------------------------------- the item

QList<std::shared_ptr<DataSender>> CellInspectorSenderController::Item::senders() const
{
    return ui ? ui->senders() : alone ? alone->senders() : QList<std::shared_ptr<DataSender>>();
}

std::shared_ptr<DataSender> CellInspectorSenderController::Item::createNewSender() const
{
    return ui ? ui->createNewSender() : alone ? alone->createNewSender() : nullptr;
}

void CellInspectorSenderController::Item::deleteSenderAtIndex(int index) const
{
    if (ui)
        ui->deleteSenderAtIndex(index);
    else if (alone)
        alone->deleteSenderAtIndex(index);
}

void CellInspectorSenderController::Item::inspectSenderAtIndex(int index) const
{
    if (ui)
        ui->inspectSenderAtIndex(index);
    else if (alone)
        alone->inspectSenderAtIndex(index);
}

bool CellInspectorSenderController::Item::moveSenderAtIndex(int from, int to) const
{
    // Both item classes can reorder their senders; an empty Item reports false, meaning nothing
    // moved.
    return ui ? ui->moveSenderAtIndex(from, to) : alone && alone->moveSenderAtIndex(from, to);
}

std::int32_t CellInspectorSenderController::Item::senderTypesMask() const
{
    return ui ? ui->senderTypesMask() : alone ? alone->senderTypesMask() : 0;
}

bool CellInspectorSenderController::Item::oscSendDropHappened(const QVariantMap& dict) const
{
    if (ui) {
        // Only a UI item is asked whether it accepts the drop. A stand-alone item is handed
        // whatever arrives here, so for it true means passed on, not that a sender was made.
        if (!ui->acceptsOSCSendDrop(dict))
            return false;
        ui->oscSendDropHappened(dict);
        return true;
    }
    if (!alone)
        return false;
    alone->oscSendDropHappened(dict);
    return true;
}

CellInspectorSenderController::Item CellInspectorSenderController::itemOf(const std::shared_ptr<MirxObject>& object)
{
    // When this cast fails, the second is returned as it is, so an object of neither class, or a
    // null one, gives an Item that tests false.
    if (auto ui = std::dynamic_pointer_cast<PLUIObject>(object))
        return {std::move(ui), nullptr};
    return {nullptr, std::dynamic_pointer_cast<PLStandAloneItem>(object)};
}

CellInspectorSenderController::Item CellInspectorSenderController::firstItem() const
{
    return itemOf(owner_.ownerInspector().firstInspectedObject());
}

CellInspectorSenderController::Item CellInspectorSenderController::onlyItem() const
{
    const auto objects = owner_.ownerInspector().inspectedObjects();
    // None or several inspected objects give an empty Item, whose sender list is empty, and so the
    // table has no rows.
    return objects.size() == 1 ? itemOf(objects.constFirst()) : Item{};
}

QList<std::shared_ptr<DataSender>> CellInspectorSenderController::rowHolders() const
{
    return onlyItem().senders();
}

QList<std::shared_ptr<DataSender>> CellInspectorSenderController::firstObjectHolders() const
{
    return firstItem().senders();
}

std::shared_ptr<DataSender> CellInspectorSenderController::createHolder()
{
    return firstItem().createNewSender();
}

void CellInspectorSenderController::deleteHolderAtIndex(int index)
{
    firstItem().deleteSenderAtIndex(index);
}

void CellInspectorSenderController::inspectHolderAtIndex(int index)
{
    firstItem().inspectSenderAtIndex(index);
}

void CellInspectorSenderController::hideFromInspectors()
{
    // -1 stands for no row: the item is told to inspect none of its senders.
    inspectHolderAtIndex(-1);
}

bool CellInspectorSenderController::moveHolder(int from, int to)
{
    return firstItem().moveSenderAtIndex(from, to);
}

bool CellInspectorSenderController::oscValueDropped(const QVariantMap& dict)
{
    const Item item = firstItem();
    // The order matters: the kind mask is checked before oscSendDropHappened, which is the step
    // that changes the item. A refused value therefore leaves the sender list as it was.
    if (!item || !SenderDropPayload::valueDropFits(dict, item.senderTypesMask()) || !item.oscSendDropHappened(dict))
        return false;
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
    // Positions follow typeTitles of this class, so DMX is 2 here although the base tab shows it
    // at 3. MIDI has no title and falls to -1, no item.
    switch (holder.dataSenderType()) {
    case DataSender::KindNone: return 0;
    case DataSender::KindOSC: return 1;
    case DataSender::KindDMX: return 2;
    default: return -1;
    }
}

void CellInspectorSenderControllerColorOnly::typeItemChosen(const std::shared_ptr<DataSender>& holder, int item)
{
    // Turns away -1 and positions past the three titles before an edit is started; without this,
    // the final else would make a DMX sender of any stray number.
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
    // The index is captured by value, so the edit does not depend on this call's arguments staying
    // alive.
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
    // The single title is shown whatever the holder's kind, so a holder of kind none or DMX also
    // reads 0.
    return 0;
}

// Left empty on purpose: choosing the only title must not convert a holder, so a DMX holder stays
// DMX.
void CellInspectorSenderControllerOSCOnly::typeItemChosen(const std::shared_ptr<DataSender>& holder, int item)
{
    (void)holder, (void)item;
}

void CellInspectorSenderControllerOSCOnly::outputChosen(const std::shared_ptr<DataSender>& holder, int index)
{
    editHolder(QStringLiteral("Sender Output"), holder, [index](DataSender& h) { h.switchToOutPortAtIndex(index); });
}
