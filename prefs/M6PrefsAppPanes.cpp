/*
 * Builds three preference panes in code and moves values between their widgets and the static
 * functions of PrefsAppSys, PrefsUserPath and PrefsProjFiles. A constructor creates, lays out and
 * connects the widgets but reads no stored value; awakeFromNib fills them afterwards. From then on
 * a user action runs from a signal to a small handler and on to the model, which in some cases
 * hands back the text the field should show. Restoring runs the other way:
 * loadPreferencesForceRestoreDefaults takes the values from the model and puts them in the
 * widgets.
 */
#include "prefs/M6PrefsAppPanes.h"

#include "app/services/TheApplication.h"
#include "prefs/models/PrefsAppModels.h"
#include "prefs/models/PrefsDefaults.h"
#include "ui/controls/ViewAdditions.h"
#include "ui/controls/render-views/ThreadedCallbackSpriteGLView.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The name becomes the objectName, by which findChild and style sheets can reach the box. The
// title is decoded as UTF-8 but the name as Latin-1, so names should stay plain ASCII.
QCheckBox* box(QWidget* parent, const char* name, const char* title)
{
    auto* b = new QCheckBox(QString::fromUtf8(title), parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

// Returns the panel unshown, for the caller to hand to beginModalSheetWithCompletionHandler. Its
// parent is the top-level window around the given widget, or none when the widget is null.
QFileDialog* openPanel(QWidget* parent, const QString& message, QFileDialog::FileMode mode)
{
    auto* panel = new QFileDialog(parent ? parent->window() : nullptr, message);
    // Qt wants this option set before other dialog properties are changed, so it stays first.
    panel->setOption(QFileDialog::DontUseNativeDialog);
    // A symbolic link that is picked keeps its own path instead of being replaced by its target's.
    panel->setOption(QFileDialog::DontResolveSymlinks);
    panel->setAcceptMode(QFileDialog::AcceptOpen);
    panel->setFileMode(mode);
    // ShowDirsOnly takes effect only in Directory mode, so the image chooser, which passes
    // ExistingFile, goes without it.
    if (mode == QFileDialog::Directory)
        panel->setOption(QFileDialog::ShowDirsOnly);
    panel->setLabelText(QFileDialog::LookIn, message);
    // The dialog deletes itself once closed, so a caller must neither delete it nor keep the
    // pointer beyond its completion handler.
    panel->setAttribute(Qt::WA_DeleteOnClose);
    return panel;
}

} // namespace

// ---------------------------------------------------------------- General

M6AppSysPrefsController::M6AppSysPrefsController(QWidget* parent) : M6PrefsPaneController(QString(), parent)
{
    setIdentity(QStringLiteral("General"), QStringLiteral("General"), QStringLiteral("general-prefs"));
    dockButton_ = box(this, "dockButton", "Hide the menu bar and dock while Mirx is in front");
    showStartingPointWindow_ = box(this, "showStartingPointWindow", "Show the starting point window at launch");
    quadSnapButton_ = box(this, "quadSnapButton", "Snap quad warp corners");
    installationMode_ = box(this, "installationMode", "Installation mode");
    lockModeToggle_ = box(this, "lockModeToggle", "Enable the lock screen");
    lockModeImgFileLabel_ = new QLabel(QStringLiteral("Lock screen image:"), this);
    lockModeImgFileField_ = new QLineEdit(this);
    lockModeImgFileField_->setObjectName(QStringLiteral("lockModeImgFileField"));
    lockModeImgFileChooseButton_ = new QPushButton(QStringLiteral("Choose…"), this);
    itemRenderingFPSField_ = new QLineEdit(this);
    itemRenderingFPSField_->setObjectName(QStringLiteral("itemRenderingFPSField"));
    showLayerRGBThumbToggle_ = box(this, "showLayerRGBThumbToggle", "Show layer thumbnails");
    showLayerAlphaThumbToggle_ = box(this, "showLayerAlphaThumbToggle", "Show layer alpha thumbnails");
    auto* resetWarnings = new QPushButton(QStringLiteral("Reset Warning Alerts"), this);

    auto* layout = new QVBoxLayout(this);
    // The casts give the braced list a single element type; with QCheckBox and QWidget pointers
    // mixed the loop would not compile. The order of the list is the order on screen.
    for (QWidget* w : {static_cast<QWidget*>(dockButton_), static_cast<QWidget*>(showStartingPointWindow_),
                       static_cast<QWidget*>(quadSnapButton_), static_cast<QWidget*>(installationMode_),
                       static_cast<QWidget*>(lockModeToggle_)})
        layout->addWidget(w);
    auto* lockRow = new QHBoxLayout;
    lockRow->addWidget(lockModeImgFileLabel_);
    lockRow->addWidget(lockModeImgFileField_, 1);
    lockRow->addWidget(lockModeImgFileChooseButton_);
    layout->addLayout(lockRow);
    auto* rateRow = new QHBoxLayout;
    rateRow->addWidget(new QLabel(QStringLiteral("UI item rendering rate (frames per second):"), this));
    rateRow->addWidget(itemRenderingFPSField_);
    rateRow->addStretch(1);
    layout->addLayout(rateRow);
    layout->addWidget(showLayerRGBThumbToggle_);
    layout->addWidget(showLayerAlphaThumbToggle_);
    layout->addWidget(resetWarnings, 0, Qt::AlignLeft);
    layout->addStretch(1);

    // The signal clicked follows a user's press but not setChecked, so filling the boxes during a
    // load writes nothing back. With toggled, a load that changed a box would store the value it
    // had just read.
    connect(dockButton_, &QCheckBox::clicked, this, [this] { dockButtonUsed(); });
    connect(showStartingPointWindow_, &QCheckBox::clicked, this, [this] { startingPointWindowUsed(); });
    connect(quadSnapButton_, &QCheckBox::clicked, this, [this] { quadSnapButtonUsed(); });
    connect(installationMode_, &QCheckBox::clicked, this, [this] { installationModeButtonUsed(); });
    connect(lockModeToggle_, &QCheckBox::clicked, this, [this] { lockModeToggleUsed(); });
    // editingFinished waits for Return or the loss of focus, so a half-typed path is not passed
    // on. setText does not emit it, which lets the handler rewrite the field without calling
    // itself.
    connect(lockModeImgFileField_, &QLineEdit::editingFinished, this, [this] { lockModeImgFileFieldUsed(); });
    connect(lockModeImgFileChooseButton_, &QPushButton::clicked, this, [this] { lockModeImgFileChooseButtonUsed(); });
    connect(itemRenderingFPSField_, &QLineEdit::editingFinished, this, [this] { itemRenderingFPSFieldUsed(); });
    connect(showLayerRGBThumbToggle_, &QCheckBox::clicked, this,
            [this] { showLayerThumbToggleUsed(showLayerRGBThumbToggle_); });
    connect(showLayerAlphaThumbToggle_, &QCheckBox::clicked, this,
            [this] { showLayerThumbToggleUsed(showLayerAlphaThumbToggle_); });
    connect(resetWarnings, &QPushButton::clicked, this, [this] { resetWarningAlertsUsed(); });

    // The flag is shared by all instances, so only the first pane built in the process registers
    // the applier; building the pane again adds no second one. The lambda captures nothing and so
    // does not depend on the life of the pane that registered it.
    static bool drawRateApplied = false;
    if (!drawRateApplied) {
        drawRateApplied = true;
        PrefsAppSys::addItemRateApplier([](int fps) { ThreadedCallbackSpriteGLView::setMaxDrawFPS(fps); });
    }
}

// Must run before the pane is used: until then the boxes are unchecked and the fields empty,
// whatever is stored.
void M6AppSysPrefsController::awakeFromNib()
{
    loadPreferences();
}

QStringList M6AppSysPrefsController::paneKeys() const
{
    return PrefsAppSys::keys();
}

// Clears the same keys that paneKeys reports and leaves the widgets alone, so they go on showing
// the old values until the next load.
void M6AppSysPrefsController::clearPreferences()
{
    PrefsDefaults::clearKeys(PrefsAppSys::keys());
}

// The force flag is passed straight to the model, which returns everything the pane shows in one
// struct. A new control therefore needs a member there, a line here and a key in
// PrefsAppSys::keys().
void M6AppSysPrefsController::loadPreferencesForceRestoreDefaults(bool force)
{
    const PrefsAppSys::Shown s = PrefsAppSys::load(force);
    dockButton_->setChecked(s.hideDock);
    showStartingPointWindow_->setChecked(s.showStartingPointWindow);
    quadSnapButton_->setChecked(s.quadSnap);
    installationMode_->setChecked(s.installationMode);
    lockModeToggle_->setChecked(s.lockMode);
    // setChecked does not emit clicked, so lockModeToggleUsed is not run by the line above and the
    // image controls have to be brought in step here.
    enableLockImageControls(s.lockMode);
    lockModeImgFileField_->setText(s.lockImageText);
    itemRenderingFPSField_->setText(s.itemRenderingFPSText);
    showLayerRGBThumbToggle_->setChecked(s.showLayerThumbRGB);
    showLayerAlphaThumbToggle_->setChecked(s.showLayerThumbAlpha);
}

void M6AppSysPrefsController::dockButtonUsed()
{
    PrefsAppSys::setHideDock(dockButton_->isChecked());
}

void M6AppSysPrefsController::startingPointWindowUsed()
{
    PrefsAppSys::setShowStartingPointWindow(showStartingPointWindow_->isChecked());
}

void M6AppSysPrefsController::quadSnapButtonUsed()
{
    PrefsAppSys::setQuadSnap(quadSnapButton_->isChecked());
}

void M6AppSysPrefsController::installationModeButtonUsed()
{
    PrefsAppSys::setInstallationMode(installationMode_->isChecked());
}

// Stores the state first, then enables or greys out the image controls to match it.
void M6AppSysPrefsController::lockModeToggleUsed()
{
    PrefsAppSys::setLockMode(lockModeToggle_->isChecked());
    enableLockImageControls(lockModeToggle_->isChecked());
}

// Changes only whether the controls can be used. The file name stays in the field while the lock
// screen is off, and is there again when it is switched on.
void M6AppSysPrefsController::enableLockImageControls(bool on)
{
    lockModeImgFileLabel_->setEnabled(on);
    lockModeImgFileField_->setEnabled(on);
    lockModeImgFileChooseButton_->setEnabled(on);
}

// The field takes whatever text the setter returns, so it shows the model's form of the path
// rather than the one typed.
void M6AppSysPrefsController::lockModeImgFileFieldUsed()
{
    lockModeImgFileField_->setText(PrefsAppSys::setLockImageFile(lockModeImgFileField_->text()));
}

// Returns as soon as the sheet is begun; the choice arrives later in the completion handler and
// takes the same setter as a typed path.
void M6AppSysPrefsController::lockModeImgFileChooseButtonUsed()
{
    QFileDialog* panel = openPanel(this, QStringLiteral("Select a new \"Lock Screen\" image file:"),
                                   QFileDialog::ExistingFile);
    // The pane can be destroyed while the panel is open. The QPointer then turns null, where a
    // captured this would dangle.
    QPointer<M6AppSysPrefsController> self(this);
    beginModalSheetWithCompletionHandler(panel, [self, panel](int response) {
        // 1 is QDialog::Accepted; on a cancel the stored file and the field stay as they were. The
        // empty check guards the call to first() below, which needs at least one entry.
        if (!self || response != 1 || panel->selectedFiles().isEmpty())
            return;
        self->lockModeImgFileField_->setText(PrefsAppSys::setLockImageFile(panel->selectedFiles().first()));
    });
}

// Hands the raw text to the model, which answers with the text to show; no number is parsed or
// limited here.
void M6AppSysPrefsController::itemRenderingFPSFieldUsed()
{
    const QString shown = PrefsAppSys::itemRenderingFPSFieldUsed(itemRenderingFPSField_->text());
    // setText drops the selection and the undo history and moves the cursor to the end, so it is
    // skipped when nothing differs. If "30" comes back for "30", the field is not touched.
    if (shown != itemRenderingFPSField_->text())
        itemRenderingFPSField_->setText(shown);
}

// Both thumbnail boxes share this handler, and the pointer decides which setter runs. A null or
// unrelated sender matches neither branch and is ignored before it is dereferenced.
void M6AppSysPrefsController::showLayerThumbToggleUsed(QCheckBox* sender)
{
    if (sender == showLayerRGBThumbToggle_)
        PrefsAppSys::setShowLayerThumbRGB(sender->isChecked());
    else if (sender == showLayerAlphaThumbToggle_)
        PrefsAppSys::setShowLayerThumbAlpha(sender->isChecked());
}

void M6AppSysPrefsController::resetWarningAlertsUsed()
{
    PrefsAppSys::resetWarningAlerts();
}

// ---------------------------------------------------------------- User Paths

M6UserPathPrefsController::M6UserPathPrefsController(QWidget* parent) : M6PrefsPaneController(QString(), parent)
{
    setIdentity(QStringLiteral("User Paths"), QStringLiteral("User Paths"), QStringLiteral("user-paths-prefs"));
    directoryField_ = new QLineEdit(this);
    directoryField_->setObjectName(QStringLiteral("directoryField"));
    auto* show = new QPushButton(QStringLiteral("Show in File Manager"), this);
    auto* choose = new QPushButton(QStringLiteral("Choose…"), this);
    auto* refresh = new QPushButton(QStringLiteral("Refresh Resources"), this);
    auto* clearRecents = new QPushButton(QStringLiteral("Clear Recent Places"), this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("User folder (resources, templates, plugins):"), this));
    auto* row = new QHBoxLayout;
    row->addWidget(directoryField_, 1);
    row->addWidget(choose);
    layout->addLayout(row);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(show);
    buttons->addWidget(refresh);
    buttons->addWidget(clearRecents);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    layout->addStretch(1);
    connect(directoryField_, &QLineEdit::editingFinished, this, [this] { directoryFieldUpdated(); });
    connect(show, &QPushButton::clicked, this, [this] { resourcesShowInFinderPressed(); });
    connect(choose, &QPushButton::clicked, this, [this] { resourcesChooseNewFolderPressed(); });
    connect(refresh, &QPushButton::clicked, this, [this] { refreshResources(); });
    connect(clearRecents, &QPushButton::clicked, this, [this] { clearRecentPlacesButtonUsed(); });
}

// Unlike the other two panes, this one does not call loadPreferences here; PrefsUserPath::load
// runs only through loadPreferencesForceRestoreDefaults.
void M6UserPathPrefsController::awakeFromNib()
{
    // Shows the folder only: the readers of "UserPath" fall back to the factory folder.
    directoryField_->setText(TheApplication::customUserPath());
}

QStringList M6UserPathPrefsController::paneKeys() const
{
    return PrefsUserPath::keys();
}

void M6UserPathPrefsController::clearPreferences()
{
    PrefsDefaults::clearKeys(PrefsUserPath::keys());
}

void M6UserPathPrefsController::loadPreferencesForceRestoreDefaults(bool force)
{
    directoryField_->setText(PrefsUserPath::load(force));
}

void M6UserPathPrefsController::directoryFieldUpdated()
{
    changeUserPathTo(directoryField_->text());
}

// Typed and picked folders both end here. A non-empty answer from the model replaces the field's
// text; an empty one leaves the field as it is.
void M6UserPathPrefsController::changeUserPathTo(const QString& path)
{
    const QString shown = PrefsUserPath::changeUserPathTo(path);
    if (!shown.isEmpty())
        directoryField_->setText(shown);
}

// Asks TheApplication for the path instead of reading the field. The tilde has to be expanded
// first, because QUrl::fromLocalFile would take "~" as an ordinary folder name.
void M6UserPathPrefsController::resourcesShowInFinderPressed()
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(TheApplication::expandTilde(TheApplication::customUserPath())));
}

// Works like the lock image chooser, with a folder panel, and ends in changeUserPathTo so that a
// picked folder gets the same handling as a typed one.
void M6UserPathPrefsController::resourcesChooseNewFolderPressed()
{
    QFileDialog* panel = openPanel(this, QStringLiteral("Choose the folder where you want to place Mirx's resource folders"),
                                   QFileDialog::Directory);
    QPointer<M6UserPathPrefsController> self(this);
    beginModalSheetWithCompletionHandler(panel, [self, panel](int response) {
        if (!self || response != 1 || panel->selectedFiles().isEmpty())
            return;
        self->changeUserPathTo(panel->selectedFiles().first());
    });
}

void M6UserPathPrefsController::refreshResources()
{
    PrefsUserPath::refreshResources();
}

void M6UserPathPrefsController::clearRecentPlacesButtonUsed()
{
    PrefsUserPath::clearRecentPlaces();
}

// ---------------------------------------------------------------- Project Loading

M6ProjFilesPrefsController::M6ProjFilesPrefsController(QWidget* parent) : M6PrefsPaneController(QString(), parent)
{
    setIdentity(QStringLiteral("Project Loading"), QStringLiteral("Projects"), QStringLiteral("project-files-prefs"));
    triggerPresetOnProjectOpen_ = box(this, "triggerPresetOnProjectOpen", "Trigger the last preset when a project opens");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(triggerPresetOnProjectOpen_);
    layout->addStretch(1);
    connect(triggerPresetOnProjectOpen_, &QCheckBox::clicked, this,
            [this] { buttonUsed(triggerPresetOnProjectOpen_); });
}

void M6ProjFilesPrefsController::awakeFromNib()
{
    loadPreferences();
}

QStringList M6ProjFilesPrefsController::paneKeys() const
{
    return PrefsProjFiles::keys();
}

// The key list comes from the model, as in paneKeys, so a key added there is cleared here without
// a change to the pane.
void M6ProjFilesPrefsController::clearPreferences()
{
    PrefsDefaults::clearKeys(PrefsProjFiles::keys());
}

void M6ProjFilesPrefsController::loadPreferencesForceRestoreDefaults(bool force)
{
    triggerPresetOnProjectOpen_->setChecked(PrefsProjFiles::load(force));
}

// The comparison leaves room for more boxes on the same handler; a sender that is not the known
// box changes nothing.
void M6ProjFilesPrefsController::buttonUsed(QCheckBox* sender)
{
    if (sender == triggerPresetOnProjectOpen_)
        PrefsProjFiles::setTriggerPresetOnOpen(sender->isChecked());
}
