#pragma once
// Pixel drawing of the usage meters: rectangles, 22-column bar graphs and a 5×7 pixel font,
// written straight into 32-bit premultiplied ARGB buffers (QImage::Format_ARGB32_Premultiplied:
// alpha in bits 24-31, blue in 0-7). Positions and sizes are in points, each point scale×scale
// pixels; strides are in pixels; row 0 is the top. Any thread.
#include <QColor>
#include <QString>

#include <array>
#include <cstdint>

class HWUsagePixels {
public:
    static constexpr int kColumns = 22;
    // The colour in sRGB (a palette's colours resolve to what they are now).
    static QColor resolvedColor(const QColor& color);
    // Alpha and premultiplied red, green, blue, each rounded half away from zero; 0 for none.
    static uint32_t pixelForResolvedColor(const QColor& color);
    // Columns scale·x … scale·(x+width)−1, rows scale·y … scale·(y+height)−1; clipped to the
    // buffer of width stride and the given height in pixels.
    static void fillPixels(uint32_t* pixels, int stride, int rows, int scale, int x, int y, int width, int height,
                           uint32_t pixel);
    // 22 one-point columns, oldest on the left: column i shows heights[(newest + i + 1) % 22]
    // (above 21 taken as 22), unlit above and lit below, 22 points high from y.
    static void fillGraphPixels(uint32_t* pixels, int stride, int rows, int scale, int x, int y,
                                const std::array<uint8_t, kColumns>& heights, unsigned newest, uint32_t lit,
                                uint32_t unlit);

    HWUsagePixels() = delete;
};

class PixelFont {
public:
    static const PixelFont& standardFont();
    static constexpr int glyphHeight() { return 7; }
    static constexpr int wordGap() { return 4; }

    // Glyph widths of the drawable characters plus one point between neighbours; 0 for none.
    int widthOfText(const QString& text) const;
    // From the top-left corner (x, y); characters without a glyph are skipped.
    void drawText(const QString& text, uint32_t* pixels, int stride, int rows, int scale, int x, int y,
                  uint32_t pixel) const;

    struct Glyph {
        int width = 0;   // 0: no glyph
        std::array<uint8_t, 7> rows{};   // bit k: column k from the left
    };
    const Glyph& glyph(char16_t c) const;

private:
    PixelFont();
    std::array<Glyph, 128> glyphs_{};
};
