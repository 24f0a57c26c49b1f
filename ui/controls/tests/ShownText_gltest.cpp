// Titles the themed views show whole: the wrapping of clip titles, and buttons, pop-ups and tab
// titles sized so a layout never squeezes their text (and the pop-up's elision where it must).
#include "tests/FakeItems.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/PLNSTabView.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/controls/ShownText.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

const QChar kEllipsis(0x2026);

// Every line holds whole words of the title, or one word elided on its own line when the room is
// narrower than that word, or the shortened rest on the last line.
TEST(ShownTextTest, TitlesWrapBetweenWordsIntoTwoLinesAndElideOnlyAWordTooLongForALine)
{
    const QFontMetricsF fm(QApplication::font());
    const double counter = fm.horizontalAdvance(QStringLiteral("Counter"));
    const double hap = fm.horizontalAdvance(QStringLiteral("Hap"));
    const QString cou = fm.elidedText(QStringLiteral("Counter"), Qt::ElideMiddle, counter - 4);
    struct Case {
        const char* what;
        QString text;
        double width;
        QStringList lines;
    };
    const Case cases[] = {
        {"fits in one", QStringLiteral("Hap"), counter, {QStringLiteral("Hap")}},
        {"breaks at the space", QStringLiteral("Counter H.264"), counter + 2, {QStringLiteral("Counter"), QStringLiteral("H.264")}},
        {"names alike stay apart", QStringLiteral("Counter Hap"), counter + 2, {QStringLiteral("Counter"), QStringLiteral("Hap")}},
        // Narrower than "Counter": the word is elided, never broken into "Counte" and "r H.264".
        {"a word wider than the room", QStringLiteral("Counter Hap"), counter - 4, {cou, QStringLiteral("Hap")}},
        {"words share a line where they fit", QStringLiteral("Hap Hap Counter"), hap * 2 + fm.horizontalAdvance(QLatin1Char(' ')) + 1,
         {QStringLiteral("Hap Hap"), QStringLiteral("Counter")}},
        {"the rest shortened at a word", QStringLiteral("Counter Hap Counter Counter"), counter + hap + fm.horizontalAdvance(QStringLiteral(" \u2026")) + 2,
         {QStringLiteral("Counter Hap"), QStringLiteral("Counter") + kEllipsis}},
        {"empty", QString(), counter, {QString()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QStringList lines = ShownText::wrapped(c.text, fm, c.width, 2);
        EXPECT_EQ(lines, c.lines);
        for (const QString& line : lines)
            EXPECT_LE(fm.horizontalAdvance(line), c.width) << qPrintable(line);
    }
}

TEST(ShownTextTest, ShortenedTextsEndAtAWord)
{
    const QFontMetricsF fm(QApplication::font());
    const QString title = QStringLiteral("Remove From Favorite");
    const double whole = fm.horizontalAdvance(title);
    EXPECT_EQ(ShownText::shortened(title, fm, whole), title);
    EXPECT_EQ(ShownText::shortened(title, fm, fm.horizontalAdvance(QStringLiteral("Remove From\u2026")) + 1),
              QStringLiteral("Remove From") + kEllipsis);
    // Narrower than its first word: that word elided.
    const QString tiny = ShownText::shortened(title, fm, fm.horizontalAdvance(QStringLiteral("Remove")) - 2);
    EXPECT_TRUE(tiny.startsWith(QStringLiteral("Re")) && tiny.endsWith(kEllipsis)) << qPrintable(tiny);
}

class SizedTitlesTest : public ::testing::Test {
protected:
    FakeItemSeams seams;
};

// A row in a window far too narrow for it: each view keeps at least its minimum, which shows its
// title whole and upright.
TEST_F(SizedTitlesTest, ALayoutNeverSqueezesAButtonOrPopUpBelowItsWholeTitle)
{
    QWidget window;
    auto* row = new QHBoxLayout(&window);
    auto* pause = new PLButton(&window);
    pause->setTitle(QStringLiteral("Pause"));
    pause->setTitle2(QStringLiteral("Play"));
    auto* quantize = new PLButton(&window);
    quantize->setTitle(QStringLiteral("Quantize"));
    auto* popUp = new PLPopUpButton(&window);
    popUp->addItemsWithTitles({QStringLiteral("Immediately"), QStringLiteral("Manual")});
    popUp->selectItemAtIndex(0, false);
    for (QWidget* w : {static_cast<QWidget*>(pause), static_cast<QWidget*>(quantize), static_cast<QWidget*>(popUp)})
        row->addWidget(w);
    window.resize(60, 200);   // narrower than the row, much taller than a line
    window.show();
    QApplication::processEvents();
    QApplication::processEvents();
    for (ShownTextSource* v : {static_cast<ShownTextSource*>(pause), static_cast<ShownTextSource*>(quantize),
                               static_cast<ShownTextSource*>(popUp)}) {
        const QList<ShownTextEntry> texts = v->shownTexts();
        ASSERT_EQ(texts.size(), 1);
        SCOPED_TRACE(qPrintable(texts.first().text));
        EXPECT_TRUE(texts.first().fits) << qPrintable(texts.first().shown);
        EXPECT_FALSE(texts.first().turned);
        EXPECT_EQ(texts.first().shown, texts.first().text);
    }
    EXPECT_LE(pause->height(), 24);   // one line high, so never turned
}

TEST_F(SizedTitlesTest, APopUpSetNarrowerThanItsTitleElidesItBeforeTheArrow)
{
    PLPopUpButton popUp;
    popUp.addItemsWithTitles({QStringLiteral("<Default Output>")});
    popUp.selectItemAtIndex(0, false);
    popUp.setGeometry(0, 0, popUp.minimumSizeHint().width() - 20, 20);
    popUp.show();
    QApplication::processEvents();
    const ShownTextEntry e = popUp.shownTexts().value(0);
    EXPECT_EQ(e.text, QStringLiteral("<Default Output>"));
    EXPECT_FALSE(e.fits);
    EXPECT_TRUE(e.shown.endsWith(kEllipsis)) << qPrintable(e.shown);
    // The whole title at its minimum width.
    popUp.setGeometry(0, 0, popUp.minimumSizeHint().width(), 20);
    EXPECT_TRUE(popUp.shownTexts().value(0).fits);
}

// Titles longer than the tab bar's own measure: every button shows its title whole, side by side.
TEST_F(SizedTitlesTest, TabButtonsShowTheirTitlesWholeAndNeverOverlap)
{
    PLNSTabView tabs;
    tabs.setPreventClickInspect(true);
    for (const char* t : {"Blend Mode", "Crop", "Size & Position"})
        tabs.addTabViewItem(new QLabel(t), QString::fromLatin1(t));
    tabs.resize(tabs.minimumSizeHint().width(), 120);
    tabs.show();
    QApplication::processEvents();
    const QList<PLButton*> buttons = tabs.buttonArray();
    ASSERT_EQ(buttons.size(), 3);
    for (int i = 0; i < buttons.size(); ++i) {
        const ShownTextEntry e = buttons[i]->shownTexts().value(0);
        SCOPED_TRACE(qPrintable(e.text));
        EXPECT_TRUE(e.fits) << qPrintable(e.shown);
        EXPECT_TRUE(tabs.rect().contains(buttons[i]->geometry()));
        if (i > 0)
            EXPECT_FALSE(buttons[i]->geometry().intersects(buttons[i - 1]->geometry()));
    }
}

} // namespace
