#include "ui/workspace/windows/BottomBarPlusMinus.h"
#include "ui/workspace/windows/BottomBarPlusMinusFwdBack.h"
#include "ui/workspace/windows/BottomBarPlusMinusSprocket.h"
#include "ui/controls/models/RedrawNotifications.h"
#include "ui/controls/theme/FormatSupplier.h"
#include "platform/foundation/NotificationCenter.h"

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <memory>

namespace {

class TableSupplier : public QWidget, public FormatSupplier {
public:
    QVariantMap textLabelAttribs() const override { return {}; }
    QColor bgColor() const override { return {}; }
    QColor bgColorAtPoint(const QPointF&) override { return {}; }
    QVariantMap tableAttribs() const override { return attribs; }
    QVariantMap attribs;
};

struct Recorder : BottomBarDelegateProtocol {
    void barPlusSpriteAction(BottomBarPlusMinus*, PLSprite& s) override { calls.append("plus " + QString::number(s.lastActionType())); }
    void barMinusSpriteAction(BottomBarPlusMinus*, PLSprite& s) override { calls.append("minus " + QString::number(s.lastActionType())); }
    void barFwdSpriteAction(BottomBarPlusMinus*, PLSprite& s) override { calls.append("fwd " + QString::number(s.lastActionType())); }
    void barBackSpriteAction(BottomBarPlusMinus*, PLSprite& s) override { calls.append("back " + QString::number(s.lastActionType())); }
    QStringList calls;
};

void click(QWidget* w, const QPointF& at)
{
    QMouseEvent down(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(w, &down);
    QMouseEvent up(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, {});
    QApplication::sendEvent(w, &up);
    QApplication::processEvents();
}

QColor flat(const QColor& c)
{
    const QColor r = c.toRgb();
    return QColor::fromRgbF(float(r.redF() * r.alphaF()), float(r.greenF() * r.alphaF()), float(r.blueF() * r.alphaF()), 1.0f);
}

} // namespace

TEST(BottomBarPlusMinus, ButtonsLayOutAndAMenuWidensItsButton)
{
    BottomBarPlusMinusFwdBack bar;
    bar.resize(200, 21);
    bar.grab();
    EXPECT_EQ(bar.newButton()->rect(), QRectF(0, 0, 21, 21));
    EXPECT_EQ(bar.deleteButton()->rect(), QRectF(20, 0, 21, 21));   // shares the plus button's edge
    EXPECT_EQ(bar.fwdButton()->rect(), QRectF(179, 0, 21, 21));
    EXPECT_EQ(bar.backButton()->rect(), QRectF(159, 0, 21, 21));

    QMenu plus;
    plus.addAction("New thing");
    bar.setPlusMenu(&plus);
    bar.grab();
    EXPECT_EQ(bar.newButton()->rect(), QRectF(0, 0, 31, 21));   // 21 + floor(21 / 2)
    EXPECT_EQ(bar.deleteButton()->rect(), QRectF(30, 0, 21, 21));

    BottomBarPlusMinusSprocket sprocket;
    sprocket.resize(100, 20);
    QMenu settings;
    sprocket.setSprocketMenu(&settings);
    sprocket.grab();
    EXPECT_EQ(sprocket.sprocket()->rect(), QRectF(70, 0, 30, 20));
}

TEST(BottomBarPlusMinus, AMenuTakesTheClickAwayFromTheDelegate)
{
    TableSupplier window;
    auto* bar = new BottomBarPlusMinusFwdBack(&window);
    bar->setGeometry(0, 0, 200, 20);
    auto rec = std::make_shared<Recorder>();
    bar->setDelegate(rec);
    window.show();
    QApplication::processEvents();
    bar->grab();   // the buttons are laid out at a draw; a busy X server may not have asked for one yet

    click(bar, {10, 10});
    click(bar, {30, 10});
    click(bar, {170, 10});
    click(bar, {190, 10});
    // Every action of the sprite: the press (1) and the release (3).
    EXPECT_EQ(rec->calls, QStringList({"plus 1", "plus 3", "minus 1", "minus 3", "back 1", "back 3", "fwd 1", "fwd 3"}));

    rec->calls.clear();
    QMenu menu;
    menu.addAction("New thing");
    bar->setPlusMenu(&menu);
    bar->grab();
    click(bar, {10, 10});
    EXPECT_TRUE(menu.isVisible());
    EXPECT_TRUE(rec->calls.isEmpty());
    menu.hide();
    EXPECT_FALSE(bar->mouseIsDown());   // the press was ended before the menu came up

    // Without a delegate (or once it is gone) nothing is called.
    bar->setPlusMenu(nullptr);
    rec.reset();
    click(bar, {10, 10});
}

TEST(BottomBarPlusMinus, ColoursComeFromTheTableThemeOrTheFlattenedPalette)
{
    // No supplier: the palette's colours made opaque, looked up again at every draw.
    BottomBarPlusMinus lone;
    lone.resize(120, 20);
    QPalette pal = lone.palette();
    pal.setColor(QPalette::Window, QColor::fromRgbF(0.8f, 0.4f, 0.2f, 0.5f));
    lone.setPalette(pal);
    lone.grab();
    EXPECT_TRUE(lone.needsColors());
    EXPECT_EQ(lone.bottomColor(), flat(pal.color(QPalette::Window)));
    EXPECT_EQ(lone.frameColor(), flat(pal.color(QPalette::Mid)));
    EXPECT_EQ(lone.iconColor(), flat(pal.color(QPalette::Text)));
    pal.setColor(QPalette::Mid, QColor(10, 20, 30));
    lone.setPalette(pal);
    lone.grab();
    EXPECT_EQ(lone.frameColor(), QColor(10, 20, 30));

    // A supplier's table theme; fill (0.2, 0.2, 0.2) in the middle band of the bar.
    TableSupplier supplier;
    const QColor fill = QColor::fromRgbF(0.2f, 0.2f, 0.2f, 1.0f);
    supplier.attribs = {{"fill", fill}, {"frame", QColor(Qt::black)},
                        {"textAttribs", QVariantMap{{"NSColor", QColor(Qt::white)}}}};
    auto* bar = new BottomBarPlusMinus(&supplier);
    bar->resize(120, 20);
    const QImage img = bar->grab().toImage();
    EXPECT_FALSE(bar->needsColors());
    EXPECT_EQ(bar->bottomColor(), fill);
    EXPECT_EQ(QColor(img.pixel(100, 10)), fill.toRgb());
    EXPECT_EQ(QColor(img.pixel(0, 10)), QColor(Qt::black));   // the frame
    // The plus icon in the theme's text colour at the button's centre.
    EXPECT_EQ(QColor(img.pixel(10, 10)), QColor(Qt::white));

    // A supplier without table attributes leaves the colours as they were.
    supplier.attribs.clear();
    NotificationCenter::defaultCenter().post(RedrawNotifications::kTables);
    QApplication::processEvents();
    bar->grab();
    EXPECT_EQ(bar->bottomColor(), fill);
    EXPECT_EQ(bar->frameColor(), QColor(Qt::black));
    EXPECT_EQ(bar->iconColor(), QColor(Qt::white));

    // A theme change reaches the bar through the redraw notification.
    supplier.attribs = {{"fill", QColor(Qt::darkBlue)}};
    NotificationCenter::defaultCenter().post(RedrawNotifications::kTables);
    QApplication::processEvents();
    EXPECT_EQ(bar->bottomColor(), QColor(Qt::darkBlue));
    EXPECT_EQ(bar->iconColor(), QColor(Qt::white));
}
