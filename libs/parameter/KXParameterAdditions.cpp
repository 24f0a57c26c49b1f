/*
 * Finds parameters in a flat list by string key or by type. Both string lookups hand firstMatch a
 * small key reader and share its scan, while the type lookup has its own loop and collects every
 * match.
 */
#include "libs/parameter/KXParameterAdditions.h"

namespace {

template <class Key>
std::shared_ptr<KXParameter> firstMatch(const QList<std::shared_ptr<KXParameter>>& params, const QString& wanted, Key key)
{
    if (wanted.isNull())
        return nullptr;
    for (const auto& p : params) {
        if (!p)
            continue;
        const QString v = key(*p);
        // QString compares a null string equal to an empty one, so the null test keeps a wanted ""
        // from matching a parameter whose key was not set.
        if (!v.isNull() && v == wanted)
            return p;
    }
    return nullptr;
}

} // namespace

namespace KXParameterAdditions {

std::shared_ptr<KXParameter> parameterWithName(const QList<std::shared_ptr<KXParameter>>& params, const QString& name)
{
    return firstMatch(params, name, [](const KXParameter& p) { return p.name(); });
}

std::shared_ptr<KXParameter> parameterWithIdentifier(const QList<std::shared_ptr<KXParameter>>& params,
                                                     const QString& identifier)
{
    return firstMatch(params, identifier, [](const KXParameter& p) { return p.identifier(); });
}

QList<std::shared_ptr<KXParameter>> parametersWithType(const QList<std::shared_ptr<KXParameter>>& params, KXPType type)
{
    QList<std::shared_ptr<KXParameter>> result;
    for (const auto& p : params) {
        if (p && p->type() == type)
            result.append(p);
    }
    return result;
}

} // namespace KXParameterAdditions
