/*
 * Holds one named node of an expression tree and answers lookups by variable name and by enclosing
 * name. The name and the list are read and replaced under one lock. The searches work on what the
 * getters hand out, so this lock is not held while a variable or a parent is asked for its name.
 */
#include "control/routing/CSExpressionRef.h"

CSExpressionRef::Ptr CSExpressionRef::createWithName(const QString& name, const Ptr& parent)
{
    // Tests for null, not for empty: an empty name still makes a reference.
    if (name.isNull())
        return nullptr;
    return Ptr(new CSExpressionRef(name, parent));
}

QString CSExpressionRef::name() const
{
    std::lock_guard g(lock_);
    return name_;
}

void CSExpressionRef::setName(const QString& name)
{
    std::lock_guard g(lock_);
    name_ = name;
}

QList<CSExpressionRef::Variable> CSExpressionRef::variables() const
{
    std::lock_guard g(lock_);
    return variables_;
}

void CSExpressionRef::setVariables(const QList<Variable>& variables)
{
    std::lock_guard g(lock_);
    variables_ = variables;
}

void CSExpressionRef::addDependentVariable(const Variable& variable)
{
    if (!variable)
        return;
    std::lock_guard g(lock_);
    variables_.append(variable);
}

CSExpressionRef::Variable CSExpressionRef::dependentVariableNamed(const QString& name) const
{
    if (name.isNull())
        return nullptr;
    for (const Variable& v : variables())
        if (v && v->name() == name)
            return v;
    return nullptr;
}

QStringList CSExpressionRef::reliantVariableNames() const
{
    QStringList names;
    // A cycle of parents would never end the walk; a tree has none, so stop at a repeat.
    QList<const CSExpressionRef*> seen{this};
    // ref owns the parent being visited, since the tree holds parents only weakly. A parent with
    // an empty name adds nothing, but the walk goes on past it.
    for (Ptr ref = parent(); ref && !seen.contains(ref.get()); ref = ref->parent()) {
        seen.append(ref.get());
        const QString n = ref->name();
        if (!n.isEmpty())
            names.append(n);
    }
    return names;
}
