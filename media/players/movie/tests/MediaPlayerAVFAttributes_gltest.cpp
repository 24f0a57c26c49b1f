// The movie player's per-file attributes, clock quantizing (against stand-in clocks) and chapters.
#include "media/players/movie/MediaPlayerAVF.h"

#include "MoviePlayerTestKit.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testing/PLLogCapture.h"
#include "ui/controls/models/ButtonUIObjectProtocol.h"
#include "ui/controls/models/PopUpButtonUIObjectProtocol.h"
#include "ui/items/UIItemsSetUp.h"
#include "ui/items/slider/SliderUIObjectMark.h"

#include <gtest/gtest.h>

#include <memory>

using namespace movietest;

namespace {

// Runs a MediaPlayerAVF on fake holders and checks what its attributes do to the holder's recorded
// in and out points, seeks, rate and loop mode. Tests reach the player through p() and get the
// newest holder from play().
class MovieAttributes : public testing::Test {
protected:
    void SetUp() override { UIItemsSetUp::classSetUp(); }
    void TearDown() override
    {
        // The standard defaults are shared by the whole process and a test here sets these two, so
        // they are removed lest later tests count measures with them.
        auto& d = UserDefaults::standardUserDefaults();
        d.removeObjectForKey("FileDefaultPrecomputeDurInMeasures");
        d.removeObjectForKey("BaseQuantizationBPM");
    }
    // Loads a.mov, sets the duration on the newest holder and only then finishes the load, so the
    // duration is in place when the player is told.
    std::shared_ptr<FakeHolder> play(double duration, std::optional<QVariantMap> attributes = {})
    {
        const auto f = rig.file("a.mov");
        rig.load(f, std::move(attributes));
        auto h = rig.made.back();
        h->durationValue = duration;
        h->finish(*rig.player, f->filePath());
        return h;
    }
    MediaPlayerAVF& p() { return *rig.player; }
    void setEnvelope(double in, double out)
    {
        auto t = p().timeSlider();
        t->setMaxEnv(t->convertRangedToVal(out), false);
        t->setMinEnv(t->convertRangedToVal(in), false);
    }
    static QVariantMap range(double start, double length)
    {
        // Seconds become whole 600ths: range(2, 5) stores timeValue 1200 and 3000. The cast
        // truncates, so use times that are multiples of 1/600 s.
        const auto t = [](double s) { return QVariantMap{{"timeValue", qint64(s * 600)}, {"timeScale", 600}, {"flags", 1}, {"epoch", 0}}; };
        return QVariantMap{{"timeDict", t(start)}, {"durationDict", t(length)}};
    }

    Rig rig;
};

// A file whose stored settings may be written.
class WritableFile : public PLFile {
public:
    bool isReadOnly() const override { return false; }
};

} // namespace

TEST_F(MovieAttributes, DescriptorsAndTheApplyOrder)
{
    play(10);
    QStringList keys;
    for (const auto& d : p().fileAttributes())
        keys << d->attributeKey();
    // List equality checks order as well as content, so a new or moved descriptor must be entered
    // here in its place.
    EXPECT_EQ(keys, (QStringList{"movControls", "movRange", "TimeGroup", "chapters", "RateGroup", "PauseGroup", "LoopModeGroup",
                                 "QPGroup", "QPClockGroup", "durInBars", "tcStart"}));
    // The apply order is a separate list with its own keys: the range comes before the start,
    // pause and rate come after it, and qpSrc follows the legacy qpClock.
    EXPECT_EQ(p().orderedAttributeKeys(),
              (QStringList{"movControls", "movRange", "start", "timeControl", "pause", "pauseControl", "rate", "rateControl", "loop",
                           "loopControl", "qp", "qpControl", "qpClock", "qpClockControl", "qpSrc", "tcStart", "chapters"}));
    p().setLayerMode(true);
    EXPECT_NE(p().fileAttributes().first()->attributeKey(), "movControls") << "no movie preview in a layer";
}

TEST_F(MovieAttributes, ValuesReadAndWriteThroughTheirKeys)
{
    const auto h = play(10);
    // range() takes a start and a length, so 2 and 5 give an out point of 7.
    p().setValue(range(2, 5), "movRange");
    EXPECT_DOUBLE_EQ(h->inPoint, 2);
    EXPECT_DOUBLE_EQ(h->outPoint, 7);
    const QVariantMap stored = p().valueForAttributeKey("movRange").toMap();
    for (const char* part : {"timeDict", "durationDict"}) {
        const QVariantMap got = stored.value(part).toMap(), want = range(2, 5).value(part).toMap();
        // Compared as integers, so the stored fields may come back in another numeric type than
        // the one written.
        for (const char* field : {"timeValue", "timeScale", "flags", "epoch"})
            EXPECT_EQ(got.value(field).toLongLong(), want.value(field).toLongLong()) << part << "." << field;
    }
    p().setValue(QVariantMap{{"timeDict", 5}}, "movRange");
    EXPECT_DOUBLE_EQ(h->inPoint, 0) << "a range without valid times is the whole movie";
    EXPECT_DOUBLE_EQ(h->outPoint, 10);
    // A value that isn't even a map must leave the movie with its whole range.
    p().setValue(QString("junk"), "movRange");
    EXPECT_DOUBLE_EQ(h->outPoint, 10);

    p().setValue(4.0, "start");
    EXPECT_DOUBLE_EQ(h->seeks.back(), 4) << "the start seeks";
    EXPECT_DOUBLE_EQ(p().valueForAttributeKey("start").toDouble(), 4);
    p().setValue(1, "pause");
    EXPECT_DOUBLE_EQ(h->lastRate, 0);
    p().setValue(0, "pause");
    p().setValue(2.5, "rate");
    EXPECT_DOUBLE_EQ(h->lastRate, 2.5);
    p().setValue(1, "loop");
    EXPECT_EQ(h->lastLoopMode, 1);
    p().setValue(7.0, "durInBars");
    EXPECT_DOUBLE_EQ(p().durationInMeasures(), 7);
    p().setValue(3.5, "tcStart");
    EXPECT_DOUBLE_EQ(p().valueForAttributeKey("tcStart").toDouble(), 3.5);
    EXPECT_EQ(p().valueForAttributeKey("qpSrc").toString(), "-");
    EXPECT_FALSE(p().valueForAttributeKey("nothing").isValid());

    // A control's snapshot restores it.
    const QVariant rateControl = p().valueForAttributeKey("rateControl");
    // Moves the slider off 2.5 first, so that the snapshot has something to undo.
    p().rateSlider()->setValueWithRangedValue(-1, false);
    p().setValue(rateControl, "rateControl");
    EXPECT_DOUBLE_EQ(p().rateSlider()->rangedValue(), 2.5);
}

TEST_F(MovieAttributes, TheSyncSourceByNameAndByLegacyIndex)
{
    FakeClocks clocks({"A", "B"});
    p().clockPluginsChanged();
    play(10);
    p().loadAttributesFromDictionary({{"qpSrc", "A"}, {"qpClock", 2}});
    EXPECT_EQ(p().quantizeSourceName(), "A") << "the name wins over the legacy index";
    // With no name given the index decides. It counts the "-" entry as 0, so A is 1 and B is 2.
    p().loadAttributesFromDictionary({{"qpClock", 2}});
    EXPECT_EQ(p().quantizeSourceName(), "B");
    EXPECT_EQ(p().clockPickerButton()->titleOfSelectedItem(), "B");
    p().setLegacyQuantizedClockIndex(7);
    EXPECT_EQ(p().quantizeSourceName(), "B") << "an index beyond the list changes nothing";
    p().setLegacyQuantizedClockIndex(0);
    EXPECT_EQ(p().quantizeSourceName(), "-");

    // The picker's snapshot carries the source's name.
    p().setQuantizeSourceName("A");
    const QVariantMap control = p().valueForAttributeKey("qpClockControl").toMap();
    EXPECT_EQ(control.value("selectedItemName").toString(), "A");
    p().setQuantizeSourceName("B");
    p().setValue(control, "qpClockControl");
    EXPECT_EQ(p().quantizeSourceName(), "A");
    QVariantMap none = control;
    // The picker's placeholder title names no clock, so restoring it must end with no source,
    // shown as "-".
    none.insert("selectedItemName", "No clocks- you need to create one if you want to use this!");
    p().setValue(none, "qpClockControl");
    EXPECT_EQ(p().quantizeSourceName(), "-");

    // A file holding only the legacy index gets the clock's name when it loads.
    auto legacy = std::make_shared<WritableFile>();
    legacy->setFilePath(rig.dir.filePath("legacy.mov"));
    legacy->setType(PLFile::typeMovie);
    // Only the index is stored; 2 stands for B in the clock list set up above, and the upgrade
    // writes that name under qpSrc.
    legacy->setAttribute(2, "qpClock");
    p()._upgradeLegacyClockAttributeForFile(legacy);
    EXPECT_EQ(legacy->attributeForKey("qpSrc").toString(), "B");
    auto locked = std::make_shared<WritableFile>();
    // A locked file stays as it was, even though its isReadOnly() is false.
    locked->setIsLocked(true);
    locked->setAttribute(2, "qpClock");
    p()._upgradeLegacyClockAttributeForFile(locked);
    EXPECT_FALSE(locked->attributeForKey("qpSrc").isValid());
}

TEST_F(MovieAttributes, QuantizedToAClockTheSpanPlaysInItsMeasures)
{
    FakeClocks clocks({"Clock"});
    p().clockPluginsChanged();
    const auto h = play(16);
    EXPECT_EQ(p().clockPickerButton()->titleOfSelectedItem(), "Clock") << "the first clock when none was chosen";
    p().quantizedPlaybackButton()->setIntValue(1, true);
    EXPECT_EQ(p().appliedSyncMode(), 1);
    EXPECT_DOUBLE_EQ(p().durationInMeasures(), 8) << "16 s of 2 s measures";
    // The 16 s fill exactly 8 measures of the clock, so quantizing leaves the rate at 1.
    EXPECT_DOUBLE_EQ(h->lastRate, 1);
    // Half the measures for the same movie: 4 of 2 s last 8 s, so it must run at 16 / 8 = 2
    // although the slider is set to 1.
    p().setValue(4.0, "durInBars");
    p().rateSlider()->setValueWithRangedValue(1, true);
    EXPECT_DOUBLE_EQ(h->lastRate, 2) << "16 s in 4 measures of 2 s";
    EXPECT_DOUBLE_EQ(p().actualRate(), 2);
    p().quantizedPlaybackButton()->setIntValue(0, true);
    EXPECT_EQ(p().appliedSyncMode(), 0);
    EXPECT_DOUBLE_EQ(h->lastRate, 1);

    // The sync button puts the movie where it would be had it started at measure zero.
    p().quantizedPlaybackButton()->setIntValue(1, true);
    clocks[0].elapsed = 5;
    // elapsed and position are the whole and the fractional measures. The count is still 4, so 5.5
    // measures lie 1.5 into the span, and 1.5 / 4 of 16 s is 6 s.
    clocks[0].position = 0.5;   // 5.5 measures of 4: 0.375 into the span
    p().quantizeSyncButtonUsed();
    EXPECT_DOUBLE_EQ(h->seeks.back(), 6);
    // The same 6 s now count back from the out point: 16 - 6 = 10.
    h->reversed = true;   // a backward leg: the actual rate is negative
    p().quantizeSyncButtonUsed();
    EXPECT_DOUBLE_EQ(h->seeks.back(), 10) << "backwards from the end";
}

TEST_F(MovieAttributes, MeasureCountsFromTheSpanAndTheTempo)
{
    FakeClocks clocks({"Clock"});
    clocks[0].measure = 4;
    p().clockPluginsChanged();
    play(10);
    auto& defaults = UserDefaults::standardUserDefaults();
    struct Case {
        const char* name;
        QVariant precompute, bpm;
        double count;
    };
    // The expected counts are even numbers, not plain quotients: 10 s hold 2.5 measures of 4 s,
    // which gives 2, and 5 measures of 2 s, which gives 6. At 60 bpm a measure of four beats lasts
    // 4 s.
    const Case cases[] = {
        {"the clock's 4 s measures", {}, {}, 2},
        {"precomputed at 120 bpm: 2 s measures", true, {}, 6},
        {"precomputed at 60 bpm", true, 60.0, 2},
        {"precompute off follows the clock", false, 60.0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both defaults are set for each case, empty values included, so no setting carries over
        // from the case before.
        defaults.setObject(c.precompute, "FileDefaultPrecomputeDurInMeasures");
        defaults.setObject(c.bpm, "BaseQuantizationBPM");
        p().computeDurationInMeasures();
        EXPECT_DOUBLE_EQ(p().durationInMeasures(), c.count);
    }
    // Comes last, because it empties the span that the cases above divide into measures.
    p().timeSlider()->setMaxRange(0);
    p().computeDurationInMeasures();
    EXPECT_DOUBLE_EQ(p().durationInMeasures(), 0) << "an empty span";
}

TEST_F(MovieAttributes, TheMeasureFieldShowsAndTakesExpressions)
{
    const auto h = play(10);
    p().setDurationInMeasures(6);
    EXPECT_EQ(p().syncField().units, "M:");
    EXPECT_EQ(p().syncField().text, "6.0");
    EXPECT_TRUE(p().syncField().editable);
    // The product binds before the sum: 6 + 1.5 = 7.5.
    p().durationInMeasuresTextFieldUsed("2*3+1.5");
    EXPECT_DOUBLE_EQ(p().durationInMeasures(), 7.5) << "as typed, not quantized";
    EXPECT_EQ(p().syncField().text, "7.5");
    // Capturing starts just before the bad text goes in, so the message must come from it.
    PLLogCapture log;
    p().durationInMeasuresTextFieldUsed("bars");
    EXPECT_TRUE(log.has("can't parse string bars"));
    EXPECT_EQ(p().syncField().text, "7.5") << "the count goes back into the field";
}

TEST_F(MovieAttributes, ChaptersFollowTheTimeSlidersMarks)
{
    play(10);
    p().setChapters({QVariantMap{{"time", 1.0}, {"title", "Intro"}}, QVariantMap{{"time", 4.0}, {"title", "Verse"}},
                     QVariantMap{{"time", 7.0}, {"title", "Outro"}}});
    auto time = p().timeSlider();
    EXPECT_EQ(time->markRangedValues(), (QList<double>{1, 4, 7}));
    // Mark 1 moves from 4 to 5 and stays between its neighbours at 1 and 7, so its place in the
    // list doesn't change.
    time->setMarkRangedValueAt(1, 5);
    QVariantList ch = p().chapters();
    ASSERT_EQ(ch.size(), 3);
    EXPECT_EQ(ch.at(1).toMap().value("title").toString(), "Verse") << "a moved mark keeps its title";
    EXPECT_DOUBLE_EQ(ch.at(1).toMap().value("time").toDouble(), 5);

    // Both marks land after the last chapter, at indexes 3 and 4, and the second default title
    // gets a number that keeps the two apart.
    time->createMarkWithRangedValue(8);
    time->createMarkWithRangedValue(9);
    ch = p().chapters();
    ASSERT_EQ(ch.size(), 5);
    EXPECT_EQ(ch.at(3).toMap().value("title").toString(), "New Chapter");
    EXPECT_EQ(ch.at(4).toMap().value("title").toString(), "New Chapter 2");
    EXPECT_EQ(p().valueForAttributeKey("chapters").toList(), ch);

    EXPECT_FALSE(p().chapterClosestToTime(5).isEmpty());
    // The lookup takes only a near match, not whichever chapter is nearest: 1 ms off the chapter
    // at 5 s already finds nothing.
    EXPECT_TRUE(p().chapterClosestToTime(5.001).isEmpty());
    // Chapters and marks go together in both directions: clearing the attribute empties the slider
    // too.
    p().setValue(QVariantList{}, "chapters");
    EXPECT_TRUE(time->markArray().isEmpty());
    EXPECT_TRUE(p().chapters().isEmpty());
}
