/*
 * Checks what a cue does beyond holding a value: how a group passes its time to its sub-cues, how
 * cues survive a snapshot, and how a media cue signs on and off at the library node of its file.
 * The tests watch from outside through delegates that count reports, and set a counter back to 0
 * before the step they measure. The media test moves one cue through a chain of paths, so each
 * step relies on the state the last one left.
 */
#include "plugins/cues/models/CueTypes.h"
#include "plugins/cues/models/CueValue.h"
#include "plugins/cues/models/CueValueDelegateProtocol.h"

#include "media/library/PLFileManager.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
struct Recorder : CueValueDelegateProtocol {
    int changed = 0, display = 0;
    void cueValueChanged(CueValue*) override { ++changed; }
    void cueValueDisplayChanged(CueValue*) override { ++display; }
};
} // namespace

TEST(CueValue, LockedCueKeepsItsTimeAndGroupsPassItOn)
{
    auto rec = std::make_shared<Recorder>();
    auto group = CueValue::createAtStartTime(10);
    group->justSetType(CueTypes::Group);
    auto a = CueValue::createAtStartTime(0), b = CueValue::createAtStartTime(0);
    for (const auto& c : {group, a, b})
        c->setDelegate(rec);
    // Joining a group moves the sub-cues from 0 to the group's time of 10 and sets their parent.
    EXPECT_TRUE(group->insertSubCues({a, b}));
    EXPECT_EQ(a->startTime(), 10);
    EXPECT_EQ(a->parentCue(), group);
    b->setLocked(true);
    // The setup has already caused reports; only those of the move to 20 are to be counted.
    rec->changed = 0;
    group->setStartTime(20);
    EXPECT_EQ(a->startTime(), 20);
    EXPECT_EQ(b->startTime(), 10);
    EXPECT_EQ(rec->changed, 2);   // the group and a; the locked b reports nothing
    // -1 stands for a mixed state: b is locked and a is not.
    EXPECT_EQ(group->lockedState(), -1);
    // A group cannot contain itself, and a cue that is not a group takes no sub-cues.
    EXPECT_FALSE(group->insertSubCue(group));
    EXPECT_FALSE(a->insertSubCue(b));
    a->setEnabled(false);
    b->setEnabled(false);
    EXPECT_EQ(group->groupValue(), QStringLiteral("<2 Disabled>"));
}

TEST(CueValue, SnapshotKeepsColourTextAndSubCues)
{
    auto group = CueValue::createAtStartTime(4);
    group->justSetType(CueTypes::Group);
    group->setCueName(QStringLiteral("G"));
    auto colour = CueValue::createAtStartTime(0);
    colour->justSetType(CueTypes::Color);
    colour->setTargetName(QStringLiteral("Color 1"));
    colour->setColorValue(QColor::fromRgbF(0.25f, 0.5f, 1.0f, 0.75f));
    group->insertSubCue(colour);
    const QVariantMap snap = group->createSnapshot();
    const QVariantList subs = snap.value(QStringLiteral("subCues")).toList();
    ASSERT_EQ(subs.size(), 1);
    // Colours are saved as text with two decimals. The channels chosen here fit that exactly, so
    // the loaded cue can give back an equal snapshot.
    EXPECT_EQ(subs.first().toMap().value(QStringLiteral("colorString")), QStringLiteral("0.25 0.50 1.00 0.75"));

    auto loaded = CueValue::createAtStartTime(0);
    loaded->loadSnapshot(snap);
    EXPECT_EQ(loaded->createSnapshot(), snap);
    ASSERT_EQ(loaded->subCueCount(), 1);
    EXPECT_EQ(loaded->subCueAtIndex(0)->parentCue(), loaded);
    // A group saved inside a group gives its sub-cues to the outer one.
    QVariantMap nested = snap;
    // The outer group's only sub-cue is now a group holding the colour. Loading must leave just
    // the colour, so the count is 1 and that one is not a group.
    nested.insert(QStringLiteral("subCues"), QVariantList{snap});
    auto flat = CueValue::createAtStartTime(0);
    flat->loadSnapshot(nested);
    ASSERT_EQ(flat->subCueCount(), 1);
    EXPECT_FALSE(flat->subCueAtIndex(0)->isGroup());
    // A missing name clears it; a legacy snapshot is one frame late.
    auto legacy = CueValue::createAtStartTime(0);
    legacy->setCueName(QStringLiteral("old"));
    legacy->loadLegacySnapshot({{QStringLiteral("startTime"), 10.0}}, 25);
    EXPECT_TRUE(legacy->cueName().isEmpty());
    // One frame at 25 per second is 0.04 s, so 10.0 becomes 10.04.
    EXPECT_DOUBLE_EQ(legacy->startTime(), 10.04);
}

namespace {
// Counts changes and media updates apart, and answers the preload question that decides how much a
// cue asks its file to keep.
struct MediaOwner : CueValueDelegateProtocol {
    int changed = 0, media = 0;
    bool preload = true;
    void cueValueChanged(CueValue*) override { ++changed; }
    void cueValueMediaUpdated(CueValue*) override { ++media; }
    bool preloadMedia() const override { return preload; }
};

// Tells whether the file still reports to this cue. The cast gives the address of the cue's
// delegate base, which is what the file's list holds and which may differ from the cue's own
// address.
bool listsDelegate(const PLFilePtr& file, const CueValue::Ptr& cue)
{
    for (const PLFileDelegatePtr& d : file->liveDelegates())
        if (d.get() == static_cast<PLFileDelegateProtocol*>(cue.get()))
            return true;
    return false;
}
} // namespace

TEST(CueValue, MediaCueHoldsItsLibraryNodeAsDelegate)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString a = dir.filePath(QStringLiteral("a.png")), b = dir.filePath(QStringLiteral("b.png"));
    for (const QString& p : {a, b}) {
        QImage img(8, 8, QImage::Format_RGB32);
        img.fill(Qt::red);
        ASSERT_TRUE(img.save(p));
    }
    auto owner = std::make_shared<MediaOwner>();
    auto cue = CueValue::createAtStartTime(0);
    cue->justSetType(CueTypes::Media);
    cue->setDelegate(owner);
    EXPECT_EQ(cue->fileObject(), nullptr);
    EXPECT_TRUE(cue->thumbnail().isNull());

    cue->setFilePath(a);
    const PLFilePtr fileA = cue->fileObject();
    ASSERT_NE(fileA, nullptr);
    // It must be the library's shared node for that path, not a second object for the same file.
    EXPECT_EQ(fileA, PLFileManager::defaultManager()->fileAtPath(a));
    EXPECT_TRUE(listsDelegate(fileA, cue));
    EXPECT_EQ(cue->mediaFilePath(), a);
    EXPECT_EQ(owner->changed, 1);
    // What the cue asks its node to keep follows the owner's preload flag.
    EXPECT_EQ(cue->statusForFile(fileA.get()), PLFile::statusCached);
    owner->preload = false;
    EXPECT_EQ(cue->statusForFile(fileA.get()), PLFile::statusLoaded);

    // A new path leaves the old node; no path leaves every node.
    cue->setFilePath(b);
    EXPECT_FALSE(listsDelegate(fileA, cue));
    const PLFilePtr fileB = cue->fileObject();
    ASSERT_NE(fileB, nullptr);
    EXPECT_NE(fileB, fileA);
    cue->setFilePath(QString());
    EXPECT_EQ(cue->fileObject(), nullptr);
    EXPECT_FALSE(listsDelegate(fileB, cue));

    // The node going away drops it and reports; loads report as media updates.
    cue->setFilePath(a);
    // Setting the path has just reported a change, so the count restarts for the node's removal
    // further down.
    owner->changed = 0;
    // The load callback is called directly, so the test does not depend on when a real load
    // finishes.
    cue->fileDidLoad(fileA.get());
    EXPECT_EQ(owner->media, 1);
    fileA->prepareToBeDeleted();
    EXPECT_EQ(cue->fileObject(), nullptr);
    EXPECT_EQ(owner->changed, 1);

    cue->setFilePath(b);
    // From here on the cue must stay off every node. It leaves fileB, asks for nothing to be kept,
    // and a path set later no longer signs it on.
    cue->prepareToBeDeleted();
    EXPECT_FALSE(listsDelegate(fileB, cue));
    EXPECT_EQ(cue->statusForFile(fileB.get()), PLFile::statusIdle);
    cue->setFilePath(b);
    EXPECT_FALSE(listsDelegate(fileB, cue));
}
