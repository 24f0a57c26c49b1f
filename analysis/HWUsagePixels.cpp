/*
 * Paints rectangles, bar graphs and small text straight into 32-bit premultiplied ARGB memory,
 * without QPainter. Graph columns and glyph rows both end up in fillPixels(), which does the
 * scaling and clipping for them. Coordinates are in points and get multiplied by scale, while
 * stride and rows count bitmap pixels. The pixel font turns its character art into bit rows once
 * and then draws from those.
 */
#include "analysis/HWUsagePixels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

QColor HWUsagePixels::resolvedColor(const QColor& color)
{
    return color.isValid() ? color.toRgb() : QColor();
}

uint32_t HWUsagePixels::pixelForResolvedColor(const QColor& color)
{
    // An invalid colour gives 0, fully transparent. Otherwise the channels are multiplied by
    // alpha, as the premultiplied format requires: opaque (48, 209, 88) becomes 0xFF30D158, and at
    // half opacity the red of 48 is stored as 24.
    if (!color.isValid())
        return 0;
    const QColor c = color.toRgb();
    const double a = std::clamp(c.alphaF(), 0.0f, 1.0f);
    auto channel = [a](double v) { return uint32_t(std::lround(std::clamp(v, 0.0, 1.0) * a * 255.0)); };
    return uint32_t(std::lround(a * 255.0)) << 24 | channel(c.redF()) << 16 | channel(c.greenF()) << 8
           | channel(c.blueF());
}

void HWUsagePixels::fillPixels(uint32_t* pixels, int stride, int rows, int scale, int x, int y, int width, int height,
                               uint32_t pixel)
{
    if (!pixels || scale < 1 || width <= 0 || height <= 0)
        return;
    // Clips to the bitmap: scale 2, x = 1 and width 22 cover columns 2 to 45. The stride doubles
    // as the right limit, so it must be in pixels, not bytes.
    const int x0 = std::max(0, scale * x), x1 = std::min(stride, scale * (x + width));
    const int y0 = std::max(0, scale * y), y1 = std::min(rows, scale * (y + height));
    // A rectangle wholly to one side can give x1 < x0; the max() then makes the range empty
    // instead of reversed.
    for (int r = y0; r < y1; ++r)
        std::fill(pixels + size_t(r) * stride + x0, pixels + size_t(r) * stride + std::max(x0, x1), pixel);
}

void HWUsagePixels::fillGraphPixels(uint32_t* pixels, int stride, int rows, int scale, int x, int y,
                                    const std::array<uint8_t, kColumns>& heights, unsigned newest, uint32_t lit,
                                    uint32_t unlit)
{
    for (int i = 0; i < kColumns; ++i) {
        // Starts just after the newest entry, at the oldest, so time runs left to right: with
        // newest = 3, column 0 reads entry 4 and column 21 reads entry 3. A height of 5 puts 17
        // unlit rows above 5 lit ones.
        const int h = std::min<int>(heights[(newest + unsigned(i) + 1) % kColumns], kColumns);
        fillPixels(pixels, stride, rows, scale, x + i, y, 1, kColumns - h, unlit);
        fillPixels(pixels, stride, rows, scale, x + i, y + kColumns - h, 1, h, lit);
    }
}

namespace {

struct GlyphRows {
    char16_t c;
    const char* rows[7];
};

const GlyphRows kGlyphs[] = {
    {u'0', {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."}},
    {u'1', {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {u'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
    {u'3', {"#####", "...#.", "..#..", "...#.", "....#", "#...#", ".###."}},
    {u'4', {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."}},
    {u'5', {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."}},
    {u'6', {"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."}},
    {u'7', {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."}},
    {u'8', {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}},
    {u'9', {".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."}},
    {u'%', {"##...", "##..#", "...#.", "..#..", ".#...", "#..##", "...##"}},
    {u'-', {"...", "...", "...", "###", "...", "...", "..."}},
    {u' ', {"..", "..", "..", "..", "..", "..", ".."}},
    {u'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {u'C', {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
    {u'G', {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".###."}},
    {u'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
    {u'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
    {u'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {u'U', {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
};

}   // namespace

PixelFont::PixelFont()
{
    for (const GlyphRows& g : kGlyphs) {
        const size_t width = std::strlen(g.rows[0]);
        // The table is indexed by codes up to 127, and a row holds one bit per column, at most 8.
        if (g.c > 127 || width == 0 || width > 8)
            continue;
        Glyph& out = glyphs_[g.c];
        out.width = int(width);
        // Bit 0 is the leftmost column, so "#..##" becomes 1 + 8 + 16 = 25.
        for (int r = 0; r < 7; ++r)
            for (size_t k = 0; k < width && g.rows[r][k]; ++k)
                if (g.rows[r][k] == '#')
                    out.rows[r] |= uint8_t(1u << k);
    }
}

const PixelFont& PixelFont::standardFont()
{
    static const PixelFont font;
    return font;
}

const PixelFont::Glyph& PixelFont::glyph(char16_t c) const
{
    static const Glyph none;
    return c <= 127 ? glyphs_[c] : none;
}

int PixelFont::widthOfText(const QString& text) const
{
    int width = 0, drawn = 0;
    for (const QChar ch : text) {
        const Glyph& g = glyph(ch.unicode());
        if (g.width > 0) {
            width += g.width;
            ++drawn;
        }
    }
    // One blank column between glyphs and none after the last: "42%" is 15 + 2 = 17. drawText()
    // has to skip and advance in the same way, or right-aligned text would miss its edge.
    return drawn ? width + drawn - 1 : 0;
}

void PixelFont::drawText(const QString& text, uint32_t* pixels, int stride, int rows, int scale, int x, int y,
                         uint32_t pixel) const
{
    int pen = x;
    for (const QChar ch : text) {
        const Glyph& g = glyph(ch.unicode());
        if (g.width <= 0)
            continue;
        for (int r = 0; r < glyphHeight(); ++r) {
            int k = 0;
            while (k < g.width) {
                if (!(g.rows[r] >> k & 1)) {
                    ++k;
                    continue;
                }
                const int start = k;
                // Joins neighbouring set bits into one rectangle: a row of 25 takes two fills, one
                // column wide at 0 and two wide at 3.
                while (k < g.width && (g.rows[r] >> k & 1))
                    ++k;
                HWUsagePixels::fillPixels(pixels, stride, rows, scale, pen + start, y + r, k - start, 1, pixel);
            }
        }
        pen += g.width + 1;
    }
}
