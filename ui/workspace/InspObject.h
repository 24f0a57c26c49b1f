#pragma once
// One inspector: a chain object (of the inspector chains, see InspChainManager) that shows the
// objects it inspects, held weakly and in inspection order (an object may appear twice through
// inspectThisObjectToo). While it inspects something it sits in the floating inspector chain, or
// the workspace chain when workspaceInspector is set; the refresh after its last object left
// takes it out again. Copy and paste move the first inspected object's snapshot through the
// "copypasta" pasteboard under its class name.
//
// Threads: inspect / uninspect / setNeedsRefresh from any thread; refresh, chain membership, copy,
// paste and view work on main (the manager's tick, buttons, menus). inspectLock_ is a leaf;
// inspected objects are told setInspected outside it.
#include "control/chains/ObjectChainObject.h"
#include "platform/foundation/MirxObject.h"
#include "ui/workspace/models/InspObjectProtocol.h"
#include "ui/workspace/models/InspSeams.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <mutex>

class InspObjectView;
class InspectorObject;
class QWidget;

class InspectorObject : public ObjectChainObject, public InspectorPaneProtocol {
public:
    static constexpr const char* kCopyPasteboard = "copypasta";

    explicit InspectorObject(const QString& name = QString());
    ~InspectorObject() override;

    QString className() const override { return QStringLiteral("InspectorObject"); }
    QString description() const override;
    std::shared_ptr<InspectorObject> sharedInspector();

    // Names the panel too, then describes the inspector by its name.
    void setName(const QString& name);
    // Empty: the inspector's name.
    void setUIItemDescription(const QString& description) override;

    // Replaces what is inspected with the object; an object already inspected changes nothing.
    void inspectThisObject(const std::shared_ptr<MirxObject>& object) override;
    // Appends the object (again, if it is already there).
    void inspectThisObjectToo(const std::shared_ptr<MirxObject>& object) override;
    // Removes the first entry of the object.
    void uninspectThisObject(const std::shared_ptr<MirxObject>& object) override;
    void uninspectAll() override;
    // The close button: asks each inspected object's own inspector to let it go.
    void uninspect();
    QList<std::shared_ptr<MirxObject>> inspectedObjects() const override;   // the live ones
    std::shared_ptr<MirxObject> firstInspectedObject() const override;
    int countOfObjectsInInspector() const;
    bool isInspecting(const MirxObject* object) const override;

    bool needsRefresh() const override { return needsRefresh_.load(); }
    void setNeedsRefresh(bool needs) override { needsRefresh_.store(needs); }
    void setNeedsRefresh() { setNeedsRefresh(true); }
    // Main thread. Clears the flag, joins or leaves the chain and clears the flashes; answers
    // whether it joined or left a chain. Kinds call it first, then update their panels.
    virtual bool refresh();
    virtual bool quietlyAddOrRemoveFromChainIfNecessary();
    // Whether it shows something, so belongs in a chain: an inspected object, or what a kind
    // inspects that is no object (an asset).
    virtual bool hasSomethingInspected() const { return firstInspectedObject() != nullptr; }

    bool workspaceInspector() const { return workspaceInspector_.load(); }
    void setWorkspaceInspector(bool workspace) { workspaceInspector_.store(workspace); }

    // Render thread, only while in the workspace chain (paced by the manager); nothing here.
    virtual void inspectorRenderCallback() {}

    // Main thread. Copy stores the first object's snapshot; paste keeps the target's own "grdFrm".
    virtual void copyFirstInspectedObject();
    virtual void pasteFirstInspectedObject();
    virtual void pasteLocalFirstInspectedObject();
    // The pasteboard names a copy of an object of the class is stored under.
    static QStringList copyKeysForClassName(const QString& className);

    // The panel shown in the chain (none: the inspector takes no room there).
    virtual QWidget* inspectorView() const;
    InspObjectView* objectView() const;
    void setObjectView(InspObjectView* view);

    void prepareToBeDeleted() override;

protected:
    // The object was told it is now inspected or no longer; the base tells an inspectable object.
    virtual void _objectInspectedChanged(const std::shared_ptr<MirxObject>& object, bool inspected);

private:
    void _paste(InspectableObjectProtocol::PasteKind kind);

    mutable std::mutex inspectLock_;
    QList<std::weak_ptr<MirxObject>> inspected_;
    std::atomic<bool> needsRefresh_{false};
    std::atomic<bool> workspaceInspector_{false};
    QPointer<InspObjectView> objectView_;
};
