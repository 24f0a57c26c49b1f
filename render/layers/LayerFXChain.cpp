#include "render/layers/LayerFXChain.h"

#include "app/canvas/PLFrame.h"
#include "platform/basics/MutLockArray.h"
#include "platform/basics/PLPublished.h"
#include "platform/foundation/MirxObject.h"
#include "render/layers/LayerSeams.h"

#include <atomic>
#include <mutex>

std::shared_ptr<VidFXChainMsgPtr> VidFXChainMsgPtr::createWithFrame(std::shared_ptr<PLFrame> frame,
                                                                    std::shared_ptr<PLMTLCommandBuffer> commandBuffer)
{
    return std::make_shared<VidFXChainMsgPtr>(std::move(frame), std::move(commandBuffer));
}

VidFXChainMsgPtr::VidFXChainMsgPtr(std::shared_ptr<PLFrame> frame, std::shared_ptr<PLMTLCommandBuffer> commandBuffer)
    : frame_(std::move(frame)), commandBuffer_(std::move(commandBuffer))
{
}

namespace {

// The chain a tab holds while no effects subsystem makes one: frames go through unchanged (its
// objects get the message, and the base object does nothing with it), and the snapshot it was
// given comes back as it was, so a saved chain survives a round trip through this build.
class PassThroughFXChain final : public LayerFXChain {
public:
    // Objects of their own may do anything with a frame.
    bool wouldRedrawSameInput() const override
    {
        const auto objects = passObjects_.load();
        return !deleted_.load() && objects && !objects->isEmpty();
    }

    void passPtrThruChain(VidFXChainMsgPtr* message) override
    {
        if (!message || deleted_.load())
            return;
        // The published list: a pass takes no lock and copies nothing, and never lets a list go.
        const auto objects = passObjects_.load();
        if (objects)
            for (const auto& object : *objects)
                if (object)
                    object->processPassedPtr(message);
    }

    void setLayerFilePath(const QString& path) override
    {
        std::lock_guard g(lock_);
        layerFilePath_ = path;
    }

    QVariantMap createSnapshot() const override
    {
        if (deleted_.load())
            return {};
        std::lock_guard g(lock_);
        return snapshot_;
    }

    void loadSnapshot(const QVariantMap& snapshot) override
    {
        if (deleted_.load())
            return;
        // Live objects cannot be matched against items here: the snapshot replaces them.
        prepAndRemoveAllObjects();
        std::lock_guard g(lock_);
        snapshot_ = snapshot;
    }

    void addObject(const ObjectChainObject::Ptr& object) override
    {
        if (!object || deleted_.load())
            return;
        {
            std::lock_guard edit(editLock_);
            objects_.lockAddObject(object);
            publishObjects();
        }
        std::lock_guard g(lock_);
        QVariantList items = snapshot_.value(QStringLiteral("itemArray")).toList();
        items.append(object->createSnapshot());
        snapshot_.insert(QStringLiteral("itemArray"), items);
    }

    QList<ObjectChainObject::Ptr> objects() const override { return objects_.lockCreateArrayCopy(); }

    int count() const override
    {
        std::lock_guard g(lock_);
        return int(snapshot_.value(QStringLiteral("itemArray")).toList().size());
    }

    void prepAndRemoveAllObjects() override
    {
        QList<ObjectChainObject::Ptr> gone;
        {
            std::lock_guard edit(editLock_);
            {
                auto g = objects_.writeGuard();
                gone = std::move(objects_.array());
                objects_.array().clear();
            }
            publishObjects();
        }
        for (const auto& o : gone)
            if (o)
                o->prepareToBeDeleted();
        std::lock_guard g(lock_);
        snapshot_.remove(QStringLiteral("itemArray"));
    }

    void setUIItemDescription(const QString& description) override
    {
        if (deleted_.load())
            return;
        std::lock_guard g(lock_);
        description_ = description;
    }

    QString uiItemDescription() const override
    {
        std::lock_guard g(lock_);
        return description_;
    }

    void setAudioSource(const std::weak_ptr<MirxObject>& source) override
    {
        std::lock_guard g(lock_);
        audioSource_ = source;
    }

    std::shared_ptr<MirxObject> audioSource() const override
    {
        std::lock_guard g(lock_);
        return audioSource_.lock();
    }


    void prepareToBeDeleted() override
    {
        if (deleted_.exchange(true))
            return;
        prepAndRemoveAllObjects();
    }

    bool deleted() const override { return deleted_.load(); }

private:
    using PassObjects = const QList<ObjectChainObject::Ptr>;
    // Under editLock_, after each change of objects_.
    void publishObjects() { passObjects_.publish(std::make_shared<PassObjects>(objects_.lockCreateArrayCopy())); }

    std::atomic<bool> deleted_{false};
    std::mutex editLock_;   // one change of objects_ and its publish at a time
    MutLockArray<ObjectChainObject::Ptr> objects_;
    PLPublished<PassObjects> passObjects_;
    mutable std::mutex lock_;   // the fields below (a leaf)
    QVariantMap snapshot_;
    QString layerFilePath_;
    QString description_;
    std::weak_ptr<MirxObject> audioSource_;
};

} // namespace

std::shared_ptr<LayerFXChain> LayerFXChain::createChain()
{
    if (auto made = LayerSeams::makeVidFXChain(); made && *made)
        return *made;
    return createPassThroughChain();
}

std::shared_ptr<LayerFXChain> LayerFXChain::createPassThroughChain()
{
    return std::make_shared<PassThroughFXChain>();
}
