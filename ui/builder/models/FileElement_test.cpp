/*
 * Drives a text element through its buttons, pop-ups, text-view callbacks, receivers and
 * snapshots, and checks which piece of the text is current after an action. The fixture gives each
 * of its tests a new element with the default text and a delegate that records reports. A piece
 * takes one path: the parser picks it, the string IO controller holds it as its value, and the
 * delegate hears of it. Table rows often share one element and start from the state the row before
 * left, so their order matters. Range clamping and layout are static functions and are tested
 * without an element.
 */
#include "ui/builder/models/FileElement.h"

#include "control/routing/OSCSender.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCMessage.h"
#include "platform/testing/PLWaitFor.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/popup/PopUpButtonUIObject.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <thread>

// Lets GoogleTest print a QString as quoted text when an expectation fails. The printer is looked
// up by the argument's type, so it stands in the global namespace beside QString and not in the
// unnamed one below.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {
// Answers fileElementUsed, so setDelegate keeps it. Tests compare the count before and after an
// action, since earlier actions may already have raised it.
struct UsedCounter : FileElementDelegate {
    std::atomic<int> used{0};
    QStringList pieces;   // the current piece at each report
    void fileElementUsed(FileElement* element) override
    {
        ++used;
        // Read inside the report, which shows that the new piece is already current when the
        // delegate is told.
        pieces << element->currentString();
    }
};
// An element delegate without fileElementUsed, the kind setDelegate must turn away.
struct NotAFileDelegate : ElementBoxDelegate {};

// Counts text changes and highlight updates apart, so a test can tell that a step moves the
// highlight without announcing a new text.
struct RecordingView : FileElementViewProtocol {
    int textChanges = 0;
    int highlightUpdates = 0;
    void fileElementTextChanged(FileElement*) override { ++textChanges; }
    void fileElementNeedsHighlightUpdate(FileElement*) override { ++highlightUpdates; }
};

// Stands for a text file of the media library: all the element asks of it.
struct FakeTextFile {
    QString text;
    QString stringValue() const { return text; }
};

// GoogleTest builds a new fixture for each test, so text, modes, location and counter start over
// every time.
class FileElementTest : public ::testing::Test {
protected:
    // The delegate is set after create, so anything published while the element was built is not
    // counted.
    void SetUp() override { element->setDelegate(counter); }
    // Also runs after the test that tears the element down itself, so prepareToBeDeleted must bear
    // a second call.
    void TearDown() override { element->prepareToBeDeleted(); }

    std::shared_ptr<FileElement> element = FileElement::create(QRectF(0, 0, 240, 90));
    std::shared_ptr<UsedCounter> counter = std::make_shared<UsedCounter>();
};
} // namespace

TEST_F(FileElementTest, ANewElementShowsTheDefaultTextInWordModeWithLooping)
{
    EXPECT_EQ(element->fileString(), "Default text and words. What fun!");
    EXPECT_EQ(element->shownText(), element->fileString());
    // The first piece is fitted to the text and not stepped to, so it carries the space after the
    // word: 8 characters, where a step back gives the 7 of "Default".
    EXPECT_EQ(element->currentString(), QStringLiteral("Default "));
    EXPECT_EQ(element->stringParser()->parseMode(), PLStringParser::ParseByWord);
    EXPECT_EQ(element->stringParser()->loopMode(), PLStringParser::Loop);
    EXPECT_EQ(element->parseModePopUpButton()->titleOfSelectedItem(), "word");
    EXPECT_EQ(element->parseModePopUpButton()->leafTitles(), QStringList({"character", "word", "sentence", "line end"}));
    EXPECT_EQ(element->loopModePopUpButton()->titleOfSelectedItem(), "loop");
    EXPECT_EQ(element->loopModePopUpButton()->leafTitles(), QStringList({"no loop", "loop"}));
    EXPECT_EQ(element->parseBackButton()->title(), "prev");
    EXPECT_EQ(element->parseFwdButton()->title(), "next");
    EXPECT_EQ(element->stringIOController()->uiItemDescription(), "Text Input");
    // The first piece already went out.
    EXPECT_EQ(element->stringIOController()->stringValue(), "Default ");
    EXPECT_EQ(element->minGridSize(), QSizeF(12, 4));
    EXPECT_EQ(element->initialGridSize(), QSizeF(12, 5));
    EXPECT_FALSE(element->textOnDeck());
    EXPECT_FALSE(element->isBeingEdited());
}

TEST_F(FileElementTest, TheDelegateIsKeptOnlyWhenItHearsFileElementUsed)
{
    // The refused delegate also displaces the counter from SetUp: the element is left with none,
    // not with the old one.
    element->setDelegate(std::make_shared<NotAFileDelegate>());
    EXPECT_FALSE(element->delegate());
    element->setDelegate(counter);
    EXPECT_EQ(element->delegate(), counter);
}

TEST_F(FileElementTest, ButtonsAndPopUpsStepAndPublish)
{
    struct Step {
        const char* what;
        std::function<void(FileElement&)> act;
        const char* piece;
    };
    // The rows build on each other. From "Default " two steps reach "text" at 8 and "and" at 13,
    // one back returns to 8, character mode cuts that to "t", and the next character is "e" at 9.
    // The default text has no line break, so line mode takes all of it.
    const Step steps[] = {
        // Stepping gives bare words; only a re-fit carries the spaces after one.
        {"next", [](FileElement& e) { e.parseFwdButton()->bang(); }, "text"},
        {"next", [](FileElement& e) { e.parseFwdButton()->bang(); }, "and"},
        {"prev", [](FileElement& e) { e.parseBackButton()->bang(); }, "text"},
        {"character mode re-fits at the location", [](FileElement& e) { e.parseModePopUpButton()->selectItemAtIndex(0); }, "t"},
        {"next character", [](FileElement& e) { e.parseFwdButton()->bang(); }, "e"},
        {"line mode", [](FileElement& e) { e.parseModePopUpButton()->selectItemWithTitle("line end"); },
         "Default text and words. What fun!"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        const int before = counter->used;
        s.act(*element);
        const QString piece = QString::fromUtf8(s.piece);
        // The parser's piece, the controller's value and the piece the delegate last saw must
        // agree after each action.
        EXPECT_EQ(element->currentString(), piece);
        EXPECT_EQ(element->stringIOController()->stringValue(), piece);
        // Asks for at least one report, not exactly one, so an action may publish more than once.
        EXPECT_GT(counter->used, before);
        EXPECT_EQ(counter->pieces.last(), piece);
    }
}

TEST_F(FileElementTest, WithoutLoopingSteppingStopsAtTheEnds)
{
    element->loopModePopUpButton()->selectItemWithTitle("no loop");
    EXPECT_EQ(element->stringParser()->loopMode(), PLStringParser::NoLoop);
    // Already at the first word: the step stays there but still cuts the bare word, so the space
    // of the first fit is gone.
    element->parseBackButton()->bang();
    EXPECT_EQ(element->currentString(), QStringLiteral("Default"));

    element->loopModePopUpButton()->selectItemWithTitle("loop");
    // With looping on, the same step wraps round to the last word of the text.
    element->parseBackButton()->bang();
    EXPECT_EQ(element->currentString(), QStringLiteral("fun!"));
}

// A double click only marks a range. The current piece, the controller's value and the report
// count stay as they are until a forward step uses the range up.
TEST_F(FileElementTest, ADoubleClickedWordWaitsOnDeckUntilTheNextForwardStep)
{
    const QString text = element->fileString();
    element->parseFwdButton()->bang();   // "text"
    const int before = counter->used;
    // Clicks two characters into the word: the location expected below is the word's start at 17,
    // not the clicked 19.
    element->textViewDoubleClicked(text.indexOf("words") + 2);
    EXPECT_TRUE(element->textOnDeck());
    EXPECT_EQ(element->onDeckRange().location, text.indexOf("words"));
    EXPECT_EQ(element->currentString(), QStringLiteral("text"));
    EXPECT_EQ(counter->used, before);
    EXPECT_EQ(element->stringIOController()->stringValue(), "text");

    // A back step moves from the old piece and keeps the word waiting.
    element->parseBackButton()->bang();
    EXPECT_EQ(element->currentString(), QStringLiteral("Default"));
    EXPECT_TRUE(element->textOnDeck());

    // The forward step takes the word, re-fitted to the mode (with the space after it).
    element->parseFwdButton()->bang();
    EXPECT_FALSE(element->textOnDeck());
    EXPECT_EQ(element->currentString(), QStringLiteral("words. "));
    EXPECT_EQ(counter->pieces.last(), "words. ");

    // And the next one steps on from there.
    element->parseFwdButton()->bang();
    // "words. " covers 17 to 23, so the next word starts at 24.
    EXPECT_EQ(element->currentString(), QStringLiteral("What"));
}

TEST_F(FileElementTest, DoubleClicksPickThePieceOfTheParseMode)
{
    const QString text = QStringLiteral("One two. Three four.\nFive six");
    element->setContentsFromString(text);
    // In this text "four." lies at 15 and counts 5 characters, with its full stop but without the
    // line break. The line "Five six" starts at 21, after the break, and has 8. A length of 0 in
    // the table means that only a non-empty range is asked for.
    const struct {
        const char* mode;
        qint64 at;
        qsizetype location, length;
    } cases[] = {
        {"character", 5, 5, 1},
        {"word", text.indexOf("four"), text.indexOf("four"), 5},
        {"sentence", text.indexOf("Three") + 1, text.indexOf("Three"), 0},
        {"line end", text.indexOf("six"), text.indexOf("Five"), 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        element->parseModePopUpButton()->selectItemWithTitle(c.mode);
        element->textViewDoubleClicked(c.at);
        const PLStringRange r = element->onDeckRange();
        EXPECT_EQ(r.location, c.location);
        if (c.length > 0)
            EXPECT_EQ(r.length, c.length);
        else
            EXPECT_GT(r.length, 0);
    }
}

// Ending an edit publishes only when the text handed over differs from the stored one; the enter
// key publishes either way. Both leave the element out of editing.
TEST_F(FileElementTest, EnterPublishesAlwaysAndEndingAnEditOnlyAfterAChange)
{
    const QString text = element->fileString();
    struct Case {
        const char* what;
        std::function<void(FileElement&)> act;
        bool publishes;
        const char* text;
    };
    // The rows share one element, so the unchanged ones must come first, while the default text is
    // still stored.
    const Case cases[] = {
        {"enter, unchanged", [text](FileElement& e) { e.textViewEnterKeyPressed(text); }, true, "Default text and words. What fun!"},
        {"end editing, unchanged",
         [text](FileElement& e) {
             e.textDidBeginEditing();
             e.textDidEndEditing(text);
         },
         false, "Default text and words. What fun!"},
        {"end editing, changed",
         [](FileElement& e) {
             e.textDidBeginEditing();
             e.textDidEndEditing("New words here");
         },
         true, "New words here"},
        {"enter, changed", [](FileElement& e) { e.textViewEnterKeyPressed("Other text"); }, true, "Other text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int before = counter->used;
        c.act(*element);
        EXPECT_EQ(counter->used > before, c.publishes);
        EXPECT_EQ(element->fileString(), c.text);
        EXPECT_FALSE(element->isBeingEdited());
    }
    // Begun without an end, to show that the flag is really raised and not just false throughout
    // the rows above.
    element->textDidBeginEditing();
    EXPECT_TRUE(element->isBeingEdited());
}

TEST_F(FileElementTest, NewTextKeepsTheLocationWhenItStillLiesInside)
{
    element->parseFwdButton()->bang();   // "text" at 8
    // Location 8 is the start of "sentence" in the new text, so the re-fit gives that word with
    // its space.
    element->setContentsFromString("Another sentence entirely");
    EXPECT_EQ(element->currentString(), QStringLiteral("sentence "));
    // Five characters do not reach location 8, so the piece has to come from inside the new text
    // instead.
    element->setContentsFromString("Short");
    EXPECT_EQ(element->currentString(), QStringLiteral("Short"));
    // An emptied text leaves no piece of the old one to publish.
    element->setContentsFromString(QString());
    EXPECT_EQ(element->fileString(), "");
    EXPECT_EQ(element->currentString(), "");
    EXPECT_EQ(element->stringIOController()->stringValue(), "");
    // Stepping through an empty text must return and leave the piece empty, even with looping on.
    element->parseFwdButton()->bang();
    EXPECT_EQ(element->currentString(), "");

    FakeTextFile file{QStringLiteral("From a file")};
    element->loadFile(std::make_shared<FakeTextFile>(file));
    EXPECT_EQ(element->fileString(), "From a file");
    // A null file leaves the text as it was.
    element->loadFile(std::shared_ptr<FakeTextFile>());
    EXPECT_EQ(element->fileString(), "From a file");
}

// Received text is dropped in two cases: when the element is hidden and set to ignore input then,
// and when it equals the current piece. Without the second, a piece coming back would replace the
// whole text with one part of itself.
TEST_F(FileElementTest, ReceivedTextReplacesTheTextUnlessHiddenAndIgnoredOrEqualToThePiece)
{
    const auto io = element->stringIOController();
    struct Case {
        const char* what;
        bool ignoreWhenHidden;
        bool visible;
        const char* received;
        const char* textAfter;
    };
    // Each row starts from the text the one before left. After "Second received" the current piece
    // is "Second ", so receiving exactly that changes nothing.
    const Case cases[] = {
        {"hidden, not ignored", false, false, "First received", "First received"},
        {"hidden and ignored", true, false, "Dropped text", "First received"},
        {"visible and ignored", true, true, "Second received", "Second received"},
        {"equal to the current piece", false, true, "Second ", "Second received"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        io->setIgnoreReceiversIfNotVisible(c.ignoreWhenHidden);
        element->setVisibilityCache(c.visible, !c.visible, c.visible ? QRectF(0, 0, 20, 20) : QRectF());
        element->stringIOControllerReceivedString(io.get(), QString::fromLatin1(c.received));
        EXPECT_EQ(element->fileString(), c.textAfter);
    }
}

TEST_F(FileElementTest, ATextArrivingOnAReceiverReachesTheElementOnMain)
{
    const QString address = QStringLiteral("/OSC/fileElementIn/text");
    const auto r = element->stringIOController()->createNewReceiver();
    r->setSrcString(address);
    r->setEnabled(true);
    std::thread sender([&] {
        auto msg = OSCMessage::createWithAddress(address);
        msg->addString(QStringLiteral("Sent from afar"));
        OSCAddressSpace::mainAddressSpace()->dispatchMessage(msg);
    });
    // Joined before anything is checked, as the thread uses this test's locals by reference. The
    // element takes the text over on main, so the test still has to wait for it afterwards.
    sender.join();
    EXPECT_TRUE(PLWaitFor([&] { return element->fileString() == "Sent from afar"; }));
    EXPECT_EQ(element->currentString(), QStringLiteral("Sent "));
    EXPECT_EQ(element->stringIOController()->stringValue(), "Sent ");
    // The published piece is offered back to the receivers as an echo.
    const auto echo = r->lastEchoOSCMessage();
    ASSERT_TRUE(echo);
    ASSERT_EQ(echo->valueArray().size(), 1);
    EXPECT_EQ(echo->valueArray().first()->stringValue(), "Sent ");
    // The main address space is shared by the whole process, so the node under this address is
    // cleared again for later tests.
    OSCAddressSpace::mainAddressSpace()->setNode(nullptr, QStringLiteral("/OSC/fileElementIn"));
}

TEST_F(FileElementTest, AButtonPressedOffMainStepsOnMain)
{
    std::thread host([&] { element->parseFwdButton()->bang(); });
    // The press may return before the step has happened on main, so the test waits for the piece
    // instead of reading it at once.
    host.join();
    EXPECT_TRUE(PLWaitFor([&] { return element->currentString() == "text"; }));
}

TEST_F(FileElementTest, HighlightsAndRedrawsReachTheView)
{
    auto view = std::make_shared<RecordingView>();
    element->setTextView(view);
    // Takes away any request left from setting up, so that the one seen below comes from the step.
    element->takeNeedsTextHighlightUpdate();
    element->parseFwdButton()->bang();
    EXPECT_EQ(view->textChanges, 0);
    EXPECT_GE(view->highlightUpdates, 1);
    // Taking the request clears it, so a second take finds nothing.
    EXPECT_TRUE(element->takeNeedsTextHighlightUpdate());
    EXPECT_FALSE(element->takeNeedsTextHighlightUpdate());
    element->setContentsFromString("Shown now");
    EXPECT_EQ(view->textChanges, 1);

    // The location 8 of "text" lies in "now".
    const auto plain = element->textHighlights(element->fileString().size());
    EXPECT_EQ(plain.current.location, 6);
    EXPECT_EQ(plain.current.length, 3);
    EXPECT_FALSE(plain.onDeck);
    element->textViewDoubleClicked(1);
    const auto both = element->textHighlights(element->fileString().size());
    ASSERT_TRUE(both.onDeck);
    EXPECT_EQ(both.onDeck->location, 0);
    EXPECT_EQ(both.onDeck->length, 5);
    // Against a shorter text the view may still show, the ranges are cut.
    const auto cut = element->textHighlights(7);
    // "now" covers 6 to 8 of the 9 characters. Cut to 7 characters, one of it remains, while
    // "Shown" at 0 to 4 is untouched.
    EXPECT_EQ(cut.current.length, 1);
    EXPECT_EQ(cut.onDeck->length, 5);
}

// The location is settled first, then the length against what is left: {7, 9} in 10 characters
// keeps 7 and cuts the length to 10 - 7 = 3. A location that is not found counts as 0 and keeps
// its length as far as the text goes.
TEST(FileElementRanges, RangesAreClampedToTheText)
{
    const qsizetype notFound = std::numeric_limits<qsizetype>::max();
    const struct {
        const char* what;
        PLStringRange in;
        qsizetype length;
        PLStringRange out;
    } cases[] = {
        {"inside", {2, 3}, 10, {2, 3}},
        {"not found becomes 0", {notFound, 4}, 10, {0, 4}},
        {"at the end", {10, 2}, 10, {10, 0}},
        {"past the end", {12, 2}, 10, {12, 0}},
        {"running past the end", {7, 9}, 10, {7, 3}},
        {"empty text", {0, 1}, 0, {0, 0}},
        {"not found in an empty text", {notFound, 1}, 0, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const PLStringRange r = FileElement::clampRange(c.in, c.length);
        EXPECT_EQ(r.location, c.out.location);
        EXPECT_EQ(r.length, c.out.length);
    }
}

TEST(FileElementLayout, PartsRunAlongTheTopAboveTheText)
{
    // The y axis runs upwards, so the row of parts lies at 80 - 15 - 1 = 64 and the text below it
    // fills 0 to 62. The parse-mode pop-up takes the width left after 110: 300 - 110 = 190.
    const auto l = FileElement::layoutForContentSize(QSizeF(300, 80));
    EXPECT_EQ(l.back, QRectF(0, 64, 26, 15));
    EXPECT_EQ(l.forward, QRectF(27, 64, 26, 15));
    EXPECT_EQ(l.loopMode, QRectF(56, 64, 52, 15));
    EXPECT_EQ(l.parseMode, QRectF(110, 64, 190, 15));
    EXPECT_EQ(l.scroll, QRectF(0, 0, 300, 62));
    // Too small a box gives empty parts, never negative sizes.
    const auto tiny = FileElement::layoutForContentSize(QSizeF(50, 10));
    // The plain sums would give 50 - 110 = -60 and 10 - 18 = -8; both are held at 0.
    EXPECT_EQ(tiny.parseMode.width(), 0);
    EXPECT_EQ(tiny.scroll.height(), 0);
}

// Window and area are both needed, and a zero in either dimension makes the area empty.
TEST_F(FileElementTest, AViewIsVisibleInAWindowWithAnAreaOnly)
{
    const struct {
        bool inWindow;
        QRectF visible;
        bool want;
    } cases[] = {
        {true, QRectF(0, 0, 10, 10), true},
        {false, QRectF(0, 0, 10, 10), false},
        {true, QRectF(0, 0, 0, 10), false},
        {true, QRectF(0, 0, 10, 0), false},
    };
    for (const auto& c : cases) {
        element->setVisibilityCache(c.inWindow, false, c.visible);
        EXPECT_EQ(element->hasVisibleView(), c.want) << c.inWindow << " " << c.visible.width() << "x" << c.visible.height();
    }
}

TEST_F(FileElementTest, TheDescriptionReachesEveryPart)
{
    element->setKey("textKey");
    element->setUIItemDescription("Layer 'A'");
    // The parent's description comes first, then the element's own key. The controller gets this
    // text unchanged, the four items as a prefix.
    const QString want = QStringLiteral("Layer 'A' -> File UI 'textKey'");
    EXPECT_EQ(element->uiItemDescription(), want);
    EXPECT_EQ(element->stringIOController()->uiItemDescription(), want);
    // The items add their own part.
    EXPECT_TRUE(element->parseBackButton()->uiItemDescription().startsWith(want));
    EXPECT_TRUE(element->parseFwdButton()->uiItemDescription().startsWith(want));
    EXPECT_TRUE(element->loopModePopUpButton()->uiItemDescription().startsWith(want));
    EXPECT_TRUE(element->parseModePopUpButton()->uiItemDescription().startsWith(want));
}

TEST_F(FileElementTest, SnapshotsKeepModesButtonsAndInputsButNotTheText)
{
    // Buttons in their default state are left out, so a missing key means "default" on loading.
    // The controller's published piece is stored, but the whole text is not.
    const QVariantMap plain = element->createSnapshot();
    EXPECT_FALSE(plain.contains("bck"));
    EXPECT_FALSE(plain.contains("fwd"));
    EXPECT_TRUE(plain.contains("LMde"));
    EXPECT_TRUE(plain.contains("ParsMdeB"));
    EXPECT_EQ(plain.value("TextIO").toMap().value("txt"), "Default ");

    element->parseFwdButton()->createNewReceiver();
    element->parseModePopUpButton()->selectItemWithTitle("sentence");
    element->loopModePopUpButton()->selectItemWithTitle("no loop");
    element->stringIOController()->createNewSender();
    const QVariantMap changed = element->createSnapshot();
    EXPECT_FALSE(changed.contains("bck"));
    EXPECT_TRUE(changed.contains("fwd"));

    // This element gets its own text and a receiver on the back button, to show that loading keeps
    // the first and resets the second.
    const auto other = FileElement::create(QRectF(0, 0, 240, 90));
    other->setContentsFromString("Kept text. Yes.");
    other->parseBackButton()->createNewReceiver();
    other->loadSnapshot(changed);
    EXPECT_EQ(other->fileString(), "Kept text. Yes.");
    EXPECT_EQ(other->stringParser()->parseMode(), PLStringParser::ParseBySentence);
    EXPECT_EQ(other->stringParser()->loopMode(), PLStringParser::NoLoop);
    EXPECT_TRUE(other->parseBackButton()->defaultState());   // absent: reset
    EXPECT_FALSE(other->parseFwdButton()->defaultState());
    EXPECT_EQ(other->stringIOController()->senders().size(), 1);

    // The plain snapshot has neither button key, no sender and the starting modes, so loading it
    // must undo what the changed one brought.
    other->loadSnapshot(plain);
    EXPECT_TRUE(other->parseFwdButton()->defaultState());
    EXPECT_EQ(other->stringParser()->parseMode(), PLStringParser::ParseByWord);
    EXPECT_TRUE(other->stringIOController()->senders().isEmpty());
    // Not the fixture's element, so TearDown does not reach it.
    other->prepareToBeDeleted();
}

TEST_F(FileElementTest, ParamChangesAndSliderPropertiesOneAndTwoTellTheDelegate)
{
    // Only 1 and 2 reach the delegate, with exactly one report per call; 0 and 3 check the values
    // on either side.
    const struct {
        int property;
        bool tells;
    } cases[] = {{0, false}, {1, true}, {2, true}, {3, false}};
    for (const auto& c : cases) {
        const int before = counter->used;
        element->sliderPropertyDidChange(c.property);
        EXPECT_EQ(counter->used - before, c.tells ? 1 : 0) << c.property;
    }
    const int before = counter->used;
    element->paramSnapUpdated();
    EXPECT_EQ(counter->used, before + 1);
}

TEST_F(FileElementTest, ADeletedElementIgnoresEverything)
{
    // Fetched before the teardown, to check afterwards that the element took its controller down
    // with it.
    const auto io = element->stringIOController();
    element->prepareToBeDeleted();
    // Counted after the teardown, so only reports caused by the calls below would show.
    const int reports = counter->used;
    EXPECT_TRUE(element->fileString().isNull());
    EXPECT_TRUE(element->currentString().isNull());
    EXPECT_TRUE(element->createSnapshot().isEmpty());
    EXPECT_FALSE(element->parseFwdButton());
    EXPECT_FALSE(element->parseModePopUpButton());
    EXPECT_TRUE(io->deleted());
    element->setContentsFromString("ignored");
    element->parseFwdButtonUsed();
    element->bang();
    element->loadSnapshot(QVariantMap{{"ParsMdeB", QVariantMap{{"selectedItemName", "line end"}}}});
    element->textViewDoubleClicked(3);
    EXPECT_EQ(counter->used, reports);
    // The parser can still be reached after the teardown, which shows that neither the new text
    // nor the line mode got to it.
    EXPECT_EQ(element->stringParser()->parseMode(), PLStringParser::ParseByWord);
    EXPECT_EQ(element->stringParser()->originalString(), "Default text and words. What fun!");
    EXPECT_FALSE(element->textOnDeck());
}
