/*
 * Checks named pasteboards that keep items by board name and key and carry them through the user
 * defaults from one launch to the next. Items go in with storeObject and come back with
 * objectForKey, while a save and a fresh load are driven by hand. Boards and defaults are static
 * state shared by the tests, so the fixture clears both first. Saved boards are read at the first
 * use after a reset, so a stored value must be in place before a test asks for a board.
 */
#include "ui/controls/additions/PLPasteboard.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/testing/PLLogCapture.h"

#include <QPointF>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

UserDefaults& standard() { return UserDefaults::standardUserDefaults(); }

// What a quit followed by a launch does: save, write, forget everything in memory, read the file.
void restart()
{
    // The save must come before the reset, which would leave nothing in memory to write.
    PLPasteboard::_saveToDefaults();
    // ASSERT_TRUE leaves only this helper: after a failed write the calling test runs on with its
    // boards still in memory.
    ASSERT_TRUE(standard().synchronize());
    PLPasteboard::_resetClassForTesting();
    standard().reload();
}

class PLPasteboardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without this the first lookup would load what an earlier test had saved.
        standard().removeObjectForKey(PLPasteboardDefaultsKey);
        PLPasteboard::_resetClassForTesting();
    }
    void TearDown() override { PLPasteboard::_resetClassForTesting(); }
};

} // namespace

TEST_F(PLPasteboardTest, ItemsSurviveARestart)
{
    const QByteArray layers("layer archive");
    PLPasteboard::storeObject(layers, "genLayersPboard", PLPasteboardCopypasta);
    PLPasteboard::storeObject(QVariantMap{{"a", 1}}, "k", "other");
    PLPasteboard::storeObject(QByteArray("gone"), "removed", PLPasteboardCopypasta);
    // Storing an invalid QVariant removes the item, so neither the lookup nor the stored map below
    // may show the key.
    PLPasteboard::storeObject(QVariant(), "removed", PLPasteboardCopypasta);
    restart();
    EXPECT_EQ(PLPasteboard::objectForKey("genLayersPboard", PLPasteboardCopypasta), QVariant(layers));
    // The number went in as an int; QVariant equality converts between integer types, so the value
    // counts here and not the width.
    EXPECT_EQ(PLPasteboard::objectForKey("k", "other").toMap(), (QVariantMap{{"a", qint64(1)}}));
    EXPECT_FALSE(PLPasteboard::objectForKey("removed", PLPasteboardCopypasta).isValid());
    // The stored form: name -> key -> item.
    EXPECT_EQ(standard().dictionaryForKey(PLPasteboardDefaultsKey).value(PLPasteboardCopypasta).toMap(),
              (QVariantMap{{"genLayersPboard", layers}}));
}

TEST_F(PLPasteboardTest, CopypastaIsKeyedByClassName)
{
    struct Case { const char* key; QByteArray item; };
    const Case cases[] = {
        {"PLSliderUIObject", "slider snapshot"},
        {"PLButtonUIObject", "button snapshot"},
        {"PLMasterPreset", "preset snapshot"},
        {"ControlSurfaceView", "surface items"},
    };
    for (const Case& c : cases)
        PLPasteboard::storeObject(c.item, c.key, PLPasteboardCopypasta);
    // The same key on another board must neither overwrite the slider item nor add to the count of
    // 4 checked below.
    PLPasteboard::storeObject(QByteArray("other board"), "PLSliderUIObject", "lfodragtype");
    for (const Case& c : cases)
        EXPECT_EQ(PLPasteboard::objectForKey(c.key, PLPasteboardCopypasta).toByteArray(), c.item) << c.key;
    EXPECT_EQ(PLPasteboard::pasteboardNamed(PLPasteboardCopypasta)->dataDict().lockCount(), 4);
}

TEST_F(PLPasteboardTest, MissingArgumentsAndNamesGiveNothingAndCreateNothing)
{
    PLPasteboard::storeObject(QByteArray("x"), "", PLPasteboardCopypasta);
    PLPasteboard::storeObject(QByteArray("x"), "key", "");
    EXPECT_EQ(PLPasteboard::pasteboardNamed(PLPasteboardCopypasta), nullptr);
    // The lookup runs before the null check on the same name, to show that reading an unknown
    // board does not create it.
    EXPECT_FALSE(PLPasteboard::objectForKey("key", "never").isValid());
    EXPECT_EQ(PLPasteboard::pasteboardNamed("never"), nullptr);
}

TEST_F(PLPasteboardTest, StoredPasteboardsThatAreNotDictionariesAreDroppedWithOneLineEach)
{
    struct Case {
        const char* what;
        QVariant stored;
        QStringList kept;   // names readable after the launch
        int lines;
    };
    const QVariantMap good{{"key", QByteArray("data")}};
    const Case cases[] = {
        {"all good", QVariantMap{{"copypasta", good}, {"b", good}}, {"copypasta", "b"}, 0},
        {"one string, one number", QVariantMap{{"copypasta", good}, {"s", "text"}, {"n", 5}}, {"copypasta"}, 2},
        {"a list", QVariantMap{{"l", QVariantList{good}}, {"copypasta", good}}, {"copypasta"}, 1},
        {"the whole value a string", QString("junk"), {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PLPasteboard::_resetClassForTesting();
        standard().setObject(c.stored, PLPasteboardDefaultsKey);
        PLLogCapture log;
        for (const char* name : {"copypasta", "b", "s", "n", "l"}) {
            const bool kept = c.kept.contains(name);
            EXPECT_EQ(PLPasteboard::pasteboardNamed(name) != nullptr, kept) << name;
            if (kept) {
                EXPECT_EQ(PLPasteboard::objectForKey("key", name), QVariant(QByteArray("data")));
            }
        }
        // The count covers the whole name loop. If every lookup loaded again, the second case,
        // with five lookups by name and one for its item, would log 12 lines instead of 2.
        EXPECT_EQ(log.count("dropped"), c.lines);   // at the first use only
    }
}

TEST_F(PLPasteboardTest, AnItemThatIsNoPropertyListValueIsLeftOutOfTheSavedForm)
{
    // A QPointF can be held in memory but has no property list form, so it is lost at the save
    // while its neighbour on the same board survives.
    PLPasteboard::storeObject(QPointF(1, 2), "point", PLPasteboardCopypasta);
    PLPasteboard::storeObject(QByteArray("kept"), "data", PLPasteboardCopypasta);
    PLLogCapture log;
    restart();
    EXPECT_EQ(log.count("not stored"), 1);
    EXPECT_FALSE(PLPasteboard::objectForKey("point", PLPasteboardCopypasta).isValid());
    EXPECT_EQ(PLPasteboard::objectForKey("data", PLPasteboardCopypasta), QVariant(QByteArray("kept")));
}

// All eight threads may find the name missing at once. If two of them each made a board, the items
// in the one that lost would be missing from the final loop.
TEST_F(PLPasteboardTest, ThreadsStoringIntoANewNameShareOnePasteboard)
{
    constexpr int kThreads = 8;
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([i] { PLPasteboard::storeObject(qint64(i), QString::number(i), "fresh"); });
    for (auto& t : threads)
        t.join();
    for (int i = 0; i < kThreads; ++i)
        EXPECT_EQ(PLPasteboard::objectForKey(QString::number(i), "fresh"), QVariant(qint64(i)));
}
