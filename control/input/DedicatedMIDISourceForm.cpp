/*
 * Keeps the state of the dedicated MIDI source editor and works out from it the source key, the
 * status text and whether Apply is allowed. One of the two configure methods runs first and sets
 * the original values; a null original key means creating, a non-null one editing. verdict then
 * builds the key from the current fields and compares key, name and note with those originals and
 * with the sources already dedicated. Parsing, normalizing and building of keys is left to
 * M5MIDIManager, so both directions share its format.
 */
#include "control/input/DedicatedMIDISourceForm.h"

#include "control/input/M5MIDIManager.h"
#include "platform/osc/OSCAddressSpace.h"

void DedicatedMIDISourceForm::configureForCreate()
{
    // The key must be null, not just empty, because editing() tests for null.
    originalKey_ = originalName_ = originalNote_ = QString();
    name.clear();
    note.clear();
    type = 1;
    channel = 1;
    number = 60;
    customPath.clear();
}

void DedicatedMIDISourceForm::configureForSourceKey(const QString& key, const QString& publishedName,
                                                    const QString& keptNote)
{
    originalKey_ = M5MIDIManager::normalizedSourceKey(key);
    if (originalKey_.isNull())
        originalKey_ = QStringLiteral("");   // still editing, with a key nothing equals
    // Turns null into empty so the original values are plain text; the null state keeps its
    // meaning for the key alone.
    originalName_ = publishedName.isNull() ? QStringLiteral("") : publishedName;
    originalNote_ = keptNote.isNull() ? QStringLiteral("") : keptNote;
    name = originalName_;
    note = originalNote_;
    fillFromSourceKey(originalKey_);
}

// Fields the key does not carry keep their present value, so a timecode key changes type and
// device but leaves channel and number. A key without a type yields 0 and is kept whole as the
// typed path.
void DedicatedMIDISourceForm::fillFromSourceKey(const QString& key)
{
    const QVariantMap c = M5MIDIManager::componentsForSourceKey(key);
    type = int(c.value(QStringLiteral("type")).toLongLong());
    if (c.contains(QStringLiteral("channel")))
        channel = int(c.value(QStringLiteral("channel")).toLongLong());
    if (c.contains(QStringLiteral("number")))
        number = int(c.value(QStringLiteral("number")).toLongLong());
    if (c.contains(QStringLiteral("device")))
        device = c.value(QStringLiteral("device")).toString();
    if (type == 0)
        customPath = key.isNull() ? QString() : key;
}

QString DedicatedMIDISourceForm::currentSourceKey() const
{
    if (type == 0)
        return M5MIDIManager::normalizedSourceKey(customPath);
    // Without this check an empty device would be passed on to build a timecode key.
    if (type == 6)
        return device.isEmpty() ? QString() : M5MIDIManager::sourceKeyForType(6, 0, 0, device);
    return M5MIDIManager::sourceKeyForType(type, channel, number, QString());
}

// The checks run from the key to the name, and the first that fails sets the status and leaves
// Apply off. A key that cannot be made for types 1 to 5, such as controller 128, gives a dash and
// an empty status.
DedicatedMIDISourceForm::Verdict DedicatedMIDISourceForm::verdict(const QVariantMap& dedicated) const
{
    Verdict v;
    const QString key = currentSourceKey();
    v.preview = key.isEmpty() ? QStringLiteral("—") : key;
    if (key.isEmpty()) {
        v.status = type == 0 ? QStringLiteral("Enter a source path.") : type == 6 ? QStringLiteral("Select a device.") : QString();
        return v;
    }
    const QString n = trimmedName();
    const bool keyChanged = !editing() || key != originalKey_;
    const bool nameChanged = editing() && n != originalName_;
    const bool noteChanged = editing() && trimmedNote() != originalNote_;
    // While editing, the map may hold the source being edited, so its own unchanged key must not
    // count as taken.
    if (keyChanged && dedicated.contains(key)) {
        v.status = QStringLiteral("Source already dedicated as \"%1\".").arg(dedicated.value(key).toString());
        return v;
    }
    if (editing() && n.isEmpty()) {
        v.status = QStringLiteral("Enter a name.");
        return v;
    }
    // The same holds for the name: moving "Master" to a new key while keeping its name must not
    // clash with its own entry. An empty name passes when creating.
    if (!n.isEmpty() && (!editing() || nameChanged)) {
        for (auto it = dedicated.constBegin(); it != dedicated.constEnd(); ++it)
            if (it.value().toString() == n) {
                v.status = QStringLiteral("That name is already in use.");
                return v;
            }
    }
    v.applyEnabled = !editing() || keyChanged || nameChanged || noteChanged;
    return v;
}

QString DedicatedMIDISourceForm::sourceKeyFromDetectedAddress(const QString& fullAddress)
{
    // At least one part has to follow "MIDI": the bare node "/MIDI" has a single part and gives
    // null.
    const QStringList parts = OSCAddressSpace::addressArrayForString(fullAddress);
    if (parts.size() < 2 || parts.first() != QLatin1String("MIDI"))
        return QString();
    return QLatin1Char('/') + parts.mid(1).join(QLatin1Char('/'));
}
