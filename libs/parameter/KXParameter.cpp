#include "libs/parameter/KXParameter.h"

#include <QSet>

#include <algorithm>
#include <vector>

namespace {

QString orNullText(const QString& s)
{
    return s.isNull() ? QStringLiteral("(null)") : s;
}

} // namespace

KXParameter::~KXParameter()
{
    // The outermost teardown on a thread drains a queue; a parameter ended during it only queues
    // its children. Only lists whose owner is ending are moved, so a child someone else holds
    // keeps its own children. Without memory for the queue the children end the nested way.
    using Children = QList<std::shared_ptr<KXParameter>>;
    thread_local std::vector<Children>* draining = nullptr;
    if (_children.isEmpty())
        return;
    try {
        if (draining) {
            draining->push_back(std::move(_children));
            return;
        }
        std::vector<Children> queue;
        queue.push_back(std::move(_children));
        draining = &queue;
        while (!queue.empty()) {
            Children list = std::move(queue.back());
            queue.pop_back();
            list.clear(); // may queue more
        }
        draining = nullptr;
    } catch (...) {
        // push_back leaves the list where it was when it cannot grow
    }
}

std::shared_ptr<KXParameter> KXParameter::create()
{
    return std::make_shared<KXParameter>();
}

std::shared_ptr<KXPState> KXParameter::state() const
{
    std::lock_guard lock(_stateLock);
    return _state;
}

void KXParameter::setState(std::shared_ptr<KXPState> state)
{
    if (state)
        state->setParam(std::const_pointer_cast<KXParameter>(weak_from_this().lock()));
    std::lock_guard lock(_stateLock);
    _state.swap(state); // the old state is released after unlocking
}

QList<std::shared_ptr<KXParameter>> KXParameter::children() const
{
    std::lock_guard lock(_fieldLock);
    return _children;
}

void KXParameter::setChildren(const QList<std::shared_ptr<KXParameter>>& children)
{
    QList<std::shared_ptr<KXParameter>> old = children;
    std::lock_guard lock(_fieldLock);
    _children.swap(old);
}

#define KX_STRING_PROPERTY(getter, setter, field)              \
    QString KXParameter::getter() const                        \
    {                                                          \
        std::lock_guard lock(_fieldLock);                      \
        return field;                                          \
    }                                                          \
    void KXParameter::setter(const QString& value)             \
    {                                                          \
        std::lock_guard lock(_fieldLock);                      \
        field = value;                                         \
    }

KX_STRING_PROPERTY(identifier, setIdentifier, _identifier)
KX_STRING_PROPERTY(name, setName, _name)
KX_STRING_PROPERTY(title, setTitle, _title)
KX_STRING_PROPERTY(information, setInformation, _information)
#undef KX_STRING_PROPERTY

QVariantList KXParameter::tags() const
{
    std::lock_guard lock(_fieldLock);
    return _tags;
}

void KXParameter::setTags(const QVariantList& tags)
{
    std::lock_guard lock(_fieldLock);
    _tags = tags;
}

template <class Key>
std::shared_ptr<KXParameter> KXParameter::recursiveSearch(const QString& wanted, Key key) const
{
    if (wanted.isNull())
        return nullptr;
    const auto matches = [&](const KXParameter& p) {
        const QString v = key(p);
        return !v.isNull() && v == wanted;
    };
    if (matches(*this))
        return std::const_pointer_cast<KXParameter>(weak_from_this().lock());

    QList<std::shared_ptr<KXParameter>> pending = children();
    if (pending.isEmpty())
        return nullptr;
    // An explicit stack and a visited set, so that a deep tree or a parameter that was made its
    // own descendant by mistake cannot exhaust the thread's stack.
    std::reverse(pending.begin(), pending.end());
    QSet<const KXParameter*> visited { this };
    while (!pending.isEmpty()) {
        const std::shared_ptr<KXParameter> p = pending.takeLast();
        if (!p || visited.contains(p.get()))
            continue;
        visited.insert(p.get());
        if (matches(*p))
            return p;
        const QList<std::shared_ptr<KXParameter>> kids = p->children();
        for (qsizetype i = kids.size() - 1; i >= 0; --i)
            pending.append(kids.at(i));
    }
    return nullptr;
}

std::shared_ptr<KXParameter> KXParameter::recursiveParameterWithIdentifier(const QString& identifier) const
{
    return recursiveSearch(identifier, [](const KXParameter& p) { return p.identifier(); });
}

std::shared_ptr<KXParameter> KXParameter::recursiveParameterWithName(const QString& name) const
{
    return recursiveSearch(name, [](const KXParameter& p) { return p.name(); });
}

bool KXParameter::isEqual(const KXObject* other) const
{
    if (!other || !other->isKXParameter())
        return false;
    if (other == this)
        return true;
    const QString a = identifier();
    const QString b = static_cast<const KXParameter*>(other)->identifier();
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    return a == b;
}

QString KXParameter::description() const
{
    return QStringLiteral("<KXParameter '%1', '%2', '%3', '%4' ")
               .arg(NSStringFromKXPType(type()), orNullText(identifier()), orNullText(title()), orNullText(name()))
        + QString::asprintf("%p>", static_cast<const void*>(this));
}
