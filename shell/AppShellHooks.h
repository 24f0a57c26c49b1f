#pragma once
// Calls that start-up and the UI-item render tick make into subsystems of other folders. Each
// subsystem (or the start-up code, once it exists) installs its call here; an absent hook means
// the step is skipped.
// Any thread: hooks are set and copied under a lock and run outside it. The UI-item renderers
// run on the UI-item render loop's thread and must be safe there.
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class OSCNode;

class AppShellHooks {
public:
    // Whether a composition compile started at launch still runs (the delayed launch waits).
    static void setLaunchCompileInProgress(std::function<bool()> hook);
    static bool launchCompileInProgress();
    // The starting-point window; returns once it is closed. False when there is none.
    static void setOpenStartingPointWindow(std::function<void()> hook);
    static bool openStartingPointWindow();
    // Opens a project file without a workspace snapshot. False when nothing can open projects.
    static void setOpenProject(std::function<void(const QString& path)> hook);
    static bool openProject(const QString& path);
    // A node of the application-wide address space got a new full name (receivers re-link).
    static void setNodeRenamed(std::function<void(const std::shared_ptr<OSCNode>& node)> hook);
    static void nodeRenamed(const std::shared_ptr<OSCNode>& node);

    // The class-level render operation of each UI-item class, run by every render tick in the
    // order of uiItemRendererOrder().
    static void setUIItemRenderer(const QString& className, std::function<void()> hook);
    static void renderAllUIItems();
    static const QStringList& uiItemRendererOrder();

    AppShellHooks() = delete;
};
