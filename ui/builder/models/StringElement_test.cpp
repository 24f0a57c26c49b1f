#include "ui/builder/models/StringElement.h"

#include "app/services/ApplicationSeams.h"
#include "control/input/M5OSCManager.h"
#include "control/routing/OSCSender.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLNetwork.h"
#include "platform/osc/OSCInPort.h"
#include "platform/osc/OSCMessage.h"
#include "platform/osc/OSCOutPort.h"
#include "platform/testing/PLWaitFor.h"
#include "ui/items/PLUIObject.h"

#include <QObject>

#include <gtest/gtest.h>

#include <condition_variable>
#include <thread>

// gtest finds PrintTo by argument-dependent lookup, so it has to stand in QString's own namespace,
// the global one, and not in the unnamed namespace below. Null and empty strings both print as "",
// so a failure message does not tell them apart.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// Counts the reports and keeps the element's text as it stood during the last one, so a test can
// check that the new value is already in place when the delegate hears of it.
struct UsedDelegate : StringElementDelegate {
    void stringElementUsed(StringElement* element) override
    {
        ++reports;
        seen = element->currentString();
    }
    int reports = 0;
    QString seen;
};
// An ElementBoxDelegate that is not a StringElementDelegate, for checking that the element does
// not keep one.
struct OtherDelegate : ElementBoxDelegate {};

// A field class of its own, as the control-surface items use, that notes where its teardown ran.
class NotingField : public StringElementTextField {
public:
    // The constructor is private, so std::make_shared cannot reach it and a plain new is used.
    // generalInit follows only once the shared pointer owns the field, as the base class requires.
    static std::shared_ptr<NotingField> create(const QRectF& frame)
    {
        std::shared_ptr<NotingField> f(new NotingField(frame));
        f->generalInit();
        return f;
    }
    void prepareToBeDeleted() override
    {
        // Teardown may be asked for more than once, so only the first call is noted. The check has
        // to come before the base call, after which deleted() is true and nothing would be
        // recorded.
        if (!deleted())
            teardownOnMain = isMainThread() ? 1 : 0;
        StringElementTextField::prepareToBeDeleted();
    }
    // -1 means teardown has not run, 1 that it ran on main, 0 that it ran elsewhere. It is atomic
    // because the writer may be on another thread than the polling test.
    std::atomic<int> teardownOnMain{-1};

private:
    explicit NotingField(const QRectF& frame) : StringElementTextField(frame) {}
};

class NotingElement : public StringElement {
public:
    static std::shared_ptr<NotingElement> create()
    {
        // Initialisation runs after construction, so virtual hooks called from it, makeTextField
        // among them, resolve to this class. Called from the StringElement constructor they would
        // get the base version.
        std::shared_ptr<NotingElement> e(new NotingElement());
        e->generalInit();
        return e;
    }

protected:
    // Swaps in the noting field through the element's own factory hook, so the teardown test sees
    // the element's normal path with a subclassed field.
    StringElementTextField::Ptr makeTextField(const QRectF& bounds) const override { return NotingField::create(bounds); }

private:
    NotingElement() : StringElement(QRectF(0, 0, 120, 37)) {}
};

// Bundles an element with a counting delegate and tears the element down at scope end, also when a
// failed ASSERT leaves the test early. A new one per case starts the report count at 0.
struct Element {
    std::shared_ptr<StringElement> element = StringElement::create(QRectF(0, 0, 120, 37));
    std::shared_ptr<UsedDelegate> delegate = std::make_shared<UsedDelegate>();
    Element() { element->setDelegate(delegate); }
    ~Element() { element->prepareToBeDeleted(); }
    // Dereferences textField(), which is null once the element is torn down, so it may only be
    // used before that.
    StringElementTextField& field() const { return *element->textField(); }
};

} // namespace

TEST(StringElement, FieldFillsTheContentBelowTheTitleStrip)
{
    Element e;
    // The title strip takes 12 of the height: 37 - 12 = 25. Widening the element to 200 below
    // changes the field's width and leaves the 25 as it is.
    EXPECT_EQ(e.field().frame(), QRectF(0, 0, 120, 25));
    e.element->setFrameSize(QSizeF(200, 37));
    EXPECT_EQ(e.field().frame(), QRectF(0, 0, 200, 25));
    // The element's value starts out null, whereas the field's stringValue() is never null and
    // starts as the empty string. Tests have to keep the two apart.
    EXPECT_TRUE(e.element->currentString().isNull());
    EXPECT_EQ(e.element->minGridSize(), QSizeF(3, 2));
    EXPECT_EQ(e.element->initialGridSize(), QSizeF(8, 2));
}

TEST(StringElement, DelegateIsKeptOnlyWhenItAnswers)
{
    Element e;
    e.element->setDelegate(std::make_shared<OtherDelegate>());
    EXPECT_FALSE(e.element->delegate());
    e.element->setDelegate(e.delegate);
    // bang reports without any change of text, so a count of 1 shows that the proper delegate is
    // in place again.
    e.element->bang();
    EXPECT_EQ(e.delegate->reports, 1);
}

// Each case checks three things separately: the element's value, the field's text and the number
// of reports. The quiet host change shows that suppressing the report does not suppress the change
// itself.
TEST(StringElement, ChangesReachTheFieldAndTheDelegateByCause)
{
    struct Case {
        const char* name;
        std::function<void(Element&)> change;
        QString current, fieldText;
        int reports;
    };
    const QList<Case> cases = {
        {"the host sets the string", [](Element& e) { e.element->setCurrentString("a"); }, "a", "a", 1},
        {"the host sets it quietly", [](Element& e) { e.element->setCurrentString("a", false); }, "a", "a", 0},
        {"the user ends editing", [](Element& e) { e.field().textDidEndEditing("typed"); }, "typed", "typed", 1},
        {"a received text that differs",
         [](Element& e) { e.field().stringReceiverValueReceived(nullptr, "in"); }, "in", "in", 1},
        {"a received text equal to the field's still reports",
         [](Element& e) {
             // Setting the text quietly adds no report, so the single report expected comes from
             // the received text alone, although it equals what the field already shows.
             e.element->setCurrentString("same", false);
             e.field().stringReceiverValueReceived(nullptr, "same");
         },
         "same", "same", 1},
        {"a null received text changes nothing",
         [](Element& e) { e.field().stringReceiverValueReceived(nullptr, QString()); }, QString(), "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Element e;
        c.change(e);
        EXPECT_EQ(e.element->currentString(), c.current);
        // QString's == treats null and empty as equal, so the comparison above would accept ""
        // where null is expected. Only this line pins the null in the last case.
        EXPECT_EQ(e.element->currentString().isNull(), c.current.isNull());
        EXPECT_EQ(e.field().stringValue(), c.fieldText);
        EXPECT_EQ(e.delegate->reports, c.reports);
    }
}

// All 50 texts differ and each has to produce its own report, so merging queued texts would fail
// the count. Ending on "49" shows that the last one handed in is also the last one taken.
TEST(StringElement, ReceivedTextFromAnotherThreadIsTakenOnMainInOrder)
{
    Element e;
    std::thread t([&] {
        for (int i = 0; i < 50; ++i)
            e.field().stringReceiverValueReceived(nullptr, QString::number(i));
    });
    t.join();
    // The reports are made on main, so the plain int in the delegate is written and polled on one
    // thread and needs no lock.
    EXPECT_TRUE(PLWaitFor([&] { return e.delegate->reports == 50; }));
    EXPECT_EQ(e.element->currentString(), "49");
    EXPECT_EQ(e.field().stringValue(), "49");
}

TEST(StringElement, HiddenFieldsIgnoreReceivedTextWhenAsked)
{
    // A bare QObject will do as the window, because the field only stores the pointer and checks
    // whether it is still set.
    QObject window;
    struct Case {
        const char* name;
        bool ignore;
        QObject* window;
        QRectF visible;
        bool taken;
    };
    // With the flag on, a text is taken only if there is a window and the visible rectangle has
    // both width and height: 50 by 20 passes, 50 by 0 does not. With the flag off neither matters,
    // as the last case shows with no window and an empty rectangle.
    const QList<Case> cases = {
        {"visible", true, &window, QRectF(0, 0, 50, 20), true},
        {"scrolled fully out of view", true, &window, QRectF(), false},
        {"no height left", true, &window, QRectF(0, 0, 50, 0), false},
        {"in no window", true, nullptr, QRectF(0, 0, 50, 20), false},
        {"not asked to ignore", false, nullptr, QRectF(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Element e;
        // The flag, window and rectangle are set before the text is handed in, because visibility
        // is decided from the cached values when the text arrives.
        e.field().setIgnoreReceiversIfNotVisible(c.ignore);
        e.field().setLocalWindow(c.window);
        e.field().setLocalVisibleRect(c.visible);
        e.field().stringReceiverValueReceived(nullptr, "x");
        EXPECT_EQ(e.field().stringValue() == "x", c.taken);
        // A text ignored while hidden must not reach the delegate either, so the action is skipped
        // along with the change.
        EXPECT_EQ(e.delegate->reports, c.taken ? 1 : 0);
    }
    // A window that goes away leaves the cache without one.
    Element e;
    // Allocated by hand so that the test decides when it dies. The field holds its window in a
    // QPointer, which Qt clears on deletion, so hasVisibleView() turns false without anyone
    // resetting the cache.
    auto* gone = new QObject;
    e.field().setLocalWindow(gone);
    e.field().setLocalVisibleRect(QRectF(0, 0, 5, 5));
    EXPECT_TRUE(e.field().hasVisibleView());
    delete gone;
    EXPECT_FALSE(e.field().hasVisibleView());
}

TEST(StringElement, SnapshotsRoundTripAndLoadingReportsOnce)
{
    Element a;
    a.element->setKey("text");
    a.element->setGridFrame(QRectF(1, 2, 8, 2));
    a.element->setCurrentString("hello", false);
    a.field().setIgnoreReceiversIfNotVisible(true);
    // A receiver with a source gives the snapshot a "rcvrs" list. No sender is made, so "sndrs"
    // has to be absent altogether and not present as an empty list.
    a.field().createNewReceiver()->setSrcString("/OSC/words");
    const QVariantMap snap = a.element->createSnapshot();
    const QVariantMap fieldSnap = snap.value("txtField").toMap();
    EXPECT_EQ(fieldSnap.value("txt").toString(), "hello");
    EXPECT_TRUE(fieldSnap.value("NoRcrNoVis").toBool());
    EXPECT_EQ(fieldSnap.value("rcvrs").toList().size(), 1);
    EXPECT_FALSE(fieldSnap.contains("sndrs"));

    Element b;
    b.element->loadSnapshot(snap);
    EXPECT_EQ(b.element->currentString(), "hello");
    EXPECT_EQ(b.field().stringValue(), "hello");
    EXPECT_TRUE(b.field().ignoreReceiversIfNotVisible());
    ASSERT_EQ(b.field().receivers().size(), 1);
    EXPECT_EQ(b.field().receivers().at(0)->srcString(), "/OSC/words");
    EXPECT_EQ(b.element->gridFrame(), QRectF(1, 2, 8, 2));
    // Loading restores the list, the flag and the text but counts as one change, so the delegate
    // hears once, and by then the element already answers "hello".
    EXPECT_EQ(b.delegate->reports, 1);
    EXPECT_EQ(b.delegate->seen, "hello");

    // Absent keys clear: a field snapshot without lists or flag empties them.
    b.element->loadSnapshot(QVariantMap{{"txtField", QVariantMap{}}});
    EXPECT_TRUE(b.field().receivers().isEmpty());
    EXPECT_FALSE(b.field().ignoreReceiversIfNotVisible());
    // The element's value and the field's text part here: without "txt" the value becomes null
    // while the field goes on showing "hello". Neither can be derived from the other after a load.
    EXPECT_TRUE(b.element->currentString().isNull());
    EXPECT_EQ(b.field().stringValue(), "hello");   // no "txt": the text stays

    // Values of the wrong type are dropped, the rest loads.
    b.element->loadSnapshot(QVariantMap{{"txtField", QVariantMap{{"txt", QVariantList{}}, {"NoRcrNoVis", true}}}});
    // A list under "txt" is not a string and is passed over as if the key were absent, yet the
    // flag beside it still takes effect. One bad value does not stop the load.
    EXPECT_EQ(b.field().stringValue(), "hello");
    EXPECT_TRUE(b.field().ignoreReceiversIfNotVisible());
}

TEST(StringElement, OlderSnapshotsConvert)
{
    struct Case {
        const char* name;
        QVariantMap old;
        std::optional<QVariantMap> converted;
    };
    // An older snapshot is recognised by its "stringValue" key and keeps only the text, so "label"
    // is dropped. A number there still marks the old form but converts to "", not to "12".
    // Snapshots without that key yield no conversion.
    const QList<Case> cases = {
        {"a text", {{"stringValue", "abc"}, {"label", "x"}}, QVariantMap{{"txt", "abc"}}},
        {"no text in it", {{"stringValue", 12}}, QVariantMap{{"txt", ""}}},
        {"a current snapshot", {{"txtField", QVariantMap{}}}, std::nullopt},
        {"empty", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The one optional gives the expected answer for both functions, so the recogniser and the
        // converter have to agree on every input in the table.
        EXPECT_EQ(StringElement::_isB7SnapDict(c.old), c.converted.has_value());
        EXPECT_EQ(StringElement::_convertB7SnapDict(c.old), c.converted);
    }
    // A converted snapshot, which has no "txtField", is the field's own; its text is the value.
    Element e;
    // The optional can be dereferenced directly because the input has "stringValue", which makes
    // the conversion yield a map.
    e.element->loadSnapshot(*StringElement::_convertB7SnapDict({{"stringValue", "old"}}));
    EXPECT_EQ(e.field().stringValue(), "old");
    EXPECT_EQ(e.element->currentString(), "old");
    EXPECT_EQ(e.delegate->reports, 1);
}

TEST(StringElement, DescriptionNamesTheKeyDownToTheReceivers)
{
    Element e;
    e.element->setKey("msg");
    // This receiver exists before the description is set and another is made after it. Both have
    // to carry the text, so it must be pushed to present receivers and also given to new ones.
    auto r = e.field().createNewReceiver();
    e.element->setUIItemDescription("Gen");
    // The element appends its own part to the given prefix: "Gen" and the key "msg" give "Gen ->
    // String UI 'msg'". The field and the receivers pass that on without adding to it.
    EXPECT_EQ(e.element->uiItemDescription(), "Gen -> String UI 'msg'");
    EXPECT_EQ(e.field().uiItemDescription(), "Gen -> String UI 'msg'");
    EXPECT_EQ(r->receiverDescription(), "Gen -> String UI 'msg'");
    EXPECT_EQ(e.field().createNewReceiver()->receiverDescription(), "Gen -> String UI 'msg'");
}

TEST(StringElement, TeardownFromAnotherThreadTearsTheFieldDownOnMain)
{
    auto element = NotingElement::create();
    // The test holds its own reference because the element gives up its field during teardown. The
    // static cast relies on NotingElement always making a NotingField.
    auto field = std::static_pointer_cast<NotingField>(element->textField());
    ASSERT_TRUE(field);
    std::thread t([&] { element->prepareToBeDeleted(); });
    t.join();
    // As soon as the call has returned on the other thread the element answers as empty, even if
    // the field's own teardown is still waiting for main.
    EXPECT_FALSE(element->textField());
    EXPECT_TRUE(element->currentString().isNull());
    EXPECT_TRUE(element->createSnapshot().isEmpty());
    // The note is stored before the base teardown runs. When both run in one go on main, where
    // this wait polls too, deleted() is already true once the wait ends.
    EXPECT_TRUE(PLWaitFor([&] { return field->teardownOnMain.load() != -1; }));
    EXPECT_EQ(field->teardownOnMain.load(), 1);
    EXPECT_TRUE(field->deleted());
    // Nothing after teardown reaches the delegate or the field.
    auto d = std::make_shared<UsedDelegate>();
    // The delegate is handed over after teardown, so a count of 0 covers both a late change and a
    // late bang. Both calls also have to cope with there being no field.
    element->setDelegate(d);
    element->setCurrentString("late");
    element->bang();
    EXPECT_EQ(d->reports, 0);
}

TEST(StringElement, LastPublishedMessageIsHeldWeaklyByTheField)
{
    Element e;
    auto msg = OSCMessage::createWithAddress("/pub");
    // The element passes the message on to its field, so both answer the same one. Once the test
    // drops its reference nothing else may keep the message alive, which shows that neither holds
    // it strongly.
    e.element->setLastPublishedOSCQMsg(msg);
    EXPECT_EQ(e.field().lastPublishedOSCQMsg(), msg);
    EXPECT_EQ(e.element->lastPublishedOSCQMsg(), msg);
    msg.reset();
    EXPECT_FALSE(e.element->lastPublishedOSCQMsg());
}

// ---- what goes out to the senders

namespace {
// Collects arriving messages as "address text" lines and lets a test wait for a marker line. The
// lock covers the list because messages can arrive on a different thread from the one waiting.
class Inbox : public OSCInPortDelegateProtocol {
public:
    void receivedOSCMessage(const OSCMessage::Ptr& m) override
    {
        std::lock_guard g(lock_);
        // value(0) gives a null pointer for a message without arguments, hence the check on the
        // next line. Such a message is recorded as its address and a trailing space.
        const auto v = m->valueArray().value(0);
        lines_.append(m->address() + " " + (v ? v->stringValue() : QString()));
        cv_.notify_all();
    }
    // What arrived before the marker, which is dropped with them.
    QStringList takeUntil(const QString& marker)
    {
        std::unique_lock g(lock_);
        // The predicate is tested before sleeping, so a marker that has already arrived is not
        // missed. If none comes within 20 seconds, the returned text matches no expected list and
        // the test fails instead of hanging.
        if (!cv_.wait_for(g, std::chrono::seconds(20), [&] { return lines_.contains(marker); }))
            return {"<no marker>"};
        // With the lines "/s a" and "/flush 1" the index is 1: one line is returned and two are
        // removed. Lines after the marker stay for the next call.
        const qsizetype i = lines_.indexOf(marker);
        QStringList before = lines_.mid(0, i);
        lines_.remove(0, i + 1);
        return before;
    }

private:
    std::mutex lock_;
    std::condition_variable cv_;
    QStringList lines_;
};

class StringElementOutput : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(PLNetworkLoopbackOnly());
        in = OSCInPort::createWithPort(0, "in");
        ASSERT_TRUE(in);
        // The delegate is set before the port starts, so no message can come in while there is
        // nobody to take it.
        in->setDelegate(inbox);
        in->start();
        // Port 0 was asked for above, which leaves the choice of a free port to the system, so the
        // real number is read back from the port here and in addSender.
        out = M5OSCManager::mainManager()->createNewOutputToAddress("127.0.0.1", in->port(), "string element out");
        ASSERT_TRUE(out);
        flushPort = OSCOutPort::createWithAddress("127.0.0.1", in->port(), "flush");
    }
    void TearDown() override
    {
        // The manager outlives the test, so an output left in it would still be there for the
        // tests that follow.
        M5OSCManager::mainManager()->removeOutput(out);
        in->prepareToBeDeleted();
    }
    // Fills the sender from a snapshot, whose label, address and port are those of the output made
    // in SetUp. The type 2 gives an OSC sender, and its OSC type is then 8, strings, without being
    // set.
    std::shared_ptr<DataSender> addSender(StringElementTextField& field, const QString& address, bool enabled = true)
    {
        auto sd = field.createNewSender();
        sd->loadSnapshot({{"dataSenderType", 2}, {"enabled", enabled}, {"msgAddress", address},
                          {"outputLabel", "string element out"}, {"outputIPAddress", "127.0.0.1"},
                          {"outputPort", int(in->port())}});
        return sd;
    }
    // Sends a marker after the step under test and returns what came in before it, so an expected
    // silence is checked without a fixed delay. The number grows with each call, so an earlier
    // marker cannot be taken for this one.
    QStringList received()
    {
        const auto m = OSCMessage::createWithAddress("/flush");
        m->addString(QString::number(++flushes));
        flushPort->sendThisMessage(m);
        return inbox->takeUntil("/flush " + QString::number(flushes));
    }

    OSCInPort::Ptr in;
    std::shared_ptr<Inbox> inbox = std::make_shared<Inbox>();
    OSCOutPort::Ptr out;
    OSCOutPort::Ptr flushPort;
    int flushes = 0;
};
} // namespace

TEST_F(StringElementOutput, EveryCauseSendsTheTextOnceToEnabledStringSenders)
{
    Element e;
    auto sd = addSender(e.field(), "/s");
    EXPECT_EQ(sd->dataSenderType(), DataSender::KindOSC);
    EXPECT_EQ(sd->oscSenderType(), 8);
    // The disabled sender and the one whose type is changed to 4 must stay silent throughout. Any
    // "/off" or "/float" line would break the expected lists.
    addSender(e.field(), "/off", false);
    auto other = addSender(e.field(), "/float");
    other->oscSender()->setSenderType(4);

    struct Step {
        const char* name;
        std::function<void()> change;
        QStringList sent;
    };
    // The steps share one element and build on each other: the first leaves "a", which makes the
    // received "a" a repeat. A received new text is output twice by the field, with echo and then
    // without, yet "/s b" may arrive only once because senders skip repeats. The load repeats the
    // current "sndrs", since leaving the key out would clear the senders and "d" would reach
    // nobody.
    const QList<Step> steps = {
        {"a quiet host change still sends", [&] { e.element->setCurrentString("a", false); }, {"/s a"}},
        {"a received equal text sends no repeat", [&] { e.field().stringReceiverValueReceived(nullptr, "a"); }, {}},
        {"a received new text", [&] { e.field().stringReceiverValueReceived(nullptr, "b"); }, {"/s b"}},
        {"the user's edit", [&] { e.field().textDidEndEditing("c"); }, {"/s c"}},
        {"a loaded text", [&] { e.element->loadSnapshot({{"txtField", QVariantMap{{"txt", "d"}, {"sndrs", e.field().createSnapshot().value("sndrs")}}}}); },
         {"/s d"}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.change();
        EXPECT_EQ(received(), s.sent);
    }
    EXPECT_EQ(e.field().senders().size(), 3);   // loaded anew, none kept
}

TEST(StringElement, EchoGoesBackToTheReceiversOnlyWhenTheCauseAsksForIt)
{
    Element e;
    auto r = e.field().createNewReceiver();
    r->setSrcString("/OSC/words");
    // Reads the text of the last echo the receiver built, or a null string when there is none or
    // it has no argument.
    auto echoed = [&]() -> QString {
        const auto m = r->lastEchoOSCMessage();
        const auto v = m ? m->valueArray().value(0) : nullptr;
        return v ? v->stringValue() : QString();
    };
    struct Step {
        const char* name;
        std::function<void()> change;
        QString echo;   // the last echo built after the step; "marker": none
    };
    // The order matters, as the received "a" is only equal because the step before set it. The
    // last step loads the field's own "rcvrs" so that this receiver is matched by its source and
    // kept. Without them the load would delete it and no echo could be seen.
    const QList<Step> steps = {
        {"the host sets the string", [&] { e.element->setCurrentString("a"); }, "a"},
        {"a received equal text only sends", [&] { e.field().stringReceiverValueReceived(nullptr, "a"); }, "marker"},
        {"the user's edit", [&] { e.field().textDidEndEditing("b"); }, "b"},
        {"output without echo", [&] { e.field()._outputStringToSendersPerformEcho(false); }, "marker"},
        {"a received new text goes through the setter", [&] { e.field().stringReceiverValueReceived(nullptr, "d"); }, "d"},
        {"a loaded text", [&] { e.element->loadSnapshot({{"txtField", QVariantMap{{"txt", "e"}, {"rcvrs", e.field().createSnapshot().value("rcvrs")}}}}); },
         "e"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        // Overwrites the last echo so that a step without one leaves "marker" behind. Otherwise
        // the second step would still read "a" from the first and look as if it had echoed.
        r->echoStringVal("marker");
        s.change();
        EXPECT_EQ(echoed(), s.echo);
    }
}

// ---- the receiver and sender lists

TEST(StringElementTextField, ReceiverSnapshotsReuseReceiversBySource)
{
    struct Case {
        const char* name;
        QStringList before;
        QVariantList load;
        QStringList after;
        int reused;   // receivers of `before` still in the list
    };
    auto rcvr = [](const char* src) { return QVariantMap{{"src", src}}; };
    // Receivers are matched by source, not by position, and each can be used once: two "/OSC/a"
    // entries over one receiver keep that one and make a second. An entry without "src", or one
    // that is no map like the 5, adds nothing.
    const QList<Case> cases = {
        {"reordered", {"/OSC/b", "/OSC/a"}, {rcvr("/OSC/a"), rcvr("/OSC/b")}, {"/OSC/a", "/OSC/b"}, 2},
        {"one source twice over one receiver", {"/OSC/a"}, {rcvr("/OSC/a"), rcvr("/OSC/a")}, {"/OSC/a", "/OSC/a"}, 1},
        {"entries without a source are skipped", {"/OSC/a"}, {QVariantMap{{"wantsEnbl", true}}, rcvr("/OSC/c"), 5},
         {"/OSC/c"}, 0},
        {"an empty list deletes every receiver", {"/OSC/a", "/OSC/b"}, {}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto field = StringElementTextField::create();
        QList<std::shared_ptr<StringNodeReceiver>> before;
        // New receivers are inserted first, so the list is built from its end: for "/OSC/b",
        // "/OSC/a" the second is made first and the first then lands in front of it.
        for (auto it = c.before.rbegin(); it != c.before.rend(); ++it) {
            auto r = field->createNewReceiver();   // new receivers go first
            r->setSrcString(*it);
            before.prepend(r);
        }
        field->loadReceiverSnapArray(c.load);
        QStringList after;
        int reused = 0;
        for (const auto& r : field->receivers()) {
            after << r->srcString();
            reused += before.contains(r) ? 1 : 0;
            // Reused or new, the receiver's delegate hands its values to this field.
            const auto d = std::dynamic_pointer_cast<StringReceiverDelegateProtocol>(r->delegate());
            ASSERT_TRUE(d);
            // Goes through the receiver's own delegate and not the field directly, so a reused
            // receiver whose link was lost in the load would show up here.
            d->stringReceiverValueReceived(r.get(), "via " + r->srcString());
            EXPECT_EQ(field->stringValue(), "via " + r->srcString());
        }
        EXPECT_EQ(after, c.after);
        EXPECT_EQ(reused, c.reused);
        // Checks both directions: a receiver that dropped out of the list must be deleted, and one
        // that stayed must not be.
        for (const auto& r : before)
            EXPECT_EQ(r->deleted(), !field->receivers().contains(r));
        field->prepareToBeDeleted();
    }
}

TEST(StringElementTextField, SenderSnapshotsAlwaysMakeNewSenders)
{
    auto field = StringElementTextField::create();
    auto old = field->createNewSender();
    QVariantList snaps;
    for (const char* address : {"/x", "/y", "/z"})
        snaps << QVariantMap{{"dataSenderType", 2}, {"msgAddress", address}};
    field->loadSenderSnapArray(snaps);
    // A copy of the list, so the senders can still be asked for deleted() after the field has let
    // them go.
    const auto now = field->senders();
    ASSERT_EQ(now.size(), 3);
    EXPECT_TRUE(old->deleted());
    EXPECT_FALSE(now.contains(old));
    // The senders keep the order of the snapshot, so the third entry is found at index 2.
    EXPECT_EQ(now.at(2)->oscSender()->msgAddress(), "/z");
    field->deleteSenderAtIndex(7);   // outside the list: nothing
    field->deleteSenderAtIndex(0);
    EXPECT_EQ(field->senders().size(), 2);
    EXPECT_TRUE(now.at(0)->deleted());
    field->prepareToBeDeleted();
    EXPECT_TRUE(now.at(1)->deleted());
    EXPECT_FALSE(field->createNewSender());
    EXPECT_FALSE(field->createNewReceiver());
}

TEST(StringElementTextField, DroppedRemoteValuesPointTheFirstSenderAtThem)
{
    struct Case {
        const char* name;
        qint32 valType;
        std::int32_t senderType;   // the first sender's OSC type after the drop
    };
    // The dropped value's type picks the sender's OSC type: 3 gives 8 and 6 gives 4, for example.
    // The momentary type 11 leaves the string type 8.
    const Case cases[] = {
        {"a string", 3, 8},
        {"an integer", 1, 2},
        {"a 64-bit float", 6, 4},
        {"a colour", 8, 16},
        {"a momentary value keeps the string type", 11, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The resolver refers to this turn's case by reference, so it must not be used beyond the
        // loop. Each turn replaces it.
        UIItemsSeams::resolveOSCSendDrop.set([&c](const QString& server, const QVariantMap&) -> std::optional<PLUIObjectOSCSendTarget> {
            if (server != "peer")
                return std::nullopt;
            PLUIObjectOSCSendTarget t;
            t.address = "/remote/v";
            t.valType = c.valType;
            t.port = 9000;
            t.ipAddress = "127.0.0.1";
            return t;
        });
        auto field = StringElementTextField::create();
        // The resolver knows no server "nobody" and answers with nothing, so the drop must not
        // leave a half-made sender in the list.
        field->oscSendDropHappened({{"serverName", "nobody"}, {"snap", QVariantMap{}}});
        EXPECT_TRUE(field->senders().isEmpty());
        field->oscSendDropHappened({{"serverName", "peer"}, {"snap", QVariantMap{}}});
        field->oscSendDropHappened({{"serverName", "peer"}, {"snap", QVariantMap{}}});   // replaces, adds none
        ASSERT_EQ(field->senders().size(), 1);
        const auto osc = field->senders().at(0)->oscSender();
        ASSERT_TRUE(osc);
        EXPECT_EQ(osc->msgAddress(), "/remote/v");
        EXPECT_EQ(osc->senderType(), c.senderType);
        field->prepareToBeDeleted();
    }
    // The seam is shared by the whole process. Left in place, the resolver would answer drops in
    // later tests through a reference to a case that no longer exists.
    UIItemsSeams::resolveOSCSendDrop.reset();
}

// ---- inspection

namespace {
// The field's inspector as far as the field sees it: it tells the fields it adds and drops.
struct FakeInspector : InspectorPaneProtocol, StringElementTextFieldInspectorProtocol {
    // Returns early for an object already shown, so it is not told that it lost and regained
    // inspection. Any other object first displaces what is shown.
    void inspectThisObject(const std::shared_ptr<MirxObject>& o) override
    {
        if (shown.contains(o))
            return;
        uninspectAll();
        inspectThisObjectToo(o);
    }
    // Adds without displacing anything, so keeping to one field at a time is left to the caller.
    // The object has to implement InspectableObjectProtocol, as the cast result is used unchecked.
    // It is listed before it is told, so it can already find itself here.
    void inspectThisObjectToo(const std::shared_ptr<MirxObject>& o) override
    {
        shown.append(o);
        std::dynamic_pointer_cast<InspectableObjectProtocol>(o)->setInspected(true);
    }
    void uninspectThisObject(const std::shared_ptr<MirxObject>& o) override
    {
        // removeOne answers false for an object that is not shown, so such an object gets no
        // notice.
        if (shown.removeOne(o))
            std::dynamic_pointer_cast<InspectableObjectProtocol>(o)->setInspected(false);
    }
    void uninspectAll() override
    {
        // The list is emptied before the objects are told. One that calls back finds itself
        // already gone, and the loop runs over its own copy, which such a call cannot disturb.
        const auto old = std::exchange(shown, {});
        for (const auto& o : old)
            std::dynamic_pointer_cast<InspectableObjectProtocol>(o)->setInspected(false);
    }
    std::shared_ptr<MirxObject> firstInspectedObject() const override { return shown.value(0); }
    QList<std::shared_ptr<MirxObject>> inspectedObjects() const override { return shown; }
    bool isInspecting(const MirxObject* o) const override
    {
        return std::any_of(shown.begin(), shown.end(), [o](const auto& s) { return s.get() == o; });
    }
    bool needsRefresh() const override { return false; }
    void setNeedsRefresh(bool) override {}
    // Counts only the requests for a refresh, so clearing the mark does not add to the number.
    void setTablesNeedRefresh(bool needs) override { tableRefreshes += needs ? 1 : 0; }

    QList<std::shared_ptr<MirxObject>> shown;
    int tableRefreshes = 0;
};

struct CountingFieldView : StringElementTextFieldViewProtocol {
    void stringFieldTextChanged(StringElementTextField*) override { ++texts; }
    // Records the field's flag as it is during the call, so the list shows the order of the
    // changes and that the flag was set before the view was told.
    void stringFieldInspectedChanged(StringElementTextField* f) override { inspectedSeen << f->inspected(); }
    void stringFieldFrameChanged(StringElementTextField*) override {}
    int texts = 0;
    QList<bool> inspectedSeen;
};

struct FieldDelegate : StringElementTextFieldDelegate {
    void inspectDidChange(StringElementTextField*) override { ++inspectChanges; }
    void stringElementTextFieldReceiverEnableDidChange(StringElementTextField*, StringNodeReceiver*) override { ++enableChanges; }
    bool isReceiverPathSafeForStringElementTextField(StringNodeReceiver*, const QString& path, StringElementTextField*) override
    {
        // Refuses a single prefix, so a test can see both answers come through the field.
        return !path.startsWith("/unsafe");
    }
    int inspectChanges = 0;
    int enableChanges = 0;
};

class Inspection : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Answers only to the field's inspector name, so a lookup under any other name finds no
        // inspector and the fake stays untouched.
        InspectionSeams::inspectorNamed.set([this](const QString& name) -> std::shared_ptr<InspectorPaneProtocol> {
            return name == StringElementTextField::kInspectorClassName ? inspector : nullptr;
        });
        ApplicationSeams::uninspectAll.set(StringElementTextField::kClassName, [] { StringElementTextField::uninspectAll(); });
    }
    void TearDown() override
    {
        // The first handler captured this fixture, so it has to go before the fixture does. The
        // second is removed under the class name it was registered with.
        InspectionSeams::inspectorNamed.reset();
        ApplicationSeams::uninspectAll.set(StringElementTextField::kClassName, nullptr);
    }
    std::shared_ptr<FakeInspector> inspector = std::make_shared<FakeInspector>();
};
} // namespace

TEST_F(Inspection, FocusInspectsOneFieldAtATime)
{
    auto a = StringElementTextField::create();
    auto b = StringElementTextField::create();
    auto view = std::make_shared<CountingFieldView>();
    auto delegate = std::make_shared<FieldDelegate>();
    a->setView(view);
    a->setStringElementDelegate(delegate);

    a->focusChanged(true);
    EXPECT_TRUE(a->inspected());
    EXPECT_EQ(StringElementTextField::firstInspectedObject(), a);
    // The inspector itself would accept a second object, so it is the field's class-level call
    // that drops the first one before adding this.
    StringElementTextField::inspectThisObjectToo(b);   // still one at a time
    EXPECT_FALSE(a->inspected());
    EXPECT_TRUE(b->inspected());
    EXPECT_EQ(inspector->shown.size(), 1);
    // The first field gained and then lost inspection, which makes one true, one false and two
    // delegate calls. Losing focus while not inspected must not add a third.
    EXPECT_EQ(view->inspectedSeen, (QList<bool>{true, false}));
    EXPECT_EQ(delegate->inspectChanges, 2);

    b->focusChanged(false);
    EXPECT_FALSE(b->inspected());
    a->focusChanged(false);   // not inspected: nothing
    EXPECT_EQ(delegate->inspectChanges, 2);

    auto element = StringElement::create(QRectF(0, 0, 100, 37));
    element->inspectUnderlyingItem();
    EXPECT_TRUE(element->textField()->inspected());
    element->uninspectUnderlyingItem();
    EXPECT_FALSE(element->textField()->inspected());
    element->inspectUnderlyingItem();
    element->prepareToBeDeleted();
    // Tearing down an inspected element also has to take its field out of the inspector. The wait
    // allows for the field's teardown finishing later on main.
    EXPECT_TRUE(PLWaitFor([&] { return inspector->shown.isEmpty(); }));
}

TEST_F(Inspection, ListChangesMarkTheTablesOnlyWhileInspected)
{
    auto field = StringElementTextField::create();
    field->createNewReceiver();
    field->createNewSender();
    // Changes made while nothing is inspected must leave the inspector alone, so the count is
    // still 0 after two additions.
    EXPECT_EQ(inspector->tableRefreshes, 0);
    StringElementTextField::inspectThisObject(field);
    struct Step {
        const char* name;
        std::function<void()> change;
    };
    // The field already has a receiver and a sender from before inspection, so deleting index 0
    // hits an existing sender. Even loading an empty snapshot has to mark the tables, since it
    // clears the lists.
    const QList<Step> steps = {
        {"a new receiver", [&] { field->createNewReceiver(); }},
        {"a new sender", [&] { field->createNewSender(); }},
        {"a deleted sender", [&] { field->deleteSenderAtIndex(0); }},
        {"a sender's settings", [&] { field->senderDetailsChanged(nullptr); }},
        {"a loaded snapshot", [&] { field->loadSnapshot({}); }},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        const int before = inspector->tableRefreshes;
        s.change();
        // Asks for more than before and not for exactly one, because a single step may mark the
        // tables several times.
        EXPECT_GT(inspector->tableRefreshes, before);
    }
    field->prepareToBeDeleted();
    // Checked without waiting: torn down on the test's own thread, the field leaves the inspector
    // before the call returns.
    EXPECT_TRUE(inspector->shown.isEmpty());
}

TEST_F(Inspection, ReceiverCallbacksAskAndTellTheDelegate)
{
    auto field = StringElementTextField::create();
    auto delegate = std::make_shared<FieldDelegate>();
    field->setStringElementDelegate(delegate);
    auto r = field->createNewReceiver();
    EXPECT_TRUE(field->stringReceiverIsPathSafe(r.get(), "/OSC/fine"));
    EXPECT_FALSE(field->stringReceiverIsPathSafe(r.get(), "/unsafe/x"));
    r->setSrcString("/OSC/x");
    r->setEnabled(true);
    EXPECT_TRUE(field->usingAReceiver());
    // At least one, as the test does not fix whether setting the source already counts as an
    // enable change.
    EXPECT_GE(delegate->enableChanges, 1);
    field->prepareToBeDeleted();
    EXPECT_TRUE(field->stringReceiverIsPathSafe(r.get(), "/unsafe/x"));   // after teardown: YES
    // The receiver was enabled before teardown, so this shows that a field stops counting its
    // receivers once it is deleted.
    EXPECT_FALSE(field->usingAReceiver());
}
