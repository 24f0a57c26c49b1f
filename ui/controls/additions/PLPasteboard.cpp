/*
 * Holds the named pasteboards in one process-wide registry, made at first use and filled from the
 * user defaults. Storing and reading go through registry() to a pasteboard and then to its own
 * locked dictionary. Saving copies the contents under the locks, turns them into property-list
 * values and writes them as one dictionary; loading merges such a dictionary back into the
 * registry. Changes reach the defaults when _saveToDefaults is called, not when an item is stored.
 */
#include "ui/controls/additions/PLPasteboard.h"

#include "platform/foundation/PLError.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLPropertyList.h"
#include "platform/foundation/UserDefaults.h"

#include <mutex>

namespace {

using Registry = MutLockDict<std::shared_ptr<PLPasteboard>>;

// The class-wide registry, made (and filled from the defaults) at the first use.
std::mutex classLock;               // guards `current` only
// Null before the first use and after _resetClassForTesting.
std::shared_ptr<Registry> current;

void loadInto(Registry& registry, UserDefaults& defaults)
{
    const QVariant stored = defaults.objectForKey(PLPasteboardDefaultsKey);
    if (!stored.isValid())
        return;
    if (stored.metaType().id() != QMetaType::QVariantMap) {
        PLLog("ERR: %s - stored \"%s\" is not a dictionary, dropped", __func__, qPrintable(PLPasteboardDefaultsKey));
        return;
    }
    const QVariantMap all = stored.toMap();
    QHash<QString, std::shared_ptr<PLPasteboard>> loaded;
    for (auto it = all.cbegin(); it != all.cend(); ++it) {
        if (it.value().metaType().id() != QMetaType::QVariantMap) {
            PLLog("ERR: %s - stored pasteboard \"%s\" is not a dictionary, dropped", __func__, qPrintable(it.key()));
            continue;
        }
        loaded.insert(it.key(), PLPasteboard::createWithDataDict(it.value().toMap()));
    }
    registry.lockAddEntriesFromDictionary(loaded);
}

std::shared_ptr<Registry> registry()
{
    // Held through the loading, so a second thread waits for a filled registry. loadInto gets the
    // registry as an argument because calling registry() from there would lock this non-recursive
    // mutex twice.
    std::lock_guard g(classLock);
    if (!current) {
        auto made = std::make_shared<Registry>();
        loadInto(*made, UserDefaults::standardUserDefaults());
        current = std::move(made);
    }
    return current;
}

} // namespace

std::shared_ptr<PLPasteboard> PLPasteboard::createWithDataDict(const QVariantMap& dict)
{
    auto made = std::make_shared<PLPasteboard>();
    QHash<QString, QVariant> entries;
    entries.reserve(dict.size());
    for (auto it = dict.cbegin(); it != dict.cend(); ++it)
        entries.insert(it.key(), it.value());
    made->dataDict_.lockAddEntriesFromDictionary(entries);
    return made;
}

void PLPasteboard::storeObject(const QVariant& object, const QString& forKey, const QString& inPasteboardNamed)
{
    if (forKey.isEmpty() || inPasteboardNamed.isEmpty())
        return;
    const auto reg = registry();
    std::shared_ptr<PLPasteboard> board;
    // Look-up and creation in one step, so two threads storing into a new name share one.
    {
        auto g = reg->writeGuard();
        board = reg->objectForKey(inPasteboardNamed);
        if (!board) {
            // Also reached for an invalid item, which then leaves a new, empty pasteboard behind.
            board = std::make_shared<PLPasteboard>();
            reg->setObject(board, inPasteboardNamed);
        }
    }
    // The registry's guard is released by now; the shared pointer keeps the board alive should its
    // name be given to another one meanwhile.
    if (object.isValid())
        board->dataDict_.lockSetObject(object, forKey);
    else
        board->dataDict_.lockRemoveObjectForKey(forKey);
}

QVariant PLPasteboard::objectForKey(const QString& key, const QString& inPasteboardNamed)
{
    if (key.isEmpty() || inPasteboardNamed.isEmpty())
        return {};
    const auto board = pasteboardNamed(inPasteboardNamed);
    return board ? board->dataDict_.lockObjectForKey(key) : QVariant();
}

std::shared_ptr<PLPasteboard> PLPasteboard::pasteboardNamed(const QString& name)
{
    if (name.isEmpty())
        return nullptr;
    return registry()->lockObjectForKey(name);
}

void PLPasteboard::_saveToDefaults()
{
    _saveToDefaults(UserDefaults::standardUserDefaults());
}

void PLPasteboard::_saveToDefaults(UserDefaults& defaults)
{
    // If this is the first use, registry() reads the standard defaults before anything is written,
    // so a session that touched no pasteboard doesn't replace the stored ones with an empty
    // dictionary.
    const auto reg = registry();
    QHash<QString, QHash<QString, QVariant>> copies;
    {
        // Under the guard the contents are just copied; normalizing, logging and writing come
        // after it, so they don't hold up other threads.
        auto g = reg->readGuard();
        for (auto it = reg->dict().cbegin(); it != reg->dict().cend(); ++it)
            copies.insert(it.key(), it.value()->dataDict_.lockCreateDictCopy());
    }

    QVariantMap all;
    for (auto board = copies.cbegin(); board != copies.cend(); ++board) {
        QVariantMap items;
        for (auto it = board.value().cbegin(); it != board.value().cend(); ++it) {
            PLError error;
            const QVariant v = PLPropertyList::normalized(it.value(), &error, true);
            if (!v.isValid()) {
                PLLog("ERR: %s - item \"%s\" of pasteboard \"%s\" is no property-list value, not stored: %s",
                      __func__, qPrintable(it.key()), qPrintable(board.key()), qPrintable(error.localizedDescription()));
                continue;
            }
            items.insert(it.key(), v);
        }
        // A pasteboard left without storable items is still written, as an empty dictionary.
        all.insert(board.key(), items);
    }
    defaults.setObject(all, PLPasteboardDefaultsKey);
}

void PLPasteboard::_loadFromDefaults()
{
    _loadFromDefaults(UserDefaults::standardUserDefaults());
}

void PLPasteboard::_loadFromDefaults(UserDefaults& defaults)
{
    // On first use registry() has already loaded the standard defaults before these are merged
    // over them. Pasteboards whose names aren't in the stored value stay as they are.
    loadInto(*registry(), defaults);
}

void PLPasteboard::_resetClassForTesting()
{
    // Declared before the guard and so destroyed after it: this reference to the old registry is
    // let go once classLock is released.
    std::shared_ptr<Registry> dropped;
    std::lock_guard g(classLock);
    dropped.swap(current);
}

QString PLPasteboard::description() const
{
    return QStringLiteral("<PLPasteboard %1 items>").arg(dataDict_.lockCount());
}
