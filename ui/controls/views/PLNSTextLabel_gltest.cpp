/*
 * Checks the labels' colours against a window whose theme the tests set, and the cell's centring
 * both as plain arithmetic and in a live table view. The colour tests change the theme first, then
 * cause a reading by a direct call, a posted notification or a paint, and compare the label's
 * palette with the expected entry.
 */
#include "ui/controls/views/PLNSColoredTextLabel.h"
#include "platform/foundation/NotificationCenter.h"
#include "ui/controls/views/PLNSTableViewTextLabel.h"
#include "ui/controls/views/PLNSTextLabel.h"
#include "ui/controls/views/PLNSTextLabelCell.h"
#include "ui/controls/views/TextFieldsTestSupport.h"

#include "ui/controls/models/RedrawNotifications.h"

#include <QStandardItemModel>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>
#include <gtest/gtest.h>

namespace {

// All three differ, so a match shows which theme entry a label took.
const QColor kText(200, 210, 220);
const QColor kTableText(120, 230, 120);
const QColor kSelection(255, 0, 255);

QColor textColor(const QWidget& w)
{
    return w.palette().color(QPalette::Text);
}

} // namespace

TEST(PLNSTextLabel, ALabelIsAReadOnlyTransparentField)
{
    PLNSTextLabel label(QStringLiteral("Gain"));
    EXPECT_TRUE(label.isReadOnly());
    EXPECT_FALSE(label.hasFrame());
    EXPECT_EQ(label.palette().color(QPalette::Base).alpha(), 0);
    EXPECT_EQ(label.description(), QStringLiteral("<PLNSTextLabel \"Gain\">"));
    label.setStringValue(QString());
    // QString compares null and empty as equal, so either result passes.
    EXPECT_EQ(label.stringValue(), QStringLiteral(""));
}

TEST(PLNSColoredTextLabel, TheAlternateColourOutlivesThemeChanges)
{
    TestSupplier window;
    window.setTheme(kText, kTableText, kSelection);
    // The window owns the label as its child and deletes it at the end of the test.
    auto* label = new PLNSColoredTextLabel(QStringLiteral("running"), &window);
    label->redrawNotification();
    EXPECT_EQ(textColor(*label), kText);

    label->setAltColor(Qt::red);
    // Setting a new colour only marks the label stale; the palette changes at the next reading.
    EXPECT_TRUE(label->needsColors());
    label->redrawNotification();
    EXPECT_EQ(textColor(*label), QColor(Qt::red));

    // An equal colour changes nothing; the theme changes and the alternate colour stays.
    label->setAltColor(QColor(Qt::red));
    EXPECT_FALSE(label->needsColors());
    window.setTheme(Qt::yellow, kTableText, kSelection);
    NotificationCenter::defaultCenter().post(QString::fromLatin1(RedrawNotifications::kLabels));
    // The condition never holds, so this is a plain wait that gives the posted notification time
    // to take effect.
    waitUntil([] { return false; }, 30);
    // The theme's text colour is yellow by now, so red shows that the alternate colour wins over a
    // fresh theme.
    EXPECT_EQ(textColor(*label), QColor(Qt::red));
    EXPECT_EQ(label->font().family(), QStringLiteral("DejaVu Sans"));

    // Cleared: the theme's colour at the next reading (a paint).
    label->setAltColor(QColor());
    EXPECT_TRUE(label->needsColors());
    // Label and window get a definite size because grab() renders the window with its children,
    // and it is the label's paint that reads the theme here, with no redrawNotification call.
    label->resize(80, 20);
    window.resize(100, 30);
    (void)window.grab();
    EXPECT_EQ(textColor(*label), QColor(Qt::yellow));
    EXPECT_FALSE(label->altColor().isValid());
}

TEST(PLNSTableViewTextLabel, TakesTheTableTextAttributes)
{
    TestSupplier window;
    window.setTheme(kText, kTableText, kSelection);
    auto* label = new PLNSTableViewTextLabel(QStringLiteral("/osc/a"), &window);
    label->redrawNotification();
    EXPECT_EQ(textColor(*label), kTableText);
    EXPECT_EQ(label->font().family(), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(label->focusRingLayer()->strokeColor, kSelection);
    EXPECT_FALSE(label->needsColors());

    // Table attributes without text attributes: nothing changes, the colours count as read.
    window.table.remove(QLatin1String(ThemeKeys::kTextAttribs));
    // The table stays non-empty and offers a new selection colour, yet the focus ring must keep
    // the old one: without text attributes the rest is ignored too.
    window.table.insert(QLatin1String(ThemeKeys::kSelection), QColor(Qt::cyan));
    label->redrawNotification();
    EXPECT_EQ(textColor(*label), kTableText);
    EXPECT_EQ(label->focusRingLayer()->strokeColor, kSelection);
    EXPECT_FALSE(label->needsColors());

    // With no parent there is no supplier to find, so the reading fails and the colours stay
    // stale.
    PLNSTableViewTextLabel loose;
    loose.redrawNotification();
    EXPECT_TRUE(loose.needsColors());
}

TEST(PLNSTextLabelCell, CentresTheTextInTallerRows)
{
    // The second case has an odd spare height: 17 - 16 = 1 moves the top by 0.5, so centredRect
    // itself must not round to whole pixels.
    const struct {
        QRectF platform;
        double natural;
        QRectF expected;
    } cases[] = {
        {{0, 0, 100, 30}, 16, {0, 7, 100, 16}},
        {{5, 10, 50, 17}, 16, {5, 10.5, 50, 16}},
        {{0, 0, 100, 16}, 16, {0, 0, 100, 16}},   // as tall as the text
        {{0, 0, 100, 12}, 16, {0, 0, 100, 12}},   // lower than the text: left alone
    };
    for (const auto& c : cases)
        EXPECT_EQ(PLNSTextLabelCell::centredRect(c.platform, c.natural), c.expected) << c.platform.height();

    // In a table the text of a tall row is drawn in the middle, and the editor opens there.
    QStandardItemModel model(1, 1);
    model.setItem(0, 0, new QStandardItem(QStringLiteral("Wq")));
    QTableView table;
    table.setModel(&model);
    auto* cell = new PLNSTextLabelCell(&table);
    table.setItemDelegate(cell);
    // Far taller than a line of text, so centred and full-height rectangles are easy to tell
    // apart.
    table.verticalHeader()->setDefaultSectionSize(60);
    table.resize(200, 120);
    table.show();
    QStyleOptionViewItem option;
    // Supplies the table's font and palette; the rectangle it sets is the whole widget's, hence
    // the replacement by the cell's own.
    option.initFrom(&table);
    option.rect = table.visualRect(model.index(0, 0));
    const QRectF centred = cell->drawingRectForBounds(option, model.index(0, 0));
    EXPECT_NEAR(centred.center().y(), QRectF(option.rect).center().y(), 0.5);
    EXPECT_LT(centred.height(), option.rect.height());
    table.edit(model.index(0, 0));
    QWidget* editor = table.indexWidget(model.index(0, 0));
    // Item editors are children of the viewport, so the line edit can be found there if
    // indexWidget returns nothing.
    if (!editor)
        editor = table.viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_LT(editor->height(), option.rect.height());
    // The tolerance absorbs the rounding in toRect and in the integer QRect::center.
    EXPECT_NEAR(editor->geometry().center().y(), option.rect.center().y(), 1.5);
}
