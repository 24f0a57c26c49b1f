#pragma once
// Kept RGBA bytes of a picture (PLMTLTextureImage::cpuPicture) against its texture, for gl tests.
#include "platform/gpu/PLCPUPicture.h"
#include "platform/gpu/PLMTLTexture.h"
#include "platform/gpu/PLMTLTextureImage.h"

#include <QRect>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace gputest {

// The image's texels read back (BGRA order) as the RGBA bytes its producer would have kept,
// from `pictures`; null when none is free or the read fails.
inline std::shared_ptr<PLCPUPicture> keptBytesOf(const PLMTLTextureImage& image, PLCPUPictureRecycler& pictures)
{
    const int w = image.width(), h = image.height();
    auto bytes = pictures.take(w, h);
    for (int y = 0; bytes && y < h; ++y) {
        std::uint8_t* row = bytes->row(y);
        if (!image.texture()->getBytes(row, w * 4, QRect(0, y, w, 1)))
            return nullptr;
        for (int x = 0; x < w; ++x)
            std::swap(row[x * 4], row[x * 4 + 2]);
    }
    return bytes;
}

// Texels of the image's texture unlike its kept RGBA bytes; -1 without kept bytes of its size.
inline int texelsUnlikeKeptBytes(const PLMTLTextureImage& image)
{
    const auto kept = image.cpuPicture();
    const int w = image.width(), h = image.height();
    if (!kept || kept->width != w || kept->height != h)
        return -1;
    std::vector<std::uint8_t> row(size_t(w) * 4);
    int differ = 0;
    for (int y = 0; y < h; ++y) {
        if (!image.texture()->getBytes(row.data(), w * 4, QRect(0, y, w, 1)))
            return -1;
        for (int x = 0; x < w; ++x) {
            const std::uint8_t* k = kept->row(y) + x * 4;
            const std::uint8_t* t = row.data() + x * 4;   // BGRA
            differ += k[0] != t[2] || k[1] != t[1] || k[2] != t[0] || k[3] != t[3];
        }
    }
    return differ;
}

} // namespace gputest
