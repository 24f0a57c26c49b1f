/*
 * Runs a TouchOSC import in two steps: a file panel, then a settings sheet for the parsed layout.
 * The chosen file is parsed into importLayout_, the sheet offers its named pages, and the import
 * builds the chosen page into the view held weakly in targetCSV_. Cancel, error and success end in
 * _fireDismissHandler, which gives up the handler as it runs it, so the caller hears once. Window
 * signals, queued calls and the port observer hold the controller weakly and do nothing once it is
 * gone.
 */
#include "plugins/control-surface/TouchOSCImportWindow.h"

#include "app/services/ModalVisibility.h"
#include "control/input/M5OSCManager.h"
#include "plugins/control-surface/models/TouchOSCPageBuild.h"
#include "plugins/control-surface/models/TouchOSCParser.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLRunAlertPanel.h"
#include "platform/foundation/UserDefaults.h"
#include "ui/controls/ViewAdditions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// These keys name stored settings, so changing one loses what was remembered under it.
const QString kLastFileKey = QStringLiteral("lastTouchOSCImportFile");
const QString kLastLocationKey = QStringLiteral("lastTouchOSCImportLocation");
const QString kEchoPortKey = QStringLiteral("toscDefaultEchoPortName");
// A box that doesn't exist reads as off.
bool on(const QCheckBox* box) { return box && box->isChecked(); }
} // namespace

// A factory, because the observer needs a weak pointer to the controller, and that exists only
// once a shared pointer owns it.
std::shared_ptr<TouchOSCImportWindowController> TouchOSCImportWindowController::create()
{
    auto c = std::shared_ptr<TouchOSCImportWindowController>(new TouchOSCImportWindowController);
    const std::weak_ptr<TouchOSCImportWindowController> weak = c;
    c->outputsObserver_ = PLObserverToken(NotificationCenter::defaultCenter().addObserver(
        QStringLiteral("OSCOutPortsChangedNotification"), nullptr, [weak](const PLNotification&) {
            // The refill touches widgets, so it is queued to the application object's thread. The
            // controller is locked again there, since it may have gone between posting and
            // running.
            if (const auto s = weak.lock())
                QMetaObject::invokeMethod(qApp, [weak] {
                    if (const auto s = weak.lock())
                        s->oscOutputsChangedNotification();
                }, Qt::QueuedConnection);
        }));
    return c;
}

TouchOSCImportWindowController::~TouchOSCImportWindowController()
{
    // Dropped first, so that no port change is delivered to a controller being torn down.
    outputsObserver_.reset();
    if (window_)
        window_->deleteLater();
}

// Starts an import or brings the running one to the front. The dismiss handler fires here only
// when there is no view; raising an open panel leaves it for the end of that import.
void TouchOSCImportWindowController::presentImportForControlSurfaceView(const ControlSurfaceView::Ptr& view)
{
    static const char* const method = "-[TouchOSCImportWindowController presentImportForControlSurfaceView:]";
    if (!view) {
        PLLog("\t\terr: nil csv, %s", method);
        _fireDismissHandler();
        return;
    }
    // Set before the checks below, so a call made while a panel is open points the running import
    // at the new view.
    targetCSV_ = view;
    // A second press shows what is open again.
    if (openPanel_ && openPanel_->isVisible()) {
        openPanel_->raise();
        return;
    }
    if (window_ && window_->isVisible()) {
        window_->raise();
        return;
    }
    _runOpenPanel();
}

void TouchOSCImportWindowController::_runOpenPanel()
{
    static const char* const method = "-[TouchOSCImportWindowController _runOpenPanel]";
    // A panel hidden behind a full-screen canvas could not be answered, so the run ends here and
    // the caller is told.
    if (PLWillFullscreenHideAModal()) {
        PLLog("\t\terr: canvas is fullscreen, can't display \"open file\" panel, %s", method);
        _fireDismissHandler();
        return;
    }
    if (!host_) {
        PLLog("\t\terr: no host window for targetCSV, can't display \"open file\" sheet, %s", method);
        _fireDismissHandler();
        return;
    }
    const auto& defaults = UserDefaults::standardUserDefaults();
    // The starting point is the last imported file, then its folder, then the desktop, taking the
    // first that isn't empty.
    QString start = defaults.stringForKey(kLastFileKey);
    if (start.isEmpty())
        start = defaults.stringForKey(kLastLocationKey);
    if (start.isEmpty())
        start = QDir::homePath() + QStringLiteral("/Desktop");
    auto* panel = new QFileDialog(host_->window(), QStringLiteral("Import TouchOSC Layout"), start,
                                  QStringLiteral("TouchOSC layouts (*.touchosc *.tosc)"));
    panel->setObjectName(QStringLiteral("touchOSCOpenPanel"));
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setWindowModality(Qt::WindowModal);
    panel->setFileMode(QFileDialog::ExistingFile);
    panel->setAcceptMode(QFileDialog::AcceptOpen);
    panel->setLabelText(QFileDialog::LookIn, QStringLiteral("Select a TouchOSC layout file to import"));
    // Preselects only a file that still exists; a folder or a vanished file is just the starting
    // place.
    if (QFileInfo(start).isFile())
        panel->selectFile(start);
    openPanel_ = panel;
    const std::weak_ptr<TouchOSCImportWindowController> weak = weak_from_this();
    beginModalSheetWithCompletionHandler(panel, [panel, weak](int response) {
        const auto s = weak.lock();
        if (!s)
            return;
        const QStringList files = panel->selectedFiles();
        // Only response 1 with a file name goes on; anything else counts as a cancel.
        if (response != 1 || files.isEmpty() || files.first().isEmpty()) {
            s->_fireDismissHandler();
            return;
        }
        const QString path = files.first();
        auto& defaults = UserDefaults::standardUserDefaults();
        // Both are kept: for /a/b.tosc the file key gets the whole path and the location key gets
        // /a.
        defaults.setObject(path, kLastFileKey);
        defaults.setObject(QFileInfo(path).absolutePath(), kLastLocationKey);
        defaults.synchronize();
        // After the panel has gone: the alert or the sheet comes next.
        QMetaObject::invokeMethod(qApp, [weak, path] {
            if (const auto s = weak.lock())
                s->_parseAndPresentSettingsForPath(path);
        }, Qt::QueuedConnection);
    });
}

// Turns the chosen file into importLayout_ and shows the settings for it. Each failure ends the
// run through the dismiss handler, so the caller isn't left waiting.
void TouchOSCImportWindowController::_parseAndPresentSettingsForPath(const QString& path)
{
    static const char* const method = "-[TouchOSCImportWindowController _parseAndPresentSettingsForPath:]";
    PLError error;
    const auto layout = TouchOSCParser::parseLayoutAtPath(path, &error);
    if (!layout) {
        QString text = error.userInfo.value(QStringLiteral("NSLocalizedDescription")).toString();
        // The parser may fail without a description; the alert still needs some text.
        if (text.isEmpty())
            text = QStringLiteral("Unknown error parsing TouchOSC layout file.");
        PLRunAlertPanel(QStringLiteral("TouchOSC Import Error"), text, QStringLiteral("Okay"));
        _fireDismissHandler();
        return;
    }
    importLayout_ = *layout;
    if (!_loadWindow()) {
        PLLog("\t\terr: couldn't load TouchOSC import window nib, %s", method);
        _fireDismissHandler();
        return;
    }
    // Checked again because _loadWindow returns true for a window made earlier without looking at
    // the host.
    if (!host_) {
        PLLog("\t\terr: no host window for targetCSV, can't display settings sheet, %s", method);
        _fireDismissHandler();
        return;
    }
    // Must follow the assignment of importLayout_ and the loading of the window, as the refresh
    // does nothing without both.
    refreshTOSCImportPanel();
    window_->setWindowModality(Qt::WindowModal);
    window_->show();
    window_->raise();
    window_->activateWindow();
}

// Builds the sheet once and keeps it. Ending an import only hides it, so a later import with the
// same controller finds the check boxes as they were left. Fails only when there is no host to be
// its parent.
bool TouchOSCImportWindowController::_loadWindow()
{
    if (window_)
        return true;
    if (!host_)
        return false;
    auto* w = new QDialog(host_->window());
    w->setObjectName(QStringLiteral("TouchOSCImportWindowController"));
    w->setWindowTitle(QStringLiteral("TouchOSC Import"));
    auto* form = new QFormLayout;
    toscPagePUB_ = new QComboBox(w);
    toscPagePUB_->setObjectName(QStringLiteral("toscPagePUB"));
    form->addRow(QStringLiteral("Page:"), toscPagePUB_);
    toscNamePluginButton_ = new QCheckBox(QStringLiteral("Name the plugin"), w);
    toscNamePluginField_ = new QLineEdit(w);
    toscProcessOtherPagesButton_ = new QCheckBox(QStringLiteral("Process the other pages"), w);
    toscCreateReceiversButton_ = new QCheckBox(QStringLiteral("Create receivers"), w);
    toscCreateReceiversButton_->setObjectName(QStringLiteral("toscCreateReceiversButton"));
    toscCreateReceiversButton_->setChecked(true);
    toscIgnoreReceiversButton_ = new QCheckBox(QStringLiteral("Ignore receivers while hidden"), w);
    toscEchoButton_ = new QCheckBox(QStringLiteral("Echo to OSC output"), w);
    toscEchoButton_->setObjectName(QStringLiteral("toscEnableEchoButton"));
    toscEchoPUB_ = new QComboBox(w);
    toscEchoPUB_->setObjectName(QStringLiteral("toscEchoPUB"));
    form->addRow(toscNamePluginButton_, toscNamePluginField_);
    form->addRow(toscProcessOtherPagesButton_);
    form->addRow(toscCreateReceiversButton_);
    form->addRow(toscIgnoreReceiversButton_);
    form->addRow(toscEchoButton_, toscEchoPUB_);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), w);
    auto* import = new QPushButton(QStringLiteral("Import"), w);
    import->setObjectName(QStringLiteral("toscImportButton"));
    import->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(import);
    auto* top = new QVBoxLayout(w);
    top->addLayout(form);
    top->addLayout(buttons);

    // The handlers live as long as the window, and the window goes when the controller's
    // destructor runs. A shared pointer captured here would keep that destructor from running.
    const std::weak_ptr<TouchOSCImportWindowController> weak = weak_from_this();
    auto refresh = [weak] {
        if (const auto s = weak.lock())
            s->refreshTOSCImportPanel();
    };
    // Just the boxes that enable or disable other controls need a refresh.
    for (QCheckBox* box : {toscNamePluginButton_.data(), toscCreateReceiversButton_.data(), toscEchoButton_.data()})
        QObject::connect(box, &QCheckBox::toggled, w, refresh);
    QObject::connect(toscNamePluginField_, &QLineEdit::editingFinished, w, refresh);
    QObject::connect(import, &QPushButton::clicked, w, [weak] {
        if (const auto s = weak.lock())
            s->toscImportClicked();
    });
    QObject::connect(cancel, &QPushButton::clicked, w, [weak] {
        if (const auto s = weak.lock())
            s->toscCancelClicked();
    });
    // Closed by the window manager or Escape: the import ends as a cancel.
    QObject::connect(w, &QDialog::rejected, w, [weak] {
        if (const auto s = weak.lock())
            s->_fireDismissHandler();
    });
    window_ = w;
    // Fills the port list for the first time; until now there was no list for the observer to
    // update.
    oscOutputsChangedNotification();
    return true;
}

// Brings the page list and the enabled states in line with the layout and the check boxes. It runs
// again at each toggle, so it must keep the user's page.
void TouchOSCImportWindowController::refreshTOSCImportPanel()
{
    if (!importLayout_ || !window_)
        return;
    QStringList names;
    for (const QVariant& p : importLayout_->value(TouchOSCLayout::kPages).toList()) {
        const QVariant n = p.toMap().value(TouchOSCLayout::kPageName);
        // A page without a text name is left out and so can't be chosen.
        if (n.typeId() == QMetaType::QString)
            names << n.toString();
    }
    // Sorted without regard to case, and names that differ only in case keep the layout's order:
    // b, A, a becomes A, a, b.
    std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    const QSignalBlocker block(toscPagePUB_);
    const QString was = toscPagePUB_->currentText();
    // The list is refilled only when its names differ from those shown. Refilling it each time
    // would put the user back on the first page whenever a box is toggled.
    if (QStringList(names) != [&] {
            QStringList shown;
            for (int i = 0; i < toscPagePUB_->count(); ++i)
                shown << toscPagePUB_->itemText(i);
            return shown;
        }()) {
        toscPagePUB_->clear();
        toscPagePUB_->addItems(names);
        if (!names.isEmpty())
            toscPagePUB_->setCurrentIndex(0);
    } else if (!was.isEmpty()) {
        toscPagePUB_->setCurrentText(was);
    }
    const bool naming = on(toscNamePluginButton_);
    toscNamePluginField_->setEnabled(naming);
    toscProcessOtherPagesButton_->setEnabled(naming);
    const bool receivers = on(toscCreateReceiversButton_);
    toscIgnoreReceiversButton_->setEnabled(receivers);
    toscEchoButton_->setEnabled(receivers);
    // The port list needs both boxes on: the echo box keeps its check while it is disabled, so its
    // own state isn't enough.
    toscEchoPUB_->setEnabled(receivers && on(toscEchoButton_));
}

void TouchOSCImportWindowController::oscOutputsChangedNotification()
{
    if (!toscEchoPUB_)
        return;
    QStringList labels;
    if (const auto& osc = M5OSCManager::mainManager())
        labels = osc->outPortLabelArray();
    // The placeholder keeps the list from being empty, and toscImportClicked knows this title as
    // no port at all.
    if (labels.isEmpty())
        labels << QString::fromLatin1(kNoOutputsTitle);
    toscEchoPUB_->clear();
    toscEchoPUB_->addItems(labels);
    // Clearing the list lost the selection. The stored port is chosen again if it is still
    // offered; otherwise the first entry stays selected.
    const QString last = UserDefaults::standardUserDefaults().stringForKey(kEchoPortKey);
    if (!last.isEmpty() && labels.contains(last))
        toscEchoPUB_->setCurrentText(last);
}

void TouchOSCImportWindowController::toscImportClicked()
{
    if (!importLayout_) {
        _endSheet(-1001);
        return;
    }
    // A null title means there is no list or no selection, and then the stored port is left alone.
    const QString echoTitle = toscEchoPUB_ && toscEchoPUB_->currentIndex() >= 0 ? toscEchoPUB_->currentText() : QString();
    if (!echoTitle.isNull()) {
        // Stored before the check below, so the choice is remembered even if the import stops at
        // the warning.
        UserDefaults::standardUserDefaults().setObject(echoTitle, kEchoPortKey);
        UserDefaults::standardUserDefaults().synchronize();
    }
    const bool receivers = on(toscCreateReceiversButton_), ignore = on(toscIgnoreReceiversButton_), echo = on(toscEchoButton_);
    // Returns without ending the sheet, so the user can pick a port and press Import again. The
    // dismiss handler stays unfired until then.
    if (receivers && echo && !PLWillFullscreenHideAModal()
        && (echoTitle.isEmpty() || echoTitle == QLatin1String(kNoOutputsTitle))) {
        PLRunAlertPanel(QStringLiteral("Warning!"),
                        QStringLiteral("If you want to enable \"echo\", you need to choose an output port.  Please launch & start "
                                       "using TouchOSC, then select it from the list of outputs in the import helper."),
                        QStringLiteral("Okay!"));
        return;
    }
    // Optional, so that no match can be told from a page whose map is empty.
    std::optional<QVariantMap> page;
    const QString chosen = toscPagePUB_ ? toscPagePUB_->currentText() : QString();
    // Looked up by name, because the list is sorted and its index doesn't follow the layout: pages
    // B, A are shown as A, B, so index 0 is the layout's second page.
    for (const QVariant& p : importLayout_->value(TouchOSCLayout::kPages).toList())
        if (p.toMap().value(TouchOSCLayout::kPageName).toString() == chosen) {
            page = p.toMap();
            break;
        }
    // The view may have closed while the sheet was open; then nothing is built, but the sheet
    // still ends below.
    const auto view = targetCSV_.lock();
    if (page && view)
        loadTouchOSCImportLayoutPage(*view, *page, TouchOSCImportOptions{receivers, ignore, echo, echoTitle});
    else
        PLLog("\t\terr: missing page layout or csv at import time, %s", "-[TouchOSCImportWindowController toscImportClicked:]");
    _endSheet(1);
}

void TouchOSCImportWindowController::toscCancelClicked() { _endSheet(0); }

void TouchOSCImportWindowController::_endSheet(int)
{
    if (window_) {
        // Signals are blocked while the window hides, so its rejected signal can't fire the
        // dismiss handler from here; the call below does that once the window is hidden.
        const QSignalBlocker block(window_);
        window_->hide();
    }
    _fireDismissHandler();
}

// Takes the handler out of the member before running it. A second call then finds nothing to run,
// and a handler that starts another import can set a new one without it being wiped afterwards.
void TouchOSCImportWindowController::_fireDismissHandler()
{
    auto handler = std::move(dismissHandler_);
    // A moved-from function object isn't certain to be empty, so it is cleared explicitly.
    dismissHandler_ = nullptr;
    if (handler)
        handler();
}
