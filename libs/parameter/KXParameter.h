#pragma once
// One node of a hosted component's parameter tree: kind, names, children and (for every kind
// but Group) a state.
//
// Any thread. The state sits under _stateLock and the other object fields under _fieldLock; the
// two are never held together and no lock is held while calling out. Make parameters with
// create() (or another shared_ptr): a state points back at its parameter weakly, and the lookups
// return the parameter itself, which needs a shared owner.
#include "libs/parameter/KXObject.h"
#include "libs/parameter/KXPState.h"
#include "libs/parameter/KXPType.h"

#include <QList>
#include <QString>
#include <QVariantList>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class KXPARAMETER_EXPORT KXParameter : public KXObject, public std::enable_shared_from_this<KXParameter> {
public:
    // Everything empty, kind None.
    KXParameter() = default;
    // Children released with it are ended in a loop, not one nested call per level, so that a
    // chain of any depth fits the thread's stack.
    ~KXParameter() override;
    static std::shared_ptr<KXParameter> create();

    std::shared_ptr<KXPState> state() const;
    // Points the state back at this parameter, then stores it.
    void setState(std::shared_ptr<KXPState> state);

    KXPType type() const { return static_cast<KXPType>(_type.load(std::memory_order_relaxed)); }
    void setType(KXPType type) { _type.store(type, std::memory_order_relaxed); }
    // Presentation hint; 0 unless set and read by nothing today.
    uint64_t hint() const { return _hint.load(std::memory_order_relaxed); }
    void setHint(uint64_t hint) { _hint.store(hint, std::memory_order_relaxed); }

    QList<std::shared_ptr<KXParameter>> children() const;
    void setChildren(const QList<std::shared_ptr<KXParameter>>& children);

    // The engine's identifier: the key of equality and of the lookups. Null until set.
    QString identifier() const;
    void setIdentifier(const QString& identifier);
    QString name() const;
    void setName(const QString& name);
    QString title() const;
    void setTitle(const QString& title);
    QString information() const;
    void setInformation(const QString& information);
    QVariantList tags() const;
    void setTags(const QVariantList& tags);

    // Depth-first, pre-order: this parameter when its own identifier (name) matches, else the
    // first match among the children. Null for a null argument or no match.
    std::shared_ptr<KXParameter> recursiveParameterWithIdentifier(const QString& identifier) const;
    std::shared_ptr<KXParameter> recursiveParameterWithName(const QString& name) const;

    // Equal identifiers, or both null; nothing else is compared.
    bool isEqual(const KXObject* other) const override;
    // "<KXParameter 'Float', 'identifier', 'title', 'name' 0x...>"
    QString description() const override;
    bool isKXParameter() const override { return true; }

private:
    template <class Key>
    std::shared_ptr<KXParameter> recursiveSearch(const QString& wanted, Key key) const;

    std::atomic<uint64_t> _type { KXPTypeNone };
    std::atomic<uint64_t> _hint { 0 };

    mutable std::mutex _stateLock; // guards _state
    std::shared_ptr<KXPState> _state;

    mutable std::mutex _fieldLock; // guards the fields below; never held with _stateLock
    QList<std::shared_ptr<KXParameter>> _children;
    QString _identifier;
    QString _name;
    QString _title;
    QString _information;
    QVariantList _tags;
};
