/*
 * Builds the source settings form and keeps it in step with one receiver, which it holds weakly.
 * refresh() copies the receiver's state into the widgets, and the action methods write the user's
 * choices back; a refreshing flag stops the first direction from triggering the second. The source
 * type decides which tab page shows and which actions are accepted. Device lists are filled when
 * the form is built and again on MIDI or audio notifications. Callbacks that may run late first
 * test a shared liveness token, which teardown releases.
 */
#include "plugins/timecode/TimecodePluginReceiverUICtrlr.h"

#include "audio/PLAudioDeviceMenus.h"
#include "audio/PLAudioInputRecents.h"
#include "audio/PLAudioManager.h"
#include "audio/panels/PLAudioInputPopUps.h"
#include "control/input/M5MIDIManager.h"
#include "control/routing/FloatNodeReceiver.h"
#include "control/routing/panels/FloatNodeReceiverInsp.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/osc/OSCAddressSpace.h"
#include "plugins/timecode/models/LTCResultsReceiver.h"
#include "plugins/timecode/models/TimecodePluginReceiver.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/PLNSTabView.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/controls/additions/TimeColorStrings.h"
#include "ui/controls/views/PLNSTextLabel.h"
#include "ui/controls/views/PLTimecodeField.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/workspace/OSCAddressSpaceMenu.h"
#include "ui/workspace/models/PLMenuItemRep.h"
#include "ui/workspace/models/PLMenuRep.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <cmath>

namespace {

// The order is the type numbering: title index + 1 is the receiver's type and also the tab page,
// since page 0 is "none". "LTC" at index 1 is therefore type 2 on page 2. Reordering this list
// means reordering the pages and the switch in refresh() too.
const QStringList kTypeTitles = {QStringLiteral("MTC"), QStringLiteral("LTC"), QStringLiteral("Data Source"),
                                 QStringLiteral("Generated"), QStringLiteral("Time Of Day")};
const int kDisplayRates[] = {24, 25, 30, 48, 50, 60};
// Serves as the menu's placeholder and as the title audioPUBUsed() refuses, so both uses must
// share the constant.
const QString kNoInputs = QStringLiteral("No audio inputs available!");
const QString kWaitingForLTC = QStringLiteral("Waiting for LTC signal");

PLPopUpButton* makePopUp(const char* name, QWidget* parent)
{
    auto* b = new PLPopUpButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setTriggerOnMain(true);
    b->setPreventClickInspect(true);
    b->setMinimumSize(150, 22);
    return b;
}

PLTimecodeField* makeTimeField(const char* name, QWidget* parent, bool showsSign)
{
    auto* f = new PLTimecodeField(parent);
    f->setObjectName(QString::fromLatin1(name));
    f->setShowsSign(showsSign);
    f->setMinimumWidth(120);
    return f;
}

// A page of a tab view that shows no tabs.
QWidget* addPage(PLNSTabView* tabs, const QString& id)
{
    auto* page = new QWidget;
    tabs->addTabViewItem(page, id, id);
    return page;
}

} // namespace

TimecodePluginReceiverUICtrlr::TimecodePluginReceiverUICtrlr() = default;

TimecodePluginReceiverUICtrlr::~TimecodePluginReceiverUICtrlr()
{
    if (!deleted_)
        prepareToBeDeleted();
}

QString TimecodePluginReceiverUICtrlr::ltcStatusText(double sampleRate, double fps, bool signalDetected, LTCInputState state)
{
    // The bounds keep the conversion to int defined for infinite, NaN or huge rates, which count
    // as 0. The division truncates, so 44100 reads as 44.
    const int khz = std::isfinite(sampleRate) && sampleRate > 0 && sampleRate < 1e9 ? int(sampleRate / 1000.0) : 0;
    // Silent and noisy input are tested first, so they win even if a frame rate from earlier is
    // still present. With neither, 48000, 25 and a detected signal give "48 khz - 25.00 fps";
    // without the signal the text is "Waiting for LTC at 48 khz".
    if (sampleRate > 0 && state == LTCInputState::Silent)
        return QString::asprintf("Waiting for LTC at %d khz - input silent", khz);
    if (sampleRate > 0 && state == LTCInputState::Noisy)
        return QString::asprintf("Waiting for LTC at %d khz - audio but no LTC", khz);
    if (fps > 0 && signalDetected)
        return QString::asprintf("%d khz - %0.2f fps", khz, fps);
    if (sampleRate > 0)
        return QString::asprintf("Waiting for LTC at %d khz", khz);
    return kWaitingForLTC;
}

QWidget* TimecodePluginReceiverUICtrlr::awakeFromNib(QWidget* parent)
{
    auto* view = new QWidget(parent);
    view->setObjectName(QStringLiteral("timecodeSourcePanel"));
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    auto* form = new QFormLayout;
    typePUB = makePopUp("typePUB", view);
    for (int i = 0; i < kTypeTitles.size(); ++i)
        typePUB->addItemWithTitle(kTypeTitles[i], i + 1);
    form->addRow(QStringLiteral("Source"), typePUB);
    column->addLayout(form);

    tabView = new PLNSTabView(view);
    tabView->setObjectName(QStringLiteral("sourceTabView"));
    tabView->setTabViewType(6);
    tabView->setPreventClickInspect(true);
    // Takes index 0, which makes the later pages line up with types 1 to 5 and gives an unknown
    // type something blank to show.
    addPage(tabView, QStringLiteral("none"));
    {
        auto* page = addPage(tabView, QStringLiteral("MTC"));
        auto* f = new QFormLayout(page);
        midiPUB = makePopUp("midiPUB", page);
        f->addRow(QStringLiteral("MIDI Source"), midiPUB);
    }
    {
        auto* page = addPage(tabView, QStringLiteral("LTC"));
        auto* f = new QFormLayout(page);
        audioPUB = makePopUp("audioPUB", page);
        audioChannelPUB = makePopUp("audioChannelPUB", page);
        audioStatusLabel = new PLNSTextLabel(page);
        audioStatusLabel->setObjectName(QStringLiteral("audioStatusLabel"));
        audioStatusLabel->setReadOnly(true);
        f->addRow(QStringLiteral("Audio Input"), audioPUB);
        f->addRow(QStringLiteral("Channel"), audioChannelPUB);
        f->addRow(QString(), audioStatusLabel);
    }
    {
        auto* page = addPage(tabView, QStringLiteral("Data Source"));
        auto* f = new QFormLayout(page);
        dsPUB = new QPushButton(QStringLiteral("Choose Data Source"), page);
        dsPUB->setObjectName(QStringLiteral("dsPUB"));
        inspectReceiverButton = new PLButton(page);
        inspectReceiverButton->setObjectName(QStringLiteral("inspectReceiverButton"));
        inspectReceiverButton->setTitle(QStringLiteral("Inspect"));
        inspectReceiverButton->setPreventClickInspect(true);
        inspectReceiverButton->setMinimumSize(60, 22);
        f->addRow(QStringLiteral("Data Source"), dsPUB);
        f->addRow(QString(), inspectReceiverButton);
        QObject::connect(dsPUB, &QPushButton::clicked, dsPUB, [this] { dsButtonUsed(); });
        inspectReceiverButton->setAction([this](const std::shared_ptr<MirxObject>&, const PLUISender&) { inspectReceiverButtonUsed(); });
    }
    {
        auto* page = addPage(tabView, QStringLiteral("Generated"));
        auto* f = new QFormLayout(page);
        // A start time is made without a sign, while the offset field below shows one because an
        // offset can go either way.
        startTimeField = makeTimeField("startTimeField", page, false);
        f->addRow(QStringLiteral("Start Time"), startTimeField);
        startTimeField->setAction([this](PLNSTextField*) { startTimeFieldUsed(); });
    }
    // This source has no settings of its own, but the empty page keeps index 5 valid for
    // refresh().
    addPage(tabView, QStringLiteral("Time Of Day"));
    column->addWidget(tabView);

    auto* common = new QFormLayout;
    offsetTimeField = makeTimeField("offsetTimeField", view, true);
    jamSyncButton = new QCheckBox(QStringLiteral("Jam Sync"), view);
    jamSyncButton->setObjectName(QStringLiteral("jamSyncButton"));
    common->addRow(QStringLiteral("Offset"), offsetTimeField);
    common->addRow(QString(), jamSyncButton);
    smpteDisplayTabView = new PLNSTabView(view);
    smpteDisplayTabView->setObjectName(QStringLiteral("smpteDisplayTabView"));
    smpteDisplayTabView->setTabViewType(6);
    smpteDisplayTabView->setPreventClickInspect(true);
    addPage(smpteDisplayTabView, QStringLiteral("none"));
    {
        auto* page = addPage(smpteDisplayTabView, QStringLiteral("rate"));
        auto* f = new QFormLayout(page);
        f->setContentsMargins(0, 0, 0, 0);
        smpteDisplayPUB = makePopUp("smpteDisplayPUB", page);
        // The rate is stored as the item's represented object; refresh() and smpteDisplayPUBUsed()
        // work with that number, not with the title.
        for (const int rate : kDisplayRates)
            smpteDisplayPUB->addItemWithTitle(QString::number(rate), rate);
        f->addRow(QStringLiteral("Display FPS"), smpteDisplayPUB);
    }
    smpteDisplayTabView->setMaximumHeight(40);
    common->addRow(smpteDisplayTabView);
    column->addLayout(common);

    typePUB->setAction([this](const std::shared_ptr<MirxObject>&, const PLUISender&) { typePUBUsed(); });
    midiPUB->setAction([this](const std::shared_ptr<MirxObject>&, const PLUISender&) { midiPUBUsed(); });
    audioPUB->setAction([this](const std::shared_ptr<MirxObject>&, const PLUISender&) { audioPUBUsed(audioPUB); });
    audioChannelPUB->setAction([this](const std::shared_ptr<MirxObject>&, const PLUISender&) { audioPUBUsed(audioChannelPUB); });
    smpteDisplayPUB->setAction([this](const std::shared_ptr<MirxObject>&, const PLUISender&) { smpteDisplayPUBUsed(); });
    offsetTimeField->setAction([this](PLNSTextField*) { offsetTimeFieldUsed(); });
    QObject::connect(jamSyncButton, &QCheckBox::clicked, jamSyncButton, [this] { jamSyncButtonUsed(); });

    // Only the device lists are filled here. The form does not call refresh() itself, so it shows
    // a receiver's values once refreshWithRxr() is called after this.
    _observe();
    _populateMIDIPUB();
    _populateAudioPUB();
    return view;
}

void TimecodePluginReceiverUICtrlr::_observe()
{
    auto& center = NotificationCenter::defaultCenter();
    const std::weak_ptr<bool> alive = alive_;
    const auto onMain = [&center, alive, this](const QString& name, std::function<void(const PLNotification&)> fn) {
        // The token is tested before deleted_, because once it has expired the controller may be
        // gone and reading a member would be invalid. The null sender accepts these notifications
        // from any object.
        tokens_.emplace_back(center.addMainThreadObserver(name, nullptr, [alive, fn, this](const PLNotification& n) {
            if (alive.lock() && !deleted_)
                fn(n);
        }));
    };
    onMain(MirxMIDISetupChangedNotification, [this](const PLNotification&) {
        _populateMIDIPUB();
        refresh();
    });
    onMain(PLAudioDevicesChangedNotification, [this](const PLNotification&) {
        _populateAudioPUB();
        refresh();
    });
    onMain(PLAudioDeviceRenamedNotification, [this](const PLNotification& n) {
        // A rename changes titles in the existing menu, so the list is not rebuilt and refresh()
        // is not needed.
        if (audioPUB)
            PLAudioInputPopUps::retitleInputMenuOfPopUp(audioPUB, n.userInfo);
    });
    onMain(QStringLiteral("PLAudioInputRecentsChangedNotification"), [this, alive](const PLNotification&) {
        if (!audioPUB)
            return;
        // The rebuild takes a callback, which repeats the liveness test because the controller may
        // have been torn down since the notification arrived.
        PLAudioInputPopUps::rebuildInputMenuOfPopUp(audioPUB, [this, alive] {
            if (!alive.lock() || deleted_)
                return;
            _populateAudioPUB();
            refresh();
        });
    });
}

void TimecodePluginReceiverUICtrlr::prepareToBeDeleted()
{
    if (deleted_)
        return;
    // Observers go first, so no notification can refill a pop-up that is being dismantled.
    tokens_.clear();
    for (PLPopUpButton* p : {typePUB.data(), midiPUB.data(), audioPUB.data(), audioChannelPUB.data(), smpteDisplayPUB.data()})
        if (p)
            p->prepareToBeDeleted();
    for (PLNSTabView* t : {tabView.data(), smpteDisplayTabView.data()})
        if (t)
            t->prepareToBeDeleted();
    if (inspectReceiverButton)
        inspectReceiverButton->prepareToBeDeleted();
    deleted_ = true;
    // Expires the weak copies held by queued and stored callbacks, which then return without
    // touching this object.
    alive_.reset();
}

std::shared_ptr<TimecodePluginReceiver> TimecodePluginReceiverUICtrlr::rxr() const
{
    // The lock covers just the copy out of the weak pointer. Callers get a strong reference, so
    // the receiver stays alive for the whole of their action.
    std::lock_guard lock(rxrLock_);
    return rxr_.lock();
}

void TimecodePluginReceiverUICtrlr::refreshWithRxr(const std::shared_ptr<TimecodePluginReceiver>& rxr)
{
    // A null receiver is ignored, which leaves the earlier one attached.
    if (!rxr || deleted_)
        return;
    {
        std::lock_guard lock(rxrLock_);
        rxr_ = rxr;
    }
    refresh();
}

void TimecodePluginReceiverUICtrlr::refresh()
{
    const auto r = rxr();
    // typePUB stands in for the whole form: if it is missing, awakeFromNib() has not run or the
    // widgets are gone, and the code below uses the other widgets without testing them.
    if (deleted_ || !r || !typePUB)
        return;
    // While this is set, the handlers for type, MIDI, audio, times, jam sync and display rate
    // return at once, so selecting items here does not write back to the receiver. It must be
    // cleared on the way out; a return added in between would leave those controls dead.
    refreshing_ = true;
    const double displayRate = r->displayFPS();
    offsetTimeField->setFps(displayRate);
    // A field being edited keeps its text; only its frame rate follows the receiver.
    if (!offsetTimeField->editing())
        offsetTimeField->setStringValue(smpteStringForTimeInSeconds(r->offsetTimeInSeconds(), displayRate));
    const qint64 kind = r->type();
    const auto selectDisplayRate = [&] {
        smpteDisplayTabView->selectTabViewItemAtIndex(1);
        // Looks for the item whose stored number equals the whole part of the rate: 25.0 finds 25
        // at index 1. A rate that is not listed leaves the selection as it was.
        for (qint64 i = 0; i < smpteDisplayPUB->numberOfItems(); ++i)
            if (smpteDisplayPUB->buttonMenuRep()->itemAtIndex(i)->representedObject().toInt() == int(displayRate))
                smpteDisplayPUB->selectItemAtIndex(i, false);
    };
    // Type 4 selects pop-up index 3 but tab page 4, because the pop-up has no entry for "none".
    if (kind >= 1 && kind <= 5) {
        typePUB->selectItemAtIndex(kind - 1, false);
        tabView->selectTabViewItemAtIndex(int(kind));
    } else {
        typePUB->selectItemAtIndex(-1, false);
        tabView->selectTabViewItemAtIndex(0);
        smpteDisplayTabView->selectTabViewItemAtIndex(0);
    }
    jamSyncButton->setChecked(r->jamSync());
    // Jam sync can be changed for MTC and LTC only; for other sources the box still shows the
    // stored value.
    jamSyncButton->setEnabled(kind == 1 || kind == 2);
    switch (kind) {
    case 1: {
        smpteDisplayTabView->selectTabViewItemAtIndex(0);
        const QString device = r->midiDeviceName();
        // No device clears the selection; otherwise the device is looked up by its title in the
        // list that _populateMIDIPUB() filled.
        midiPUB->selectItemAtIndex(device.isNull() ? -1 : midiPUB->indexOfItemWithTitle(device), false);
        break;
    }
    case 2: {
        smpteDisplayTabView->selectTabViewItemAtIndex(0);
        const QString device = r->ltcDeviceName();
        if (!device.isNull())
            audioPUB->selectItemWithTitle(device, false);
        // Refilling drops the selection, so the channel is chosen after it. The number of channels
        // depends on the current input, which is why the list is rebuilt on each refresh.
        _populateAudioChannelPUB();
        if (const auto ltc = r->ltcRxr()) {
            audioChannelPUB->selectItemAtIndex(ltc->targetAudioChannel(), false);
            audioStatusLabel->setStringValue(ltcStatusText(ltc->sampleRate(), ltc->fps(), ltc->signalDetected(), ltc->inputState()));
        }
        break;
    }
    case 3:
        selectDisplayRate();
        if (const auto f = r->floatRxr())
            dsPUB->setText(f->srcString().isEmpty() ? QStringLiteral("Choose Data Source") : f->srcString());
        break;
    case 4:
        startTimeField->setFps(displayRate);
        // Formatted with the same display rate that startTimeFieldUsed() parses with, so the frame
        // digits keep their meaning in both directions.
        if (!startTimeField->editing())
            startTimeField->setStringValue(smpteStringForTimeInSeconds(r->startTimeInSeconds(), displayRate));
        selectDisplayRate();
        break;
    case 5:
        selectDisplayRate();
        break;
    default:
        break;
    }
    refreshing_ = false;
}

// ---------------------------------------------------------------- actions

void TimecodePluginReceiverUICtrlr::typePUBUsed()
{
    const auto r = rxr();
    if (deleted_ || refreshing_ || !r)
        return;
    const qint64 index = typePUB->indexOfSelectedItem();
    // Index 0 to 4 becomes type 1 to 5, for example 3 becomes 4 (Generated). Anything else, such
    // as no selection, becomes 0.
    r->setType(index >= 0 && index <= 4 ? index + 1 : 0);
    // After the receiver has rebuilt itself.
    const std::weak_ptr<bool> alive = alive_;
    // The token is captured because the controller may be torn down before the queued call gets
    // its turn.
    runOnMain([this, alive] {
        if (alive.lock())
            refresh();
    });
}

void TimecodePluginReceiverUICtrlr::midiPUBUsed()
{
    const auto r = rxr();
    // A choice counts only while the source is still MTC, since the float receiver written to
    // below is also the one the Data Source type uses.
    if (deleted_ || refreshing_ || !r || r->type() != 1)
        return;
    const auto f = r->floatRxr();
    const QString title = midiPUB->titleOfSelectedItem();
    if (!f || title.isEmpty())
        return;
    // The title becomes part of a node address: "Port A" gives "/MIDI/Port A/MTC". The menu must
    // therefore list the names under which the sources are published, without decoration.
    f->setSrcString(QStringLiteral("/%1/%2/MTC").arg(QStringLiteral("MIDI"), title));
    f->setEnabled(true);
}

void TimecodePluginReceiverUICtrlr::audioPUBUsed(PLPopUpButton* sender)
{
    const auto r = rxr();
    if (deleted_ || refreshing_ || !r || r->type() != 2 || !sender)
        return;
    const auto ltc = r->ltcRxr();
    if (!ltc)
        return;
    if (sender == audioPUB) {
        const auto item = audioPUB->selectedItem();
        // Entries such as the search item are handled by the first call and are not devices.
        // Those, disabled items and the placeholder end in refresh(), which puts the receiver's
        // real device back into the pop-up.
        if (!item || PLAudioInputPopUps::handleInputMenuNonChoice(item, audioPUB) || !item->enabled()
            || item->title() == kNoInputs) {
            refresh();
            return;
        }
        // Read before the device is switched; afterwards the old name could no longer be compared.
        const QString previous = ltc->inputDeviceName();
        ltc->setInputDeviceByName(item->title());
        // The old status describes the previous input, so it is replaced until a refresh computes
        // a new one from the receiver.
        audioStatusLabel->setStringValue(kWaitingForLTC);
        // Choosing the current device again is not noted as a recent choice: going from A to B is
        // recorded, picking B once more is not.
        if (previous.isNull() || previous != item->title())
            PLAudioInputRecents::noteInputDeviceChosenWithUID(PLAudioManager::defaultManager(), item->representedObject().toString(),
                                                              item->title());
        // The new device may have a different number of channels, so the list is rebuilt before
        // the receiver's channel is selected in it.
        _populateAudioChannelPUB();
        audioChannelPUB->selectItemAtIndex(ltc->targetAudioChannel(), false);
    } else if (sender == audioChannelPUB) {
        const qint64 index = audioChannelPUB->indexOfSelectedItem();
        if (index < 0 || index == PLPopUpButton::NotFound)
            return;
        // The item index is used directly as the zero-based channel, so the item titled "1" sets
        // channel 0.
        ltc->setTargetAudioChannel(int32_t(index));
        audioStatusLabel->setStringValue(kWaitingForLTC);
    }
}

void TimecodePluginReceiverUICtrlr::inspectReceiverButtonUsed()
{
    const auto r = rxr();
    if (deleted_ || !r || r->type() != 3)
        return;
    if (const auto f = r->floatRxr())
        FloatNodeReceiver::inspectThisObject(f);
}

void TimecodePluginReceiverUICtrlr::dsButtonUsed()
{
    if (deleted_ || !dsPUB)
        return;
    const std::weak_ptr<bool> alive = alive_;
    QMenu menu(dsPUB);
    QMenu* tree = OSCAddressSpaceMenu::makeMenuForNode(OSCAddressSpace::mainAddressSpace(), &menu, [this, alive](QAction* item) {
        // exec() below runs its own event loop, during which this controller can be torn down;
        // hence the test before a member is used.
        if (item && alive.lock())
            oscNodeChosen(item->data().toString());
    });
    if (tree) {
        // Puts the tree's top-level entries straight into the menu, so the user does not have to
        // open a submenu first.
        for (QAction* a : tree->actions())
            menu.addAction(a);
        // The actions still belong to the tree, so it has to live as long as the menu. Passing its
        // window flags keeps it a popup, as reparenting a widget would otherwise reset them.
        tree->setParent(&menu, tree->windowFlags());
    }
    menu.exec(dsPUB->mapToGlobal(QPoint(0, dsPUB->height())));
}

void TimecodePluginReceiverUICtrlr::oscNodeChosen(const QString& address)
{
    const auto r = rxr();
    // Tested again here because the source type may have changed while the menu was open. An entry
    // without an address is ignored.
    if (deleted_ || !r || r->type() != 3 || address.isEmpty())
        return;
    if (const auto f = r->floatRxr()) {
        f->setSrcString(address);
        f->setEnabled(true);
    }
    // Brings the chosen address onto the button, whose text is set in refresh().
    refresh();
}

void TimecodePluginReceiverUICtrlr::startTimeFieldUsed()
{
    const auto r = rxr();
    // An empty field is ignored instead of being taken as time zero.
    if (deleted_ || refreshing_ || !r || r->type() != 4 || startTimeField->text().isEmpty())
        return;
    r->setStartTimeInSeconds(timeInSecondsForSMPTEString(startTimeField->text(), r->displayFPS()));
}

void TimecodePluginReceiverUICtrlr::offsetTimeFieldUsed()
{
    const auto r = rxr();
    // No type test here, unlike the start time: the offset applies to whichever source is
    // selected.
    if (deleted_ || refreshing_ || !r || offsetTimeField->text().isEmpty())
        return;
    r->setOffsetTimeInSeconds(timeInSecondsForSMPTEString(offsetTimeField->text(), r->displayFPS()));
}

void TimecodePluginReceiverUICtrlr::jamSyncButtonUsed()
{
    if (const auto r = rxr(); r && !deleted_ && !refreshing_)
        r->setJamSync(jamSyncButton->isChecked());
}

void TimecodePluginReceiverUICtrlr::smpteDisplayPUBUsed()
{
    const auto r = rxr();
    if (deleted_ || refreshing_ || !r)
        return;
    const qint64 kind = r->type();
    // These are the types for which refresh() shows the rate page; MTC and LTC hide it, and a late
    // action must not set their rate.
    if (kind < 3 || kind > 5)
        return;
    const auto item = smpteDisplayPUB->selectedItem();
    if (item)
        r->setDisplayFPS(item->representedObject().toInt());
    // The time fields have to be written again at the new rate, since the same time has different
    // frame digits at 25 and at 50.
    refresh();
}

// ---------------------------------------------------------------- menus

void TimecodePluginReceiverUICtrlr::_populateMIDIPUB()
{
    if (deleted_ || !midiPUB)
        return;
    // Cleared before the manager is looked up, so without a manager the list ends up empty and
    // does not keep old sources.
    midiPUB->removeAllItems();
    const auto& manager = M5MIDIManager::mainManager();
    if (!manager)
        return;
    // The virtual source, if there is one, comes ahead of the others.
    if (const auto v = manager->virtualSource())
        midiPUB->addItemWithTitle(v->fullName());
    for (const QString& name : manager->sourceNodeFullNameArray())
        midiPUB->addItemWithTitle(name);
}

void TimecodePluginReceiverUICtrlr::_populateAudioPUB()
{
    if (deleted_ || !audioPUB)
        return;
    auto& manager = PLAudioManager::defaultManager();
    // Works on a copy of the inputs, so a device arriving or leaving does not change the list
    // while it is being filtered.
    const auto visible = PLAudioDeviceMenus::visibleDevicesInDevices(manager.inputs().lockCreateArrayCopy());
    if (!visible.isEmpty()) {
        const auto rep = PLAudioDeviceMenus::menuRepForInputs(manager, false);
        PLAudioInputPopUps::addSearchItemToInputsMenu(rep, audioPUB);
        audioPUB->updateButtonMenuRepWithContentsOfMenuRep(rep);
    } else {
        audioPUB->removeAllItems();
        // The placeholder is an ordinary item that can be picked; audioPUBUsed() recognises its
        // title and does nothing with it but refresh.
        audioPUB->addItemWithTitle(kNoInputs);
    }
    // The channel list follows the receiver's device, so it is rebuilt whenever the inputs are.
    _populateAudioChannelPUB();
}

void TimecodePluginReceiverUICtrlr::_populateAudioChannelPUB()
{
    if (deleted_ || !audioChannelPUB)
        return;
    // Emptied first, so a receiver without LTC leaves no channels from an earlier device behind.
    audioChannelPUB->removeAllItems();
    const auto r = rxr();
    const auto ltc = r ? r->ltcRxr() : nullptr;
    if (!ltc)
        return;
    // The bound keeps a negative or enormous count from reaching the loop. Two channels give the
    // titles "1" and "2" at indices 0 and 1; as selection goes by index, no other item may be put
    // in front of or between them.
    const int n = std::clamp(int(ltc->numberOfAvailableInputChannels()), 0, 1024);
    for (int i = 1; i <= n; ++i)
        audioChannelPUB->addItemWithTitle(QString::number(i), i - 1);
}
