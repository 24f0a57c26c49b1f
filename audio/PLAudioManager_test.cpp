/*
 * Runs the process-wide PLAudioManager through adding, renaming, ignoring, sorting, lookup and
 * notification. The fixture counts list-change posts with its own observer and afterwards empties
 * the shared registry, so that tests do not see each other's devices or defaults. Direct posts are
 * counted as soon as a call returns, while coalesced ones need a turn of the event loop, which
 * postsAfterATurn supplies. Tests that look at taps first set up a FakeTapsSeam, and those that
 * need chosen priorities, types or visibility use FakeAudioDevice.
 */
#include "audio/PLAudioManager.h"

#include "app/canvas/LayerTreeItem.h"
#include "audio/PLAudioDevice.h"
#include "audio/PLLayerMixAudioDevice.h"
#include "audio/tests/FakeAudioDevices.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <thread>

namespace {

struct ManagerFixture : ::testing::Test {
    void SetUp() override
    {
        // The lambda holds the fixture's address, so the observer has to be gone before the
        // fixture is destroyed; TearDown removes it.
        token = NotificationCenter::defaultCenter().addObserver(PLAudioDevicesChangedNotification, nullptr,
                                                                [this](const PLNotification&) { ++posts; });
    }
    void TearDown() override
    {
        // Removed first, so the posts caused by the cleanup below are not counted.
        NotificationCenter::defaultCenter().removeObserver(token);
        auto& m = PLAudioManager::defaultManager();
        // Walks a copy, because removeDevice changes the list and needs its write lock.
        for (const auto& d : m.allDevices().lockCreateArrayCopy())
            m.removeDevice(d, false);
        // The UIDs that tests in this file ignore. A test that ignores another one has to add it
        // here, or the ban carries over to later tests.
        for (const char* uid : {"x", "mic"})
            m.stopIgnoringDeviceWithUID(QLatin1String(uid));
        m.setDefaultInputDeviceName(QString());
        m.setDefaultInputDeviceUID(QString());
        m.setDefaultOutputDeviceName(QString());
        m.setDefaultOutputDeviceUID(QString());
        // Left in the queue, such a post would be counted by the next test's observer.
        QCoreApplication::processEvents();   // coalesced posts still queued
    }
    // The posts that a turn of the main queue delivers.
    int postsAfterATurn()
    {
        QCoreApplication::processEvents();
        return posts;
    }
    static std::shared_ptr<PLAudioDevice> device(const char* name, const char* uid)
    {
        auto d = std::make_shared<PLAudioDevice>(QLatin1String(name), QLatin1String(uid));
        // Sorting, the naming rule and names() all read MirxName, so it is set here along with the
        // device name.
        d->setMirxName(QLatin1String(name));
        return d;
    }
    NotificationCenter::Token token = 0;
    int posts = 0;
};

// Keeps the list's order, so comparing the result checks the sorting as well as the contents.
QStringList names(const PLAudioDeviceArray& list)
{
    QStringList out;
    for (const auto& d : list.lockCreateArrayCopy())
        out << d->MirxName();
    return out;
}

// A bare group for the mix device to point at.
class Group : public LayerTreeItem {
public:
    Group() : LayerTreeItem(false) {}
    QString layerName() const override { return QStringLiteral("G"); }
    bool groupFlag() const override { return true; }
    std::shared_ptr<CanvasLayerArray> layerArray() const override { return nullptr; }
};

} // namespace

TEST_F(ManagerFixture, AddsOnceSortedAndPostsEachChange)
{
    auto& m = PLAudioManager::defaultManager();
    auto b = device("B", "b"), a = device("A", "a");
    m.addInputDevice(b, false);
    m.addInputDevice(a, false);
    // Neither this call nor the null one posts, which leaves the count at 2 for the two real
    // additions.
    m.addInputDevice(a, false);         // already listed
    m.addInputDevice(nullptr, false);   // ignored
    EXPECT_EQ(names(m.allDevices()), (QStringList{"A", "B"}));
    EXPECT_EQ(names(m.inputs()), (QStringList{"A", "B"}));
    EXPECT_EQ(posts, 2);

    // The current UID is passed along because renameDevice stores whatever UID it is given; a null
    // one would clear it.
    m.renameDevice(a, QStringLiteral("C"), a->deviceUID());
    EXPECT_EQ(names(m.allDevices()), (QStringList{"B", "C"}));
    m.removeDevice(b, false);
    m.removeDevice(b, false);   // not listed any more: posts all the same
    EXPECT_EQ(names(m.allDevices()), (QStringList{"C"}));
    EXPECT_EQ(posts, 4);   // the rename's post is coalesced and has not run
}

TEST_F(ManagerFixture, IgnoredDevicesStayOut)
{
    auto& m = PLAudioManager::defaultManager();
    // Nothing with this UID is registered yet, so ignoring it removes nothing and posts nothing.
    // The refused addition is silent too, hence 0 posts.
    m.ignoreDeviceWithUID(QStringLiteral("x"));
    m.addInputDevice(device("X", "x"), false);
    EXPECT_EQ(m.allDevices().lockCount(), 0);
    EXPECT_EQ(posts, 0);
}

TEST_F(ManagerFixture, MixDeviceNeedsAGroupAndAName)
{
    auto group = std::make_shared<Group>();
    EXPECT_EQ(PLLayerMixAudioDevice::createWithGroup(nullptr, QStringLiteral("G")), nullptr);
    EXPECT_EQ(PLLayerMixAudioDevice::createWithGroup(group, QString()), nullptr);
    EXPECT_EQ(PLLayerMixAudioDevice::createWithCanvas(nullptr), nullptr);
    // The same group serves as the canvas, yet the mix is named "Main Output" and not after the
    // group's layer name "G".
    auto canvasMix = PLLayerMixAudioDevice::createWithCanvas(group);
    ASSERT_NE(canvasMix, nullptr);
    EXPECT_EQ(canvasMix->MirxName(), QStringLiteral("Main Output"));

    auto mix = PLLayerMixAudioDevice::createWithGroup(group, QStringLiteral("G"));
    ASSERT_NE(mix, nullptr);
    EXPECT_EQ(mix->mixSource(), group);
    // Registered so that the new group name can be read back through the manager's list.
    PLAudioManager::defaultManager().addInputDevice(mix, false);
    mix->setGroupName(QStringLiteral("G2"));
    EXPECT_EQ(names(PLAudioManager::defaultManager().allDevices()), (QStringList{"G2"}));
    mix->prepareToBeDeleted();
    EXPECT_EQ(mix->mixSource(), nullptr);
    mix->setGroupName(QStringLiteral("G3"));   // torn down: ignored
    EXPECT_EQ(mix->MirxName(), QStringLiteral("G2"));
}

TEST_F(ManagerFixture, NamingRuleNumbersTakenNames)
{
    auto& m = PLAudioManager::defaultManager();
    auto mic = device("Mic", "m1");
    m.addInputDevice(mic);
    struct Case {
        const char* name;
        const char* unique;
    };
    // "mic" is free although "Mic" is taken, because names are compared case-sensitively.
    const Case whileMic[] = {{"Mic", "Mic 2"}, {"mic", "mic"}, {"Other", "Other"}};
    for (const Case& c : whileMic)
        EXPECT_EQ(m.uniqueNameForDeviceNamed(QLatin1String(c.name)), QLatin1String(c.unique)) << c.name;
    EXPECT_EQ(m.uniqueNameForDeviceNamed(QStringLiteral("Mic"), mic), QStringLiteral("Mic"));   // ignoring itself

    auto mic2 = device("Mic 2", "m2");
    m.addInputDevice(mic2);
    // "Mic" and "Mic 2" are both taken now, so the count moves on to 3. A request for "Mic 2" is
    // numbered as a whole.
    EXPECT_EQ(m.uniqueNameForDeviceNamed(QStringLiteral("Mic")), QStringLiteral("Mic 3"));
    EXPECT_EQ(m.uniqueNameForDeviceNamed(QStringLiteral("Mic 2")), QStringLiteral("Mic 2 2"));   // no suffix stripped
    m.removeDevice(mic2);
    // The number freed by the removal is given out again.
    EXPECT_EQ(m.uniqueNameForDeviceNamed(QStringLiteral("Mic")), QStringLiteral("Mic 2"));

    // A null name counts as not unique even though no device holds it.
    EXPECT_FALSE(m.isThisDeviceNameUnique(QString()));
    EXPECT_FALSE(m.isThisDeviceNameUnique(QStringLiteral("Mic")));
    EXPECT_TRUE(m.isThisDeviceNameUnique(QStringLiteral("Mic"), mic));
}

TEST_F(ManagerFixture, RenamesToAUniqueNameAndTellsOldAndNew)
{
    auto& m = PLAudioManager::defaultManager();
    auto a = device("A", "a"), b = device("B", "b");
    m.addInputDevice(a);
    m.addInputDevice(b);
    QList<QVariantMap> renames;
    const void* renamed = nullptr;
    // Captures locals by reference, so it is removed at the end of the test.
    auto t = NotificationCenter::defaultCenter().addObserver(PLAudioDeviceRenamedNotification, nullptr,
                                                             [&](const PLNotification& n) {
                                                                 renames.append(n.userInfo);
                                                                 renamed = n.object;
                                                             });
    const int before = postsAfterATurn();

    // This call and the next two each hit an early return: nothing changed, no device, no name.
    // None may post, either at once or after a turn.
    m.renameDevice(a, QStringLiteral("A"), QStringLiteral("a"));   // the same name and UID: nothing
    m.renameDevice(nullptr, QStringLiteral("Z"), QStringLiteral("z"));
    m.renameDevice(a, QString(), QStringLiteral("a"));
    EXPECT_TRUE(renames.isEmpty());
    EXPECT_EQ(postsAfterATurn(), before);

    m.renameDevice(a, QStringLiteral("B"), QStringLiteral("a2"));   // taken: the numbered form
    // The rename is posted during the call, so it is here without a turn of the queue. ASSERT
    // stops the test before renames[0] could be read from an empty list.
    ASSERT_EQ(renames.size(), 1);
    EXPECT_EQ(renamed, a.get());
    EXPECT_EQ(renames[0], (QVariantMap{{"oldName", "A"}, {"newName", "B 2"}, {"oldUID", "a"}, {"newUID", "a2"}}));
    EXPECT_EQ(a->MirxName(), QStringLiteral("B 2"));
    EXPECT_EQ(a->deviceName(), QStringLiteral("B 2"));
    EXPECT_EQ(a->deviceUID(), QStringLiteral("a2"));
    EXPECT_EQ(names(m.allDevices()), (QStringList{"B", "B 2"}));   // sorted again
    EXPECT_EQ(postsAfterATurn(), before + 1);                      // coalesced, after the rename post

    // The device's own name does not block it, so it stays "B 2" instead of becoming "B 2 2", and
    // the new UID alone is enough for a post.
    m.renameDevice(a, QStringLiteral("B 2"), QStringLiteral("a3"));   // only the UID changes
    ASSERT_EQ(renames.size(), 2);
    EXPECT_EQ(renames[1].value("newUID"), QStringLiteral("a3"));

    // Never added to the manager, yet renamed and announced all the same. Null values are left out
    // of the map, so only "newName" remains.
    auto fresh = std::make_shared<PLAudioDevice>();   // no MirxName and no UID
    m.renameDevice(fresh, QStringLiteral("F"), QString());
    ASSERT_EQ(renames.size(), 3);
    EXPECT_EQ(renames[2], (QVariantMap{{"newName", "F"}}));
    NotificationCenter::defaultCenter().removeObserver(t);
}

TEST_F(ManagerFixture, CoalescedChangesPostOnceOnMain)
{
    auto& m = PLAudioManager::defaultManager();
    // Delivers whatever is queued before the count restarts at 0.
    postsAfterATurn();
    posts = 0;
    std::thread::id postedOn;
    auto t = NotificationCenter::defaultCenter().addObserver(PLAudioDevicesChangedNotification, nullptr,
                                                             [&](const PLNotification&) { postedOn = std::this_thread::get_id(); });
    std::thread worker([&] {
        // Ten separate devices, all named "D", are all listed: adding goes by identity and checks
        // no names.
        for (int i = 0; i < 10; ++i)
            m.addInputDevice(device("D", qPrintable(QStringLiteral("d%1").arg(i))), true);
    });
    // The main thread waits here without running its queue, so the post asked for by the worker
    // cannot have been delivered yet. The next turn then brings one post for all ten additions.
    worker.join();
    EXPECT_EQ(posts, 0);
    EXPECT_EQ(postsAfterATurn(), 1);
    EXPECT_TRUE(isMainThread());
    EXPECT_EQ(postedOn, std::this_thread::get_id());
    m.removeDevice(m.allDevices().lockObjectAtIndex(0), true);   // after the flag cleared: another
    EXPECT_EQ(postsAfterATurn(), 2);
    NotificationCenter::defaultCenter().removeObserver(t);
}

TEST_F(ManagerFixture, FilesByFormatsAndMakesTapsForInputsWithChannels)
{
    // Set up before the first addition, since adding an input is what calls refreshTaps.
    FakeTapsSeam seam;
    auto& m = PLAudioManager::defaultManager();
    struct Case {
        const char* name;
        // No value and 0 differ: 0 gives the device an input format without channels, which still
        // files it as an input.
        std::optional<uint32_t> inputChannels;   // none: no input format
        bool outputFormat;
        bool asInput;   // addInputDevice instead of addDevice
        bool inInputs, inOutputs, taps;
    };
    // "Nothing" has no formats and lands only in the full list. "Forced" has none either, but
    // addInputDevice makes it an input with taps.
    const Case cases[] = {
        {"In", 2, false, false, true, false, true},
        {"Silent", 0, false, false, true, false, false},   // an input of 0 channels: no taps
        {"Silent In", 0, false, true, true, false, true},  // ... unless added as input
        {"Out", std::nullopt, true, false, false, true, false},
        {"Both", 2, true, false, true, true, true},
        {"Nothing", std::nullopt, false, false, false, false, false},
        {"Forced", std::nullopt, false, true, true, false, true},
    };
    for (const Case& c : cases) {
        auto d = device(c.name, c.name);
        if (c.inputChannels) {
            auto f = PLAudioPCMBuffer::standardFormat(48000, 2);
            f.streamDescription.channelsPerFrame = *c.inputChannels;
            d->setInputFormat(f);
        }
        if (c.outputFormat)
            d->setOutputFormat(PLAudioPCMBuffer::standardFormat(48000, 2));
        c.asInput ? m.addInputDevice(d) : m.addDevice(d);
        // The lookup gives a negative index for a device that is not listed. Devices of earlier
        // rows stay registered, which does no harm as each row looks for its own.
        EXPECT_EQ(m.allDevices().lockIndexOfObject(d) >= 0, true) << c.name;
        EXPECT_EQ(m.inputs().lockIndexOfObject(d) >= 0, c.inInputs) << c.name;
        EXPECT_EQ(m.outputs().lockIndexOfObject(d) >= 0, c.inOutputs) << c.name;
        EXPECT_EQ(d->tapController() != nullptr, c.taps) << c.name;
    }
    // It has no formats at all, so only the call itself can have made it an output.
    auto out = device("Out Only", "oo");
    m.addOutputDevice(out);
    EXPECT_GE(m.outputs().lockIndexOfObject(out), 0);
    EXPECT_LT(m.inputs().lockIndexOfObject(out), 0);
    EXPECT_EQ(out->tapController(), nullptr);
}

TEST_F(ManagerFixture, IgnoringRemovesARegisteredDeviceAndItsTaps)
{
    FakeTapsSeam seam;
    auto& m = PLAudioManager::defaultManager();
    auto mic = device("Mic", "mic");
    m.addInputDevice(mic);
    ASSERT_NE(mic->tapController(), nullptr);
    const int before = posts;
    m.ignoreDeviceWithUID(QStringLiteral("mic"));
    // The second call finds no registered device left to remove, so both calls together add one
    // post.
    m.ignoreDeviceWithUID(QStringLiteral("mic"));   // once
    EXPECT_EQ(posts, before + 1);                   // at once
    EXPECT_EQ(m.allDevices().lockCount(), 0);
    EXPECT_EQ(mic->tapController(), nullptr);
    EXPECT_TRUE(seam.made[0]->deleted);
    EXPECT_FALSE(mic->deleted());   // deleting it is its owner's business
    EXPECT_TRUE(m.isIgnoringDeviceWithUID(QStringLiteral("mic")));
    EXPECT_FALSE(m.isIgnoringDeviceWithUID(QString()));

    // All three ways of adding go through the same ignore check, so none gets the device listed.
    m.addInputDevice(mic);
    m.addDevice(mic);
    m.addOutputDevice(mic);
    EXPECT_EQ(m.allDevices().lockCount(), 0);
    m.stopIgnoringDeviceWithUID(QStringLiteral("mic"));
    EXPECT_EQ(m.allDevices().lockCount(), 0);   // nothing registered by that
    m.addInputDevice(mic);
    EXPECT_EQ(m.allDevices().lockCount(), 1);
}

TEST_F(ManagerFixture, SortsByPriorityThenTypeThenName)
{
    auto& m = PLAudioManager::defaultManager();
    struct Listed {
        const char* name;
        qint64 priority;
        const char* type;
    };
    // Given out of order. Priorities -2 and -1 lead; among the three at 0, "Audio Inputs" precedes
    // "Layers", where "a-layer" precedes "b-layer"; at 1, "Apps" precedes "Generic", so "Call App"
    // comes before "Mic" by type.
    const Listed listed[] = {
        {"b-layer", 0, "Layers"}, {"Mic", 1, "Generic"}, {"a-input", 0, "Audio Inputs"},
        {"<System Input>", -2, "Defaults"}, {"All Apps", -1, "Apps"}, {"Call App", 1, "Apps"}, {"a-layer", 0, "Layers"},
    };
    for (const Listed& s : listed) {
        auto d = std::make_shared<FakeAudioDevice>(QLatin1String(s.name), QLatin1String(s.name));
        d->setMirxName(QLatin1String(s.name));
        d->priority = s.priority;
        d->typeName = QLatin1String(s.type);
        m.addInputDevice(d);
    }
    EXPECT_EQ(names(m.inputs()), (QStringList{"<System Input>", "All Apps", "a-input", "a-layer", "b-layer", "Call App", "Mic"}));
    EXPECT_EQ(names(m.allDevices()), names(m.inputs()));
}

TEST_F(ManagerFixture, LooksUpRememberedInputsAndOutputs)
{
    auto& m = PLAudioManager::defaultManager();
    auto in1 = device("In One", "in1"), in2 = device("In Two", "in2");
    auto out1 = device("Out One", "out1"), out2 = device("Out Two", "out2");
    auto gone = device("Gone", "gone");
    // Now differs from its MirxName "In Two", so a match on the device name can be told apart.
    in2->setDeviceName(QStringLiteral("System Name"));
    for (const auto& d : {in1, in2, gone})
        m.addInputDevice(d);
    for (const auto& d : {out1, out2})
        m.addOutputDevice(d);
    // Marked as deleted but still listed, so the lookups have to skip it.
    gone->prepareToBeDeleted();
    // The stored name and UID point at different inputs on purpose, so each result shows which of
    // them decided.
    m.setDefaultInputDeviceName(QStringLiteral("In Two"));
    m.setDefaultInputDeviceUID(QStringLiteral("in1"));   // a UID match comes first
    m.setDefaultOutputDeviceName(QStringLiteral("Out Two"));
    m.setDefaultOutputDeviceUID(QStringLiteral("none"));

    struct Case {
        const char* uid;   // null: none
        const char* name;
        std::shared_ptr<PLAudioDevice> expected;
    };
    // For a null UID with "<Default>" the search is for "in1" or "In Two", and the sorted list
    // reaches "In One" first, giving in1. With UID "in2" the device in1 matches neither, so in2 is
    // found.
    const Case inputCases[] = {
        {nullptr, nullptr, nullptr},
        {"out2", nullptr, out2},                  // an output-only device by UID
        {nullptr, "<Default>", in1},              // the stored default UID
        {"in2", "<Default>", in2},                // a given UID stays
        {"<Default>", nullptr, in2},              // the default name
        {"nothing", "In Two", in2},               // no UID match: the name
        {nullptr, "System Name", in2},            // the device name
        {nullptr, "Gone", nullptr},               // deleted devices are skipped
        {"gone", nullptr, nullptr},
        {nullptr, "<Default Output>", out2},
        {nullptr, "Nobody", nullptr},
    };
    for (const Case& c : inputCases)
        EXPECT_EQ(m.deviceWithUID(c.uid ? QLatin1String(c.uid) : QString(), c.name ? QLatin1String(c.name) : QString()),
                  c.expected)
            << (c.uid ? c.uid : "-") << " " << (c.name ? c.name : "-");
    EXPECT_EQ(m.deviceNamed(QStringLiteral("In One")), in1);
    EXPECT_EQ(m.deviceWithUID(QStringLiteral("in2")), in2);

    // Under the any-match rule of deviceWithUID the first row would give out1, which is listed
    // earlier. Inputs are not searched, so "in1" finds nothing.
    const Case outputCases[] = {
        {"out2", "Out One", out2},   // a UID match anywhere beats a name earlier
        {"none", "Out One", out1},
        {nullptr, "Out Two", out2},
        {nullptr, "<Default Output>", nullptr},   // no translation here
        {"in1", nullptr, nullptr},
    };
    for (const Case& c : outputCases)
        EXPECT_EQ(m.outputDeviceWithUID(c.uid ? QLatin1String(c.uid) : QString(), c.name ? QLatin1String(c.name) : QString()),
                  c.expected)
            << (c.uid ? c.uid : "-") << " " << (c.name ? c.name : "-");

    // The stored UID "none" matches no output, so the name "Out Two" decides.
    EXPECT_EQ(m.defaultOutputDevice(), out2);
    // The default input goes by name alone: in2, although the stored UID is "in1".
    EXPECT_EQ(m.defaultInputDevice(), in2);
    m.setDefaultInputDeviceName(QString());
    // That UID is still stored, but without a name there is no default input.
    EXPECT_EQ(m.defaultInputDevice(), nullptr);
}

TEST_F(ManagerFixture, VisibleInputsLeaveOutHiddenOnes)
{
    auto& m = PLAudioManager::defaultManager();
    EXPECT_TRUE(m.visibleInputs().isEmpty());
    auto shown = std::make_shared<FakeAudioDevice>(QStringLiteral("Shown"), QStringLiteral("s"));
    auto hidden = std::make_shared<FakeAudioDevice>(QStringLiteral("Hidden"), QStringLiteral("h"));
    // Stays in inputs(); only the filtered copy leaves it out.
    hidden->hidden = true;
    m.addInputDevice(shown);
    m.addInputDevice(hidden);
    EXPECT_EQ(m.visibleInputs(), (QList<std::shared_ptr<PLAudioDevice>>{shown}));
}
