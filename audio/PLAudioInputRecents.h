#pragma once
// The recently chosen audio inputs, kept in the user default "PLAudioInputRecents": an array of
// dictionaries, most recent first, each with the string keys "uid" and "name" (either may be
// missing). At most 5 entries are written and at most the first 5 valid ones (a string "uid" or a
// string "name") are read; other entries are skipped on reading and dropped on the next write.
// A change of the list posts "PLAudioInputRecentsChangedNotification" (no object) on the main
// thread, once per burst.
//
// Any thread: every read-modify-write of the key, and the pending flag of the notification, sit
// behind one process-wide lock, released before the notification is queued.
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <memory>

class PLAudioDevice;
class PLAudioManager;

inline const QString PLAudioInputRecentsChangedNotification = QStringLiteral("PLAudioInputRecentsChangedNotification");

class PLAudioInputRecents {
public:
    static constexpr const char* kDefaultsKey = "PLAudioInputRecents";
    static constexpr int kMaxEntries = 5;

    // The valid entries ("uid" / "name" strings), at most 5.
    static QVariantList recentInputs();
    // Resolves the device in the registry by UID and name and notes it; nothing when both are
    // missing or nothing is found.
    static void noteInputDeviceChosenWithUID(PLAudioManager& manager, const QString& uid, const QString& name);
    // Puts the device first; nothing for a missing device, one hidden as input, one listed with the
    // defaults, or one with neither UID nor name.
    static void noteInputDeviceChosen(const std::shared_ptr<PLAudioDevice>& device);
    // Removes the default when it holds any entry.
    static void clearRecentInputs();
    // After a device's rename: entries standing for the old identity get the new one, in place.
    // Posts nothing (the rename notification stands for it).
    static void rewriteForRename(const QString& oldUID, const QString& oldName, const QString& newUID,
                                 const QString& newName);

    PLAudioInputRecents() = delete;

private:
    static void noteEntry(const QString& uid, const QString& name);
    static void scheduleChangedNotificationLocked(bool& schedule);
};
