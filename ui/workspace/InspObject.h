#pragma once
// One inspector: the objects it shows (held weakly, in order), its name, and a needs-refresh
// flag that the inspector chain manager's refresh tick turns into refresh(). Kinds override
// refresh to update their panels.
//
// Threads: inspect / uninspect / setNeedsRefresh from any thread; refresh on main (the manager's
// tick). inspectLock_ is a leaf; inspected objects are told setInspected outside it.
#include "platform/foundation/MirxObject.h"

#include <QList>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>

class InspectorObject : public MirxObject, public std::enable_shared_from_this<InspectorObject> {
public:
    explicit InspectorObject(const QString& name = QString());
    ~InspectorObject() override;

    QString description() const override;
    QString name() const;
    void setName(const QString& name);

    // Replaces what is inspected with the object (null: nothing is done).
    virtual void inspectThisObject(const std::shared_ptr<MirxObject>& object);
    // Adds the object after the ones inspected (once).
    virtual void inspectThisObjectToo(const std::shared_ptr<MirxObject>& object);
    virtual void uninspectThisObject(const std::shared_ptr<MirxObject>& object);
    virtual void uninspectAll();
    QList<std::shared_ptr<MirxObject>> inspectedObjects() const;   // the live ones
    std::shared_ptr<MirxObject> firstInspectedObject() const;
    bool isInspecting(const MirxObject* object) const;

    bool needsRefresh() const { return needsRefresh_.load(); }
    void setNeedsRefresh(bool needs) { needsRefresh_.store(needs); }
    // Main thread. Clears the flag; answers whether the inspector's layout changed (the base: NO).
    virtual bool refresh();

protected:
    // The object's own inspected flag, where it has one (kinds override; the base does nothing).
    virtual void _objectInspectedChanged(const std::shared_ptr<MirxObject>& object, bool inspected);

private:
    mutable std::mutex inspectLock_;
    QList<std::weak_ptr<MirxObject>> inspected_;
    QString name_;
    std::atomic<bool> needsRefresh_{false};
};
