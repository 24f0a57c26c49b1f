// The keys a cue list stores, against a golden text that names each value's type: a file saved
// by one version reads back in the next, and a list saved unchanged stays byte for byte the same.
#include "plugins/cues/models/CueTypes.h"
#include "plugins/cues/models/CuesEngine.h"

#include <QFile>
#include <QFileInfo>
#include <QMetaType>

#include <gtest/gtest.h>

namespace {

// Both clocks return constants, so nothing in a snapshot can vary with the time at which the test
// runs.
struct Engine {
    explicit Engine(const QString& name, bool starter = true)
    {
        CuesEngineSettings s;
        s.hostClock = [] { return std::uint64_t(1'000'000'000); };
        s.wallClock = [] { return 100.0; };
        s.starterContent = starter;
        // No host is given, since these tests store and load settings and never play media.
        engine = CuesEngine::create(name, {}, s);
    }
    ~Engine() { engine->prepareToBeDeleted(); }
    CuesEngine::Ptr engine;
};

// One line per value: its path, its type and its text.
void dump(const QVariant& v, const QString& path, QString& out)
{
    // A map writes no line of its own, so an empty one leaves no trace. QVariantMap is ordered by
    // key, which keeps the text independent of the order in which the keys were inserted.
    if (v.typeId() == QMetaType::QVariantMap) {
        const QVariantMap m = v.toMap();
        for (auto it = m.cbegin(); it != m.cend(); ++it)
            dump(it.value(), path + QLatin1Char('/') + it.key(), out);
        return;
    }
    if (v.typeId() == QMetaType::QVariantList) {
        const QVariantList l = v.toList();
        // The size gets its own line, so an empty list shows too, as with "dataSenders list 0". A
        // list of one double 1.5 under "a" gives "/a list 1" and then "/a[0] double 1.5".
        out += QStringLiteral("%1 list %2\n").arg(path).arg(l.size());
        for (int i = 0; i < l.size(); ++i)
            dump(l[i], QStringLiteral("%1[%2]").arg(path).arg(i), out);
        return;
    }
    // The type name makes a stored int 3 differ from a qlonglong 3, although both read as 3.
    // Giving the three texts in one arg call keeps a percent sign in a value from being taken for
    // a placeholder.
    out += QStringLiteral("%1 %2 %3\n").arg(path, QString::fromLatin1(v.typeName()), v.toString());
}

// Writes the actual text beside the test's working folder when it differs, to compare or adopt.
void expectGolden(const QString& actual, const QString& golden)
{
    if (actual == golden)
        return;
    QFile f(QStringLiteral("CuesEngineSnapshot_actual.txt"));
    // Truncate replaces the text of an earlier run, so the file holds the latest mismatch and
    // nothing else.
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(actual.toUtf8());
    // ADD_FAILURE marks the test as failed but does not leave it, so the caller goes on to its
    // next comparison.
    ADD_FAILURE() << "the stored keys differ from the golden text; the actual text is in "
                  << QFileInfo(f).absoluteFilePath().toStdString();
}

QString dumped(const QVariantMap& snapshot)
{
    QString out;
    // The root has an empty path, so each top-level key starts with a single slash.
    dump(snapshot, QString(), out);
    return out;
}

// A list with every setting away from its default, an index target, a string cue and a group.
void fill(CuesEngine& e)
{
    e.setDisplayFPS(25);
    e.setClockBPM(90);
    e.setClockBeatsPerMeasure(3);
    e.setClockDivisions(2);
    e.setTimeSignatureMode(CuesEngine::TimeModeBeats);
    // Later than the first starter cue at 0. The golden text has both that cue and this start
    // time, so setting it does not drop earlier cues.
    e.setStartTime(2);
    e.setSyncOffset(0.5);
    e.setAutoPauseAtCues(true);
    e.setAutoFollowTime(true);
    e.setAutoSliderMarks(false);
    e.setPreloadMedia(false);
    e.setColorMode(1);
    e.setClipDisplayMode(2);
    e.setLoopMode(1);
    e.setTimeDisplayMode(2);
    const auto scene = e.createDataSourceOfType(CueTypes::Index, QStringLiteral("Scene"));
    const auto text = e.createDataSourceOfType(CueTypes::String, QStringLiteral("Words"));
    // ASSERT_TRUE returns from this function alone, not from the test, and needs it to return
    // void. The caller would go on and then fail on the golden text.
    ASSERT_TRUE(scene && text);
    // Later than the starter cue at 60, so it follows the five starter cues as cues[5], and the
    // group at 80 becomes cues[6].
    const auto s = e.createCueAtTime(70);
    s->setTargetName(QStringLiteral("Words"));
    s->setType(CueTypes::String);
    s->setStringValue(QStringLiteral("hello"));
    s->setCueNote(QStringLiteral("a note"));
    const auto group = e.createCueAtTime(80);
    group->setType(CueTypes::Group);
    group->setCueName(QStringLiteral("Both"));
    // Made through CueValue and not through the engine, so the sub cues belong to the group alone:
    // the golden text counts 7 cues at the top level, not 9.
    const auto a = CueValue::createAtStartTime(80);
    a->setTargetName(QStringLiteral("Scene"));
    a->setType(CueTypes::Index);
    // The number is stored according to the cue's type: the golden text has int 3 for this index
    // cue and double 0.125 for the float cue below.
    a->setNumberValue(3);
    const auto b = CueValue::createAtStartTime(80);
    b->setTargetName(QStringLiteral("Float 1"));
    b->setType(CueTypes::Float);
    b->setNumberValue(0.125);
    b->setEnabled(false);
    // The golden text has Float 1 ahead of Scene, so sub cues are not stored in the order they are
    // given here.
    group->insertSubCues({a, b});
    e.resortAndFilterCuesArray();
}

} // namespace

// A change in a key's name, type, value or presence shows up as a difference in the text,
// including a key that is newly added.
TEST(CuesEngineSnapshot, StoredKeysKeepTheirNamesTypesAndValues)
{
    Engine e(QStringLiteral("Cue List Golden"));
    fill(*e.engine);
    // The types are part of what is checked: numberValue appears as float in the starter cues, and
    // as double and int in the group. The string cue has a stringValue and no numberValue at all.
    const QString golden = QString::fromUtf8(R"(/autoFollowTime bool true
/autoPauseAtCues bool true
/autoSliderMarks bool false
/clipDisplayMode qlonglong 2
/clockBPM double 90
/clockBeatsPerMeasure qlonglong 3
/clockDivisions qlonglong 2
/colorMode qlonglong 1
/cues list 7
/cues[0]/enabled bool true
/cues[0]/fadeCurve qlonglong 0
/cues[0]/jumpRxr/src QString /<No Src Chosen>
/cues[0]/locked bool false
/cues[0]/numberValue float 0
/cues[0]/possibleValIndex qlonglong -1
/cues[0]/startTime1 double 0
/cues[0]/targetName QString Float 1
/cues[0]/type qlonglong 2
/cues[1]/enabled bool true
/cues[1]/fadeCurve qlonglong 0
/cues[1]/jumpRxr/src QString /<No Src Chosen>
/cues[1]/locked bool false
/cues[1]/numberValue float 0.25
/cues[1]/possibleValIndex qlonglong -1
/cues[1]/startTime1 double 15
/cues[1]/targetName QString Float 1
/cues[1]/type qlonglong 2
/cues[2]/enabled bool true
/cues[2]/fadeCurve qlonglong 0
/cues[2]/jumpRxr/src QString /<No Src Chosen>
/cues[2]/locked bool false
/cues[2]/numberValue float 0.5
/cues[2]/possibleValIndex qlonglong -1
/cues[2]/startTime1 double 30
/cues[2]/targetName QString Float 1
/cues[2]/type qlonglong 2
/cues[3]/enabled bool true
/cues[3]/fadeCurve qlonglong 0
/cues[3]/jumpRxr/src QString /<No Src Chosen>
/cues[3]/locked bool false
/cues[3]/numberValue float 0.75
/cues[3]/possibleValIndex qlonglong -1
/cues[3]/startTime1 double 45
/cues[3]/targetName QString Float 1
/cues[3]/type qlonglong 2
/cues[4]/enabled bool true
/cues[4]/fadeCurve qlonglong 0
/cues[4]/jumpRxr/src QString /<No Src Chosen>
/cues[4]/locked bool false
/cues[4]/numberValue float 1
/cues[4]/possibleValIndex qlonglong -1
/cues[4]/startTime1 double 60
/cues[4]/targetName QString Float 1
/cues[4]/type qlonglong 2
/cues[5]/cueNote QString a note
/cues[5]/enabled bool true
/cues[5]/fadeCurve qlonglong 0
/cues[5]/jumpRxr/src QString /<No Src Chosen>
/cues[5]/locked bool false
/cues[5]/possibleValIndex qlonglong -1
/cues[5]/startTime1 double 70
/cues[5]/stringValue QString hello
/cues[5]/targetName QString Words
/cues[5]/type qlonglong 32
/cues[6]/cueName QString Both
/cues[6]/enabled bool true
/cues[6]/fadeCurve qlonglong 0
/cues[6]/jumpRxr/src QString /<No Src Chosen>
/cues[6]/locked bool false
/cues[6]/numberValue float 0
/cues[6]/possibleValIndex qlonglong -1
/cues[6]/startTime1 double 80
/cues[6]/subCues list 2
/cues[6]/subCues[0]/enabled bool false
/cues[6]/subCues[0]/fadeCurve qlonglong 0
/cues[6]/subCues[0]/jumpRxr/src QString /<No Src Chosen>
/cues[6]/subCues[0]/locked bool false
/cues[6]/subCues[0]/numberValue double 0.125
/cues[6]/subCues[0]/possibleValIndex qlonglong -1
/cues[6]/subCues[0]/startTime1 double 80
/cues[6]/subCues[0]/targetName QString Float 1
/cues[6]/subCues[0]/type qlonglong 2
/cues[6]/subCues[1]/enabled bool true
/cues[6]/subCues[1]/fadeCurve qlonglong 0
/cues[6]/subCues[1]/jumpRxr/src QString /<No Src Chosen>
/cues[6]/subCues[1]/locked bool false
/cues[6]/subCues[1]/numberValue int 3
/cues[6]/subCues[1]/possibleValIndex qlonglong -1
/cues[6]/subCues[1]/startTime1 double 80
/cues[6]/subCues[1]/targetName QString Scene
/cues[6]/subCues[1]/type qlonglong 4
/cues[6]/type qlonglong 1
/cuesDataSources list 3
/cuesDataSources[0]/dataSenders list 0
/cuesDataSources[0]/fadeCurve qlonglong 1
/cuesDataSources[0]/nodeName QString Float 1
/cuesDataSources[0]/type qlonglong 2
/cuesDataSources[0]/usePossibleVals bool false
/cuesDataSources[1]/dataSenders list 0
/cuesDataSources[1]/fadeCurve qlonglong 0
/cuesDataSources[1]/minVal double 0
/cuesDataSources[1]/nodeName QString Scene
/cuesDataSources[1]/type qlonglong 4
/cuesDataSources[1]/usePossibleVals bool false
/cuesDataSources[2]/dataSenders list 0
/cuesDataSources[2]/fadeCurve qlonglong 0
/cuesDataSources[2]/nodeName QString Words
/cuesDataSources[2]/type qlonglong 32
/cuesDataSources[2]/usePossibleVals bool false
/desiredSyncReceiverName QString -
/displayFPS double 25
/loopMode qlonglong 1
/preloadMedia bool false
/slaveToSync bool false
/startTime1 double 2
/syncOffset double 0.5
/timeDisplayMode double 2
/timeSignatureMode qlonglong 1
)");
    // Kept as a map, since the second half loads this very snapshot and not the text made from it.
    const QVariantMap snap = e.engine->createLocalPresetSnapshot();
    expectGolden(dumped(snap), golden);

    // Read into a fresh list and written again: the same text.
    Engine back(QStringLiteral("Cue List Golden Back"), false);
    // The new list has no starter content, so whatever the second text contains must have come
    // from the snapshot. The two lists have different names, which is fine because the name is not
    // among the stored keys.
    back.engine->loadLocalPresetSnapshot(snap);
    expectGolden(dumped(back.engine->createLocalPresetSnapshot()), golden);
}
