/*
 * Keeps a short list of chosen audio inputs in the user defaults, newest first. A choice passes a
 * device filter, becomes an entry and is merged into the stored list, while a rename edits entries
 * where they stand. Reading filters a copy and leaves the store as it is. Whether to notify is
 * decided under the lock that guards the store, but the post is queued after its release, because
 * the queued lambda takes that lock itself.
 */
#include "audio/PLAudioInputRecents.h"

#include "audio/PLAudioDevice.h"
#include "audio/PLAudioManager.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

#include <mutex>

namespace {

// A function-local static is built on first use, and C++ makes that thread-safe, so no start-up
// order matters.
std::mutex& recentsLock()
{
    static std::mutex lock;
    return lock;
}

// True from the change that queues a post until the queued lambda starts on main; changes in
// between queue no second one.
bool notificationPending = false;   // under recentsLock

const QString kUID = QStringLiteral("uid");
const QString kName = QStringLiteral("name");

QString key()
{
    return QString::fromLatin1(PLAudioInputRecents::kDefaultsKey);
}

bool isString(const QVariant& v)
{
    return v.typeId() == QMetaType::QString;
}

bool isDictionary(const QVariant& v)
{
    return v.typeId() == QMetaType::QVariantMap;
}

// Null and empty differ here: a null string leaves its key out, an empty one would be stored.
// Callers therefore turn empty strings into null ones first.
QVariantMap entryFor(const QString& uid, const QString& name)
{
    QVariantMap entry;
    if (!uid.isNull())
        entry.insert(kUID, uid);
    if (!name.isNull())
        entry.insert(kName, name);
    return entry;
}

void postWhenScheduled(bool schedule)
{
    if (!schedule)
        return;
    runOnMain([] {
        {
            // The flag is cleared before posting, so a change made by an observer queues a new
            // notification. The inner scope frees the lock first, which lets observers read the
            // list.
            std::lock_guard g(recentsLock());
            notificationPending = false;
        }
        NotificationCenter::defaultCenter().post(PLAudioInputRecentsChangedNotification);
    });
}

} // namespace

// Call with the lock held. Three changes before main runs give true, false, false, hence one post.
void PLAudioInputRecents::scheduleChangedNotificationLocked(bool& schedule)
{
    schedule = !notificationPending;
    notificationPending = true;
}

QVariantList PLAudioInputRecents::recentInputs()
{
    QVariant stored;
    {
        std::lock_guard g(recentsLock());
        stored = UserDefaults::standardUserDefaults().objectForKey(key());
    }
    QVariantList result;
    if (stored.typeId() != QMetaType::QVariantList)
        return result;
    for (const QVariant& v : stored.toList()) {
        if (!isDictionary(v))
            continue;
        const QVariantMap entry = v.toMap();
        if (!isString(entry.value(kUID)) && !isString(entry.value(kName)))
            continue;
        result << entry;
        // Only valid entries count towards the limit, so malformed ones at the front take no place
        // from later ones.
        if (result.size() == kMaxEntries)
            break;
    }
    return result;
}

void PLAudioInputRecents::noteInputDeviceChosenWithUID(PLAudioManager& manager, const QString& uid,
                                                       const QString& name)
{
    if (uid.isEmpty() && name.isEmpty())
        return;
    noteInputDeviceChosen(manager.deviceWithUID(uid, name));
}

void PLAudioInputRecents::noteInputDeviceChosen(const std::shared_ptr<PLAudioDevice>& device)
{
    if (!device || device->hiddenAsInput() || device->listedWithDefaults())
        return;
    const QString uid = device->deviceUID();
    const QString name = device->MirxName();
    if (uid.isEmpty() && name.isEmpty())
        return;
    noteEntry(uid.isEmpty() ? QString() : uid, name.isEmpty() ? QString() : name);
}

void PLAudioInputRecents::noteEntry(const QString& uid, const QString& name)
{
    bool schedule = false;
    {
        std::lock_guard g(recentsLock());
        UserDefaults& defaults = UserDefaults::standardUserDefaults();
        const QVariant storedValue = defaults.objectForKey(key());
        const QVariantList stored =
            storedValue.typeId() == QMetaType::QVariantList ? storedValue.toList() : QVariantList();
        // The new entry goes in first and the rest follow in their old order: F noted on E, D, C,
        // B, A gives F, E, D, C, B.
        QVariantList list{entryFor(uid, name)};
        for (const QVariant& v : stored) {
            if (list.size() >= kMaxEntries)
                break;
            if (!isDictionary(v))
                continue;
            const QVariantMap entry = v.toMap();
            const QVariant entryUID = entry.value(kUID);
            // With a UID on both sides the UID alone decides, so a renamed device replaces its old
            // entry. Otherwise the names are compared, so a choice with a UID also replaces an
            // entry that has only the same name.
            const bool same = !uid.isNull() && isString(entryUID)
                                  ? entryUID.toString() == uid
                                  : isString(entry.value(kName)) && entry.value(kName).toString() == name;
            if (!same)
                list << entry;
        }
        // Choosing the first entry again changes nothing, so nothing is written or posted.
        // Dropping a malformed entry makes the lists differ and does cause a write.
        if (list == stored)
            return;
        defaults.setObject(list, key());
        scheduleChangedNotificationLocked(schedule);
    }
    postWhenScheduled(schedule);
}

void PLAudioInputRecents::clearRecentInputs()
{
    bool schedule = false;
    {
        std::lock_guard g(recentsLock());
        UserDefaults& defaults = UserDefaults::standardUserDefaults();
        const QVariant stored = defaults.objectForKey(key());
        if (stored.typeId() != QMetaType::QVariantList || stored.toList().isEmpty())
            return;
        defaults.removeObjectForKey(key());
        scheduleChangedNotificationLocked(schedule);
    }
    postWhenScheduled(schedule);
}

void PLAudioInputRecents::rewriteForRename(const QString& oldUID, const QString& oldName, const QString& newUID,
                                           const QString& newName)
{
    std::lock_guard g(recentsLock());
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    const QVariant storedValue = defaults.objectForKey(key());
    if (storedValue.typeId() != QMetaType::QVariantList)
        return;
    QVariantList list = storedValue.toList();
    bool replaced = false;
    for (QVariant& v : list) {
        if (!isDictionary(v))
            continue;
        const QVariantMap entry = v.toMap();
        bool matches = false;
        // An entry with a string UID is judged by it alone when the old UID is known, so another
        // device of the same name keeps its entry. The name counts only for entries without a UID
        // key.
        if (!oldUID.isEmpty() && isString(entry.value(kUID)))
            matches = entry.value(kUID).toString() == oldUID;
        else if (!entry.contains(kUID))
            matches = isString(entry.value(kName)) && entry.value(kName).toString() == oldName;
        if (!matches)
            continue;
        // Assigning through the reference keeps the entry's position; entries that don't match,
        // even malformed ones, are written back untouched.
        v = entryFor(newUID.isEmpty() ? QString() : newUID, newName.isEmpty() ? QString() : newName);
        replaced = true;
    }
    if (replaced)
        defaults.setObject(list, key());
}
