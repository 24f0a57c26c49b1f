#pragma once
// What every preferences pane does with the user defaults: store a setting as the key's
// registration default and its value, synchronised at once; remove a pane's keys; read a key the
// user set (registered values do not count as set). Main thread.
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

class UserDefaults;

namespace PrefsDefaults {

// The store the panes use: the standard user defaults.
UserDefaults& store();

// Registers `value` as the key's registration default, stores it and synchronises.
void storeSetting(const QString& key, const QVariant& value);
// Removes each key and synchronises.
void clearKeys(const QStringList& keys);
// The stored value, or nothing when the user has not set the key.
std::optional<QVariant> storedValue(const QString& key);
// The stored number (integer or real), or nothing when absent or not a finite number.
std::optional<double> storedNumber(const QString& key);

// The path with "~" for the home folder at its start.
QString withTilde(const QString& path);

// A field's text as a math expression ("100+27" → 127); nothing for empty text or no number.
std::optional<double> evaluateNumber(const QString& text);

} // namespace PrefsDefaults
