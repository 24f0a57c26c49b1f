#include "app/canvas/CanvasThumbRequests.h"

#include "app/canvas/LayerThumbGenObj.h"
#include "platform/gpu/PLMTLTexture.h"
#include "platform/gpu/PLMTLTextureImage.h"

#include <QHash>

#include <atomic>

namespace {
// Whether the pass holds the request alone, and then also sees whatever another thread (the
// atlas's results, a caller's copy) did with it before letting it go: the count is read
// relaxed, and the acquire pairs with the release of that holder's decrement.
bool soleHolder(const std::shared_ptr<LayerThumbGenObj>& object)
{
    if (object.use_count() != 1)
        return false;
    std::atomic_thread_fence(std::memory_order_acquire);
    return true;
}
} // namespace

CanvasThumbRequests::CanvasThumbRequests()
{
    passRequests_.reserve(std::size_t(kMax));
    pool_.reserve(std::size_t(kMax));
    atlasRequests_.reserve(kMax);
    passSeen_.reserve(std::size_t(kMax));
    atlasSeen_.reserve(std::size_t(kMax));
}

void CanvasThumbRequests::startPass()
{
    // The last pass's requests go, and with them the pictures they held, as they always did at
    // this point; the pass's own request objects stay for reuse.
    passGeneration_.fetch_add(1, std::memory_order_relaxed);
    passRequests_.clear();
    passSeen_.clear();
    passKeyed_ = true;
    for (std::size_t i = 0; i < poolUsed_; ++i)
        if (auto& object = pool_[i]; object && soleHolder(object))
            object->reuse(QString(), nullptr);
    poolUsed_ = 0;
}

void CanvasThumbRequests::addOnPass(const std::shared_ptr<LayerThumbGenObj>& object)
{
    // Within the room reserved up front: nothing here allocates.
    if (passRequests_.size() >= std::size_t(kMax)) {
        passRequests_.erase(passRequests_.begin());
        passKeyed_ = false;
    }
    passRequests_.push_back(object);
}

void CanvasThumbRequests::addNamed(const QString& name, const std::shared_ptr<PLMTLTextureImage>& tex, bool onPass)
{
    if (!onPass || poolUsed_ >= std::size_t(kMax)) {
        add(LayerThumbGenObj::createWithName(name, tex), onPass);
        return;
    }
    if (passKeyed_) {
        const auto texture = tex ? tex->texture() : nullptr;
        if (texture && !tex->hasTimestamp())
            passKeyed_ = false;
        else if (passSeen_.size() < passSeen_.capacity())
            passSeen_.push_back({texture.get(), texture ? tex->time() : 0.0, texture ? tex->srcRect() : QRectF(),
                                 size_t(qHash(name))});
        else
            passKeyed_ = false;
    }
    if (poolUsed_ == pool_.size())
        pool_.emplace_back();
    auto& object = pool_[poolUsed_++];
    // One that something still holds (a caller's copy of the list) is left to it.
    if (object && soleHolder(object))
        object->reuse(name, tex);
    else
        object = LayerThumbGenObj::createWithName(name, tex);
    addOnPass(object);
}

void CanvasThumbRequests::add(const std::shared_ptr<LayerThumbGenObj>& object, bool onPass)
{
    if (!object)
        return;
    if (onPass) {
        passKeyed_ = false;   // an object of its own: what it shows is not told here
        addOnPass(object);
        return;
    }
    std::lock_guard g(outsideLock_);
    // A layer rendered outside a pass (a preview, a bench) must not pile up requests and the
    // pictures they hold, so the oldest go first; a pass started since drops them all.
    const quint64 generation = passGeneration_.load(std::memory_order_relaxed);
    if (outsideGeneration_ != generation) {
        outsideObjects_.clear();
        outsideGeneration_ = generation;
    }
    if (outsideObjects_.size() >= kMax)
        outsideObjects_.removeFirst();
    outsideObjects_.append(object);
}

QList<std::shared_ptr<LayerThumbGenObj>> CanvasThumbRequests::copies() const
{
    // Copies, so that a caller never holds the request objects the pass reuses.
    QList<std::shared_ptr<LayerThumbGenObj>> all;
    all.reserve(qsizetype(passRequests_.size()));
    for (const auto& request : passRequests_)
        all.append(request->copy());
    std::lock_guard g(outsideLock_);
    if (outsideGeneration_ == passGeneration_.load(std::memory_order_relaxed))
        all += outsideObjects_;
    return all;
}

const QList<std::shared_ptr<LayerThumbGenObj>>& CanvasThumbRequests::atlasList()
{
    atlasRequests_.clear();
    for (const auto& request : passRequests_)
        atlasRequests_.append(request);
    return atlasRequests_;
}

bool CanvasThumbRequests::atlasWouldRepeat(quint64 tree) const
{
    return passKeyed_ && haveAtlasSeen_ && tree == atlasTree_ && passSeen_ == atlasSeen_;
}

void CanvasThumbRequests::noteAtlasDrawn(quint64 tree)
{
    haveAtlasSeen_ = passKeyed_;
    atlasTree_ = tree;
    if (passKeyed_)
        atlasSeen_.assign(passSeen_.begin(), passSeen_.end());   // within the reserved room
}
