/*
 * Hands out textures and buffers whose shared_ptr deleters put them back on a lock-free shelf
 * instead of freeing them, so a later request of the same shape or length can reuse them. A return
 * stores a fence with the object, and the next hand-out waits on it before use. Count and byte
 * limits push out the oldest textures, a fixed count limits the buffers, and housekeeping deletes
 * what has lain idle. The shelves live in a State that the deleters hold only weakly, so
 * handed-out objects may outlive the pool. Textures with a buffer behind them and 3D lookup tables
 * are made directly and never shelved.
 */
#include "platform/gpu/PLMTLPool.h"

#include "platform/basics/PLPublished.h"
#include "platform/gpu/PLGL.h"
#include "platform/gpu/PLGLContextGuard.h"
#include "platform/gpu/PLGLFence.h"
#include "platform/gpu/PLMTLBuffer.h"
#include "platform/gpu/PLMTLDevice.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/gpu/PLMTLTextureImageDescriptor.h"
#include "platform/gpu/PLMTLTextureLUT.h"
#include "platform/gpu/PLRecyclingAllocator.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// Read by every pass, several times: published, so a read takes no lock.
PLPublished<PLMTLPool>& globalPool()
{
    // Never deleted, so threads still running at process exit can go on reading it.
    static auto* p = new PLPublished<PLMTLPool>;
    return *p;
}

// Decides reuse after the packed key has matched, since the key cuts large values short. Storage
// mode and usage are left out on purpose of reuse: pooledTexture overwrites them.
bool sameKind(const PLMTLTexture::Shape& a, const PLMTLTexture::Shape& b)
{
    return a.type == b.type && a.pixelFormat == b.pixelFormat && a.width == b.width && a.height == b.height &&
           a.depth == b.depth && a.bgraStored == b.bgraStored;
}

// Whole pixels from a size given in doubles; false for a size that is not finite or rounds
// below 1.
bool pixelSize(const QSizeF& size, int* w, int* h)
{
    const double sw = size.width();
    const double sh = size.height();
    // The upper bound keeps large results within int before the narrowing below.
    if (!std::isfinite(sw) || !std::isfinite(sh) || sw > 1e9 || sh > 1e9)
        return false;
    *w = int(std::lround(sw));
    *h = int(std::lround(sh));
    // lround rounds halves away from zero: 0.5 becomes 1 and passes, 0.4 becomes 0 and fails.
    return *w >= 1 && *h >= 1;
}

// Free textures or buffers, each in a slot of its own. One atomic swap claims a slot to fill it
// or to take from it, so a hand-out or a return takes no lock and allocates nothing: a pass
// does both.
template <class T>
struct Shelf {
    static constexpr int kSlots = 256;
    // A slot goes kEmpty, kBusy, kFull on a put and kFull, kBusy, kEmpty on a take. Whoever swaps
    // it to kBusy owns the entry until it stores the next state.
    enum : int { kEmpty, kBusy, kFull };

    // The fence is the one made when the item came back. Buffers are shelved with 0 bytes, so only
    // the texture shelf has a meaningful byte total.
    struct Entry {
        std::unique_ptr<T> item;
        std::shared_ptr<PLGLFence> releaseFence;
        qint64 bytes = 0;
    };
    struct Slot {
        std::atomic<int> state{kEmpty};
        // Set before the slot is full: what a look compares without claiming it.
        std::atomic<std::uint64_t> key{0};
        std::atomic<std::uint64_t> order{0};   // returns count up: lower came back earlier
        std::atomic<double> since{0};
        Entry entry;   // its claimer's alone
    };

    // Into a free slot; false when every slot is in use (the entry stays with the caller).
    bool put(Entry& e, std::uint64_t key, double since)
    {
        for (int i = 0; i < kSlots; ++i) {
            Slot& slot = places[size_t(i)];
            int expected = kEmpty;
            // The plain load passes over slots in use without the cost of a swap; the swap then
            // settles which thread gets an empty one.
            if (slot.state.load(std::memory_order_relaxed) != kEmpty ||
                !slot.state.compare_exchange_strong(expected, kBusy, std::memory_order_acquire))
                continue;
            slot.entry = std::move(e);
            slot.key.store(key, std::memory_order_relaxed);
            slot.order.store(returns.fetch_add(1, std::memory_order_relaxed) + 1, std::memory_order_relaxed);
            slot.since.store(since, std::memory_order_relaxed);
            int u = used.load(std::memory_order_relaxed);
            // Raises the scan bound to cover this slot and never lowers it: filling slot 4 with
            // the bound at 3 makes it 5. A failed swap reloads u, and the loop ends once another
            // thread has raised it far enough.
            while (u < i + 1 && !used.compare_exchange_weak(u, i + 1, std::memory_order_release))
                ;
            // Counted before the slot turns full, so a taker's subtraction cannot come ahead of
            // this addition and the totals do not dip below zero.
            count.fetch_add(1, std::memory_order_relaxed);
            bytes.fetch_add(slot.entry.bytes, std::memory_order_relaxed);
            // The release store publishes the entry and its key, order and time to the thread that
            // sees kFull with acquire.
            slot.state.store(kFull, std::memory_order_release);
            return true;
        }
        return false;
    }

    // The last returned of the entries `fits` accepts (`key` tells them apart first; kAnyKey
    // for all), or the first returned with `oldest`.
    static constexpr std::uint64_t kAnyKey = ~std::uint64_t(0);
    // Scans without claiming, then claims the best slot and checks it again. With orders 5, 9 and
    // 7 on the shelf it picks 9, or 5 with `oldest`. If `fits` refuses the chosen entry, the
    // search ends with false even when others share the key, and the caller makes a new object.
    template <class Fits>
    bool take(std::uint64_t key, bool oldest, Fits fits, Entry* out)
    {
        for (;;) {
            int best = -1;
            std::uint64_t bestOrder = 0;
            const int n = used.load(std::memory_order_acquire);
            for (int i = 0; i < n; ++i) {
                const Slot& slot = places[size_t(i)];
                if (slot.state.load(std::memory_order_acquire) != kFull ||
                    (key != kAnyKey && slot.key.load(std::memory_order_relaxed) != key))
                    continue;
                const std::uint64_t o = slot.order.load(std::memory_order_relaxed);
                if (best < 0 || (oldest ? o < bestOrder : o > bestOrder)) {
                    best = i;
                    bestOrder = o;
                }
            }
            if (best < 0)
                return false;
            Slot& slot = places[size_t(best)];
            int expected = kFull;
            if (!slot.state.compare_exchange_strong(expected, kBusy, std::memory_order_acquire))
                continue;   // taken meanwhile: look again
            // The slot may have been emptied and refilled between the scan and the swap. Each
            // return has its own order number, so a changed one shows that this is a different
            // entry.
            if (slot.order.load(std::memory_order_relaxed) != bestOrder) {
                slot.state.store(kFull, std::memory_order_release);   // another came in meanwhile: look again
                continue;
            }
            // Only now may the entry itself be read, because the slot is claimed.
            if (!fits(slot.entry)) {
                slot.state.store(kFull, std::memory_order_release);   // only its key was the same
                return false;
            }
            *out = std::move(slot.entry);
            // Moving leaves the old byte count behind; a fresh Entry resets it.
            slot.entry = Entry{};
            count.fetch_sub(1, std::memory_order_relaxed);
            bytes.fetch_sub(out->bytes, std::memory_order_relaxed);
            slot.state.store(kEmpty, std::memory_order_release);
            return true;
        }
    }

    // Every entry returned before `before` (seconds), moved into `out` one by one.
    template <class Out>
    void takeIdle(double before, Out out)
    {
        const int n = used.load(std::memory_order_acquire);
        for (int i = 0; i < n; ++i) {
            Slot& slot = places[size_t(i)];
            if (slot.state.load(std::memory_order_acquire) != kFull ||
                !(slot.since.load(std::memory_order_relaxed) < before))
                continue;
            int expected = kFull;
            // A slot lost to another thread is passed over, not retried: it is either in use again
            // or left for the next call.
            if (!slot.state.compare_exchange_strong(expected, kBusy, std::memory_order_acquire))
                continue;
            // Checked again under the claim, since a newer return may have filled the slot after
            // the first look.
            if (!(slot.since.load(std::memory_order_relaxed) < before)) {
                slot.state.store(kFull, std::memory_order_release);
                continue;
            }
            // The slot is emptied before `out` runs, so slow work there, such as deleting a GL
            // object, does not keep the slot busy.
            Entry e = std::move(slot.entry);
            slot.entry = Entry{};
            count.fetch_sub(1, std::memory_order_relaxed);
            bytes.fetch_sub(e.bytes, std::memory_order_relaxed);
            slot.state.store(kEmpty, std::memory_order_release);
            out(std::move(e));
        }
    }

    // Whether a free entry of that key waits (a moment's view; claims nothing).
    bool hasFull(std::uint64_t key) const
    {
        const int n = used.load(std::memory_order_acquire);
        for (int i = 0; i < n; ++i) {
            const Slot& slot = places[size_t(i)];
            if (slot.state.load(std::memory_order_acquire) == kFull && slot.key.load(std::memory_order_relaxed) == key)
                return true;
        }
        return false;
    }

    // False when no entry is full at the moment, which is what ends the eviction loops early.
    bool takeOldest(Entry* out)
    {
        return take(kAnyKey, true, [](const Entry&) { return true; }, out);
    }

    std::array<Slot, kSlots> places;
    std::atomic<int> used{0};   // no slot from here on was ever filled
    std::atomic<int> count{0};
    // Sum of Entry::bytes over the shelved entries.
    std::atomic<qint64> bytes{0};
    std::atomic<std::uint64_t> returns{0};
};

// A few kinds, added to once and never taken from; full, it takes no more.
struct KindSet {
    bool contains(std::uint64_t key) const
    {
        for (const auto& k : keys) {
            const std::uint64_t v = k.load(std::memory_order_acquire);
            if (v == key)
                return true;
            // Keys fill the array from the front and are never removed, so the first 0 ends the
            // search. This reserves 0 as the empty mark; keyOf does not produce it for a known
            // pixel format.
            if (v == 0)
                return false;
        }
        return false;
    }
    void insert(std::uint64_t key)
    {
        for (auto& k : keys) {
            std::uint64_t v = 0;
            // A failed swap loads the present key into v, so a kind already there is recognised.
            // Threads adding the same kind meet at the same place and store it once.
            if (k.compare_exchange_strong(v, key, std::memory_order_acq_rel) || v == key)
                return;
        }
    }
    std::array<std::atomic<std::uint64_t>, 64> keys{};
};

// Packs a shape into 64 bits: width in bits 0 to 19, height in 20 to 39, depth in 40 to 51, format
// in 52 to 61, then one bit each for 3D and bgraStored. A 2x1 BGRA8Unorm texture of depth 1 gives
// 2 | 1<<20 | 1<<40 | 80<<52. Values wider than their field wrap, so widths 1 and 1048577 share a
// key and sameKind has to tell them apart.
std::uint64_t keyOf(const PLMTLTexture::Shape& s)
{
    return (std::uint64_t(std::uint32_t(s.width)) & 0xFFFFF) | ((std::uint64_t(std::uint32_t(s.height)) & 0xFFFFF) << 20) |
           ((std::uint64_t(std::uint32_t(s.depth)) & 0xFFF) << 40) |
           ((std::uint64_t(std::uint32_t(s.pixelFormat)) & 0x3FF) << 52) |
           (std::uint64_t(s.type == PLMTLTexture::Type::Texture3D) << 62) | (std::uint64_t(s.bgraStored) << 63);
}

}

// The part of the pool that returns need. The pool owns it and the recyclers hold weak pointers,
// so once the pool is gone a released object is deleted instead of shelved.
struct PLMTLPool::State {
    using Textures = Shelf<PLMTLTexture>;
    using Buffers = Shelf<PLMTLBuffer>;

    Textures textures;
    Buffers buffers;
    // Kinds made on a hand-out, and those among them wanted again while none was free: the
    // latter keep a spare (a pass back to back with the last takes one while the GPU still holds
    // the last pass's).
    KindSet madeKinds, sparedKinds;
    // Limits are atomic because setLimits may change them while other threads are returning
    // textures.
    std::atomic<int> maxTextures{64};
    // 512 MiB.
    std::atomic<qint64> maxBytes{qint64(512) << 20};
    std::atomic<double> maxIdle{3.0};
    // Buffers are limited by number alone, and setLimits does not change it.
    static constexpr int maxBuffers = 64;

    // The pool's oldest textures go until it is within its limits; they are deleted here. After
    // a return, so that returns at once on several threads leave it within them too.
    void evict()
    {
        // No more than the shelf has slots, whatever limit was set.
        const int maxCount = std::min(maxTextures.load(std::memory_order_relaxed), Textures::kSlots);
        const qint64 maxB = maxBytes.load(std::memory_order_relaxed);
        while (textures.count.load(std::memory_order_relaxed) > maxCount ||
               textures.bytes.load(std::memory_order_relaxed) > maxB) {
            Textures::Entry old;
            // The totals can include an entry whose slot is not full yet. With nothing to take,
            // the loop stops instead of spinning; the thread putting that entry in runs evict
            // itself afterwards.
            if (!textures.takeOldest(&old))
                break;
        }
    }

    // A texture whose last holder let go. The release fence lets the next user's context wait
    // for reads still queued in the releasing one.
    void giveBack(std::unique_ptr<PLMTLTexture> t)
    {
        std::shared_ptr<PLGLFence> fence = PLGLFence::create();
        const qint64 size = t->byteSize();
        // A texture bigger than the whole budget would push out everything else and then go
        // itself, so it is not shelved at all.
        if (size > maxBytes.load(std::memory_order_relaxed) || maxTextures.load(std::memory_order_relaxed) <= 0)
            return;   // deleted here
        // The write fence, label and surface mark belong to the last holder and must not show up
        // at the next one.
        t->setWriteFence(nullptr);
        if (!t->label_.isNull())
            t->label_ = QString();   // its only holder now: no lock
        t->setIOSurfaceBacked(false);
        // The key is taken while t still owns the texture; the next line moves it away.
        const std::uint64_t key = keyOf(t->shape());
        Textures::Entry e{std::move(t), std::move(fence), size};
        if (textures.put(e, key, PLMTLPool::currentTime()))
            evict();
        // Deleted here when it did not fit.
    }

    void giveBack(std::unique_ptr<PLMTLBuffer> b)
    {
        std::shared_ptr<PLGLFence> fence = PLGLFence::create();
        // The length is the whole key, so buffers are reused only for exactly the same length.
        const std::uint64_t key = b->length();
        Buffers::Entry e{std::move(b), std::move(fence), 0};
        if (!buffers.put(e, key, PLMTLPool::currentTime()))
            return;
        while (buffers.count.load(std::memory_order_relaxed) > maxBuffers) {
            Buffers::Entry old;
            if (!buffers.takeOldest(&old))
                break;
        }
    }
};

namespace {

// The deleter of pooled textures, run on whichever thread drops the last reference. It takes
// ownership first, so the texture is deleted if the pool's State is gone.
struct TextureRecycler {
    std::weak_ptr<PLMTLPool::State> state;
    void operator()(PLMTLTexture* t) const
    {
        std::unique_ptr<PLMTLTexture> owned(t);
        if (auto s = state.lock())
            s->giveBack(std::move(owned));
    }
};

// Does for buffers what TextureRecycler does for textures.
struct BufferRecycler {
    std::weak_ptr<PLMTLPool::State> state;
    void operator()(PLMTLBuffer* b) const
    {
        std::unique_ptr<PLMTLBuffer> owned(b);
        if (auto s = state.lock())
            s->giveBack(std::move(owned));
    }
};

}

PLMTLPool::PLMTLPool(std::shared_ptr<PLMTLDevice> device)
    : device_(std::move(device)), state_(std::make_shared<State>())
{
    // Makes a spare of a kind a taker found the last of: put on the shelf as a return is.
    spareMaker_ = std::make_unique<PLHandOffWorker<PLMTLTexture::Shape, 64>>(
        [weak = std::weak_ptr<State>(state_)](PLMTLTexture::Shape& shape) {
            // The weak pointer keeps a queued request from holding the State alive. The shelf is
            // looked at again because a texture of this kind may have come back since the request
            // was queued.
            const auto state = weak.lock();
            if (!state || state->textures.hasFull(keyOf(shape)))
                return;
            PLGLContextGuard guard;
            if (!guard)
                return;
            // Going through giveBack gives the spare a release fence and subjects it to the same
            // limits as a returned texture.
            if (auto t = PLMTLTexture::create(shape))
                state->giveBack(std::move(t));
        });
}

PLMTLPool::~PLMTLPool() = default;

// The caller gets a reference of its own, so the pool it is using survives a setGlobal on another
// thread.
std::shared_ptr<PLMTLPool> PLMTLPool::global()
{
    return globalPool().load();
}

void PLMTLPool::setGlobal(std::shared_ptr<PLMTLPool> pool)
{
    globalPool().publish(std::move(pool));
}

// Seconds on a steady clock: only differences and order mean anything, and changes to the wall
// clock do not disturb idle times.
double PLMTLPool::currentTime()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Takes the most recently returned texture of the same kind, or makes one on a miss. Nothing here
// clears a reused texture, so it arrives with its last holder's pixels and the caller must draw or
// upload over them.
std::shared_ptr<PLMTLTexture> PLMTLPool::pooledTexture(const PLMTLTexture::Shape& shape)
{
    if (!device_ || !device_->shareContext())
        return nullptr;
    const std::uint64_t key = keyOf(shape);
    State::Textures::Entry reuse;
    state_->textures.take(key, false,
                          [&shape](const State::Textures::Entry& e) { return sameKind(e.item->shape(), shape); }, &reuse);
    std::unique_ptr<PLMTLTexture> t;
    if (reuse.item) {
        PLGLContextGuard guard;
        if (!guard)
            return nullptr;   // reuse is dropped with the entry; its name goes to the queue
        // Has to come before any use in this context, as the releasing context may still have
        // commands queued that read the texture.
        if (reuse.releaseFence)
            reuse.releaseFence->waitGPU();
        t = std::move(reuse.item);
        // Neither is part of the match, so the reused texture takes the requested values.
        t->shape_.storageMode = shape.storageMode;
        t->shape_.usage = shape.usage;
    } else {
        t = PLMTLTexture::create(shape);
        if (!t)
            return nullptr;
        // The first miss of a kind puts it in madeKinds, the second in sparedKinds. From then on,
        // any hand-out that leaves none on the shelf asks for a spare.
        if (state_->madeKinds.contains(key))
            state_->sparedKinds.insert(key);
        else
            state_->madeKinds.insert(key);
    }
    // A kind wanted more than once at a time, none of it left free: one more is made off this
    // thread, so that the next taker (a pass right after this one) finds one without making it.
    if (state_->sparedKinds.contains(key) && !state_->textures.hasFull(key))
        (void)spareMaker_->tryPush(shape);
    // The recycler brings the texture back when the last reference goes; the allocator serves the
    // shared_ptr's control block.
    return std::shared_ptr<PLMTLTexture>(t.release(), TextureRecycler{state_}, PLRecyclingAllocator<PLMTLTexture>());
}

std::shared_ptr<PLMTLTextureImage> PLMTLPool::pooledImage(const PLMTLTexture::Shape& shape)
{
    return PLMTLTextureImage::create(pooledTexture(shape));
}

namespace {
// Fields not set here keep the defaults of Shape.
PLMTLTexture::Shape shape2D(PLMTLPixelFormat f, int w, int h)
{
    PLMTLTexture::Shape s;
    s.pixelFormat = f;
    s.width = w;
    s.height = h;
    return s;
}
}

std::shared_ptr<PLMTLTextureImage> PLMTLPool::bgra8TexSized(const QSizeF& size)
{
    int w = 0, h = 0;
    // A size of 1919.6 by 1080.4 asks for 1920x1080, so sizes that round alike share pooled
    // textures.
    if (!pixelSize(size, &w, &h))
        return nullptr;
    return pooledImage(shape2D(PLMTLPixelFormat::BGRA8Unorm, w, h));
}

std::shared_ptr<PLMTLTextureImage> PLMTLPool::bgraStoredTexSized(const QSizeF& size)
{
    int w = 0, h = 0;
    if (!pixelSize(size, &w, &h))
        return nullptr;
    auto shape = shape2D(PLMTLPixelFormat::BGRA8Unorm, w, h);
    // bgraStored is part of the key and of sameKind, so these textures are not exchanged with
    // those of bgra8TexSized.
    shape.bgraStored = true;
    return pooledImage(shape);
}

std::shared_ptr<PLMTLTextureImage> PLMTLPool::bgra8IOSurfaceBackedTexSized(const QSizeF& size)
{
    auto img = bgra8TexSized(size);
    // Marked after the hand-out; giveBack takes the mark off again, so it does not follow the
    // texture to its next user.
    if (img)
        img->texture()->setIOSurfaceBacked(true);
    return img;
}

std::shared_ptr<PLMTLTextureImage> PLMTLPool::rgba8TexSized(const QSizeF& size)
{
    int w = 0, h = 0;
    if (!pixelSize(size, &w, &h))
        return nullptr;
    return pooledImage(shape2D(PLMTLPixelFormat::RGBA8Unorm, w, h));
}

std::shared_ptr<PLMTLTextureImage> PLMTLPool::rgbaFloatTexSized(const QSizeF& size)
{
    int w = 0, h = 0;
    if (!pixelSize(size, &w, &h))
        return nullptr;
    // 16 bytes per pixel, twice the half-float format: 1920x1080 comes to 33,177,600 bytes, which
    // weighs on the pool's byte limit.
    return pooledImage(shape2D(PLMTLPixelFormat::RGBA32Float, w, h));
}

std::shared_ptr<PLMTLTextureImage> PLMTLPool::rgbaHalfTexSized(const QSizeF& size)
{
    int w = 0, h = 0;
    if (!pixelSize(size, &w, &h))
        return nullptr;
    return pooledImage(shape2D(PLMTLPixelFormat::RGBA16Float, w, h));
}

// Picks the source in a fixed order: a surface backing, then a buffer backing, then a plain pooled
// texture. A backing that does not match the descriptor gives nullptr; it does not fall through to
// the next source.
std::shared_ptr<PLMTLTextureImage> PLMTLPool::textureForDescriptor(
    const std::shared_ptr<PLMTLTextureImageDescriptor>& d)
{
    // The sizes are unsigned 32-bit values, so they are checked against INT32_MAX before the casts
    // to int.
    if (!d || !PLMTLPixelFormatGetInfo(d->pixelFormat()) || d->width() < 1 || d->height() < 1 ||
        d->width() > uint32_t(INT32_MAX) || d->height() > uint32_t(INT32_MAX))
        return nullptr;
    const int w = int(d->width());
    const int h = int(d->height());
    std::shared_ptr<PLMTLTextureImage> img;
    if (auto surface = d->iosfcBacking()) {
        if (surface->width() != w || surface->height() != h || surface->pixelFormat() != d->pixelFormat())
            return nullptr;
        img = textureForIOSurface(surface);
    } else if (auto buffer = d->mtlBufferBacking()) {
        const auto* info = PLMTLPixelFormatGetInfo(d->pixelFormat());
        // A row length of 0 means tightly packed rows. For RGBA8Unorm at 100x50 that is 400 bytes
        // per row, and the buffer must hold at least 20,000.
        const qsizetype bpr = d->bytesPerRow() ? d->bytesPerRow() : qsizetype(w) * info->bytesPerPixel;
        if (info->compressed || bpr < qsizetype(w) * info->bytesPerPixel || qsizetype(buffer->length()) < bpr * h)
            return nullptr;
        PLMTLTexture::Shape shape = shape2D(d->pixelFormat(), w, h);
        shape.storageMode = d->storage();
        shape.usage = d->usage();
        // Made directly and given the default deleter: it is tied to its buffer and must not be
        // handed to another user through the shelf.
        std::shared_ptr<PLMTLTexture> tex = PLMTLTexture::create(shape);
        if (!tex)
            return nullptr;
        tex->backing_ = buffer;
        tex->bytesPerRow_ = bpr;
        {
            std::lock_guard<std::mutex> g(buffer->lock_);
            buffer->backedTexture_ = tex;
        }
        // Fills the texture with what the buffer holds now. The call is given only an offset and a
        // length, so backing and row length are set before it.
        if (!tex->uploadFromBackingBuffer(0, bpr * h))
            return nullptr;
        img = PLMTLTextureImage::create(tex);
    } else {
        PLMTLTexture::Shape shape = shape2D(d->pixelFormat(), w, h);
        shape.storageMode = d->storage();
        shape.usage = d->usage();
        img = pooledImage(shape);
    }
    // Applies to all three sources.
    if (img && d->cvpbBacking())
        img->setSupportingObject(d->cvpbBacking());
    return img;
}

std::shared_ptr<PLMTLTextureLUT> PLMTLPool::lutForDescriptor(const std::shared_ptr<PLMTLTextureLUTDescriptor>& d)
{
    if (!d || !device_)
        return nullptr;
    const auto s = d->size();
    // One device limit holds for each of the three dimensions, and the check comes before the
    // 64-bit sizes are narrowed to int.
    const int limit = device_->maxTexture3DSize();
    for (int64_t v : s)
        if (v < 1 || v > limit)
            return nullptr;
    PLMTLTexture::Shape shape;
    shape.type = PLMTLTexture::Type::Texture3D;
    shape.pixelFormat = d->pixelFormat();
    shape.width = int(s[0]);
    shape.height = int(s[1]);
    shape.depth = int(s[2]);
    shape.storageMode = d->storage();
    shape.usage = d->usage();
    std::shared_ptr<PLMTLTexture> tex = PLMTLTexture::create(shape);
    if (!tex)
        return nullptr;
    return std::make_shared<PLMTLTextureLUT>(std::move(tex), d);
}

std::shared_ptr<PLMTLTextureImage> PLMTLPool::textureForExistingTexture(std::shared_ptr<PLMTLTexture> texture)
{
    return PLMTLTextureImage::create(std::move(texture));
}

std::shared_ptr<PLMTLTextureImage> PLMTLPool::textureForIOSurface(std::shared_ptr<PLMTLTexture> surface)
{
    if (!surface)
        return nullptr;
    // Marks the caller's own texture; no copy is made, so its other holders see the mark too.
    surface->setIOSurfaceBacked(true);
    return PLMTLTextureImage::create(std::move(surface));
}

std::shared_ptr<PLMTLTextureImage> PLMTLPool::createFromNSBitmapImageRep(const QImage& bitmap)
{
    if (bitmap.isNull())
        return nullptr;
    // ARGB32 lies in memory as B, G, R, A: the byte order of a BGRA upload.
    const QImage argb = bitmap.convertToFormat(QImage::Format_ARGB32);
    // The pooled texture may hold old pixels, but the upload below covers its full size. If that
    // upload fails, dropping img lets the texture go.
    auto img = bgra8TexSized(QSizeF(argb.size()));
    if (!img)
        return nullptr;
    if (!img->texture()->replaceRegion(QRect(QPoint(0, 0), argb.size()), 0, argb.constBits(), argb.bytesPerLine()))
        return nullptr;
    return img;
}

std::shared_ptr<PLMTLTextureImage> PLMTLPool::bufferBackedTexSized(const QSizeF& size, PLMTLPixelFormat pixelFormat,
                                                                   qsizetype bytesPerRow)
{
    int w = 0, h = 0;
    const auto* info = PLMTLPixelFormatGetInfo(pixelFormat);
    if (!info || info->compressed || !pixelSize(size, &w, &h) || bytesPerRow < 0)
        return nullptr;
    const qsizetype bpr = bytesPerRow ? bytesPerRow : qsizetype(w) * info->bytesPerPixel;
    // A row must hold all its pixels and be a whole number of them. For RGBA8Unorm at width 100, 0
    // becomes 400, 416 is accepted, and 396 and 402 are refused.
    if (bpr < qsizetype(w) * info->bytesPerPixel || bpr % info->bytesPerPixel != 0)
        return nullptr;
    std::shared_ptr<PLMTLBuffer> buffer = PLMTLBuffer::create(size_t(bpr) * size_t(h));
    if (!buffer)
        return nullptr;
    auto d = PLMTLTextureImageDescriptor::createWithWidth(uint32_t(w), uint32_t(h), pixelFormat,
                                                          PLMTLStorageMode::Shared, PLMTLTextureUsage::ShaderRead, bpr);
    d->setMtlBufferBacking(buffer);
    // Takes the buffer branch there, which links the texture to the buffer and does the first
    // upload.
    return textureForDescriptor(d);
}

std::shared_ptr<PLMTLTextureImage> PLMTLPool::bufferBackedLum8TexSized(const QSizeF& size)
{
    // One byte per pixel and packed rows: 100x50 needs a buffer of 5,000 bytes.
    return bufferBackedTexSized(size, PLMTLPixelFormat::R8Unorm, 0);
}

// Reuses a shelved buffer of exactly this length, or makes one: a request for 1000 bytes is not
// served by one of 1024. A reused buffer is not cleared here.
std::shared_ptr<PLMTLBuffer> PLMTLPool::bufferWithLength(size_t length, int storage)
{
    if (length == 0 || length > PLMTLBuffer::maxLength || !device_ || !device_->shareContext())
        return nullptr;
    State::Buffers::Entry reuse;
    state_->buffers.take(std::uint64_t(length), false,
                         [length](const State::Buffers::Entry& e) { return e.item->length() == length; }, &reuse);
    std::unique_ptr<PLMTLBuffer> b;
    if (reuse.item) {
        PLGLContextGuard guard;
        if (!guard)
            return nullptr;
        if (reuse.releaseFence)
            reuse.releaseFence->waitCPU(1.0);   // the CPU may write it at once
        b = std::move(reuse.item);
        // Storage mode is not part of the match, so it is set to the one asked for.
        b->storageMode_ = storage;
    } else {
        b = PLMTLBuffer::create(length, storage);
        if (!b)
            return nullptr;
    }
    return std::shared_ptr<PLMTLBuffer>(b.release(), BufferRecycler{state_}, PLRecyclingAllocator<PLMTLBuffer>());
}

std::shared_ptr<PLMTLBuffer> PLMTLPool::bufferWithLength(size_t length, int storage, const void* basePtr)
{
    auto b = bufferWithLength(length, storage);
    // Without a basePtr the contents stay as they came, which for a reused buffer means its
    // earlier data.
    if (b && basePtr)
        memcpy(b->contents(), basePtr, length);
    return b;
}

// Wraps the caller's memory in a buffer that stays outside the pool. With a non-null basePtr the
// deallocator is either called here on failure or handed to the buffer; with a null one it is not
// called.
std::shared_ptr<PLMTLBuffer> PLMTLPool::bufferWithLengthNoCopy(size_t length, int storage, void* basePtr,
                                                               std::function<void(void*, size_t)> deallocator)
{
    if (!basePtr)
        return nullptr;
    std::shared_ptr<PLMTLBuffer> b = PLMTLBuffer::create(length, storage, basePtr);
    if (!b) {
        if (deallocator)
            deallocator(basePtr, length);   // the caller handed the memory over
        return nullptr;
    }
    if (deallocator)
        b->setDeallocator([basePtr, length, deallocator] { deallocator(basePtr, length); });
    return b;
}

void PLMTLPool::timestampThis(const std::shared_ptr<PLMTLTextureImage>& image) const
{
    if (!image)
        return;
    static std::atomic<double> last{0.0};
    double now = currentTime();
    double prev = last.load();
    for (;;) {
        const double stamp = now > prev ? now : std::nextafter(prev, HUGE_VAL);
        // A failed swap reloads prev with the other thread's stamp, and the next round computes a
        // later one.
        if (last.compare_exchange_weak(prev, stamp)) {
            now = stamp;
            break;
        }
    }
    image->setTime(now);
}

void PLMTLPool::housekeeping()
{
    // Whatever went idle is deleted here, one at a time, as it is taken off its shelf.
    const double before = currentTime() - state_->maxIdle.load(std::memory_order_relaxed);
    state_->textures.takeIdle(before, [](State::Textures::Entry&&) {});
    state_->buffers.takeIdle(before, [](State::Buffers::Entry&&) {});
    // Drained last, so GL names queued by the deletions above go in the same call.
    if (device_)
        device_->deletionQueue().drain();
}

// Negative limits become 0, and 0 textures turns texture pooling off, because giveBack then
// deletes each one. An idle time that is not finite becomes 3 seconds.
void PLMTLPool::setLimits(int maxPooledTextures, qint64 maxPooledBytes, double maxIdleSeconds)
{
    state_->maxTextures.store(std::max(0, maxPooledTextures));
    state_->maxBytes.store(std::max<qint64>(0, maxPooledBytes));
    state_->maxIdle.store(std::isfinite(maxIdleSeconds) ? std::max(0.0, maxIdleSeconds) : 3.0);
    // Lower count and byte limits take effect at once; a shorter idle time waits for the next
    // housekeeping.
    state_->evict();
}

// Counts free textures on the shelf, not those handed out; other threads may change it right after
// the read.
int PLMTLPool::pooledTextureCount() const
{
    return state_->textures.count.load();
}

qint64 PLMTLPool::pooledTextureBytes() const
{
    return state_->textures.bytes.load();
}

int PLMTLPool::pooledBufferCount() const
{
    return state_->buffers.count.load();
}
