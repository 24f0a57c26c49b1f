#pragma once
// One Hap frame unpacked into its compressed block data, one plane per texture: what the Hap
// frames library hands its video output for each decoded frame. create() reads the packet's
// sections, checks that the planes are the ones the track's codec subtype has and that their
// block data comes to exactly the picture's 4 × 4 blocks, and undoes the second-stage
// compression; chunks of a chunked texture are decompressed in parallel on a small pool of
// its own (never on the caller's render or GUI thread, which must not call create()).
// createPacked() checks as much but keeps the packet instead, for decodeRGBA(), which undoes
// the compression and decodes the blocks in one go, chunk by chunk.
// Made on a decoding thread; read-only afterwards except userInfo and a packed frame's block
// data, unpacked when first asked for, both under a lock.
#include "platform/foundation/MirxObject.h"
#include "platform/gpu/PLCPUPicture.h"
#include "platform/hap/HapBlockDecoder.h"
#include "platform/hap/HapFrameParser.h"

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QSizeF>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace HapCodecSubType {
// Four-character codes, first character in the high byte.
constexpr uint32_t fourCC(const char (&c)[5])
{
    return uint32_t(uint8_t(c[0])) << 24 | uint32_t(uint8_t(c[1])) << 16 | uint32_t(uint8_t(c[2])) << 8 |
           uint32_t(uint8_t(c[3]));
}
constexpr uint32_t kHap = fourCC("Hap1");
constexpr uint32_t kHapAlpha = fourCC("Hap5");
constexpr uint32_t kHapQ = fourCC("HapY");
constexpr uint32_t kHapQAlpha = fourCC("HapM");
constexpr uint32_t kHap7Alpha = fourCC("Hap7");
constexpr uint32_t kHapHDR = fourCC("HapH");
// Whether the code is one of the six above.
bool isHap(uint32_t codecSubType);
// Whether its planes decode on the CPU (HapDecoderFrame::decodeRGBA): all but Hap 7 Alpha and Hap HDR.
bool decodesToRGBA(uint32_t codecSubType);
}

// What a decoding thread keeps from frame to frame, so that decoding allocates nothing once warm.
struct HapDecodeBuffers {
    std::vector<uint8_t> blocks;   // one plane's unpacked block data
    std::vector<uint8_t> rgba;     // the decoded picture
    PLCPUPictureRecycler pictures;   // the decoded pictures whose bytes stay with their images
    std::vector<uint8_t> secondBlocks;   // the second plane's (Hap Q Alpha's alpha)
    // Where HapDecoderFrame::unpackBlocks left each plane's block data, and what keeps the
    // frame's own when it was unpacked already.
    const uint8_t* planeBlocks[2] = {nullptr, nullptr};
    QByteArray planeKept[2];
};

// A packet's bytes, valid while `owner` lives.
struct HapPacketBytes {
    const char* data = nullptr;
    qsizetype size = 0;
    std::shared_ptr<const void> owner;
};

class HapDecoderFrame : public MirxObject {
public:
    // The unpacked frame, or nullptr with one line logged when the packet does not add up
    // (an unknown codec subtype, a picture size of 0 or above 16384, sections past the end,
    // planes the codec subtype does not have, block data of the wrong size, corrupt chunks).
    static std::shared_ptr<HapDecoderFrame> create(const QByteArray& packet, uint32_t codecSubType, const QSize& imgSize,
                                                   double presentationTime = 0.0);
    // As create, the compressed chunks checked but left packed in the kept packet: for frames
    // that go through decodeRGBA(). The block data is unpacked when first asked for. Without
    // `checkCompressed` only the chunks' sizes are checked here, not their snappy data, which is
    // then checked as it unpacks: decodeRGBA() answers false (nothing logged) for a corrupt one.
    static std::shared_ptr<HapDecoderFrame> createPacked(HapPacketBytes packet, uint32_t codecSubType,
                                                         const QSize& imgSize, double presentationTime = 0.0,
                                                         bool checkCompressed = true);

    uint32_t codecSubType() const { return codecSubType_; }
    // The block data's dimensions (the picture's rounded up to whole 4 × 4 blocks).
    QSizeF dxtImgSize() const { return dxtImgSize_; }
    QSizeF imgSize() const { return imgSize_; }
    int dxtPlaneCount() const { return int(planes_.size()); }
    // Per plane: the texture format (HapFormat), the bytes of block data, the block data.
    QList<uint32_t> dxtTextureFormats() const;
    QList<qsizetype> dxtMinDataSizes() const;
    QList<QByteArray> dxtDatas() const;
    double presentationTime() const { return presentationTime_; }

    // Whether every plane decodes on the CPU (Hap, Hap Alpha, Hap Q, Hap Q Alpha).
    bool decodesToRGBA() const;
    // The picture as RGBA rows into `out` (the picture's size), the planes in order, chunks of a
    // packed frame unpacked and decoded on the chunk pool together; false (nothing logged) when
    // a plane does not decode here or its data is corrupt. `opaque`, when given, tells whether
    // every texel came out at alpha 255. Decoding threads only.
    bool decodeRGBA(const HapRGBAPicture& out, HapDecodeBuffers* buffers, bool* opaque = nullptr) const;
    // decodeRGBA in its two halves, so that one frame's blocks may decode while the next one's
    // chunks unpack: unpackBlocks leaves every plane's block data in `buffers` (false, nothing
    // logged, as decodeRGBA), decodeUnpacked decodes what the last unpackBlocks into those
    // buffers left, which must not change meanwhile. Decoding threads only.
    bool unpackBlocks(HapDecodeBuffers* buffers) const;
    bool decodeUnpacked(const HapRGBAPicture& out, const HapDecodeBuffers& buffers, bool* opaque = nullptr) const;

    std::shared_ptr<MirxObject> userInfo() const;
    void setUserInfo(std::shared_ptr<MirxObject> info);

    QString description() const override;

private:
    struct Plane {
        uint32_t textureFormat = 0;
        qsizetype size = 0;   // bytes of block data
        QByteArray data;      // empty while packed
    };
    HapDecoderFrame() = default;
    enum class Keep { Unpacked, PackedChecked, PackedSizesOnly };
    static std::shared_ptr<HapDecoderFrame> make(const char* data, qsizetype size, uint32_t codecSubType,
                                                 const QSize& imgSize, double presentationTime, Keep keep);
    // The planes unpacked, for the calls that hand out block data.
    const QList<Plane>& unpackedPlanes() const;
    bool unpackPlane(int plane, HapDecodeBuffers* buffers) const;
    bool fits(const HapRGBAPicture& out) const;

    uint32_t codecSubType_ = 0;
    QSizeF dxtImgSize_;
    QSizeF imgSize_;
    mutable QList<Plane> planes_;   // filled by the first call that needs it when packed
    HapPacketBytes packet_;          // packed frames only
    HapFrameLayout layout_;          // packed frames only
    mutable bool unpacked_ = true;
    mutable std::mutex unpackLock_;
    double presentationTime_ = 0.0;
    mutable std::mutex lock_;
    std::shared_ptr<MirxObject> userInfo_;
};
