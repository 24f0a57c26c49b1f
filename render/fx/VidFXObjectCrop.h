#pragma once
// The crop effect: narrows the source rectangle of the image that travels on through the chain
// to a rectangle chosen on its RectangleElement, so every effect after it sees the cropped region
// as the whole image. It renders and mixes nothing; its wet/dry slider and composition-mode
// pop-up are disabled. The rectangle is kept as fractions of the effect's size, so a frame of a
// new size keeps the crop's proportions.
// Snapshot: the base keys plus "rect" (the element's snapshot).
// Threads: as VidFXObject; the element locks itself.
#include "render/fx/VidFXObject.h"

#include <QRectF>

#include <optional>

class PLMTLDevice;
class RectangleElement;

class VidFXObjectCrop : public VidFXObject {
public:
    // initWithSharedContext:sized: — null after "\t\terr: %s - BAIL" without a device or for a
    // size below 1.
    static std::shared_ptr<VidFXObjectCrop> createWithSharedContext(const std::shared_ptr<PLMTLDevice>& device,
                                                                   const QSizeF& size);
    explicit VidFXObjectCrop(const QSizeF& size);   // use createWithSharedContext
    ~VidFXObjectCrop() override;

    // Restores crops from chain snapshots (the library does not offer them).
    static void registerClass();

    // The source rectangle a crop of `rectInPixels` (in an element of `elementSize`) gives on an
    // image of `textureSize`: the smallest whole-pixel rectangle holding it, counted from the
    // texture's origin (from the bottom when flipped), at least 1 x 1 and inside the texture.
    // None when it covers the whole element: the image passes unchanged.
    static std::optional<QRectF> cropSourceRect(const QRectF& rectInPixels, const QSizeF& elementSize, bool flipV,
                                                const QSizeF& textureSize);

    QString className() const override { return QStringLiteral("VidFXObjectCrop"); }
    QString description() const override;
    const std::shared_ptr<RectangleElement>& rect() const { return rect_; }
    // The element's rectangle times its size.
    QRectF rectInPixels() const;
    // Stores a pixel rectangle as fractions of the element's size.
    void setRectInPixels(const QRectF& pixels);

    QVariantMap createSnapshot() const override;
    void loadSnapshot(const QVariantMap& snapshot) override;
    void setUIItemDescription(const QString& description) override;
    void processPassedPtr(ObjectChainMessage* message) override;
    void setSize(const QSizeF& size) override;
    Ptr copy() const override;
    void prepareToBeDeleted() override;

protected:
    void awakeFromNib() override;

private:
    const std::shared_ptr<RectangleElement> rect_;
};
