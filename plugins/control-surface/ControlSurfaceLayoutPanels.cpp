/*
 * Runs the inspector's file panels and its TouchOSC import window. Export and import share one
 * route: refuse while fullscreen, pick a start place from the user defaults, show the dialog, then
 * call back into the inspector with the chosen file. The callbacks hold the inspector weakly,
 * because a dialog can outlive it. The TouchOSC controller is kept in a member until its dismiss
 * handler releases it.
 */
#include "plugins/control-surface/ControlSurfaceLayoutPanels.h"

#include "app/services/ModalVisibility.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/UserDefaults.h"
#include "plugins/control-surface/ControlSurfaceInsp.h"
#include "plugins/control-surface/TouchOSCImportWindow.h"
#include "ui/controls/ViewAdditions.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include <functional>

using Insp = ControlSurfaceViewInspector;

namespace {

// Tries the last file, then the last folder, then the desktop. The file counts as long as its
// folder exists, even if the file itself is gone: with "/a/b/x.json" stored and "/a/b" deleted,
// the folder key decides.
QString startURL(const char* fileKey, const char* folderKey)
{
    const auto& defaults = UserDefaults::standardUserDefaults();
    const QString file = defaults.stringForKey(QString::fromLatin1(fileKey));
    if (!file.isEmpty() && QFileInfo(file).absoluteDir().exists())
        return file;
    const QString folder = defaults.stringForKey(QString::fromLatin1(folderKey));
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        return folder;
    return QDir::homePath() + QStringLiteral("/Desktop");
}

// An empty folder or file leaves the value stored earlier in place.
void remember(const char* folderKey, const QString& folder, const char* fileKey, const QString& file)
{
    auto& defaults = UserDefaults::standardUserDefaults();
    if (!folder.isEmpty())
        defaults.setObject(folder, QString::fromLatin1(folderKey));
    if (!file.isEmpty())
        defaults.setObject(file, QString::fromLatin1(fileKey));
    defaults.synchronize();
}

// The modal JSON file panel; `chosen` gets the panel's folder and the first chosen file on OK.
void runJSONPanel(const std::weak_ptr<InspectorObject>& weak, bool save, const QString& title, const QString& message,
                  const QString& start, std::function<void(Insp&, const QString&, const QString&)> chosen)
{
    // The dialog has no parent to free it, so it deletes itself on close.
    auto* panel = new QFileDialog(nullptr, title, start, QStringLiteral("JSON (*.json)"));
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // The suffix completes a name typed without one: "stage" becomes "stage.json". Import accepts
    // a single existing file instead.
    if (save)
        panel->setDefaultSuffix(QStringLiteral("json"));
    else
        panel->setFileMode(QFileDialog::ExistingFile);
    panel->setLabelText(QFileDialog::LookIn, message);
    // The static cast relies on `weak` coming from a ControlSurfaceViewInspector, as both callers
    // here ensure. Response 1 is QDialog::Accepted; on a cancel nothing is remembered or called.
    beginModalSheetWithCompletionHandler(panel, [panel, weak, chosen = std::move(chosen)](int response) {
        const auto s = std::static_pointer_cast<Insp>(weak.lock());
        const QStringList files = panel->selectedFiles();
        if (response == 1 && s && !files.isEmpty())
            chosen(*s, panel->directory().absolutePath(), files.first());
    });
}

bool refusedWhileFullscreen(const char* method)
{
    if (!PLWillFullscreenHideAModal())
        return false;
    PLLog("\t\terr: canvas is fullscreen, can't display \"open file\" panel, %s", method);
    return true;
}

} // namespace

ControlSurfaceLayoutPanels::~ControlSurfaceLayoutPanels() = default;

void ControlSurfaceLayoutPanels::exportJSON()
{
    static const char* const method = "-[ControlSurfaceViewInspector exportJSONButtonUsed:]";
    if (refusedWhileFullscreen(method))
        return;
    // A trial run: the text is dropped, and only shows that there is something to export before
    // the user is asked for a file name.
    if (inspector_._buildExportJSONString().isEmpty()) {
        PLLog("\t\terr: couldn't make JSON string, %s", method);
        return;
    }
    runJSONPanel(inspector_.sharedInspector(), true, QStringLiteral("Export to file:"), QStringLiteral("Choose the export destination directory and file name"),
                 startURL(Insp::kLastExportFileKey, Insp::kLastExportLocationKey),
                 [](Insp& s, const QString& folder, const QString& file) {
                     // Stored before the export, so the place is kept even if writing fails.
                     remember(Insp::kLastExportLocationKey, folder, Insp::kLastExportFileKey, file);
                     s._exportJSONToPath(file);
                 });
}

void ControlSurfaceLayoutPanels::importJSON()
{
    if (refusedWhileFullscreen("-[ControlSurfaceViewInspector importJSONButtonUsed:]") || !inspector_.controlSurfaceView())
        return;
    runJSONPanel(inspector_.sharedInspector(), false, QStringLiteral("Import JSON Layout"), QStringLiteral("Select a JSON layout file to import"),
                 startURL(Insp::kLastImportFileKey, Insp::kLastImportLocationKey),
                 [](Insp& s, const QString& folder, const QString& file) {
                     // The place is remembered whatever comes of the load, so a second try opens
                     // in the same folder.
                     s._loadJSONFromPath(file);
                     remember(Insp::kLastImportLocationKey, folder, Insp::kLastImportFileKey, file);
                 });
}

void ControlSurfaceLayoutPanels::importTouchOSC(QWidget* hostWindow)
{
    const auto view = inspector_.controlSurfaceView();
    if (!view)
        return;
    // While a controller is held, a further call reuses it and only sets the host window and the
    // view again.
    if (!activeTouchOSCImportController_) {
        activeTouchOSCImportController_ = TouchOSCImportWindowController::create();
        const std::weak_ptr<InspectorObject> weak = inspector_.sharedInspector();
        activeTouchOSCImportController_->setDismissHandler([this, weak] {
            // Released after the handler has returned: the controller is still running it. These
            // panels live as long as their inspector.
            runOnMain([this, weak] {
                // The inspector is locked before `this` is touched, since `this` is valid only
                // while the inspector lives.
                if (const auto s = weak.lock()) {
                    activeTouchOSCImportController_.reset();
                    s->setNeedsRefresh(true);
                }
            }, false);
        });
    }
    activeTouchOSCImportController_->setHostWindow(hostWindow);
    activeTouchOSCImportController_->presentImportForControlSurfaceView(view);
}
