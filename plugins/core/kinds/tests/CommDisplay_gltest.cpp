/*
 * Drives a CommDisplay by posting MIDI, OSC and HID notifications and by working its controls,
 * then compares two results. lines() is read straight after a post and so must be updated within
 * it, while the text field follows later on main and is mostly awaited with PLWaitFor. Displays
 * are torn down at the end of their test so that they do not hear the messages of the next one.
 */
#include "plugins/core/kinds/CommDisplay.h"

#include "control/input/M5MIDIManager.h"
#include "control/input/M5OSCManager.h"
#include "control/input/PLHIDMessage.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/midi/PLMIDIMessage.h"
#include "platform/osc/OSCMessage.h"
#include "platform/testing/PLWaitFor.h"
#include "plugins/core/models/PLPluginKinds.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/PLPopUpButton.h"

#include <QPlainTextEdit>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// An empty list makes a message without arguments. Observers get a raw pointer to a message held
// only by this function, so the display must take what it needs during the post.
void postOSC(const QString& address, const QList<int>& values, const QString& name = DIZAZDetectNotification)
{
    const auto msg = OSCMessage::createWithAddress(address);
    for (int v : values)
        msg->addInt(v);
    NotificationCenter::defaultCenter().post(name, msg.get());
}

void postHID(double value, const QVariantMap& info, const QString& name = PLHIDButtonDetectNotification)
{
    const PLHIDMessage msg(value);
    NotificationCenter::defaultCenter().post(name, &msg, info);
}

// The status gives the kind of message, and the zero passed after it is shown as channel 1: 0x90,
// 60, 100 reads "note on, ch. 1, 60, 100".
void postMIDI(int status, int data1, int data2, const QString& name = PLMIDIDetectNotification)
{
    const auto msg = PLMIDIMessage::createFromVals(status, 0, data1, data2);
    NotificationCenter::defaultCenter().post(name, msg.get());
}

QString shown(const CommDisplay& d)
{
    return d.contentsField()->toPlainText();
}

// Selects by index, so the Type constants must match the order of the pop-up's items.
void choose(CommDisplay& d, int type)
{
    d.typePopUpButton()->selectItemAtIndex(type, true);
}

} // namespace

TEST(CommDisplay, NamesItselfAndIsMadeByItsKind)
{
    CommDisplay::classSetUp();
    const PLPluginFactory factory = SafePluginClassFromPluginClassName(QStringLiteral("CommDisplay"));
    ASSERT_TRUE(factory);
    const auto plugin = factory();
    ASSERT_TRUE(plugin);
    EXPECT_EQ(plugin->pluginClassName(), QStringLiteral("CommDisplay"));
    EXPECT_EQ(plugin->basePluginName(), QStringLiteral("Comm Display"));
    EXPECT_EQ(plugin->pluginName(), QStringLiteral("Comm Display"));
    const auto display = std::static_pointer_cast<CommDisplay>(plugin);
    EXPECT_TRUE(display->clearButton()->preventClickInspect());
    // Its controls are labelled for hardware learn from the start, and follow a rename.
    for (const QString& name : {QStringLiteral("Comm Display"), QStringLiteral("Monitor")}) {
        // The first round sets the name the plugin already has, the second a new one, after which
        // the labels must begin with "Plugin 'Monitor'".
        plugin->setPluginName(name);
        const QString want = QStringLiteral("Plugin '%1'").arg(name);
        // A button adds its own title to the label.
        for (const PLUIObjectControl* c : {static_cast<PLUIObjectControl*>(display->typePopUpButton()),
                                           static_cast<PLUIObjectControl*>(display->pauseButton()),
                                           static_cast<PLUIObjectControl*>(display->clearButton())})
            EXPECT_TRUE(c->uiItemDescription().startsWith(want)) << qPrintable(c->uiItemDescription());
    }
    plugin->prepareToBeDeleted();
}

TEST(CommDisplay, EachTypeShowsItsOwnMessagesOnly)
{
    const auto d = CommDisplay::create();
    const QVariantMap hidInfo{{QStringLiteral("msgString"), QStringLiteral("Pad: Button 1")}};
    // Two messages of each family go out whatever type is chosen, so a line beyond the expected
    // ones means the display listens to a family it should not.
    const auto postAll = [&] {
        postMIDI(0x90, 60, 100);
        postMIDI(0xB0, 7, 5, PLMIDIDedicatedNotification);
        postOSC(QStringLiteral("/a"), {1, 2, 3});
        postOSC(QStringLiteral("/none"), {}, DIZAZNonDetectNotification);
        postHID(0.75, hidInfo);
        postHID(-3.9, hidInfo, PLHIDNonButtonDetectNotification);
    };
    struct Case {
        int type;
        QStringList lines;   // newest first
    };
    // The order matters, because one display runs through all cases: a change must also drop the
    // previous type's lines, and the closing TypeNone checks that HID is no longer heard. For HID,
    // 0.75 becomes 0, and -3.9, posted later, becomes -3 and stands first.
    const Case cases[] = {
        {CommDisplay::TypeNone, {}},
        {CommDisplay::TypeMIDI, {QStringLiteral("control change, ch. 1, 7, 5 [d]"), QStringLiteral("note on, ch. 1, 60, 100")}},
        // Several values run from the last to the first; none gives empty parentheses.
        {CommDisplay::TypeOSC, {QStringLiteral("/none: ()"), QStringLiteral("/a: (Int 3, Int 2, Int 1)")}},
        // Values are truncated towards zero.
        {CommDisplay::TypeHID, {QStringLiteral("Pad: Button 1: -3"), QStringLiteral("Pad: Button 1: 0")}},
        {CommDisplay::TypeNone, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        choose(*d, c.type);
        postAll();
        EXPECT_EQ(d->lines(), c.lines);
        const QString text = c.lines.isEmpty() ? QString() : c.lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
        EXPECT_TRUE(PLWaitFor([&] { return shown(*d) == text; }, std::chrono::seconds(5))) << qPrintable(shown(*d));
    }
    d->prepareToBeDeleted();
}

TEST(CommDisplay, KeepsTheTenNewestLines)
{
    const auto d = CommDisplay::create();
    choose(*d, CommDisplay::TypeOSC);
    // One message more than the limit of ten, so /m/1 must drop out. The expected text runs from
    // 11 down to 2; arg() fills both %1 marks, which gives "/m/11: (Int 11)" first.
    for (int i = 1; i <= 11; ++i)
        postOSC(QStringLiteral("/m/%1").arg(i), {i});
    QString want;
    for (int i = 11; i >= 2; --i)
        want += QStringLiteral("/m/%1: (Int %1)\n").arg(i);
    EXPECT_EQ(d->lines().size(), CommDisplay::kMaxLines);
    EXPECT_TRUE(PLWaitFor([&] { return shown(*d) == want; }, std::chrono::seconds(5))) << qPrintable(shown(*d));
    d->prepareToBeDeleted();
}

TEST(CommDisplay, IgnoresNotificationsItCannotShow)
{
    const auto d = CommDisplay::create();
    choose(*d, CommDisplay::TypeHID);
    // Three posts must leave no line: one without a message object, one without "msgString" and
    // one whose value is not a number. The fourth, 1e12, does not fit an int and must show as
    // 2147483647. A plain conversion of NaN or 1e12 to int is undefined in C++, so the display has
    // to test the range first.
    NotificationCenter::defaultCenter().post(PLHIDButtonDetectNotification, nullptr,
                                             {{QStringLiteral("msgString"), QStringLiteral("x")}});
    postHID(1, {});
    postHID(std::numeric_limits<double>::quiet_NaN(), {{QStringLiteral("msgString"), QStringLiteral("x")}});
    postHID(1e12, {{QStringLiteral("msgString"), QStringLiteral("big")}});
    EXPECT_EQ(d->lines(), QStringList{QStringLiteral("big: 2147483647")});
    choose(*d, CommDisplay::TypeOSC);
    NotificationCenter::defaultCenter().post(DIZAZDetectNotification, nullptr);
    EXPECT_TRUE(d->lines().isEmpty());
    d->prepareToBeDeleted();
}

TEST(CommDisplay, PauseKeepsTheListAndClearOrANewTypeEmptiesIt)
{
    const auto d = CommDisplay::create();
    choose(*d, CommDisplay::TypeOSC);
    postOSC(QStringLiteral("/one"), {1});
    d->pauseButton()->setBoolValue(true, true);
    EXPECT_TRUE(d->paused());
    // Messages that arrive during a pause are dropped, not queued: /lost is still absent after the
    // pause ends.
    postOSC(QStringLiteral("/lost"), {2});
    EXPECT_EQ(d->lines(), QStringList{QStringLiteral("/one: (Int 1)")});
    d->pauseButton()->setBoolValue(false, true);
    postOSC(QStringLiteral("/two"), {3});
    EXPECT_EQ(d->lines(), (QStringList{QStringLiteral("/two: (Int 3)"), QStringLiteral("/one: (Int 1)")}));
    EXPECT_TRUE(PLWaitFor([&] { return shown(*d) == QStringLiteral("/two: (Int 3)\n/one: (Int 1)\n"); }, std::chrono::seconds(5)));

    // The same type again (the pop-up sends no repeat) starts from an empty list and field; its
    // subscription stays.
    d->typePopUpButtonUsed();
    EXPECT_TRUE(d->lines().isEmpty());
    // Read without a wait: the field must be empty when the call returns, whereas the clear button
    // below is given time.
    EXPECT_TRUE(shown(*d).isEmpty());
    postOSC(QStringLiteral("/three"), {4});
    EXPECT_EQ(d->lines(), QStringList{QStringLiteral("/three: (Int 4)")});

    d->clearButton()->setBoolValue(true, true);
    EXPECT_TRUE(d->lines().isEmpty());
    EXPECT_TRUE(PLWaitFor([&] { return shown(*d).isEmpty(); }, std::chrono::seconds(5)));
    d->prepareToBeDeleted();
}

TEST(CommDisplay, MessagesFromManyThreadsEndAsTenLines)
{
    const auto d = CommDisplay::create();
    choose(*d, CommDisplay::TypeOSC);
    std::vector<std::thread> threads;
    // 200 posts from four threads compete for ten places. Which ones remain depends on scheduling,
    // so the test checks the count and builds the expected text from the list itself, read after
    // the joins when no more posts can come.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 50; ++i)
                postOSC(QStringLiteral("/t%1").arg(t), {i});
        });
    for (auto& th : threads)
        th.join();
    const QStringList lines = d->lines();
    EXPECT_EQ(lines.size(), CommDisplay::kMaxLines);
    // The field ends showing the last text built, whatever order the threads' texts reached main.
    const QString want = lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
    EXPECT_TRUE(PLWaitFor([&] { return shown(*d) == want; }, std::chrono::seconds(5))) << qPrintable(shown(*d));
    d->prepareToBeDeleted();
}

TEST(CommDisplay, SnapshotRestoresTheTypeAndPauseOnlyWithContent)
{
    const auto source = CommDisplay::create();
    choose(*source, CommDisplay::TypeOSC);
    source->pauseButton()->setBoolValue(true, true);
    postOSC(QStringLiteral("/kept"), {1});
    QVariantMap snap = source->createSnapshot();
    EXPECT_TRUE(snap.contains(QStringLiteral("type")));
    EXPECT_TRUE(snap.contains(QStringLiteral("pause")));
    EXPECT_EQ(snap.value(QStringLiteral("kind")).toString(), QStringLiteral("CommDisplay"));
    source->prepareToBeDeleted();

    for (const bool content : {true, false}) {
        SCOPED_TRACE(content);
        // Replaces the value under the same key, so the two restores differ in this flag alone.
        snap.insert(QStringLiteral("RestContent"), content);
        const auto restored = CommDisplay::create();
        restored->loadSnapshot(snap);
        // The condition is never true, so this just waits 50 ms for work the restore may have
        // queued on main.
        PLWaitFor([] { return false; }, std::chrono::milliseconds(50));
        EXPECT_EQ(restored->typePopUpButton()->indexOfSelectedItem(), content ? CommDisplay::TypeOSC : CommDisplay::TypeNone);
        EXPECT_EQ(restored->paused(), content);
        // Ends the restored pause, so that only the type decides whether /after is listed.
        restored->pauseButton()->setBoolValue(false, true);
        postOSC(QStringLiteral("/after"), {2});
        // The list is never saved; a restored type listens again.
        EXPECT_EQ(restored->lines(), content ? QStringList{QStringLiteral("/after: (Int 2)")} : QStringList{});
        restored->prepareToBeDeleted();
    }
}

TEST(CommDisplay, TeardownStopsListening)
{
    auto d = CommDisplay::create();
    choose(*d, CommDisplay::TypeMIDI);
    d->prepareToBeDeleted();
    postMIDI(0x90, 1, 1);
    EXPECT_TRUE(d->lines().isEmpty());
    // If an observer or a queued block still held a strong reference after reset(), the display
    // would not expire.
    std::weak_ptr<CommDisplay> weak = d;
    d.reset();
    EXPECT_TRUE(weak.expired());
    postMIDI(0x90, 1, 1);   // no observer left behind
}
