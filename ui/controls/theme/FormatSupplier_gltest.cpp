#include "ui/controls/theme/FormatSupplier.h"
#include "platform/foundation/NotificationCenter.h"
#include "ui/controls/models/RedrawNotifications.h"
#include "ui/controls/theme/WinFormatSupplierView.h"

#include <QWidget>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A supplier of another kind (inspector backgrounds, chain panels) with a colour of its own.
class PanelSupplier : public QWidget, public FormatSupplier {
public:
    explicit PanelSupplier(QColor c, QWidget* parent = nullptr) : QWidget(parent), color_(c) {}
    QVariantMap textLabelAttribs() const override { return {{QStringLiteral("NSColor"), color_}}; }
    QColor bgColor() const override { return color_; }
    QColor bgColorAtPoint(const QPointF&) override { return color_; }
    QVariantMap tableAttribs() const override { return {}; }
    QColor color_;
};

// Builds a chain from a shape like "W>P>v" (outermost first): W window-level supplier, P panel
// supplier, v plain view. Answers the widgets by position; the first owns the rest.
std::vector<QWidget*> chain(const std::string& shape)
{
    std::vector<QWidget*> out;
    QWidget* parent = nullptr;
    for (char c : shape) {
        if (c == '>')
            continue;
        QWidget* w = c == 'W' ? static_cast<QWidget*>(new WinFormatSupplierView(parent))
                   : c == 'P' ? static_cast<QWidget*>(new PanelSupplier(Qt::red, parent))
                              : new QWidget(parent);
        out.push_back(w);
        parent = w;
    }
    return out;
}

TEST(FormatSupplier, NearestSupplierRules)
{
    struct Case {
        const char* shape;
        int asked;      // index of the view asked
        int expected;   // index of the answer, -1 none
    };
    const Case cases[] = {
        {"W>P>v", 2, 1},       // inside a panel inside a window: the panel, not the window
        {"W>v", 1, 0},         // only a window-level supplier above: that one
        {"W>W>v", 2, 1},       // two nested window-level suppliers: the inner one
        {"P>W>v", 2, 0},       // a panel above the window-level supplier still wins
        {"P>W", 1, 0},         // asked of the window-level supplier itself
        {"W", 0, 0},           // a window-level supplier alone answers itself
        {"P>v>P>v", 3, 2},     // the nearest panel
        {"P", 0, 0},           // a supplier answers itself
        {"v>v", 1, -1},        // none
    };
    for (const Case& c : cases) {
        const auto w = chain(c.shape);
        std::unique_ptr<QWidget> owner(w.front());
        QWidget* expected = c.expected < 0 ? nullptr : w[size_t(c.expected)];
        EXPECT_EQ(nearestFormatSupplierWidget(w[size_t(c.asked)]), expected) << c.shape;
        EXPECT_EQ(nearestFormatSupplier(w[size_t(c.asked)]) != nullptr, expected != nullptr) << c.shape;
    }
    EXPECT_EQ(nearestFormatSupplier(nullptr), nullptr);
}

// A themed view that counts theme applications and keeps the colour it applied.
struct Themed {
    explicit Themed(QWidget* parent = nullptr) : view(new QWidget(parent))
    {
        theming = new LazyTheming(view, {QString::fromLatin1(RedrawNotifications::kLabels)}, [this](FormatSupplier& s) {
            ++applied;
            color = s.bgColor();
        });
    }
    QWidget* view;
    LazyTheming* theming;
    int applied = 0;
    QColor color;
};

TEST(FormatSupplier, LazyThemingKeepsTryingUntilASupplierIsFound)
{
    Themed t;   // no parent
    std::unique_ptr<QWidget> owned(t.view);
    EXPECT_TRUE(t.theming->needsColors());
    EXPECT_FALSE(t.theming->applyThemeIfNeeded());
    EXPECT_TRUE(t.theming->needsColors());   // none found: stays set
    EXPECT_EQ(t.applied, 0);

    PanelSupplier panel(Qt::blue);
    owned.release();
    t.view->setParent(&panel);   // re-parenting marks it again
    EXPECT_TRUE(t.theming->needsColors());
    EXPECT_TRUE(t.theming->applyThemeIfNeeded());
    EXPECT_FALSE(t.theming->needsColors());
    EXPECT_EQ(t.color, QColor(Qt::blue));
    EXPECT_TRUE(t.theming->applyThemeIfNeeded());   // current: nothing re-read
    EXPECT_EQ(t.applied, 1);
}

TEST(FormatSupplier, ReparentingAnAncestorRereadsTheNewSupplier)
{
    PanelSupplier a(Qt::red), b(Qt::green);
    auto* box = new QWidget(&a);
    Themed t(box);
    ASSERT_TRUE(t.theming->applyTheme());
    EXPECT_EQ(t.color, QColor(Qt::red));
    box->setParent(&b);   // only the box hears of it
    t.view->resize(10, 10);
    QImage target(10, 10, QImage::Format_ARGB32);
    t.view->render(&target);   // the next paint sees the supplier changed
    EXPECT_EQ(t.color, QColor(Qt::green));
    EXPECT_EQ(t.applied, 2);
    t.view->render(&target);   // and reads nothing again while it stays
    EXPECT_EQ(t.applied, 2);
}

TEST(FormatSupplier, NotificationsAndMayHaveChangedReachTheSubtree)
{
    PanelSupplier panel(Qt::red);
    auto* box = new QWidget(&panel);
    Themed inner(box), outer(&panel);
    inner.theming->applyTheme();
    outer.theming->applyTheme();
    int hook = 0;
    inner.theming->setMayHaveChangedHook([&] { ++hook; });

    formatSupplierMayHaveChanged(box);
    EXPECT_TRUE(inner.theming->needsColors());
    EXPECT_FALSE(outer.theming->needsColors());   // outside the subtree
    EXPECT_EQ(hook, 1);

    // A followed notification applies at once; another of the family is ignored.
    panel.color_ = Qt::cyan;
    NotificationCenter::defaultCenter().post(QString::fromLatin1(RedrawNotifications::kTables));
    EXPECT_EQ(outer.color, QColor(Qt::red));
    NotificationCenter::defaultCenter().post(QString::fromLatin1(RedrawNotifications::kLabels));
    EXPECT_EQ(outer.color, QColor(Qt::cyan));
    EXPECT_EQ(inner.color, QColor(Qt::cyan));
    EXPECT_FALSE(inner.theming->needsColors());
}

TEST(FormatSupplier, PaintingAppliesAStaleThemeFirst)
{
    PanelSupplier panel(Qt::magenta);
    panel.resize(40, 40);
    Themed t(&panel);
    t.view->resize(20, 20);
    QImage target(20, 20, QImage::Format_ARGB32);
    t.view->render(&target);   // paint event goes through the helper first
    EXPECT_EQ(t.applied, 1);
    EXPECT_FALSE(t.theming->needsColors());
}

TEST(FormatSupplier, HierarchyContainsFirstResponder)
{
    QWidget window;
    auto* box = new QWidget(&window);
    auto* field = new QWidget(box);
    auto* other = new QWidget(&window);
    field->setFocusPolicy(Qt::StrongFocus);
    window.show();
    window.activateWindow();
    field->setFocus();
    if (window.focusWidget() != field)
        GTEST_SKIP() << "the window manager gave no focus";
    EXPECT_TRUE(hierarchyContainsFirstResponder(field));
    EXPECT_TRUE(hierarchyContainsFirstResponder(box));
    EXPECT_FALSE(hierarchyContainsFirstResponder(other));
    EXPECT_FALSE(hierarchyContainsFirstResponder(nullptr));
}

TEST(FormatSupplier, WindowSupplierAnswersFromTheUnlockedWindowColours)
{
    WinFormatSupplierView w;
    const QVariantMap unlocked = w.getRelevantColorDict();
    ASSERT_FALSE(unlocked.isEmpty());
    EXPECT_EQ(w.bgColor(), unlocked.value(QStringLiteral("ModWindowColorBG")).value<QColor>());
    EXPECT_EQ(w.bgColorAtPoint(QPointF(5, 5)), w.bgColor());
    EXPECT_EQ(w.textLabelAttribs(), unlocked.value(QStringLiteral("ModWindowColorLabelAttribs")).toMap());
    EXPECT_EQ(w.tableAttribs(), unlocked.value(QStringLiteral("tableAttribs")).toMap());
}

} // namespace
