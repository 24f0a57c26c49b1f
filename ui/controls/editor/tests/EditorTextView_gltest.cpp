/*
 * Checks the code editor from the outside: text goes in through setPlainText or simulated keys,
 * and the results are read back from the character formats, the gutter and the annotation
 * geometry. Most tests compare lists of character positions, built by coloured() from the view and
 * by span() as the expectation. Tests that depend on layout show the view and process pending
 * events before they measure. Widths are computed from the font in use, not written as pixel
 * counts, so the tests do not depend on one machine's fonts.
 */
#include "ui/controls/editor/EditorLineNumberView.h"
#include "ui/controls/editor/EditorTextView.h"

#include "tests/EditorTestSupport.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>

namespace {

const QColor kRed(200, 0, 0);
const QColor kBlue(0, 0, 200);

// With the default background the style sets a foreground only; an invalid colour stands for no
// colour of that kind.
EditorTextView::StylePtr ifStyle(const QColor& bg = QColor())
{
    return EditorTextStyle::createWithName("ControlStructures", QStringList{"if"}, kRed, bg);
}

// Positions whose foreground is `color`.
QList<int> coloured(const EditorTextView& view, const QColor& color)
{
    QList<int> at;
    // Positions count line feeds too, but a separator between blocks has no format in
    // foregroundAt(), so it is never listed.
    for (int i = 0; i < view.toPlainText().size(); ++i)
        if (foregroundAt(view, i) == color)
            at.append(i);
    return at;
}

QList<int> span(int from, int length)
{
    // The end is exclusive: span(4, 2) is {4, 5}, and a length of 0 gives an empty list.
    QList<int> r;
    for (int i = from; i < from + length; ++i)
        r.append(i);
    return r;
}

} // namespace

TEST(EditorTextView, StylesColourWholeWordsOnly)
{
    const struct {
        const char* text;
        QList<int> red;
    } cases[] = {
        {"if x", span(0, 2)}, {"(if)", span(1, 2)}, {"gif", {}}, {"if_a", {}}, {"if2", {}},
        {"x if\nif", {2, 3, 5, 6}}, {"éif if", span(4, 2)},
    };
    // The misses each put a word character beside "if": a letter, "_", a digit, and an accented
    // letter. In "x if\nif" the line feed is position 4, so the second word starts at 5. The "é"
    // is one code unit, so the free-standing "if" of the last case starts at 4.
    for (const auto& c : cases) {
        EditorTextView view;
        view.setPlainText(c.text);
        view.setStyles({ifStyle()});
        EXPECT_EQ(coloured(view, kRed), c.red) << c.text;
    }
    // Set before the text: the text is coloured as it arrives.
    EditorTextView view;
    view.setStyles({ifStyle()});
    view.setPlainText("if (if)");
    EXPECT_EQ(coloured(view, kRed), (QList<int>{0, 1, 4, 5}));
}

TEST(EditorTextView, WordSearchIsExactAndNeverOverlaps)
{
    using R = QList<EditorTextView::Range>;
    // After the hit at 0 the search resumes at 3 and finds the next one at 4; the occurrence at 2
    // would overlap the first and is passed over.
    EXPECT_EQ(EditorTextView::rangesForWord("a a", "a a a a"), (R{{0, 3}, {4, 3}}));
    EXPECT_EQ(EditorTextView::rangesForWord("If", "if If"), (R{{3, 2}}));
    EXPECT_EQ(EditorTextView::rangesForWord("if", ""), R{});
    EXPECT_EQ(EditorTextView::rangesForWord("", "if"), R{});
    // A word with other characters: "(if" found at 0, so the search goes on after it.
    EditorTextView view;
    view.setPlainText("(if (if) x");
    view.setStyles({EditorTextStyle::createWithName("P", QStringList{"(if"}, kBlue, QColor())});
    // The second "(if" is at 4, after a space and before ")", so it stands as a whole word
    // although it begins with a non-word character.
    EXPECT_EQ(coloured(view, kBlue), (QList<int>{0, 1, 2, 4, 5, 6}));
}

TEST(EditorTextView, TypingRecoloursTheTokenDeletingRecoloursNothing)
{
    // Both runs type the same keys; only the default colour decides whether a token that stops
    // matching loses its red.
    for (const bool withDefault : {true, false}) {
        EditorTextView view;
        view.setStyles({ifStyle()});
        if (withDefault)
            view.setDefaultTextColor(kBlue);
        view.setPlainText("if x");
        ASSERT_EQ(coloured(view, kRed), span(0, 2));
        placeCursor(view, 2);
        typeText(&view, "f");
        // The typed "f" takes over the red of the character to its left. Without a default colour
        // 0 to 2 therefore stay red; with one, all five characters are blue, the space included.
        ASSERT_EQ(view.toPlainText(), "iff x");
        // "iff" matches no style: back to the default colour, or keeps the colour it had.
        EXPECT_EQ(coloured(view, withDefault ? kBlue : kRed), withDefault ? span(0, 5) : span(0, 3));
        // A new token is coloured as it is finished.
        placeCursor(view, 5);
        typeText(&view, " i");
        // The new token starts at 6, after "iff x" and a space. A lone "i" matches nothing, and
        // the "f" at 7 must colour both characters, not just itself.
        EXPECT_FALSE(coloured(view, kRed).contains(6));
        typeText(&view, "f");
        EXPECT_TRUE(coloured(view, kRed).contains(6) && coloured(view, kRed).contains(7));
        // Deleting the "f" of "if" leaves the "i" as it was.
        pressKey(&view, Qt::Key_Backspace);
        EXPECT_EQ(view.toPlainText(), "iff x i");
        // This holds in the run with a default colour as well: a deletion inserts no characters,
        // so the token is not looked at again.
        EXPECT_EQ(foregroundAt(view, 6), kRed);
    }
}

TEST(EditorTextView, RemovingAStyleTakesItsColoursBackToTheDefault)
{
    EditorTextView view;
    view.setPlainText("if else");
    view.setDefaultTextColor(kBlue);
    // In "if else" the first word covers 0 and 1 and the second 3 to 6. The Else style has a
    // background only, so its foreground must come from the default colour.
    view.setStyles({ifStyle(Qt::yellow), EditorTextStyle::createWithName("Else", QStringList{"else"}, QColor(), Qt::green)});
    EXPECT_EQ(coloured(view, kRed), span(0, 2));
    EXPECT_EQ(backgroundAt(view, 0), QColor(Qt::yellow));
    EXPECT_EQ(backgroundAt(view, 3), QColor(Qt::green));
    EXPECT_EQ(foregroundAt(view, 3), kBlue);   // no foreground of its own
    view.removeStyleWithName("ControlStructures");
    EXPECT_FALSE(view.hasStyleWithName("ControlStructures"));
    EXPECT_EQ(foregroundAt(view, 0), kBlue);
    EXPECT_FALSE(backgroundAt(view, 0).isValid());
    // Removing one style must leave what the other one put in the text.
    EXPECT_EQ(backgroundAt(view, 3), QColor(Qt::green));
    // A style of the same name replaces the old one and its colours.
    view.addStyle(EditorTextStyle::createWithName("Else", QStringList{"if"}, kRed, QColor()));
    EXPECT_EQ(coloured(view, kRed), span(0, 2));
    EXPECT_FALSE(backgroundAt(view, 3).isValid());
    EXPECT_EQ(view.allStyleNames(), QStringList{"Else"});
    // A null entry is skipped, but the old styles are cleared all the same, so all 7 characters
    // return to the default.
    view.setStyles({nullptr});
    EXPECT_TRUE(view.allStyleNames().isEmpty());
    EXPECT_EQ(coloured(view, kBlue).size(), 7);
}

TEST(EditorTextView, AnErrorMarksItsSymbolAndLineOrNothing)
{
    const QString text = "a\n  foo";
    EditorTextView view;
    view.setPlainText(text);
    view.setErrors({EditorTextError::createWithLineNumber(1, 2, "foo", "undeclared")});
    for (int i = 0; i < text.size(); ++i) {
        EXPECT_EQ(underlinedAt(view, i), i >= 4) << i;
        if (i >= 4) {
            EXPECT_EQ(formatAt(view, i).underlineColor(), QColor(Qt::red)) << i;
        }
        EXPECT_EQ(backgroundAt(view, i), i >= 2 ? QColor::fromRgbF(1, 0, 0, 0.2f) : QColor()) << i;
    }
    view.clearErrors();
    for (int i = 0; i < text.size(); ++i)
        EXPECT_FALSE(underlinedAt(view, i) || backgroundAt(view, i).isValid()) << i;

    // Errors that do not match the text mark nothing anywhere (never the first line) and stay listed.
    const struct {
        const char* text;
        int line, index;
        const char* symbol;
    } misses[] = {
        {"a\n  foo", 1, 2, "bar"}, {"a\n  foo", 5, 0, "a"}, {"a\n", 1, 0, "a"}, {"a\n  foo", 0, 3, "foo"},
        {"a\n  foo", 1, 9, "o"}, {"", 0, 0, "a"}, {"a\n  fo", 1, 2, "foo"},
    };
    for (const auto& m : misses) {
        EditorTextView v;
        v.setPlainText(m.text);
        v.setErrors({EditorTextError::createWithLineNumber(m.line, m.index, m.symbol, "e")});
        EXPECT_EQ(v.activeErrors().size(), 1) << m.text << " " << m.line;
        for (int i = 0; i < int(QString(m.text).size()); ++i)
            EXPECT_FALSE(underlinedAt(v, i) || backgroundAt(v, i).isValid()) << m.text << " " << m.line << " at " << i;
        // The rectangle is far larger than the view, so an empty answer cannot come from clipping.
        EXPECT_TRUE(v.errorAnnotationsInRect(QRectF(0, 0, 1e6, 1e6)).isEmpty());
        EXPECT_TRUE(v.errorToolTipRects().isEmpty());
    }
}

TEST(EditorTextView, TypingWithErrorsKeepsTheMarksOnTheirSymbols)
{
    EditorTextView view;
    view.setStyles({ifStyle()});
    view.setPlainText("if\n  foo");
    const auto error = EditorTextError::createWithLineNumber(1, 2, "foo", "undeclared");
    view.addError(error);
    // Position 8 is the end of the text, directly after "foo" at 5 to 7.
    placeCursor(view, 8);
    typeText(&view, "x");   // typed after the symbol, it would take its underline along
    EXPECT_EQ(view.toPlainText(), "if\n  foox");
    EXPECT_TRUE(underlinedAt(view, 7));
    EXPECT_FALSE(underlinedAt(view, 8));
    EXPECT_EQ(coloured(view, kRed), span(0, 2));
    // A second object with the same contents is passed on purpose: the error is found by equality,
    // not by pointer.
    view.removeError(EditorTextError::createWithLineNumber(1, 2, "foo", "undeclared"));
    EXPECT_TRUE(view.activeErrors().isEmpty());
    EXPECT_FALSE(underlinedAt(view, 5));
    EXPECT_FALSE(backgroundAt(view, 3).isValid());
}

TEST(EditorTextView, ReturnInsertsOneLineFeedAndAnEditIsOneUndoStep)
{
    EditorTextView view;
    view.setStyles({ifStyle()});
    view.setPlainText("  if x");
    QTextCursor c = view.textCursor();
    c.setPosition(5);
    c.setPosition(6, QTextCursor::KeepAnchor);   // "x" selected
    view.setTextCursor(c);
    pressKey(&view, Qt::Key_Return);
    EXPECT_EQ(view.toPlainText(), "  if \n");
    // Shift+Return in a plain QTextEdit inserts a line separator, which toPlainText() also turns
    // into a line feed. Only the raw text shows that both keys gave a paragraph separator.
    pressKey(&view, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(view.document()->toRawText(), QString("  if ") + QChar::ParagraphSeparator + QChar::ParagraphSeparator);
    // Undo walks back through colours and text, redo brings both again.
    view.setPlainText("x");
    placeCursor(view, 1);
    typeText(&view, " if");
    EXPECT_EQ(coloured(view, kRed), span(2, 2));
    // Three characters were typed, so three undos must be enough; if recolouring took undo steps
    // of its own, the text would not be back to "x" by then.
    for (int i = 0; i < 3 && view.toPlainText() != "x"; ++i)
        view.undo();
    EXPECT_EQ(view.toPlainText(), "x");
    while (view.document()->availableRedoSteps() > 0)
        view.redo();
    EXPECT_EQ(view.toPlainText(), "x if");
    EXPECT_EQ(coloured(view, kRed), span(2, 2));
}

TEST(EditorTextView, GutterWidthFollowsTheLineCount)
{
    EditorTextView view;
    view.resize(400, 300);
    const QFontMetricsF fm(view.font());
    // The gutter is as wide as a number of nines with as many digits as the line count, at least
    // two, plus 12, and never under 40. So 99 lines measure "99" and 100 lines measure "999".
    const auto expected = [&](const char* nines) { return std::max<qreal>(40, std::ceil(fm.horizontalAdvance(nines) + 12)); };
    const struct {
        int lines;
        const char* nines;
    } cases[] = {{0, "99"}, {9, "99"}, {99, "99"}, {100, "999"}, {1000, "9999"}};
    for (const auto& c : cases) {
        QStringList lines;
        for (int i = 0; i < c.lines; ++i)
            lines.append(QString::number(i));
        view.setPlainText(lines.join('\n'));
        EXPECT_EQ(view.lineNumberView()->ruleThickness(), expected(c.nines)) << c.lines;
        // The text area must start exactly where the gutter ends, so the margin has to follow each
        // change of width.
        EXPECT_EQ(view.viewport()->geometry().left() - view.contentsRect().left(),
                  int(std::ceil(view.lineNumberView()->ruleThickness())));
    }
    // These two make sure the table reaches both sides of the minimum: two digits fall under it,
    // three exceed it.
    EXPECT_EQ(expected("99"), 40);
    EXPECT_GT(expected("999"), 40);
    // A final line feed adds no line.
    view.setPlainText("1\n2\n3\n4\n5\n6\n7\n8\n9\n");
    EXPECT_EQ(view.lineNumberView()->countLines(), 9);
}

TEST(EditorTextView, GutterNumbersVisibleLinesOnceEach)
{
    EditorTextView view;
    view.resize(300, 200);
    view.show();
    QApplication::processEvents();
    const auto numbers = [&] {
        QList<int> n;
        for (const auto& [number, y] : view.lineNumberView()->visibleLineNumbers())
            n.append(number);
        return n;
    };
    EXPECT_EQ(numbers(), QList<int>{1});   // empty text
    // A line of one and a half widths of the view, in whatever font the machine gives the editor.
    const QFontMetricsF fm(view.document()->defaultFont());
    // With 20 characters to a line, 30 are inserted and wrap once. The lower bound of 2 keeps the
    // text at 3 characters or more, still longer than a line.
    const int perLine = std::max(2, int(view.viewport()->width() / fm.horizontalAdvance(QLatin1Char('w'))));
    view.setPlainText(QString(perLine * 3 / 2, 'w') + "\nb\n");
    QApplication::processEvents();
    ASSERT_GT(view.document()->firstBlock().layout()->lineCount(), 1);
    EXPECT_EQ(numbers(), (QList<int>{1, 2}));   // wrapped once, final empty line not counted
    QStringList lines;
    for (int i = 1; i <= 100; ++i)
        lines.append(QString::number(i));
    view.setPlainText(lines.join('\n'));
    QApplication::processEvents();
    const QList<int> top = numbers();
    ASSERT_FALSE(top.isEmpty());
    EXPECT_EQ(top.first(), 1);
    // Only lines in view may be listed; 100 lines do not fit into a height of 200.
    EXPECT_LT(top.size(), 30);
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    QApplication::processEvents();
    const QList<int> bottom = numbers();
    ASSERT_FALSE(bottom.isEmpty());
    EXPECT_EQ(bottom.last(), 100);
    EXPECT_GT(bottom.first(), 50);
    // Consecutive numbers show that no line is skipped or listed twice while scrolled.
    for (int i = 1; i < bottom.size(); ++i)
        EXPECT_EQ(bottom[i], bottom[i - 1] + 1);
}

TEST(EditorTextView, LabelsAreTruncatedByWidthAndNeedFiftyPoints)
{
    const QFontMetricsF fm(QFont("DejaVu Sans", 11));
    const QString text = "undeclared identifier in expression";
    EXPECT_EQ(EditorTextView::truncatedLabel(text, 1e4, fm), text);
    EXPECT_EQ(EditorTextView::truncatedLabel(text, 1, fm), "...");
    // Not even the dots fit into half a point, yet they are returned, also for an empty text.
    EXPECT_EQ(EditorTextView::truncatedLabel(QString(), 0.5, fm), "...");
    for (const qreal room : {60.0, 100.0, 150.0}) {
        const QString label = EditorTextView::truncatedLabel(text, room, fm);
        ASSERT_TRUE(label.endsWith("...")) << room;
        const QString prefix = label.chopped(3);
        EXPECT_TRUE(text.startsWith(prefix));
        EXPECT_LE(fm.horizontalAdvance(prefix), room - fm.horizontalAdvance("..."));
        // One more character would not fit beside the dots, which proves the prefix is the longest
        // possible.
        EXPECT_GT(fm.horizontalAdvance(text.left(prefix.size() + 1)), room - fm.horizontalAdvance("..."));
    }

    EditorTextView view;
    view.resize(420, 200);
    view.show();
    view.setPlainText("x = y");
    // A message of 200 characters cannot fit beside the text, so the label must be cut, while the
    // tool tip below keeps it whole.
    view.setErrors({EditorTextError::createWithLineNumber(0, 4, "y", QString(200, 'm'))});
    QApplication::processEvents();
    const QRectF all(0, 0, 1e4, 1e4);
    auto annotations = view.errorAnnotationsInRect(all);
    ASSERT_EQ(annotations.size(), 1);
    EXPECT_EQ(annotations[0].marker.size(), 8);
    EXPECT_TRUE(annotations[0].label.endsWith("..."));
    EXPECT_LE(annotations[0].labelRect.right(), view.viewport()->width());
    const auto tips = view.errorToolTipRects();
    ASSERT_EQ(tips.size(), 1);
    EXPECT_EQ(EditorTextView::stringForToolTip(tips[0].second.get()), QString(200, 'm'));
    EXPECT_TRUE(view.errorAnnotationsInRect(QRectF(0, 150, 10, 10)).isEmpty());   // outside the line

    // Lengthen the line until less than 50 points are left: the marker stays, the label goes.
    QString line = "x = y";
    bool sawNoLabel = false;
    // Each pass adds one "z" after the "y". The error still matches, since its symbol is compared
    // at its position and need not be a whole word. A wrapped line ends the test through the
    // assertion, so the loop cannot run on.
    while (!sawNoLabel) {
        line += 'z';
        view.setPlainText(line);
        view.setErrors({EditorTextError::createWithLineNumber(0, 4, "y", "e")});
        QApplication::processEvents();
        ASSERT_EQ(view.document()->firstBlock().layout()->lineCount(), 1) << "wrapped before the room ran out";
        annotations = view.errorAnnotationsInRect(all);
        ASSERT_EQ(annotations.size(), 1);
        const qreal xt = annotations[0].marker.boundingRect().right() + 4;
        // The room is what remains right of the marker after a gap of 4, a padding of 8 and the
        // document margin. With a viewport 360 wide, xt at 300 and a margin of 4 it is 48, so
        // there is no label.
        const qreal room = view.viewport()->width() - xt - 8 - view.document()->documentMargin();
        EXPECT_EQ(annotations[0].labelRect.isEmpty(), room < 50) << room;
        sawNoLabel = annotations[0].labelRect.isEmpty();
    }
}

TEST(EditorTextView, GutterAndDefaultColoursAreKept)
{
    EditorTextView view;
    EXPECT_EQ(view.gutterBGColor(), QColor(Qt::white));
    EXPECT_EQ(view.gutterTextColor(), QColor(Qt::black));
    view.setGutterBGColor(Qt::darkGray);
    view.setGutterTextColor(Qt::green);
    EXPECT_EQ(view.gutterBGColor(), QColor(Qt::darkGray));
    view.resize(200, 100);
    const QImage gutter = view.lineNumberView()->grab().toImage();
    // The sample lies 3 pixels above the bottom, clear of the first line's number, and shows the
    // background; the last column shows the edge drawn in the text colour.
    EXPECT_EQ(gutter.pixelColor(5, gutter.height() - 3), QColor(Qt::darkGray));
    EXPECT_EQ(gutter.pixelColor(gutter.width() - 1, gutter.height() - 3), QColor(Qt::green));
    // The default colour reaches what is typed into an empty text.
    view.setDefaultTextColor(kBlue);
    // An empty text has no characters to carry the colour, so the typed ones must get it on
    // arrival.
    typeText(&view, "ab");
    EXPECT_EQ(coloured(view, kBlue), span(0, 2));
    EXPECT_EQ(view.font().pointSizeF(), 12);
    // Where Menlo is not the family in use, the view must have fallen back to the system's
    // fixed-width font.
    if (view.font().family() != "Menlo") {
        EXPECT_EQ(view.font().family(), QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
    }
}
