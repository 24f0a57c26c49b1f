#pragma once
// Hosts one Core Image filter: the filter with its defaults, the list of its image inputs, a
// render size, the UI builder with one item per input attribute (keyed by the attribute, of a
// kind chosen from its type and class), and the render of the filter's output for a frame.
// Changed item values reach the filter only through popUIItemsToFilter, which drains the
// builder's triggered table and which the frame render runs first, so a value set from any thread
// lands between two frames. The uiItem* operations read and set the builder's items in plain
// values (numbers, bools, points, rectangles, colours, strings) for the hosts' other users.
// Any thread: every operation takes the holder's recursive lock; the filter is replaced and read
// under it, so a blend pass can pop the items and take the filter while the main thread edits.
// The builder tells its view of changes itself.
// Torn down in two phases: prepareToBeDeleted, after which every setter and the render do
// nothing.
#include "ui/builder/models/UIBuilder.h"
#include "platform/foundation/MirxObject.h"

#include <QList>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class CIFilter;
class CIMTLScene;
class PLFrame;
class PLMTLCommandBuffer;
class PLMTLTextureImage;

// Attribute types beyond the ones platform/coreimage declares, spelled as Core Image spells them.
inline constexpr char kCIAttributeTypeTime[] = "CIAttributeTypeTime";
inline constexpr char kCIAttributeTypeDistance[] = "CIAttributeTypeDistance";
inline constexpr char kCIAttributeTypeAngle[] = "CIAttributeTypeAngle";
inline constexpr char kCIAttributeTypeInteger[] = "CIAttributeTypeInteger";
inline constexpr char kCIAttributeTypeBoolean[] = "CIAttributeTypeBoolean";
inline constexpr char kCIAttributeTypeOpaqueColor[] = "CIAttributeTypeOpaqueColor";

class CIFilterHolder : public MirxObject {
public:
    // The kind of panel item an input attribute gets.
    enum class ItemKind { PopUp, Slider, Toggle, Position, Rectangle, Color, Tap, FontMenu, String };

    // initWithCIFilter:sized: — the filter may be none (an empty holder); null after
    // "\t\terr: %s - BAIL" when the size is below 1 or not finite.
    static std::shared_ptr<CIFilterHolder> createWithCIFilter(const std::shared_ptr<CIFilter>& filter, const QSizeF& size);
    CIFilterHolder(const std::shared_ptr<CIFilter>& filter, const QSizeF& size);   // use createWithCIFilter
    ~CIFilterHolder() override;
    CIFilterHolder(const CIFilterHolder&) = delete;
    CIFilterHolder& operator=(const CIFilterHolder&) = delete;

    QString description() const override;

    std::shared_ptr<CIFilter> filter() const;
    // Replaces the filter (none clears), sets its defaults, lists its image inputs and rebuilds
    // the panel from its attributes; nothing once deleted.
    void setFilter(const std::shared_ptr<CIFilter>& filter);
    // The filter's image input keys ("inputImage", "inputBackgroundImage", ...), in key order.
    QStringList imageInputKeys() const;
    // Pushes the panel values that changed since the last push into the filter.
    void popUIItemsToFilter();

    QSizeF size() const;
    // Nothing once deleted, when unchanged or not a usable size.
    void setSize(const QSizeF& size);

    // Renders the filter on `input` (none for a generator) at the holder's size and answers the
    // output texture: the output's own texture when it wraps one, else a new pool texture. Null
    // (the frame keeps its texture) once deleted, without a filter, without an output image or
    // when the render fails (logged). Image inputs with a panel tap get `input` too, as a tap
    // that has no frame does. With no command buffer the holder takes one from the render queue
    // and commits it; a given one is left to its owner.
    std::shared_ptr<PLMTLTextureImage> applyFilterToTexture(const std::shared_ptr<PLMTLTextureImage>& input,
                                                            PLMTLCommandBuffer* commandBuffer);
    // The effect entry of the holder shape: applyFilterToTexture on the frame's texture, the
    // result put into the frame. Nothing for no frame.
    void applyFilterToFrame(const std::shared_ptr<PLFrame>& frame, const std::shared_ptr<PLMTLCommandBuffer>& commandBuffer);
    // Whether the next effect wants a surface-backed texture; stored for it, not consulted here.
    void setRenderToIOSurface(bool flag);
    bool renderToIOSurface() const;
    // The holder's own renders never need a surface-backed target.
    bool wantsIOSurface() const { return false; }

    // ---- the holder's UI builder, keys in case-insensitive order
    const std::shared_ptr<UIBuilder>& uiBuilder() const { return uiBuilder_; }
    // The keys of the slider items (numbers), the ones a blend pass's panel shows.
    QStringList uiItemKeys() const;
    // Every item's key, taps included.
    QStringList allUIItemKeys() const;
    qint64 uiItemCount() const;
    // The item's kind, false for an unknown key.
    bool uiItemKind(const QString& key, ItemKind* kind) const;
    // The item's title: the attribute's display name, else its key; empty for taps.
    QString uiItemTitle(const QString& key) const;
    // A slider's range (slider bounds over hard bounds, 0...1 where neither is given).
    bool uiItemRange(const QString& key, double* minimum, double* maximum) const;
    // A pop-up's choice labels and values, in the attribute's order.
    QStringList uiItemChoiceTitles(const QString& key) const;
    // The values of those choices, in the same order: what setUIItemValue takes for the pop-up.
    QVariantList uiItemChoiceValues(const QString& key) const;
    // The item's value: a double (slider), bool (toggle), the chosen value (pop-up), QPointF
    // (position), QRectF (rectangle), CIColor (colour), QString (string, font); invalid for a tap
    // or an unknown key.
    QVariant uiItemValue(const QString& key) const;
    // Stores a value for the next push, in the item's form (a list of numbers is taken for
    // points, rectangles and colours; a number is kept inside the slider's range; a pop-up takes
    // only one of its choices). NaN, infinities, unknown keys, taps and values of another form
    // are refused (false). Nothing once deleted.
    bool setUIItemValue(const QString& key, const QVariant& value);
    // The builder's snapshot; empty for an empty builder or once deleted.
    QVariantMap createUISnapshot() const;
    // The builder's snapshot, or the form stored before the builder (key -> plain value, what
    // uiItemValue gives, points, rectangles and colours as lists of numbers), whose entries go
    // through setUIItemValue (those it refuses are dropped with a log line).
    void loadUISnapshot(const QVariantMap& snapshot);
    QString uiItemDescription() const;
    void setUIItemDescription(const QString& description);

    void prepareToBeDeleted();
    bool deleted() const { return deleted_.load(); }

private:
    void _populateUIBuilder();
    void _popUIItemsToFilter();
    // The builder's item of the key and its kind; null for none.
    std::shared_ptr<UIBuilderItem> _item(const QString& key, ItemKind* kind = nullptr) const;

    std::atomic<bool> deleted_{false};
    mutable std::recursive_mutex lock_;   // every field below
    std::shared_ptr<CIFilter> filter_;
    QStringList imageInputKeys_;
    const std::shared_ptr<UIBuilder> uiBuilder_;
    QSizeF size_;
    bool renderToIOSurface_ = false;
    std::unique_ptr<CIMTLScene> scene_;   // made on the first render, when a device exists
};
