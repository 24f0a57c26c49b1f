/*
 * Builds the widgets of three preference panes and joins them to the static functions of
 * PrefsRecording, PrefsAdvancedRendering and PrefsRendering. Data runs two ways: a load copies the
 * settings into the controls, and using a control hands its new value straight to the model.
 * Setting a control from code must not count as the user using it, so most handlers hang on
 * signals that only user action emits, and loading_ covers the rest. Two settings reach past the
 * pane: switching the display-driven renderer tears down and rebuilds the workspace, and a changed
 * Quartz Composer type starts a new project.
 */
#include "prefs/M6PrefsOutputPanes.h"

#include "app/canvas/Canvas.h"
#include "app/modes/ProjCanvas.h"
#include "app/panels/ShaderWarmUpPanel.h"
#include "platform/basics/PLProgressSheet.h"
#include "platform/foundation/PLRunAlertPanel.h"
#include "platform/gpu/GLVirtualScreen.h"
#include "app/services/PLStatChecker.h"
#include "app/services/TheApplication.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/UserDefaults.h"
#include "plugins/core/ProjPlugins.h"
#include "platform/foundation/NotificationCenter.h"
#include "project/ProjectFileManager.h"
#include "project/presets/ProjPresets.h"
#include "prefs/models/PrefsDefaults.h"
#include "prefs/models/PrefsRecording.h"
#include "prefs/models/PrefsRendering.h"
#include "ui/controls/models/CIQCWarning.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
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
    // QComboBox emits activated when the user picks an item, even the one already shown, and not
    // when setCurrentIndex is called from code.
    for (QComboBox* box : {imageTypePopUp_, videoCodecPopUp_, audioCodecPopUp_})
        connect(box, &QComboBox::activated, this, [this, box] { popUpButtonUsed(box); });
    // editingFinished comes with Return or loss of focus, so a half-typed path is not stored at
    // each keystroke.
    connect(destinationField_, &QLineEdit::editingFinished, this, [this] { textFieldUsed(); });
    connect(browse, &QPushButton::clicked, this, [this] { browsePLCaptureButtonUsed(); });
}

// Appends without clearing, so a second call would double the entries. An item's position in the
// menu is the index that popUpButtonUsed hands to the model, so the menu has to keep the order of
// the model's list.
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
    // The menus must be filled before the load: setCurrentIndex on an empty combo box selects
    // nothing, and the stored choices would not show.
    populateImageTypeSettingsMenu();
    populateCompressionSettingsMenu();
    loadPreferences();
}

void M6RecordingPrefsController::loadPreferencesForceRestoreDefaults(bool force)
{
    const PrefsRecording::Shown s = PrefsRecording::load(force);
    // While this is set, popUpButtonUsed returns at once, so showing a value can not write it
    // back.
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
    // The dialog opens at the folder now in the field, with its tilde expanded. Cancelling returns
    // an empty string, which leaves both the field and the stored folder as they were.
    const QString folder = QFileDialog::getExistingDirectory(
        window(), QStringLiteral("Choose the recordings folder"),
        TheApplication::expandTilde(destinationField_->text()), QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    if (folder.isEmpty())
        return;
    destinationField_->setText(folder);
    // setText does not emit editingFinished, so the chosen folder has to be stored by this direct
    // call.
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
    // clicked, unlike toggled, is not emitted by setChecked. With toggled, a load that changes the
    // displayDrivenButton_ state would delete and rebuild the whole workspace.
    for (QCheckBox* b : {displayDrivenButton_, audioClippingProtectionButton_})
        connect(b, &QCheckBox::clicked, this, [this, b] { buttonUsed(b); });
}

void M6AdvancedRenderingPrefsController::loadPreferencesForceRestoreDefaults(bool force)
{
    // A forced load is handed over whole: restoreDefaultsButtonUsed sets the factory values and
    // then calls this method again with false, which takes the path below and only shows the
    // result.
    if (force) {
        restoreDefaultsButtonUsed();
        return;
    }
    PLLog("\t\tdisplayDrivenRenderer is %d", int(Canvas::displayDrivenRendererFlag()));
    // Shows the flag Canvas is running with, not the value in the user defaults.
    displayDrivenButton_->setChecked(Canvas::displayDrivenRendererFlag());
    audioClippingProtectionButton_->setChecked(PrefsAdvancedRendering::loadAudioClippingProtection());
}

void M6AdvancedRenderingPrefsController::rebuildWorkspace(const std::function<void()>& before,
                                                          const std::function<void()>& afterTearDown, bool layersFirst)
{
    // The preset has to be made before anything is deleted, since it is the only record here of
    // the layers and plugins. Without a ProjPresets instance or a preset, the final trigger is
    // skipped.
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
    // Both callbacks run synchronously within this call. `before` sees the workspace still whole;
    // `afterTearDown` runs when layers and plugins are gone but ahead of the display refresh and
    // the preset, so a flag set there is in force for everything that is rebuilt.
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
        // Ticking the box, for example, stores true, deletes the plugins and then the layers, sets
        // the Canvas flag to true, refreshes the display and triggers the preset. The flag changes
        // only after the tear-down, so the old layers and plugins are deleted under the setting
        // they were made with.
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
            // The order matters: the old values are cleared, the defaults are filled in, and only
            // then is displayDrivenRenderer read back for Canvas. Reading it earlier would pick up
            // the value being thrown away. Unlike in buttonUsed, the flag is set before the
            // tear-down and the layers go before the plugins.
            PLStatChecker::clearAdvancedRenderingPrefs();
            PLStatChecker::populateDefaultRenderingPrefs();
            Canvas::setDisplayDrivenRendererFlag(
                PrefsDefaults::store().boolForKey(QStringLiteral("displayDrivenRenderer")));
        },
        [] {}, true);
    // The factory value of clipping protection is on; it is applied outside the rebuild because it
    // does not need the workspace torn down.
    _applyAudioClippingProtection(true);
    // Must pass false: true would lead straight back into this method and never end.
    loadPreferencesForceRestoreDefaults(false);
}

void M6AdvancedRenderingPrefsController::_applyAudioClippingProtection(bool on)
{
    PrefsAdvancedRendering::applyAudioClippingProtection(on);
}

// ---------------------------------------------------------------- Rendering

M6RenderingPrefsController::M6RenderingPrefsController(QWidget* parent) : M6PrefsPaneController(QString(), parent)
{
    setIdentity(QStringLiteral("Rendering"), QStringLiteral("Rendering"), QStringLiteral("rendering-prefs"));
    PLStatChecker::initialize();
    gpuPickerPUB_ = new QComboBox(this);
    gpuPickerPUB_->setObjectName(QStringLiteral("gpuPickerPUB"));
    clearISFCacheButton_ = new QPushButton(QStringLiteral("Rebuild Shader Cache"), this);
    clearISFCacheButton_->setObjectName(QStringLiteral("clearISFCacheButton"));
    // If a shader cache rebuild is already running when the pane is made, the button starts out
    // disabled.
    clearISFCacheButton_->setEnabled(!PrefsRendering::shaderCacheRebuildInFlight());
    aliasSlider_ = new QSlider(Qt::Horizontal, this);
    aliasSlider_->setObjectName(QStringLiteral("aliasSlider"));
    aliasSlider_->setRange(0, PrefsRendering::kMaxMultisamples);
    aliasTextField_ = new QLabel(this);
    aliasTextField_->setObjectName(QStringLiteral("aliasTextField"));
    const auto field = [this](const char* name) {
        auto* f = new QLineEdit(this);
        f->setObjectName(QString::fromLatin1(name));
        connect(f, &QLineEdit::editingFinished, this, [this, f] { textFieldUsed(f); });
        return f;
    };
    canvasWidthField_ = field("canvasWidthField");
    canvasHeightField_ = field("canvasHeightField");
    canvasFPSField_ = field("canvasFPSField");
    layerFPSField_ = field("layerFPSField");
    skipCanvasRenderButton_ = new QCheckBox(QStringLiteral("Skip rendering the canvas"), this);
    skipCanvasRenderButton_->setObjectName(QStringLiteral("skipCanvasRenderButton"));
    applyFXToDuplicateFramesButton_ = new QCheckBox(QStringLiteral("Apply effects to duplicate frames"), this);
    applyFXToDuplicateFramesButton_->setObjectName(QStringLiteral("applyFXToDuplicateFramesButton"));
    CIQCWarningMatrix_ = new QButtonGroup(this);
    auto* qcBox = new QVBoxLayout;
    const char* rows[] = {"Quartz Composer content: allowed", "Quartz Composer content: with a caution sign",
                          "Quartz Composer content: off"};
    for (int i = 0; i < 3; ++i) {
        auto* r = new QRadioButton(QString::fromUtf8(rows[i]), this);
        r->setObjectName(QStringLiteral("CIQCWarningRow%1").arg(i));
        // The ids 0 to 2 serve as the Quartz Composer type itself: matrixUsed passes the id on to
        // the model, and a load looks up the button by the stored type. Reordering the rows would
        // change what a stored number selects.
        CIQCWarningMatrix_->addButton(r, i);
        qcBox->addWidget(r);
    }

    auto* form = new QFormLayout;
    auto* aliasRow = new QHBoxLayout;
    aliasRow->addWidget(aliasSlider_, 1);
    aliasRow->addWidget(aliasTextField_);
    form->addRow(QStringLiteral("GPU:"), gpuPickerPUB_);
    form->addRow(QStringLiteral("Multisampling:"), aliasRow);
    form->addRow(QStringLiteral("Default canvas width:"), canvasWidthField_);
    form->addRow(QStringLiteral("Default canvas height:"), canvasHeightField_);
    form->addRow(QStringLiteral("Default canvas rate (FPS):"), canvasFPSField_);
    form->addRow(QStringLiteral("Default layer rate (FPS):"), layerFPSField_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(skipCanvasRenderButton_);
    layout->addWidget(applyFXToDuplicateFramesButton_);
    layout->addLayout(qcBox);
    layout->addWidget(clearISFCacheButton_, 0, Qt::AlignLeft);
    layout->addStretch(1);

    connect(gpuPickerPUB_, &QComboBox::activated, this, [this] { gpuPickerPUBUsed(); });
    connect(clearISFCacheButton_, &QPushButton::clicked, this, [this] { clearISFCacheButtonUsed(); });
    // valueChanged also fires when code calls setValue, which is why aliasSliderUsed has to check
    // loading_. It fires during a drag as well, so each step passed is applied.
    connect(aliasSlider_, &QSlider::valueChanged, this, [this] { aliasSliderUsed(); });
    for (QCheckBox* b : {skipCanvasRenderButton_, applyFXToDuplicateFramesButton_})
        connect(b, &QCheckBox::clicked, this, [this, b] { buttonUsed(b); });
    // idClicked is not emitted by setChecked, so showing the stored type during a load does not
    // start a new project.
    connect(CIQCWarningMatrix_, &QButtonGroup::idClicked, this, [this](int id) { matrixUsed(id); });
    warningObserver_ = PLObserverToken(NotificationCenter::defaultCenter().addMainThreadObserver(
        QString::fromLatin1(CIQCWarning::kNotification), nullptr, [this](const PLNotification&) { loadPreferences(); }));
}

void M6RenderingPrefsController::clearPreferences()
{
    // Clearing and paneKeys share one list, so a key added to PrefsRendering::keys is both
    // reported and removed.
    PrefsDefaults::clearKeys(PrefsRendering::keys());
}

QStringList M6RenderingPrefsController::paneKeys() const
{
    return PrefsRendering::keys();
}

void M6RenderingPrefsController::loadPreferencesForceRestoreDefaults(bool force)
{
    // Taken before the load, because a forced load can replace the type and the old one could no
    // longer be compared. With force and type 2 this is true and a new project follows; with type
    // 0, or without force, the project stays.
    const bool qcTypeChanges = force && CIQCWarning::warningType() != 0;
    const PrefsRendering::Shown s = PrefsRendering::load(force);
    // As choosing row 0 by hand: what is on screen was made under the old type.
    if (qcTypeChanges)
        if (ProjectFileManager* files = ProjectFileManager::mainInstance())
            files->newProject();
    // Needed for aliasSlider_: its setValue emits valueChanged, and without the flag
    // aliasSliderUsed would write the multisample count during a mere display.
    loading_ = true;
    populateGPUPicker();
    aliasSlider_->setValue(s.msaa);
    aliasTextField_->setText(QString::asprintf("%d", s.msaa));
    canvasWidthField_->setText(s.canvasWidth);
    canvasHeightField_->setText(s.canvasHeight);
    canvasFPSField_->setText(s.canvasFPS);
    layerFPSField_->setText(s.layerFPS);
    skipCanvasRenderButton_->setChecked(s.skipCanvasRender);
    applyFXToDuplicateFramesButton_->setChecked(s.applyFXToDuplicateFrames);
    // button() returns null for an id it does not know, so a type outside 0 to 2 leaves the radio
    // buttons as they are.
    if (QAbstractButton* r = CIQCWarningMatrix_->button(s.qcWarningType))
        r->setChecked(true);
    loading_ = false;
}

void M6RenderingPrefsController::aliasSliderUsed()
{
    if (loading_)
        return;
    // The label takes the count the model returns, not the slider position, so an adjustment made
    // by the model becomes visible.
    aliasTextField_->setText(QString::asprintf("%d", PrefsRendering::setMultisampleCount(aliasSlider_->value())));
}

void M6RenderingPrefsController::textFieldUsed(QLineEdit* sender)
{
    using F = PrefsRendering::Field;
    // The last branch takes every sender that is not one of the first three, so a further field
    // connected to this handler needs its own test or it would be stored as the layer rate.
    const F f = sender == canvasWidthField_    ? F::CanvasWidth
                : sender == canvasHeightField_ ? F::CanvasHeight
                : sender == canvasFPSField_    ? F::CanvasFPS
                                               : F::LayerFPS;
    // The model's answer replaces what was typed. setText does not emit editingFinished, so this
    // does not call the handler again.
    sender->setText(PrefsRendering::fieldUsed(f, sender->text()));
}

void M6RenderingPrefsController::buttonUsed(QCheckBox* sender)
{
    if (sender == skipCanvasRenderButton_)
        PrefsRendering::setSkipCanvasRender(sender->isChecked());
    else if (sender == applyFXToDuplicateFramesButton_)
        PrefsRendering::setApplyFXToDuplicateFrames(sender->isChecked());
}

void M6RenderingPrefsController::populateGPUPicker()
{
    const QList<GLVirtualScreen::Screen> screens = GLVirtualScreen::virtualScreens(PLStatChecker::gpuRendererName());
    gpuPickerPUB_->clear();
    gpuPickerPUB_->addItems(GLVirtualScreen::names(screens));
    gpuPickerPUB_->setCurrentIndex(GLVirtualScreen::currentVirtualScreenIndex(screens, PrefsDefaults::store()));
    // With one screen or none there is nothing to choose; from two on the picker is enabled.
    gpuPickerPUB_->setEnabled(screens.size() > 1);
}

void M6RenderingPrefsController::gpuPickerPUBUsed()
{
    const int index = gpuPickerPUB_->currentIndex();
    const QList<GLVirtualScreen::Screen> screens = GLVirtualScreen::virtualScreens(PLStatChecker::gpuRendererName());
    const int was = GLVirtualScreen::currentVirtualScreenIndex(screens, PrefsDefaults::store());
    // The tests run left to right, so the setter is reached only for a real selection that differs
    // from the current one. With screen 0 current, picking 0 again ends here, while picking 1 is
    // stored and, if that succeeds, brings up the restart notice. An index of -1 means nothing is
    // selected.
    if (index < 0 || index == was || !GLVirtualScreen::setCurrentVirtualScreenIndex(index, screens, PrefsDefaults::store()))
        return;
    PLRunAlertPanel(QStringLiteral("Mirx must be restarted"),
                    QStringLiteral("You must restart Mirx for this change to take effect!"), QStringLiteral("OK"));
}

void M6RenderingPrefsController::clearISFCacheButtonUsed()
{
    const std::shared_ptr<PLProgressSheet> sheet = ShaderWarmUpPanel::makeSheet(QStringLiteral("Compiling Shaders"));
    // The finish handler may run after the pane is gone. A QPointer turns null when the button is
    // destroyed, so the handler holds that and not `this`.
    QPointer<QPushButton> button = clearISFCacheButton_;
    if (!PrefsRendering::rebuildShaderCache(sheet, [button] {
            if (button)
                button->setEnabled(true);
        })) {
        // The rebuild did not start, so the sheet made above is closed here and the button stays
        // enabled.
        if (sheet)
            sheet->closeWithReturnCode(-1002);
        return;
    }
    // Disabled only once the rebuild has started. The finish handler has to run after this line
    // for its enabling to last.
    clearISFCacheButton_->setEnabled(false);
}

// `row` is the button id given in the constructor. The new project depends on setQCWarningType
// returning true; on false nothing more happens.
void M6RenderingPrefsController::matrixUsed(int row)
{
    // A changed type reloads this pane through its notification; what is on screen was made
    // under the old one, so a new project starts.
    if (!PrefsRendering::setQCWarningType(row))
        return;
    if (ProjectFileManager* files = ProjectFileManager::mainInstance())
        files->newProject();
}
