#include "shell/TestHooksProject.h"

#include "shell/TestHooks.h"
#include "shell/TestHooksSupport.h"

#include "app/canvas/Canvas.h"
#include "app/canvas/LayerTreeItem.h"
#include "media/library/PLMediaPage.h"
#include "media/library/PLPageController.h"
#include "platform/foundation/PLFoundationSeams.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/UserDefaults.h"
#include "plugins/core/PLPlugin.h"
#include "plugins/core/ProjPlugins.h"
#include "project/ProjectFileManager.h"
#include "project/presets/PLMasterPreset.h"
#include "project/presets/ProjPresets.h"
#include "project/relink/FileRelinkingController.h"
#include "project/templates/windows/TemplateWCAllTemplatesController.h"
#include "render/layers/ProjLayers.h"
#include "ui/workspace/InspObjectView.h"
#include "ui/workspace/InspWorkspace.h"
#include "ui/workspace/models/PLUndoManager.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QStringList>
#include <QTimer>
#include <QVariantList>

#include <memory>
#include <mutex>

// "testHookProjectStatePath" gets (XML property list, when it changed):
//   "path" and "title" of the open project, "workspaceTitle" the workspace panel's title, "recent"
//   the recent list, "layers" the top-level layer names in list order and "layerTree" all of them
//   ({"name", "lyrs"} per group), "plugins" and "pluginKinds", "pages" of the page list, "presets"
//   the top-level preset names and "presetTree" ({"name", "prsts"}), "lastPresetName",
//   "restoringPreset", "fadeFactor", "undo" and "redo"
//   the undo manager's action names, "loading" and "relinking" what those windows show, "alerts"
//   every alert told since launch ("title: message"), "commands" how many command lines ran,
//   "lastResult" what the last one answered (saves: whether the file was written), "saves" the
//   number of writes that "saveRepeatedly" finished, "workspaceTemplates" the templates menu's
//   entries ("Folder/Name").
// "testHookProjectCommandsPath" runs JSON lines through the application's own objects, for set-up
// (the suite saves, opens, reverts, edits layers and undoes through the widgets):
//   {"op": "saveAs", "path"} (the save road without its panel), {"op": "saveRepeatedly", "path",
//   "times"} (one write per event-loop turn), {"op": "createPreset"}, {"op": "triggerPreset",
//   "name"}, {"op": "createLayer"}, {"op": "answerAlerts", "answers": {title: button}} how later
//   alerts of those titles are answered (1000 the first button, 1001 the second, 1002 the third).
// While either key is set, alerts are answered without a modal box (the first button unless
// "answerAlerts" said otherwise) and kept for "alerts".

namespace {

const QString kStatePathKey = QStringLiteral("testHookProjectStatePath");
const QString kCommandsPathKey = QStringLiteral("testHookProjectCommandsPath");

struct Recorded {
    std::mutex lock;
    QStringList alerts;
    qint64 commands = 0;
    qint64 saves = 0;
    QVariant lastResult;
    QVariantMap answers;   // alert title -> button (1000 the first)
};

Recorded& recorded()
{
    static Recorded* r = new Recorded;   // for the process's life, as the hook's timer
    return *r;
}

QVariantList layerTree(const std::shared_ptr<CanvasLayerArray>& array)
{
    QVariantList out;
    if (!array)
        return out;
    for (const auto& node : array->lockCreateArrayCopy()) {
        if (!node)
            continue;
        QVariantMap entry{{QStringLiteral("name"), node->layerName()}};
        if (node->groupFlag())
            entry.insert(QStringLiteral("lyrs"), layerTree(node->layerArray()));
        out.append(entry);
    }
    return out;
}

QVariantList presetTree(const QList<std::shared_ptr<PLMasterPreset>>& presets)
{
    QVariantList out;
    for (const auto& preset : presets) {
        if (!preset)
            continue;
        QVariantMap entry{{QStringLiteral("name"), preset->presetName()}};
        const auto subs = preset->subPresets().lockCreateArrayCopy();
        if (!subs.isEmpty())
            entry.insert(QStringLiteral("prsts"), presetTree(subs));
        out.append(entry);
    }
    return out;
}

PLUndoManager* undoManager()
{
    const auto workspace = WorkspaceInspector::mainInstance();
    return workspace ? workspace->undoManager() : nullptr;
}

QVariantMap projectState()
{
    QVariantMap state;
    ProjectFileManager* manager = ProjectFileManager::mainInstance();
    state.insert(QStringLiteral("path"), manager->pathToOpenProject());
    state.insert(QStringLiteral("title"), manager->projectTitle());
    state.insert(QStringLiteral("recent"), manager->recentProjects());
    if (const auto workspace = WorkspaceInspector::mainInstance(); workspace && workspace->objectView())
        state.insert(QStringLiteral("workspaceTitle"), workspace->objectView()->rightJustifiedTitle());

    if (Canvas* canvas = Canvas::mainCanvas()) {
        const QVariantList tree = layerTree(canvas->layerArray());
        QStringList top;
        for (const QVariant& entry : tree)
            top.append(entry.toMap().value(QStringLiteral("name")).toString());
        state.insert(QStringLiteral("layers"), top);
        state.insert(QStringLiteral("layerTree"), tree);
    }
    if (const auto plugins = ProjPlugins::mainInstance()) {
        QStringList names, kinds;
        for (const auto& plugin : plugins->plugins()) {
            names.append(plugin->pluginName());
            kinds.append(plugin->pluginClassName());
        }
        state.insert(QStringLiteral("plugins"), names);
        state.insert(QStringLiteral("pluginKinds"), kinds);
    }
    QStringList pages;
    if (const auto list = PLPageController::defaultController())
        for (const auto& page : list->pages())
            if (page)
                pages.append(page->fileName());
    state.insert(QStringLiteral("pages"), pages);

    if (const auto presets = ProjPresets::mainInstance()) {
        const QVariantList tree = presetTree(presets->presets());
        QStringList top;
        for (const QVariant& entry : tree)
            top.append(entry.toMap().value(QStringLiteral("name")).toString());
        state.insert(QStringLiteral("presets"), top);
        state.insert(QStringLiteral("presetTree"), tree);
        state.insert(QStringLiteral("lastPresetName"), presets->lastPresetName());
        state.insert(QStringLiteral("restoringPreset"), presets->restoringPreset());
        state.insert(QStringLiteral("fadeFactor"), presets->presetFadingOpacityModifier());
    }
    if (PLUndoManager* undo = undoManager()) {
        state.insert(QStringLiteral("undo"), undo->undoActionName());
        state.insert(QStringLiteral("redo"), undo->redoActionName());
    }
    if (const auto relink = FileRelinkingController::mainInstance()) {
        const auto l = relink->loadingWindowState();
        state.insert(QStringLiteral("loading"),
                     QVariantMap{{QStringLiteral("visible"), l.visible},
                                 {QStringLiteral("loadingInProgress"), l.loadingInProgress},
                                 {QStringLiteral("loadedCount"), l.loadedCount},
                                 {QStringLiteral("loadingCount"), l.loadingCount},
                                 {QStringLiteral("timesOpened"), qint64(l.timesOpened)},
                                 {QStringLiteral("countText"), l.countText},
                                 {QStringLiteral("currentFileText"), l.currentFileText}});
        const auto r = relink->relinkingState();
        state.insert(QStringLiteral("relinking"),
                     QVariantMap{{QStringLiteral("running"), r.running},
                                 {QStringLiteral("windowVisible"), r.windowVisible},
                                 {QStringLiteral("queueCount"), qint64(r.queueCount)},
                                 {QStringLiteral("missingCount"), qint64(r.missingCount)},
                                 {QStringLiteral("statusText"), r.statusText},
                                 {QStringLiteral("finishedRuns"), qint64(r.finishedRuns)}});
    }
    QStringList templates;
    for (const auto& [name, url] : TemplateWCAllTemplatesController::flattenedWorkspaceTemplates())
        templates.append(name);
    state.insert(QStringLiteral("workspaceTemplates"), templates);
    Recorded& rec = recorded();
    std::lock_guard lock(rec.lock);
    state.insert(QStringLiteral("alerts"), rec.alerts);
    state.insert(QStringLiteral("commands"), rec.commands);
    state.insert(QStringLiteral("saves"), rec.saves);
    if (rec.lastResult.isValid())
        state.insert(QStringLiteral("lastResult"), rec.lastResult);
    return state;
}

// Writes the project `times` times, one write per turn of the event loop, so a kill can come
// between any two.
void saveRepeatedly(const QString& path, int times)
{
    if (times <= 0)
        return;
    QTimer::singleShot(0, QCoreApplication::instance(), [path, times] {
        const bool written = ProjectFileManager::mainInstance()->_saveProject(path);
        {
            Recorded& rec = recorded();
            std::lock_guard lock(rec.lock);
            if (written)
                ++rec.saves;
        }
        saveRepeatedly(path, times - 1);
    });
}

void runProjectCommand(const QJsonObject& command)
{
    const QString op = command.value(QStringLiteral("op")).toString();
    const QString path = command.value(QStringLiteral("path")).toString();
    ProjectFileManager* manager = ProjectFileManager::mainInstance();
    const auto presets = ProjPresets::mainInstance();
    const auto layers = ProjLayers::mainInstance();
    QVariant result;
    if (op == QLatin1String("saveAs")) {
        result = manager->_saveProject(path);
    } else if (op == QLatin1String("saveRepeatedly")) {
        saveRepeatedly(path, command.value(QStringLiteral("times")).toInt(1));
    } else if (op == QLatin1String("createPreset") && presets) {
        presets->createNewPreset(false);
    } else if (op == QLatin1String("triggerPreset") && presets) {
        const auto preset = presets->findPresetWithName(command.value(QStringLiteral("name")).toString());
        result = bool(preset);
        if (preset)
            presets->triggerPreset(preset);
    } else if (op == QLatin1String("createLayer") && layers) {
        layers->createLayer(true);   // as the list's plus button: one undo step
    } else if (op == QLatin1String("answerAlerts")) {
        Recorded& rec = recorded();
        std::lock_guard lock(rec.lock);
        rec.answers = command.value(QStringLiteral("answers")).toObject().toVariantMap();
    } else {
        PLLog("err: test hook: project command \"%s\" not run", qPrintable(op));
    }
    Recorded& rec = recorded();
    std::lock_guard lock(rec.lock);
    ++rec.commands;
    rec.lastResult = result;
}

bool projectHooksAsked()
{
    if (!TestHooks::enabled())
        return false;
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    return !defaults.objectForKey(kStatePathKey).toString().isEmpty()
        || !defaults.objectForKey(kCommandsPathKey).toString().isEmpty();
}

// The alerts of a project given on the command line come before the hooks are applied (they wait
// for the launch's project): the responder goes in at the first turn of the event loop, after
// the launch wiring set its own and before the delayed launch opens anything.
void answerAlertsFromTheStart()
{
    QTimer::singleShot(0, QCoreApplication::instance(), [] {
        if (projectHooksAsked())
            TestHooksProject::answerAlerts();
    });
}
Q_COREAPP_STARTUP_FUNCTION(answerAlertsFromTheStart)

} // namespace

void TestHooksProject::answerAlerts()
{
    PLFoundationSeams::alertResponder.set([](const PLAlertRequest& request) {
        PLLog("test hook: alert \"%s\" - %s", qPrintable(request.title), qPrintable(request.message));
        Recorded& rec = recorded();
        std::lock_guard lock(rec.lock);
        rec.alerts.append(request.title + QStringLiteral(": ") + request.message);
        PLAlertAnswer answer;
        answer.button = rec.answers.value(request.title, 1000).toInt();
        return answer;
    });
}

void TestHooksProject::applyAtLaunch()
{
    if (!projectHooksAsked())
        return;
    answerAlerts();
    driveStateAndCommands(kStatePathKey, kCommandsPathKey, projectState, runProjectCommand);
}
