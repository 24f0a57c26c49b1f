// The usage meters' pixel drawing and pixel font on small buffers.
#include "analysis/HWUsagePixels.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The buffer as rows of '#' (the pixel given) and '.' (anything else).
std::vector<std::string> picture(const std::vector<uint32_t>& px, int stride, uint32_t lit)
{
    std::vector<std::string> rows;
    for (size_t r = 0; r < px.size() / stride; ++r) {
        std::string row;
        for (int c = 0; c < stride; ++c)
            row += px[r * stride + c] == lit ? '#' : '.';
        rows.push_back(row);
    }
    return rows;
}

}   // namespace

TEST(PixelFont, WidthsOfTexts)
{
    const PixelFont& f = PixelFont::standardFont();
    const struct Row { QString text; int width; } rows[] = {
        {"42%", 17},            // 5 + 5 + 5 + 2 gaps
        {"", 0},
        {"-", 3},
        {" ", 2},
        {"CPU", 17},
        {"x\u00e942", 11},      // no glyph: neither counted nor spaced
        {"\u00e9", 0},
    };
    for (const Row& r : rows)
        EXPECT_EQ(f.widthOfText(r.text), r.width) << qPrintable(r.text);
    EXPECT_EQ(PixelFont::glyphHeight(), 7);
    EXPECT_EQ(PixelFont::wordGap(), 4);
}

TEST(PixelFont, DrawsGlyphRowsAtTheGivenScaleClippedToTheBuffer)
{
    const PixelFont& f = PixelFont::standardFont();
    const int stride = 10;
    std::vector<uint32_t> px(stride * 8, 0);
    // The pen moves by the glyph's width plus one: "-" starts at 1 + 5 + 1.
    f.drawText("1-", px.data(), stride, 8, 1, 1, 1, 7);
    EXPECT_EQ(picture(px, stride, 7), (std::vector<std::string>{
                                          "..........",
                                          "...#......",
                                          "..##......",
                                          "...#......",
                                          "...#...###",
                                          "...#......",
                                          "...#......",
                                          "..###.....",
                                      }));
    // Scale 2 at the right edge: only what lies in the buffer is written.
    std::vector<uint32_t> big(4 * 4, 0);
    f.drawText("-", big.data(), 4, 4, 2, 0, -2, 9);
    EXPECT_EQ(picture(big, 4, 9), (std::vector<std::string>{"....", "....", "####", "####"}));
}

TEST(HWUsagePixels, GraphColumnsOldestOnTheLeft)
{
    std::array<uint8_t, 22> heights{};
    for (int i = 0; i < 22; ++i)
        heights[i] = uint8_t(i);
    heights[5] = 200;   // above 21: full
    const int stride = 22;
    std::vector<uint32_t> px(stride * 22, 0);
    // Newest is column 4 of the history: column 0 shows history 5, the last history 4.
    HWUsagePixels::fillGraphPixels(px.data(), stride, 22, 1, 0, 0, heights, 4, 1, 2);
    auto litInColumn = [&](int c) {
        int n = 0;
        for (int r = 0; r < 22; ++r)
            n += px[r * stride + c] == 1;
        return n;
    };
    EXPECT_EQ(litInColumn(0), 22);
    EXPECT_EQ(litInColumn(1), 6);
    EXPECT_EQ(litInColumn(21), 4);
    EXPECT_EQ(px[21 * stride + 21], 1u) << "lit from the bottom";
    EXPECT_EQ(px[0 * stride + 21], 2u) << "unlit above";
}

TEST(HWUsagePixels, PixelsArePremultipliedAlphaFirst)
{
    const struct Row { QColor color; uint32_t pixel; } rows[] = {
        {QColor(48, 209, 88), 0xff30d158},
        {QColor::fromRgbF(1, 0.5, 0, 0.5), 0x80804000},   // 0.5·0.5·255 = 63.75 → 64
        {QColor(), 0},
        {QColor::fromRgbF(0.5, 0.5, 0.5), 0xff808080},    // 127.5 rounds away from zero
    };
    for (const Row& r : rows)
        EXPECT_EQ(HWUsagePixels::pixelForResolvedColor(r.color), r.pixel) << qPrintable(r.color.name(QColor::HexArgb));
}
