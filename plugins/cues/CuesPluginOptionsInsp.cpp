/*
 * Builds the four-tab settings panel for the inspected cue list and moves values between its
 * controls and the engine. Each action finds the engine anew through the first inspected options
 * object, so nothing about the list is cached here and a handler does nothing once the list is
 * gone. Data flows two ways: refresh() copies the engine into the controls, and the action
 * handlers copy a used control back. The refreshing_ flag makes the pop-up and check box handlers
 * return while refresh() runs. awakeFromNib() has to build the panel before refresh() can show
 * anything. CSV export and import run through one shared file sheet that remembers its folder.
 */
#include "plugins/cues/CuesPluginOptionsInsp.h"

#include "app/services/ModalVisibility.h"
#include "control/routing/panels/CellInspSupport.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLRunAlertPanel.h"
#include "platform/foundation/UserDefaults.h"
#include "plugins/cues/CueValueDataSourceInsp.h"
#include "plugins/cues/CuesInspRules.h"
#include "plugins/cues/CuesPluginOptions.h"
#include "plugins/cues/CuesPluginOptionsInspTables.h"
#include "plugins/cues/models/CueListCSV.h"
#include "plugins/cues/models/CueTimeTexts.h"
#include "plugins/cues/models/CuesEngine.h"
#include "ui/controls/ViewAdditions.h"
#include "ui/controls/models/PopUpButtonUIObjectProtocol.h"
#include "ui/controls/views/PLTimecodeField.h"
#include "ui/workspace/InspObjectView.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QVBoxLayout>

#include <cmath>

namespace {
// Snapshot of the engine's time base for the cue time text functions. Showing and parsing both go
// through it, so typed text is read under the same mode, rate and meter as the text on display.
CueTimeSettings timeSettingsOf(const CuesEngine& e)
{
    CueTimeSettings s;
    s.timeSignatureMode = int(e.timeSignatureMode());
    s.displayFPS = e.displayFPS();
    s.beatsPerMeasure = e.clockBeatsPerMeasure();
    s.divisions = e.clockDivisions();
    s.syncSourceMode = int(e.timeCodeClockReceiverMode());
    return s;
}
// A typed number, or none for text that reads as no number.
std::optional<double> typedNumber(const PLNSTextField* field)
{
    // A null field gives no number too, so the caller has one case to test.
    return field ? CellInsp::numberForTypedText(field->stringValue()) : std::nullopt;
}
} // namespace

CuesPluginOptionsInspector::CuesPluginOptionsInspector() : InspectorObject(QStringLiteral("Cues Inspector"))
{
    setWorkspaceInspector(true);
}

CuesPluginOptionsInspector::~CuesPluginOptionsInspector()
{
    // With no application object left, as in static teardown after main(), the view is let go
    // first, so prepareToBeDeleted() runs without one.
    if (!QCoreApplication::instance())
        setObjectView(nullptr);
    prepareToBeDeleted();
}

// Null in three cases: nothing is inspected, the inspected object is no CuesPluginOptions, or the
// plugin behind its weak pointer has been destroyed. Callers must test the result.
std::shared_ptr<CuesOptionsHost> CuesPluginOptionsInspector::plugin() const
{
    const auto options = std::dynamic_pointer_cast<CuesPluginOptions>(firstInspectedObject());
    return options ? options->plugin() : nullptr;
}

std::shared_ptr<CuesEngine> CuesPluginOptionsInspector::_engine() const
{
    // The returned pointer shares ownership, so a handler that keeps it in a local can use the
    // engine to its end even if the plugin is deleted meanwhile.
    const auto p = plugin();
    return p ? p->cuesEngine() : nullptr;
}

void CuesPluginOptionsInspector::awakeFromNib()
{
    // Builds once, and only where widgets may exist: on the main thread under a QApplication. A
    // call that returns here leaves objectView() unset, so a later call under the right conditions
    // still builds the panel.
    if (objectView() || !isMainThread() || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    auto* panel = new InspObjectView;
    panel->setInspector(this);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(4, 20, 4, 4);
    // Every action holds the inspector through this weak pointer, so a control does not keep it
    // alive. sharedInspector() must already give this object: from a null result the pointer would
    // be empty and all actions would silently do nothing.
    std::weak_ptr<CuesPluginOptionsInspector> weak = std::static_pointer_cast<CuesPluginOptionsInspector>(sharedInspector());
    // Wraps a member action for a control. The returned function takes any arguments and drops
    // them, so it fits the action signature of both pop-ups and buttons. The strong self captured
    // for runOnMain keeps the inspector alive until fn has run.
    auto onMain = [weak](auto fn) {
        return [weak, fn](auto&&...) {
            if (const auto self = weak.lock())
                runOnMain([self, fn] { fn(*self); }, true);
        };
    };

    tabView_ = new PLNSTabView(panel);
    tabView_->setObjectName(QStringLiteral("tabView"));
    // Both controllers are owned here and keep to this inspector by reference; they are made first
    // because their pages become the first two tabs.
    dsController_ = std::make_unique<CuesPluginOptionsInspectorDSController>(*this);
    navController_ = std::make_unique<CuesPluginOptionsInspectorNavController>(*this);
    // The order of the addTabViewItem calls is the tab index that tabViewElementChanged() switches
    // on: data sources 0, remote 1, time 2, options 3. A page put in between would shift those
    // cases.
    tabView_->addTabViewItem(dsController_->page(), QStringLiteral("Data Sources"), QStringLiteral("ds"));
    tabView_->addTabViewItem(navController_->page(), QStringLiteral("Remote"), QStringLiteral("nav"));

    auto* timePage = new QWidget;
    auto* timeGrid = new QGridLayout(timePage);
    auto* optionsPage = new QWidget;
    auto* optionsGrid = new QGridLayout(optionsPage);
    // The item order given here matters: the selected index is itself the value exchanged with the
    // engine, with no table in between.
    auto popUp = [&](QWidget* page, const char* name, const QStringList& items, auto action) {
        auto* p = new PLPopUpButton(page);
        p->setObjectName(QString::fromLatin1(name));
        p->addItemsWithTitles(items);
        p->setPreventClickInspect(true);
        p->setAction(onMain(action));
        return p;
    };
    auto field = [&](QWidget* page, const char* name) {
        auto* f = new PLNSTextField(page);
        f->setObjectName(QString::fromLatin1(name));
        f->setAction([weak](PLNSTextField* sender) {
            if (const auto self = weak.lock())
                self->textFieldUsed(sender);
        });
        return f;
    };
    // The start time and sync offset are typed as timecode when the list counts in timecode.
    auto timecodeField = [&](QWidget* page, const char* name) {
        // Starts as a plain text field; updateTimeSignatureTextFields() turns timecode entry on or
        // off for the engine's mode and sets the frame rate.
        auto* f = new PLTimecodeField(page);
        f->setObjectName(QString::fromLatin1(name));
        f->setTimecodeEnabled(false);
        f->setAction([weak](PLNSTextField* sender) {
            if (const auto self = weak.lock())
                self->textFieldUsed(sender);
        });
        return f;
    };
    auto check = [&](QWidget* page, const QString& title, const char* name) {
        auto* box = new QCheckBox(title, page);
        box->setObjectName(QString::fromLatin1(name));
        // clicked comes from a click and not from setChecked(), so refresh() can set the boxes
        // without calling checkBoxUsed(). The box is also the connection's context, so the
        // captured pointer cannot outlive it.
        QObject::connect(box, &QCheckBox::clicked, box, [weak, box] {
            if (const auto self = weak.lock())
                self->checkBoxUsed(box);
        });
        return box;
    };
    // The label is placed at row and the last control of the line at row++, so the increment
    // closes the line. Time Mode takes row 0, Sync To 1, the two check boxes 2, Start Time 3, Sync
    // Offset 4, and the rate and clock fields 5 and 6.
    int row = 0;
    // Engine values by position: Index 0, Beats 1, Measures 2, Seconds 3, SMPTE 4. Reordering the
    // titles would make each one select another mode.
    timeSignatureModeButton_ = popUp(timePage, "timeSignatureModeButton",
                                     {QStringLiteral("Index"), QStringLiteral("Beats"), QStringLiteral("Measures"),
                                      QStringLiteral("Seconds"), QStringLiteral("SMPTE")},
                                     [](CuesPluginOptionsInspector& s) { s.timeSignatureModeButtonUsed(); });
    timeGrid->addWidget(new QLabel(QStringLiteral("Time Mode"), timePage), row, 0);
    timeGrid->addWidget(timeSignatureModeButton_, row++, 1, 1, 2);
    timeSyncPickerPUB_ = new PLPopUpButton(timePage);
    timeSyncPickerPUB_->setObjectName(QStringLiteral("timeSyncPickerPUB"));
    timeSyncPickerPUB_->setPreventClickInspect(true);
    timeSyncPickerPUB_->deleteLocalPopUpButtonUIObject();   // it shows the plugin's picker
    timeGrid->addWidget(new QLabel(QStringLiteral("Sync To"), timePage), row, 0);
    timeGrid->addWidget(timeSyncPickerPUB_, row++, 1, 1, 2);
    slaveToSyncButton_ = check(timePage, QStringLiteral("Follow Sync"), "slaveToSyncButton");
    resumeOnDropoutButton_ = check(timePage, QStringLiteral("Resume On Dropout"), "resumeOnDropoutButton");
    timeGrid->addWidget(slaveToSyncButton_, row, 0);
    timeGrid->addWidget(resumeOnDropoutButton_, row++, 1, 1, 2);
    startTimeField_ = timecodeField(timePage, "startTimeField");
    timeGrid->addWidget(new QLabel(QStringLiteral("Start Time"), timePage), row, 0);
    timeGrid->addWidget(startTimeField_, row++, 1, 1, 2);
    syncOffsetField_ = timecodeField(timePage, "syncOffsetField");
    timeGrid->addWidget(new QLabel(QStringLiteral("Sync Offset"), timePage), row, 0);
    timeGrid->addWidget(syncOffsetField_, row++, 1, 1, 2);
    displayFPSField_ = field(timePage, "displayFPSField");
    defaultBPMField_ = field(timePage, "defaultBPMField");
    clockBeatsPerMeasureField_ = field(timePage, "clockBeatsPerMeasureField");
    clockDivisionsField_ = field(timePage, "clockDivisionsField");
    signatureUnitsField_ = new QLabel(timePage);
    signatureUnitsField_->setObjectName(QStringLiteral("signatureUnitsField"));
    timeGrid->addWidget(displayFPSField_, row, 0);
    timeGrid->addWidget(defaultBPMField_, row, 1);
    timeGrid->addWidget(signatureUnitsField_, row++, 2);
    timeGrid->addWidget(clockBeatsPerMeasureField_, row, 0);
    timeGrid->addWidget(clockDivisionsField_, row++, 1);
    // row is now 7, one past the last used line; the stretch there takes the spare height and
    // keeps the controls at the top.
    timeGrid->setRowStretch(row, 1);

    row = 0;
    displayModeButton_ = popUp(optionsPage, "displayModeButton",
                               {QStringLiteral("Time"), QStringLiteral("Current Cue"), QStringLiteral("Since Current"),
                                QStringLiteral("Next Cue"), QStringLiteral("To Next"), QStringLiteral("To End")},
                               [](CuesPluginOptionsInspector& s) { s.displayModeButtonUsed(); });
    optionsGrid->addWidget(new QLabel(QStringLiteral("Display"), optionsPage), row, 0);
    optionsGrid->addWidget(displayModeButton_, row++, 1);
    clipDisplayPUB_ = popUp(optionsPage, "clipDisplayPUB", {QStringLiteral("File Name"), QStringLiteral("Thumbnail")},
                            [](CuesPluginOptionsInspector& s) { s.clipDisplayPUBUsed(); });
    optionsGrid->addWidget(new QLabel(QStringLiteral("Clips"), optionsPage), row, 0);
    optionsGrid->addWidget(clipDisplayPUB_, row++, 1);
    loopPlaybackButton_ = check(optionsPage, QStringLiteral("Loop"), "loopPlaybackButton");
    autoMarksButton_ = check(optionsPage, QStringLiteral("Slider Marks"), "autoMarksButton");
    autoFollowButton_ = check(optionsPage, QStringLiteral("Follow Time"), "autoFollowButton");
    autoPauseButton_ = check(optionsPage, QStringLiteral("Pause At Cues"), "autoPauseButton");
    preloadMediaButton_ = check(optionsPage, QStringLiteral("Preload Media"), "preloadMediaButton");
    publishRGBAButton_ = check(optionsPage, QStringLiteral("Publish RGBA"), "publishRGBAButton");
    publishHSVAButton_ = check(optionsPage, QStringLiteral("Publish HSVA"), "publishHSVAButton");
    // Seven boxes fill rows 2 to 8, each across both columns, which leaves row 9 for the two CSV
    // buttons.
    for (QCheckBox* box : {loopPlaybackButton_.data(), autoMarksButton_.data(), autoFollowButton_.data(), autoPauseButton_.data(),
                           preloadMediaButton_.data(), publishRGBAButton_.data(), publishHSVAButton_.data()})
        optionsGrid->addWidget(box, row++, 0, 1, 2);
    exportButton_ = new PLButton(optionsPage);
    exportButton_->setObjectName(QStringLiteral("exportToCSVButton"));
    exportButton_->setTitle(QStringLiteral("Export CSV"));
    exportButton_->setPreventClickInspect(true);
    exportButton_->setAction(onMain([](CuesPluginOptionsInspector& s) { s.exportToCSVButtonUsed(); }));
    mergeButton_ = new PLButton(optionsPage);
    mergeButton_->setObjectName(QStringLiteral("mergeWithCSVButton"));
    mergeButton_->setTitle(QStringLiteral("Import CSV"));
    mergeButton_->setPreventClickInspect(true);
    mergeButton_->setAction(onMain([](CuesPluginOptionsInspector& s) { s.mergeWithCSVButtonUsed(); }));
    optionsGrid->addWidget(exportButton_, row, 0);
    optionsGrid->addWidget(mergeButton_, row++, 1);
    optionsGrid->setRowStretch(row, 1);

    tabView_->addTabViewItem(timePage, QStringLiteral("Time"), QStringLiteral("time"));
    tabView_->addTabViewItem(optionsPage, QStringLiteral("Options"), QStringLiteral("options"));
    tabView_->setPreventClickInspect(true);
    // Set after all four pages are in, so that adding them cannot run tabViewElementChanged() on a
    // half-built panel.
    tabView_->setAction([weak](PLNSTabView*) {
        if (const auto self = weak.lock())
            self->tabViewElementChanged();
    });
    layout->addWidget(tabView_);
    loadTemplateView_ = new PLPluginInspectorLoadTemplateView(panel);
    loadTemplateView_->setClassName(QStringLiteral("CuesPlugin"));
    layout->addWidget(loadTemplateView_);
    panel->resize(340, 420);
    // Last step on purpose: a set objectView() is what the guard at the top takes as "already
    // built", so it must not be seen before every control exists.
    setObjectView(panel);
}

void CuesPluginOptionsInspector::_objectInspectedChanged(const std::shared_ptr<MirxObject>& object, bool inspected)
{
    // Mirrors the inspection state into the options object's own atomic flag, which its
    // inspected() reads. Objects of another type are passed over.
    if (const auto o = std::dynamic_pointer_cast<CuesPluginOptions>(object))
        o->setInspected(inspected);
}

// Copies the engine's settings into the controls. A deleted inspector answers false; without an
// engine or a built panel the answer is the base class's and the controls keep what they showed.
bool CuesPluginOptionsInspector::refresh()
{
    if (deleted())
        return false;
    const bool answer = InspectorObject::refresh();
    const auto e = _engine();
    if (!e || !tabView_)
        return answer;
    // From here to the reset below, a pop-up or check box action set off by these assignments
    // returns early instead of writing the shown value back to the engine.
    refreshing_ = true;
    if (objectView())
        objectView()->setRightJustifiedTitle(QStringLiteral("(%1)").arg(e->pluginName()));
    if (dsController_)
        dsController_->reloadTable();
    // colorMode is a bit mask: bit 1 is RGBA and bit 2 is HSVA, so 0 clears both boxes, 2 ticks
    // HSVA alone and 3 ticks both.
    publishRGBAButton_->setChecked(e->colorMode() & 1);
    publishHSVAButton_->setChecked(e->colorMode() & 2);
    clipDisplayPUB_->selectItemAtIndex(e->clipDisplayMode(), false);
    displayModeButton_->selectItemAtIndex(e->timeDisplayMode(), false);
    preloadMediaButton_->setChecked(e->preloadMedia());
    defaultBPMField_->setStringValue(QString::asprintf("%.02f", e->clockBPM()));
    clockBeatsPerMeasureField_->setStringValue(QString::asprintf("%d", int(e->clockBeatsPerMeasure())));
    clockDivisionsField_->setStringValue(QString::asprintf("%d", int(e->clockDivisions())));
    // First the visibility, frame rate and timecode mode of the fields, then the texts: the start
    // time and offset strings are written for the mode and rate set here.
    updateTimeSignatureTextFields();
    updateTimeTextFields();
    // Only loop mode 2 ticks the box; any other value shows as off. checkBoxUsed() writes 2 for on
    // and 1 for off.
    loopPlaybackButton_->setChecked(e->loopMode() == 2);
    autoMarksButton_->setChecked(e->autoSliderMarks());
    autoFollowButton_->setChecked(e->autoFollowTime());
    autoPauseButton_->setChecked(e->autoPauseAtCues());
    slaveToSyncButton_->setChecked(e->slaveToSync());
    timeSignatureModeButton_->selectItemAtIndex(e->timeSignatureMode(), false);
    // The pop-up's own item was deleted in awakeFromNib(), so it depends on this call for its
    // content. It is repeated on each refresh because another plugin, with another picker, may be
    // inspected by now.
    if (const auto p = plugin())
        if (const auto picker = p->timeSyncPickerItem())
            picker->addView(timeSyncPickerPUB_);
    displayFPSField_->setStringValue(QString::number(e->displayFPS()));
    // Reset before the tab is re-applied, so the flag covers only the control assignments.
    refreshing_ = false;
    // Never cleared here: once set, every refresh re-applies the selected tab.
    if (tablesNeedRefresh_.load())
        tabViewElementChanged();
    return answer;
}

// Lets only the shown tab have its detail inspector open: index -1 closes the other kind, and the
// time and options tabs close both. On the two table tabs the table's selection is inspected again
// and the rows are reloaded.
void CuesPluginOptionsInspector::tabViewElementChanged()
{
    const auto p = plugin();
    if (!p || !tabView_)
        return;
    switch (tabView_->indexOfSelectedTabViewItem()) {
    case 0:
        p->inspectNavReceiverAtIndex(-1);
        dsController_->pushTableSelectionToInspector();
        dsController_->reloadTable();
        break;
    case 1:
        p->inspectCueValueDataSourceAtIndex(-1);
        navController_->pushTableSelectionToInspector();
        navController_->reloadTable();
        break;
    default:
        p->inspectCueValueDataSourceAtIndex(-1);
        p->inspectNavReceiverAtIndex(-1);
        break;
    }
}

void CuesPluginOptionsInspector::updateTimeSignatureTextFields()
{
    const auto e = _engine();
    if (!e || !displayFPSField_)
        return;
    // The rules need the sync source as well as the time mode, since both go into which fields are
    // shown, which can be edited and which take timecode.
    const CuesInspRules::TimeFields f = CuesInspRules::timeFields(e->timeSignatureMode(), e->timeCodeClockReceiverMode());
    displayFPSField_->setVisible(f.displayFPSShown);
    for (PLNSTextField* clock : {defaultBPMField_.data(), clockBeatsPerMeasureField_.data(), clockDivisionsField_.data()}) {
        clock->setVisible(f.clockFieldsShown);
        clock->setEnabled(f.clockFieldsEditable);
        clock->setReadOnly(!f.clockFieldsEditable);
    }
    signatureUnitsField_->setVisible(f.unitsShown);
    signatureUnitsField_->setText(f.unitsText);
    const double fps = e->displayFPS();
    // The members are declared as plain text fields, so the cast reaches the timecode settings; a
    // field of another class would simply be skipped. The offset shows its sign because it can run
    // either way, while the start time gets no such setting.
    if (auto* offset = qobject_cast<PLTimecodeField*>(syncOffsetField_.data())) {
        offset->setShowsSign(true);
        offset->setFps(fps);
        offset->setTimecodeEnabled(f.syncOffsetAsTimecode);
    }
    if (auto* start = qobject_cast<PLTimecodeField*>(startTimeField_.data())) {
        start->setFps(fps);
        start->setTimecodeEnabled(f.startTimeAsTimecode);
    }
}

// Writes both texts from the engine's values. After an edit this also replaces what was typed:
// accepted input comes back in the standard form, and unreadable input gives way to the value
// still in force.
void CuesPluginOptionsInspector::updateTimeTextFields()
{
    const auto e = _engine();
    if (!e || !startTimeField_)
        return;
    const CueTimeSettings s = timeSettingsOf(*e);
    syncOffsetField_->setStringValue(cueSyncOffsetDisplayString(s, e->syncOffset()));
    startTimeField_->setStringValue(cueStartTimeDisplayString(s, e->startTime()));
}

void CuesPluginOptionsInspector::setTablesNeedRefresh(bool needs)
{
    // The flag is stored before the refresh is requested, so the refresh that follows finds it
    // set. Passing false only clears the flag and requests nothing.
    tablesNeedRefresh_.store(needs);
    if (needs)
        setNeedsRefresh(true);
}

void CuesPluginOptionsInspector::inspectThisObject(const std::shared_ptr<MirxObject>& object)
{
    if (!object || deleted())
        return;
    InspectorObject::inspectThisObject(object);
}

void CuesPluginOptionsInspector::inspectThisObjectToo(const std::shared_ptr<MirxObject>& object)
{
    if (!object || deleted())
        return;
    InspectorObject::inspectThisObject(object);   // one cue list at a time
}

void CuesPluginOptionsInspector::uninspectThisObject(const std::shared_ptr<MirxObject>& object)
{
    if (!object || deleted())
        return;
    InspectorObject::uninspectThisObject(object);
    // The data source inspectors show parts of a cue list, so they close along with it. The call
    // closes all of them, whichever object was given.
    CueValueDataSourceInspector::uninspectAllDataSources();
}

void CuesPluginOptionsInspector::uninspectAll()
{
    if (deleted())
        return;
    InspectorObject::uninspectAll();
    CueValueDataSourceInspector::uninspectAllDataSources();
}

// ---- actions

void CuesPluginOptionsInspector::timeSignatureModeButtonUsed()
{
    const auto e = _engine();
    if (!e || refreshing_)
        return;
    // The selected index is the mode value. The new mode must be in the engine before the two
    // updates, which read it back to choose the fields and to rewrite the same times in the new
    // format.
    e->setTimeSignatureMode(timeSignatureModeButton_->indexOfSelectedItem());
    updateTimeSignatureTextFields();
    updateTimeTextFields();
}

void CuesPluginOptionsInspector::displayModeButtonUsed()
{
    if (const auto e = _engine(); e && !refreshing_)
        e->setTimeDisplayMode(displayModeButton_->indexOfSelectedItem());
}

void CuesPluginOptionsInspector::clipDisplayPUBUsed()
{
    if (const auto e = _engine(); e && !refreshing_)
        e->setClipDisplayMode(std::int32_t(clipDisplayPUB_->indexOfSelectedItem()));
}

// One handler for all boxes, told apart by comparing the sender with the members. A box that
// matches no branch changes nothing.
void CuesPluginOptionsInspector::checkBoxUsed(QCheckBox* sender)
{
    const auto e = _engine();
    if (!e || !sender || refreshing_)
        return;
    const bool on = sender->isChecked();
    if (sender == slaveToSyncButton_)
        e->setSlaveToSync(on);
    else if (sender == autoMarksButton_)
        e->setAutoSliderMarks(on);
    else if (sender == autoFollowButton_)
        e->setAutoFollowTime(on);
    else if (sender == autoPauseButton_)
        e->setAutoPauseAtCues(on);
    else if (sender == loopPlaybackButton_)
        e->setLoopMode(on ? 2 : 1);
    else if (sender == preloadMediaButton_)
        e->setPreloadMedia(on);
    else if (sender == publishRGBAButton_ || sender == publishHSVAButton_)
        e->setColorMode(CuesInspRules::colorModeFor(publishRGBAButton_->isChecked(), publishHSVAButton_->isChecked()));
    // the resume-on-dropout box changes nothing
}

// Handles all typed fields in two groups. The start time and sync offset are parsed as cue times
// under the current settings and then shown again from the engine; the other fields are parsed as
// plain numbers.
void CuesPluginOptionsInspector::textFieldUsed(PLNSTextField* sender)
{
    const auto e = _engine();
    if (!e || !sender)
        return;
    const CueTimeSettings s = timeSettingsOf(*e);
    if (sender == startTimeField_) {
        const auto t = cueStartTimeForDisplayString(s, sender->stringValue());
        if (t)
            e->setStartTime(*t);   // a negative start time is ignored there
        updateTimeTextFields();
        return;
    }
    if (sender == syncOffsetField_) {
        if (const auto o = cueSyncOffsetForDisplayString(s, sender->stringValue()))
            e->setSyncOffset(*o);
        // Runs after the new offset is stored, and also when the text could not be read and the
        // offset stayed as it was.
        e->syncButtonUsed();
        updateTimeTextFields();
        return;
    }
    const std::optional<double> v = typedNumber(sender);
    if (!v)
        return;   // text that is no number changes nothing
    if (sender == displayFPSField_)
        e->setDisplayFPS(*v);
    else if (sender == defaultBPMField_)
        e->setClockBPM(*v);
    else if (sender == clockBeatsPerMeasureField_)
        e->setClockBeatsPerMeasure(std::int32_t(std::clamp(*v, -1.0e6, 1.0e6)));
    else if (sender == clockDivisionsField_)
        e->setClockDivisions(std::int32_t(std::clamp(*v, -1.0e6, 1.0e6)));
}

// Gives the name without extension; runExportDialog() adds it, so a list named "Intro" proposes
// "Intro.csv" and an unnamed one "Mirx Cues Export.csv".
QString CuesPluginOptionsInspector::exportFileNameForPlugin(const QString& pluginName)
{
    return pluginName.isEmpty() ? QStringLiteral("Mirx Cues Export") : pluginName;
}

namespace {
QString rememberedFolder()
{
    const QString stored = UserDefaults::standardUserDefaults().stringForKey(CueListCSV::lastExportLocationKey());
    // The stored folder counts only while it still exists as a directory; after it was deleted, or
    // its volume unmounted, the dialog opens in Documents under the home folder.
    return !stored.isEmpty() && QFileInfo(stored).isDir() ? stored : QDir::homePath() + QStringLiteral("/Documents");
}
void rememberFolder(const QString& path)
{
    auto& defaults = UserDefaults::standardUserDefaults();
    // Stores the folder and not the file: for "/shows/a/list.csv" it keeps "/shows/a". Export and
    // import share this one key, so each opens where the other was last used.
    defaults.setObject(QFileInfo(path).absolutePath(), CueListCSV::lastExportLocationKey());
    defaults.synchronize();
}
// Shows the panel as a sheet; on OK the folder is remembered and `chosen` gets the file, while
// the plugin lives. Cancel changes nothing.
void runCSVPanel(QFileDialog* panel, const std::shared_ptr<CuesOptionsHost>& plugin,
                 std::function<void(CuesOptionsHost& host, const QString& path)> chosen)
{
    // Held weakly because the plugin may be deleted while the sheet is open; the handler then
    // finds no host and leaves the file and the remembered folder alone.
    std::weak_ptr<CuesOptionsHost> weak = plugin;
    beginModalSheetWithCompletionHandler(panel, [panel, weak, chosen = std::move(chosen)](int response) {
        const auto host = weak.lock();
        // The panel is set to delete itself on closing, so its selection has to be read here,
        // while the handler runs, and not kept for later.
        const QStringList files = panel->selectedFiles();
        if (response != 1 || !host || files.isEmpty())
            return;
        // Remembered before the work starts, so the folder is kept even when the export or import
        // then fails.
        rememberFolder(files.first());
        chosen(*host, files.first());
    });
}
} // namespace

void CuesPluginOptionsInspector::runExportDialog(QWidget* parent, const std::shared_ptr<CuesOptionsHost>& host)
{
    // The engine is needed only for the proposed file name, yet without one there are no cues to
    // write, so no dialog opens.
    const auto e = host ? host->cuesEngine() : nullptr;
    if (!e)
        return;
    auto* panel = new QFileDialog(parent, QStringLiteral("Export to file:"), rememberedFolder(), QStringLiteral("CSV (*.csv)"));
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setAcceptMode(QFileDialog::AcceptSave);
    // Added by the dialog when the typed name has no suffix: "list" becomes "list.csv".
    panel->setDefaultSuffix(QStringLiteral("csv"));
    panel->setLabelText(QFileDialog::LookIn, QStringLiteral("Choose the export destination directory and file name"));
    panel->selectFile(exportFileNameForPlugin(e->pluginName()) + QStringLiteral(".csv"));
    // The host comes in as an argument and is not captured, since a captured shared pointer would
    // keep the plugin alive as long as the sheet. The caller's local pointer keeps it valid for
    // the whole call, alert included.
    runCSVPanel(panel, host, [](CuesOptionsHost& h, const QString& path) {
        // A file that could not be written is said, not passed over.
        if (!h.writeCuesToTextFileAtPath(path) && !PLWillFullscreenHideAModal())
            PLRunAlertPanel(CueListCSV::errorAlertTitle(), QStringLiteral("Could not write the cues to %1.").arg(path));
    });
}

void CuesPluginOptionsInspector::runImportDialog(QWidget* parent, const std::shared_ptr<CuesOptionsHost>& host)
{
    if (!host)
        return;
    auto* panel = new QFileDialog(parent, QStringLiteral("Import file:"), rememberedFolder(), QStringLiteral("CSV (*.csv)"));
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setAcceptMode(QFileDialog::AcceptOpen);
    // Limits the choice to one file that exists, so the path handed to the host named a real file
    // when it was picked.
    panel->setFileMode(QFileDialog::ExistingFile);
    panel->setLabelText(QFileDialog::LookIn, QStringLiteral("Choose the import cues csv"));
    runCSVPanel(panel, host, [](CuesOptionsHost& h, const QString& path) { h.importCuesFromTextFileAtPath(path); });
}

void CuesPluginOptionsInspector::exportToCSVButtonUsed()
{
    // The view serves as the sheet's parent, hence the test. A null plugin() needs none here,
    // because the dialog function returns on it.
    if (objectView())
        runExportDialog(objectView(), plugin());
}

void CuesPluginOptionsInspector::mergeWithCSVButtonUsed()
{
    if (objectView())
        runImportDialog(objectView(), plugin());
}
