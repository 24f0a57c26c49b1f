/*
 * Checks the two value types behind the editor, the word style and the text error, through their
 * static factories. A factory returns null for input it refuses and logs one line naming the
 * reason, while negative error positions are corrected and logged instead. The log is captured
 * around each call, so the texts of these lines are part of what is tested. Equality, hash and
 * description are then checked on objects that were accepted.
 */
#include "ui/controls/editor/EditorTextError.h"
#include "ui/controls/editor/EditorTextStyle.h"
#include "platform/testing/PLLogCapture.h"

#include <gtest/gtest.h>

TEST(EditorTextStyle, RefusesWhatCannotColourAnythingWithTheLogLine)
{
    // Each row is a refused call and the line it must log. The null QString and the empty one are
    // separate rows because Qt tells them apart, yet both must be refused alike.
    const struct {
        QString name;
        QVariantList words;
        const char* line;
    } cases[] = {
        {"", {"if"}, "Err: EditorTextStyle: name cannot be nil or empty"},
        {QString(), {"if"}, "Err: EditorTextStyle: name cannot be nil or empty"},
        {"Kw", {}, "Err: EditorTextStyle: words array cannot be nil or empty"},
        {"Kw", {"if", 3}, "ERR: EditorTextStyle: words array must contain only NSString objects"},
        {"Kw", {"if", ""}, "ERR: EditorTextStyle: words array cannot contain empty strings"},
        // The first failure in the order of the checks is the one reported.
        {"", {}, "Err: EditorTextStyle: name cannot be nil or empty"},
        {"Kw", {"", 3}, "ERR: EditorTextStyle: words array must contain only NSString objects"},
    };
    for (const auto& c : cases) {
        // Made anew for each row, so that the total below counts the lines of one call only.
        PLLogCapture log;
        EXPECT_EQ(EditorTextStyle::createWithName(c.name, c.words, Qt::red, QColor()), nullptr) << c.line;
        EXPECT_TRUE(log.hasLine(c.line)) << c.line;
        // Exactly one line shows that the checks stop at the first failure: the row with both an
        // empty name and no words would otherwise log two.
        EXPECT_EQ(log.total(), 1) << c.line;
    }
}

TEST(EditorTextStyle, EqualByNameWordsInOrderAndColours)
{
    const auto a = EditorTextStyle::createWithName("Kw", QStringList{"if", "else"}, Qt::red, QColor());
    ASSERT_TRUE(a);
    // Copied by value, so equality cannot rest on both sides being the same object.
    const EditorTextStyle copy = *a;
    EXPECT_TRUE(copy.isEqualToStyle(*a));
    EXPECT_EQ(copy.hash(), a->hash());
    // The same words in reverse order make a different style.
    EXPECT_FALSE(a->isEqualToStyle(*EditorTextStyle::createWithName("Kw", QStringList{"else", "if"}, Qt::red, QColor())));
    EXPECT_FALSE(a->isEqualToStyle(*EditorTextStyle::createWithName("Kw", QStringList{"if", "else"}, Qt::red, Qt::black)));
    EXPECT_FALSE(a->isEqualToStyle(*EditorTextStyle::createWithName("K", QStringList{"if", "else"}, Qt::red, QColor())));
    // The address differs from run to run, so only the text around it is compared.
    EXPECT_TRUE(a->description().startsWith("<EditorTextStyle: 0x"));
    EXPECT_TRUE(a->description().endsWith("; name=Kw;>"));
}

TEST(EditorTextError, NegativePositionsBecomeZeroEmptyTextsAreRefused)
{
    {
        PLLogCapture log;
        const auto e = EditorTextError::createWithLineNumber(-3, -1, "foo", "bad");
        ASSERT_TRUE(e);
        EXPECT_EQ(e->lineNumber(), 0);
        EXPECT_EQ(e->characterIndex(), 0);
        // The message carries the value passed in, -3, not the 0 that is kept.
        EXPECT_TRUE(log.hasLine("Warning: EditorTextError lineNumber should be >= 0, got -3. Setting to 0."));
        EXPECT_TRUE(log.hasLine("Warning: EditorTextError characterIndex should be >= 0, got -1. Setting to 0."));
    }
    const struct {
        QString symbol, description;
        const char* line;
    } refused[] = {
        {"", "bad", "Error: EditorTextError symbol must not be nil or empty"},
        {QString(), "bad", "Error: EditorTextError symbol must not be nil or empty"},
        {"foo", "", "Error: EditorTextError errorDescription must not be nil or empty"},
    };
    for (const auto& c : refused) {
        PLLogCapture log;
        EXPECT_EQ(EditorTextError::createWithLineNumber(1, 2, c.symbol, c.description), nullptr) << c.line;
        EXPECT_TRUE(log.hasLine(c.line)) << c.line;
    }
}

TEST(EditorTextError, EqualByAllFourFieldsHashedAsSpecifiedDescribed)
{
    const auto e = EditorTextError::createWithLineNumber(1, 2, "foo", "undeclared");
    const auto same = EditorTextError::createWithLineNumber(1, 2, "foo", "undeclared");
    EXPECT_TRUE(e->isEqual(*same));
    EXPECT_EQ(e->hash(), same->hash());
    // Each comparison changes a single field, here the character index from 2 to 3, so a match
    // could only come from ignoring that field.
    EXPECT_FALSE(e->isEqual(*EditorTextError::createWithLineNumber(1, 3, "foo", "undeclared")));
    EXPECT_FALSE(e->isEqual(*EditorTextError::createWithLineNumber(1, 2, "foo", "other")));
    const std::uint64_t h = ((1u * 31u + 2u) * 31u + std::uint64_t(qHash(QString("foo")))) * 31u
                            + std::uint64_t(qHash(QString("undeclared")));
    EXPECT_EQ(e->hash(), h);
    EXPECT_EQ(e->description(), "<EditorTextError: line=1, char=2, symbol='foo', error='undeclared'>");
}
