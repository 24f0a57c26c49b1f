/*
 * Checks how descriptions compare and are stored, how a handler picks the entry a partial
 * description means, and how the controller routes between two handlers backed by plain lists.
 * Expected entries are compared by pointer, so a result has to be the very object in the handler's
 * list and not merely an equal one. The controller tests share a fixture whose setup already
 * causes one list change, which the later counts include.
 */
#include "audio/picker/MultiAudioSourceController.h"

#include "audio/picker/tests/ListAudioSourceHandler.h"
#include "platform/audio/PLAudioPCMBuffer.h"

#include <gtest/gtest.h>

namespace {

using Desc = MultiAudioSourceDescriptionPtr;

using ListHandler = ListAudioSourceHandler;
// The arguments run type name, type UID, source name, source UID, id. An argument of {} leaves the
// field unset, which is different from an empty string.
Desc make(std::optional<QString> typeName, std::optional<QString> typeUID, std::optional<QString> name, std::optional<QString> uid,
          std::optional<qint64> id)
{
    return ListAudioSourceHandler::make(typeName, typeUID, name, uid, id);
}

// Records what the controller reports. The replacement is what goes on to the tap, so while it is
// null the tap gets null whatever buffer came in.
struct Listener : MultiAudioSourceControllerDelegate {
    void audioSourceListChangedForController(MultiAudioSourceController*) override { ++listChanges; }
    std::shared_ptr<PLAudioPCMBuffer> audioSourceControllerReceivedBuffer(MultiAudioSourceController*, const std::shared_ptr<PLAudioPCMBuffer>& b,
                                                                          const PLAudioTime*) override
    {
        received = b;
        return replacement;
    }
    void audioSourceControllerStatusChanged(MultiAudioSourceController*, MultiAudioSourceStatus s) override { statuses.push_back(s); }
    int listChanges = 0;
    std::shared_ptr<PLAudioPCMBuffer> received, replacement;
    std::vector<MultiAudioSourceStatus> statuses;
};

TEST(MultiAudioSourceDescription, EqualityFollowsKindSourceAndIDs)
{
    struct Case {
        const char* what;
        Desc a, b;
        bool equal;
    };
    // In the first row the kinds agree by type name and the sources by "Mic", so u1 against u2
    // does not matter. Two separators differ because a field missing on both sides never counts as
    // equal.
    const Case cases[] = {
        {"same kind and name, different UIDs, no ids", make("Apps", {}, "Mic", "u1", {}), make("Apps", {}, "Mic", "u2", {}), true},
        {"same name, both ids, different", make("Apps", {}, "Mic", {}, 1), make("Apps", {}, "Mic", {}, 2), false},
        {"same name, both ids, same", make("Apps", {}, "Mic", {}, 1), make("Apps", {}, "Mic", {}, 1), true},
        {"id on one side only", make("Apps", {}, "Mic", {}, {}), make("Apps", {}, "Mic", {}, 7), true},
        {"kind by type UID alone", make({}, "T", {}, "u", {}), make("Other", "T", {}, "u", {}), true},
        {"different kind", make("Apps", {}, "Mic", {}, {}), make("Inputs", {}, "Mic", {}, {}), false},
        {"separator and an entry", make({}, {}, {}, {}, {}), make("Apps", {}, "Mic", {}, {}), false},
        {"two separators", make({}, {}, {}, {}, {}), make({}, {}, {}, {}, {}), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a->isEqual(c.b.get()), c.equal) << c.what;
        // This holds for the separator rows too, because the same object is recognised before
        // fields are compared.
        EXPECT_TRUE(c.a->isEqual(c.a.get())) << c.what;
    }
    EXPECT_FALSE(make("Apps", {}, "Mic", {}, {})->isEqual(nullptr));
}

TEST(MultiAudioSourceDescription, StoredFormKeepsOnlySetFieldsAndMatchesLiveEntries)
{
    auto live = make("Apps", "SCAppsUID", "Music", "music", 42);
    // The picture is set so that the key list below also shows it is left out of the stored form.
    live->setSrcThumbnail(QImage(4, 4, QImage::Format_ARGB32));
    const QVariantMap stored = live->createSnapshot();
    // QVariantMap keeps its keys sorted, so the expected list is alphabetical and not in order of
    // insertion.
    EXPECT_EQ(stored.keys(), (QStringList{"srcID", "srcName", "srcTypeName", "srcTypeUID", "srcUID"}));
    auto noID = stored;
    // Without its id the loaded description still equals the live one with id 42, as an id on one
    // side only is not compared.
    noID.remove(QStringLiteral("srcID"));
    const Desc loaded = MultiAudioSourceDescription::createFromSnapshot(noID);
    EXPECT_FALSE(loaded->srcID());
    EXPECT_TRUE(loaded->isEqual(live.get()));
    EXPECT_EQ(make({}, {}, "x", {}, {})->createSnapshot().keys(), QStringList{"srcName"});

    // Loading clears what the stored form lacks but keeps the picture.
    live->loadSnapshot({{QStringLiteral("srcName"), QStringLiteral("Other")}});
    EXPECT_FALSE(live->srcUID());
    EXPECT_FALSE(live->srcID());
    EXPECT_FALSE(live->srcThumbnail().isNull());
}

TEST(MultiAudioSourceGenericHandler, BestMatchPrefersIdAndSourceThenUIDThenName)
{
    auto h = std::make_shared<ListHandler>("Apps", "SCAppsUID");
    // Index 1 is a separator and must be passed over. Indexes 2 and 3 share the UID "music", and 4
    // and 5 share the name "Synth", so the cases can tell which rule picked the entry.
    h->list = {make("Apps", "SCAppsUID", "All Apps", "all", {}), make({}, {}, {}, {}, {}), make("Apps", "SCAppsUID", "Music", "music", 10),
               make("Apps", "SCAppsUID", "Music 2", "music", 11), make("Apps", "SCAppsUID", "Synth", "synth", 12),
               make("Apps", "SCAppsUID", "Synth", "synth2", 13)};
    struct Case {
        const char* what;
        Desc partial;
        int expected;   // index in the list, -1 for none
    };
    // With id 99 no entry matches by id, so the first UID match, index 2, is kept and returned
    // after the whole list is searched. With "Synth" and id 13, index 4 is kept by name first, but
    // index 5 matches both id and name and wins.
    const Case cases[] = {
        {"id and name", make("Apps", {}, "Music 2", {}, 11), 3},
        {"gone id falls back to the UID", make({}, "SCAppsUID", "Music", "music", 99), 2},
        {"UID without id", make({}, "SCAppsUID", {}, "music", {}), 2},
        {"name alone finds the first of that name", make("Apps", {}, "Synth", {}, {}), 4},
        {"name with a gone id falls back to the name", make("Apps", {}, "Synth", {}, 77), 4},
        {"menu item with id", make("Apps", {}, "Synth", {}, 13), 5},
        {"whole-kind entry", make("Apps", {}, "All Apps", {}, {}), 0},
        {"no such source", make("Apps", {}, "Nothing", {}, {}), -1},
        {"other kind", make("Inputs", "CAInputsUID", "Music", {}, {}), -1},
        {"no kind", make({}, {}, "Music", {}, {}), -1},
    };
    for (const Case& c : cases) {
        const Desc got = h->bestDescriptionMatchForPartialDescription(c.partial);
        EXPECT_EQ(got, c.expected < 0 ? nullptr : h->list[c.expected]) << c.what;
    }
}

TEST(MultiAudioSourceGenericHandler, UniqueNamesCountPrefixes)
{
    QList<Desc> list{make("Apps", {}, "All Apps", {}, {}), make({}, {}, {}, {}, {})};
    // "All Apps" starts with "All", so the count is 1 and the result "All 2", although no entry is
    // named just "All". The separator has no name and is not counted.
    EXPECT_EQ(MultiAudioSourceGenericHandler::uniqueSrcNameForDesiredName("All", list), "All 2");
    QList<Desc> mics;
    QStringList names;
    // Each result joins the list before the next round: in the third, "Mic" and "Mic 2" both start
    // with "Mic", the count is 2 and the name becomes "Mic 3".
    for (int i = 0; i < 3; ++i) {
        names << MultiAudioSourceGenericHandler::uniqueSrcNameForDesiredName("Mic", mics);
        mics.append(make({}, {}, names.last(), {}, {}));
    }
    EXPECT_EQ(names, (QStringList{"Mic", "Mic 2", "Mic 3"}));
}

// The fixture holds the listener by shared_ptr because the controller keeps only a weak one. The
// delegate is set before the handlers are added, so the adding is reported to it.
struct MultiAudioSourceControllerTest : ::testing::Test {
    void SetUp() override
    {
        apps->list = {make("Apps", "SCAppsUID", "All Apps", "all", {}), make("Apps", "SCAppsUID", "Music", "music", 10)};
        inputs->list = {make("Audio Inputs", "CAInputsUID", "System Default", "default", {})};
        controller->setDelegate(listener);
        controller->addHandlers({apps, inputs});
    }
    std::shared_ptr<MultiAudioSourceController> controller = MultiAudioSourceController::create();
    std::shared_ptr<Listener> listener = std::make_shared<Listener>();
    std::shared_ptr<ListHandler> apps = std::make_shared<ListHandler>("Apps", "SCAppsUID");
    std::shared_ptr<ListHandler> inputs = std::make_shared<ListHandler>("Audio Inputs", "CAInputsUID");
};

TEST_F(MultiAudioSourceControllerTest, SwitchingKeepsOneHandlerStreaming)
{
    EXPECT_EQ(controller->switchToAudioSourceWithDescription(make("Apps", {}, "Music", {}, 10)), apps->list[1]);
    EXPECT_TRUE(apps->isRunning());
    EXPECT_EQ(controller->currentSource(), apps->list[1]);
    EXPECT_EQ(controller->status(), MultiAudioSourceStatusStreaming);

    // A type UID no handler has, with a type name one has.
    EXPECT_EQ(controller->switchToAudioSourceWithDescription(make("Audio Inputs", "Gone", "System Default", {}, {})), inputs->list[0]);
    // Choosing the inputs must have stopped the apps, which were streaming from the first switch.
    EXPECT_FALSE(apps->isRunning());
    EXPECT_TRUE(inputs->isRunning());

    // The three requests reach no handler in different ways: a null description, a kind no handler
    // has, and a description with no kind at all.
    for (const Desc& d : {Desc(), make("NDI®", "NDIClientUID", "x", {}, {}), make({}, {}, "No Audio", {}, {})}) {
        // Started on the handler directly, so each round has a running stream for the switch to
        // stop.
        inputs->beginStreamingFromSource(inputs->list[0]);
        EXPECT_EQ(controller->switchToAudioSourceWithDescription(d), nullptr);
        EXPECT_FALSE(apps->isRunning());
        EXPECT_FALSE(inputs->isRunning());
        EXPECT_EQ(controller->currentSource(), nullptr);
        EXPECT_EQ(controller->status(), MultiAudioSourceStatusIdle);
    }
}

TEST_F(MultiAudioSourceControllerTest, CurrentSourceSkipsRunningHandlersWithoutOne)
{
    apps->runWithoutSource();
    EXPECT_EQ(controller->currentSource(), nullptr);
    EXPECT_EQ(controller->status(), MultiAudioSourceStatusIdle);
    // The apps handler comes first in the list and still runs without a source, so the search has
    // to go past it to find the inputs.
    inputs->beginStreamingFromSource(inputs->list[0]);
    EXPECT_EQ(controller->currentSource(), inputs->list[0]);
}

TEST_F(MultiAudioSourceControllerTest, BestMatchAndHandlerChoice)
{
    EXPECT_EQ(controller->bestHandlerForDescription(make({}, "CAInputsUID", {}, {}, {})), inputs);
    // The UID "Nope" fits no handler, but the type name alone is enough.
    EXPECT_EQ(controller->bestHandlerForDescription(make("Apps", "Nope", {}, {}, {})), apps);
    EXPECT_EQ(controller->bestHandlerForDescription(make({}, {}, "Music", {}, {})), nullptr);
    const Desc kindless = make({}, {}, "Music", {}, {});
    // The very object passed in comes back, here because no handler is found, and for the next
    // description because its handler has no matching entry.
    EXPECT_EQ(controller->bestDescriptionMatchForPartialDescription(kindless), kindless);
    const Desc unmatched = make("Apps", {}, "Nothing", {}, {});
    EXPECT_EQ(controller->bestDescriptionMatchForPartialDescription(unmatched), unmatched);
    EXPECT_EQ(controller->bestDescriptionMatchForPartialDescription(make("Apps", {}, "Music", {}, {})), apps->list[1]);
}

TEST_F(MultiAudioSourceControllerTest, HandlerListChangesAreToldOnce)
{
    // Both handlers were added in one call during setup, which counts as one change.
    EXPECT_EQ(listener->listChanges, 1);
    // A handler already held and an empty list both leave the handlers as they were, so neither is
    // reported.
    controller->addHandlers({apps});
    controller->addHandlers({});
    EXPECT_EQ(listener->listChanges, 1);
    // The order of adding is kept, and it matters because the first fitting handler is the one
    // chosen.
    EXPECT_EQ(controller->allHandlers(), (QList<MultiAudioSourceHandlerPtr>{apps, inputs}));
    apps->notifyDelegateSourceListChanged();
    EXPECT_EQ(listener->listChanges, 2);

    controller->switchToAudioSourceWithDescription(apps->list[1]);
    controller->removeHandlers({apps});
    EXPECT_EQ(listener->listChanges, 3);
    // Removal cuts the link to the controller but does not stop the stream.
    EXPECT_TRUE(apps->isRunning());
    // Pushed by the removed handler, this buffer has no delegate to go to, so the listener's
    // received stays null.
    apps->pushAudioBufferToDelegate(PLAudioPCMBuffer::create(PLAudioPCMBuffer::standardFormat(48000, 2), 16), nullptr);
    EXPECT_EQ(listener->received, nullptr);
    controller->removeHandlers({apps});
    EXPECT_EQ(listener->listChanges, 3);
}

TEST_F(MultiAudioSourceControllerTest, BuffersGoThroughTheDelegateToTheTap)
{
    std::vector<std::shared_ptr<PLAudioPCMBuffer>> tapped;
    // The block captures a local vector by reference; the pushes below call it on this thread
    // before they return.
    controller->setInputTapBlock([&](const std::shared_ptr<PLAudioPCMBuffer>& b, const PLAudioTime*) { tapped.push_back(b); });
    const auto format = PLAudioPCMBuffer::standardFormat(48000, 2);
    const auto buffer = PLAudioPCMBuffer::create(format, 16);
    // A second buffer of the same format, so only the pointer shows which of the two reached the
    // tap.
    listener->replacement = PLAudioPCMBuffer::create(format, 16);
    apps->pushAudioBufferToDelegate(buffer, nullptr);
    // A null result from the delegate does not silence the tap: it is called again, with null,
    // which makes the second entry.
    listener->replacement = nullptr;
    apps->pushAudioBufferToDelegate(buffer, nullptr);
    ASSERT_EQ(tapped.size(), 2u);
    EXPECT_EQ(listener->received, buffer);
    EXPECT_NE(tapped[0], buffer);
    EXPECT_EQ(tapped[1], nullptr);

    apps->lose();
    // The vector must hold this one status and nothing else, so neither the setup nor the pushes
    // may have reported a status.
    EXPECT_EQ(listener->statuses, std::vector<MultiAudioSourceStatus>{MultiAudioSourceStatusSourceLost});
}

} // namespace
