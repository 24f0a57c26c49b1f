#pragma once
// Hosts one ISF shader file, run as a generator (a layer source that renders from nothing) or as
// a video effect (a filter on an incoming frame). Owns the shader's scene, the UI builder with one
// item per shader input keyed by the input's name (or the compile-error element when the shader
// does not compile) and the render lock. Each render pushes the builder's tap and audio elements'
// frames, the items drained from its triggered table and, as an effect, the incoming frame into
// the scene and renders it into a new BGRA texture.
//
// Threads: made, loaded (useFile compiles through the shader cache on the caller's thread) and
// retired on main or a loader; the two render entries on render threads; setSize from the caller
// (the effect entry calls it holding the render flag). The render flag (an atomic) serialises
// loading, item building and rendering: the two render entries only try it, with no lock, and
// when busy yield no frame (the generator) or leave the frame as it came (the effect); every
// other path takes renderLock_ (normal mutex, so that they queue among themselves) and then waits
// for the flag, which a render holds for one frame at most. Lock order: renderLock_, the flag,
// then readonlyLock_ (a leaf guarding fxInputImagePortName_ for readers without the flag; it is
// written only under the flag too); the panel and the scene lock themselves.
// Teardown: prepareToBeDeleted retires the panel, waits for a render in progress and sets deleted
// under the flag; afterwards loads, builds and renders do nothing.
#include "ui/builder/models/UIBuilder.h"
#include "platform/basics/MutLockArray.h"
#include "platform/foundation/MirxObject.h"

#include <QHash>
#include <QSizeF>
#include <QString>
#include <QVariantMap>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class ISFMSLScene;
class PLFrame;
class PLMTLCommandBuffer;

class ISFHolder : public MirxObject {
public:
    // initWithFile:sized: — the path may be empty (no shader). Null after "\t\terr: %s - BAIL"
    // when the size is below 1 or not finite, or when there is no render device for the scene.
    // A shader that does not compile still gives a holder, whose panel shows the error.
    static std::shared_ptr<ISFHolder> createWithFile(const QString& path, const QSizeF& size);
    ISFHolder();   // use createWithFile
    ~ISFHolder() override;
    ISFHolder(const ISFHolder&) = delete;
    ISFHolder& operator=(const ISFHolder&) = delete;

    QString description() const override;

    // Loads another shader (empty unloads) and rebuilds the items; the shader's clock restarts
    // when asked. Nothing once deleted.
    void useFile(const QString& path, bool resetTimer = true);
    // Rebuilds the items from the scene (the locking form).
    void populateUIBuilder();
    // Adopts a render size: the scene's, the position elements' and every value item banged, so
    // that all values are pushed with the next render (momentary buttons fire no event for it).
    // Takes no lock.
    void setSize(const QSizeF& size);

    // Generator entry: a new frame rendered at `size`, with no texture when the pool gave none;
    // null when the holder is busy or deleted. Commits the command buffer only when it made it.
    std::shared_ptr<PLFrame> allocAndRenderFrameSized(const QSizeF& size,
                                                      const std::shared_ptr<PLMTLCommandBuffer>& commandBuffer);
    // Effect entry: renders the shader on the frame's texture and puts the result into the frame.
    void applyFilterToFrame(const std::shared_ptr<PLFrame>& frame,
                            const std::shared_ptr<PLMTLCommandBuffer>& commandBuffer);
    // Whether applying it again to the picture it was last applied to could give another one:
    // the scene would render anew (ISFMSLScene::wouldRenderAnew), an item's value waits to be
    // pushed, the shader reads other taps or sound, or the holder is busy loading.
    bool wouldRedrawSameInput() const;

    // Pushes the item values that changed into the scene (the locking form).
    void popUIItemsToFilter();

    std::shared_ptr<ISFMSLScene> scene() const;
    QString fxInputImagePortName() const;
    bool renderToIOSurface() const;
    void setRenderToIOSurface(bool on);
    bool wantsIOSurface() const { return false; }
    void setUIItemDescription(const QString& description);

    const std::shared_ptr<UIBuilder>& uiBuilder() const { return uiBuilder_; }
    // The builder's snapshot (empty for an empty builder); loading also takes the form stored before the builder (key -> plain
    // value: bool, tag, ranged number, [x, y, pixel x, pixel y], [r, g, b, a]), whose values that do
    // not fit their items are dropped with a log line.
    QVariantMap createUISnapshot() const;
    void loadUISnapshot(const QVariantMap& snapshot);
    // Input names that get no item.
    const std::shared_ptr<MutLockArray<QString>>& prohibitedItemNames() const { return prohibitedItemNames_; }

    void prepareToBeDeleted();
    bool deleted() const { return deleted_.load(); }

private:
    // The caller holds renderLock_.
    void _populateUIBuilder();
    void _popUIItemsToFilter();
    // Renders the scene into a new pool texture of `size` (IOSurface-backed when asked) and hands
    // it to `frame`; under the render lock.
    void _renderSceneInto(PLFrame& frame, const QSizeF& size, PLMTLCommandBuffer* commandBuffer);
    // Sets the dedicated inputs; a video tap without a frame gets `fallback` when given.
    void _pushDedicatedInputs(const std::shared_ptr<class PLMTLTextureImage>& fallback);
    // The universe as a 512 × 1 image, channel n at x = n - 1, each byte in red, green and blue.
    void _pushDMXUniverse(const class DMXReceiverElement& element, const QString& key);

    std::atomic<bool> deleted_{false};
    mutable std::mutex readonlyLock_;   // fxInputImagePortName_
    QString fxInputImagePortName_;
    const std::shared_ptr<UIBuilder> uiBuilder_;
    const std::shared_ptr<MutLockArray<QString>> prohibitedItemNames_;
    std::shared_ptr<ISFMSLScene> mslScene_;   // set once by createWithFile
    mutable std::mutex renderLock_;
    std::atomic<bool> rendering_{false};   // the render flag
    // Under the render flag: one image per DMX input, rewritten in place.
    QHash<QString, std::shared_ptr<class PLMTLTextureImage>> dmxImages_;
    std::array<std::uint8_t, 512> dmxBytes_{};
    std::array<std::uint8_t, 512 * 4> dmxPixels_{};
    std::atomic<bool> renderToIOSurface_{false};
};
