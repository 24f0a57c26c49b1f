#pragma once
// Named in-app pasteboards: each a dictionary from item key to item (property-list values; the
// callers store keyed-archive data of snapshots). Copy and paste of inspected objects, layers,
// plugins, cues, presets, control-surface items and looper tracks go through the one named
// "copypasta", keyed by class name or by the kind of thing copied ("genLayersPboard").
// The pasteboards survive a restart: _saveToDefaults writes them to the user default
// "PLPasteboard" when the application quits; the class set-up (first use) reads them back.
// Any thread. Lock order: the registry, then a pasteboard's dataDict.
#include "platform/basics/MutLockDict.h"
#include "platform/foundation/MirxObject.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>

class UserDefaults;

inline const QString PLPasteboardCopypasta = QStringLiteral("copypasta");
inline const QString PLPasteboardDefaultsKey = QStringLiteral("PLPasteboard");

class PLPasteboard : public MirxObject {
public:
    PLPasteboard() = default;
    // A pasteboard holding the dictionary's entries.
    static std::shared_ptr<PLPasteboard> createWithDataDict(const QVariantMap& dict);

    MutLockDict<QVariant>& dataDict() { return dataDict_; }

    // Stores the item under the key, or removes the key for an invalid item; creates the
    // pasteboard on first use. Nothing without a key and a name.
    static void storeObject(const QVariant& object, const QString& forKey, const QString& inPasteboardNamed);
    // The item, or an invalid QVariant.
    static QVariant objectForKey(const QString& key, const QString& inPasteboardNamed);
    // The pasteboard or null; never creates one.
    static std::shared_ptr<PLPasteboard> pasteboardNamed(const QString& name);

    // Writes every pasteboard to "PLPasteboard" (replacing the stored value). Items that are not
    // property-list values stay in memory but are left out, with a log line, so that one of them
    // cannot keep the others from being stored.
    static void _saveToDefaults();
    static void _saveToDefaults(UserDefaults& defaults);
    // Registers the stored pasteboards (replacing any of the same name). A stored pasteboard that
    // is not a dictionary is dropped with one log line.
    static void _loadFromDefaults();
    static void _loadFromDefaults(UserDefaults& defaults);

    // Forgets every pasteboard as a quit would; the next use sets the class up again from the
    // standard user defaults, as the first use after a launch does. For tests of a restart.
    static void _resetClassForTesting();

    QString description() const override;

private:
    MutLockDict<QVariant> dataDict_;
};
