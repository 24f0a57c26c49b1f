#pragma once
// One Hap frame unpacked into its compressed block data, one plane per texture: what the Hap
// frames library hands its video output for each decoded frame. create() reads the packet's
// sections, checks that the planes are the ones the track's codec subtype has and that their
// block data comes to exactly the picture's 4 × 4 blocks, and undoes the second-stage
// compression; chunks of a chunked texture are decompressed in parallel on a small pool of
// its own (never on the caller's render or GUI thread, which must not call create()).
// Made on a decoding thread; read-only afterwards except userInfo, which is locked.
#include "platform/foundation/MirxObject.h"

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QSizeF>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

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
}

// Runs job(0) .. job(count - 1) on the chunk pool's threads and the caller's, returning once all
// are done; false when any job was. For the same decoding threads that call create().
bool HapRunInParallel(int count, const std::function<bool(int)>& job);

class HapDecoderFrame : public MirxObject {
public:
    // The unpacked frame, or nullptr with one line logged when the packet does not add up
    // (an unknown codec subtype, a picture size of 0 or above 16384, sections past the end,
    // planes the codec subtype does not have, block data of the wrong size, corrupt chunks).
    static std::shared_ptr<HapDecoderFrame> create(const QByteArray& packet, uint32_t codecSubType, const QSize& imgSize,
                                                   double presentationTime = 0.0);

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

    std::shared_ptr<MirxObject> userInfo() const;
    void setUserInfo(std::shared_ptr<MirxObject> info);

    QString description() const override;

private:
    struct Plane {
        uint32_t textureFormat = 0;
        QByteArray data;
    };
    HapDecoderFrame() = default;

    uint32_t codecSubType_ = 0;
    QSizeF dxtImgSize_;
    QSizeF imgSize_;
    QList<Plane> planes_;
    double presentationTime_ = 0.0;
    mutable std::mutex lock_;
    std::shared_ptr<MirxObject> userInfo_;
};
