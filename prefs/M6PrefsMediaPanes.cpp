#include "prefs/M6PrefsMediaPanes.h"

#include "media/playback/holder/PLMoviePlayerHolder.h"
#include "media/players/FilePlayer.h"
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
    int index = box->findData(int(tag));
    if (index < 0)
        index = box->findData(fallback);
    box->setCurrentIndex(index);
}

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

void M6MoviePrefsController::loadPreferencesForceRestoreDefaults(bool force)
{
    if (!force && PrefsDefaults::storedValue(QStringLiteral("MirxMovieAudioPitchMode"))) {
        selectTag(pitchModePopUp_, MovieAudioPitchModeFromDefaults(PrefsDefaults::store()), 1);
    } else {
        selectTag(pitchModePopUp_, 3, 3);
        pitchModePopUpUsed();
    }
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

void M6NDIPrefsController::loadPreferencesForceRestoreDefaults(bool force)
{
    externalIPAddressesField_->setText(force ? QString() : PrefsNDI::storedText());
    externalIPAddressesFieldUsed();
}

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

void M6VuoPrefsController::loadPreferencesForceRestoreDefaults(bool force)
{
    newProcessToggle_->setChecked(PrefsVuo::load(force));
}

void M6VuoPrefsController::newProcessToggleUsed()
{
    PrefsVuo::setNewProcess(newProcessToggle_->isChecked());
}
