#include "platform/gpu/PLCPUPicture.h"

#include <atomic>
#include <cstdlib>

namespace {
// Bytes of every recycler's pictures together: many large layers must not each keep a full set.
constexpr qint64 kSharedBytes = qint64(384) << 20;
std::atomic<qint64> gBytes{0};

qint64 bytesOf(const PLCPUPicture& picture)
{
    return picture.bytes ? picture.bytesPerRow * picture.height : 0;
}
} // namespace

PLCPUPictureRecycler::~PLCPUPictureRecycler()
{
    for (const auto& picture : pictures_)
        gBytes.fetch_sub(bytesOf(*picture), std::memory_order_relaxed);
}

std::shared_ptr<PLCPUPicture> PLCPUPictureRecycler::take(int w, int h)
{
    if (w <= 0 || h <= 0)
        return nullptr;
    const qsizetype bytesPerRow = (qsizetype(w) * 4 + 63) / 64 * 64;
    std::shared_ptr<PLCPUPicture>* spare = nullptr;
    for (auto& picture : pictures_)
        if (picture.use_count() == 1) {
            // The last other holder's release of its count is seen before this set writes again.
            std::atomic_thread_fence(std::memory_order_acquire);
            if (picture->width == w && picture->height == h)
                return picture;
            spare = &picture;
        }
    std::shared_ptr<PLCPUPicture> made;
    if (spare)
        made = *spare;   // another size: its memory goes, the slot stays
    else if (int(pictures_.size()) < kept_)
        made = std::make_shared<PLCPUPicture>();
    else
        return nullptr;
    const qint64 bytes = qint64(bytesPerRow) * h;
    const qint64 freed = bytesOf(*made);
    if (gBytes.fetch_add(bytes - freed, std::memory_order_relaxed) + bytes - freed > kSharedBytes) {
        gBytes.fetch_sub(bytes - freed, std::memory_order_relaxed);
        return nullptr;
    }
    made->bytes.reset();
    made->width = made->height = 0;
    void* memory = std::aligned_alloc(64, size_t(bytes));
    if (!memory) {
        gBytes.fetch_sub(bytes, std::memory_order_relaxed);
        return nullptr;
    }
    made->bytes = {static_cast<std::uint8_t*>(memory), std::free};
    made->width = w;
    made->height = h;
    made->bytesPerRow = bytesPerRow;
    if (!spare)
        pictures_.push_back(made);
    return made;
}
