// The load token and the source-player base: outcomes recorded once, the load in progress ended
// exactly once, the attribute protocol through descriptors, and the order of applied attributes.
#include "media/players/MediaPlayer.h"

#include "media/library/PLFile.h"
#include "platform/testing/PLLogCapture.h"

#include <gtest/gtest.h>

namespace {

// Holds the token by shared pointer, so a test can compare which load was reported after the
// player has let go of it.
struct Report {
    std::shared_ptr<MediaLoad> load;
    qint64 outcome;
};

class RecordingCompletion : public MediaLoadCompletionProtocol {
public:
    // Keeps reports in arrival order and without merging, so a load reported twice would show up
    // as an extra entry.
    void finishedLoad(const std::shared_ptr<MediaLoad>& load, qint64 outcome) override { reports.push_back({load, outcome}); }
    std::vector<Report> reports;
};

// A kind that keeps its loads, with one descriptor of each attribute type.
class Settings : public MediaAttributeTarget {
public:
    // A missing key gives an invalid QVariant, which stands for "no answer" in the read tests.
    QVariant valueForAttributeKey(const QString& key) const override { return values.value(key); }
    void setValue(const QVariant& value, const QString& key) override { values.insert(key, value); }
    QVariant attributeSnapshot() const override { return snapshot; }
    // A value that is not a map turns into an empty snapshot, because toMap() yields an empty map
    // for it.
    void loadAttributeSnapshot(const QVariant& s) override { snapshot = s.toMap(); }
    QVariantMap values;
    QVariantMap snapshot;
};

// Player whose loadFile() only records the file and never reports back. A load therefore stays in
// progress until the test reports an outcome, starts another load or tears the player down.
class KeepingPlayer : public MediaPlayer {
public:
    QString className() const override { return QStringLiteral("KeepingPlayer"); }
    void loadFile(const std::shared_ptr<PLFile>& file, const std::optional<QVariantMap>&) override { loaded.push_back(file); }
    void eject() override {}
    void setPlayerSize(const QSizeF&) override {}
    std::shared_ptr<PLFrame> allocAndRenderFrameInCommandBuffer(const std::shared_ptr<PLMTLCommandBuffer>&) override
    {
        return nullptr;
    }

    FileAttributeDescriptorList fileAttributes() const override
    {
        using D = FileAttributeDescriptor;
        // Both of these are reachable only as children of the group below, so finding "rate" or
        // "panelControl" proves that groups are searched.
        auto rate = D::attributeWithKey("rate", "rate", "Rate", MediaAttributeKind::value, {});
        auto panel = D::attributeWithKey("panelControl", "panel", "Panel", MediaAttributeKind::snapshot, {});
        return {
            D::attributeWithKey("sub", "settings", "Settings", MediaAttributeKind::subObject, {}),
            D::attributeWithKey("group", "groupObject", "Group", MediaAttributeKind::group, {rate, panel}),
        };
    }
    QVariant valueForKeyPath(const QString& path) const override
    {
        if (path == "rate")
            return rate;
        // A recognisable value for the group's own path, so that reading the group can be told
        // apart from reading its child.
        if (path == "groupObject")
            return QStringLiteral("the group itself");
        return {};
    }
    void setValueForKeyPath(const QVariant& value, const QString& path) override
    {
        if (path == "rate")
            rate = value;
        // Records the path even when no field matches it, so a stray write to "groupObject" would
        // be noticed.
        writes << path;
    }
    std::shared_ptr<MediaAttributeTarget> attributeTargetForKeyPath(const QString& path) const override
    {
        if (path == "settings")
            return settings;
        if (path == "panel")
            return panel;
        return nullptr;
    }
    // Keys named here are applied ahead of the rest of a dictionary.
    QStringList orderedAttributeKeys() const override { return {"rate"}; }

    std::vector<std::shared_ptr<PLFile>> loaded;
    QVariant rate;
    QStringList writes;
    std::shared_ptr<Settings> settings = std::make_shared<Settings>();
    std::shared_ptr<Settings> panel = std::make_shared<Settings>();
};

// A bare kind: every required operation is left to the base.
class BarePlayer : public MediaPlayer {
public:
    QString className() const override { return QStringLiteral("BarePlayer"); }
};

std::shared_ptr<PLFile> named(const char* name)
{
    auto f = std::make_shared<PLFile>();
    // Only the name is set; these tests tell files and loads apart by pointer.
    f->setFileName(QLatin1String(name));
    return f;
}

struct Base : ::testing::Test {
    void SetUp() override { player->setLoadCompletion(completion); }
    std::shared_ptr<KeepingPlayer> player = std::make_shared<KeepingPlayer>();
    std::shared_ptr<RecordingCompletion> completion = std::make_shared<RecordingCompletion>();
};

} // namespace

TEST(MediaLoad, TheFirstOutcomeWinsAndNoOutcomeIsRefused)
{
    PLLogCapture log;
    auto f = named("a");
    auto load = MediaLoad::createWithFile(f, f);
    EXPECT_EQ(load->outcome(), LoadOutcome::notFinished);
    EXPECT_FALSE(load->attributes().has_value());
    // notFinished is the state of a token before it ends, so it is refused as an outcome: it is
    // logged and the token stays open for a real one.
    load->finishWithOutcome(LoadOutcome::notFinished);
    EXPECT_TRUE(log.has("err: asked to finish a load with no outcome"));
    EXPECT_FALSE(load->finished());
    load->finishWithOutcome(LoadOutcome::cancelled);
    // Comes after cancelled and changes nothing, so a player that completes late cannot turn a
    // cancelled load into a loaded one.
    load->finishWithOutcome(LoadOutcome::loaded);
    EXPECT_EQ(load->outcome(), LoadOutcome::cancelled);
    // Disposed and finished are independent one-way marks.
    EXPECT_FALSE(load->disposed());
    load->markDisposed();
    EXPECT_TRUE(load->disposed());
    EXPECT_EQ(load->outcome(), LoadOutcome::cancelled);
}

TEST(MediaLoad, LateAttributesNeedAValueAndAKey)
{
    // An invalid value or a null key leaves the attributes as they were, including leaving them
    // absent. A valid pair creates the map when there is none, or joins the existing entries:
    // {rate: 1} plus chapters = 3 gives both keys.
    const struct {
        std::optional<QVariantMap> captured;
        QVariant value;
        QString key;
        std::optional<QVariantMap> after;
    } cases[] = {
        {std::nullopt, QVariant(), "chapters", std::nullopt},
        {std::nullopt, QVariant(3), QString(), std::nullopt},
        {std::nullopt, QVariant(3), "chapters", QVariantMap{{"chapters", 3}}},
        {QVariantMap{{"rate", 1}}, QVariant(3), "chapters", QVariantMap{{"rate", 1}, {"chapters", 3}}},
        {QVariantMap{{"rate", 1}}, QVariant(), "chapters", QVariantMap{{"rate", 1}}},
    };
    for (const auto& c : cases) {
        auto load = MediaLoad::createWithFile(nullptr, nullptr);
        load->captureAttributes(c.captured);
        load->addLateAttribute(c.value, c.key);
        EXPECT_EQ(load->attributes(), c.after) << c.key.toStdString();
    }
}

TEST_F(Base, ANewLoadCancelsTheOneInProgressAndItsLateReportIsDropped)
{
    auto a = named("a"), b = named("b");
    auto first = MediaLoad::createWithFile(a, a);
    auto second = MediaLoad::createWithFile(b, b);
    player->performLoad(first);
    // Starting the second load ends the first as cancelled before anything is reported by hand.
    player->performLoad(second);
    EXPECT_EQ(first->outcome(), LoadOutcome::cancelled);
    EXPECT_EQ(player->loadInProgress(), second);
    // The token passed in is no longer the one in progress, so the report must neither end the
    // second load nor reach the completion.
    player->reportLoadOutcome(LoadOutcome::loaded, first);   // stale
    EXPECT_EQ(player->loadInProgress(), second);
    player->reportLoadOutcome(LoadOutcome::loaded, second);
    EXPECT_EQ(second->outcome(), LoadOutcome::loaded);
    EXPECT_EQ(player->loadInProgress(), nullptr);
    // Two loads give two reports: the cancellation of the first and the success of the second. The
    // stale call adds none.
    ASSERT_EQ(completion->reports.size(), 2u);
    EXPECT_EQ(completion->reports[0].load, first);
    EXPECT_EQ(completion->reports[0].outcome, LoadOutcome::cancelled);
    EXPECT_EQ(completion->reports[1].outcome, LoadOutcome::loaded);
    EXPECT_EQ(player->loaded.size(), 2u);
}

TEST_F(Base, TeardownCancelsAndLaterLoadsNeverReachTheKind)
{
    PLLogCapture log;
    auto a = named("a");
    auto inProgress = MediaLoad::createWithFile(a, a);
    player->performLoad(inProgress);
    // Teardown ends the load still in progress, so its token does not stay unfinished.
    player->prepareToBeDeleted();
    EXPECT_EQ(inProgress->outcome(), LoadOutcome::cancelled);
    auto after = MediaLoad::createWithFile(a, a);
    player->performLoad(after);
    EXPECT_EQ(after->outcome(), LoadOutcome::cancelled);
    // Still one file: the load made after teardown was cancelled without calling loadFile().
    EXPECT_EQ(player->loaded.size(), 1u);
    player->performLoad(nullptr);
    EXPECT_TRUE(log.has("err: passed nil load"));
    // With the completion gone, a report is recorded on the token only.
    completion.reset();
    auto orphan = MediaLoad::createWithFile(a, a);
    // This player was never given a completion, so the token is the only place where the outcome
    // can be seen.
    auto other = std::make_shared<KeepingPlayer>();
    other->performLoad(orphan);
    // With no token named, the outcome applies to the load in progress.
    other->reportLoadOutcome(LoadOutcome::failed);
    EXPECT_EQ(orphan->outcome(), LoadOutcome::failed);
}

TEST(MediaPlayerBase, RequiredOperationsSaySoAndDefaultsHold)
{
    PLLogCapture log;
    auto bare = std::make_shared<BarePlayer>();
    auto f = named("a");
    bare->loadFile(f);
    bare->eject();
    bare->setPlayerSize({10, 10});
    EXPECT_EQ(bare->allocAndRenderFrameInCommandBuffer(nullptr), nullptr);
    // One message for each of the four calls above, each carrying the class name so the log tells
    // which kind lacks the operation.
    EXPECT_EQ(log.count("ERR: SHOULD BE OVERRIDDEN! BarePlayer"), 4);
    EXPECT_EQ(bare->duration(), -1.0);
    EXPECT_EQ(bare->currentTime(), 0.0);
    EXPECT_EQ(bare->sourceType(), MediaSourceType::none);
    EXPECT_TRUE(bare->createSnapshot().isEmpty());
    EXPECT_TRUE(bare->isLayersCurrentSource()) << "no file player: counts as current";
    bare->setUIItemDescription("Layer 1");
    EXPECT_EQ(bare->uiItemDescription(), QStringLiteral("Layer 1"));
}

TEST_F(Base, AttributesAreReadThroughEachKindOfDescriptor)
{
    // Each value is stored in a different place, so a correct result shows which route the lookup
    // took.
    player->settings->values = {{"volume", 0.5}};
    player->rate = 2.0;
    player->panel->snapshot = {{"val", 1}};
    const struct {
        const char* key;
        QVariant expected;
    } cases[] = {
        {"volume", 0.5},                          // a sub-object answers keys of its own
        {"rate", 2.0},                            // the group's child, by the child's type
        {"panelControl", QVariantMap{{"val", 1}}},   // a snapshot descriptor
        {"group", QStringLiteral("the group itself")},
        {"nothing", QVariant()},
    };
    // "volume" comes from the settings object, "rate" from the key path, "panelControl" from the
    // panel's snapshot and "group" from the path "groupObject". An unknown key gives an invalid
    // QVariant.
    for (const auto& c : cases)
        EXPECT_EQ(player->valueForAttributeKey(c.key), c.expected) << c.key;
}

TEST_F(Base, WritesReachEveryDescriptorButAGroupItself)
{
    // A write does not stop at the first match: the sub-object stores "rate" under its own key and
    // the group's child sets the player's field as well.
    player->setValue(3.0, "rate");
    EXPECT_EQ(player->rate, QVariant(3.0));
    EXPECT_EQ(player->settings->values.value("rate"), QVariant(3.0)) << "every descriptor is visited";
    player->setValue(QVariantMap{{"val", 7}}, "panelControl");
    EXPECT_EQ(player->panel->snapshot, (QVariantMap{{"val", 7}}));
    // The earlier "rate" write is already in the list, so it must be emptied before checking that
    // the group adds nothing.
    player->writes.clear();
    player->setValue("x", "group");
    EXPECT_TRUE(player->writes.isEmpty());
}

TEST_F(Base, OrderedKeysGoFirstAndABackgroundPlayerKeepsItsHandsOffTheAudio)
{
    // "rate" is listed last in the dictionary's order ("volume" < "zoom" < ...): it still goes first.
    struct Tracking : KeepingPlayer {
        void setValue(const QVariant& v, const QString& key) override
        {
            // Notes the key before forwarding it, so the list holds what the loader tried to
            // apply, whether or not a descriptor takes it.
            order << key;
            KeepingPlayer::setValue(v, key);
        }
        bool isLayersCurrentSource() const override { return current; }
        QStringList order;
        bool current = true;
    };
    auto p = std::make_shared<Tracking>();
    // QVariantMap iterates in key order: mute, rate, volume, zoom. Moving the ordered key to the
    // front gives rate, mute, volume, zoom.
    const QVariantMap dict{{"volume", 0.3}, {"mute", true}, {"zoom", 2}, {"rate", 1.5}};
    p->loadAttributesFromDictionary(dict);
    EXPECT_EQ(p->order, (QStringList{"rate", "mute", "volume", "zoom"}));
    p->order.clear();
    p->current = false;
    p->loadAttributesFromDictionary(dict);
    // A player that is not the layer's current source skips "mute" and "volume" but still takes
    // the other settings.
    EXPECT_EQ(p->order, (QStringList{"rate", "zoom"}));
    p->order.clear();
    // After teardown the whole dictionary is ignored, even the ordered keys.
    p->prepareToBeDeleted();
    p->loadAttributesFromDictionary(dict);
    EXPECT_TRUE(p->order.isEmpty());
}
