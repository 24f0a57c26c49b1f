/*
 * Drives a file element's view in a shown, themed window and checks the binding both ways: changes
 * to the element reach the text view, and keys, clicks and button presses in the view reach the
 * element. Each test builds its own Shown, which registers the view, has the registry make it and
 * shows the window. The tests then assert that a view came back before they use it. Highlighting
 * is read back as character formats from the text view's document, and error lines are counted
 * through a log capture. Where a result may come later than the call that causes it, the test
 * waits with PLWaitFor first.
 */
#include "ui/builder/FileElementView.h"

#include "media/library/PLTextFile.h"
#include "platform/testing/PLLogCapture.h"
#include "platform/testing/PLWaitFor.h"
#include "ui/builder/ElementViewRegistry.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/controls/editor/PLNSTextView.h"
#include "ui/controls/views/tests/PLNSTableViewTestSupplier.h"
#include "ui/items/button/ButtonUIObject.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTextCursor>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <ostream>

// Stands in the global namespace, where QString lives, so that gtest's argument-dependent lookup
// finds it and a failed comparison prints the text in quotes.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {
struct UsedCounter : FileElementDelegate {
    int used = 0;
    void fileElementUsed(FileElement*) override { ++used; }
};

// A shown themed window holding one file element's view.
struct Shown {
    // The members are initialised in the order of their declaration, so the element, the counter
    // and the window are all there when this body runs. The view has to be made after the
    // registration, since the registry is what makes it.
    Shown()
    {
        registerFileElementViews();
        element->setDelegate(counter);
        // The cast gives null when the registry makes no view or one of another class. That is why
        // view is tested here and asserted at the start of each test.
        view = dynamic_cast<FileElementView*>(ElementViewRegistry::makeElementView(element, &window));
        window.resize(400, 300);
        if (view)
            view->setGeometry(10, 10, 300, 112);
        window.show();
        PLWaitFor([this] { return window.isVisible(); });
    }
    // Runs while the window and the view still exist. The members then go in reverse order, the
    // window before the counter and the element.
    ~Shown() { element->prepareToBeDeleted(); }

    // position is a zero-based index into the text: 0 puts the cursor at 1, whose charFormat is
    // that of the first character.
    QTextCharFormat formatAt(int position) const
    {
        QTextCursor c(view->textView()->document());
        c.setPosition(position + 1);   // the format of the character before the cursor
        return c.charFormat();
    }
    // The condition is never true, so this waits out its whole 50 ms.
    void settle() { PLWaitFor([] { return false; }, std::chrono::milliseconds(50)); }

    std::shared_ptr<FileElement> element = FileElement::create(QRectF(0, 0, 300, 112));
    std::shared_ptr<UsedCounter> counter = std::make_shared<UsedCounter>();
    TableTestSupplier window;
    FileElementView* view = nullptr;
};
} // namespace

TEST(FileElementView, TheRegistryMakesItAndItLaysThePartsOut)
{
    Shown s;
    ASSERT_TRUE(s.view);
    EXPECT_EQ(s.view->element(), s.element);
    const QSize content = s.view->contentView()->size();
    // The view is 300 by 112; 12 of the height stay outside the content view.
    EXPECT_EQ(content, QSize(300, 100));
    const int h = content.height();
    EXPECT_EQ(s.view->backButton()->geometry(), QRect(0, 1, 26, 15));
    EXPECT_EQ(s.view->forwardButton()->geometry(), QRect(27, 1, 26, 15));
    EXPECT_EQ(s.view->loopModePopUp()->geometry(), QRect(56, 1, 52, 15));
    // The parse pop-up takes the rest of the row: 300 - 110 = 190 here, and 400 - 110 = 290 after
    // the resize below.
    EXPECT_EQ(s.view->parseModePopUp()->geometry(), QRect(110, 1, 190, 15));
    EXPECT_EQ(s.view->textView()->geometry(), QRect(0, 18, 300, h - 18));

    // A new size lays them out again.
    s.view->resize(400, 80);
    EXPECT_EQ(s.view->parseModePopUp()->geometry(), QRect(110, 1, 290, 15));
    // A height of 80 leaves 80 - 12 = 68 for the content, and the row of controls above the text
    // takes 18 of it, hence 50.
    EXPECT_EQ(s.view->textView()->geometry(), QRect(0, 18, 400, 50));
    EXPECT_EQ(s.view->textView()->toolTip(), "Press Enter to update text or shift+Enter to update and stop editing");
}

TEST(FileElementView, TheTextViewFollowsTheElementAndPressesStepIt)
{
    Shown s;
    ASSERT_TRUE(s.view);
    EXPECT_EQ(s.view->textView()->toPlainText(), "Default text and words. What fun!");
    s.element->setContentsFromString("Two words");
    EXPECT_EQ(s.view->textView()->toPlainText(), "Two words");

    PLTextFile file;
    file.setStringValue(QStringLiteral("Read from a text file"));
    // The empty deleter lets the element take a shared_ptr to a file that lives on the stack.
    s.element->loadFile(std::shared_ptr<PLTextFile>(&file, [](PLTextFile*) {}));
    EXPECT_EQ(s.view->textView()->toPlainText(), "Read from a text file");

    // The load made "Read" the current piece, so one step forward gives "from".
    s.view->forwardButton()->setBoolValue(true);
    EXPECT_EQ(s.element->currentString(), "from");
    // The text has no line break, so parsing by line end makes all of it one piece.
    s.view->parseModePopUp()->myObject()->selectItemWithTitle("line end");
    EXPECT_EQ(s.element->currentString(), "Read from a text file");
}

TEST(FileElementView, EnterAndTheEndOfAnEditHandTheTextOver)
{
    Shown s;
    ASSERT_TRUE(s.view);
    PLNSTextView* text = s.view->textView();
    // A widget gets keyboard focus only in the active window, so the window is activated before
    // setFocus.
    QApplication::setActiveWindow(&s.window);
    text->setFocus();
    PLWaitFor([text] { return text->hasFocus(); });

    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Enter, Qt::KeypadModifier);
    // Taken just before the key, so that the check is on growth and not on uses counted during the
    // set-up.
    const int before = s.counter->used;
    QApplication::sendEvent(text, &enter);
    EXPECT_GT(s.counter->used, before);   // published though nothing changed

    // The cursor goes to the end so that the typed characters are appended to the text and not put
    // before it.
    QTextCursor end(text->document());
    end.movePosition(QTextCursor::End);
    text->setTextCursor(end);
    // What gets inserted is the event's text, a space and an A, whatever the key code says.
    QKeyEvent typed(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral(" A"));
    QApplication::sendEvent(text, &typed);
    EXPECT_TRUE(s.element->isBeingEdited());
    // While the edit runs, the element keeps its old string; the typed text is in the view only.
    EXPECT_EQ(s.element->fileString(), "Default text and words. What fun!");

    // Shift + Enter ends the edit, which hands the changed text over.
    QKeyEvent stop(QEvent::KeyPress, Qt::Key_Enter, Qt::KeypadModifier | Qt::ShiftModifier);
    QApplication::sendEvent(text, &stop);
    // The end of the edit may come after sendEvent has returned. If the wait runs out, the next
    // check fails.
    PLWaitFor([&s] { return !s.element->isBeingEdited(); });
    EXPECT_FALSE(s.element->isBeingEdited());
    EXPECT_EQ(s.element->fileString(), "Default text and words. What fun! A");
}

TEST(FileElementView, TheCurrentAndTheWaitingPieceAreHighlighted)
{
    Shown s;
    ASSERT_TRUE(s.view);
    // "words" starts at index 17, well past the current piece "Default" at 0, so the two
    // highlights can't be confused.
    s.element->textViewDoubleClicked(s.element->fileString().indexOf("words"));
    // Called directly, so the formats can be read without waiting for a paint.
    s.view->updateTextHighlights();
    const QTextCharFormat current = s.formatAt(0);
    EXPECT_TRUE(current.fontUnderline());
    EXPECT_EQ(current.foreground().color(), QColor(Qt::white));
    EXPECT_EQ(current.background().color(), QColor(Qt::darkGray));
    const QTextCharFormat deck = s.formatAt(s.element->fileString().indexOf("words"));
    EXPECT_TRUE(deck.fontUnderline());
    EXPECT_EQ(deck.foreground().color(), QColor(Qt::black));
    EXPECT_EQ(deck.background().color(), QColor::fromRgbF(0.75f, 0.75f, 0.0f, 1.0f));
    const QTextCharFormat plain = s.formatAt(s.element->fileString().indexOf("What"));
    EXPECT_FALSE(plain.fontUnderline());
    // Text outside both pieces carries the theme's fill colour as its background.
    EXPECT_EQ(plain.background().color(), s.window.table.value("fill").value<QColor>());

    // A step redraws the highlights at the next paint.
    s.element->parseFwdButton()->bang();
    s.view->repaint();
    s.settle();
    // The step went to the piece on deck, "words", and not to the next one in the text, "text".
    // White is the current piece's colour, and "Default" has lost its underline.
    EXPECT_TRUE(s.formatAt(s.element->fileString().indexOf("words")).fontUnderline());
    EXPECT_EQ(s.formatAt(s.element->fileString().indexOf("words")).foreground().color(), QColor(Qt::white));
    EXPECT_FALSE(s.formatAt(0).fontUnderline());
}

TEST(FileElementView, MissingThemeDataSkipsHighlightingWithALogLine)
{
    // strip takes one entry out of the theme table, and highlighted tells whether the highlights
    // are still drawn. Missing attributes or a missing fill stop the update; a missing font is
    // logged, but the highlighting goes on.
    const struct {
        const char* what;
        std::function<void(QVariantMap&)> strip;
        const char* line;
        bool highlighted;
    } cases[] = {
        {"no text attributes", [](QVariantMap& t) { t.remove("textAttribs"); }, "err: updateTextHighlights: textAttribs was NIL", false},
        {"no fill", [](QVariantMap& t) { t.remove("fill"); }, "err: updateTextHighlights: tmpArray count wrong", false},
        {"no font", [](QVariantMap& t) { t["textAttribs"] = QVariantMap{{"NSColor", QColor(Qt::black)}}; },
         "err: updateTextHighlights: theFont was NIL", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new window for each case, since strip changes its theme table.
        Shown s;
        ASSERT_TRUE(s.view);
        c.strip(s.window.table);
        s.element->setContentsFromString("Fresh text here");   // plain, nothing highlighted yet
        // The capture starts after the new contents are set, so it counts just the lines logged
        // from here on.
        PLLogCapture log;
        s.view->updateTextHighlights();
        EXPECT_EQ(log.count(c.line), 1);
        EXPECT_EQ(s.formatAt(0).fontUnderline(), c.highlighted);
    }
}

TEST(FileElementView, TheElementKnowsWhetherItsViewIsVisible)
{
    Shown s;
    ASSERT_TRUE(s.view);
    EXPECT_TRUE(s.element->hasVisibleView());
    s.view->hide();
    EXPECT_FALSE(s.element->hasVisibleView());
    s.view->show();
    EXPECT_TRUE(s.element->hasVisibleView());
    // The view itself isn't hidden here; it stops being visible because its window does.
    s.window.hide();
    EXPECT_FALSE(s.element->hasVisibleView());
}

TEST(FileElementView, AClickInspectsTheInputsAndADoubleClickPutsAPieceOnDeck)
{
    Shown s;
    ASSERT_TRUE(s.view);
    // In a scroll area the viewport is the widget that receives the mouse events.
    QWidget* viewport = s.view->textView()->viewport();
    const auto send = [viewport](QEvent::Type type) {
        const QPointF at(3, 6);   // on the first word
        // At a release the left button caused the event but is no longer held, so the set of held
        // buttons is empty.
        QMouseEvent e(type, at, viewport->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &e);
    };
    send(QEvent::MouseButtonPress);
    send(QEvent::MouseButtonRelease);
    EXPECT_TRUE(s.element->stringIOController()->inspected());
    EXPECT_FALSE(s.element->textOnDeck());

    // Steps off the first word, so that the double click below lands on a piece that isn't
    // current.
    s.element->parseFwdButton()->bang();   // "text"
    send(QEvent::MouseButtonPress);
    send(QEvent::MouseButtonDblClick);
    send(QEvent::MouseButtonRelease);
    EXPECT_TRUE(s.element->textOnDeck());
    // The clicked word, "Default", starts at 0. It only waits on deck: the current piece is still
    // "text".
    EXPECT_EQ(s.element->onDeckRange().location, 0);
    EXPECT_EQ(s.element->currentString(), "text");
    s.element->stringIOController()->prepareToBeDeleted();
}
