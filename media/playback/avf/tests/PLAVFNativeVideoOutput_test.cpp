#include "media/playback/avf/PLAVFNativeVideoOutput.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
}

#include <libyuv/cpu_id.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// A picture whose planes live in vectors of its own, rows longer than the picture when asked,
// the bytes past each row filled with a value no pixel has next to it.
struct Picture {
    std::vector<std::uint8_t> planes[3];
    AVFrame* frame = av_frame_alloc();

    Picture(AVPixelFormat format, int w, int h, int rowPadding)
    {
        const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
        frame->format = format;
        frame->width = w;
        frame->height = h;
        for (int p = 0; p < 3; ++p) {
            const int pw = p ? AV_CEIL_RSHIFT(w, d->log2_chroma_w) : w;
            const int ph = p ? AV_CEIL_RSHIFT(h, d->log2_chroma_h) : h;
            frame->linesize[p] = pw + rowPadding;
            planes[p].assign(std::size_t(frame->linesize[p]) * ph, 0xe7);
            frame->data[p] = planes[p].data();
            for (int y = 0; y < ph; ++y)
                for (int x = 0; x < pw; ++x) {
                    // Luma: a ramp of every level that moves along each row. Chroma: every pair of
                    // values over the picture (saturated colours and the range's ends included).
                    const int i = y * pw + x;
                    const int value = p == 0 ? (x * 7 + y * 13) : p == 1 ? i : (i >> 8) * 37 + (i & 255) * 3;
                    planes[p][std::size_t(y) * frame->linesize[p] + x] = std::uint8_t(value & 255);
                }
        }
    }
    ~Picture() { av_frame_free(&frame); }
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
    std::uint8_t sample(int p, int x, int y) const
    {
        const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(AVPixelFormat(frame->format));
        if (p) {
            x >>= d->log2_chroma_w;
            y >>= d->log2_chroma_h;
        }
        return frame->data[p][std::size_t(y) * frame->linesize[p] + x];
    }
};

// A matrix's weights of red and blue in luma.
struct Matrix {
    double kr, kb;
};
constexpr Matrix kBT601{0.299, 0.114}, kBT709{0.2126, 0.0722}, kBT2020{0.2627, 0.0593};

// The exact conversion's level of channel c (R, G, B) at (x, y): the matrix and range the output
// gives swscale, each chroma sample taken as it is.
int exactLevel(const Picture& pic, int x, int y, int c, Matrix m, bool full)
{
    const double kr = m.kr, kb = m.kb;
    const int yv = pic.sample(0, x, y), u = pic.sample(1, x, y), v = pic.sample(2, x, y);
    const double luma = full ? yv : (yv - 16) * 255.0 / 219.0;
    const double scale = full ? 1.0 : 255.0 / 224.0;
    const double r = luma + 2 * (1 - kr) * (v - 128) * scale, b = luma + 2 * (1 - kb) * (u - 128) * scale;
    const double g = (luma - kr * r - kb * b) / (1 - kr - kb);
    return int(std::clamp(std::lround(c == 0 ? r : c == 1 ? g : b), 0L, 255L));
}

struct Difference {
    int max[4] = {};
    double sum[4] = {};
    long count[4] = {};
    void add(int c, int a, int b)
    {
        const int d = std::abs(a - b);
        max[c] = std::max(max[c], d);
        sum[c] += d;
        ++count[c];
    }
    double mean(int c) const { return count[c] ? sum[c] / count[c] : 0; }
    std::string text() const
    {
        char s[160];
        std::snprintf(s, sizeof s, "max R%d G%d B%d A%d, mean R%.3f G%.3f B%.3f", max[0], max[1], max[2], max[3],
                      mean(0), mean(1), mean(2));
        return s;
    }
};

// libyuv's rows at each SIMD level the machine has, then all of them again for what follows.
struct CpuLevel {
    const char* name;
    int mask;
};
const CpuLevel kCpuLevels[] = {
    {"C rows", libyuv::kCpuInitialized},
    {"SSSE3 rows", libyuv::kCpuInitialized | libyuv::kCpuHasX86 | libyuv::kCpuHasSSE2 | libyuv::kCpuHasSSSE3},
    {"all the machine has", -1},
};

struct CpuFlagsRestored {
    ~CpuFlagsRestored() { libyuv::MaskCpuFlags(-1); }
};

} // namespace

// 8-bit 4:2:0, 4:2:2 and 4:4:4 pictures made RGBA by libyuv, band by band as the output uploads
// them, come out within a level of the exact conversion for the matrix and range the frame asks
// for, and no further from swscale's bytes than swscale's own rounding (up to 3 levels off the
// exact conversion) and a level. swscale's 4:4:4 road at video range wraps blue round to 0 for
// samples above the range (Y 236, U 255): libyuv's bytes are held to the exact conversion there.
// Rows longer than the picture are read and written only as far as the picture goes.
TEST(PLAVFNativeVideoOutput, LibyuvConvertsAsSwscaleDoes)
{
    struct Details {
        const char* name;
        AVColorSpace space;
        AVColorRange range;
        Matrix matrix;   // what the conversion must use
        bool full;
    };
    const Details details[] = {
        {"BT.601 video range, unmarked", AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_UNSPECIFIED, kBT601, false},
        {"BT.601 video range", AVCOL_SPC_SMPTE170M, AVCOL_RANGE_MPEG, kBT601, false},
        {"BT.709 video range", AVCOL_SPC_BT709, AVCOL_RANGE_MPEG, kBT709, false},
        {"BT.601 full range", AVCOL_SPC_BT470BG, AVCOL_RANGE_JPEG, kBT601, true},
        {"BT.709 full range", AVCOL_SPC_BT709, AVCOL_RANGE_JPEG, kBT709, true},
        {"BT.2020 video range", AVCOL_SPC_BT2020_NCL, AVCOL_RANGE_MPEG, kBT2020, false},
        // Constant luminance differs in how its signal is made, not in the matrix's weights.
        {"BT.2020 constant luminance, video range", AVCOL_SPC_BT2020_CL, AVCOL_RANGE_MPEG, kBT2020, false},
    };
    struct Layout {
        AVPixelFormat format;
        bool fullByLayout;
        bool anySize;   // no chroma subsampling: odd sizes convert with libyuv too
    };
    const Layout layouts[] = {{AV_PIX_FMT_YUV420P, false, false}, {AV_PIX_FMT_YUVJ420P, true, false},
                              {AV_PIX_FMT_YUV422P, false, false}, {AV_PIX_FMT_YUV444P, false, true},
                              {AV_PIX_FMT_YUVJ444P, true, true}};
    struct Size {
        int w, h, rowPadding;
        bool odd = false;
    };
    // 1080 rows end in a band shorter than the others; 1918 is no multiple of the SIMD width.
    const Size sizes[] = {{1920, 1080, 0}, {1918, 1080, 0}, {366, 202, 45}, {34, 18, 3},
                          {2, 2, 0},       {35, 17, 5, true}, {1, 1, 0, true}};
    CpuFlagsRestored restore;
    for (const CpuLevel& level : kCpuLevels) {
        libyuv::MaskCpuFlags(level.mask);
        SCOPED_TRACE(level.name);
        for (const Layout& layout : layouts)
            for (const Details& d : details) {
                if (layout.fullByLayout && !d.full)
                    continue;
                for (const Size& size : sizes) {
                    if (size.odd && !layout.anySize)
                        continue;
                    // The largest pictures once, at the machine's own rows.
                    if (size.w > 1000 && level.mask != -1)
                        continue;
                    SCOPED_TRACE(testing::Message() << av_get_pix_fmt_name(layout.format) << ", " << d.name << ", "
                                                    << size.w << "x" << size.h << " (rows padded by " << size.rowPadding
                                                    << ")");
                    Picture pic(layout.format, size.w, size.h, size.rowPadding);
                    pic.frame->colorspace = d.space;
                    pic.frame->color_range = layout.fullByLayout ? AVCOL_RANGE_UNSPECIFIED : d.range;
                    ASSERT_TRUE(PLAVFNativeVideoOutput::convertsWithLibyuv(pic.frame));
                    // Output rows as the output's buffers have them: a multiple of 64 bytes (swscale's
                    // SIMD rows write whole blocks of pixels), a block longer when padded.
                    const int stride = (size.w * 4 + 63) / 64 * 64 + (size.rowPadding ? 64 : 0);
                    std::vector<std::uint8_t> ours(std::size_t(stride) * size.h, 0x5a), theirs(ours.size(), 0);
                    constexpr int kBand = 64;
                    for (int y = 0; y < size.h; y += kBand)
                        ASSERT_TRUE(PLAVFNativeVideoOutput::convertRowsWithLibyuv(
                            pic.frame, y, std::min(kBand, size.h - y), ours.data(), stride));
                    ASSERT_TRUE(PLAVFNativeVideoOutput::convertWithSwscale(pic.frame, theirs.data(), stride));
                    Difference toExact, toSwscale;
                    int written = 0, beyondSwscalesOwn = 0, swscaleWrong = 0;
                    for (int y = 0; y < size.h; ++y) {
                        const std::uint8_t* a = ours.data() + std::size_t(y) * stride;
                        const std::uint8_t* b = theirs.data() + std::size_t(y) * stride;
                        for (int x = 0; x < size.w; ++x)
                            for (int c = 0; c < 4; ++c) {
                                const int exact = c == 3 ? 255 : exactLevel(pic, x, y, c, d.matrix, d.full);
                                // Past swscale's own rounding its bytes are no measure.
                                if (std::abs(b[x * 4 + c] - exact) > 3)
                                    ++swscaleWrong;
                                else
                                    toSwscale.add(c, a[x * 4 + c], b[x * 4 + c]);
                                toExact.add(c, a[x * 4 + c], exact);
                                beyondSwscalesOwn += std::abs(a[x * 4 + c] - b[x * 4 + c])
                                                     > std::abs(b[x * 4 + c] - exact) + 1;
                            }
                        for (int i = size.w * 4; i < stride; ++i)
                            written += a[i] != 0x5a;
                    }
                    for (int c = 0; c < 3; ++c) {
                        EXPECT_LE(toExact.max[c], 1) << "against the exact conversion: " << toExact.text();
                        EXPECT_LE(toSwscale.max[c], 4) << "against swscale: " << toSwscale.text();
                        if (size.w * size.h >= 256) {
                            EXPECT_LT(toSwscale.mean(c), 1.5) << "against swscale: " << toSwscale.text();
                        }
                    }
                    const bool swscaleWraps = layout.format == AV_PIX_FMT_YUV444P && !d.full;
                    if (!swscaleWraps) {
                        EXPECT_EQ(swscaleWrong, 0) << "swscale's bytes more than 3 levels off the exact conversion";
                    }
                    EXPECT_EQ(beyondSwscalesOwn, 0) << "levels further from swscale's than a level past swscale's own "
                                                       "distance from the exact conversion: " << toSwscale.text();
                    EXPECT_EQ(toExact.max[3], 0) << "opaque";
                    EXPECT_EQ(written, 0) << "bytes written past the rows' pixels";
                }
            }
    }
}

// Where swscale's own converter interpolates chroma (odd sizes of subsampled layouts, two-plane
// layouts) or libyuv has no matching road (deeper samples), swscale keeps converting: libyuv's
// bytes would differ from it by up to 255 levels at sharp colour edges. So it does where libyuv's
// tables are further than a level from the exact conversion: full-range BT.2020, 2 levels off in
// green for saturated colours.
TEST(PLAVFNativeVideoOutput, SwscaleKeepsWhatLibyuvDoesNotMatch)
{
    struct Case {
        AVPixelFormat format;
        int w, h;
        bool libyuv;
        AVColorSpace space = AVCOL_SPC_UNSPECIFIED;
        AVColorRange range = AVCOL_RANGE_UNSPECIFIED;
    };
    const Case cases[] = {
        {AV_PIX_FMT_YUV420P, 1920, 1080, true},   {AV_PIX_FMT_YUV422P, 1280, 720, true},
        {AV_PIX_FMT_YUV420P, 1921, 1080, false},  {AV_PIX_FMT_YUV420P, 1920, 1081, false},
        {AV_PIX_FMT_YUV422P, 1279, 720, false},   {AV_PIX_FMT_NV12, 1920, 1080, false},
        {AV_PIX_FMT_YUV444P, 1920, 1080, true},   {AV_PIX_FMT_YUV444P, 1919, 1079, true},
        {AV_PIX_FMT_YUVJ444P, 1, 1, true},        {AV_PIX_FMT_YUV444P10LE, 1920, 1080, false},
        {AV_PIX_FMT_YUV420P10LE, 1920, 1080, false},
        {AV_PIX_FMT_YUV422P10LE, 1920, 1080, false}, {AV_PIX_FMT_BGRA, 1920, 1080, false},
        {AV_PIX_FMT_YUV420P, 1920, 1080, true, AVCOL_SPC_BT2020_NCL, AVCOL_RANGE_MPEG},
        {AV_PIX_FMT_YUV420P, 1920, 1080, false, AVCOL_SPC_BT2020_NCL, AVCOL_RANGE_JPEG},
        {AV_PIX_FMT_YUVJ444P, 1920, 1080, false, AVCOL_SPC_BT2020_CL},
    };
    for (const Case& c : cases) {
        AVFrame* frame = av_frame_alloc();
        frame->format = c.format;
        frame->width = c.w;
        frame->height = c.h;
        frame->colorspace = c.space;
        frame->color_range = c.range;
        EXPECT_EQ(PLAVFNativeVideoOutput::convertsWithLibyuv(frame), c.libyuv)
            << av_get_pix_fmt_name(c.format) << " " << c.w << "x" << c.h << " " << av_color_space_name(c.space) << " "
            << av_color_range_name(c.range);
        av_frame_free(&frame);
    }
}
