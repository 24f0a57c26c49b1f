/*
 * Fills the tabs and header from one inspected local-preset item and carries the user's edits back
 * to it. Handlers look the item up again through firstItem or onlyItem instead of keeping it, and
 * do nothing when the lookup gives null. Option and echo edits go through CellInsp::editWithUndo;
 * a paste loads a whole snapshot and registers the one from before it for undo. The presets
 * controller is made in makeTabs and shared by the presets tab, the header refresh and
 * showPresetRow, so the last two test it for null.
 */
#include "ui/items/views/LPInsp.h"

#include "control/routing/BoolNodeReceiver.h"
#include "control/routing/panels/ItemEchoTabController.h"
#include "control/routing/panels/CellInspPresetsController.h"
#include "control/routing/panels/CellInspSenderController.h"
#include "control/routing/panels/CellInspSupport.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/PLNSTabView.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/controls/views/PLNSTableView.h"
#include "ui/controls/views/PLNSTextField.h"
#include "ui/controls/additions/PLPasteboard.h"
#include "ui/items/localpreset/LocalPresetUIObject.h"
#include "ui/workspace/InspObjectView.h"

#include <QCheckBox>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// The presets tab: in hardware-learn mode with nothing selected it selects the preset triggered
// last (else the first), so learning has a target.
class LPPresetsTab : public CellInspectorTab {
public:
    LPPresetsTab(LPInspector& inspector, std::shared_ptr<CellInspectorPresetsController> presets)
        : inspector_(inspector), presets_(std::move(presets))
    {
    }
    Kind tabKind() const override { return Kind::Presets; }
    QWidget* tabPage() override { return presets_->tabPage(); }
    void refresh() override { presets_->refresh(); }
    void popLatentTableSelectionIndex() override { presets_->popLatentTableSelectionIndex(); }
    void pushTableSelectionToInspector() override { presets_->pushTableSelectionToInspector(); }
    void hideFromInspectors() override { presets_->hideFromInspectors(); }
    void setUIItemDescription(const QString& description) override { presets_->setUIItemDescription(description); }
    void hardwareLearnSelectFirstRow() override
    {
        // A row that is already selected stays selected, and an item without presets selects
        // nothing.
        const auto item = inspector_.firstItem();
        if (!item || presets_->selectedRow() >= 0 || item->presetArrayCount() <= 0)
            return;
        const auto last = item->lastTriggeredPreset();
        // indexOf gives -1 when the preset triggered last is not in the list, and the clamp below
        // turns that into row 0. With presets A, B, C and C triggered last, row 2 is selected.
        const qsizetype row = last ? item->presets().indexOf(last) : 0;
        presets_->selectRow(int(std::max<qsizetype>(row, 0)));
    }

private:
    // Held by reference, so the inspector has to outlive the tab.
    LPInspector& inspector_;
    // The same controller LPInspector keeps, so a row selected from the header refresh or
    // showPresetRow appears in this tab.
    std::shared_ptr<CellInspectorPresetsController> presets_;
};

// The echo tab: the velocities and, below them, the disable-after-write option.
class LPEchoOptsTab : public CellInspectorTab {
public:
    LPEchoOptsTab(LPInspector& inspector, LPInspectorOptsController& opts)
        : echo_(std::make_shared<CellInspectorEchoController>(inspector)), opts_(opts)
    {
    }
    // A Qt parent may have deleted the page already; the QPointer is then null and the delete does
    // nothing.
    ~LPEchoOptsTab() override { delete page_.data(); }
    Kind tabKind() const override { return Kind::Echo; }
    QWidget* tabPage() override
    {
        // Built on the first call and handed out again while it lives; if the page was destroyed,
        // the next call builds a new one.
        if (page_)
            return page_;
        auto* page = new QWidget;
        auto* layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        // The stretch of 1 gives spare height to the echo page, and the check box keeps its own
        // height below it.
        layout->addWidget(echo_->tabPage(), 1);
        layout->addWidget(opts_.makeDisableWriteToggle(page));
        page_ = page;
        return page_;
    }
    void refresh() override
    {
        echo_->refresh();
        opts_.refresh();
    }

private:
    std::shared_ptr<CellInspectorEchoController> echo_;
    LPInspectorOptsController& opts_;
    // Guarded because the widget that takes the page in can delete it before this tab goes.
    QPointer<QWidget> page_;
};

// Copy and paste must use the same key; with two different ones a paste would not find what was
// copied.
const QString kCopyKey = QStringLiteral("LocalPresetUIObject");

} // namespace

// ---- navigation tab

LPInspectorNavController::LPInspectorNavController(LPInspector& inspector) : ItemNavReceiversTab(inspector), inspector_(inspector) {}

std::shared_ptr<PLNavigationReceivers> LPInspectorNavController::navigation() const
{
    // Uses onlyItem, not firstItem: with two items inspected the table gets no receivers and shows
    // nothing, although the option below still reads the first item.
    const auto item = inspector_.onlyItem();
    return item ? item->navigationReceivers() : nullptr;
}

void LPInspectorNavController::inspectNavReceiverAtIndex(qint64 index) const
{
    if (const auto item = inspector_.firstItem())
        item->inspectNavReceiverAtIndex(index);
}

bool LPInspectorNavController::optionValue() const
{
    const auto item = inspector_.firstItem();
    return item && item->skipDupNavTriggers();
}

void LPInspectorNavController::setOptionValue(bool on)
{
    // The getter and setter let the edit be undone as one step that brings the former value back.
    // The item is looked up at the click, so the edit goes to the item inspected at that moment.
    if (const auto item = inspector_.firstItem())
        CellInsp::editWithUndo<LocalPresetUIObject, bool>(
            QStringLiteral("Skip Duplicate Triggers"), {item}, [](LocalPresetUIObject& i) { return i.skipDupNavTriggers(); },
            [](LocalPresetUIObject& i, const bool& v) { i.setSkipDupNavTriggers(v); }, on);
}

// ---- options

QCheckBox* LPInspectorOptsController::makeDisableWriteToggle(QWidget* parent)
{
    // One check box at a time: while it lives, a later call returns it and ignores the new parent.
    // Once its page has deleted it, the QPointer is null and a new one is made.
    if (!disableWriteToggle_) {
        disableWriteToggle_ = new QCheckBox(QStringLiteral("Leave write mode after a write"), parent);
        // clicked is emitted for user clicks and not for setChecked, so refresh can set the box
        // without writing an undo step. The box is also the context object, which ends the
        // connection with it; this controller must outlive the box.
        QObject::connect(disableWriteToggle_.data(), &QCheckBox::clicked, disableWriteToggle_, [this](bool on) { disableWriteUsed(on); });
    }
    return disableWriteToggle_;
}

void LPInspectorOptsController::refresh()
{
    // Without an item, or before the echo page has been built, the box is left as it is.
    const auto item = inspector_.firstItem();
    if (item && disableWriteToggle_)
        disableWriteToggle_->setChecked(item->disableAfterWrite());
}

void LPInspectorOptsController::disableWriteUsed(bool on)
{
    if (const auto item = inspector_.firstItem())
        CellInsp::editWithUndo<LocalPresetUIObject, bool>(
            QStringLiteral("Disable After Write"), {item}, [](LocalPresetUIObject& i) { return i.disableAfterWrite(); },
            [](LocalPresetUIObject& i, const bool& v) { i.setDisableAfterWrite(v); }, on);
}

// ---- inspector

LPInspector::LPInspector() : UIItemInspector(QString::fromLatin1(LocalPresetUIObject::kInspectorName)), optsController_(*this)
{
    setName(QStringLiteral("Section Preset UI item Inspector"));
}

LPInspector::~LPInspector() = default;

std::shared_ptr<LocalPresetUIObject> LPInspector::firstItem() const
{
    // Null when nothing is inspected and also when the first object is of another type.
    return std::dynamic_pointer_cast<LocalPresetUIObject>(firstInspectedObject());
}

std::shared_ptr<LocalPresetUIObject> LPInspector::onlyItem() const
{
    // Counts every inspected object, whatever its type: two objects give null even if just one of
    // them is a local-preset item.
    const auto all = inspectedObjects();
    return all.size() == 1 ? std::dynamic_pointer_cast<LocalPresetUIObject>(all.first()) : nullptr;
}

void LPInspector::inspectThisObject(const std::shared_ptr<MirxObject>& object)
{
    if (!object || deleted())
        return;
    // Marks the count as unknown, so the next header refresh just records it. Otherwise moving
    // from an item with 3 presets to one with 4 could look like a preset added by "+".
    shownPresetCount_ = -1;
    // Set before the base call, so a refresh that follows from it already finds the tables marked.
    setTablesNeedRefresh(true);
    UIItemInspector::inspectThisObject(object);
}

void LPInspector::uninspectThisObject(const std::shared_ptr<MirxObject>& object)
{
    if (!object || deleted())
        return;
    setTablesNeedRefresh(true);
    UIItemInspector::uninspectThisObject(object);
}

void LPInspector::uninspectAll()
{
    if (deleted())
        return;
    setTablesNeedRefresh(true);
    UIItemInspector::uninspectAll();
}

void LPInspector::inspectThisObjectToo(const std::shared_ptr<MirxObject>& object)
{
    if (object && !deleted())
        inspectThisObject(object);
}

QWidget* LPInspector::makeHeader()
{
    echoPresetsButton_ = new MixedStateButton(QStringLiteral("Echo presets"));
    // The handler reads the button's own int state, not the signal's bool, because the button also
    // has a mixed state.
    QObject::connect(echoPresetsButton_.data(), &QAbstractButton::clicked, echoPresetsButton_, [this] { echoPresetsButtonUsed(echoPresetsButton_->intValue()); });
    return echoPresetsButton_;
}

void LPInspector::makeTabs()
{
    // Both controllers are made before the addTab calls that hand them over. The order of those
    // calls must match TabIndex, since selectTab and tabAt are given its values.
    presetsController_ = std::make_shared<CellInspectorPresetsController>(*this);
    navController_ = std::make_shared<LPInspectorNavController>(*this);
    addTab(QStringLiteral("Presets"), std::make_shared<LPPresetsTab>(*this, presetsController_));
    addTab(QStringLiteral("Navigation"), navController_);
    addTab(QStringLiteral("Sending"), std::make_shared<CellInspectorSenderController>(*this));
    addTab(QStringLiteral("Echo"), std::make_shared<LPEchoOptsTab>(*this, optsController_));
    if (auto* tabs = tabView())
        tabs->setPreventClickInspect(true);
}

int LPInspector::echoPresetsState(const LocalPresetUIObject& item)
{
    // The first preset sets the state and the others are compared with it. On, on gives 1 and on,
    // off gives -1. A first preset without a receiver gives -1 at once, while a later one without
    // a receiver is skipped, so on, none, on still gives 1.
    const auto presets = item.presets();
    if (presets.isEmpty())
        return 0;
    int state = -1;
    for (qsizetype i = 0; i < presets.size(); ++i) {
        const auto r = presets.at(i) ? presets.at(i)->nodeReceiver() : nullptr;
        if (i == 0) {
            if (!r)
                return -1;
            state = r->echoEnabled() ? 1 : 0;
        } else if (r && (r->echoEnabled() ? 1 : 0) != state) {
            return -1;
        }
    }
    return state;
}

void LPInspector::refreshHeader()
{
    const auto item = firstItem();
    if (!item || !echoPresetsButton_)
        return;
    const int state = echoPresetsState(*item);
    echoPresetsButton_->setIntValue(state);
    const qint64 count = item->presetArrayCount();
    // Growth by exactly one, with the last preset also being the one triggered last, is taken as a
    // preset just added. Going from 2 to 3 with index 2 triggered last selects it; loading five at
    // once or removing one does not move the selection.
    if (shownPresetCount_ >= 0 && count == shownPresetCount_ + 1 && presetsController_)
        if (const auto last = item->lastTriggeredPreset(); last && last == item->presetAtIndex(count - 1))
            presetsController_->selectAndScrollToNewPreset(last);
    // Recorded after the comparison; set earlier, the difference would be zero and a new preset
    // would never be selected.
    shownPresetCount_ = count;
}

void LPInspector::echoPresetsButtonUsed(int state)
{
    const auto item = firstItem();
    if (deleted() || !item)
        return;
    // Presets that are null or have no receiver are left out, so the undo step covers just the
    // receivers that can be switched.
    std::vector<std::shared_ptr<BoolNodeReceiver>> receivers;
    for (const auto& p : item->presets())
        if (const auto r = p ? p->nodeReceiver() : nullptr)
            receivers.push_back(r);
    // Leaves before the edit, so a click with nothing to switch adds no undo step.
    if (receivers.empty())
        return;
    // Any state but 0 switches on, the mixed -1 included.
    const bool on = state != 0;
    // Receivers switched on send their state at once, so the controller shows it.
    const std::function<void(BoolNodeReceiver&, const bool&)> write = [](BoolNodeReceiver& r, const bool& v) {
        // Read before the write, since afterwards the old value is gone. A receiver that was
        // already on does not send again.
        const bool was = r.echoEnabled();
        r.setEchoEnabled(v);
        if (v && !was)
            r.resendLastEchoMsg();
    };
    CellInsp::editWithUndo<BoolNodeReceiver, bool>(QStringLiteral("Echo Presets"), receivers,
                                                   [](BoolNodeReceiver& r) { return r.echoEnabled(); }, write, on);
    // Shows the state worked out from the receivers in place of what the click left on the button.
    refreshHeader();
}

QVariantMap LPInspector::mergePastedSnapshot(const QVariantMap& pasted, const QVariantMap& current)
{
    const QString pts = QStringLiteral("pts"), prsts = QStringLiteral("prsts"), rcvr = QStringLiteral("rcvr");
    const QVariant a = pasted.value(pts), b = current.value(pts);
    // Both values must be strings and equal. Two snapshots without "pts" therefore do not count as
    // the same type and take the merge below.
    if (a.typeId() == QMetaType::QString && b.typeId() == QMetaType::QString && a.toString() == b.toString())
        return pasted;
    QVariantMap out = pasted;
    const QVariantList from = pasted.value(prsts).toList();
    QVariantList mine = current.value(prsts).toList();
    // Stops at the shorter list: with 3 current and 2 pasted presets, the first two are changed
    // and the third keeps its receiver.
    for (qsizetype i = 0; i < mine.size() && i < from.size(); ++i) {
        QVariantMap own = mine.at(i).toMap();
        const QVariantMap other = from.at(i).toMap();
        if (other.contains(rcvr))
            own.insert(rcvr, other.value(rcvr));
        else
            own.remove(rcvr);
        // toMap returned a copy, so the changed map has to be put back into the list.
        mine[i] = own;
    }
    // out began as the pasted map, so without the removal the pasted presets would come in where
    // the current item has none.
    if (mine.isEmpty())
        out.remove(prsts);
    else
        out.insert(prsts, mine);
    return out;
}

void LPInspector::copyFirstInspectedObject()
{
    const auto item = firstItem();
    if (!item)
        return;
    // The snapshot is a plain property list: stored as it is.
    PLPasteboard::storeObject(item->createSnapshot(), kCopyKey, QString::fromLatin1(kCopyPasteboard));
    if (auto* view = objectView())
        view->setNeedsCopyFlashRedraw();
}

void LPInspector::pasteFirstInspectedObject()
{
    const auto item = firstItem();
    if (!item)
        return;
    const QVariant stored = PLPasteboard::objectForKey(kCopyKey, QString::fromLatin1(kCopyPasteboard));
    // Also ends the paste when nothing usable is stored, before the item or the undo stack is
    // touched.
    if (stored.typeId() != QMetaType::QVariantMap)
        return;
    const QVariantMap pasted = stored.toMap();
    if (pasted.isEmpty())
        return;
    // Taken before the load because it is used twice: as the current side of the merge and as the
    // state undo returns to.
    const QVariantMap before = item->createSnapshot();
    item->loadSnapshot(mergePastedSnapshot(pasted, before));
    // A weak pointer, so the undo entry does not keep a removed item alive.
    std::weak_ptr<LocalPresetUIObject> weak = item;
    const std::function<QVariantMap(LocalPresetUIObject&)> read = [](LocalPresetUIObject& i) { return i.createSnapshot(); };
    CellInsp::registerRestore<LocalPresetUIObject, QVariantMap>(
        QStringLiteral("Paste"), {{{weak, before}}, read, [](LocalPresetUIObject& i, const QVariantMap& s) { i.loadSnapshot(s); }});
    setTablesNeedRefresh(true);
    if (auto* view = objectView())
        view->setNeedsPasteFlashRedraw();
}

bool LPInspector::refresh()
{
    if (deleted())
        return false;
    return UIItemInspector::refresh();
}

bool LPInspector::quietlyAddOrRemoveFromChainIfNecessary()
{
    // The tabs show the empty state before the inspector leaves its chain.
    if (inspectedObjects().isEmpty())
        runTabSwitch();
    return UIItemInspector::quietlyAddOrRemoveFromChainIfNecessary();
}

void LPInspector::showPresetRow(qint64 index)
{
    if (deleted() || !presetsController_)
        return;
    // The two tests skip what is already in place, so pressing the same preset again changes
    // neither the tab nor the selection.
    if (selectedTab() != PresetsTab)
        selectTab(PresetsTab);
    if (presetsController_->selectedRow() != int(index))
        presetsController_->selectRow(int(index));
}
