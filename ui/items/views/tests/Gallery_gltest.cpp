// Screenshots of the control gallery: a few pixels of each control against the theme colours it is
// drawn with, so that a broken theme, palette fallback or layout shows.
#include "tests/Gallery.h"

#include "platform/testing/PLWaitFor.h"
#include "ui/controls/UIItemRenderPass.h"
#include "ui/controls/models/ThemeColorStore.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QWindow>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

enum class Fill {
    Bg, Fill, Frame, Text, OnText, SpriteBg, SpriteFill, LabelBg, LabelText, OffFill, OnFill,
    OffFillTop, OnFillBottom, SelectedOffFill, SelectedStroke
};

// A button's top band is its fill colour x 1.08, the bottom band x 0.92.
QColor scaled(const QColor& c, double k)
{
    const auto part = [k](int v) { return std::clamp(int(std::lround(v * k)), 0, 255); };
    return QColor(part(c.red()), part(c.green()), part(c.blue()));
}

QColor expected(Fill f)
{
    const QPalette pal = Gallery::themePalette();
    const QVariantMap w = ThemeColorStore::windowColorDict().value(QStringLiteral("unlocked")).toMap();
    // An inspected button draws with the selected leaf of the button theme.
    const QVariantMap selected = ThemeColorStore::buttonColorDict()
                                     .value(QStringLiteral("selected")).toMap()
                                     .value(QStringLiteral("unsync")).toMap();
    switch (f) {
    case Fill::Bg: return w.value(QStringLiteral("ModWindowColorBG")).value<QColor>();
    case Fill::Fill: return pal.highlight().color();
    case Fill::Frame: return pal.mid().color();
    case Fill::Text:
        return w.value(QStringLiteral("ModWindowColorLabelAttribs")).toMap().value(QStringLiteral("NSColor")).value<QColor>();
    case Fill::OnText: return pal.highlightedText().color();
    case Fill::SpriteBg: return Gallery::spriteBackground();
    case Fill::SpriteFill: return Gallery::spriteFill();
    case Fill::LabelBg: return Gallery::labelBackground();
    case Fill::LabelText: return Gallery::labelText();
    case Fill::OffFill: return pal.button().color();
    case Fill::OnFill: return pal.highlight().color();
    case Fill::OffFillTop: return scaled(pal.button().color(), 1.08);
    case Fill::OnFillBottom: return scaled(pal.highlight().color(), 0.92);
    case Fill::SelectedOffFill: return selected.value(QStringLiteral("offFillColor")).value<QColor>();
    case Fill::SelectedStroke: return selected.value(QStringLiteral("offStrokeColor")).value<QColor>();
    }
    return {};
}

int distance(const QColor& a, const QColor& b)
{
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

// A region of a control, in fractions of its size plus a pixel offset. `every`: each pixel there
// is the colour (a flat fill, small tolerance); otherwise one pixel at least comes near it (a thin
// frame or anti-aliased text).
struct Probe {
    const char* control;
    double fx0, fy0, fx1, fy1;
    int dx0, dy0, dx1, dy1;
    Fill color;
    bool every;
};

const Probe kProbes[] = {
    // sliders: fill up to the value, background after it, frame on the edge, name on the left.
    // Track and fill are banded top to bottom; the middle rows are the colour itself.
    {"slider min", 0.3, 0.5, 0.7, 0.5, 0, -1, 0, 1, Fill::Bg, true},
    {"slider mid", 0.2, 0.5, 0.45, 0.5, 0, -1, 0, 1, Fill::Fill, true},
    {"slider mid", 0.55, 0.5, 0.75, 0.5, 0, -1, 0, 1, Fill::Bg, true},
    {"slider mid", 0.3, 0, 0.7, 0, 0, 0, 0, 1, Fill::Frame, false},
    {"slider mid", 0, 0.2, 0.15, 0.8, 0, 0, 0, 0, Fill::Text, false},
    {"slider max", 0.3, 0.5, 0.7, 0.5, 0, -1, 0, 1, Fill::Fill, true},
    {"slider max", 0.85, 0.2, 1, 0.8, 0, 0, 0, 0, Fill::Text, false},
    // the envelope covers the track below its minimum (0.25): the fill shows between it and the value
    {"slider envelope", 0.3, 0.5, 0.45, 0.5, 0, -1, 0, 1, Fill::Fill, true},
    {"slider disabled", 0.2, 0.5, 0.45, 0.5, 0, -1, 0, 1, Fill::Fill, true},
    // buttons: off / on fill in the middle band, lighter top and darker bottom bands, frame on the
    // edge, title in the middle
    {"momentary", 0, 0.5, 0.2, 0.5, 3, -2, 0, 2, Fill::OffFill, true},
    {"momentary", 0.3, 0, 0.7, 0, 0, 0, 0, 1, Fill::Frame, false},
    {"momentary", 0.3, 0.2, 0.7, 0.8, 0, 0, 0, 0, Fill::Text, false},
    // pressed: the press inspects the item (selected leaf: its off fill, a wider frame in its
    // stroke colour); the on look is a one-render flash that needs the view shown when pressed
    {"momentary pressed", 0, 0.5, 0.2, 0.5, 3, -2, 0, 2, Fill::SelectedOffFill, true},
    {"momentary pressed", 0.3, 0, 0.7, 0, 0, 0, 0, 1, Fill::SelectedStroke, true},
    {"toggle off", 0, 0.5, 0.2, 0.5, 3, -2, 0, 2, Fill::OffFill, true},
    {"toggle off", 0.2, 0, 0.3, 0, 0, 1, 0, 3, Fill::OffFillTop, true},
    {"toggle on", 0, 0.5, 0.2, 0.5, 3, -2, 0, 2, Fill::OnFill, true},
    {"toggle on", 0.2, 1, 0.3, 1, 0, -4, 0, -2, Fill::OnFillBottom, true},
    {"toggle on", 0.3, 0.2, 0.7, 0.8, 0, 0, 0, 0, Fill::OnText, false},
    {"toggle disabled", 0, 0.5, 0.2, 0.5, 3, -2, 0, 2, Fill::OnFill, true},
    // pop-ups: the selected title in the label colour
    {"pop-up selected", 0, 0.2, 0.6, 0.8, 0, 0, 0, 0, Fill::Text, false},
    {"pop-up submenus", 0, 0.2, 0.6, 0.8, 0, 0, 0, 0, Fill::Text, false},
    {"font menu", 0, 0.2, 0.6, 0.8, 0, 0, 0, 0, Fill::Text, false},
    // sprite views: the level bar over the level background; the atlas label's box and glyphs
    {"sprite view", 0.1, 0.5, 0.5, 0.5, 0, 0, 0, 1, Fill::SpriteFill, true},
    {"sprite view", 0.8, 0.5, 0.95, 0.5, 0, 0, 0, 1, Fill::SpriteBg, true},
    {"atlas label", 0, 0, 0, 0, 4, 8, 4, 12, Fill::LabelBg, true},
    {"atlas label", 0, 0, 0.4, 1, 0, 0, 0, 0, Fill::LabelText, false},
};

class GalleryScreenshot : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        gallery = new Gallery;
        gallery->show();
        ASSERT_TRUE(PLWaitFor([] { return gallery->windowHandle() && gallery->windowHandle()->isExposed(); }));
        QCoreApplication::processEvents();
        UIItemRenderPass::renderAllNow();
        shot = new QImage(gallery->grab().toImage().convertToFormat(QImage::Format_RGB32));
        if (const char* out = std::getenv("MIRX_GALLERY_SHOT"))
            shot->save(QString::fromLocal8Bit(out));
    }
    static void TearDownTestSuite()
    {
        delete shot;
        delete gallery;
        shot = nullptr;
        gallery = nullptr;
    }
    static Gallery* gallery;
    static QImage* shot;
};

Gallery* GalleryScreenshot::gallery = nullptr;
QImage* GalleryScreenshot::shot = nullptr;

TEST_F(GalleryScreenshot, EveryControlIsLaidOutWithASize)
{
    for (const QString& name : gallery->controlNames()) {
        QWidget* c = gallery->control(name);
        ASSERT_TRUE(c) << name.toStdString();
        EXPECT_TRUE(c->isVisible()) << name.toStdString();
        EXPECT_GE(c->width(), 80) << name.toStdString();
        EXPECT_GE(c->height(), 14) << name.toStdString();
        EXPECT_TRUE(gallery->rect().contains(c->geometry())) << name.toStdString();
    }
}

TEST_F(GalleryScreenshot, ControlsShowTheirThemeColours)
{
    for (const Probe& p : kProbes) {
        QWidget* c = gallery->control(QLatin1String(p.control));
        ASSERT_TRUE(c) << p.control;
        const QRect g = c->geometry();
        const int x0 = g.x() + int(g.width() * p.fx0) + p.dx0, x1 = g.x() + int(g.width() * p.fx1) + p.dx1;
        const int y0 = g.y() + int(g.height() * p.fy0) + p.dy0, y1 = g.y() + int(g.height() * p.fy1) + p.dy1;
        const QColor want = expected(p.color);
        ASSERT_TRUE(want.isValid()) << p.control;
        int worst = 0, best = 255;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const int d = distance(shot->pixelColor(x, y), want);
                worst = std::max(worst, d);
                best = std::min(best, d);
            }
        if (p.every)
            EXPECT_LE(worst, 3) << p.control << " region " << x0 << "," << y0 << "-" << x1 << "," << y1
                                << " colour " << int(p.color);
        else
            EXPECT_LE(best, 40) << p.control << " region " << x0 << "," << y0 << "-" << x1 << "," << y1
                                << " colour " << int(p.color);
    }
}

} // namespace
