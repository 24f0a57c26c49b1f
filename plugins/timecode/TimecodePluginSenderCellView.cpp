/*
 * Edits one timecode sender in a table row: its kind (MTC, LTC or OSC), the output settings of
 * that kind and a time offset. refreshWithSender stores the sender weakly and refresh copies its
 * state into the widgets; user actions go the other way, from widget to sender. refreshing_ keeps
 * the first direction from setting off the second, and deleted_ stops both. Notifications about
 * MIDI, OSC and audio outputs rebuild the matching menu and then refresh, because a rebuilt menu
 * has lost its selection.
 */
#include "plugins/timecode/TimecodePluginSenderCellView.h"

#include "audio/PLAudioDevice.h"
#include "audio/PLAudioDeviceMenus.h"
#include "audio/PLAudioManager.h"
#include "control/input/M5MIDIManager.h"
#include "control/input/M5OSCManager.h"
#include "control/routing/MIDISender.h"
#include "control/routing/OSCSender.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/osc/OSCStringAdditions.h"
#include "plugins/timecode/models/LTCSender.h"
#include "plugins/timecode/models/TimecodePluginSender.h"
#include "ui/controls/PLNSTabView.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/controls/additions/TimeColorStrings.h"
#include "ui/controls/views/PLNSTextField.h"
#include "ui/controls/views/PLTimecodeField.h"
#include "ui/workspace/models/PLMenuItemRep.h"
#include "ui/workspace/models/PLMenuRep.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// The order is fixed by the sender's type numbers: title n stands for type n + 1, and the tab
// pages are added in the same order.
const QStringList kTypeTitles = {QStringLiteral("MTC"), QStringLiteral("LTC"), QStringLiteral("OSC")};
// The position in these lists is the format value handed to the sender, so entries must not be
// reordered. The two lists do not share numbering: "29.97" is 4 for MTC but 2 for LTC.
const QStringList kMTCFormats = {QStringLiteral("24"), QStringLiteral("25"), QStringLiteral("30 Drop"), QStringLiteral("30"),
                                 QStringLiteral("29.97"), QStringLiteral("29.97 Drop")};
const QStringList kLTCFormats = {QStringLiteral("24"), QStringLiteral("25"), QStringLiteral("29.97"), QStringLiteral("30")};
// Shown when the sender has no device name. Choosing it passes this very text to
// setOutputDeviceByName.
const QString kDefaultOutput = QStringLiteral("<Default Output>");

PLPopUpButton* makePopUp(const char* name, QWidget* parent, int width)
{
    auto* b = new PLPopUpButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setTriggerOnMain(true);
    b->setPreventClickInspect(true);
    b->setMinimumSize(width, 22);
    return b;
}

// "Nothing selected" may come as a negative index or as NotFound, so both are refused.
bool validIndex(qint64 i) { return i >= 0 && i != PLPopUpButton::NotFound; }

} // namespace

TimecodePluginSenderCellView::TimecodePluginSenderCellView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("MainCell"));
    generalInit();
}

TimecodePluginSenderCellView::~TimecodePluginSenderCellView()
{
    // Covers an owner that did not call prepareToBeDeleted; deleted_ keeps the teardown from
    // running twice.
    if (!deleted_)
        prepareToBeDeleted();
}

void TimecodePluginSenderCellView::generalInit()
{
    setMinimumHeight(kRowHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(4);
    auto* left = new QVBoxLayout;
    typePUB = makePopUp("senderTypePUB", this, 70);
    // The number given with each title is the sender's type, 1 to 3, one more than the item's
    // index.
    for (int i = 0; i < kTypeTitles.size(); ++i)
        typePUB->addItemWithTitle(kTypeTitles[i], i + 1);
    offsetTimeField = new PLTimecodeField(this);
    offsetTimeField->setObjectName(QStringLiteral("senderOffsetTimeField"));
    offsetTimeField->setShowsSign(true);
    left->addWidget(typePUB);
    left->addWidget(offsetTimeField);
    row->addLayout(left);

    tabView = new PLNSTabView(this);
    tabView->setObjectName(QStringLiteral("senderTabView"));
    tabView->setTabViewType(6);
    tabView->setPreventClickInspect(true);
    // Adds one page, with `id` serving as both identifier and label. refresh picks pages by index,
    // so the calls below must keep the MTC, LTC, OSC order.
    const auto page = [this](const QString& id) {
        auto* w = new QWidget;
        auto* l = new QHBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        tabView->addTabViewItem(w, id, id);
        return w;
    };
    {
        QWidget* w = page(QStringLiteral("MTC"));
        midiDstPUB = makePopUp("midiDstPUB", w, 150);
        midiSMPTEPUB = makePopUp("midiSMPTEPUB", w, 80);
        for (int i = 0; i < kMTCFormats.size(); ++i)
            midiSMPTEPUB->addItemWithTitle(kMTCFormats[i], i);
        w->layout()->addWidget(midiDstPUB);
        w->layout()->addWidget(midiSMPTEPUB);
    }
    {
        QWidget* w = page(QStringLiteral("LTC"));
        audioPUB = makePopUp("senderAudioPUB", w, 150);
        audioChannelPUB = makePopUp("senderAudioChannelPUB", w, 50);
        audioSMPTEPUB = makePopUp("audioSMPTEPUB", w, 70);
        for (int i = 0; i < kLTCFormats.size(); ++i)
            audioSMPTEPUB->addItemWithTitle(kLTCFormats[i], i);
        w->layout()->addWidget(audioPUB);
        w->layout()->addWidget(audioChannelPUB);
        w->layout()->addWidget(audioSMPTEPUB);
    }
    {
        QWidget* w = page(QStringLiteral("OSC"));
        oscPUB = makePopUp("oscPUB", w, 130);
        oscAddressField = new PLNSTextField(w);
        oscAddressField->setObjectName(QStringLiteral("oscAddressField"));
        w->layout()->addWidget(oscPUB);
        w->layout()->addWidget(oscAddressField);
    }
    row->addWidget(tabView, 1);

    typePUB->setAction([this](const std::shared_ptr<MirxObject>&, const PLUISender&) { typePUBUsed(); });
    // The popup is passed along because one handler serves several menus and compares this pointer
    // to tell which one was used.
    midiDstPUB->setAction([this](const std::shared_ptr<MirxObject>&, const PLUISender&) { midiPUBUsed(midiDstPUB); });
    midiSMPTEPUB->setAction([this](const std::shared_ptr<MirxObject>&, const PLUISender&) { midiPUBUsed(midiSMPTEPUB); });
    audioPUB->setAction([this](const std::shared_ptr<MirxObject>&, const PLUISender&) { audioPUBUsed(audioPUB); });
    audioChannelPUB->setAction([this](const std::shared_ptr<MirxObject>&, const PLUISender&) { audioPUBUsed(audioChannelPUB); });
    audioSMPTEPUB->setAction([this](const std::shared_ptr<MirxObject>&, const PLUISender&) { audioPUBUsed(audioSMPTEPUB); });
    oscPUB->setAction([this](const std::shared_ptr<MirxObject>&, const PLUISender&) { oscPUBUsed(); });
    oscAddressField->setAction([this](PLNSTextField*) { oscAddressFieldUsed(); });
    offsetTimeField->setAction([this](PLNSTextField*) { offsetTimeFieldUsed(); });

    auto& center = NotificationCenter::defaultCenter();
    // The callbacks capture `this`, so each is guarded twice: the QPointer turns null once the
    // widget is destroyed, and deleted_ covers the time between prepareToBeDeleted and
    // destruction.
    const QPointer<TimecodePluginSenderCellView> self(this);
    const auto onMain = [&center, self, this](const QString& name, std::function<void()> fn) {
        tokens_.emplace_back(center.addMainThreadObserver(name, nullptr, [self, fn](const PLNotification&) {
            if (self && !self->deleted_)
                fn();
        }));
    };
    // The menu is rebuilt before refresh, which then selects the sender's output by title. The
    // other way round the rebuild would wipe the selection.
    onMain(MirxMIDISetupChangedNotification, [this] {
        _populateMIDIPUB();
        refresh();
    });
    for (const char* name : {"OSCOutPortsChangedNotification", "OSCInPortsChangedNotification", "DIZAZOutPortDeletionNotification"})
        onMain(QString::fromLatin1(name), [this] {
            _populateOSCPUB();
            refresh();
        });
    onMain(PLAudioDevicesChangedNotification, [this] {
        _populateAudioPUB();
        refresh();
    });
    // First fill, before any sender is set; the channel menu therefore stays empty until an LTC
    // sender is shown.
    _populateMIDIPUB();
    _populateAudioPUB();
    _populateOSCPUB();
}

void TimecodePluginSenderCellView::prepareToBeDeleted()
{
    if (deleted_)
        return;
    // Observers go first, so no notification can refill a menu that is being taken down.
    tokens_.clear();
    for (PLPopUpButton* p : {typePUB.data(), midiDstPUB.data(), midiSMPTEPUB.data(), audioPUB.data(), audioSMPTEPUB.data(), oscPUB.data()})
        if (p)
            p->prepareToBeDeleted();
    deleted_ = true;
}

std::shared_ptr<TimecodePluginSender> TimecodePluginSenderCellView::sender() const
{
    // The lock covers just the copy of the pointer. The caller gets a strong reference, so the
    // sender cannot vanish halfway through an action, or null if it is already gone.
    std::lock_guard lock(senderLock_);
    return sender_.lock();
}

void TimecodePluginSenderCellView::refreshWithSender(const std::shared_ptr<TimecodePluginSender>& sender, double displayFPS)
{
    // A null sender is ignored and does not clear the row; the previous one stays shown.
    if (!sender || deleted_)
        return;
    {
        // The lock ends with this block because refresh calls sender(), which takes the same lock
        // again.
        std::lock_guard lock(senderLock_);
        sender_ = sender;
    }
    // Zero, a negative rate and NaN all fail the comparison and become 30, so the timecode
    // conversions have a usable rate.
    displayFPS_ = displayFPS > 0 ? displayFPS : 30;
    refresh();
}

void TimecodePluginSenderCellView::refresh()
{
    const auto s = sender();
    if (deleted_ || !s)
        return;
    // Set while the widgets are being filled, so an action fired by a selection made here returns
    // at once instead of writing back to the sender. There must be no early return before it is
    // cleared at the end, or the row would stop responding to the user.
    refreshing_ = true;
    offsetTimeField->setFps(displayFPS_);
    // A field being typed in is left alone; otherwise a device notification could wipe
    // half-entered text. The OSC address below follows the same rule.
    if (!offsetTimeField->editing())
        offsetTimeField->setStringValue(smpteStringForTimeInSeconds(s->offsetTimeInSeconds(), displayFPS_));
    const qint64 kind = s->type();
    // Types 1 to 3 map to indexes 0 to 2, so type 2 selects "LTC" and the second page. For any
    // other type the popup shows no selection and the page stays as it was.
    if (kind >= 1 && kind <= 3) {
        typePUB->selectItemAtIndex(kind - 1, false);
        tabView->selectTabViewItemAtIndex(int(kind - 1));
    } else {
        typePUB->selectItemAtIndex(-1, false);
    }
    if (kind == 1) {
        const auto midi = s->midiSender();
        // Without a MIDI sender the index is -1, so no output is shown as chosen.
        midiDstPUB->selectItemAtIndex(midi ? midiDstPUB->indexOfItemWithTitle(midi->outputLabel()) : -1, false);
        midiSMPTEPUB->selectItemAtIndex(s->mtcSMPTEFormat(), false);
    } else if (kind == 2) {
        if (const auto ltc = s->ltcSender()) {
            audioPUB->selectItemWithTitle(ltc->outputDeviceName().isEmpty() ? kDefaultOutput : ltc->outputDeviceName(), false);
            // The number of channels depends on the sender's device, so the menu has to be
            // refilled before a channel can be selected in it.
            _populateAudioChannelPUB();
            audioChannelPUB->selectItemAtIndex(ltc->targetAudioChannel(), false);
            audioSMPTEPUB->selectItemAtIndex(ltc->format(), false);
        }
    } else if (kind == 3) {
        if (const auto osc = s->oscSender()) {
            oscPUB->selectItemWithTitle(osc->outputLabel(), false);
            if (!oscAddressField->editing())
                oscAddressField->setStringValue(osc->msgAddress());
        }
    }
    refreshing_ = false;
    update();
}

// ---------------------------------------------------------------- actions

void TimecodePluginSenderCellView::typePUBUsed()
{
    const auto s = sender();
    if (deleted_ || refreshing_ || !s)
        return;
    const qint64 index = typePUB->indexOfSelectedItem();
    // Index 0 to 2 becomes type 1 to 3; anything else, no selection included, becomes 0, which
    // refresh shows as no type. The refresh at the end brings up the page of the new type.
    s->setType(index >= 0 && index <= 2 ? index + 1 : 0);
    _populateAudioChannelPUB();
    refresh();
}

void TimecodePluginSenderCellView::midiPUBUsed(PLPopUpButton* from)
{
    const auto s = sender();
    if (deleted_ || refreshing_ || !s)
        return;
    if (from == midiSMPTEPUB) {
        const qint64 index = midiSMPTEPUB->indexOfSelectedItem();
        // A missing selection leaves the format unchanged, while the destination below falls back
        // to port 0.
        if (validIndex(index))
            s->setMTCSMPTEFormat(index);
    } else if (from == midiDstPUB) {
        const qint64 index = midiDstPUB->indexOfSelectedItem();
        // _populateMIDIPUB adds the names in the manager's order, so the item's index is passed on
        // directly as the port's index.
        if (const auto midi = s->midiSender())
            midi->switchToOutPortAtIndex(validIndex(index) ? index : 0);
    }
}

void TimecodePluginSenderCellView::audioPUBUsed(PLPopUpButton* from)
{
    const auto s = sender();
    const auto ltc = s ? s->ltcSender() : nullptr;
    if (deleted_ || refreshing_ || !ltc)
        return;
    if (from == audioPUB) {
        const QString title = audioPUB->titleOfSelectedItem();
        // Goes by title, not index: the default entry comes first and nameless devices are left
        // out, so menu rows do not line up with the device list.
        ltc->setOutputDeviceByName(title);
        // The new device may have a different number of channels, so the menu is refilled and the
        // sender's current channel selected again.
        _populateAudioChannelPUB();
        audioChannelPUB->selectItemAtIndex(ltc->targetAudioChannel(), false);
    } else if (from == audioChannelPUB) {
        const qint64 index = audioChannelPUB->indexOfSelectedItem();
        // The index is the zero-based channel: choosing the item titled "3" stores 2.
        if (validIndex(index))
            ltc->setTargetAudioChannel(int32_t(index));
    } else if (from == audioSMPTEPUB) {
        const qint64 index = audioSMPTEPUB->indexOfSelectedItem();
        if (validIndex(index))
            ltc->setFormat(index);
    }
}

void TimecodePluginSenderCellView::oscPUBUsed()
{
    const auto s = sender();
    const auto osc = s ? s->oscSender() : nullptr;
    if (deleted_ || refreshing_ || !osc)
        return;
    const qint64 index = oscPUB->indexOfSelectedItem();
    // The items follow the order of outPortLabelArray, so the index names the port; no selection
    // falls back to port 0.
    osc->switchToOutPortAtIndex(validIndex(index) ? index : 0);
}

void TimecodePluginSenderCellView::oscAddressFieldUsed()
{
    const auto s = sender();
    const auto osc = s ? s->oscSender() : nullptr;
    const QString text = oscAddressField ? oscAddressField->text() : QString();
    if (deleted_ || refreshing_ || !osc || text.isEmpty())
        return;
    // Text with nothing left after sanitizing leaves the sender's address unchanged, just as an
    // empty field does.
    const QString clean = stringBySanitizingForOSCPath(text);
    if (clean.isEmpty())
        return;
    // The field is corrected as well, so it shows the address the sender really gets.
    if (clean != text)
        oscAddressField->setStringValue(clean);
    osc->setMsgAddress(clean);
}

void TimecodePluginSenderCellView::offsetTimeFieldUsed()
{
    const auto s = sender();
    // An empty field is not read as a zero offset; the sender keeps its value.
    if (deleted_ || refreshing_ || !s || offsetTimeField->text().isEmpty())
        return;
    s->setOffsetTimeInSeconds(timeInSecondsForSMPTEString(offsetTimeField->text(), displayFPS_));
    // The value is read back from the sender and formatted at the rate it was parsed with, so the
    // field shows what was stored and not what was typed.
    offsetTimeField->setStringValue(smpteStringForTimeInSeconds(s->offsetTimeInSeconds(), displayFPS_));
}

// ---------------------------------------------------------------- menus

void TimecodePluginSenderCellView::_populateMIDIPUB()
{
    if (deleted_ || !midiDstPUB)
        return;
    midiDstPUB->removeAllItems();
    const auto& manager = M5MIDIManager::mainManager();
    const QStringList names = manager ? manager->destNodeFullNameArray() : QStringList();
    // The notice takes index 0 when there are no names, which includes having no manager; the loop
    // below then adds nothing.
    if (names.isEmpty())
        midiDstPUB->addItemWithTitle(QStringLiteral("No MIDI outputs available!"));
    for (const QString& name : names)
        midiDstPUB->addItemWithTitle(name);
}

void TimecodePluginSenderCellView::_populateOSCPUB()
{
    if (deleted_ || !oscPUB)
        return;
    oscPUB->removeAllItems();
    const QStringList labels = M5OSCManager::mainManager()->outPortLabelArray();
    if (labels.isEmpty())
        oscPUB->addItemWithTitle(QStringLiteral("No OSC outputs- use the OSC prefs!"));
    for (const QString& label : labels)
        oscPUB->addItemWithTitle(label);
}

void TimecodePluginSenderCellView::_populateAudioPUB()
{
    if (deleted_ || !audioPUB)
        return;
    // The entries are collected in a menu representation and handed to the popup in one step, so
    // it is never left half filled.
    auto rep = PLMenuRep::create();
    const auto outputs = PLAudioManager::defaultManager().outputs().lockCreateArrayCopy();
    if (outputs.isEmpty()) {
        rep->addItem(PLMenuItemRep::createWithTitle(QStringLiteral("No audio outputs available!"), QVariant()));
    } else {
        auto def = PLMenuItemRep::createWithTitle(kDefaultOutput, QVariant());
        def->setImage(PLAudioDeviceMenus::menuImageForDefaultOutput());
        rep->addItem(def);
        for (const auto& device : outputs) {
            // The sender's device is set and shown by name, so a device without one could be
            // neither chosen nor displayed.
            if (!device || device->MirxName().isEmpty())
                continue;
            auto item = PLMenuItemRep::createWithTitle(device->MirxName(), device->deviceUID());
            item->setImage(PLAudioDeviceMenus::menuImageForDevice(device));
            rep->addItem(item);
        }
    }
    audioPUB->updateButtonMenuRepWithContentsOfMenuRep(rep);
    // Refilled along with the devices, since a change among them can alter how many channels are
    // available.
    _populateAudioChannelPUB();
}

void TimecodePluginSenderCellView::_populateAudioChannelPUB()
{
    if (deleted_ || !audioChannelPUB)
        return;
    // Cleared before the sender is checked, so a row without an LTC sender shows no channels
    // rather than those of an earlier one.
    audioChannelPUB->removeAllItems();
    const auto s = sender();
    const auto ltc = s ? s->ltcSender() : nullptr;
    if (!ltc)
        return;
    // Keeps the menu to a sane size whatever is reported: -1 becomes 0 and gives an empty menu,
    // 2000 becomes 1024.
    const int n = std::clamp(int(ltc->numberOfAvailableOutputChannels()), 0, 1024);
    // Titles count from 1 but the numbers behind them from 0, to match targetAudioChannel: 8
    // channels give "1" to "8" for 0 to 7.
    for (int i = 1; i <= n; ++i)
        audioChannelPUB->addItemWithTitle(QString::number(i), i - 1);
}
