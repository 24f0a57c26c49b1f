#pragma once
// Small effects for the chain and effect tests: one that counts the frames it is handed and
// paints them one colour (TintFXObject, told apart by its resource path, a colour name), and
// the registration of its class with the manager.
#include "app/canvas/PLFrame.h"
#include "platform/gpu/PLMTLPool.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "render/fx/VidFXChainManager.h"
#include "render/fx/VidFXObject.h"
#include "render/layers/LayerFXChain.h"
#include "platform/foundation/PLSnapshotValue.h"

#include <QColor>
#include <QImage>

#include <atomic>

class TintFXObject : public VidFXObject {
public:
    // resource: a colour name ("#00ff00"); the output is that colour at the input's size.
    TintFXObject(const QString& resource, const QSizeF& size)
    {
        setResourcePath(resource);
        setName(resource);
        VidFXObject::setSize(size);
    }

    static std::shared_ptr<TintFXObject> make(const QString& resource)
    {
        return createEffect<TintFXObject>(resource, QSizeF(kNominalWidth, kNominalHeight));
    }

    static void registerClass()
    {
        VidFXChainManager::registerEffectClass(QStringLiteral("TintFXObject"), [](const QVariantMap& item, const QSizeF& size) {
            const auto path = PLSnapshotValue::string(item.value(QStringLiteral("resourcePath")));
            return path ? VidFXObject::Ptr(createEffect<TintFXObject>(*path, size)) : nullptr;
        });
        VidFXChainManager::registerAssetType(12, [](const QString& resource, const QSizeF& size) {
            return VidFXObject::Ptr(createEffect<TintFXObject>(resource, size));
        });
    }

    QString className() const override { return QStringLiteral("TintFXObject"); }
    bool matchesSnap(const QVariantMap& item) const override { return resourceMatchesSnap(item); }
    bool verySimilarToSnap(const QVariantMap& item) const override { return resourceVerySimilarToSnap(item); }

    void processPassedPtr(ObjectChainMessage* message) override
    {
        ++handed;
        _processFrame(
            message,
            [this](VidFXChainMsgPtr& msg, const std::shared_ptr<PLMTLTextureImage>& input) {
                ++rendered;
                if (!input)
                    return;
                QImage out(input->srcRect().size().toSize(), QImage::Format_ARGB32);
                out.fill(QColor(resourcePath()));
                auto tex = PLMTLPool::global()->createFromNSBitmapImageRep(out);
                if (tex && freshEachFrame)
                    tex->setDrawnOnce(true);
                msg.frame()->setTexture(tex);
            },
            needsInput);
    }

    void setSize(const QSizeF& size) override
    {
        VidFXObject::setSize(size);
        ++resized;
    }

protected:
    bool kindWouldRedrawSameInput() const override { return !still.load(); }

public:

    // Only effects that read the layer's file keep the path.
    void setLayerFilePath(const QString& path) override
    {
        if (readsLayerFile)
            layerFile = path;
    }

    bool needsInput = true;
    bool readsLayerFile = false;
    // Marks its pictures as never drawn into again, as the shader effects do.
    bool freshEachFrame = false;
    // Says that a run over the same picture draws the same again, as a shader without time does.
    std::atomic<bool> still{false};
    QString layerFile;
    std::atomic<int> handed{0}, rendered{0}, resized{0};
};
