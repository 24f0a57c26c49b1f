/*
 * Checks the label's theme lookup against a fake supplier widget whose attributes the tests change
 * freely. The cases cover partial and empty attributes, a host without a supplier, a first draw
 * off the main thread and a move between containers. Drawing goes through the container into a
 * throwaway image; the results are read from the label's state and counters, not from pixels.
 */
#include "ui/workspace/inspectors/PLStaticTextLabel.h"

#include "platform/foundation/NotificationCenter.h"
#include <QWidget>   // FormatSupplier.h needs it first

#include "ui/controls/theme/FormatSupplier.h"
#include "ui/controls/models/RedrawNotifications.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

#include <thread>

namespace {
// Only the label attributes vary; the other overrides return fixed values to satisfy the
// interface.
struct SupplierWidget : QWidget, FormatSupplier {
    QVariantMap attribs;
    QVariantMap textLabelAttribs() const override { return attribs; }
    QColor bgColor() const override { return Qt::black; }
    QColor bgColorAtPoint(const QPointF&) override { return Qt::black; }
    QVariantMap tableAttribs() const override { return {}; }
};

std::array<double, 4> rgba(const QColor& c)
{
    return {c.redF(), c.greenF(), c.blueF(), c.alphaF()};
}

void drawOnce(PLViewContainer& container)
{
    QImage image(200, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    container.drawViews(painter);
}

// Members are initialised before the constructor body runs, so the label declared last already
// exists when the body uses it.
struct Fixture {
    explicit Fixture(QWidget* host) : container(PLViewContainer::create(host))
    {
        // Setting a string makes the label state, so a frame count of 0 in a test means a skipped
        // draw, not a missing label.
        label->setStringValue(QStringLiteral("Loop 1"));
        container->addSubview(label);
    }
    std::shared_ptr<PLViewContainer> container;
    std::shared_ptr<PLStaticTextLabel> label = std::make_shared<PLStaticTextLabel>(QRectF(0, 0, 120, 20));
};
} // namespace

TEST(PLStaticTextLabel, TakesTheSuppliersLabelAttributes)
{
    SupplierWidget host;
    Fixture f(&host);
    const QFont big(QStringLiteral("Sans"), 18), small(QStringLiteral("Sans"), 9);
    struct Case {
        const char* what;
        QVariantMap attribs;
        std::array<double, 4> fg;
        int pointSize;
    };
    // The rows build on each other in this order: the second keeps the red of the first, the third
    // keeps size 9 from the second, and the last keeps both green and 9.
    const QList<Case> cases = {
        {"colour and font", {{"NSColor", QColor(Qt::red)}, {"NSFont", big}}, rgba(Qt::red), 18},
        {"font only: the colour stays", {{"NSFont", small}}, rgba(Qt::red), 9},
        {"colour only: the font stays", {{"NSColor", QColor(Qt::green)}}, rgba(Qt::green), 9},
        {"no attributes: nothing changes", {}, rgba(Qt::green), 9},
    };
    for (const auto& c : cases) {
        host.attribs = c.attribs;
        f.label->redrawNotification();
        const auto s = f.label->labelState();
        ASSERT_TRUE(s) << c.what;
        EXPECT_EQ(s->fgColors, c.fg) << c.what;
        EXPECT_EQ(s->font.pointSize(), c.pointSize) << c.what;
        EXPECT_EQ(s->bgColors, (std::array<double, 4>{0, 0, 0, 0})) << c.what;
        EXPECT_EQ(s->strokeColors, (std::array<double, 4>{0, 0, 0, 0})) << c.what;
        EXPECT_EQ(s->padding, QSizeF(1, 1)) << c.what;
        EXPECT_FALSE(f.label->needsColors()) << c.what;
    }

    // A theme change applies the new colours.
    host.attribs = {{"NSColor", QColor(Qt::blue)}};
    NotificationCenter::defaultCenter().post(QString::fromLatin1(RedrawNotifications::kLabels));
    // Lets a delivery queued for the main thread run before the colour is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(f.label->labelState()->fgColors, rgba(Qt::blue));
    f.label->formatSupplierMayHaveChanged();
    EXPECT_TRUE(f.label->needsColors());
}

TEST(PLStaticTextLabel, WithoutASupplierItKeepsAsking)
{
    // A plain widget is no FormatSupplier, so each lookup ends without one and leaves needsColors
    // set.
    QWidget plain;
    Fixture f(&plain);
    for (int i = 0; i < 2; ++i) {
        drawOnce(*f.container);
        EXPECT_TRUE(f.label->needsColors());
        EXPECT_EQ(f.label->drawnFrames(), i + 1);   // drawn with its own colours meanwhile
    }
}

TEST(PLStaticTextLabel, AFirstDrawOffMainWaitsForTheLookup)
{
    SupplierWidget host;
    host.attribs = {{"NSColor", QColor(Qt::yellow)}};
    Fixture f(&host);
    // Joining at once makes the draw finish before the checks, while it still counts as off the
    // main thread.
    auto drawOnThread = [&] { std::thread([&] { drawOnce(*f.container); }).join(); };
    drawOnThread();
    EXPECT_EQ(f.label->drawnFrames(), 0);
    EXPECT_EQ(f.label->deferredLookups(), 1);
    QCoreApplication::processEvents();   // main runs the lookup
    EXPECT_FALSE(f.label->needsColors());
    // The colours are now fresh and the host is unchanged, so this draw is not deferred and
    // becomes the first counted frame.
    drawOnThread();
    EXPECT_EQ(f.label->drawnFrames(), 1);
    EXPECT_EQ(f.label->labelState()->fgColors, rgba(Qt::yellow));

    // Moved into another container: looked up again.
    SupplierWidget other;
    other.attribs = {{"NSColor", QColor(Qt::cyan)}};
    auto second = PLViewContainer::create(&other);
    f.container->removeSubview(f.label);
    second->addSubview(f.label);
    // needsColors was false before the move, so it is the changed host that makes the label stale.
    // This draw is on main, so the lookup happens inside it and no event processing is needed.
    drawOnce(*second);
    EXPECT_EQ(f.label->labelState()->fgColors, rgba(Qt::cyan));
    PLStaticTextLabel::formatSupplierMayHaveChangedInTree(*second);
    EXPECT_TRUE(f.label->needsColors());
}
