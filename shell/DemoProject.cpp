#include "shell/DemoProject.h"

#include "app/canvas/Canvas.h"
#include "media/library/PLFile.h"
#include "media/library/PLPageController.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLPaths.h"
#include "platform/foundation/PLPropertyList.h"
#include "plugins/core/PLPlugin.h"
#include "plugins/core/ProjPlugins.h"
#include "project/ProjectFileManager.h"
#include "project/presets/ProjPresets.h"
#include "render/fx/ISFFXObject.h"
#include "render/layers/Layer.h"
#include "render/layers/LayerFXChain.h"
#include "render/layers/LayerFXController.h"
#include "shell/AppController.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>

#include <functional>
#include <memory>

namespace DemoProject {

namespace {

const QString kDemoPresetName = QStringLiteral("Demo");

QList<std::shared_ptr<Layer>> topLevelLayers()
{
    QList<std::shared_ptr<Layer>> out;
    Canvas* canvas = Canvas::mainCanvas();
    if (!canvas || !canvas->layerArray())
        return out;
    for (const auto& node : canvas->layerArray()->lockCreateArrayCopy())
        if (auto layer = std::dynamic_pointer_cast<Layer>(node))
            out.append(layer);
    return out;
}

bool hasMediaBin()
{
    const auto plugins = ProjPlugins::mainInstance();
    if (!plugins)
        return false;
    for (const auto& plugin : plugins->plugins())
        if (plugin && plugin->pluginClassName() == QStringLiteral("MediaBrowser"))
            return true;
    return false;
}

// Runs `step` on the main loop every 100 ms until it answers true, for at most `seconds`.
void pollUntil(double seconds, std::function<bool()> step, std::function<void()> gaveUp)
{
    auto* timer = new QTimer(QCoreApplication::instance());
    auto left = std::make_shared<int>(int(seconds * 10));
    QObject::connect(timer, &QTimer::timeout, timer, [timer, left, step, gaveUp] {
        if (step())
            return timer->deleteLater();
        if (--*left <= 0) {
            gaveUp();
            timer->deleteLater();
        }
    });
    timer->start(100);
}

void make(const QString& path, const QStringList& files, int expectedLayers)
{
    const auto layers = topLevelLayers();
    if (layers.isEmpty())
        return;
    // The played layers are the workspace; the top one gets the effect.
    const auto top = layers.first();
    const auto chain = top->fxController() ? top->fxController()->chain() : nullptr;
    const QString invert = PLResourcesFolder() + QStringLiteral("/ISF/Invert.fs");
    if (const auto effect = chain ? ISFFXObject::createWithFile(invert, top->layerSize()) : nullptr)
        chain->addObject(effect);
    else
        PLLog("err: demo project: no effect from %s", qPrintable(invert));
    if (layers.size() < expectedLayers)
        PLLog("err: demo project: %lld of %d layers play", qint64(layers.size()), expectedLayers);

    const auto pages = PLPageController::defaultController();
    const PLFileArray pageList = pages ? pages->contents() : PLFileArray();
    if (!pageList.isEmpty() && pageList.first())
        pageList.first()->copyFilesAtPaths(files, pageList.first()->contentsCount());

    const auto presets = ProjPresets::mainInstance();
    presets->createNewPreset(false);
    const QString made = presets->lastPresetName();
    if (!made.isEmpty() && made != kDemoPresetName)
        presets->renamePresetFrom(made, kDemoPresetName, QString());

    // Written beside the project, not as it: the performer's first save asks where to go.
    QDir().mkpath(QFileInfo(path).absolutePath());
    PLError error;
    if (PLPropertyList::writeFile(path, ProjectFileManager::mainInstance()->_createProjectFileDict(),
                                  PLPropertyListFormat::XML, &error))
        PLLog("demo project: made %s", qPrintable(path));
    else
        PLLog("err: demo project: %s", qPrintable(error.localizedDescription()));
}

} // namespace

QString userDemoProjectPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/mirx/Demo.mirx6");
}

void start(AppController& controller, const QStringList& playedFiles)
{
    AppController* c = &controller;
    const QString existing = AppController::demoProjectPath();
    if (!existing.isEmpty()) {
        pollUntil(
            60,
            [c, existing] {
                if (!c->finishedLaunching())
                    return false;
                ProjectFileManager::mainInstance()->_openProject(existing, std::nullopt, true);
                return true;
            },
            [] { PLLog("err: demo project: the launch did not finish"); });
        return;
    }
    if (playedFiles.isEmpty()) {
        // Nothing to open or make it from: the launch's new project, as without the option.
        PLLog("err: demo project: none in the data folders, and no files to make one from");
        pollUntil(
            60,
            [c] {
                if (!c->finishedLaunching())
                    return false;
                ProjectFileManager::mainInstance()->newProject();
                return true;
            },
            [] {});
        return;
    }
    const QString path = userDemoProjectPath();
    const int expected = int(playedFiles.size());
    pollUntil(
        60,
        [c, path, playedFiles, expected] {
            // The launch's plugins (a Media Bin among them) and the played layers are in.
            if (!c->finishedLaunching() || !hasMediaBin() || topLevelLayers().isEmpty())
                return false;
            make(path, playedFiles, expected);
            return true;
        },
        [] { PLLog("err: demo project: the launch did not finish"); });
}

} // namespace DemoProject
