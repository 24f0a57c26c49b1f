/*
 * Passes a note's inspected state on to the one inspector that all notes share. setInspected()
 * records a change and sends the object through inspectThisObject() or uninspectThisObject();
 * these and the other static calls reach the inspector through sharedInspector(), which makes it
 * on first demand. A static pointer then keeps it until the process exits.
 */
#include "plugins/core/kinds/StickyPluginOptions.h"

#include "plugins/core/kinds/StickyPlugin.h"
#include "plugins/core/kinds/StickyPluginOptionsInsp.h"
#include "ui/workspace/InspChainManager.h"

#include <QTextEdit>

#include <mutex>

namespace {

std::mutex inspectorLock;
std::shared_ptr<StickyPluginOptionsInspector> inspector;

} // namespace

StickyPluginOptions::StickyPluginOptions(const std::shared_ptr<StickyPlugin>& plugin, QTextEdit* textView)
    : plugin_(plugin), textView_(textView)
{
}

StickyPluginOptions::~StickyPluginOptions() = default;

void StickyPluginOptions::classSetUp()
{
    sharedInspector();
}

std::shared_ptr<StickyPluginOptionsInspector> StickyPluginOptions::sharedInspector()
{
    std::shared_ptr<StickyPluginOptionsInspector> made;
    {
        // The lock covers only the choice of instance. The panel is built and registered after its
        // release, because the mutex is not recursive and a call back into sharedInspector() from
        // there would deadlock; such a call now finds the stored pointer.
        std::lock_guard g(inspectorLock);
        if (inspector)
            return inspector;
        inspector = made = std::make_shared<StickyPluginOptionsInspector>();
    }
    made->awakeFromNib();
    InspectorChainManager::registerInspectorObject(made);
    return made;
}

std::shared_ptr<InspectorPaneProtocol> StickyPluginOptions::inspectorInstance() const
{
    return sharedInspector();
}

void StickyPluginOptions::setInspected(bool inspected)
{
    if (inspected == inspected_)
        return;
    // Stored first: the inspector tells this object again, which then changes nothing.
    inspected_ = inspected;
    // shared_from_this() needs options that a shared_ptr already owns; otherwise it throws
    // std::bad_weak_ptr.
    if (inspected)
        inspectThisObject(shared_from_this());
    else
        uninspectThisObject(shared_from_this());
}

void StickyPluginOptions::inspectThisObject(const std::shared_ptr<StickyPluginOptions>& options)
{
    if (const auto i = sharedInspector(); i && options)
        i->inspectThisObject(options);
}

void StickyPluginOptions::inspectThisObjectToo(const std::shared_ptr<StickyPluginOptions>& options)
{
    if (const auto i = sharedInspector(); i && options)
        i->inspectThisObjectToo(options);
}

void StickyPluginOptions::uninspectThisObject(const std::shared_ptr<StickyPluginOptions>& options)
{
    if (const auto i = sharedInspector(); i && options)
        i->uninspectThisObject(options);
}

void StickyPluginOptions::uninspectAll()
{
    if (const auto i = sharedInspector())
        i->uninspectAll();
}

std::shared_ptr<MirxObject> StickyPluginOptions::firstInspectedObject()
{
    const auto i = sharedInspector();
    return i ? i->firstInspectedObject() : nullptr;
}
