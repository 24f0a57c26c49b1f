#include "prefs/M6PrefsOutputPanes.h"

#include "app/services/TheApplication.h"
#include "prefs/models/PrefsDefaults.h"
#include "prefs/models/PrefsRecording.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

M6RecordingPrefsController::M6RecordingPrefsController(QWidget* parent) : M6PrefsPaneController(QString(), parent)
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

QStringList M6RecordingPrefsController::paneKeys() const
{
    return PrefsRecording::keys();
}

void M6RecordingPrefsController::clearPreferences()
{
    PrefsDefaults::clearKeys(PrefsRecording::keys());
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
