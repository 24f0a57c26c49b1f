#include "prefs/M6PrefsOutputPanes.h"

#include "app/canvas/Canvas.h"
#include "app/modes/ProjCanvas.h"
#include "app/services/PLStatChecker.h"
#include "app/services/TheApplication.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/UserDefaults.h"
#include "plugins/core/ProjPlugins.h"
#include "project/presets/ProjPresets.h"
#include "prefs/models/PrefsDefaults.h"
#include "prefs/models/PrefsRecording.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

M6RecordingPrefsController::M6RecordingPrefsController(QWidget* parent) : M6PrefsKeyedPane(QString(), parent)
{
    setIdentity(QStringLiteral("Recording"), QStringLiteral("Recording"), QStringLiteral("recording-prefs"));
    imageTypePopUp_ = new QComboBox(this);
    imageTypePopUp_->setObjectName(QStringLiteral("imageTypePopUp"));
    videoCodecPopUp_ = new QComboBox(this);
    videoCodecPopUp_->setObjectName(QStringLiteral("videoCodecPopUp"));
    audioCodecPopUp_ = new QComboBox(this);
    audioCodecPopUp_->setObjectName(QStringLiteral("audioCodecPopUp"));
    destinationField_ = new QLineEdit(this);
    destinationField_->setObjectName(QStringLiteral("destinationField"));
    auto* browse = new QPushButton(QStringLiteral("Browse…"), this);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Still image type:"), imageTypePopUp_);
    form->addRow(QStringLiteral("Video codec:"), videoCodecPopUp_);
    form->addRow(QStringLiteral("Audio codec:"), audioCodecPopUp_);
    auto* destRow = new QHBoxLayout;
    destRow->addWidget(destinationField_, 1);
    destRow->addWidget(browse);
    form->addRow(QStringLiteral("Recordings folder:"), destRow);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addStretch(1);
    for (QComboBox* box : {imageTypePopUp_, videoCodecPopUp_, audioCodecPopUp_})
        connect(box, &QComboBox::activated, this, [this, box] { popUpButtonUsed(box); });
    connect(destinationField_, &QLineEdit::editingFinished, this, [this] { textFieldUsed(); });
    connect(browse, &QPushButton::clicked, this, [this] { browsePLCaptureButtonUsed(); });
}

void M6RecordingPrefsController::populateImageTypeSettingsMenu()
{
    for (const auto& item : PrefsRecording::imageTypes())
        imageTypePopUp_->addItem(item.title);
}

void M6RecordingPrefsController::populateCompressionSettingsMenu()
{
    for (const auto& item : PrefsRecording::videoCodecs())
        videoCodecPopUp_->addItem(item.title);
    for (const auto& item : PrefsRecording::audioCodecs())
        audioCodecPopUp_->addItem(item.title);
}

void M6RecordingPrefsController::awakeFromNib()
{
    populateImageTypeSettingsMenu();
    populateCompressionSettingsMenu();
    loadPreferences();
}

void M6RecordingPrefsController::loadPreferencesForceRestoreDefaults(bool force)
{
    const PrefsRecording::Shown s = PrefsRecording::load(force);
    loading_ = true;
    destinationField_->setText(s.destination);
    imageTypePopUp_->setCurrentIndex(s.imageType);
    videoCodecPopUp_->setCurrentIndex(s.videoCodec);
    audioCodecPopUp_->setCurrentIndex(s.audioCodec);
    loading_ = false;
}

void M6RecordingPrefsController::popUpButtonUsed(QComboBox* sender)
{
    if (loading_)
        return;
    if (sender == imageTypePopUp_)
        PrefsRecording::setImageType(sender->currentIndex());
    else if (sender == videoCodecPopUp_)
        PrefsRecording::setVideoCodec(sender->currentIndex());
    else if (sender == audioCodecPopUp_)
        PrefsRecording::setAudioCodec(sender->currentIndex());
}

void M6RecordingPrefsController::textFieldUsed()
{
    PrefsRecording::setDestination(destinationField_->text());
}

void M6RecordingPrefsController::browsePLCaptureButtonUsed()
{
    const QString folder = QFileDialog::getExistingDirectory(
        window(), QStringLiteral("Choose the recordings folder"),
        TheApplication::expandTilde(destinationField_->text()), QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    if (folder.isEmpty())
        return;
    destinationField_->setText(folder);
    textFieldUsed();
}

// ---------------------------------------------------------------- Advanced Rendering

M6AdvancedRenderingPrefsController::M6AdvancedRenderingPrefsController(QWidget* parent) : M6PrefsKeyedPane(QString(), parent)
{
    setIdentity(QStringLiteral("Advanced Rendering"), QStringLiteral("Advanced"),
                QStringLiteral("advanced-rendering-prefs"));
    PLStatChecker::initialize();
    displayDrivenButton_ = new QCheckBox(QStringLiteral("Render in step with the display"), this);
    displayDrivenButton_->setObjectName(QStringLiteral("displayDrivenButton"));
    audioClippingProtectionButton_ = new QCheckBox(QStringLiteral("Protect movie audio from clipping"), this);
    audioClippingProtectionButton_->setObjectName(QStringLiteral("audioClippingProtectionButton"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(displayDrivenButton_);
    layout->addWidget(audioClippingProtectionButton_);
    layout->addStretch(1);
    for (QCheckBox* b : {displayDrivenButton_, audioClippingProtectionButton_})
        connect(b, &QCheckBox::clicked, this, [this, b] { buttonUsed(b); });
}

void M6AdvancedRenderingPrefsController::loadPreferencesForceRestoreDefaults(bool force)
{
    if (force) {
        restoreDefaultsButtonUsed();
        return;
    }
    PLLog("\t\tdisplayDrivenRenderer is %d", int(Canvas::displayDrivenRendererFlag()));
    displayDrivenButton_->setChecked(Canvas::displayDrivenRendererFlag());
    audioClippingProtectionButton_->setChecked(PrefsAdvancedRendering::loadAudioClippingProtection());
}

void M6AdvancedRenderingPrefsController::rebuildWorkspace(const std::function<void()>& before,
                                                          const std::function<void()>& afterTearDown, bool layersFirst)
{
    const auto presets = ProjPresets::mainInstance();
    const ProjPresets::PresetPtr preset = presets ? presets->_justCreatePreset() : nullptr;
    const auto deleteLayers = [] {
        if (Canvas* canvas = Canvas::mainCanvas())
            canvas->deleteAllLayers();
    };
    const auto deletePlugins = [] {
        if (const auto plugins = ProjPlugins::mainInstance())
            plugins->deleteAllPlugins();
    };
    before();
    if (layersFirst) {
        deleteLayers();
        deletePlugins();
    } else {
        deletePlugins();
        deleteLayers();
    }
    afterTearDown();
    ProjCanvas::forceDisplayRefresh();
    if (presets && preset)
        presets->triggerPreset(preset);
}

void M6AdvancedRenderingPrefsController::buttonUsed(QCheckBox* sender)
{
    if (sender == displayDrivenButton_) {
        const bool on = sender->isChecked();
        rebuildWorkspace([on] { PrefsAdvancedRendering::storeDisplayDrivenRenderer(on); },
                         [on] { Canvas::setDisplayDrivenRendererFlag(on); }, false);
    } else if (sender == audioClippingProtectionButton_) {
        _applyAudioClippingProtection(sender->isChecked());
    }
}

void M6AdvancedRenderingPrefsController::restoreDefaultsButtonUsed()
{
    rebuildWorkspace(
        [] {
            PLStatChecker::clearAdvancedRenderingPrefs();
            PLStatChecker::populateDefaultRenderingPrefs();
            Canvas::setDisplayDrivenRendererFlag(
                PrefsDefaults::store().boolForKey(QStringLiteral("displayDrivenRenderer")));
        },
        [] {}, true);
    _applyAudioClippingProtection(true);
    loadPreferencesForceRestoreDefaults(false);
}

void M6AdvancedRenderingPrefsController::_applyAudioClippingProtection(bool on)
{
    PrefsAdvancedRendering::applyAudioClippingProtection(on);
}
