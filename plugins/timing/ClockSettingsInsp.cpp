/*
 * Builds the clock settings panel and keeps it in step with the clock of the first inspected
 * controller. refresh() carries values from the plugin and its clock to the controls, and the
 * control handlers carry edits back, each looking the clock up again through _plugin() or
 * _clock(). The clock's mode decides which device menu is filled and which controls show.
 * Notifications about MIDI and audio devices rebuild the menus and the MIDI output table. Since
 * the panel may never have been built, methods test their control pointers or objectView() before
 * touching the UI.
 */
#include "plugins/timing/ClockSettingsInsp.h"

#include "audio/PLAudioChannelMenu.h"
#include "audio/PLAudioChannelSelection.h"
#include "audio/PLAudioDeviceMenus.h"
#include "audio/PLAudioInputRecents.h"
#include "audio/PLAudioManager.h"
#include "control/input/M5MIDIManager.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "plugins/timing/ClockPlugin.h"
#include "plugins/timing/ClockSettingsController.h"
#include "plugins/timing/sync/ClockDSMIDIOutput.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/controls/PLSliderControl.h"
#include "ui/controls/views/PLNSTextField.h"
#include "ui/workspace/InspObjectView.h"
#include "ui/workspace/models/PLMenuRep.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Tags are the mode numbers handed to setMode(), while the position is only the menu index: mode 3
// sits at index 2. A change of order here needs the same change in refreshModeUI().
constexpr qint64 kModeTags[] = {0, 1, 3};
const char* const kModeTitles[] = {"Internal", "MIDI Clock In", "BPM Detect"};

std::shared_ptr<PLMenuRep> modesMenuRep()
{
    auto menu = PLMenuRep::create();
    for (int i = 0; i < 3; ++i) {
        auto item = menu->addItemWithTitle(QString::fromLatin1(kModeTitles[i]));
        item->setTag(kModeTags[i]);
    }
    return menu;
}

// Works on a copy of the list, and gives an empty one when there is no MIDI manager. Each call
// takes a new copy, so two calls in a row can differ in length.
QList<PLMIDINode::Ptr> midiDestinations()
{
    const auto& manager = M5MIDIManager::mainManager();
    return manager ? manager->destArray().lockCreateArrayCopy() : QList<PLMIDINode::Ptr>();
}

} // namespace

ClockSettingsInspector::ClockSettingsInspector() : InspectorObject(QStringLiteral("Clock Settings"))
{
    setWorkspaceInspector(true);
}

ClockSettingsInspector::~ClockSettingsInspector()
{
    // Without an application object the view is let go before the rest of the teardown.
    if (!QCoreApplication::instance())
        setObjectView(nullptr);
    prepareToBeDeleted();
}

// Zero and negative counts read "No Peers", 1 reads "(1 peer)" and 3 reads "(3 peers)".
QString ClockSettingsInspector::linkPeersText(int peers)
{
    if (peers <= 0)
        return QStringLiteral("No Peers");
    return peers == 1 ? QStringLiteral("(%1 peer)").arg(peers) : QStringLiteral("(%1 peers)").arg(peers);
}

// Item titles double as identifiers: updateDevicesMenu() finds the current device by title, and
// deviceMenuUsed() passes the chosen title to the clock. "<Default>" has to stay at index 0, the
// fallback when the device is not found. Without a MIDI manager it is the only item.
std::shared_ptr<PLMenuRep> ClockSettingsInspector::midiDevicesMenuRep()
{
    auto menu = PLMenuRep::create();
    menu->addItemWithTitle(QStringLiteral("<Default>"))->setTag(1);
    const auto& manager = M5MIDIManager::mainManager();
    if (!manager)
        return menu;
    menu->addSeparatorItem();
    if (const auto v = manager->virtualSource())
        menu->addItemWithTitle(v->name())->setTag(1);
    menu->addSeparatorItem();
    for (const auto& src : manager->sourceArray().lockCreateArrayCopy()) {
        auto item = PLMenuItemRep::createWithTitle(src->name(), src->fullName());
        item->setToolTip(src->fullName());
        item->setTag(1);
        menu->addItem(item);
    }
    return menu;
}

void ClockSettingsInspector::awakeFromNib()
{
    // Builds the panel once, and only on the main thread of a widget application. An early return
    // leaves the control pointers unset and records nothing, so a later call can still build it.
    if (objectView() || !isMainThread() || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    auto* panel = new InspObjectView;
    panel->setInspector(this);
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(4, 20, 4, 4);
    int row = 0;
    modeButton_ = new PLPopUpButton(panel);
    modeButton_->setObjectName(QStringLiteral("modeButton"));
    displayTimeModeButton_ = new PLPopUpButton(panel);
    displayTimeModeButton_->addItemsWithTitles({QStringLiteral("BPM"), QStringLiteral("Seconds")});
    grid->addWidget(new QLabel(QStringLiteral("Mode"), panel), row, 0);
    grid->addWidget(modeButton_, row, 1);
    grid->addWidget(displayTimeModeButton_, row++, 2);
    devicePUB_ = new PLPopUpButton(panel);
    devicePUB_->setObjectName(QStringLiteral("devicePUB"));
    channelPUB_ = new PLPopUpButton(panel);
    grid->addWidget(devicePUB_, row, 0, 1, 2);
    grid->addWidget(channelPUB_, row++, 2);
    beatsTextField_ = new PLNSTextField(panel);
    divisionsTextField_ = new PLNSTextField(panel);
    grid->addWidget(new QLabel(QStringLiteral("Beats"), panel), row, 0);
    grid->addWidget(beatsTextField_, row++, 1);
    grid->addWidget(new QLabel(QStringLiteral("Divisions"), panel), row, 0);
    grid->addWidget(divisionsTextField_, row++, 1);
    levelView_ = new QProgressBar(panel);
    levelView_->setRange(0, 1000);
    levelView_->setTextVisible(false);
    grid->addWidget(levelView_, row++, 0, 1, 3);
    sliderArea_ = new QWidget(panel);
    // Constructing the layout with sliderArea_ as parent installs it there. It must stay a
    // QVBoxLayout, because _placeSlider() casts to that type.
    new QVBoxLayout(sliderArea_);
    grid->addWidget(sliderArea_, row++, 0, 1, 3);
    abletonLinkButton_ = new PLButton(panel);
    abletonLinkButton_->setButtonType(1);
    abletonLinkButton_->setTitle(QStringLiteral("Ableton Link"));
    abletonLinkStartStopSyncButton_ = new PLButton(panel);
    abletonLinkStartStopSyncButton_->setButtonType(1);
    abletonLinkStartStopSyncButton_->setTitle(QStringLiteral("Start/Stop Sync"));
    abletonLinkLabel_ = new QLabel(linkPeersText(0), panel);
    grid->addWidget(abletonLinkButton_, row, 0);
    grid->addWidget(abletonLinkStartStopSyncButton_, row, 1);
    grid->addWidget(abletonLinkLabel_, row++, 2);
    restartOnResumeButton_ = new QCheckBox(QStringLiteral("Restart on resume"), panel);
    resyncOnDownbeatButton_ = new QCheckBox(QStringLiteral("Resync on downbeat"), panel);
    grid->addWidget(restartOnResumeButton_, row, 0, 1, 2);
    grid->addWidget(resyncOnDownbeatButton_, row++, 2);
    midiClockOutTableView_ = new QTableWidget(0, 2, panel);
    midiClockOutTableView_->setHorizontalHeaderLabels({QStringLiteral("MIDI Clock Out"), QStringLiteral("On")});
    midiClockOutTableView_->horizontalHeader()->setStretchLastSection(false);
    midiClockOutTableView_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    midiClockOutTableView_->verticalHeader()->hide();
    grid->addWidget(midiClockOutTableView_, row++, 0, 1, 3);
    panel->resize(300, 420);
    setObjectView(panel);

    for (PLUIObjectControl* c : std::initializer_list<PLUIObjectControl*>{modeButton_, channelPUB_, displayTimeModeButton_,
                                                                         abletonLinkButton_, abletonLinkStartStopSyncButton_})
        c->setPreventClickInspect(true);
    // The handlers hold the inspector weakly, so the panel's controls do not keep it alive. If
    // this pointer were empty, every handler below would silently do nothing.
    const std::weak_ptr<ClockSettingsInspector> weak =
        std::static_pointer_cast<ClockSettingsInspector>(sharedInspector());
    // Makes a control action from a member function and runs it on the main thread. The block
    // holds a strong pointer, so the inspector lives until the handler has run.
    const auto act = [weak](void (ClockSettingsInspector::*fn)()) {
        return [weak, fn](const std::shared_ptr<MirxObject>&, const PLUISender&) {
            if (const auto self = weak.lock())
                runOnMain([self, fn] { ((*self).*fn)(); }, true);
        };
    };
    modeButton_->setAction(act(&ClockSettingsInspector::clockModeMenuUsed));
    devicePUB_->setAction(act(&ClockSettingsInspector::deviceMenuUsed));
    channelPUB_->setAction(act(&ClockSettingsInspector::channelMenuUsed));
    displayTimeModeButton_->setAction(act(&ClockSettingsInspector::displayTimeModeButtonUsed));
    abletonLinkButton_->setAction(act(&ClockSettingsInspector::abletonLinkButtonUsed));
    abletonLinkStartStopSyncButton_->setAction(act(&ClockSettingsInspector::abletonLinkStartStopSyncButtonUsed));
    beatsTextField_->setAction([weak](PLNSTextField*) {
        if (const auto self = weak.lock())
            self->setBeatsPerMeasure();
    });
    divisionsTextField_->setAction([weak](PLNSTextField*) {
        if (const auto self = weak.lock())
            self->setDivisions();
    });
    // The checkbox is also the context object, so Qt drops the connection when the checkbox is
    // destroyed.
    QObject::connect(restartOnResumeButton_.data(), &QCheckBox::toggled, restartOnResumeButton_.data(), [weak](bool) {
        if (const auto self = weak.lock())
            self->restartOnResumeButtonUsed();
    });
    QObject::connect(resyncOnDownbeatButton_.data(), &QCheckBox::toggled, resyncOnDownbeatButton_.data(), [weak](bool) {
        if (const auto self = weak.lock())
            self->resyncOnDownbeatButtonUsed();
    });
    // itemChanged also fires while reloadData() fills the table, hence the reloading_ test. Column
    // 0 holds only titles, so just column 1 is passed on.
    QObject::connect(midiClockOutTableView_.data(), &QTableWidget::itemChanged, midiClockOutTableView_.data(),
                     [weak](QTableWidgetItem* item) {
                         const auto self = weak.lock();
                         if (!self || self->reloading_ || !item || item->column() != 1)
                             return;
                         self->setEnabledForRow(item->row(), item->checkState() == Qt::Checked);
                     });

    updateModesMenu();
    updateDevicesMenu();
    NotificationCenter& center = NotificationCenter::defaultCenter();
    const auto devicesChanged = [weak](const PLNotification&) {
        if (const auto self = weak.lock(); self && !self->deleted())
            self->updateDevicesMenu();
    };
    // A changed MIDI setup affects both the source menu and the rows of the output table, so this
    // observer refreshes both. The audio notifications below only need the device menu.
    observers_.emplace_back(center.addMainThreadObserver(MirxMIDISetupChangedNotification, nullptr, [weak](const PLNotification&) {
        if (const auto self = weak.lock(); self && !self->deleted()) {
            self->updateDevicesMenu();
            self->reloadData();
        }
    }));
    observers_.emplace_back(center.addMainThreadObserver(PLAudioDevicesChangedNotification, nullptr, devicesChanged));
    observers_.emplace_back(center.addMainThreadObserver(QStringLiteral("PLAudioDeviceRenamedNotification"), nullptr, devicesChanged));
    observers_.emplace_back(center.addMainThreadObserver(QStringLiteral("PLAudioInputRecentsChangedNotification"), nullptr, devicesChanged));
}

void ClockSettingsInspector::prepareToBeDeleted()
{
    // Observers go first, so that no notification starts a menu update while the base class tears
    // down. The destructor comes through here too, where the list may already be empty.
    observers_.clear();
    InspectorObject::prepareToBeDeleted();
}

void ClockSettingsInspector::_objectInspectedChanged(const std::shared_ptr<MirxObject>& object, bool inspected)
{
    if (const auto c = std::dynamic_pointer_cast<ClockSettingsController>(object))
        c->setInspected(inspected);
}

// With several controllers inspected, the panel reads from and writes to the first one only. Null
// when nothing is inspected or the object is of another type.
std::shared_ptr<ClockPlugin> ClockSettingsInspector::_plugin() const
{
    const auto c = std::dynamic_pointer_cast<ClockSettingsController>(firstInspectedObject());
    return c ? c->plugin() : nullptr;
}

std::shared_ptr<ClockDS> ClockSettingsInspector::_clock() const
{
    const auto p = _plugin();
    return p ? p->clockDS() : nullptr;
}

// Control descriptions are derived from the inspector's own: "Clock" gives "Clock -> Mode" and
// "Clock -> Display".
void ClockSettingsInspector::setUIItemDescription(const QString& description)
{
    InspectorObject::setUIItemDescription(description);
    if (modeButton_)
        modeButton_->setUIItemDescription(QStringLiteral("%1 -> Mode").arg(description));
    if (displayTimeModeButton_)
        displayTimeModeButton_->setUIItemDescription(QStringLiteral("%1 -> Display").arg(description));
}

bool ClockSettingsInspector::refresh()
{
    if (deleted())
        return false;
    // The result is the base class's answer alone; the control updates below do not affect it.
    // With no clock or no panel the controls keep what they last showed.
    const bool changed = InspectorObject::refresh();
    const auto plugin = _plugin();
    const auto clock = plugin ? plugin->clockDS() : nullptr;
    if (!clock || !objectView())
        return changed;
    beatsTextField_->setStringValue(QString::number(clock->beatsPerMeasure()));
    divisionsTextField_->setStringValue(QString::number(clock->divisions()));
    displayTimeModeButton_->selectItemAtIndex(plugin->displayTimeMode(), false);
    {
        // setChecked() emits toggled when the state changes, and the handlers would then write the
        // value back to the clock. The blockers end with this scope, so later clicks by the user
        // get through.
        const QSignalBlocker a(restartOnResumeButton_.data());
        const QSignalBlocker b(resyncOnDownbeatButton_.data());
        restartOnResumeButton_->setChecked(clock->restartClockOnResume());
        resyncOnDownbeatButton_->setChecked(clock->resyncClocksOnDownbeatChange());
    }
    // Placed in ascending order, because each index is an insert position in the layout and counts
    // on the earlier slots being filled.
    _placeSlider(plugin->vadevavedGainSlider(), 0);
    _placeSlider(plugin->vadevavedThresholdSlider(), 1);
    _placeSlider(plugin->vadevavedAntiDelaySlider(), 2);
    refreshModeUI();
    reloadData();
    return changed;
}

// Puts a slider into its slot and takes out the one of a previously inspected plugin. Going from
// plugin A to B, the layout runs A0 A1 A2, then B0 A1 A2, then B0 B1 A2, then B0 B1 B2. A null
// slider leaves its slot as it was.
void ClockSettingsInspector::_placeSlider(PLSliderControl* slider, int index)
{
    if (!slider || !sliderArea_)
        return;
    auto* layout = sliderArea_->layout();
    // The plugin's own slider views: shown here only while its settings are.
    for (int i = layout->count() - 1; i >= 0; --i) {
        QWidget* w = layout->itemAt(i)->widget();
        // Already in place: returning here avoids reparenting the slider on every refresh.
        if (i == index && w == slider)
            return;
    }
    if (index < layout->count()) {
        QWidget* old = layout->itemAt(index)->widget();
        if (old && old != slider) {
            // The old slider is detached, not deleted, since it belongs to its plugin. Left as a
            // child of sliderArea_, it would be destroyed along with the panel.
            layout->removeWidget(old);
            old->setParent(nullptr);
            old->hide();
        }
    }
    slider->setParent(sliderArea_);
    static_cast<QVBoxLayout*>(layout)->insertWidget(index, slider);
    // Changing a widget's parent hides it, so it has to be shown again.
    slider->show();
}

void ClockSettingsInspector::refreshModeUI()
{
    const auto clock = _clock();
    if (!clock || !objectView())
        return;
    const std::int64_t mode = clock->mode();
    // Reverse of kModeTags: mode 1 is index 1 and mode 3 is index 2. Any other value shows as
    // "Internal".
    const qint64 index = mode == 1 ? 1 : mode == 3 ? 2 : 0;
    modeButton_->selectItemAtIndex(index, false);
    devicePUB_->setVisible(mode == 1 || mode == 3);
    channelPUB_->setVisible(mode == 3);
    levelView_->setVisible(mode == 3);
    sliderArea_->setVisible(mode == 3);
    abletonLinkButton_->setEnabled(mode != 1);
    abletonLinkStartStopSyncButton_->setEnabled(mode != 1);
    // In mode 1 the Link controls are disabled and keep their last contents.
    if (mode != 1) {
        abletonLinkLabel_->setText(linkPeersText(clock->abletonLinkNumPeers()));
        abletonLinkButton_->setBoolValue(clock->abletonLinkEnabled(), false);
        abletonLinkStartStopSyncButton_->setBoolValue(clock->startStopSyncEnabled(), false);
    }
    // The device list depends on the mode, so it is rebuilt here; that call goes on to the channel
    // menu as well.
    updateDevicesMenu();
}

void ClockSettingsInspector::updateModesMenu()
{
    // Menus are changed on the main thread only. The repeat call holds the inspector weakly, so it
    // is skipped if the inspector is gone by then.
    if (!isMainThread()) {
        const auto self = std::static_pointer_cast<ClockSettingsInspector>(sharedInspector());
        runOnMain([weak = std::weak_ptr<ClockSettingsInspector>(self)] {
            if (const auto s = weak.lock())
                s->updateModesMenu();
        });
        return;
    }
    if (!modeButton_)
        return;
    // The index is saved across the rebuild. That works because modesMenuRep() gives the same
    // items in the same order each time.
    const qint64 selected = modeButton_->indexOfSelectedItem();
    modeButton_->updateButtonMenuRepWithContentsOfMenuRep(modesMenuRep());
    if (selected != PLPopUpButton::NotFound)
        modeButton_->selectItemAtIndex(selected, false);
}

// Fills the device menu for the current mode: MIDI sources in mode 1, audio inputs in mode 3, and
// nothing otherwise or when there is no clock. Only the clock branches read from clock, since a
// null clock counts as mode 0.
void ClockSettingsInspector::updateDevicesMenu()
{
    if (!devicePUB_)
        return;
    const auto clock = _clock();
    const std::int64_t mode = clock ? clock->mode() : 0;
    if (mode == 1) {
        devicePUB_->updateButtonMenuRepWithContentsOfMenuRep(midiDevicesMenuRep());
        const QString name = clock->lastMIDIClockDeviceName();
        // An empty or unknown device name falls back to index 0, "<Default>".
        const qint64 i = name.isEmpty() ? PLPopUpButton::NotFound : devicePUB_->indexOfItemWithTitle(name);
        devicePUB_->selectItemAtIndex(i == PLPopUpButton::NotFound ? 0 : i, false);
    } else if (mode == 3) {
        auto menu = PLAudioDeviceMenus::menuRepForInputs(PLAudioManager::defaultManager(), false);
        auto def = PLMenuItemRep::createWithTitle(QStringLiteral("<Default>"));
        def->setTag(PLAudioDeviceMenus::DefaultInputTag);
        menu->insertItem(def, 0);
        // "<Default>" is already in the menu, so a count above 1 means there are other items to
        // separate it from.
        if (menu->numberOfItems() > 1)
            menu->insertItem(PLMenuItemRep::createSeparatorItem(), 1);
        devicePUB_->updateButtonMenuRepWithContentsOfMenuRep(menu);
        qint64 i = devicePUB_->indexOfItemWithTitle(clock->deviceID());
        // A device that is not in the menu shows as "<System Input>". If that is missing too, no
        // selection is made here.
        if (i == PLPopUpButton::NotFound)
            i = devicePUB_->indexOfItemWithTitle(QStringLiteral("<System Input>"));
        if (i != PLPopUpButton::NotFound)
            devicePUB_->selectItemAtIndex(i, false);
    } else {
        devicePUB_->updateButtonMenuRepWithContentsOfMenuRep(PLMenuRep::create());
    }
    // Runs in every mode, after the device menu, because the channel choices come from the clock's
    // current input.
    updateChannelsMenu();
}

void ClockSettingsInspector::updateChannelsMenu()
{
    const auto clock = _clock();
    if (!channelPUB_ || !clock)
        return;
    PLAudioChannelMenu builder;
    builder.setChannelCount(clock->inputChannelCount());
    builder.setKinds(PLAudioChannelMenu::KindAutomatic | PLAudioChannelMenu::KindStereoPairs | PLAudioChannelMenu::KindMonoChannels);
    builder.setAutomaticTitle(QStringLiteral("All"));
    const auto current = clock->channelSelection();
    builder.setCurrentSelection(current);
    const auto menu = builder.menuRep();
    channelPUB_->setEnabled(true);
    channelPUB_->updateButtonMenuRepWithContentsOfMenuRep(menu);
    // The menu is new, so the selection is looked up in it again. A selection the menu no longer
    // offers, such as one made on an input with more channels, shows as the first item.
    const auto item = PLAudioChannelMenu::itemWithSelection(current, menu);
    if (item)
        channelPUB_->selectItem(item, false);
    else
        channelPUB_->selectItemAtIndex(0, false);
}

void ClockSettingsInspector::updateLevelViewValue()
{
    // Maps a level of 0 to 1 onto the bar's range of 0 to 1000: 0.25 gives 250, and 1.7 is clamped
    // and gives 1000.
    if (const auto clock = _clock(); clock && levelView_)
        levelView_->setValue(int(std::clamp(clock->audioLevel(), 0.0, 1.0) * 1000));
}

void ClockSettingsInspector::displayTimeModeButtonUsed()
{
    if (const auto p = _plugin(); p && displayTimeModeButton_)
        p->setDisplayTimeMode(displayTimeModeButton_->indexOfSelectedItem());
}

void ClockSettingsInspector::clockModeMenuUsed()
{
    const auto clock = _clock();
    const auto item = modeButton_ ? modeButton_->selectedItem() : nullptr;
    // Items tagged -1 are not modes and must not reach setMode().
    if (!clock || !item || item->tag() == -1)
        return;
    const std::int64_t was = clock->mode();
    clock->setMode(item->tag());
    // The mode is read back instead of trusting the tag, so a refresh is requested only if the
    // clock's mode really changed.
    if (clock->mode() != was)
        setNeedsRefresh(true);
}

// Applies the chosen device by its title. Which setter is used depends on the clock's mode at this
// moment, matching the menu that updateDevicesMenu() fills for that mode.
void ClockSettingsInspector::deviceMenuUsed()
{
    const auto clock = _clock();
    const auto item = devicePUB_ ? devicePUB_->selectedItem() : nullptr;
    if (!clock || !item || item->title().isNull())
        return;
    const QString title = item->title();
    if (clock->mode() == 3) {
        if (PLAudioDeviceMenus::isInputMenuNonChoice(item) || !item->enabled() || item->isSeparatorItem()) {
            PLAudioDeviceMenus::handleInputMenuNonChoice(item, [](const std::shared_ptr<PLMenuItemRep>&) { return true; });
            // A row that is not a device has just become the button's selection. Rebuilding the
            // menu puts the clock's actual device back on show.
            updateDevicesMenu();
            return;
        }
        // Read before the setter runs, so that the test below can tell a real change from picking
        // the same device again.
        const QString was = clock->deviceID();
        clock->setAudioInputDeviceUniqueID(title, true);
        // "<Default>" and an unchanged device are left out of the recents. The user default below
        // is written in both cases.
        if (was != title && title != QStringLiteral("<Default>"))
            PLAudioInputRecents::noteInputDeviceChosenWithUID(PLAudioManager::defaultManager(),
                                                              item->representedObject().toString(), title);
        UserDefaults::standardUserDefaults().setObject(title, QStringLiteral("LastTempoTrackAudioInput"));
        UserDefaults::standardUserDefaults().synchronize();
    } else if (clock->mode() == 1) {
        clock->setReceiversWithMIDINodeNamed(title);
    }
}

void ClockSettingsInspector::channelMenuUsed()
{
    const auto clock = _clock();
    const auto item = channelPUB_ ? channelPUB_->selectedItem() : nullptr;
    if (!clock || !item)
        return;
    // Items that carry no channel selection are ignored.
    if (const auto sel = PLAudioChannelMenu::selectionOfItem(item))
        clock->useChannelSelection(sel);
}

void ClockSettingsInspector::setBeatsPerMeasure()
{
    const auto p = _plugin();
    if (!p || !p->clockDS() || !beatsTextField_)
        return;
    bool ok = false;
    // Only a whole number is accepted: " 4 " gives 4, while "", "abc" and "3.5" leave the clock's
    // value alone. updateBeatClock() runs in either case.
    const int v = beatsTextField_->stringValue().trimmed().toInt(&ok);
    if (ok)
        p->clockDS()->setBeatsPerMeasure(v);
    p->updateBeatClock();
}

void ClockSettingsInspector::setDivisions()
{
    const auto p = _plugin();
    if (!p || !p->clockDS() || !divisionsTextField_)
        return;
    bool ok = false;
    // Same parsing as for the beats: text that is not a whole number changes nothing, and
    // updateBeatClock() still runs.
    const int v = divisionsTextField_->stringValue().trimmed().toInt(&ok);
    if (ok)
        p->clockDS()->setDivisions(v);
    p->updateBeatClock();
}

void ClockSettingsInspector::abletonLinkButtonUsed()
{
    if (const auto c = _clock(); c && abletonLinkButton_)
        c->setAbletonLinkEnabled(abletonLinkButton_->intValue() == 1);
}

void ClockSettingsInspector::abletonLinkStartStopSyncButtonUsed()
{
    if (const auto c = _clock(); c && abletonLinkStartStopSyncButton_)
        c->setStartStopSyncEnabled(abletonLinkStartStopSyncButton_->intValue() == 1);
}

void ClockSettingsInspector::restartOnResumeButtonUsed()
{
    if (const auto c = _clock(); c && restartOnResumeButton_)
        c->setRestartClockOnResume(restartOnResumeButton_->isChecked());
}

void ClockSettingsInspector::resyncOnDownbeatButtonUsed()
{
    if (const auto c = _clock(); c && resyncOnDownbeatButton_)
        c->setResyncClocksOnDownbeatChange(resyncOnDownbeatButton_->isChecked());
}

// One row more than there are destinations, because row 0 stands for the virtual destination. With
// two destinations there are three rows.
int ClockSettingsInspector::numberOfRows() const { return int(midiDestinations().size()) + 1; }

QString ClockSettingsInspector::titleForRow(int row) const
{
    if (row == 0) {
        const auto& manager = M5MIDIManager::mainManager();
        const auto v = manager ? manager->virtualDest() : nullptr;
        return v ? v->name() : QString();
    }
    const auto dests = midiDestinations();
    // Row 1 is destination 0. The list is fetched anew, so a row can be past its end if a
    // destination has gone; it then gets an empty title.
    return row > 0 && row <= dests.size() ? dests.at(row - 1)->name() : QString();
}

bool ClockSettingsInspector::enabledForRow(int row) const
{
    const auto clock = _clock();
    const auto out = clock ? clock->midiClockOutController() : nullptr;
    if (!out)
        return false;
    if (row == 0)
        return out->useVirtualDest();
    // Destinations are known by name, not by row, so the state stays with the device when rows
    // move, and two destinations with the same name share one state.
    const QString name = titleForRow(row);
    return !name.isEmpty() && out->activeStateForDeviceNamed(name);
}

void ClockSettingsInspector::setEnabledForRow(int row, bool enabled)
{
    const auto clock = _clock();
    const auto out = clock ? clock->midiClockOutController() : nullptr;
    if (!out)
        return;
    if (row == 0) {
        out->setUseVirtualDest(enabled);
        return;
    }
    // The name is looked up at the time of the click. An empty one means the row no longer has a
    // destination, and nothing is stored.
    const QString name = titleForRow(row);
    if (!name.isEmpty())
        out->setActiveStateForDeviceNamed(name, enabled);
}

void ClockSettingsInspector::reloadData()
{
    if (!midiClockOutTableView_)
        return;
    // Filling the table emits itemChanged. Without this flag the handler would write each state
    // just read from the clock straight back to it.
    reloading_ = true;
    const int rows = numberOfRows();
    midiClockOutTableView_->setRowCount(rows);
    for (int r = 0; r < rows; ++r) {
        auto* title = new QTableWidgetItem(titleForRow(r));
        // Leaving out the editable flag keeps names and check cells from being typed over; only
        // the check box in column 1 responds.
        title->setFlags(Qt::ItemIsEnabled);
        auto* on = new QTableWidgetItem;
        on->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        on->setCheckState(enabledForRow(r) ? Qt::Checked : Qt::Unchecked);
        // The table takes ownership of the new items and deletes the ones they replace, so
        // rebuilding on each refresh does not leak.
        midiClockOutTableView_->setItem(r, 0, title);
        midiClockOutTableView_->setItem(r, 1, on);
    }
    reloading_ = false;
}
