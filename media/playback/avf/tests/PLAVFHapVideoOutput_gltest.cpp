#include "media/playback/avf/PLAVFHapVideoOutput.h"

#include "media/playback/PLMoviePlayerTrackInfo.h"
#include "media/playback/avf/PLAVFPlayerBackend.h"
#include "AVFBarMovies.h"
#include "platform/hap/HapDecoderFrame.h"
#include "platform/hap/HapFrameParser.h"
#include "platform/hap/PLMTLHapDecoderFrame.h"
#include "platform/testing/PLLogCapture.h"
#include "platform/testing/PLWaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <vector>

namespace {
using namespace avftest;

QByteArray section(uint8_t type, const QByteArray& payload)
{
    const quint32 n = quint32(payload.size());
    QByteArray h(4, '\0');
    h[0] = char(n & 0xFF);
    h[1] = char((n >> 8) & 0xFF);
    h[2] = char((n >> 16) & 0xFF);
    h[3] = char(type);
    return h + payload;
}

QByteArray plain(uint32_t format, const QByteArray& blocks)
{
    return section(uint8_t(HapFormat::kCompressorNone << 4 | HapFormat::sectionTypeFromTextureFormat(format)), blocks);
}

// `count` copies of one block.
QByteArray blocks(const QByteArray& block, int count)
{
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out += block;
    return out;
}

constexpr int kSide = 8;   // 2 × 2 blocks
const QByteArray kWhiteDXT1("\xFF\xFF\0\0\0\0\0\0", 8);
// Scaled YCoCg in one DXT5 block: luma 0x80 in the alpha end points, Co 16/31 and Cg 32/63 in the
// first colour end point, scale index 0.
const QByteArray kGreyYCoCg("\x80\x80\0\0\0\0\0\0\x00\x84\x00\x84\0\0\0\0", 16);
const QByteArray kAlpha40("\x40\x40\0\0\0\0\0\0", 8);

uint32_t tagOf(const char (&c)[5])
{
    return uint32_t(uint8_t(c[0])) | uint32_t(uint8_t(c[1])) << 8 | uint32_t(uint8_t(c[2])) << 16 |
           uint32_t(uint8_t(c[3])) << 24;
}

// A stream of 8 × 8 Hap pictures at 30 per second, as a container gives it.
struct Stream {
    explicit Stream(uint32_t codecTag)
    {
        ctx = avformat_alloc_context();
        st = avformat_new_stream(ctx, nullptr);
        st->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
        st->codecpar->codec_id = AV_CODEC_ID_HAP;
        st->codecpar->codec_tag = codecTag;
        st->codecpar->width = kSide;
        st->codecpar->height = kSide;
        st->time_base = AVRational{1, 30};
    }
    ~Stream() { avformat_free_context(ctx); }
    AVFormatContext* ctx = nullptr;
    AVStream* st = nullptr;
};

// Sends one packet whose bytes end exactly where the frame does; the pictures it gave.
std::vector<PLAVFVideoOutput::Picture> send(PLAVFHapVideoOutput& output, const QByteArray& bytes, int64_t pts,
                                            bool* accepted = nullptr)
{
    std::vector<uint8_t> exact(bytes.begin(), bytes.end());
    AVPacket* pkt = av_packet_alloc();
    pkt->data = exact.empty() ? nullptr : exact.data();
    pkt->size = int(exact.size());
    pkt->pts = pkt->dts = pts;
    std::vector<PLAVFVideoOutput::Picture> pictures;
    const bool ok = output.decodePacket(pkt, [&](PLAVFVideoOutput::Picture& p) { pictures.push_back(p); });
    if (accepted)
        *accepted = ok;
    av_packet_free(&pkt);
    return pictures;
}

// The pictures the end of the stream hands out (those held back).
std::vector<PLAVFVideoOutput::Picture> end(PLAVFHapVideoOutput& output)
{
    std::vector<PLAVFVideoOutput::Picture> pictures;
    EXPECT_TRUE(output.decodePacket(nullptr, [&](PLAVFVideoOutput::Picture& p) { pictures.push_back(p); }));
    return pictures;
}

// One packet of a stream that then ends: the pictures it gave, whether held back or not.
std::vector<PLAVFVideoOutput::Picture> sendLast(PLAVFHapVideoOutput& output, const QByteArray& bytes, int64_t pts)
{
    auto pictures = send(output, bytes, pts);
    for (auto& p : end(output))
        pictures.push_back(p);
    return pictures;
}

std::shared_ptr<PLMoviePlayerTrackInfo> trackInfo(PLAssetTrack::MediaType type, const char (&code)[5], bool playable)
{
    PLAssetTrack t;
    t.mediaType = type;
    t.isPlayable = playable;
    PLFormatDescription f;
    f.mediaSubType = HapCodecSubType::fourCC(code);
    t.formatDescriptions.append(f);
    return PLMoviePlayerTrackInfo::createWithAssetTrack(t);
}

class PLAVFHapVideoOutputGL : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(gpu()) << "OpenGL 4.5 core is not available"; }
};

} // namespace

TEST(PLAVFHapVideoOutput, HandlesTheSixHapCodesOfVideoTracksOnly)
{
    using T = PLAssetTrack;
    struct Case {
        T::MediaType type;
        const char code[5];
        bool playable;
        bool handled;
    };
    const Case cases[] = {
        {T::MediaTypeVideo, "Hap1", false, true}, {T::MediaTypeVideo, "Hap5", false, true},
        {T::MediaTypeVideo, "HapY", false, true}, {T::MediaTypeVideo, "HapM", false, true},
        {T::MediaTypeVideo, "Hap7", false, true}, {T::MediaTypeVideo, "HapH", false, true},
        {T::MediaTypeVideo, "avc1", true, false}, {T::MediaTypeVideo, "HapX", false, false},
        {T::MediaTypeAudio, "Hap1", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(PLAVFHapVideoOutput::canHandleTrackInfo(trackInfo(c.type, c.code, c.playable)), c.handled);
    }
    EXPECT_FALSE(PLAVFHapVideoOutput::canHandleTrackInfo(nullptr));
}

TEST_F(PLAVFHapVideoOutputGL, PacketsBecomeTexturesOfTheirVariant)
{
    const QByteArray hapM = section(HapFormat::kSectionMultipleImages,
                                    plain(HapFormat::kTextureYCoCg_DXT5, blocks(kGreyYCoCg, 4))
                                        + plain(HapFormat::kTextureA_RGTC1, blocks(kAlpha40, 4)));
    const QByteArray hapY = plain(HapFormat::kTextureYCoCg_DXT5, blocks(kGreyYCoCg, 4));
    const QByteArray hap1 = plain(HapFormat::kTextureRGB_DXT1, blocks(kWhiteDXT1, 4));
    // The published conversion of the block's values, the end points widened by bit copying.
    const double y = 128 / 255.0, co = 132 / 255.0 - 128 / 255.0, cg = 130 / 255.0 - 128 / 255.0;
    const int grey[3] = {int(std::lround((y + co - cg) * 255)), int(std::lround((y + cg) * 255)),
                         int(std::lround((y - co - cg) * 255))};
    struct Case {
        const char* name;
        uint32_t tag;
        QByteArray packet;
        PLMTLPixelFormat format;   // on the road that uploads blocks; decoded on the CPU, all are BGRA8
        int rgba[4];
    };
    const Case cases[] = {
        {"Hap", tagOf("Hap1"), hap1, PLMTLPixelFormat::BC1_RGBA, {255, 255, 255, 255}},
        {"Hap Q Alpha", tagOf("HapM"), hapM, PLMTLPixelFormat::BGRA8Unorm, {grey[0], grey[1], grey[2], 0x40}},
        {"Hap Q", tagOf("HapY"), hapY, PLMTLPixelFormat::BGRA8Unorm, {grey[0], grey[1], grey[2], 255}},
        {"no variant named: the textures tell", 0, hapM, PLMTLPixelFormat::BGRA8Unorm,
         {grey[0], grey[1], grey[2], 0x40}},
    };
    // Both roads on whatever driver runs the test.
    for (const bool onCPU : {false, true}) {
        SCOPED_TRACE(onCPU ? "decoded on the CPU" : "blocks uploaded");
        PLMTLHapDecoderFrame::overrideDecodesOnCPU(onCPU);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            Stream stream(c.tag);
            auto output = PLAVFHapVideoOutput::create();
            ASSERT_TRUE(output);
            QString message;
            ASSERT_TRUE(output->openDecoder(stream.st, &message)) << message.toStdString();
            PLLogCapture log;
            // The packet's bytes are gone before the picture is uploaded: a frame kept packed
            // holds its own reference.
            auto pictures = sendLast(*output, c.packet, 45);
            ASSERT_EQ(pictures.size(), 1u);
            EXPECT_DOUBLE_EQ(pictures[0].ptsSeconds, 1.5);
            auto texture = pictures[0].upload();
            ASSERT_TRUE(texture);
            EXPECT_EQ(texture->texture()->pixelFormat(), onCPU ? PLMTLPixelFormat::BGRA8Unorm : c.format);
            EXPECT_EQ(texture->texture()->size(), QSize(kSide, kSide));
            // Decoded pictures of alpha 255 throughout may be copied rather than blended.
            EXPECT_EQ(texture->opaque(), onCPU && c.rgba[3] == 255);
            const QByteArray px = rgbaOf(texture);
            ASSERT_EQ(px.size(), kSide * kSide * 4);
            for (int ch = 0; ch < 4; ++ch)
                EXPECT_NEAR(int(uint8_t(px[ch])), c.rgba[ch], 2) << "channel " << ch;
            EXPECT_EQ(maxDifference(px, blocks(px.left(4), kSide * kSide)), 0) << "a flat picture";
            EXPECT_EQ(log.total(), 0);
            // The unpacked frame carries its texture.
            auto frame = output->frameForPacket(c.packet.constData(), int(c.packet.size()), 46);
            ASSERT_TRUE(frame);
            auto again = output->textureForFrame(frame);
            EXPECT_EQ(frame->userInfo(), again);
            EXPECT_EQ(maxDifference(rgbaOf(again), px), 0);
        }
    }
    PLMTLHapDecoderFrame::overrideDecodesOnCPU(std::nullopt);
}

TEST_F(PLAVFHapVideoOutputGL, DecodedOnTheCPUEachPictureComesWithTheNextPacketAndShowsItsOwnFrame)
{
    // Packet k: a flat DXT1 picture whose end points are both the 5:6:5 colour (k, 2k, 31 - k).
    const auto packet = [](int k) {
        const unsigned v = unsigned(k) << 11 | unsigned(2 * k) << 5 | unsigned(31 - k);
        const QByteArray block = QByteArray(1, char(v & 0xFF)) + char(v >> 8) + char(v & 0xFF) + char(v >> 8)
                                 + QByteArray(4, '\0');
        return plain(HapFormat::kTextureRGB_DXT1, blocks(block, 4));
    };
    const auto widened = [](int c, int bits) { return bits == 5 ? c << 3 | c >> 2 : c << 2 | c >> 4; };
    // More pictures than an output keeps bytes for beside their textures: the later ones decode
    // into its own two buffers, one going up while the next decodes.
    constexpr int kPackets = 20;
    for (const bool onCPU : {false, true}) {
        SCOPED_TRACE(onCPU ? "decoded on the CPU" : "blocks uploaded");
        PLMTLHapDecoderFrame::overrideDecodesOnCPU(onCPU);
        Stream stream(tagOf("Hap1"));
        auto output = PLAVFHapVideoOutput::create();
        QString message;
        ASSERT_TRUE(output->openDecoder(stream.st, &message));
        // Uploaded from within the sink, as the player item does, while the next picture decodes.
        std::vector<std::pair<double, std::shared_ptr<PLMTLTextureImage>>> shown;
        const auto sink = [&](PLAVFVideoOutput::Picture& p) { shown.emplace_back(p.ptsSeconds, p.upload()); };
        const auto sendPacket = [&](int k) {
            const QByteArray bytes = packet(k);
            std::vector<uint8_t> exact(bytes.begin(), bytes.end());
            AVPacket* pkt = av_packet_alloc();
            pkt->data = exact.data();
            pkt->size = int(exact.size());
            pkt->pts = pkt->dts = k;
            EXPECT_TRUE(output->decodePacket(pkt, sink));
            av_packet_free(&pkt);
        };
        const size_t lag = onCPU ? 1 : 0;
        for (int k = 0; k < kPackets; ++k) {
            sendPacket(k);
            EXPECT_EQ(shown.size(), size_t(k + 1) - lag) << "after packet " << k;
        }
        EXPECT_TRUE(output->decodePacket(nullptr, sink));
        ASSERT_EQ(shown.size(), size_t(kPackets));
        for (int k = 0; k < kPackets; ++k) {
            SCOPED_TRACE(k);
            EXPECT_DOUBLE_EQ(shown[k].first, k / 30.0);
            ASSERT_TRUE(shown[k].second);
            const QByteArray px = rgbaOf(shown[k].second);
            ASSERT_EQ(px.size(), kSide * kSide * 4);
            const char texel[4] = {char(widened(k, 5)), char(widened(2 * k, 6)), char(widened(31 - k, 5)), char(255)};
            EXPECT_EQ(maxDifference(px, blocks(QByteArray(texel, 4), kSide * kSide)), 0);
        }
        // A seek drops the picture held back: after it only the new packets' pictures come.
        shown.clear();
        sendPacket(3);
        output->flushDecoder();
        sendPacket(7);
        EXPECT_TRUE(output->decodePacket(nullptr, sink));
        ASSERT_EQ(shown.size(), 1u + (onCPU ? 0 : 1));
        EXPECT_DOUBLE_EQ(shown.back().first, 7 / 30.0);
        const QByteArray px = rgbaOf(shown.back().second);
        EXPECT_EQ(uint8_t(px[0]), widened(7, 5));
        // Held back once more, then the output goes with the picture still decoding.
        sendPacket(8);
    }
    PLMTLHapDecoderFrame::overrideDecodesOnCPU(std::nullopt);
}

TEST_F(PLAVFHapVideoOutputGL, ABadPacketIsLoggedOnceAndSkipped)
{
    const QByteArray good = plain(HapFormat::kTextureRGB_DXT1, blocks(kWhiteDXT1, 4));
    QByteArray oversized = good;
    oversized[1] = char(0x10);   // the section claims 4 kB more than the packet holds
    struct Case {
        const char* name;
        QByteArray packet;
    };
    const Case cases[] = {
        {"empty", {}},
        {"shorter than a header", good.left(2)},
        {"section past the end", oversized},
        {"cut inside the blocks", good.left(good.size() - 1)},
        {"texture of another variant", plain(HapFormat::kTextureRGBA_DXT5, blocks(kWhiteDXT1, 8))},
        {"block data for another size", plain(HapFormat::kTextureRGB_DXT1, blocks(kWhiteDXT1, 6))},
        {"corrupt snappy", section(uint8_t(HapFormat::kCompressorSnappy << 4 |
                                           HapFormat::sectionTypeFromTextureFormat(HapFormat::kTextureRGB_DXT1)),
                                   QByteArray("\x20\xFF\xFF\xFF\xFF\x01\x02", 7))},
    };
    Stream stream(tagOf("Hap1"));
    auto output = PLAVFHapVideoOutput::create();
    ASSERT_TRUE(output);
    QString message;
    ASSERT_TRUE(output->openDecoder(stream.st, &message));
    int64_t pts = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PLLogCapture log;
        bool accepted = true;
        EXPECT_TRUE(send(*output, c.packet, pts, &accepted).empty());
        EXPECT_FALSE(accepted);
        EXPECT_EQ(log.total(), 1);
        // Read again (a seek back over it): skipped without another line.
        EXPECT_TRUE(send(*output, c.packet, pts).empty());
        EXPECT_EQ(log.total(), 1);
        // The next good packet plays.
        auto pictures = sendLast(*output, good, pts + 1);
        ASSERT_EQ(pictures.size(), 1u);
        EXPECT_TRUE(pictures[0].upload());
        EXPECT_EQ(log.total(), 1);
        pts += 2;
    }
    // On the CPU road a packet's snappy data is checked as it unpacks, on the decode-ahead thread:
    // a corrupt packet between two good ones, the first still held back there, is refused in its
    // own call all the same, and both good pictures come out, in order.
    for (const bool onCPU : {false, true}) {
        SCOPED_TRACE(onCPU ? "decoded on the CPU" : "blocks uploaded");
        PLMTLHapDecoderFrame::overrideDecodesOnCPU(onCPU);
        auto fresh = PLAVFHapVideoOutput::create();
        ASSERT_TRUE(fresh->openDecoder(stream.st, &message));
        PLLogCapture log;
        std::vector<PLAVFVideoOutput::Picture> pictures;
        bool accepted[3] = {};
        for (auto& p : send(*fresh, good, 100, &accepted[0]))
            pictures.push_back(p);
        for (auto& p : send(*fresh, cases[6].packet, 101, &accepted[1]))
            pictures.push_back(p);
        for (auto& p : send(*fresh, cases[6].packet, 101))
            pictures.push_back(p);
        for (auto& p : sendLast(*fresh, good, 102))
            pictures.push_back(p);
        EXPECT_TRUE(accepted[0]);
        EXPECT_FALSE(accepted[1]);
        ASSERT_EQ(pictures.size(), 2u);
        EXPECT_DOUBLE_EQ(pictures[0].ptsSeconds, 100 / 30.0);
        EXPECT_DOUBLE_EQ(pictures[1].ptsSeconds, 102 / 30.0);
        for (auto& p : pictures)
            EXPECT_TRUE(p.upload());
        EXPECT_EQ(log.total(), 1);
    }
    PLMTLHapDecoderFrame::overrideDecodesOnCPU(std::nullopt);
}

TEST_F(PLAVFHapVideoOutputGL, BackendFramesMatchFfmpegsDecode)
{
    struct Case {
        const char* codec;
        PLMTLPixelFormat format;
        int tolerance;   // per channel; DXT blocks decode alike, YCoCg goes through float maths
    };
    const Case cases[] = {
        {"hap", PLMTLPixelFormat::BC1_RGBA, 2},
        {"hap_alpha", PLMTLPixelFormat::BC3_RGBA, 2},
        {"hap_q", PLMTLPixelFormat::BGRA8Unorm, 4},
    };
    for (const bool onCPU : {false, true}) {
        SCOPED_TRACE(onCPU ? "decoded on the CPU" : "blocks uploaded");
        PLMTLHapDecoderFrame::overrideDecodesOnCPU(onCPU);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.codec);
            const QString path = barMovie(c.codec);
            ASSERT_FALSE(path.isEmpty()) << "the ffmpeg tool could not make the movie";
            const QList<QByteArray> reference = ffmpegFrames(path);
            ASSERT_EQ(reference.size(), kFrames);
            std::atomic<double> now{100.0};
            PLAVFPlayerBackend::Settings s;
            s.hostSeconds = [&] { return now.load(); };
            auto backend = std::make_shared<PLAVFPlayerBackend>(s);
            std::atomic<bool> done{false};
            std::optional<PLError> error;
            backend->loadURL(path, [&](const std::optional<PLError>& e) {
                error = e;
                done = true;
            });
            ASSERT_TRUE(PLWaitFor([&] { return done.load(); }));
            ASSERT_FALSE(error);
            ASSERT_TRUE(backend->hasVideo());
            // Far jumps, and single steps forward and back, as a performer steps a paused movie.
            for (int k : {0, 37, 38, 36, 35, kFrames - 1, kFrames - 2}) {
                SCOPED_TRACE(k);
                backend->setRate(0, PLTime::fromSeconds((k + 0.5) / kFps), PLTime::fromSeconds(now));
                const auto stamp = PLDisplayLinkTimeStamp::make(uint64_t(std::llround(now * 1e9)), 0);
                std::shared_ptr<PLMTLTextureImage> frame;
                ASSERT_TRUE(PLWaitFor([&] { return (frame = backend->videoFrameForHostTime(stamp)) != nullptr; }));
                EXPECT_EQ(frame->texture()->pixelFormat(), onCPU ? PLMTLPixelFormat::BGRA8Unorm : c.format);
                EXPECT_EQ(barIndexOf(frame), k);
                EXPECT_NEAR(frame->time(), k / kFps, 1e-6);
                EXPECT_NEAR(frame->duration(), 1 / kFps, 1e-5);
                ASSERT_EQ(reference[k].size(), kBarW * kBarH * 4);
                EXPECT_LE(maxDifference(rgbaOf(frame), reference[k]), c.tolerance);
                // Handed out once: the same time asks for nothing new.
                EXPECT_EQ(backend->videoFrameForHostTime(stamp), nullptr);
            }
            backend->prepareToBeDeleted();
        }
    }
    PLMTLHapDecoderFrame::overrideDecodesOnCPU(std::nullopt);
}
