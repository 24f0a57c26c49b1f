/*
 * Builds the Movie, NDI, Vuo and Audio panes and passes each choice to the matching model. Menus
 * whose choices are fixed carry the stored value as item data, so what is saved does not depend on
 * an item's position. The audio pane keeps its two outputs in parallel arrays, and the device
 * chosen in an output menu decides what its channel menu offers. Its menus are rebuilt from the
 * store when the devices change, and `rebuilding_` keeps those rebuilds from counting as choices.
 */
#include "prefs/M6PrefsMediaPanes.h"

#include "media/playback/holder/PLMoviePlayerHolder.h"
#include "media/players/FilePlayer.h"
#include "audio/PLAudioManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "prefs/models/PrefsAudio.h"
#include "prefs/models/PrefsDefaults.h"
#include "prefs/models/PrefsMediaModels.h"
#include "ui/controls/ScratchSliderControl.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// The tag goes into the item's default data role, where `findData` and `currentData` look for it.
QComboBox* taggedPopUp(QWidget* parent, const QString& name, std::initializer_list<std::pair<const char*, int>> items)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    for (const auto& [title, tag] : items)
        box->addItem(QString::fromUtf8(title), tag);
    return box;
}

// Selects the item of the tag, or of `fallback` when none has it.
void selectTag(QComboBox* box, qint64 tag, int fallback)
{
    // The cast matches the `int` the items were given. Tags need not equal indexes: in the pitch
    // menu tag 3 is at index 2, and tag 2 has no item, so it selects the fallback.
    int index = box->findData(int(tag));
    if (index < 0)
        index = box->findData(fallback);
    box->setCurrentIndex(index);
}

// With nothing selected the data is invalid and this gives 0.
int selectedTag(const QComboBox* box)
{
    return box->currentData().toInt();
}

} // namespace

// ---------------------------------------------------------------- Movie

M6MoviePrefsController::M6MoviePrefsController(QWidget* parent) : M6PrefsKeyedPane(QString(), parent)
{
    setIdentity(QStringLiteral("Movie"), QStringLiteral("Movie"), QStringLiteral("symbol:film"));
    pitchModePopUp_ = taggedPopUp(this, QStringLiteral("pitchModePopUp"),
                                  {{"Varispeed (pitch follows the rate)", 0}, {"Time-stretch (pitch kept)", 1},
                                   {"Time-stretch, high quality", 3}});
    timecodeFollowPopUp_ = taggedPopUp(this, QStringLiteral("timecodeFollowPopUp"), {{"Off", 0}, {"On", 1}});
    scratchSensitivityPopUp_ = taggedPopUp(this, QStringLiteral("scratchSensitivityPopUp"),
                                           {{"Low", 0}, {"Normal", 1}, {"High", 2}});
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Movie audio pitch:"), pitchModePopUp_);
    form->addRow(QStringLiteral("Follow timecode:"), timecodeFollowPopUp_);
    form->addRow(QStringLiteral("Scratch sensitivity:"), scratchSensitivityPopUp_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addStretch(1);
    connect(pitchModePopUp_, &QComboBox::activated, this, [this] { pitchModePopUpUsed(); });
    connect(timecodeFollowPopUp_, &QComboBox::activated, this, [this] { timecodeFollowPopUpUsed(); });
    connect(scratchSensitivityPopUp_, &QComboBox::activated, this, [this] { scratchSensitivityPopUpUsed(); });
}

// Selecting an item from code does not emit `activated`, so a value reaches the model from here
// only where a handler is called outright.
void M6MoviePrefsController::loadPreferencesForceRestoreDefaults(bool force)
{
    // The key's presence is tested first because the two cases differ: an absent key takes tag 3
    // and stores it, while a stored mode that has no item only shows as tag 1 and is left in the
    // store.
    if (!force && PrefsDefaults::storedValue(QStringLiteral("MirxMovieAudioPitchMode"))) {
        selectTag(pitchModePopUp_, MovieAudioPitchModeFromDefaults(PrefsDefaults::store()), 1);
    } else {
        selectTag(pitchModePopUp_, 3, 3);
        pitchModePopUpUsed();
    }
    // A forced load shows Off here without writing the setting. The user's handler is not run, so
    // the change is announced separately.
    selectTag(timecodeFollowPopUp_, force ? 0 : (MovieTimecodeFollowModeEnabled() ? 1 : 0), 0);
    if (force)
        PrefsMovie::postTimecodeFollowChanged();
    selectTag(scratchSensitivityPopUp_, force ? 1 : ScratchSensitivityFromDefaults(), 1);
}

void M6MoviePrefsController::pitchModePopUpUsed()
{
    PrefsMovie::setPitchMode(selectedTag(pitchModePopUp_));
}

void M6MoviePrefsController::timecodeFollowPopUpUsed()
{
    PrefsMovie::setTimecodeFollow(selectedTag(timecodeFollowPopUp_));
}

void M6MoviePrefsController::scratchSensitivityPopUpUsed()
{
    PrefsMovie::setScratchSensitivity(selectedTag(scratchSensitivityPopUp_));
}

// ---------------------------------------------------------------- NDI

M6NDIPrefsController::M6NDIPrefsController(QWidget* parent) : M6PrefsKeyedPane(QString(), parent)
{
    setIdentity(QStringLiteral("NDI®"), QStringLiteral("NDI®"), QStringLiteral("ndi-prefs"));
    externalIPAddressesField_ = new QLineEdit(this);
    externalIPAddressesField_->setObjectName(QStringLiteral("externalIPAddressesField"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Also look for NDI® sources at these addresses (IPv4, comma separated):"), this));
    layout->addWidget(externalIPAddressesField_);
    layout->addStretch(1);
    connect(externalIPAddressesField_, &QLineEdit::editingFinished, this, [this] { externalIPAddressesFieldUsed(); });
}

// Loading takes the same path as an edit: the text is handed to the model at once, so even a plain
// load writes the list back, and a forced one writes an empty list.
void M6NDIPrefsController::loadPreferencesForceRestoreDefaults(bool force)
{
    externalIPAddressesField_->setText(force ? QString() : PrefsNDI::storedText());
    externalIPAddressesFieldUsed();
}

// Also called by the load. The `setText` here does not emit `editingFinished`, so the method does
// not call itself again.
void M6NDIPrefsController::externalIPAddressesFieldUsed()
{
    // What is kept shows as stored: a refused address leaves the field.
    externalIPAddressesField_->setText(PrefsNDI::setAddressesFromText(externalIPAddressesField_->text()).join(QStringLiteral(", ")));
}

// ---------------------------------------------------------------- Vuo

M6VuoPrefsController::M6VuoPrefsController(QWidget* parent) : M6PrefsKeyedPane(QString(), parent)
{
    setIdentity(QStringLiteral("Vuo"), QStringLiteral("Vuo"), QStringLiteral("vuo-prefs"));
    newProcessToggle_ = new QCheckBox(QStringLiteral("Run Vuo compositions in a separate process"), this);
    newProcessToggle_->setObjectName(QStringLiteral("newProcessToggle"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(newProcessToggle_);
    layout->addStretch(1);
    connect(newProcessToggle_, &QCheckBox::clicked, this, [this] { newProcessToggleUsed(); });
}

// The model decides between the stored value and the default; the box only shows its answer, and
// `setChecked` does not run the handler.
void M6VuoPrefsController::loadPreferencesForceRestoreDefaults(bool force)
{
    newProcessToggle_->setChecked(PrefsVuo::load(force));
}

void M6VuoPrefsController::newProcessToggleUsed()
{
    PrefsVuo::setNewProcess(newProcessToggle_->isChecked());
}

// ---------------------------------------------------------------- Audio

M6AudioPrefsController::M6AudioPrefsController(QWidget* parent) : M6PrefsPaneController(QString(), parent)
{
    setIdentity(QStringLiteral("Audio"), QStringLiteral("Audio"), QStringLiteral("symbol:speaker.wave.2"));
    const auto popUp = [this](const char* name) {
        auto* b = new QComboBox(this);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    // Index 0 is the layer output and 1 the preview. The same numbers are cast to
    // `PrefsAudio::Output`, so the arrays must keep the order of `Default` and `Preview`.
    outputs_[0] = popUp("audioOutputsPopUpButton");
    channels_[0] = popUp("audioChannelsPopUpButton");
    outputs_[1] = popUp("audioPreviewOutputsPopUpButton");
    channels_[1] = popUp("audioPreviewChannelsPopUpButton");
    const char* liveNames[5] = {"cameraAudioPopUp", "layerTapAudioPopUp", "captureAudioPopUp",
                                "nonCameraDeviceAudioPopUp", "streamReceiverAudioPopUp"};
    // Names, titles and model numbers go together by position. Row `k` is live source `k + 1` in
    // `PrefsAudio`, so "Cameras:" is 1 and "Network streams:" is 5; a change of order here would
    // attach titles to other settings.
    const char* liveTitles[5] = {"Cameras:", "Layer and group taps:", "Display and window captures:",
                                 "Other capture devices:", "Network streams:"};
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Layer audio output:"), outputs_[0]);
    form->addRow(QStringLiteral("Channels:"), channels_[0]);
    form->addRow(QStringLiteral("Preview audio output:"), outputs_[1]);
    form->addRow(QStringLiteral("Preview channels:"), channels_[1]);
    for (int k = 0; k < 5; ++k) {
        liveSources_[k] = popUp(liveNames[k]);
        // The data is the mode to store, 0 or 100, and not the index. The load relies on these two
        // being at positions 0 and 1.
        liveSources_[k]->addItem(QStringLiteral("No Audio"), qint64(0));
        liveSources_[k]->addItem(QStringLiteral("Source Audio"), qint64(100));
        form->addRow(QString::fromUtf8(liveTitles[k]), liveSources_[k]);
        // `k` is captured by value, as the loop variable is gone by the time the user chooses
        // something.
        connect(liveSources_[k], &QComboBox::activated, this, [this, k] { liveSourcePopUpUsed(liveSources_[k]); });
    }
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addStretch(1);
    for (int w = 0; w < 2; ++w) {
        connect(outputs_[w], &QComboBox::activated, this, [this, w] { popUpButtonUsed(outputs_[w]); });
        connect(channels_[w], &QComboBox::activated, this, [this, w] { popUpButtonUsed(channels_[w]); });
    }
}

void M6AudioPrefsController::awakeFromNib()
{
    devicesObserver_ = PLObserverToken(NotificationCenter::defaultCenter().addMainThreadObserver(
        PLAudioDevicesChangedNotification, nullptr, [this](const PLNotification&) {
            rebuildOutputs(PrefsAudio::Default);
            rebuildOutputs(PrefsAudio::Preview);
        }));
    // A plain load leaves the output and channel menus alone, so they are filled here before it.
    rebuildOutputs(PrefsAudio::Default);
    rebuildOutputs(PrefsAudio::Preview);
    loadPreferences();
}

void M6AudioPrefsController::clearPreferences()
{
    PrefsDefaults::clearKeys(PrefsAudio::keys());
}

QStringList M6AudioPrefsController::paneKeys() const
{
    return PrefsAudio::keys();
}

void M6AudioPrefsController::loadPreferencesForceRestoreDefaults(bool force)
{
    // Must come before the rebuilds, which read the stored device and channel back from the model.
    PrefsAudio::load(force);
    if (force) {
        rebuildOutputs(PrefsAudio::Default);
        rebuildOutputs(PrefsAudio::Preview);
    }
    // A mode other than 100 shows as "No Audio"; the stored number is not changed by this.
    for (int k = 0; k < 5; ++k)
        liveSources_[k]->setCurrentIndex(PrefsAudio::liveSourceMode(k + 1) == 100 ? 1 : 0);
}

// Only reads the settings. If the stored device is not in the list, the system default is shown
// but the stored device stays, so it is selected again by a rebuild after it returns.
void M6AudioPrefsController::rebuildOutputs(int which)
{
    const auto w = PrefsAudio::Output(which);
    QComboBox* box = outputs_[which];
    rebuilding_ = true;
    box->clear();
    // This item's data is its own name, which is therefore what a choice of it hands to
    // `setDevice`.
    box->addItem(PrefsAudio::kSystemDefaultOutput, PrefsAudio::kSystemDefaultOutput);
    // The separator takes index 1, so devices start at 2. That is why the selection is taken from
    // `count() - 1` and not from the device's place in the list.
    box->insertSeparator(1);
    const QString stored = PrefsAudio::storedDevice(w);
    int selected = 0;
    for (const PrefsAudio::Device& d : PrefsAudio::outputDevices()) {
        box->addItem(d.name, d.uid);
        // The default role already holds the device's uid, so the channel count goes in the next
        // one, where `rebuildChannels` reads it.
        box->setItemData(box->count() - 1, d.outputChannels, Qt::UserRole + 1);
        if (d.uid == stored)
            selected = box->count() - 1;
    }
    box->setCurrentIndex(selected);
    // Cleared before the next call because `rebuildChannels` sets and clears the same flag. It is
    // a plain flag and not a counter, so a nested rebuild would end the protection early.
    rebuilding_ = false;
    rebuildChannels(which);
}

void M6AudioPrefsController::rebuildChannels(int which)
{
    QComboBox* box = channels_[which];
    rebuilding_ = true;
    box->clear();
    // Emptied together with the menu, since a menu index is used directly as an index into this
    // list.
    offered_[which].clear();
    QComboBox* out = outputs_[which];
    // The system default output names no device, so it has no channel menu.
    if (out->currentIndex() > 0) {
        offered_[which] = PrefsAudio::offeredChannels(out->currentData(Qt::UserRole + 1).toUInt());
        // A null entry still gets an item, with an empty title, so that the menu and `offered_`
        // stay in step.
        for (const auto& s : offered_[which])
            box->addItem(s ? s->menuTitle() : QString());
        box->setCurrentIndex(PrefsAudio::storedChannelIndex(PrefsAudio::Output(which), offered_[which]));
    }
    rebuilding_ = false;
}

void M6AudioPrefsController::popUpButtonUsed(QComboBox* sender)
{
    if (rebuilding_)
        return;
    for (int w = 0; w < 2; ++w) {
        if (sender == outputs_[w]) {
            // The device is stored before the channel menu is rebuilt, so the stored channel is
            // looked up with the new device already in place.
            PrefsAudio::setDevice(PrefsAudio::Output(w), sender->currentData().toString());
            rebuildChannels(w);
            // No channel is selected when the system default was chosen, as its menu is empty, or
            // when the stored channel has no match on the new device. The old channel is then
            // cleared; one that still matches is kept.
            if (channels_[w]->currentIndex() < 0)
                PrefsAudio::setChannel(PrefsAudio::Output(w), nullptr);
        } else if (sender == channels_[w]) {
            const int i = sender->currentIndex();
            // A null entry or no selection stores no channel.
            PrefsAudio::setChannel(PrefsAudio::Output(w), i >= 0 ? offered_[w].value(i) : nullptr);
        }
    }
}

// The position in the array gives the model's number: the third menu, `k` = 2, sets live source 3
// to 0 or 100.
void M6AudioPrefsController::liveSourcePopUpUsed(QComboBox* sender)
{
    for (int k = 0; k < 5; ++k)
        if (sender == liveSources_[k])
            PrefsAudio::setLiveSourceMode(k + 1, sender->currentData().toLongLong());
}
