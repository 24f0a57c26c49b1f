/*
 * Looks up and invents data source names against the shared array. The two finders walk a copy
 * taken under the lock, while isUnique compares in place under a read guard. nextUnique builds on
 * isUnique, trying candidates until one is free; nothing reserves the name it returns.
 */
#include "plugins/cues/models/CueDataSourceNames.h"

#include "plugins/cues/models/CueTargetNames.h"
#include "plugins/cues/models/CueTypes.h"

CueDataSourceNames::DataSourcePtr CueDataSourceNames::withName(const QString& name) const
{
    if (name.isEmpty())
        return nullptr;
    for (const DataSourcePtr& ds : sources_.lockCreateArrayCopy())
        if (ds->cueNodeName() == name)
            return ds;
    return nullptr;
}

CueDataSourceNames::DataSourcePtr CueDataSourceNames::matchingName(const QString& name) const
{
    if (name.isEmpty())
        return nullptr;
    // With "fader" listed before "Fader", asking for "Fader" must give the second, not the first
    // that matches loosely.
    if (auto exact = withName(name))
        return exact;
    const QString key = CueTargetNames::key(name);
    for (const DataSourcePtr& ds : sources_.lockCreateArrayCopy())
        if (CueTargetNames::key(ds->cueNodeName()) == key)
            return ds;
    return nullptr;
}

bool CueDataSourceNames::isUnique(const QString& name) const
{
    if (name.isNull())
        return false;
    auto r = sources_.readGuard();
    for (const DataSourcePtr& ds : sources_.array())
        if (ds->cueNodeName() == name)
            return false;
    return true;
}

QString CueDataSourceNames::nextUnique(const QString& given, std::int64_t type) const
{
    const QString base = given.isEmpty() ? CueTypes::baseNameForType(type) : given;
    qint64 n = 1;
    // Numbering starts past the count: with three data sources the first try is "Value 4", then
    // "Value 5" if that is taken. A given "Value" is numbered even when free.
    if (base == QLatin1String("Value"))
        n = sources_.lockCount() + 1;
    if (!given.isEmpty() && base != QLatin1String("Value") && isUnique(base))
        return base;
    for (;; ++n) {
        const QString candidate = QStringLiteral("%1 %2").arg(base).arg(n);
        if (isUnique(candidate))
            return candidate;
    }
}
