/*
 * Adds names, inspection, snapshots and template loading to the tab controller. The names and the
 * description have separate locks, each released before other objects are told of a change.
 * Inspection calls go to one shared inspector, and the plugin's own flag decides whether
 * refreshes, snapshot loads and deletion have to deal with it. A template is not loaded directly:
 * it is turned into a snapshot and handed to the project's plugin list.
 */
#include "plugins/core/PLPlugin.h"

#include "app/services/ApplicationSeams.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLLogBounded.h"
#include "plugins/core/PLPluginInsp.h"
#include "plugins/core/ProjPlugins.h"
#include "plugins/core/models/PLPluginKinds.h"
#include "project/templates/PluginTemplateManager.h"
#include "ui/workspace/DragTabWindow.h"
#include "ui/workspace/InspChainManager.h"
#include "ui/workspace/InspWorkspace.h"
#include "ui/workspace/OSCAddressSpaceMenu.h"
#include "platform/osc/OSCAddressSpace.h"
#include "ui/workspace/models/PLMenuItemRep.h"

#include <mutex>

namespace {

// Made on first need (a plugin inspected before the class set-up ran still has it).
const std::shared_ptr<PLPluginInspector>& theInspector()
{
    // A function-local static is initialised once even when threads race, so the inspector is
    // registered once and the uninspect step set once. The static reference keeps it alive until
    // the program ends.
    static const std::shared_ptr<PLPluginInspector> inspector = [] {
        auto made = std::make_shared<PLPluginInspector>();
        InspectorChainManager::registerInspectorObject(made);
        // A save, an open and the other tabs' selections close it through the application's uninspect steps.
        ApplicationSeams::uninspectAll.set(QStringLiteral("PLPlugin"), [] { PLPlugin::uninspectAll(); });
        return made;
    }();
    return inspector;
}

} // namespace

PLPlugin::PLPlugin() = default;

// DragTabViewController's destructor runs the teardown when it was skipped; the inspector holds
// plugins weakly, so a plugin that dies inspected simply drops out of it.
PLPlugin::~PLPlugin() = default;

void PLPlugin::classSetUp()
{
    static std::once_flag once;
    std::call_once(once, [] {
        DragTabViewController::classSetUp();
        theInspector();
        QList<PluginTemplateManager::Kind> kinds;
        for (const PLPluginKind& k : PLPluginKinds())
            kinds.append({k.className, k.assetName});
        PluginTemplateManager::setPluginKinds(kinds);
    });
}

// ---- names

QString PLPlugin::pluginName() const
{
    std::lock_guard<std::mutex> g(nameLock_);
    return pluginName_;
}

void PLPlugin::setPluginName(const QString& name)
{
    if (name.isEmpty()) {
        PLLog("\t\tERR %s bailing, passed name is '%s'", "setPluginName", PLLogBounded(name).constData());
        return;
    }
    {
        // The lock ends with this block. The calls below reach the virtual
        // pushUIItemDescriptionToItems(), and an override that read pluginName() under this
        // non-recursive mutex would deadlock.
        std::lock_guard<std::mutex> g(nameLock_);
        pluginName_ = name;
    }
    setControllerTabTitle(name);
    // The name "Clock" gives the description "Plugin 'Clock'".
    setUIItemDescription(QStringLiteral("Plugin '%1'").arg(name));
}

QString PLPlugin::basePluginName() const
{
    std::lock_guard<std::mutex> g(nameLock_);
    return basePluginName_;
}

void PLPlugin::setBasePluginName(const QString& name)
{
    std::lock_guard<std::mutex> g(nameLock_);
    basePluginName_ = name;
}

// Cuts the result down to -1, 0 or 1; "clock" and "Clock" give 0. Each name is copied under its
// own plugin's lock, so the two locks are not held together.
int PLPlugin::pluginNameCompare(const PLPlugin* other) const
{
    if (!other)
        return 1;
    const int c = pluginName().compare(other->pluginName(), Qt::CaseInsensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// ---- hardware-learn labels

QString PLPlugin::uiItemDescription() const
{
    if (deleted())
        return {};
    std::lock_guard<std::mutex> g(uiItemDescriptionLock_);
    return uiItemDescription_;
}

void PLPlugin::setUIItemDescription(const QString& description)
{
    if (deleted())
        return;
    {
        std::lock_guard<std::mutex> g(uiItemDescriptionLock_);
        uiItemDescription_ = description;
    }
    // Passes the argument on instead of reading the field again, so the lock is already free while
    // the controls are labelled.
    pushUIItemDescriptionToItems(description);
}

void PLPlugin::pushUIItemDescriptionToItems(const QString& description)
{
    setTabSpriteReceiverDescription(description);
}

// ---- inspection

std::shared_ptr<PLPluginInspector> PLPlugin::sharedInspector()
{
    return theInspector();
}

void PLPlugin::inspectThisObject(const std::shared_ptr<PLPlugin>& plugin)
{
    if (plugin)
        sharedInspector()->inspectThisObject(plugin);
}

void PLPlugin::inspectThisObjectToo(const std::shared_ptr<PLPlugin>& plugin)
{
    if (plugin)
        sharedInspector()->inspectThisObjectToo(plugin);
}

void PLPlugin::uninspectThisObject(const std::shared_ptr<PLPlugin>& plugin)
{
    if (plugin)
        sharedInspector()->uninspectThisObject(plugin);
}

void PLPlugin::uninspectAll()
{
    sharedInspector()->uninspectAll();
}

std::shared_ptr<MirxObject> PLPlugin::firstInspectedObject()
{
    const auto inspector = sharedInspector();
    return inspector ? inspector->firstInspectedObject() : nullptr;
}

std::shared_ptr<InspectorPaneProtocol> PLPlugin::inspectorInstance() const
{
    return sharedInspector();
}

void PLPlugin::setInspected(bool inspected)
{
    inspected_.store(inspected);
    if (inspected)
        return;
    // A windowless plugin's view leaves the inspector's container with the inspection.
    runOnMain([weak = weak_from_this()] {
        // Only a weak reference is captured, so the task does not keep the plugin alive. One that
        // has died or has a window by the time this runs is left alone.
        const auto self = weak.lock();
        if (!self || self->dragTabWindow())
            return;
        if (QWidget* view = self->contentView(); view && view->parentWidget()) {
            // A widget without a parent counts as a window of its own, so the view is hidden
            // before it is detached. Once detached, it is no longer destroyed along with the
            // container.
            view->hide();
            view->setParent(nullptr);
        }
    }, true);
}

void PLPlugin::refreshInspectorIfInspected()
{
    if (deleted() || !inspected())
        return;
    sharedInspector()->setNeedsRefresh(true);
}

void PLPlugin::setNeedsFlashRedraw()
{
    if (deleted())
        return;
    selectMyWindowTab();
    if (DragTabWindow* window = dragTabWindow())
        if (QWidget* content = window->dragTabContentView())
            content->update();
}

// ---- snapshots

QVariantMap PLPlugin::createSnapshot()
{
    if (deleted())
        return {};
    // The base keys come first, so "name" and "kind" written here win over equal keys from below.
    // loadStateFromTemplate() later compares "kind" with the class name.
    QVariantMap snap = DragTabViewController::createSnapshot();
    const QString name = pluginName();
    if (!name.isEmpty())
        snap.insert(QStringLiteral("name"), name);
    snap.insert(QStringLiteral("kind"), pluginClassName());
    return snap;
}

void PLPlugin::loadSnapshot(const QVariantMap& snapshot)
{
    if (snapshot.isEmpty() || deleted())
        return;
    const auto self = std::static_pointer_cast<PLPlugin>(weak_from_this().lock());
    // Inspection ends before the state is replaced. self is null when no shared pointer owns the
    // plugin, and the step is then skipped.
    if (inspected() && self)
        uninspectThisObject(self);
    DragTabViewController::loadSnapshot(snapshot);

    const QVariant stored = snapshot.value(QStringLiteral("name"));
    // Without a stored name of string type the plugin keeps its present one; the rest of the
    // snapshot has been loaded by now.
    if (stored.typeId() != QMetaType::QString)
        return;
    const QString name = stored.toString();
    if (name.isEmpty() || name == pluginName())
        return;
    // The plugin being loaded takes the stored name; another holder of it yields.
    if (const auto holder = ProjPlugins::findPluginNamed(name); holder && holder.get() != this)
        holder->setPluginName(ProjPlugins::generateUniqueNameForPlugin(*holder));
    // Runs after the holder has moved away, so the two do not share the name. If "A" loads a
    // snapshot named "B", the present "B" first gets a generated name and then "A" becomes "B".
    // The call is virtual, so a kind's override has the last word.
    setPluginName(name);
}

// ---- templates

void PLPlugin::loadStateFromTemplate(const std::shared_ptr<TemplateObject>& templ)
{
    if (!templ || !templ->isPluginTemplateFile())
        return;
    QVariantMap snap = templ->snapshot();
    if (snap.isEmpty())
        return;
    const QVariant kind = snap.value(QStringLiteral("kind"));
    // A missing "kind" yields an invalid variant, which fails the type test and is refused like a
    // foreign kind.
    if (kind.typeId() != QMetaType::QString || kind.toString() != pluginClassName()) {
        PLLog("ERR: %s, snap kind problem (%s)", "loadStateFromTemplate", PLLogBounded(kind.toString()).constData());
        return;
    }
    // The plugin keeps its window and its name; only its content comes from the template.
    snap.insert(QStringLiteral("RestWin"), false);
    snap.insert(QStringLiteral("RestContent"), true);
    const QString name = pluginName();
    // Replaces the template's own name with the current one, so loadSnapshot() finds nothing to
    // rename and no other plugin has to yield.
    snap.insert(QStringLiteral("name"), name);
    const auto list = ProjPlugins::mainInstance();
    if (!list)
        return;
    list->applySnapshots({snap}, {name}, QStringLiteral("Apply Plugin Template \"%1\"").arg(templ->name()));
    setRestoreWin(true);
    list->tableViewSelectionDidChange();
}

void PLPlugin::loadStateFromTemplateURL(const QUrl& url)
{
    const auto root = PluginTemplateManager::global()->pluginTemplates();
    // A URL that matches no node, or one whose node is not a plugin template file, changes
    // nothing.
    if (const auto node = root->findTemplateWithURL(url); node && node->isPluginTemplateFile())
        loadStateFromTemplate(node);
}

void PLPlugin::loadStateFromTemplateMenuItem(const PLMenuItemRep& item)
{
    const QVariant object = item.representedObject();
    // Items that carry anything but a URL are ignored.
    if (object.typeId() == QMetaType::QUrl)
        loadStateFromTemplateURL(object.toUrl());
}

void PLPlugin::postCloseWindowCallback()
{
    if (!inspected())
        return;
    // A plugin that has lost its window can be shown in the inspector, so the list handles its
    // selection again.
    if (const auto list = ProjPlugins::mainInstance())
        list->tableViewSelectionDidChange();
}

void PLPlugin::showInWorkspaceInspector(WorkspaceInspector& inspector)
{
    if (!deleted())
        inspector.makeVisibleAndInspectPluginNamed(pluginName());
}

void PLPlugin::prepareToBeDeleted()
{
    if (deleted())
        return;
    // The plugin leaves the inspector before the base teardown starts, so it is not shown while it
    // is being taken apart. A repeated call has already returned at the test above.
    if (inspected())
        if (const auto self = std::static_pointer_cast<PLPlugin>(weak_from_this().lock()))
            uninspectThisObject(self);
    DragTabViewController::prepareToBeDeleted();
}

bool PLPlugin::setPluginNameMovingAddresses(const QString& name, const std::function<void()>& beforeMove)
{
    const QString old = pluginName();
    // The qualified call bypasses virtual dispatch; an override of setPluginName() that uses this
    // helper would otherwise call itself without end.
    PLPlugin::setPluginName(name);
    const QString now = pluginName();
    // The name is read back because an empty one is refused, which leaves old and now equal. A
    // first naming has no old root to move: "" to "A" answers false, while "A" to "B" moves "/A"
    // to "/B" and answers true.
    const bool moved = !old.isEmpty() && old != now;
    if (moved) {
        // At this point the plugin has its new name but its nodes still stand under the old root.
        if (beforeMove)
            beforeMove();
        OSCAddressSpace::mainAddressSpace()->renameAddress(QStringLiteral("/%1").arg(old), QStringLiteral("/%1").arg(now));
    }
    // The menus are refreshed even when nothing moved, which covers the first naming.
    OSCAddressSpaceMenu::refreshMenu();
    return moved;
}
