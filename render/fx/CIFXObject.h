#pragma once
// The video effect that runs one Core Image filter on a chain's frames. The filter, its panel
// values and its render belong to the CIFilterHolder the effect owns; the effect keeps the
// holder's size equal to its own, stores the panel values in its snapshot ("uiBuilder") and asks
// the holder to filter each frame. A snapshot names its filter by "resourcePath" (the filter
// name); the effect's name is the filter's display name.
// Threads: as VidFXObject; the holder serialises its own rendering.
#include "render/fx/VidFXObject.h"

class CIFilter;
class CIFilterHolder;

class CIFXObject : public VidFXObject {
public:
    // initWithCIFilter:sized: — null after "\t\terr: %s - BAIL" for no filter or a size below 1,
    // and null when the holder cannot be made.
    static std::shared_ptr<CIFXObject> createWithCIFilter(const std::shared_ptr<CIFilter>& filter, const QSizeF& size);
    CIFXObject(std::shared_ptr<CIFilterHolder> holder, const QSizeF& size);   // use createWithCIFilter
    ~CIFXObject() override;

    // Whether the filter takes an image: an attribute other than "outputImage" whose class is
    // "CIImage". Generators answer false.
    static bool containsImageInput(const CIFilter* filter);

    // The class factory ("CIFXObject", by filter name; a name no filter has gives a
    // CIFXPlaceholderObject) and the library entries of type 1 (installed filters only).
    static void registerClass();

    QString className() const override { return QStringLiteral("CIFXObject"); }
    QString description() const override;
    const std::shared_ptr<CIFilterHolder>& filterHolder() const { return holder_; }

    QVariantMap createSnapshot() const override;
    void loadSnapshot(const QVariantMap& snapshot) override;
    bool matchesSnap(const QVariantMap& item) const override { return resourceMatchesSnap(item); }
    bool verySimilarToSnap(const QVariantMap& item) const override { return resourceVerySimilarToSnap(item); }

    void processPassedPtr(ObjectChainMessage* message) override;
    void setSize(const QSizeF& size) override;
    void setUIItemDescription(const QString& description) override;
    // The same filter (made again by name) at the same size with this effect's settings and name.
    Ptr copy() const override;


    void prepareToBeDeleted() override;

private:
    const std::shared_ptr<CIFilterHolder> holder_;
};
