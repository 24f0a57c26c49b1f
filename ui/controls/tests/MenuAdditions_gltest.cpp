// The font list, the font fallback, the system-menu additions and the application icon.
#include "platform/testing/PLLogCapture.h"
#include "ui/controls/MirxMenuAdditions.h"
#include "ui/controls/PLFontUtils.h"
#include "ui/controls/SetDockIconFromPath.h"

#include <QAction>
#include <QColor>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// A stand-in with the menu model's shape.
struct NameMenu {
    static std::shared_ptr<NameMenu> create() { return std::make_shared<NameMenu>(); }
    void addItemWithTitle(const QString& t) { titles.append(t); }
    // Keeps the order in which items were added, so comparing it with fontNames() checks the
    // sequence as well as the names.
    QStringList titles;
};
} // namespace

TEST(FontMenu, NamesIgnoreCaseAndHideDotNames)
{
    // Ignoring case puts aardvark before Arial and b Sans before Zed; by character code, Arial and
    // Zed would both come first.
    EXPECT_EQ(PLFontUtils::sortedFontNames({"b Sans", ".Hidden", "Arial", "aardvark", "Zed"}),
              QStringList({"aardvark", "Arial", "b Sans", "Zed"}));
    const QStringList names = PLFontUtils::fontNames();
    // The machine's own families are the reference, so the check doesn't depend on which fonts are
    // installed.
    EXPECT_EQ(names, PLFontUtils::sortedFontNames(QFontDatabase::families()));
}

TEST(FontMenu, CopiesAreTheCallersOwn)
{
    auto copy = PLFontUtils::createFontMenuRepCopy<NameMenu>();
    EXPECT_EQ(copy->titles, PLFontUtils::fontNames());
    // The extra entry makes the copy one longer than the font list, which shows that the two don't
    // share storage.
    copy->addItemWithTitle("search entry");
    EXPECT_EQ(PLFontUtils::fontNames().size(), copy->titles.size() - 1);
    // The test takes ownership of the raw menu pointer.
    std::unique_ptr<QMenu> menu(PLFontUtils::createFontMenuCopy());
    EXPECT_EQ(menu->actions().size(), PLFontUtils::fontNames().size());
    PLFontUtils::populateFontMenu();   // a rebuild leaves handed-out copies alone
    EXPECT_EQ(copy->titles.size(), PLFontUtils::fontNames().size() + 1);
}

TEST(FontMenu, AMissingFamilyFallsBackToTheDefaultFont)
{
    const QFont fallback = QGuiApplication::font();
    struct Row {
        QString family;
        double size;
        double expectedSize;
    };
    // An unknown family keeps a usable size such as 14, while -1 and NaN take the default font's
    // size.
    const Row rows[] = {{"No Such Family 8c1f", 14, 14}, {"", -1, fallback.pointSizeF()},
                        {"No Such Family 8c1f", std::numeric_limits<double>::quiet_NaN(), fallback.pointSizeF()}};
    for (const Row& r : rows) {
        const QFont f = PLFontUtils::fontWithName(r.family, r.size);
        // QFont::family() gives the requested name, not the matched one, so a plain QFont built
        // with the missing name would fail here.
        EXPECT_EQ(f.family(), fallback.family());
        EXPECT_DOUBLE_EQ(f.pointSizeF(), r.expectedSize);
    }
    const QStringList names = PLFontUtils::fontNames();
    // A machine without fonts has no first name to ask for.
    if (!names.isEmpty()) {
        EXPECT_EQ(PLFontUtils::fontWithName(names.first(), 12).family(), names.first());
    }
}

TEST(MenuAdditions, NullifyReachesTheDeepestItems)
{
    // The second marked item sits two submenus down, so clearing only the top menu and its direct
    // submenus would leave it set.
    QMenu top;
    QAction* a = top.addAction("a");
    QMenu* one = top.addMenu("one");
    QMenu* two = one->addMenu("two");
    QAction* deep = two->addAction("deep");
    for (QAction* x : {a, deep}) {
        // The values only have to be valid, since a property that is gone reads back as an invalid
        // QVariant.
        x->setProperty("PLTarget", 1);
        x->setProperty("PLAction", 2);
    }
    MirxMenuAdditions::hierNullifyTargetsAndActions(&top);
    for (QAction* x : {a, deep}) {
        EXPECT_FALSE(x->property("PLTarget").isValid());
        EXPECT_FALSE(x->property("PLAction").isValid());
    }
}

TEST(MenuAdditions, StylingTouchesTitledTopLevelItemsOnly)
{
    QMenu top;
    QAction* titled = top.addAction("titled");
    QAction* separator = top.addSeparator();
    QMenu* sub = top.addMenu("sub");
    QAction* inner = sub->addAction("inner");
    // The size is a marker: the inner item must not show it afterwards, so it has to differ from
    // the default menu font's size.
    QFont font(QStringLiteral("Sans"), 31);
    MirxMenuAdditions::applyTextAttribDictToAllMenuItems(&top, {{"NSFont", font}, {"NSColor", QColor(Qt::red)}});
    EXPECT_EQ(titled->font().pointSize(), 31);
    EXPECT_EQ(titled->property("PLTitleColor").value<QColor>(), QColor(Qt::red));
    EXPECT_FALSE(separator->property("PLTitleColor").isValid());
    EXPECT_NE(inner->font().pointSize(), 31);
}

TEST(MenuAdditions, UserInfoSearchAndEmptyingASubmenu)
{
    QMenu top;
    top.addAction("x");
    QMenu* sub = top.addMenu("sub");
    sub->addAction("y");
    QAction* z = sub->addAction("z");
    z->setProperty("PLUserInfo", QStringLiteral("tap-3"));
    // Passed by reference: it starts at 0 and holds 2 after the hit on z.
    qint64 carry = 0;
    EXPECT_EQ(MirxMenuAdditions::hierItemWithUserInfo(&top, QStringLiteral("tap-3"), carry), z);
    EXPECT_EQ(carry, 2);
    EXPECT_EQ(MirxMenuAdditions::hierItemWithUserInfo(&top, QStringLiteral("none")), nullptr);
    // Takes the action that owns the submenu, not the menu itself. The null call at the end only
    // has to return without crashing.
    MirxMenuAdditions::removeAllItems(sub->menuAction());
    EXPECT_TRUE(sub->actions().isEmpty());
    MirxMenuAdditions::removeAllItems(nullptr);
}

TEST(ApplicationIcon, BadPathsAnswerFalseAndSayWhy)
{
    QTemporaryDir dir;
    // Named arrays keep the UTF-8 bytes alive, as the rows below store bare pointers into them.
    const QByteArray text = dir.filePath("notes.txt").toUtf8();
    QFile f(QString::fromUtf8(text));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not an image");
    // Closing writes out the buffered text, so the loader meets a file that exists but holds no
    // image.
    f.close();
    const QByteArray png = dir.filePath("icon.png").toUtf8();
    QImage icon(16, 16, QImage::Format_ARGB32);
    icon.fill(Qt::blue);
    ASSERT_TRUE(icon.save(QString::fromUtf8(png)));
    const QByteArray missing = dir.filePath("gone.png").toUtf8();
    struct Row {
        const char* path;
        bool ok;
        // Text expected in the log; null marks the row that must log nothing.
        const char* log;
    };
    const Row rows[] = {
        {nullptr, false, "path is NULL or empty"},
        {"", false, "path is NULL or empty"},
        {"\xff\xfe", false, "invalid UTF-8"},
        {missing.constData(), false, "file does not exist at path"},
        {text.constData(), false, "failed to load image from path"},
        {png.constData(), true, nullptr},
    };
    for (const Row& r : rows) {
        // A new capture for each row, so that messages from earlier rows can't satisfy or spoil
        // its check.
        PLLogCapture log;
        EXPECT_EQ(SetDockIconFromPath(r.path), r.ok);
        if (r.log)
            EXPECT_TRUE(log.has(r.log)) << r.log;
        else
            EXPECT_EQ(log.total(), 0);
    }
}
