/*
 * Gives the panes one route to the standard user defaults, plus helpers for showing a path and
 * reading a typed number. Writers synchronise before they return, and readers answer nullopt for a
 * key that is not set, which lets a pane tell "unset" from a stored zero or false.
 */
#include "prefs/models/PrefsDefaults.h"

#include "libs/expression/ExprtkExpression.h"
#include "platform/foundation/UserDefaults.h"

#include <QDir>

#include <cmath>

namespace PrefsDefaults {

UserDefaults& store()
{
    return UserDefaults::standardUserDefaults();
}

void storeSetting(const QString& key, const QVariant& value)
{
    UserDefaults& d = store();
    d.registerDefaults({{key, value}});
    d.setObject(value, key);
    d.synchronize();
}

void clearKeys(const QStringList& keys)
{
    UserDefaults& d = store();
    for (const QString& key : keys)
        d.removeObjectForKey(key);
    d.synchronize();
}

std::optional<QVariant> storedValue(const QString& key)
{
    UserDefaults& d = store();
    if (!d.hasKey(key))
        return std::nullopt;
    return d.objectForKey(key);
}

std::optional<double> storedNumber(const QString& key)
{
    const std::optional<QVariant> v = storedValue(key);
    if (!v)
        return std::nullopt;
    const int type = v->metaType().id();
    if (type != QMetaType::LongLong && type != QMetaType::Double && type != QMetaType::Int && type != QMetaType::Bool)
        return std::nullopt;
    const double n = v->toDouble();
    if (!std::isfinite(n))
        return std::nullopt;
    return n;
}

QString withTilde(const QString& path)
{
    const QString home = QDir::homePath();
    // The added slash keeps "/home/me2/a" from matching the home "/home/me". The home folder
    // itself, without a slash after it, comes back unchanged.
    if (!home.isEmpty() && home != QLatin1String("/") && path.startsWith(home + QLatin1Char('/')))
        return QLatin1Char('~') + path.mid(home.size());
    return path;
}

std::optional<double> evaluateNumber(const QString& text)
{
    if (text.trimmed().isEmpty())
        return std::nullopt;
    const std::optional<double> n = ExprtkExpression::numberFromText(text);
    if (!n || !std::isfinite(*n))
        return std::nullopt;
    return n;
}

} // namespace PrefsDefaults
