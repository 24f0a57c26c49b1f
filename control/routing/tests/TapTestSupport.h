#pragma once
// Fakes shared by the tap tests: producers with the predicates and interfaces taps read, frames
// without GL, and recorders for notifications and delegate calls.
#include "control/routing/PLAssociatedAudioSource.h"
#include "control/routing/PLTapLayerProducer.h"
#include "control/routing/PLTapReceive.h"
#include "control/routing/PLTapSend.h"
#include "control/routing/PLTapSendDelegate.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/gpu/PLMTLTextureImage.h"

#include <QStringList>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class PLAudioDevice {};   // opaque to the taps; a plain object is enough here

struct FakeLayer : MirxObject, PLTapLayerProducer, PLAssociatedAudioSource {
    FakeLayer(bool canvas, bool group, qint32 index, qint32 depth = 0)
        : canvas(canvas), group(group), index(index), depth(depth)
    {
    }
    bool isCanvas() const override { return canvas; }
    bool isALayer() const override { return !canvas; }
    bool isAGroupLayer() const override { return group; }
    qint32 layerIndex() const override { return index.load(); }
    qint32 layerDepth() const override { return depth.load(); }
    std::shared_ptr<PLAudioDevice> associatedAudioDevice() override { return post; }
    std::shared_ptr<PLAudioDevice> associatedPreFaderAudioDevice() override { return pre; }

    const bool canvas;
    const bool group;
    std::atomic<qint32> index;
    std::atomic<qint32> depth;
    std::shared_ptr<PLAudioDevice> post = std::make_shared<PLAudioDevice>();
    std::shared_ptr<PLAudioDevice> pre = std::make_shared<PLAudioDevice>();
};

inline std::shared_ptr<FakeLayer> makeLayer(qint32 index, qint32 depth = 0)
{
    return std::make_shared<FakeLayer>(false, false, index, depth);
}
inline std::shared_ptr<FakeLayer> makeGroup(qint32 index, qint32 depth = 0)
{
    return std::make_shared<FakeLayer>(false, true, index, depth);
}
inline std::shared_ptr<FakeLayer> makeCanvas()
{
    return std::make_shared<FakeLayer>(true, true, 0);
}

// A producer that carries no audio (a plugin).
struct FakeProducer : MirxObject {};

inline std::shared_ptr<PLMTLTextureImage> makeFrame(double time, double w = 320, double h = 240)
{
    auto f = std::make_shared<PLMTLTextureImage>(nullptr);
    f->setSrcRect(QRectF(0, 0, w, h));
    f->setTime(time);
    return f;
}

// Names of the live taps in list order.
inline QStringList tapOrder()
{
    QStringList out;
    for (const auto& t : PLTapSend::tapList().lockCreateArrayCopyFromObjects())
        out.append(t->name());
    return out;
}

struct NoteRecorder {
    explicit NoteRecorder(const QString& name)
        : token(NotificationCenter::defaultCenter().addObserver(name, nullptr, [this](const PLNotification& n) {
              std::lock_guard<std::mutex> g(lock);
              objects.push_back(n.object);
          }))
    {
    }
    size_t count()
    {
        std::lock_guard<std::mutex> g(lock);
        return objects.size();
    }
    std::mutex lock;
    std::vector<const void*> objects;
    PLObserverToken token;
};

struct CountingReceiveDelegate : MirxObject, TapReceiveEveryFrameDelegateProtocol {
    void tapReceiveChanged(PLTapReceive*) override
    {
        ++changed;
        if (onChanged)
            onChanged();
    }
    void tapReceivedNewFrame(PLTapReceive* r) override
    {
        ++frames;
        if (auto f = r->allocAndSafelyGetBuffer())
            lastTime.store(f->time());
    }
    std::atomic<int> changed{0};
    std::atomic<int> frames{0};
    std::atomic<double> lastTime{0};
    std::function<void()> onChanged;
};

struct CountingSendDelegate : PLTapSendDelegate {
    void tapSendReceiversChanged(PLTapSend* tap) override
    {
        ++calls;
        lastCount = tap->receiverCount();
    }
    std::atomic<int> calls{0};
    std::atomic<qsizetype> lastCount{0};
};

// A list of every kind a tap menu groups: the main output, a nested layer, a plugin with a tool
// tip, an audio wave without a group title and an audio spectrum with a padded one.
struct MixedTapList {
    std::shared_ptr<FakeLayer> canvas = makeCanvas();
    std::shared_ptr<FakeLayer> nested = makeLayer(2, 2);
    std::shared_ptr<FakeProducer> producer = std::make_shared<FakeProducer>();
    std::shared_ptr<PLTapSend> main = PLTapSend::createWithLayerPtr("Main Output", canvas, false);
    std::shared_ptr<PLTapSend> inner = PLTapSend::createWithLayerPtr("inner", nested, false);
    std::shared_ptr<PLTapSend> plugin = PLTapSend::createWithPluginPtr("scope", producer);
    std::shared_ptr<PLTapSend> wave = PLTapSend::create("Mic-Wave", 8192, "   ", 0, QImage(), QString());
    std::shared_ptr<PLTapSend> fft = PLTapSend::create("Mic-FFT", 16384);

    MixedTapList()
    {
        plugin->setToolTipString("a scope");
        fft->setSubgroupTitle("  Mic  ");
    }
};
