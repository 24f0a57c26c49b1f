#pragma once
// The base of every control plugin: a tab controller (its view is a tab of a drag-tab window, or
// sits in the plugin inspector when the plugin has no window) with a project-unique plugin name,
// the base name of its kind, the UI item description that labels its controls for hardware
// learn, class-wide inspection through the one PLPluginInspector, the "name" and "kind" keys of
// its snapshot, and the application of plugin templates.
//
// Naming protocol of a subclass constructor (only non-virtual calls or the subclass's own):
//   setBasePluginName("Clock");
//   setPluginName(ProjPlugins::generateUniqueNameForPlugin(*this));
//
// Threads: made, named, inspected, snapshotted and restored on main; uiItemDescription() may be
// read from any thread (under a short lock; the push to the controls happens outside it).
// Teardown is two-phase: prepareToBeDeleted() and then release; after it, the snapshot,
// description, refresh and flash calls do nothing.
#include "ui/workspace/DragTabViewController.h"
#include "ui/workspace/models/InspObjectProtocol.h"

#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class PLMenuItemRep;
class PLPluginInspector;
class TemplateObject;

class PLPlugin : public DragTabViewController, public InspectableObjectProtocol {
public:
    PLPlugin();
    ~PLPlugin() override;

    // At launch, on main: makes the one shared plugin inspector (also made on first need) and
    // hands the kind table to the template manager, which makes the kinds' user template
    // folders. Harmless to repeat (kinds call it from their own classSetUp).
    static void classSetUp();

    // The kind: one of the class names of the kind table (e.g. "ClockPlugin").
    virtual QString pluginClassName() const = 0;

    // ---- names
    QString pluginName() const;
    // Empty or null: logged, the old name stays. Not tested for uniqueness (the list does that).
    virtual void setPluginName(const QString& name);
    QString basePluginName() const;
    // Case-insensitive by plugin name; a null other gives the descending result.
    int pluginNameCompare(const PLPlugin* other) const;

    // ---- hardware-learn labels
    QString uiItemDescription() const;
    void setUIItemDescription(const QString& description);
    // Labels the tab-select receiver "%@ -> Window Tab"; kinds extend it (calling the base).
    virtual void pushUIItemDescriptionToItems(const QString& description);

    // ---- inspection (class-wide: every kind shares the one inspector)
    static std::shared_ptr<PLPluginInspector> sharedInspector();
    static void inspectThisObject(const std::shared_ptr<PLPlugin>& plugin);
    static void inspectThisObjectToo(const std::shared_ptr<PLPlugin>& plugin);
    static void uninspectThisObject(const std::shared_ptr<PLPlugin>& plugin);
    static void uninspectAll();
    static std::shared_ptr<MirxObject> firstInspectedObject();
    std::shared_ptr<InspectorPaneProtocol> inspectorInstance() const override;
    void setInspected(bool inspected) override;
    bool inspected() const override { return inspected_.load(); }
    void refreshInspectorIfInspected();
    void setNeedsFlashRedraw();

    // Copy and paste through the inspector: the pasteboard key is the kind.
    QString inspClassName() const override { return pluginClassName(); }

    // ---- snapshots ("name" and "kind" on top of the tab controller's keys)
    QVariantMap createSnapshot() override;
    void loadSnapshot(const QVariantMap& snapshot) override;

    // ---- templates (nodes of the plugin template tree)
    void loadStateFromTemplate(const std::shared_ptr<TemplateObject>& templ);
    void loadStateFromTemplateURL(const QUrl& url);
    void loadStateFromTemplateMenuItem(const PLMenuItemRep& item);

    void postCloseWindowCallback() override;
    // Selected and inspected in the Plugins tab.
    void showInWorkspaceInspector(WorkspaceInspector& inspector) override;
    void prepareToBeDeleted() override;
    // The program quits (main thread), before its plugins are deleted: what a kind holds outside
    // the program (a network session, a device, a thread of the kind's) lets go. Nothing here.
    virtual void applicationWillTerminateNotification() {}

protected:
    void setBasePluginName(const QString& name);
    // For kinds that publish under "/<name>": sets the name and moves that subtree of the address
    // space to the new name (`beforeMove` runs just before), then refreshes the address menus.
    // Answers whether the name changed.
    bool setPluginNameMovingAddresses(const QString& name, const std::function<void()>& beforeMove = {});

private:
    std::atomic<bool> inspected_{false};
    mutable std::mutex nameLock_;   // a leaf: the two names
    QString pluginName_;
    QString basePluginName_;
    mutable std::mutex uiItemDescriptionLock_;   // a leaf
    QString uiItemDescription_;
};
