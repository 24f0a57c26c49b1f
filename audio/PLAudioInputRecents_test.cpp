// The recent inputs in the user defaults: noted most recent first, at most 5, malformed entries
// skipped and dropped, renames followed, and one notification per burst of changes.
#include "audio/PLAudioInputRecents.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testing/PLWaitFor.h"
#include "audio/tests/InputMenuDevices.h"

#include <gtest/gtest.h>

namespace {

struct Recents : ::testing::Test {
    void SetUp() override
    {
        defaults().removeObjectForKey(PLAudioInputRecents::kDefaultsKey);
        flush();
        token = NotificationCenter::defaultCenter().addObserver(PLAudioInputRecentsChangedNotification, nullptr,
                                                                [this](const PLNotification&) { ++posts; });
    }
    void TearDown() override
    {
        NotificationCenter::defaultCenter().removeObserver(token);
        InputMenuDevices::unregisterAll();
        defaults().removeObjectForKey(PLAudioInputRecents::kDefaultsKey);
    }
    static UserDefaults& defaults() { return UserDefaults::standardUserDefaults(); }
    // Runs what is queued on main (the coalesced notification).
    static void flush() { PLWaitFor([] { return false; }, std::chrono::milliseconds(20)); }
    static std::shared_ptr<PLAudioDevice> dev(const char* name, const char* uid, bool defaults = false, bool hidden = false)
    {
        return InputMenuDevices::make(InputMenuDevices::Entry{name, uid, defaults ? "Defaults" : "Audio Inputs", hidden});
    }
    static QStringList names()
    {
        QStringList out;
        for (const QVariant& v : PLAudioInputRecents::recentInputs())
            out << v.toMap().value(QStringLiteral("name")).toString();
        return out;
    }

    NotificationCenter::Token token = 0;
    int posts = 0;
};

TEST_F(Recents, NotedMostRecentFirstAtMostFive)
{
    for (const char* n : {"A", "B", "C", "D", "E", "F"})
        PLAudioInputRecents::noteInputDeviceChosen(dev(n, n));
    EXPECT_EQ(names(), (QStringList{"F", "E", "D", "C", "B"}));
    // Choosing a listed one again moves it to the front.
    PLAudioInputRecents::noteInputDeviceChosen(dev("C", "C"));
    EXPECT_EQ(names(), (QStringList{"C", "F", "E", "D", "B"}));
    // The same device under a new name is the same entry (the UID decides).
    PLAudioInputRecents::noteInputDeviceChosen(dev("C renamed", "C"));
    EXPECT_EQ(names(), (QStringList{"C renamed", "F", "E", "D", "B"}));
    // Persisted: a fresh read of the store sees the same list.
    EXPECT_EQ(defaults().arrayForKey(PLAudioInputRecents::kDefaultsKey).size(), 5);

    flush();
    EXPECT_EQ(posts, 1);   // one burst, one notification
}

TEST_F(Recents, DevicesThatAreNeverNoted)
{
    const std::shared_ptr<PLAudioDevice> devices[] = {dev("Sys", "sys", true), dev("Hidden", "h", false, true),
                                                        dev("", "")};
    PLAudioInputRecents::noteInputDeviceChosen(nullptr);
    for (const auto& d : devices)
        PLAudioInputRecents::noteInputDeviceChosen(d);
    EXPECT_TRUE(PLAudioInputRecents::recentInputs().isEmpty());
    flush();
    EXPECT_EQ(posts, 0);
}

TEST_F(Recents, MalformedEntriesAreSkippedAndDroppedOnTheNextNote)
{
    const QVariantList stored = {
        QStringLiteral("not a dictionary"),
        QVariantMap{{"uid", 7}},                      // neither a string uid nor a string name
        QVariantMap{{"name", "By Name"}},
        QVariantMap{{"uid", "u1"}, {"name", "One"}},
        QVariantMap{{"uid", "u2"}},
    };
    defaults().setObject(stored, PLAudioInputRecents::kDefaultsKey);
    EXPECT_EQ(PLAudioInputRecents::recentInputs().size(), 3);

    PLAudioInputRecents::noteInputDeviceChosen(dev("One", "u1"));
    const QVariantList written = defaults().arrayForKey(PLAudioInputRecents::kDefaultsKey);
    ASSERT_EQ(written.size(), 4);   // the dictionaries, the chosen one first
    EXPECT_EQ(written[0].toMap().value("uid"), QStringLiteral("u1"));
    EXPECT_EQ(written[1].toMap().value("uid"), 7);
    // An entry without UID stands for a device by name.
    PLAudioInputRecents::noteInputDeviceChosen(dev("By Name", "bn"));
    EXPECT_EQ(defaults().arrayForKey(PLAudioInputRecents::kDefaultsKey).size(), 4);
}

TEST_F(Recents, NoteByUIDResolvesThroughTheRegistry)
{
    InputMenuDevices::registered({"Mic", "mic"});
    PLAudioInputRecents::noteInputDeviceChosenWithUID(PLAudioManager::defaultManager(), QStringLiteral("missing"), QString());
    EXPECT_TRUE(names().isEmpty());
    PLAudioInputRecents::noteInputDeviceChosenWithUID(PLAudioManager::defaultManager(), QStringLiteral("mic"), QString());
    EXPECT_EQ(names(), QStringList{"Mic"});
}

TEST_F(Recents, ClearAndUnchangedNotes)
{
    PLAudioInputRecents::clearRecentInputs();   // nothing stored: nothing to tell
    flush();
    EXPECT_EQ(posts, 0);
    PLAudioInputRecents::noteInputDeviceChosen(dev("A", "a"));
    flush();
    EXPECT_EQ(posts, 1);
    PLAudioInputRecents::noteInputDeviceChosen(dev("A", "a"));   // unchanged list
    flush();
    EXPECT_EQ(posts, 1);
    PLAudioInputRecents::clearRecentInputs();
    EXPECT_FALSE(defaults().objectForKey(PLAudioInputRecents::kDefaultsKey).isValid());
    flush();
    EXPECT_EQ(posts, 2);
}

TEST_F(Recents, RenameRewritesMatchingEntriesInPlace)
{
    const QVariantList stored = {
        QVariantMap{{"uid", "other"}, {"name", "Old"}},   // another device of the same name
        QVariantMap{{"uid", "old"}, {"name", "Old"}},
        QVariantMap{{"name", "Old"}},                     // remembered by name only
        QStringLiteral("junk"),
    };
    defaults().setObject(stored, PLAudioInputRecents::kDefaultsKey);
    PLAudioInputRecents::rewriteForRename(QStringLiteral("old"), QStringLiteral("Old"), QStringLiteral("new"),
                                          QStringLiteral("New"));
    const QVariantList after = defaults().arrayForKey(PLAudioInputRecents::kDefaultsKey);
    ASSERT_EQ(after.size(), 4);
    EXPECT_EQ(after[0], stored[0]);
    EXPECT_EQ(after[1], (QVariantMap{{"uid", "new"}, {"name", "New"}}));
    EXPECT_EQ(after[2], (QVariantMap{{"uid", "new"}, {"name", "New"}}));
    EXPECT_EQ(after[3], stored[3]);
    flush();
    EXPECT_EQ(posts, 0);   // the rename notification stands for it
}

} // namespace
