#include "ui/workspace/InspObject.h"

InspectorObject::InspectorObject(const QString& name) : name_(name) {}

InspectorObject::~InspectorObject() = default;

QString InspectorObject::description() const
{
    return QStringLiteral("<InspectorObject %1>").arg(name());
}

QString InspectorObject::name() const
{
    std::lock_guard<std::mutex> lock(inspectLock_);
    return name_;
}

void InspectorObject::setName(const QString& name)
{
    std::lock_guard<std::mutex> lock(inspectLock_);
    name_ = name;
}

void InspectorObject::inspectThisObject(const std::shared_ptr<MirxObject>& object)
{
    if (!object)
        return;
    QList<std::weak_ptr<MirxObject>> old;
    {
        std::lock_guard<std::mutex> lock(inspectLock_);
        old.swap(inspected_);
        inspected_.append(object);
    }
    for (const auto& w : old)
        if (auto o = w.lock(); o && o != object)
            _objectInspectedChanged(o, false);
    _objectInspectedChanged(object, true);
    setNeedsRefresh(true);
}

void InspectorObject::inspectThisObjectToo(const std::shared_ptr<MirxObject>& object)
{
    if (!object)
        return;
    {
        std::lock_guard<std::mutex> lock(inspectLock_);
        for (const auto& w : inspected_)
            if (w.lock() == object)
                return;
        inspected_.append(object);
    }
    _objectInspectedChanged(object, true);
    setNeedsRefresh(true);
}

void InspectorObject::uninspectThisObject(const std::shared_ptr<MirxObject>& object)
{
    if (!object)
        return;
    bool found = false;
    {
        std::lock_guard<std::mutex> lock(inspectLock_);
        for (qsizetype i = inspected_.size() - 1; i >= 0; --i) {
            auto o = inspected_.at(i).lock();
            if (!o || o == object) {
                found = found || o == object;
                inspected_.removeAt(i);
            }
        }
    }
    if (found) {
        _objectInspectedChanged(object, false);
        setNeedsRefresh(true);
    }
}

void InspectorObject::uninspectAll()
{
    QList<std::weak_ptr<MirxObject>> old;
    {
        std::lock_guard<std::mutex> lock(inspectLock_);
        old.swap(inspected_);
    }
    for (const auto& w : old)
        if (auto o = w.lock())
            _objectInspectedChanged(o, false);
    setNeedsRefresh(true);
}

QList<std::shared_ptr<MirxObject>> InspectorObject::inspectedObjects() const
{
    QList<std::shared_ptr<MirxObject>> out;
    std::lock_guard<std::mutex> lock(inspectLock_);
    for (const auto& w : inspected_)
        if (auto o = w.lock())
            out.append(o);
    return out;
}

std::shared_ptr<MirxObject> InspectorObject::firstInspectedObject() const
{
    std::lock_guard<std::mutex> lock(inspectLock_);
    for (const auto& w : inspected_)
        if (auto o = w.lock())
            return o;
    return nullptr;
}

bool InspectorObject::isInspecting(const MirxObject* object) const
{
    std::lock_guard<std::mutex> lock(inspectLock_);
    for (const auto& w : inspected_)
        if (auto o = w.lock(); o && o.get() == object)
            return true;
    return false;
}

bool InspectorObject::refresh()
{
    setNeedsRefresh(false);
    return false;
}

void InspectorObject::_objectInspectedChanged(const std::shared_ptr<MirxObject>& object, bool inspected)
{
    (void)object;
    (void)inspected;
}
