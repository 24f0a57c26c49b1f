/*
 * Keeps a theme pop-up, its buttons and an embedded colour editor in step with the theme store
 * that the pane owns. A pick in the pop-up first passes the unsaved-changes question, then becomes
 * the store's current and last selected title, and is then loaded. The store reports back through
 * three callbacks set in the constructor, which refill the pop-up, refresh the shown editor or
 * fall back to the first theme. In the other direction, redraw notifications that arrive while the
 * pane is active mark the theme as edited. The editors are fetched by tag and only lend their
 * views to the pane.
 */
#include "prefs/M6ThemePrefsController.h"

#include "prefs/models/M6ThemeFile.h"

#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLRunAlertPanel.h"
#include "platform/foundation/UserDefaults.h"
#include "ui/controls/models/RedrawNotifications.h"
#include "ui/controls/models/ThemeColorStore.h"
#include "browser/MBColorManager.h"
#include "browser/MediaBrowserTriggerView.h"
#include "plugins/audioanalysis/AAColorManager.h"
#include "plugins/core/kinds/StickyColorManager.h"
#include "plugins/control-surface/CSColors.h"
#include "plugins/sequencing/DLColorManager.h"
#include "plugins/sequencing/StepSequencerColorManager.h"
#include "plugins/timing/WaveformColorManager.h"
#include "render/fx/panels/ObjectChainColorManager.h"
#include "ui/items/views/SliderColorManager.h"
#include "ui/workspace/inspectors/ButtonColorManager.h"
#include "ui/workspace/inspectors/InspObjectColorManager.h"
#include "ui/workspace/inspectors/LevelViewColorManager.h"
#include "ui/workspace/inspectors/ModularWindowColorManager.h"
#include "plugins/audioanalysis/AAFFTGLView.h"
#include "plugins/core/kinds/StickyPlugin.h"
#include "plugins/sequencing/DataLooper.h"
#include "plugins/sequencing/StepSequencer.h"
#include "plugins/timing/models/PLWaveform.h"
#include "render/fx/panels/ObjectChainObjectView.h"
#include "render/layers/CompositeeQuad.h"
#include "render/layers/CompositeeQuadColorManager.h"
#include "render/layers/panels/CompositeeQuadColorPanel.h"
#include "ui/items/slider/SliderUIObject.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// The title that identifies the factory theme. It always sits at index 0 of the pop-up, and the
// checks for saving and deleting compare against it or against that index.
const QString kStandard = QString::fromLatin1(M6ThemeFile::kStandardThemeTitle);
// Marks that the one-time switch to the factory theme has been done. It is left out of paneKeys()
// and clearPreferences(), so restoring defaults does not trigger the switch again.
const QString kForceSem = QStringLiteral("forceColorThemeUpdateSem");

// Wraps an accessor that returns a reference to a live dictionary. The reader returns a copy, so a
// captured theme does not change with later edits; the writer replaces the whole dictionary. The
// accessor is called on each use, not once here.
M6ThemeFamily storeFamily(const char* key, QVariantMap& (*dict)())
{
    return {QString::fromLatin1(key), [dict] { return dict(); }, [dict](const QVariantMap& d) { dict() = d; }};
}
} // namespace

QList<M6ThemeFamily> M6ThemePrefsController::liveFamilies()
{
    // The first twelve families are plain dictionaries that are replaced as a whole. The slider
    // family goes through its own setter, and the composition quad family is applied colour by
    // colour through its manager.
    QList<M6ThemeFamily> out{
        storeFamily(ThemeColorStore::kButtonColorDict, &ThemeColorStore::buttonColorDict),
        storeFamily(ThemeColorStore::kInspectorObjectColorDict, &ThemeColorStore::inspectorObjectColorDict),
        storeFamily(ThemeColorStore::kWindowColorDict, &ThemeColorStore::windowColorDict),
        storeFamily(ThemeColorStore::kLevelViewColorDict, &ThemeColorStore::levelViewColorDict),
        storeFamily("objectChainColorDict", &ObjectChainObjectView::_objectChainColorDict),
        storeFamily("waveformColorDict", &PLWaveform::_waveformColorDict),
        storeFamily("aaColorDict", &AAFFTGLView::_aaColorDict),
        storeFamily("dlColorDict", &DataLooper::_dlColorDict),
        storeFamily("mediaBinColorDict", &MediaBrowserTriggerView::_mediaBrowserColorDict),
        storeFamily("stickyColorDict", &StickyPlugin::_stickyColorDict),
        storeFamily("stepSequencerColorDict", &StepSequencer::_stepSequencerColorDict),
        storeFamily("controlSurfaceViewColorDict", &ControlSurfaceViewColorManager::_controlSurfaceViewColorDict),
        {QStringLiteral("sliderColorDict"), [] { return SliderUIObject::sliderColorDict(); },
         [](const QVariantMap& d) { SliderUIObject::setSliderColorDict(d); }},
        {QStringLiteral("compQuadColorDict"), [] { return CompositeeQuad::_compQuadColorDict(); },
         [](const QVariantMap& d) {
             const auto manager = CompositeeQuad::_compQuadColorManager();
             // Walks the manager's own keys, so an unknown key in the incoming map is ignored. A
             // key that is absent or holds no colour gives an invalid QColor and keeps the present
             // colour. Equal colours are skipped: a map that differs in one colour leads to one
             // setColorForKey call.
             for (const QString& key : CompositeeQuadColorManager::colorKeys()) {
                 const QColor c = d.value(key).value<QColor>();
                 if (c.isValid() && c != manager->colorForKey(key))
                     manager->setColorForKey(key, c);
             }
         }},
    };
    return out;
}

// Members are initialised in the order the class declares them, so holderView_ must stay declared
// before holderLayout_, which is built on it. The base class gets an empty title here, and
// setIdentity supplies the real one.
M6ThemePrefsController::M6ThemePrefsController(QWidget* parent)
    : M6PrefsPaneController(QString(), parent),
      store_(std::make_unique<M6ThemeStore>(UserDefaults::standardUserDefaults(), M6ThemeStore::standardFolders(), liveFamilies())),
      themePopUp_(new QComboBox(this)), revertButton_(new QPushButton(QStringLiteral("Revert"), this)),
      saveButton_(new QPushButton(QStringLiteral("Save"), this)), saveAsButton_(new QPushButton(QStringLiteral("Save As…"), this)),
      duplicateButton_(new QPushButton(QStringLiteral("Duplicate"), this)),
      importButton_(new QPushButton(QStringLiteral("Import…"), this)), renameButton_(new QPushButton(QStringLiteral("Rename…"), this)),
      deleteButton_(new QPushButton(QStringLiteral("Delete"), this)), editorPopUp_(new QComboBox(this)),
      holderView_(new QWidget(this)), holderLayout_(new QVBoxLayout(holderView_))
{
    setIdentity(QStringLiteral("Themes"), QStringLiteral("Themes"), QStringLiteral("themes-prefs"));
    themePopUp_->setObjectName(QStringLiteral("themePopUpButton"));
    auto* top = new QHBoxLayout;
    top->addWidget(themePopUp_, 1);
    for (QPushButton* b : {duplicateButton_, importButton_, renameButton_, deleteButton_})
        top->addWidget(b);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    for (QPushButton* b : {revertButton_, saveButton_, saveAsButton_})
        bottom->addWidget(b);
    editorPopUp_->setObjectName(QStringLiteral("editorPopUpButton"));
    // The position in this array is the editor's tag. The null at 3 keeps the later tags in place
    // and adds no item, so pop-up index and tag part ways there: "Buttons" is item 3 but carries
    // tag 4. Read the tag from the item data, not from the index.
    const char* const editorTitles[] = {"Inspectors", "Windows", "Object Chains", nullptr, "Buttons", "Sliders",
                                        "Audio Analysis", "Control Surface", "Data Looper", "Media Bin",
                                        "Composition Quad", "Level Views", "Waveforms", "Step Sequencer", "Sticky Notes"};
    for (int tag = 0; tag < int(std::size(editorTitles)); ++tag) {
        if (editorTitles[tag] && hasEditorForTag(tag))
            editorPopUp_->addItem(QString::fromLatin1(editorTitles[tag]), tag);
    }
    holderLayout_->setContentsMargins(0, 0, 0, 0);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(editorPopUp_);
    layout->addWidget(holderView_, 1);
    layout->addLayout(bottom);
    // Connected after the items are added, because the first addItem on an empty combo box selects
    // it and emits currentIndexChanged.
    connect(editorPopUp_, &QComboBox::currentIndexChanged, this, [this] { editorPopUpButtonUsed(); });

    // activated is emitted for the user's picks and not for setCurrentIndex. Refilling the pop-up
    // therefore never loads a theme by itself, and code that wants the load must call
    // themePopUpButtonUsed().
    connect(themePopUp_, &QComboBox::activated, this, [this] { themePopUpButtonUsed(); });
    connect(revertButton_, &QPushButton::clicked, this, [this] { store_->revertCurrentTheme(); });
    connect(saveButton_, &QPushButton::clicked, this, [this] { store_->saveCurrentThemeToDisk(); });
    connect(saveAsButton_, &QPushButton::clicked, this, [this] { saveColorsAsUsed(); });
    connect(duplicateButton_, &QPushButton::clicked, this, [this] { store_->duplicatedCurrentTheme(); });
    connect(importButton_, &QPushButton::clicked, this, [this] { importThemeUsed(); });
    connect(renameButton_, &QPushButton::clicked, this, [this] { renameThemeUsed(); });
    connect(deleteButton_, &QPushButton::clicked, this, [this] { deleteCurrentThemeUsed(); });

    // The callbacks capture this without a guard, which holds because the pane owns the store.
    store_->onTitlesChanged = [this] { populateThemePopUpButton(); };
    // Runs after the store has applied colours: the open editor still shows the old ones until it
    // is told to read them again.
    store_->onApplied = [this] {
        if (shownEditor_)
            shownEditor_->pushColorsToUI();
        updateEditorEnabledStates();
    };
    // Setting the index alone emits no activated signal, so the pick is carried out by hand.
    store_->onSelectFirstTheme = [this] {
        themePopUp_->setCurrentIndex(0);
        themePopUpButtonUsed();
    };
    // Redraws posted by the colour editors while the pane shows are unsaved edits.
    for (const char* name : RedrawNotifications::kThemeAppliedOrder) {
        observers_.emplace_back(NotificationCenter::defaultCenter().addMainThreadObserver(
            QString::fromLatin1(name), nullptr, [this](const PLNotification&) {
                // Both conditions matter: the store raises its flag for redraws that are not
                // edits, and a redraw posted while another pane is active has nothing to do with
                // this editor. Without them a theme could count as edited when nobody touched it.
                if (!store_->ignoreColorChangeNotifications() && paneIsActive()) {
                    store_->setEditorDirtyState(true);
                    updateEditorEnabledStates();
                }
            }));
    }
}

M6ThemePrefsController::~M6ThemePrefsController()
{
    // The editors own their views: hand the shown one back before the holder goes.
    if (shownEditor_ && shownEditor_->view()) {
        shownEditor_->view()->hide();
        // A QWidget deletes its children, so a view left in the holder would die with the pane
        // while its editor still pointed to it. Editors shown earlier were already detached when
        // the choice changed.
        shownEditor_->view()->setParent(nullptr);
    }
}

// Accepts 0 to 14 except 3: 14 passes, while 3, 15 and -1 do not. A new editor needs this range,
// the title array in the constructor and the switch below changed together.
bool M6ThemePrefsController::hasEditorForTag(int tag)
{
    return tag >= 0 && tag <= 14 && tag != 3;
}

ColorManagerProtocol* M6ThemePrefsController::colorManagerForTag(int tag)
{
    // Also catches the -1 that editorPopUpButtonUsed() passes when no item is selected.
    if (!hasEditorForTag(tag))
        return nullptr;
    switch (tag) {
    case 0: return InspectorObjectColorManager::mainInstance();
    case 1: return ModularWindowColorManager::mainInstance();
    case 2: return ObjectChainColorManager::mainInstance();
    case 4: return ButtonColorManager::mainInstance();
    case 5: return SliderColorManager::mainInstance();
    case 6: return AAColorManager::mainInstance();
    case 7: return ControlSurfaceViewColorManager::_controlSurfaceViewColorManager();
    case 8: return DLColorManager::mainInstance();
    case 9: return MBColorManager::mainInstance();
    case 10: return CompositeeQuadColorPanel::mainInstance();
    case 11: return LevelViewColorManager::mainInstance();
    case 12: return WaveformColorManager::mainInstance();
    case 13: return StepSequencer::_stepSequencerColorManager();
    case 14: return StickyPlugin::_stickyColorManager();
    default: return nullptr;   // 3 and the families without an editor
    }
}

void M6ThemePrefsController::showEvent(QShowEvent* event)
{
    M6PrefsPaneController::showEvent(event);
    // Qt marks a widget visible before it delivers the show event, so the isVisible() test in
    // editorPopUpButtonUsed() now succeeds and the postponed choice is carried out.
    if (editorPending_)
        editorPopUpButtonUsed();
}

void M6ThemePrefsController::editorPopUpButtonUsed()
{
    // Each editor is a panel of many controls: launch makes this pane, but not them.
    editorPending_ = !isVisible();
    if (editorPending_)
        return;
    // The old view is detached before the new editor is looked up, so the holder has at most one
    // view, and choosing the same editor again simply puts its view back.
    if (shownEditor_ && shownEditor_->view()) {
        holderLayout_->removeWidget(shownEditor_->view());
        shownEditor_->view()->hide();
        shownEditor_->view()->setParent(nullptr);
    }
    shownEditor_ = colorManagerForTag(editorPopUp_->currentData().isValid() ? editorPopUp_->currentData().toInt() : -1);
    // An editor without a view leaves the holder empty. shownEditor_ may then be set with no view,
    // which is why the other uses test both.
    if (!shownEditor_ || !shownEditor_->view())
        return;
    holderLayout_->addWidget(shownEditor_->view());
    // The view was hidden when it last left the holder, so adding it to the layout is not enough
    // to make it appear.
    shownEditor_->view()->show();
    shownEditor_->pushColorsToUI();
}

void M6ThemePrefsController::awakeFromNib()
{
    loadPreferences();
    // Index 0 is normally selected already, in which case this emits no signal; the explicit call
    // below makes sure the choice is handled or marked as pending.
    editorPopUp_->setCurrentIndex(0);
    editorPopUpButtonUsed();
}

QStringList M6ThemePrefsController::paneKeys() const
{
    return {QStringLiteral("colors"), QStringLiteral("colorTheme")};
}

// Clears the two stored settings only. The store, the pop-up and the colours on screen stay as
// they are until a load follows.
void M6ThemePrefsController::clearPreferences()
{
    UserDefaults& d = UserDefaults::standardUserDefaults();
    d.removeObjectForKey(QStringLiteral("colors"));
    d.removeObjectForKey(QStringLiteral("colorTheme"));
    d.synchronize();
}

void M6ThemePrefsController::loadPreferencesForceRestoreDefaults(bool force)
{
    UserDefaults& d = UserDefaults::standardUserDefaults();
    // A missing flag, 0 or a negative number all force the factory theme once. With no flag and
    // "colorTheme" naming a user theme, the first load ignores that name and stores 1; the next
    // load finds 1 and honours the stored title.
    if (!d.objectForKey(kForceSem).isValid() || d.objectForKey(kForceSem).toLongLong() <= 0) {
        d.setInteger(1, kForceSem);
        force = true;
    }
    const QString stored = d.stringForKey(QStringLiteral("colorTheme"));
    if (!force && !stored.isEmpty()) {
        PLLog("\t\tshould be selecting theme %s", qPrintable(stored));
        // Must come before the refill, since populateThemePopUpButton() picks the item that
        // matches the last selected title. Unlike the forced path, this one does not call
        // loadThemeWithTitle.
        store_->updateLastSelectedThemeTitleTo(stored);
        store_->selectTitle(stored);
        populateThemePopUpButton();
        return;
    }
    store_->selectTitle(kStandard);
    populateThemePopUpButton();
    // The refill may have selected another theme, because it follows the last selected title, so
    // index 0 is set again and then treated like a pick by the user, including the unsaved-changes
    // question.
    themePopUp_->setCurrentIndex(0);
    themePopUpButtonUsed();
    store_->updateLastSelectedThemeTitleToCurrent();
}

void M6ThemePrefsController::populateThemePopUpButton()
{
    themePopUp_->clear();
    themePopUp_->addItem(kStandard);
    // The separator counts as an item, so other themes start at index 2. With user themes "Blue"
    // and "Red" the items are factory 0, separator 1, "Blue" 2 and "Red" 3.
    themePopUp_->insertSeparator(1);
    for (const QString& title : store_->allThemeTitles()) {
        if (title != kStandard)
            themePopUp_->addItem(title);
    }
    // A last selected title that is no longer listed gives -1: the pop-up then shows nothing, the
    // store keeps its title, and updateEditorEnabledStates() treats the state like the factory
    // theme.
    const int at = themePopUp_->findText(store_->lastSelectedThemeTitle(), Qt::MatchExactly);
    themePopUp_->setCurrentIndex(at);
    if (at >= 0)
        store_->selectTitle(store_->lastSelectedThemeTitle());
    updateEditorEnabledStates();
}

void M6ThemePrefsController::themePopUpButtonUsed()
{
    const QString title = themePopUp_->currentText();
    if (title.isEmpty())
        return;
    // When the question was asked, the call has already loaded the new theme or decided not to, so
    // this method must not load it a second time. The completion runs before the call returns.
    const bool asked = showSaveChangesAlertIfNeededSelectNewTitleWhenDone(title, [this](int response) {
        if (response == kAlertThirdButton)
            populateThemePopUpButton();   // the previous theme shows selected again
    });
    if (asked)
        return;
    store_->selectTitle(title);
    store_->updateLastSelectedThemeTitleTo(title);
    store_->loadThemeWithTitle(title);
    updateEditorEnabledStates();
}

bool M6ThemePrefsController::showUnsavedChangesAlertIfNeededWithCompletionHandler(AlertCompletion completion)
{
    // Tested before the call below so that, with no edits, the store's one-time skip is not used
    // up. The empty title passed on means that no theme is loaded after the answer.
    if (!store_->editorDirtyState())
        return false;
    return showSaveChangesAlertIfNeededSelectNewTitleWhenDone(QString(), std::move(completion));
}

bool M6ThemePrefsController::showSaveChangesAlertIfNeededSelectNewTitleWhenDone(const QString& newTitle, AlertCompletion completion)
{
    // Works for one call: the flag is cleared as it is read. The caller gets false, as if there
    // were no edits, and the completion is not called.
    if (store_->skipNextSaveChangesAlert()) {
        store_->setSkipNextSaveChangesAlert(false);
        return false;
    }
    if (!store_->editorDirtyState())
        return false;
    // Taken from the last selected title, because the pop-up may already show the theme the user
    // wants to go to.
    const QString current = store_->lastSelectedThemeTitle();
    const bool factory = current == kStandard;
    const int response = PLRunAlertPanel(QStringLiteral("Unsaved Changes"),
                                         QStringLiteral("There are unsaved changes to the theme “%1”.").arg(current),
                                         factory ? QStringLiteral("Save As…") : QStringLiteral("Save"),
                                         QStringLiteral("Don't Save"), QStringLiteral("Review Changes"));
    auto loadNew = [&] {
        if (newTitle.isEmpty())
            return;
        store_->selectTitle(newTitle);
        store_->updateLastSelectedThemeTitleTo(newTitle);
        populateThemePopUpButton();
        store_->loadThemeWithTitle(newTitle);
    };
    // The default answer stands for staying with the present theme. It also covers Save As on the
    // factory theme: the colours go to the new title, the requested theme is not loaded, and the
    // caller is told the switch did not happen.
    int passOn = kAlertThirdButton;
    if (response == kAlertSecondButton) {
        loadNew();
        passOn = kAlertSecondButton;
    } else if (response == kAlertFirstButton && factory) {
        saveColorsAsUsed();
    } else if (response == kAlertFirstButton) {
        // The store writes its current theme, so the edited one is made current first. Writing
        // must also precede loadNew(), which replaces the live colours with those of the new
        // theme.
        store_->selectTitle(current);
        store_->writeCurrentThemeToDiskAtPath(store_->pathForThemeTitled(current));
        loadNew();
        passOn = kAlertFirstButton;
    }
    updateEditorEnabledStates();
    if (completion)
        completion(passOn);
    return true;
}

void M6ThemePrefsController::saveColorsAsUsed(const QString& given)
{
    QString title = given;
    // Null, the default argument, means ask; an empty but non-null string counts as given and goes
    // to the store without a dialog. Cancelling the dialog changes nothing.
    if (title.isNull()) {
        bool ok = false;
        title = QInputDialog::getText(this, QStringLiteral("Save Theme As"), QStringLiteral("Theme title:"), QLineEdit::Normal,
                                      store_->uniqueTitleForString(store_->currentTitle()), &ok);
        if (!ok)
            return;
    }
    store_->saveCurrentThemeToDiskAs(title);
}

void M6ThemePrefsController::renameThemeUsed(const QString& given)
{
    QString title = given;
    // Same rule as in saveColorsAsUsed: only a null title opens the dialog, here filled with the
    // present title and not with a unique variant.
    if (title.isNull()) {
        bool ok = false;
        title = QInputDialog::getText(this, QStringLiteral("Rename Theme"), QStringLiteral("New title:"), QLineEdit::Normal,
                                      store_->currentTitle(), &ok);
        if (!ok)
            return;
    }
    store_->renameCurrentThemeToTitle(title);
}

void M6ThemePrefsController::importThemeUsed(const QStringList& given)
{
    // Cancelling the file dialog gives an empty list, so the loop does nothing, no alert appears
    // and the method ends at the check for an imported title.
    const QStringList paths = given.isEmpty() ? QFileDialog::getOpenFileNames(this, QStringLiteral("Import Theme"), QString(),
                                                                             QStringLiteral("Themes (*.mirxcolors)"))
                                              : given;
    QString last;
    QStringList refused;
    for (const QString& path : paths) {
        // A refused file does not stop the rest. With three files of which the second is refused,
        // the alert names that one and the third becomes the current theme. The reason is read at
        // once, since the store keeps just the last one.
        if (!store_->importThemeFromPath(path)) {
            refused.append(QStringLiteral("“%1” was not imported. %2").arg(QFileInfo(path).fileName(), store_->lastImportRefusal()));
            continue;
        }
        last = store_->lastImportedTitle();
        PLLog("\t\timported theme file %s from %s", qPrintable(last), qPrintable(path));
    }
    if (!refused.isEmpty())
        PLRunAlertPanel(refused.size() == 1 ? QStringLiteral("Theme Not Imported") : QStringLiteral("Themes Not Imported"),
                        refused.join(QLatin1Char('\n')), QStringLiteral("OK"));
    if (last.isEmpty())
        return;
    // Both titles are set before the refill, which selects by the last selected title; the colours
    // are loaded last.
    store_->selectTitle(last);
    store_->updateLastSelectedThemeTitleTo(last);
    populateThemePopUpButton();
    store_->loadThemeWithTitle(last);
}

void M6ThemePrefsController::deleteCurrentThemeUsed()
{
    const QString title = store_->currentTitle();
    // An index of 0 or below covers the factory theme and an empty selection; the title is tested
    // too, in case the store and the pop-up disagree.
    if (themePopUp_->currentIndex() <= 0 || title.isEmpty() || title == kStandard) {
        PLLog("\t\tcan not delete standard theme");
        return;
    }
    if (PLRunAlertPanel(QStringLiteral("Delete Theme?"), QStringLiteral("“%1” will be moved to the trash.").arg(title),
                        QStringLiteral("Confirm"), QStringLiteral("Cancel"))
        != kAlertFirstButton)
        return;
    store_->deleteCurrentTheme();
    updateEditorEnabledStates();
}

void M6ThemePrefsController::updateEditorEnabledStates()
{
    const bool dirty = store_->editorDirtyState();
    // Index -1, no selection, counts as factory here. With edits on the factory theme, Revert and
    // Save As are on while Save, Rename and Delete are off, so the edits can be kept only under a
    // new title.
    const bool factory = themePopUp_->currentIndex() <= 0;
    revertButton_->setEnabled(dirty);
    saveButton_->setEnabled(dirty && !factory);
    saveAsButton_->setEnabled(true);
    renameButton_->setEnabled(!factory);
    deleteButton_->setEnabled(!factory);
}
