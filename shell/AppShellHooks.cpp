/*
 * Keeps one process-wide set of callbacks that other parts of the program install and the
 * application shell calls. A setter moves its callback into a slot under a mutex; a caller copies
 * the slot under the same mutex and runs the copy once the lock is released. The UI-item renderers
 * sit apart, in a registry keyed by class name, and run in a fixed order.
 */
#include "shell/AppShellHooks.h"

#include "app/services/NamedHooks.h"

#include <mutex>

namespace {

struct Hooks {
    std::mutex lock;
    std::function<bool()> compileInProgress;
    std::function<void()> startingPoint;
    std::function<void(const QString&)> openProject;
    std::function<void(const std::shared_ptr<OSCNode>&)> nodeRenamed;
};

// Built on first use, so a hook can be installed even during another file's static initialization.
Hooks& hooks()
{
    static Hooks h;
    return h;
}

NamedHooks& renderers()
{
    static NamedHooks r;
    return r;
}

// Returns a copy, not a reference, so the lock is gone before the hook runs. A hook may then
// install or call hooks itself without deadlocking on the non-recursive mutex, and replacing it
// meanwhile leaves the running copy intact.
template <typename Fn>
Fn copyOf(Fn Hooks::*member)
{
    std::lock_guard<std::mutex> g(hooks().lock);
    return hooks().*member;
}

template <typename Fn>
void store(Fn Hooks::*member, Fn fn)
{
    std::lock_guard<std::mutex> g(hooks().lock);
    hooks().*member = std::move(fn);
}

} // namespace

void AppShellHooks::setLaunchCompileInProgress(std::function<bool()> hook)
{
    store(&Hooks::compileInProgress, std::move(hook));
}

bool AppShellHooks::launchCompileInProgress()
{
    const auto fn = copyOf(&Hooks::compileInProgress);
    return fn && fn();
}

void AppShellHooks::setOpenStartingPointWindow(std::function<void()> hook)
{
    store(&Hooks::startingPoint, std::move(hook));
}

bool AppShellHooks::openStartingPointWindow()
{
    const auto fn = copyOf(&Hooks::startingPoint);
    if (!fn)
        return false;
    fn();
    return true;
}

void AppShellHooks::setOpenProject(std::function<void(const QString&)> hook)
{
    store(&Hooks::openProject, std::move(hook));
}

bool AppShellHooks::openProject(const QString& path)
{
    const auto fn = copyOf(&Hooks::openProject);
    if (!fn)
        return false;
    fn(path);
    // True means that a hook was installed and returned, not that the project opened: the hook
    // reports no result.
    return true;
}

void AppShellHooks::setNodeRenamed(std::function<void(const std::shared_ptr<OSCNode>&)> hook)
{
    store(&Hooks::nodeRenamed, std::move(hook));
}

void AppShellHooks::nodeRenamed(const std::shared_ptr<OSCNode>& node)
{
    if (const auto fn = copyOf(&Hooks::nodeRenamed))
        fn(node);
}

void AppShellHooks::setUIItemRenderer(const QString& className, std::function<void()> hook)
{
    renderers().setHook(className, std::move(hook));
}

void AppShellHooks::renderAllUIItems()
{
    renderers().run(uiItemRendererOrder());
}

const QStringList& AppShellHooks::uiItemRendererOrder()
{
    static const QStringList order = {
        QStringLiteral("ButtonUIObject"), QStringLiteral("PopUpButtonUIObject"),
        QStringLiteral("SliderUIObject"), QStringLiteral("LocalPresetUIObject"),
        QStringLiteral("ColorWheel"),     QStringLiteral("ColorUI"),
        QStringLiteral("PositionUI"),     QStringLiteral("RectangleUI"),
    };
    return order;
}
