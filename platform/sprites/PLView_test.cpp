/*
 * Checks the view tree without any widget: how a view finds its container, which adds are refused,
 * when a redraw request arrives, and what ends up in the pixels. Most cases start from a new Tree,
 * a chain of three views in one container whose handler counts requests. Painted views supply the
 * colours and the drawing log for the last test.
 */
#include "platform/sprites/PLView.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

namespace {

// A view that fills its bounds with one colour and logs its name when drawn.
struct Painted : PLView {
    Painted(const QRectF& f, QColor c, QString n, QStringList* l) : PLView(f), color(c), name(std::move(n)), log(l) {}
    void drawRect(QPainter& p, const QRectF& b) override
    {
        if (log)
            log->append(name);
        p.fillRect(b, color);
    }
    QColor color;
    QString name;
    QStringList* log;
};

void drawOnce(PLViewContainer& host)
{
    // One pixel is enough, as the pass is run for its effect on the needsDisplay flags and not for
    // its picture.
    QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    host.drawViews(p);
}

PLView::Ptr view(const QRectF& f = {0, 0, 10, 10}) { return std::make_shared<PLView>(f); }

// container <- top <- mid <- leaf; `other` is a second container.
struct Tree {
    std::shared_ptr<PLViewContainer> host = PLViewContainer::create();
    std::shared_ptr<PLViewContainer> other = PLViewContainer::create();
    // The offsets all differ, so a frame left out of a coordinate sum, or counted twice, changes
    // the result.
    PLView::Ptr top = view({10, 20, 100, 100}), mid = view({1, 2, 50, 50}), leaf = view({3, 4, 5, 5});
    PLView::Ptr loose = view();
    int calls = 0;
    Tree()
    {
        host->addSubview(top);
        top->addSubview(mid);
        mid->addSubview(leaf);
        // Installed after the adds, so building the tree leaves calls at 0. The handler captures
        // this, so a Tree has to stay where it was constructed.
        host->setNeedsDisplayHandler([this] { ++calls; });
        // The adds have raised the container's flag; this pass lowers it again.
        drawOnce(*host);
    }
};

} // namespace

TEST(PLView, TreeFindsItsContainer)
{
    struct Case { const char* what; std::function<void(Tree&)> edit; const char* expect; };
    const Case cases[] = {
        {"leaf of a contained tree", {}, "host"},
        {"leaf after its branch leaves the tree", [](Tree& t) { t.mid->removeFromSuperview(); }, "none"},
        {"leaf after its top leaves the container", [](Tree& t) { t.host->removeSubview(t.top); }, "none"},
        {"leaf after its branch moves to another container",
         [](Tree& t) { t.other->addSubview(t.loose); t.loose->addSubview(t.mid); }, "other"},
        {"leaf after the top moves container", [](Tree& t) { t.other->addSubview(t.top); }, "other"},
        {"leaf after the container is gone", [](Tree& t) { t.host.reset(); }, "none"},
    };
    for (const Case& c : cases) {
        Tree t;
        // The first case has no edit and looks at the tree as built.
        if (c.edit)
            c.edit(t);
        const auto found = t.leaf->container();
        // The null check comes first: after t.host.reset() both found and t.host are null and
        // would compare equal, giving "host" instead of "none".
        const char* got = !found ? "none" : found == t.host ? "host" : found == t.other ? "other" : "?";
        EXPECT_STREQ(got, c.expect) << c.what;
    }
}

TEST(PLView, TreeLinksAndRefusedLoops)
{
    Tree t;
    EXPECT_EQ(t.leaf->superview(), t.mid);
    EXPECT_EQ(t.top->superview(), nullptr);
    EXPECT_EQ(t.leaf->convertPointToContainerViewCoords({1, 1}), QPointF(15, 27));
    // The three refusals cover the view itself, a superview two levels up, and null. The checks
    // after them show that a refused add leaves the old links alone.
    EXPECT_FALSE(t.mid->addSubview(t.mid));
    EXPECT_FALSE(t.leaf->addSubview(t.top));
    EXPECT_FALSE(t.mid->addSubview(nullptr));
    EXPECT_EQ(t.top->superview(), nullptr);
    EXPECT_EQ(t.host->subviewsCopy(), QList<PLView::Ptr>{t.top});

    // Moving a view takes it out of its old superview.
    EXPECT_TRUE(t.top->addSubview(t.leaf));
    EXPECT_EQ(t.leaf->superview(), t.top);
    EXPECT_TRUE(t.mid->subviewsCopy().isEmpty());
    // The moved leaf comes last, which puts it above mid.
    EXPECT_EQ(t.top->subviewsCopy(), (QList<PLView::Ptr>{t.mid, t.leaf}));
}

TEST(PLView, SetNeedsDisplayReachesTheContainer)
{
    struct Case { const char* what; std::function<void(Tree&)> act; int calls; bool hostFlag; };
    const Case cases[] = {
        {"leaf", [](Tree& t) { t.leaf->setNeedsDisplay(true); }, 1, true},
        {"top", [](Tree& t) { t.top->setNeedsDisplay(); }, 1, true},
        {"false asks nothing", [](Tree& t) { t.leaf->setNeedsDisplay(false); }, 0, false},
        {"sprites need update", [](Tree& t) { t.mid->setSpritesNeedUpdate(); }, 1, true},
        {"deleted view", [](Tree& t) { t.leaf->prepareToBeDeleted(); t.leaf->setNeedsDisplay(); }, 0, false},
        {"view outside the tree", [](Tree& t) { t.loose->setNeedsDisplay(); }, 0, false},
        {"branch taken out, then marked",
         [](Tree& t) { t.mid->removeFromSuperview(); t.calls = 0; drawOnce(*t.host);
                       // Taking mid out has itself called the handler and raised the flag, so both
                       // are reset first. The leaf's climb now ends at mid, which has no
                       // container.
                       t.leaf->setNeedsDisplay(); }, 0, false},
        {"view added", [](Tree& t) { t.mid->addSubview(t.loose); }, 1, true},
    };
    for (const Case& c : cases) {
        Tree t;
        t.calls = 0;
        // Starting from a lowered flag means that a raised one afterwards must come from the act.
        ASSERT_FALSE(t.host->needsDisplay()) << c.what;
        c.act(t);
        EXPECT_EQ(t.calls, c.calls) << c.what;
        EXPECT_EQ(t.host->needsDisplay(), c.hostFlag) << c.what;
    }
}

TEST(PLView, ContainerDrawsItsViewsInOrder)
{
    // A and B overlap (B on top); b1, a subview of B, sticks out of B and is clipped; C is hidden.
    QStringList log;
    auto host = PLViewContainer::create();
    auto a = std::make_shared<Painted>(QRectF(0, 0, 20, 10), Qt::red, "A", &log);
    auto b = std::make_shared<Painted>(QRectF(10, 0, 20, 10), Qt::green, "B", &log);
    // The frame is in B's coordinates: 15 plus B's 10 puts b1 at 25 to 45 in the image, and B's
    // right edge cuts it off at 30. That is why 27 is expected blue and 32 transparent.
    auto b1 = std::make_shared<Painted>(QRectF(15, 0, 20, 10), Qt::blue, "b1", &log);
    auto c = std::make_shared<Painted>(QRectF(40, 0, 10, 10), Qt::yellow, "C", &log);
    for (const auto& v : {a, b, c})
        host->addSubview(v);
    b->addSubview(b1);
    c->setHidden(true);

    QImage image(60, 10, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the pixels are read.
        QPainter p(&image);
        host->drawViews(p);
    }
    // C is missing from the log, so a hidden view's drawRect is not even called.
    EXPECT_EQ(log, (QStringList{"A", "B", "b1"}));
    EXPECT_FALSE(host->needsDisplay());
    EXPECT_FALSE(b1->needsDisplay());

    struct Px { int x; QColor color; const char* what; };
    // The samples are taken in row 5, which crosses all the frames. At 15, B covers A, and b1
    // starts only at 25.
    const Px pixels[] = {
        {5, Qt::red, "A alone"},
        {15, Qt::green, "B over A"},
        {27, Qt::blue, "b1 inside B"},
        {32, Qt::transparent, "b1 clipped to B"},
        {45, Qt::transparent, "C hidden"},
    };
    for (const Px& px : pixels)
        EXPECT_EQ(image.pixelColor(px.x, 5).rgba(), px.color.rgba()) << px.what;
}
