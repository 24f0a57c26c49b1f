/*
 * Checks the parser mostly through tables of cases, each run on a parser of its own, so no
 * position or mode leaks from one row to the next. Finder rows call a const finder through a
 * member pointer and compare the returned range, while stepping rows record the current piece
 * after the text is set and again after each parseBy. The remaining tests follow state that lasts
 * between calls: re-fitting a range, replacing the text, the direction flag, very long input, and
 * one thread reading while another steps.
 */
#include "ui/builder/models/PLStringParser.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <thread>
#include <vector>

namespace {
// The largest index a caller can pass. Adding to it before clamping would overflow a signed
// number, so rows using it also check that finders limit the index first.
constexpr qint64 kMax = std::numeric_limits<qint64>::max();
// 33 code units. The words start at 0, 8, 13, 17, 24 and 29, the full stop is at 22, and the
// exclamation mark is at 32, the last index. The numbers in the tables below depend on this
// layout, so changing the text means recounting them.
const QString kText = QStringLiteral("Default text and words. What fun!");

using Finder = PLStringRange (PLStringParser::*)(qint64) const;

// A finder's expected piece: where it starts and the text it covers.
struct FinderCase {
    // Used for the failure message alone; the call goes through the pointer in the next field.
    const char* finder;
    Finder find;
    QString text;
    qint64 index;
    qint64 location;
    // Gives the expected length as well as the text, so an empty piece stands for a range of
    // length 0.
    QString piece;
};

// The parser stays in its default character mode, so word, sentence and line finders are shown to
// work whatever the parse mode is.
void expectFinderCases(const std::vector<FinderCase>& cases)
{
    for (const auto& c : cases) {
        PLStringParser parser;
        parser.setOriginalString(c.text);
        const PLStringRange r = (parser.*c.find)(c.index);
        SCOPED_TRACE(::testing::Message() << c.finder << "(" << c.index << ") in \"" << c.text.toStdString() << "\"");
        EXPECT_EQ(r.location, c.location);
        // Needed beside the text comparison, because mid() cuts a length that runs past the end: a
        // wrong range of (29, 100) in kText would still yield "fun!".
        EXPECT_EQ(r.length, c.piece.size());
        EXPECT_EQ(c.text.mid(r.location, r.length), c.piece);
    }
}

// Fills the first two fields of a FinderCase from one name, so the name in the message cannot
// differ from the finder called.
#define FINDER(name) #name, &PLStringParser::name

// Sets the modes and the text, then takes the steps; the current piece after each.
QStringList stepThrough(qint64 parseMode, qint64 loopMode, const QString& text, const std::vector<qint64>& steps)
{
    PLStringParser parser;
    // The modes go in before the text, so the first recorded piece is already fitted to the mode
    // under test. The result holds one entry more than there are steps.
    parser.setParseMode(parseMode);
    parser.setLoopMode(loopMode);
    parser.setOriginalString(text);
    QStringList pieces{parser.currentString()};
    for (qint64 n : steps) {
        parser.parseBy(n);
        pieces << parser.currentString();
    }
    return pieces;
}
} // namespace

// An index in a gap resolves backwards for findWordAround and findPrevWord, and forwards for
// findNextWord: at 7 in kText the first gives "Default" and the last gives "text". Indexes outside
// the text are pulled to its nearest end, so -5 gives the first word and 100 the last. Empty text
// gives (0, 0).
TEST(PLStringParser, WordFinders)
{
    // "ab" is at 2 and "cd" at 7, with gaps of two, three and two spaces around them, so index 5
    // lies inside the middle gap.
    const QString spaced = QStringLiteral("  ab   cd  ");
    // The marks at 2, 3 and 4 follow one another: the plain finder takes the first of them, and
    // the padded one takes all three and the space, ending at 6.
    const QString marks = QStringLiteral("Hi!!, you?");
    // The emoji takes two code units, 15 and 16, so index 16 falls in the middle of a character
    // and the word must still start at 15.
    const QString accents = QStringLiteral("café naïve 日本語 😀x");
    expectFinderCases({
        {FINDER(findWordAround), kText, 0, 0, "Default"},
        {FINDER(findWordAround), kText, 7, 0, "Default"},   // on the space after it
        {FINDER(findWordAround), kText, 22, 17, "words."},   // one trailing mark belongs to the word
        {FINDER(findWordAround), kText, 23, 17, "words."},
        {FINDER(findWordAround), kText, -5, 0, "Default"},
        {FINDER(findWordAround), kText, 33, 29, "fun!"},
        {FINDER(findWordAround), kText, kMax, 29, "fun!"},
        {FINDER(findWordAround), spaced, 5, 2, "ab"},
        {FINDER(findWordAround), spaced, 10, 7, "cd"},
        {FINDER(findWordAround), spaced, 0, 0, " "},   // no word before: the first character
        {FINDER(findWordAround), "   ", 1, 0, " "},
        {FINDER(findWordAround), marks, 0, 0, "Hi!"},
        {FINDER(findWordAround), marks, 3, 0, "Hi!"},
        {FINDER(findWordAround), marks, 9, 6, "you?"},
        {FINDER(findWordAround), accents, 3, 0, "café"},
        {FINDER(findWordAround), accents, 12, 11, "日本語"},
        {FINDER(findWordAround), accents, 16, 15, "😀x"},   // from the low surrogate: the pair stays whole
        {FINDER(findWordAround), "日本語。次", 2, 0, "日本語。次"},   // only ASCII marks delimit
        {FINDER(findWordAround), QStringLiteral("a\u00A0b"), 0, 0, QStringLiteral("a\u00A0b")},
        {FINDER(findWordAround), "a", 0, 0, "a"},
        {FINDER(findWordAround), "", 0, 0, ""},
        {FINDER(findWordAround), QString(), 3, 0, ""},

        {FINDER(findWordWithPaddingAround), kText, 0, 0, "Default "},
        {FINDER(findWordWithPaddingAround), kText, 17, 17, "words. "},
        {FINDER(findWordWithPaddingAround), kText, 32, 29, "fun!"},
        {FINDER(findWordWithPaddingAround), kText, kMax, 29, "fun!"},
        {FINDER(findWordWithPaddingAround), spaced, 2, 2, "ab   "},
        {FINDER(findWordWithPaddingAround), spaced, 8, 7, "cd  "},
        {FINDER(findWordWithPaddingAround), "a\r\n\r\nb", 0, 0, "a\r\n\r\n"},
        {FINDER(findWordWithPaddingAround), marks, 0, 0, "Hi!!, "},
        {FINDER(findWordWithPaddingAround), accents, 0, 0, "café "},
        {FINDER(findWordWithPaddingAround), "", -1, 0, ""},

        {FINDER(findPrevWord), kText, 28, 24, "What"},
        {FINDER(findPrevWord), kText, 23, 17, "words."},
        {FINDER(findPrevWord), kText, 1, 0, "Default"},
        {FINDER(findPrevWord), kText, -3, 0, "Default"},
        {FINDER(findPrevWord), kText, 40, 29, "fun!"},
        {FINDER(findPrevWord), "a  b", 2, 0, "a"},
        {FINDER(findPrevWord), "ab   cd", 4, 0, "ab"},
        {FINDER(findPrevWord), "", 5, 0, ""},

        {FINDER(findNextWord), kText, 7, 8, "text"},
        {FINDER(findNextWord), kText, 22, 24, "What"},
        {FINDER(findNextWord), kText, -1, 0, "Default"},
        {FINDER(findNextWord), kText, 100, 29, "fun!"},
        {FINDER(findNextWord), "ab   cd", 2, 5, "cd"},
        {FINDER(findNextWord), "ab   ", 2, 0, "ab"},   // only spaces ahead: back to the last word
        {FINDER(findNextWord), "", 0, 0, ""},
    });
}

// A sentence piece runs up to the start of the next sentence, so it includes its end marks and the
// white space after them, but not white space before its first word. An index on the end mark or
// on the space after it already counts as the next sentence for findSentenceAround.
TEST(PLStringParser, SentenceFinders)
{
    // 24 code units with the closing space, which is why the second sentence starts at 24.
    const QString first = QStringLiteral("Default text and words. ");
    const QString clauses = QStringLiteral("Well, yes: no. Ok");
    const QString french = QStringLiteral("Ça va? Très bien.");
    // Past the last end mark the result is empty, and its location can lie beyond the text: index
    // 33 in kText gives location 34 although the length is 33. Code using such a range must look
    // at the length before reading a character there.
    expectFinderCases({
        {FINDER(findSentenceAround), kText, 0, 0, first},
        {FINDER(findSentenceAround), kText, 10, 0, first},
        {FINDER(findSentenceAround), kText, 22, 24, "What fun!"},   // on a sentence end: the next one
        {FINDER(findSentenceAround), kText, 23, 24, "What fun!"},
        {FINDER(findSentenceAround), kText, 32, 33, ""},   // the last end has nothing after it
        {FINDER(findSentenceAround), kText, 33, 34, ""},
        {FINDER(findSentenceAround), kText, kMax, 34, ""},
        {FINDER(findSentenceAround), kText, -7, 0, first},
        {FINDER(findSentenceAround), clauses, 8, 0, "Well, yes: no. "},   // commas and colons do not end
        {FINDER(findSentenceAround), clauses, 16, 15, "Ok"},
        {FINDER(findSentenceAround), "Hey?! \r\nYou", 0, 0, "Hey?! \r\n"},
        {FINDER(findSentenceAround), "Hey?! \r\nYou", 9, 8, "You"},
        {FINDER(findSentenceAround), "  Hi. Yo", 0, 2, "Hi. "},
        {FINDER(findSentenceAround), french, 9, 7, "Très bien."},
        {FINDER(findSentenceAround), "一。二", 0, 0, "一。二"},
        {FINDER(findSentenceAround), "a", 0, 0, "a"},
        {FINDER(findSentenceAround), "", 0, 0, ""},

        {FINDER(findPrevSentence), kText, 23, 0, first},
        {FINDER(findPrevSentence), kText, 32, 24, "What fun!"},
        {FINDER(findPrevSentence), kText, 1, 0, first},
        {FINDER(findPrevSentence), kText, 50, 34, ""},
        {FINDER(findPrevSentence), "A. B", 2, 3, "B"},   // the walk back stops at index 2

        {FINDER(findNextSentence), kText, 22, 24, "What fun!"},
        {FINDER(findNextSentence), kText, 23, 24, "What fun!"},
        {FINDER(findNextSentence), kText, 32, 24, "What fun!"},   // the last index: the last sentence
        {FINDER(findNextSentence), kText, 100, 34, ""},
        {FINDER(findNextSentence), "a", 0, 0, "a"},
    });
}

// These finders return (0, 1) for empty text, where findWordAround and findSentenceAround return
// (0, 0). The range therefore covers a character that does not exist. The shared table cannot
// express this, since it takes the expected length from the piece.
TEST(PLStringParser, SentenceAndLineFindersInNoTextGiveOneCharacter)
{
    // A null string and an empty one are different values in Qt, so both are tried.
    for (const QString& text : {QString(), QString("")}) {
        PLStringParser parser;
        parser.setOriginalString(text);
        for (Finder find : {&PLStringParser::findPrevSentence, &PLStringParser::findNextSentence,
                            &PLStringParser::findLineAround, &PLStringParser::findPrevLine,
                            &PLStringParser::findNextLine}) {
            const PLStringRange r = (parser.*find)(0);
            EXPECT_EQ(r.location, 0);
            EXPECT_EQ(r.length, 1);
        }
    }
}

TEST(PLStringParser, LineFinders)
{
    // Every terminator the line rule knows, CR LF as one, and two empty lines.
    const QString lines = QStringLiteral("one\ntwo\r\nthree\rfour\u2028five\u0085six\u2029\n\nend");
    // The emoji fills 6 and 7 and the line feed is at 8, so index 7 is the second half of a pair
    // and the second line starts at 9.
    const QString accents = QStringLiteral("naïve 😀\nœuvre");
    // A terminator belongs to the line it ends. In "two\r\n" the text is at 4 to 6 and the
    // terminator at 7 and 8, and both of those give (4, 3). On an empty line the range has length
    // 0 and sits on the terminator itself, as at 29 and 30.
    std::vector<FinderCase> cases = {
        {FINDER(findLineAround), lines, 0, 0, "one"},
        {FINDER(findLineAround), lines, 3, 0, "one"},   // on its terminator
        {FINDER(findLineAround), lines, 4, 4, "two"},
        {FINDER(findLineAround), lines, 7, 4, "two"},
        {FINDER(findLineAround), lines, 8, 4, "two"},   // the LF of CR LF
        {FINDER(findLineAround), lines, 9, 9, "three"},
        {FINDER(findLineAround), lines, 14, 9, "three"},
        {FINDER(findLineAround), lines, 19, 15, "four"},
        {FINDER(findLineAround), lines, 24, 20, "five"},
        {FINDER(findLineAround), lines, 28, 25, "six"},
        {FINDER(findLineAround), lines, 29, 29, ""},
        {FINDER(findLineAround), lines, 30, 30, ""},
        {FINDER(findLineAround), lines, 32, 31, "end"},
        {FINDER(findLineAround), lines, 33, 31, "end"},
        {FINDER(findLineAround), "\r\n", 1, 0, ""},
        {FINDER(findLineAround), "ab", 1, 0, "ab"},
        {FINDER(findLineAround), accents, 7, 0, "naïve 😀"},
        {FINDER(findLineAround), accents, 9, 9, "œuvre"},
        // Outside the text: the first character.
        {FINDER(findLineAround), lines, -1, 0, "o"},
        {FINDER(findLineAround), lines, 34, 0, "o"},
        {FINDER(findLineAround), lines, kMax, 0, "o"},
    };
    // Walks a copy, because push_back on the vector being iterated may reallocate it and
    // invalidate the loop's iterators. Both other finders must agree with findLineAround on each
    // row.
    for (const auto& c : std::vector<FinderCase>(cases)) {
        cases.push_back({"findPrevLine", &PLStringParser::findPrevLine, c.text, c.index, c.location, c.piece});
        cases.push_back({"findNextLine", &PLStringParser::findNextLine, c.text, c.index, c.location, c.piece});
    }
    expectFinderCases(cases);
}

// With NoLoop a step past an end still makes the piece again: one step back from "Default " stays
// on that word but drops its padding. A terminator at the very end of the text opens no further
// line, so stepping on from "b" in "a\nb\n" stays on "b".
TEST(PLStringParser, Stepping)
{
    using P = PLStringParser;
    // Unlike words, sentences keep their trailing space when stepped to, so the same string is
    // expected before and after stepping.
    const QString first = QStringLiteral("Default text and words. ");
    const struct {
        qint64 parseMode;
        qint64 loopMode;
        QString text;
        // Each number is one parseBy call, so {3, -2} in word mode goes from "Default " over two
        // words to "words." and then back over "and" to "text".
        std::vector<qint64> steps;
        QStringList pieces;   // after the text is set, then after each step
    } cases[] = {
        // Stepped words carry no padding; the piece made without a step does.
        {P::ParseByWord, P::Loop, kText, {1, 1, 1, 1, 1, 1, 1},
         {"Default ", "text", "and", "words.", "What", "fun!", "Default", "text"}},
        {P::ParseByWord, P::Loop, kText, {-1, -1, -1, -1, -1, -1, -1},
         {"Default ", "fun!", "What", "words.", "and", "text", "Default", "fun!"}},
        {P::ParseByWord, P::NoLoop, kText, {1, 1, 1, 1, 1, 1, 1},
         {"Default ", "text", "and", "words.", "What", "fun!", "fun!", "fun!"}},
        {P::ParseByWord, P::NoLoop, kText, {-1, -1}, {"Default ", "Default", "Default"}},
        {P::ParseByWord, P::Loop, kText, {3, -2}, {"Default ", "words.", "text"}},
        {P::ParseByWord, P::Loop, "ab  cd", {1, 1, 1, -1, -1}, {"ab  ", "cd", "ab", "cd", "ab", "cd"}},
        {P::ParseByWord, P::Loop, "   ", {1, 1}, {"   ", " ", " "}},
        {P::ParseByWord, P::Loop, QStringLiteral("Ça va? Très bien 😀!"), {1, 1, 1, 1, 1},
         {"Ça ", "va?", "Très", "bien", "😀!", "Ça"}},
        {P::ParseBySentence, P::Loop, kText, {1, 1, 1, -1, -1},
         {first, "What fun!", first, "What fun!", first, "What fun!"}},
        {P::ParseBySentence, P::NoLoop, kText, {1, 1, -1, -1}, {first, "What fun!", "What fun!", first, first}},
        {P::ParseBySentence, P::Loop, "?!.", {1, -1}, {" ", " ", " "}},   // no sentence at all
        {P::ParseByCharacter, P::NoLoop, "abc", {-1, 1, 1, 1}, {"a", "a", "b", "c", "c"}},
        {P::ParseByCharacter, P::Loop, "abc", {-1, 1, 1}, {"a", "c", "a", "b"}},
        // Empty lines give a single space; CR LF is one terminator both ways.
        {P::ParseByLine, P::Loop, "one\r\ntwo\n\nthree", {1, 1, 1, 1, -1, -1, -1, -1},
         {"one", "two", " ", "three", "one", "three", " ", "two", "one"}},
        {P::ParseByLine, P::NoLoop, "a\nb\n", {1, 1, -1, -1}, {"a", "b", "b", "a", "a"}},
        {P::ParseByLine, P::NoLoop, QStringLiteral("über\u2028naïve"), {1, 1}, {"über", "naïve", "naïve"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << c.parseMode << " loop " << c.loopMode << " in \""
                                          << c.text.toStdString() << "\"");
        EXPECT_EQ(stepThrough(c.parseMode, c.loopMode, c.text, c.steps), c.pieces);
    }
}

TEST(PLStringParser, SettingARangeRefitsAndClampsIt)
{
    using P = PLStringParser;
    // The setter takes any number, and with one outside the enum the range is limited to the text
    // but not moved to a piece. At 30 only three characters remain, so (30, 10) becomes (30, 3),
    // and a negative length stretches to the end: (3, -4) becomes (3, 30).
    const qint64 otherMode = 7;   // keeps the range as given
    const struct {
        qint64 parseMode;
        PLStringRange in;
        PLStringRange out;
        QString piece;
    } cases[] = {
        {P::ParseByCharacter, {5, 0}, {5, 1}, "l"},   // length 0 is taken as 1
        {P::ParseByCharacter, {100, 1}, {32, 1}, "!"},
        {P::ParseByCharacter, {kMax, 0}, {0, 1}, "D"},   // the not-found marker
        {P::ParseByCharacter, {-1, 0}, {0, 1}, "D"},
        {P::ParseByWord, {9, 0}, {8, 5}, "text "},
        {P::ParseByWord, {100, 1}, {29, 4}, "fun!"},
        {P::ParseBySentence, {25, 3}, {24, 9}, "What fun!"},
        {otherMode, {30, 10}, {30, 3}, "un!"},
        {otherMode, {40, 2}, {32, 1}, "!"},
        {otherMode, {33, 5}, {33, 0}, " "},   // nothing left: a single space
        {otherMode, {3, -4}, {3, 30}, kText.mid(3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << c.parseMode << " range " << c.in.location << ", "
                                          << c.in.length);
        PLStringParser parser;
        parser.setOriginalString(kText);
        parser.setParseMode(c.parseMode);
        // Comes last because setting the text or the mode re-fits the current range too, and would
        // change the one under test.
        parser.setCurrentRange(c.in);
        EXPECT_EQ(parser.currentRange().location, c.out.location);
        EXPECT_EQ(parser.currentRange().length, c.out.length);
        // The range alone does not tell the piece: (33, 0) has no characters, yet the current
        // string is a single space.
        EXPECT_EQ(parser.currentString(), c.piece);
    }
}

// A kept location is re-fitted in the new text, so it can move to the start of the word it falls
// in.
TEST(PLStringParser, NewTextKeepsTheLocationInsideIt)
{
    PLStringParser parser;
    EXPECT_EQ(parser.parseMode(), PLStringParser::ParseByCharacter);
    EXPECT_EQ(parser.loopMode(), PLStringParser::Loop);
    parser.setParseMode(PLStringParser::ParseByWord);
    EXPECT_TRUE(parser.currentString().isNull());   // no piece before any text

    parser.setOriginalString(kText);
    parser.parseBy(3);
    ASSERT_EQ(parser.currentString(), "words.");
    // The location was 17, which falls inside "more" here, so the piece starts at 15 and, made
    // without a step, carries its padding.
    parser.setOriginalString("Short text and more words");
    EXPECT_EQ(parser.currentString(), "more ");
    EXPECT_EQ(parser.currentRange().location, 15);

    parser.setOriginalString("ab cd");   // location 15 is past it
    EXPECT_EQ(parser.currentString(), "ab ");

    for (const QString& none : {QString(""), QString()}) {
        parser.setOriginalString(none);
        // The text comes back null or empty just as it was given.
        EXPECT_EQ(parser.originalString().isNull(), none.isNull());
        EXPECT_EQ(parser.currentString(), "ab ");   // the last piece stays
        // With no text the range returns to its start value while the string keeps the old piece,
        // so the two no longer describe the same thing.
        EXPECT_EQ(parser.currentRange().location, 0);
        EXPECT_EQ(parser.currentRange().length, 1);
        parser.parseBy(1);
        EXPECT_EQ(parser.currentString(), "ab ");
    }
}

TEST(PLStringParser, PlayingForwardsFollowsHowAnEndWasMet)
{
    PLStringParser parser;
    parser.setOriginalString("ab");
    // Looping is the default, so the step back from "a" lands on "b". That leaves the parser at
    // the end, where the forward step below is held at once.
    parser.parseBy(-1);   // wraps
    EXPECT_FALSE(parser.playingFwd());
    parser.setLoopMode(PLStringParser::NoLoop);
    parser.parseBy(1);   // held at the end
    EXPECT_TRUE(parser.playingFwd());
}

// Large inputs show that big step counts, long pieces and long gaps all give exact results.
TEST(PLStringParser, VeryLongTexts)
{
    QStringList words;
    for (int i = 0; i < 20000; ++i)
        words << QStringLiteral("w%1").arg(i);
    PLStringParser parser;
    parser.setParseMode(PLStringParser::ParseByWord);
    parser.setOriginalString(words.join(' '));
    // The last word is 19999 steps from the first, so one more step wraps to "w0".
    parser.parseBy(20000);   // one past the last: back to the first
    EXPECT_EQ(parser.currentString(), "w0");
    parser.setLoopMode(PLStringParser::NoLoop);
    // Five steps more than needed, which without looping are held at the last word.
    parser.parseBy(19999 + 5);
    EXPECT_EQ(parser.currentString(), "w19999");
    // Counts back from the last word: 19999 - 10000 = 9999.
    parser.parseBy(-10000);
    EXPECT_EQ(parser.currentString(), "w9999");
    parser.parseBy(-30000);   // past the start
    EXPECT_EQ(parser.currentString(), "w0");

    // One word, one sentence and one line of 300000 characters; a long run of spaces between two words.
    const QString run(300000, QChar(u'é'));
    parser.setOriginalString(run);
    // Starting in the middle makes each finder cover 150000 characters in both directions.
    for (Finder find : {&PLStringParser::findWordAround, &PLStringParser::findSentenceAround,
                        &PLStringParser::findLineAround}) {
        const PLStringRange r = (parser.*find)(150000);
        EXPECT_EQ(r.location, 0);
        EXPECT_EQ(r.length, run.size());
    }
    parser.setLoopMode(PLStringParser::Loop);
    parser.setOriginalString("a" + QString(100000, ' ') + "b");
    // Fixes the start on "a", whatever location was carried over from the earlier text.
    parser.setCurrentRange({0, 1});
    // One step must cross the whole gap of 100000 spaces, and the step back must cross it again.
    parser.parseBy(1);
    EXPECT_EQ(parser.currentString(), "b");
    parser.parseBy(-1);
    EXPECT_EQ(parser.currentString(), "a");
}

TEST(PLStringParser, CurrentPieceReadsWholeWhileStepping)
{
    PLStringParser parser;
    parser.setParseMode(PLStringParser::ParseByWord);
    parser.setOriginalString("alpha beta gamma");
    // The padded "alpha " comes from setting the text, and the reader may see it before the first
    // step. Later pieces have no padding, so a string outside this list would be a mix of two
    // pieces.
    const QStringList valid = {"alpha ", "alpha", "beta", "gamma"};
    // Both are shared between the threads and so are atomic. The reader just counts, and the check
    // is made on the test's own thread after the join.
    std::atomic<bool> done{false};
    std::atomic<int> bad{0};
    std::thread reader([&] {
        while (!done.load())
            if (!valid.contains(parser.currentString()))
                ++bad;
    });
    // Looping keeps the piece changing through all the steps; without it the parser would stay on
    // "gamma" after two.
    for (int i = 0; i < 20000; ++i)
        parser.parseBy(1);
    // Must be set before the join, or the reader would loop on and the join would not return. The
    // join in turn keeps the parser alive for as long as it is read.
    done = true;
    reader.join();
    EXPECT_EQ(bad.load(), 0);
}
