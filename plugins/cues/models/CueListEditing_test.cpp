#include "plugins/cues/models/CueListEditing.h"

#include "plugins/cues/models/CueTypes.h"

#include <gtest/gtest.h>

namespace {

// Only "Layer 1" has a settled clip; any other name answers an empty path, the case in which a
// media cue keeps its file.
class Layers : public CuesEngineHost {
public:
    QStringList layers{"Layer 1", "Layer 2"};
    QString cuesPluginName() const override { return QStringLiteral("Cue List"); }
    QStringList cuesLayerNames() const override { return layers; }
    QString cuesSettledFilePathOnLayer(const QString& l) const override { return l == "Layer 1" ? "/m/now.mov" : QString(); }
};

// Members are initialised in declaration order, and each needs the one before: the list is made
// with the host, and the editor with the list.
struct Fixture {
    std::shared_ptr<Layers> host = std::make_shared<Layers>();
    CuesEngine::Ptr list;
    CueListEditing edit;
    // Remote servers are looked up in a registry that knows none.
    Fixture()
        : list(make(host)), edit(list, M5OSCQueryManager::create({[] { return QStringList(); }, [] { return 0; }}, [](double, std::function<void()>) {}))
    {
    }
    static CuesEngine::Ptr make(const std::shared_ptr<Layers>& host)
    {
        CuesEngineSettings s;
        // Without starter content the list begins empty, which the exact counts, indexes and time
        // lists below rely on.
        s.starterContent = false;
        return CuesEngine::create(QStringLiteral("Cue List"), host, s);
    }
    // The destructor's body runs before the members go, so the host and the editor still exist
    // while the engine is told to wind down.
    ~Fixture() { list->prepareToBeDeleted(); }
    // The resort puts the cue at its sorted place at once, so a test can index the list right
    // after the call.
    CuesEngine::CuePtr cue(double t, const QString& target = {}, std::int64_t type = CueTypes::Float)
    {
        auto c = list->createCueAtTime(t);
        c->setTargetName(target);
        c->setType(type);
        list->resortAndFilterCuesArray();
        return c;
    }
    // Holds top-level cues only; a cue moved into a group drops out of this list.
    QList<double> times() const
    {
        QList<double> out;
        for (const auto& c : list->cues())
            out.append(c->startTime());
        return out;
    }
};

TEST(CueListEditing, NewCueTakesItsTimeFromTheSelection)
{
    Fixture f;
    EXPECT_EQ(f.edit.createNewCueAtSelectedRow(nullptr, false)->startTime(), 0);
    EXPECT_EQ(f.edit.createNewCueAtSelectedRow(nullptr, false)->startTime(), 1);   // last + 1
    const auto third = f.cue(5);
    EXPECT_EQ(f.edit.createNewCueAtSelectedRow(third, true)->startTime(), 5);
    EXPECT_EQ(f.times(), (QList<double>{0, 1, 5, 5}));

    // Grouping a single cue is enough to get a row that takes new cues in; the group takes over
    // that cue's time, 5.
    const auto group = f.edit.groupSelectedCues({third});
    CuesEngine::CuePtr into;
    const auto inside = f.edit.createNewCueAtSelectedRow(group, true, &into);
    EXPECT_EQ(into, group);
    EXPECT_EQ(inside->parentCue(), group);
    // Only a sub-cue selected: a top-level cue at its time.
    into = nullptr;
    const auto beside = f.edit.createNewCueAtSelectedRow(inside, true, &into);
    EXPECT_FALSE(into);
    EXPECT_FALSE(beside->parentCue());
    EXPECT_EQ(beside->startTime(), 5);
}

TEST(CueListEditing, DeleteAsksByNameAndKeepsLockedCues)
{
    Fixture f;
    f.cue(1);
    f.cue(2);
    const auto a = f.cue(3), b = f.cue(3);
    const auto group = f.edit.groupSelectedCues({a, b});
    // The cues at 1 and 2 come first, so the group stands at index 2, which the questions below
    // show as "Cue 3". If this fails, those texts mean nothing, hence the assert.
    ASSERT_EQ(f.list->cues().indexOf(group), 2);
    EXPECT_EQ(f.edit.deleteQuestion({group->subCueAtIndex(1)}), "Delete \u201cCue 3-2\u201d at time 00:00:03:00?");
    EXPECT_EQ(f.edit.deleteQuestion({group}), "Delete group \u201cCue 3\u201d at time 00:00:03:00 and its contents?");
    EXPECT_EQ(f.edit.deleteQuestion({}), "Delete 0 cues?");
    group->setCueName("Pair");
    EXPECT_EQ(f.edit.deleteQuestion({group->subCueAtIndex(0)}), "Delete \u201cCue Pair-1\u201d at time 00:00:03:00?");
    f.list->setUseClockTime(true);
    EXPECT_EQ(f.edit.deleteQuestion({f.list->cues().first()}), "Delete \u201cCue 1\u201d at time 2:1:1?");

    // The warning shows until the user ticks its box.
    EXPECT_FALSE(CueListEditing::suppressDeleteWarning());
    CueListEditing::setSuppressDeleteWarning(true);
    EXPECT_TRUE(CueListEditing::suppressDeleteWarning());
    // User defaults outlive the test, so the value is set back; otherwise the check for false
    // above would fail on the next run.
    CueListEditing::setSuppressDeleteWarning(false);

    const auto first = f.list->cues().first();
    first->setLocked(true);
    // The whole list is passed, group included, and only the locked first cue may survive.
    f.edit.deleteSelectedCues(f.list->cues());
    EXPECT_EQ(f.list->cues(), QList<CuesEngine::CuePtr>{first});
}

TEST(CueListEditing, AutoGroupMakesOneGroupPerSharedTime)
{
    Fixture f;
    for (double t : {1, 1, 2, 3, 3})
        f.cue(t);
    // The name sits on the second cue of the first run, so the group can get it only if the search
    // goes on past the unnamed first cue.
    f.list->cues().at(1)->setCueName("Second");
    const auto groups = f.edit.autoGroupCues(f.list->cues());
    ASSERT_EQ(groups.size(), 3);
    EXPECT_EQ(groups.at(0)->subCueCount(), 2);
    // The lone cue at 2 is wrapped as well, in a group with one sub-cue.
    EXPECT_EQ(groups.at(1)->subCueCount(), 1);
    EXPECT_EQ(groups.at(2)->subCueCount(), 2);
    EXPECT_EQ(groups.at(0)->cueName(), "Second");
    EXPECT_EQ(f.list->cues().size(), 3);
}

TEST(CueListEditing, CopyAndPasteKeepDistances)
{
    Fixture f;
    const auto a = f.cue(2.0, "A"), b = f.cue(3.5, "A");
    const auto target = f.cue(10, "B");
    f.edit.copyCues({a, b});
    const auto first = f.edit.pasteCues(target);
    ASSERT_TRUE(first);
    // The copied cues were 1.5 apart, so with the first at 10 the second lands on 11.5. The
    // originals and the target stay where they were.
    EXPECT_EQ(f.times(), (QList<double>{2, 3.5, 10, 10, 11.5}));

    // A group and one of its sub-cues copy the group once.
    const auto group = f.edit.groupSelectedCues({a, b});
    f.edit.copyCues({group, group->subCueAtIndex(0)});
    const QVariantList snaps = CueListEditing::pastedSnapshots();
    ASSERT_EQ(snaps.size(), 1);
    // The sub-cue selected beside its group adds no snapshot of its own; both members travel
    // inside the group's.
    EXPECT_EQ(snaps.first().toMap().value("subCues").toList().size(), 2);
    // Without an item to paste at, the group keeps the start time stored in its snapshot.
    const auto pasted = f.edit.pasteCues(nullptr);
    ASSERT_TRUE(pasted);
    EXPECT_TRUE(pasted->isGroup());
    EXPECT_EQ(pasted->startTime(), group->startTime());
}

TEST(CueListEditing, DataSourcesAndLayers)
{
    Fixture f;
    const auto ds = f.list->createDataSourceOfType(CueTypes::Float, "Dimmer");
    f.list->createDataSourceOfType(CueTypes::Index, "Scene");
    const QString dimmer = ds->cueNodeName();
    const auto kept = f.cue(1, dimmer), gone = f.cue(2, dimmer);
    // Two cues aim at the same source and only one is locked, so a single delete shows both
    // outcomes: cleared but kept, and removed.
    kept->setLocked(true);
    const auto clip = f.cue(3, "Layer 1", CueTypes::Media);
    const auto grouped = f.cue(4, "Layer 1", CueTypes::Media);
    // Puts one media cue inside a group, so the rename below also has to reach sub-cues.
    f.edit.groupSelectedCues({grouped});

    // The targets menu: none, the data sources, the layers.
    QStringList titles;
    for (const auto& e : f.edit.targetsMenu())
        titles.append(e.separator ? "-" : e.title);
    EXPECT_EQ(titles, QStringList({"None", "-", "Set Data-Source To Value", dimmer, "Scene", "-", "Trigger To Layer",
                                   "Layer 1", "Layer 2"}));
    // The sources start as Dimmer, Scene; moving index 1 to 0 puts Scene first.
    f.edit.moveCueDataSourceFromIndex(1, 0);
    EXPECT_EQ(f.list->dataSources().first()->cueNodeName(), "Scene");

    f.edit.deleteDataSource(ds, true);
    EXPECT_FALSE(f.list->findDataSourceWithName(dimmer));
    EXPECT_TRUE(f.list->cues().contains(kept));
    EXPECT_FALSE(f.list->cues().contains(gone));
    EXPECT_TRUE(kept->targetName().isEmpty());
    EXPECT_EQ(kept->type(), CueTypes::None);

    // Remote OSCQuery trees of a server not known: nothing is made.
    const auto before = f.list->dataSources().size();
    EXPECT_FALSE(f.edit.createDataSourceFromDragValueDict(
        {{"serverName", "Desk"}, {"snap", QVariantMap{{"a", "/x"}, {"i", 0}, {"c", 1}}}}));
    EXPECT_TRUE(f.edit.createDataSourcesFromDragNodeDict({{"serverName", "Desk"}, {"address", "/"}}).isEmpty());
    EXPECT_EQ(f.list->dataSources().size(), before);

    f.edit.layerRenamed("Layer 1", "Stage");
    EXPECT_EQ(clip->targetName(), "Stage");
    EXPECT_EQ(grouped->targetName(), "Stage");
    // The name is changed back because the host has a clip for "Layer 1" only; under "Stage" the
    // cue would keep its old file.
    f.edit.layerRenamed("Stage", "Layer 1");
    f.edit.updateSelectedLayerCuesToTargetClip({clip});
    EXPECT_EQ(clip->filePath(), "/m/now.mov");
}

} // namespace
