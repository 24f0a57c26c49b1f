/*
 * Wraps a Core Image filter with a generated user interface and renders frames through it. Setting
 * a filter reads its attributes and builds one item per usable input in the UIBuilder. Changes to
 * those items stay in the builder as triggered items until a render moves them into the filter, so
 * the filter's values change just before its output is made. Each render also sets the incoming
 * texture and the frames of the tap items as images. lock_ covers the filter, the size and the
 * image keys, and methods starting with an underscore that touch the filter expect the caller to
 * hold it. After prepareToBeDeleted, setting values and rendering do nothing.
 */
#include "hosts/CIFilterHolder.h"

#include "app/canvas/PLFrame.h"
#include "hosts/GeneratorHolder.h"
#include "hosts/HolderBuilderItems.h"
#include "platform/coreimage/CIColor.h"
#include "platform/coreimage/CIFilter.h"
#include "platform/coreimage/CIImage.h"
#include "platform/coreimage/CIVector.h"
#include "platform/foundation/PLLog.h"
#include "platform/gpu/CIMTLScene.h"
#include "platform/gpu/PLMTLCommandBuffer.h"
#include "platform/gpu/PLMTLCommandQueue.h"
#include "platform/gpu/PLMTLPool.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/gpu/RenderProperties.h"
#include "ui/builder/models/StringElement.h"
#include "ui/builder/models/UIBuilderControlItem.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/popup/PopUpButtonUIObject.h"
#include "ui/items/slider/SliderUIObject.h"
#include "ui/workspace/models/PLMenuItemRep.h"
#include "control/routing/PLTapReceive.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QPointF>
#include <QRectF>

#include <algorithm>
#include <cmath>
#include <exception>

namespace {

using GeneratorHolder::usableSize;

// A missing key gives an empty string, which then matches none of the class or type names it is
// compared with.
QString attr(const QVariantMap& a, const char* key)
{
    return a.value(QString::fromLatin1(key)).toString();
}

// The boolean type is left out on purpose of the callers: it becomes a toggle, not a slider or a
// menu of choices.
bool isNumericType(const QString& type)
{
    for (const char* t : {kCIAttributeTypeTime, kCIAttributeTypeScalar, kCIAttributeTypeDistance, kCIAttributeTypeAngle,
                          kCIAttributeTypeInteger})
        if (type == QLatin1String(t))
            return true;
    return false;
}

// Leaves *out untouched when the value is not a finite number, so callers can keep a preset
// default.
bool finiteNumber(const QVariant& v, double* out)
{
    const auto d = GeneratorHolder::finiteNumber(v);
    if (d)
        *out = *d;
    return d.has_value();
}

// Slider bounds over hard bounds, each only when present.
void sliderRange(const QVariantMap& a, double* lo, double* hi)
{
    // The slider bound comes second and so wins: a minimum of 0 with a slider minimum of 10 gives
    // 10. With neither, the caller's value stays.
    for (const char* k : {kCIAttributeMin, kCIAttributeSliderMin}) {
        double d = 0.0;
        if (a.contains(QString::fromLatin1(k)) && finiteNumber(a.value(QString::fromLatin1(k)), &d))
            *lo = d;
    }
    for (const char* k : {kCIAttributeMax, kCIAttributeSliderMax}) {
        double d = 0.0;
        if (a.contains(QString::fromLatin1(k)) && finiteNumber(a.value(QString::fromLatin1(k)), &d))
            *hi = d;
    }
    // Needed when just one bound is given: a minimum of 5 against the caller's preset maximum of 1
    // would give 5..1, and becomes 1..5. std::clamp requires the lower bound first.
    if (*lo > *hi)
        std::swap(*lo, *hi);
}

// Invalid when the attribute names no default, which callers test with isValid().
QVariant defaultOf(const QVariantMap& a)
{
    return a.value(QString::fromLatin1(kCIAttributeDefault));
}

using ItemKind = CIFilterHolder::ItemKind;

// Tells items apart by their dynamic type. A null item or an element of another type gives no
// kind. The static_casts elsewhere in this file rely on this mapping, so a new kind must be added
// here and in the switches together.
std::optional<ItemKind> kindOf(const UIBuilderItem* item)
{
    if (dynamic_cast<const UIBuilderSliderItem*>(item))
        return ItemKind::Slider;
    if (dynamic_cast<const UIBuilderButtonItem*>(item))
        return ItemKind::Toggle;
    // Both menus are the same element class; the flag set while the interface is built marks the
    // font menu, which is read by title instead of by represented value.
    if (const auto* p = dynamic_cast<const PopUpElement*>(item))
        return p->outputAsString() ? ItemKind::FontMenu : ItemKind::PopUp;
    if (dynamic_cast<const PositionElement*>(item))
        return ItemKind::Position;
    if (dynamic_cast<const RectangleElement*>(item))
        return ItemKind::Rectangle;
    if (dynamic_cast<const ColorElementRGB*>(item))
        return ItemKind::Color;
    if (dynamic_cast<const TapElement*>(item))
        return ItemKind::Tap;
    if (dynamic_cast<const StringElement*>(item))
        return ItemKind::String;
    return std::nullopt;
}

// Null entries are skipped, so a position in this list need not be the index in the pop-up.
QList<std::shared_ptr<PLMenuItemRep>> menuItems(const PopUpButtonUIObject& popUp)
{
    QList<std::shared_ptr<PLMenuItemRep>> out;
    const qint64 n = popUp.numberOfItems();
    for (qint64 i = 0; i < n; ++i)
        if (auto item = popUp.itemAtIndex(i))
            out.append(std::move(item));
    return out;
}

// The value an item holds, in the plain form uiItemValue gives.
QVariant plainValue(const UIBuilderItem* item)
{
    // An item without a kind is treated like a tap, and both give an invalid QVariant because they
    // hold no plain value.
    switch (kindOf(item).value_or(ItemKind::Tap)) {
    case ItemKind::Slider: return static_cast<const UIBuilderSliderItem*>(item)->slider()->rangedValue();
    case ItemKind::Toggle: return static_cast<const UIBuilderButtonItem*>(item)->button()->boolValue();
    case ItemKind::PopUp: {
        // With nothing selected the value is invalid, and _popUIItemsToFilter then leaves the
        // filter's value alone.
        const auto chosen = static_cast<const PopUpElement*>(item)->popUpButton()->selectedItem();
        return chosen ? chosen->representedObject() : QVariant();
    }
    case ItemKind::FontMenu: {
        const auto chosen = static_cast<const PopUpElement*>(item)->popUpButton()->selectedItem();
        return chosen ? QVariant(chosen->title()) : QVariant();
    }
    case ItemKind::Position: return static_cast<const PositionElement*>(item)->pointInPixels();
    case ItemKind::Rectangle: return static_cast<const RectangleElement*>(item)->rectInPixels();
    case ItemKind::Color: {
        // Wrapped as a CIColor, the type the filter takes and setUIItemValue accepts back.
        const auto c = static_cast<const ColorElementRGB*>(item)->rgbaColor();
        return QVariant::fromValue(CIColor(c[0], c[1], c[2], c[3]));
    }
    case ItemKind::String: return static_cast<const StringElement*>(item)->currentString();
    case ItemKind::Tap: break;
    }
    return {};
}

} // namespace

// Refuses an unusable size with a log line and a null result. A null filter is accepted and gives
// a holder without items. The constructor does not check the size, so callers should come through
// here.
std::shared_ptr<CIFilterHolder> CIFilterHolder::createWithCIFilter(const std::shared_ptr<CIFilter>& filter, const QSizeF& size)
{
    if (!usableSize(size)) {
        GeneratorHolder::logBail("-[CIFilterHolder initWithCIFilter:sized:]");
        return nullptr;
    }
    return std::make_shared<CIFilterHolder>(filter, size);
}

CIFilterHolder::CIFilterHolder(const std::shared_ptr<CIFilter>& filter, const QSizeF& size)
    : uiBuilder_(UIBuilder::create()), size_(size)
{
    // The size items are made at until a view gives the builder its own.
    uiBuilder_->setFrameSize(QSizeF(GeneratorHolder::kDefaultWidth, GeneratorHolder::kDefaultHeight));
    // Last, because building the items needs both size_ and the builder's frame size.
    setFilter(filter);
}

CIFilterHolder::~CIFilterHolder()
{
    // Skipped when the owner has already torn the holder down, so the builder is not torn down
    // twice.
    if (!deleted_.load())
        prepareToBeDeleted();
}

QString CIFilterHolder::description() const
{
    std::lock_guard g(lock_);
    return QStringLiteral("<CIFilterHolder %1>").arg(filter_ ? filter_->name() : QStringLiteral("none"));
}

std::shared_ptr<CIFilter> CIFilterHolder::filter() const
{
    std::lock_guard g(lock_);
    return filter_;
}

// Replaces the filter and rebuilds the whole interface, so item values set for the previous filter
// are lost. A null filter leaves an empty interface and no image keys.
void CIFilterHolder::setFilter(const std::shared_ptr<CIFilter>& filter)
{
    if (deleted_.load())
        return;
    {
        std::lock_guard g(lock_);
        filter_ = filter;
        imageInputKeys_.clear();
        if (filter_) {
            // Items are made from the attributes' default entries without output, so nothing would
            // carry those values over; putting the filter at its defaults keeps the two in step
            // from the start.
            filter_->setDefaults();
            const QVariantMap all = filter_->attributes();
            // Collects every input of class CIImage, including the main and background images,
            // although those two get no tap item.
            for (const QString& key : filter_->inputKeys())
                if (attr(all.value(key).toMap(), kCIAttributeClass) == QLatin1String("CIImage"))
                    imageInputKeys_.append(key);
        }
        // Runs under the lock, since it reads filter_ and size_.
        _populateUIBuilder();
    }
}

void CIFilterHolder::_populateUIBuilder()
{
    // Cleared before the null check, so removing the filter also removes its items.
    uiBuilder_->clearInterface();
    if (!filter_)
        return;
    const QVariantMap all = filter_->attributes();
    // Sorted without regard to case in the user's locale, since the map's own order puts capitals
    // first: "inputB" would come before "inputa". Items are created in this order.
    QStringList keys = all.keys();
    std::sort(keys.begin(), keys.end(), [](const QString& a, const QString& b) {
        return QString::localeAwareCompare(a.toCaseFolded(), b.toCaseFolded()) < 0;
    });
    UIBuilder& builder = *uiBuilder_;
    for (const QString& key : std::as_const(keys)) {
        const QVariant raw = all.value(key);
        // Entries that are not maps describe the filter as a whole instead of an input, and get no
        // item.
        if (raw.metaType() != QMetaType::fromType<QVariantMap>())
            continue;
        const QVariantMap a = raw.toMap();
        const QString type = attr(a, kCIAttributeType);
        const QString cls = attr(a, kCIAttributeClass);
        const QString display = attr(a, kCIAttributeDisplayName);
        const QString title = display.isEmpty() ? key : display;
        const QVariant def = defaultOf(a);
        const QVariantList choices = a.value(QStringLiteral("choices")).toList();
        // Must come before the slider branch, which would also accept a numeric input that offers
        // fixed choices.
        if (isNumericType(type) && !choices.isEmpty()) {
            if (const auto e = builder.createPopUpElementForKey(key)) {
                e->setTitle(title);
                const auto popUp = e->popUpButton();
                popUp->removeAllItems();
                for (const QVariant& c : choices) {
                    const QVariantMap m = c.toMap();
                    // The label is what the user sees; the value travels as the represented object
                    // and is what reaches the filter.
                    popUp->addItemWithTitle(m.value(QStringLiteral("label")).toString(), m.value(QStringLiteral("value")));
                }
                // A default that matches none of the choices leaves the menu's selection as it was
                // after filling.
                const qint64 at = HolderBuilderItems::indexOfMenuItem(
                    *popUp, [&def](const PLMenuItemRep& i) { return i.representedObject() == def; });
                if (at >= 0)
                    popUp->selectItemAtIndex(at, false);
            }
        } else if (isNumericType(type) || (cls == QLatin1String("NSNumber") && type != QLatin1String(kCIAttributeTypeBoolean))) {
            if (const auto item = builder.createSliderForKey(key)) {
                double lo = 0.0, hi = 1.0, d = 0.0;
                sliderRange(a, &lo, &hi);
                const auto slider = item->slider();
                slider->setMinRange(lo);
                slider->setMaxRange(hi);
                // A default outside the range is clamped: 3 in 0..1 becomes 1. Without a finite
                // default the slider starts at its lower bound.
                slider->setValueWithRangedValue(finiteNumber(def, &d) ? std::clamp(d, lo, hi) : lo, false);
                // A plain number gets no slider name.
                slider->setSliderName(isNumericType(type) ? title : QStringLiteral(""));
            }
        } else if (type == QLatin1String(kCIAttributeTypeBoolean)) {
            if (const auto item = builder.createButtonForKey(key)) {
                item->button()->setTitle(title);
                item->button()->setTitle2(title);
                // A missing default means off.
                item->button()->setBoolValue(def.isValid() && def.toBool(), false);
            }
        } else if (type == QLatin1String(kCIAttributeTypePosition)) {
            if (const auto e = builder.createPositionElementForKey(key)) {
                // The size goes in before the point, because the element holds its position
                // relative to an area and the point is given in pixels.
                e->setSize(size_);
                if (def.isValid()) {
                    const CIVector v = def.value<CIVector>();
                    e->setPointInPixels(QPointF(v.X(), v.Y()));
                }
                e->setTitle(title);
            }
        } else if (type == QLatin1String(kCIAttributeTypeRectangle)) {
            if (const auto e = builder.createRectangleElementForKey(key)) {
                e->setSize(size_);
                if (def.isValid()) {
                    const CIVector v = def.value<CIVector>();
                    // The four components are x, y, width and height, the same layout
                    // _popUIItemsToFilter writes back.
                    e->setRectInPixels(QRectF(v.X(), v.Y(), v.Z(), v.W()));
                }
                e->setTitle(title);
            }
        } else if (type == QLatin1String(kCIAttributeTypeOpaqueColor) || cls == QLatin1String("CIColor")) {
            if (const auto e = builder.createColorElementRGBForKey(key)) {
                // Opaque red stands in when the default is missing or is not a CIColor.
                const CIColor c = def.metaType() == QMetaType::fromType<CIColor>() ? def.value<CIColor>() : CIColor(1, 0, 0, 1);
                e->setRawRGBColor(c.red(), c.green(), c.blue(), c.alpha());
                e->setTitle(title);
            }
        } else if (cls == QLatin1String("CIImage")) {
            // The main input comes from the frame being filtered and the output is the result, so
            // a tap for either would have no use; the background image gets none either.
            if (key == QLatin1String(kCIInputImageKey) || key == QLatin1String(kCIInputBackgroundImageKey)
                || key == QLatin1String(kCIOutputImageKey))
                continue;
            if (const auto e = builder.createTapElementForKey(key))
                e->setTitle(QString());
        } else if (cls == QLatin1String("NSString") && key == QLatin1String("inputFontName")) {
            if (const auto e = builder.createPopUpElementForKey(key)) {
                // The system font's name; no font database without a GUI application.
                const bool gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
                const QString chosen = def.isValid() ? def.toString()
                                       : gui ? QFontDatabase::systemFont(QFontDatabase::GeneralFont).family()
                                             : QString();
                QStringList families = gui ? QFontDatabase::families() : QStringList();
                // The chosen family must be in the menu for the selection by title below to find
                // it, even when it is not installed or there is no font database.
                if (!chosen.isEmpty() && !families.contains(chosen))
                    families.prepend(chosen);
                const auto popUp = e->popUpButton();
                popUp->removeAllItems();
                for (const QString& family : std::as_const(families))
                    popUp->addItemWithTitle(family);
                popUp->selectItemWithTitle(chosen, false);
                // From here on kindOf reports this pop-up as a font menu, so its title is used as
                // its value.
                e->setOutputAsString(true);
                e->setTitle(title);
            }
        } else if (cls == QLatin1String("NSString")) {
            if (const auto e = builder.createStringElementForKey(key)) {
                e->setCurrentString(def.toString(), false);
                e->setTitle(title);
            }
        } else {
            // An input of unknown kind gets no item and keeps the filter's default; the remaining
            // inputs are still handled.
            PLLog("\t\terr: unrecognized CI attribute type for name %s in filter %s: %s", qUtf8Printable(key),
                  qUtf8Printable(filter_->name()), qUtf8Printable(QStringLiteral("{class %1, type %2}").arg(cls, type)));
        }
    }
    if (!deleted_.load()) {
        uiBuilder_->autoPositionInterface();
        uiBuilder_->setNeedsDisplay();
    }
}

// Returns null both for an unknown key and for an element that has no kind, and writes *kind just
// when it returns an item.
std::shared_ptr<UIBuilderItem> CIFilterHolder::_item(const QString& key, ItemKind* kind) const
{
    auto item = uiBuilder_->elementForKey(key);
    const auto k = kindOf(item.get());
    if (!k)
        return nullptr;
    if (kind)
        *kind = *k;
    return item;
}

QStringList CIFilterHolder::imageInputKeys() const
{
    std::lock_guard g(lock_);
    return imageInputKeys_;
}

// For callers outside a render; applyFilterToTexture already holds the lock and calls the
// underscore version.
void CIFilterHolder::popUIItemsToFilter()
{
    std::lock_guard g(lock_);
    _popUIItemsToFilter();
}

void CIFilterHolder::_popUIItemsToFilter()
{
    if (!filter_ || !uiBuilder_->hasTriggeredItems())
        return;
    // Takes the triggered items out of the builder, so a change is written once and a later render
    // without new changes has nothing to do here.
    const auto used = uiBuilder_->takeTriggeredItems();
    for (auto it = used.constBegin(); it != used.constEnd(); ++it) {
        const UIBuilderItem* item = it.value().get();
        QVariant v;
        switch (kindOf(item).value_or(ItemKind::Tap)) {
        case ItemKind::Slider: v = plainValue(item).toDouble(); break;
        // The filter takes numbers, so on and off become 1.0 and 0.0.
        case ItemKind::Toggle: v = plainValue(item).toBool() ? 1.0 : 0.0; break;
        case ItemKind::Position: {
            const QPointF p = plainValue(item).toPointF();
            v = QVariant::fromValue(CIVector(p.x(), p.y()));
            break;
        }
        case ItemKind::Rectangle: {
            const QRectF r = plainValue(item).toRectF();
            // A rectangle at (10, 20) of 100 by 50 becomes the vector (10, 20, 100, 50).
            v = QVariant::fromValue(CIVector(r.x(), r.y(), r.width(), r.height()));
            break;
        }
        case ItemKind::String: v = plainValue(item).toString(); break;
        case ItemKind::PopUp:
        case ItemKind::FontMenu:
        case ItemKind::Color: v = plainValue(item); break;
        // A tap supplies an image, which applyFilterToTexture sets before it calls this.
        case ItemKind::Tap: break;
        }
        // Without this check a menu with no selection would overwrite the filter's value with an
        // invalid one.
        if (v.isValid())
            filter_->setValue(v, it.key());
    }
}

QSizeF CIFilterHolder::size() const
{
    std::lock_guard g(lock_);
    return size_;
}

void CIFilterHolder::setSize(const QSizeF& size)
{
    if (deleted_.load() || !usableSize(size))
        return;
    std::lock_guard g(lock_);
    // An unchanged size returns here, so the items are not banged again for nothing.
    if (size == size_)
        return;
    size_ = size;
    HolderBuilderItems::resizeAndBangItems(*uiBuilder_, size);
}

// Returns the filtered texture, or null when there is no filter, no output or the render fails.
// With a caller's command buffer the work is only encoded and the caller commits it; without one,
// a buffer from the render queue is used and committed here. Problems are logged instead of
// thrown.
std::shared_ptr<PLMTLTextureImage> CIFilterHolder::applyFilterToTexture(const std::shared_ptr<PLMTLTextureImage>& input,
                                                                        PLMTLCommandBuffer* commandBuffer)
{
    const char* where = "-[CIFilterHolder applyFilterToFrame:inCommandBuffer:]";
    if (deleted_.load() || !filter())
        return nullptr;
    std::shared_ptr<PLMTLCommandBuffer> own;
    PLMTLCommandBuffer* cb = commandBuffer;
    if (!cb) {
        // Without a queue there is no command buffer either. An output that already has a texture
        // can still be returned then, but nothing can be rendered.
        const auto queue = RenderProperties::global().renderQueue();
        own = queue ? queue->commandBuffer() : nullptr;
        cb = own.get();
    }
    std::shared_ptr<PLMTLTextureImage> result;
    std::shared_ptr<CIImage> inputImage;
    std::shared_ptr<CIImage> output;
    {
        std::lock_guard g(lock_);
        // Checked again because the filter may have been replaced or the holder torn down between
        // the first check and taking the lock.
        if (!filter_ || deleted_.load())
            return nullptr;
        const QColorSpace space = RenderProperties::global().colorSpace();
        if (input) {
            inputImage = CIImage::createCIImageWithColorSpace(input, space);
            if (inputImage) {
                inputImage->setBackingPLMTLTextureImage(input);
                filter_->setImage(inputImage, QString::fromLatin1(kCIInputImageKey));
            }
        }
        // A tap's newest frame, else the frame's own image; the frames stay alive until the GPU
        // has read them.
        QList<std::shared_ptr<PLMTLTextureImage>> held;
        for (const auto& item : uiBuilder_->dedTapInputs()) {
            const auto* tap = dynamic_cast<const TapElement*>(item.get());
            // Skips taps whose key is not an image input of the current filter.
            if (!tap || !imageInputKeys_.contains(tap->key()))
                continue;
            std::shared_ptr<CIImage> image;
            if (auto frame = tap->receiver() ? tap->receiver()->allocAndSafelyGetBuffer() : nullptr) {
                image = CIImage::createCIImageWithColorSpace(frame, space);
                if (image) {
                    image->setBackingPLMTLTextureImage(frame);
                    held.append(std::move(frame));
                }
            }
            // A tap without a receiver, or whose receiver has no frame yet, shows the incoming
            // image instead.
            if (!image)
                image = inputImage;
            if (image)
                filter_->setImage(image, tap->key());
        }
        // Item values have to be in the filter before outputImage() is asked for, or this frame
        // would show the previous ones.
        _popUIItemsToFilter();
        try {
            output = filter_->outputImage();
        } catch (const std::exception& e) {
            PLLog("ERR: caught exc (%s) in %s", e.what(), where);
            output.reset();
        }
        if (output) {
            // An output that already lives in a texture is handed on as it is, without another
            // render pass.
            if (const auto backing = output->backingPLMTLTextureImage()) {
                result = backing;
            } else {
                // Made at the first render that needs it and then kept, with the colour space of
                // that moment.
                if (!scene_) {
                    if (const auto device = RenderProperties::global().device()) {
                        scene_ = std::make_unique<CIMTLScene>(device);
                        scene_->setColorSpace(space);
                    }
                }
                const auto pool = PLMTLPool::global();
                // The target has the holder's size, not that of the input texture.
                const auto target = pool ? pool->bgra8TexSized(size_) : nullptr;
                if (scene_ && target && cb && scene_->renderCIImage(output, target, cb))
                    result = target;
                else
                    PLLog("\t\terr: filter render failed, %s", where);
            }
        }
        // The images stay alive until the GPU has read them.
        if (cb)
            cb->addCompletedHandler([inputImage, output, held] {});
    }
    // After the lock is released, so other threads do not wait on the holder while the buffer is
    // committed.
    if (own)
        own->commit();
    return result;
}

void CIFilterHolder::applyFilterToFrame(const std::shared_ptr<PLFrame>& frame,
                                        const std::shared_ptr<PLMTLCommandBuffer>& commandBuffer)
{
    if (!frame)
        return;
    // On failure the frame keeps the texture it came with, so it passes through unfiltered.
    if (auto out = applyFilterToTexture(frame->texture(), commandBuffer.get()))
        frame->setTexture(std::move(out));
}

void CIFilterHolder::setRenderToIOSurface(bool flag)
{
    std::lock_guard g(lock_);
    renderToIOSurface_ = flag;
}

bool CIFilterHolder::renderToIOSurface() const
{
    std::lock_guard g(lock_);
    return renderToIOSurface_;
}

// Lists the sliders only; allUIItemKeys also covers the other kinds.
QStringList CIFilterHolder::uiItemKeys() const
{
    QStringList keys;
    for (const auto& item : uiBuilder_->itemArray())
        if (dynamic_cast<const UIBuilderSliderItem*>(item.get()))
            keys.append(item->key());
    return keys;
}

QStringList CIFilterHolder::allUIItemKeys() const
{
    return uiBuilder_->itemKeyArray();
}

qint64 CIFilterHolder::uiItemCount() const
{
    return uiBuilder_->itemCount();
}

// False for an unknown key, and *kind is then left as it was.
bool CIFilterHolder::uiItemKind(const QString& key, ItemKind* kind) const
{
    return _item(key, kind) != nullptr;
}

// Sliders and buttons carry their names on the control itself, the other titled elements on their
// box. Empty for an unknown key, and for a slider made from a plain number.
QString CIFilterHolder::uiItemTitle(const QString& key) const
{
    const auto item = _item(key);
    if (const auto* slider = dynamic_cast<const UIBuilderSliderItem*>(item.get()))
        return slider->slider()->sliderName();
    if (const auto* button = dynamic_cast<const UIBuilderButtonItem*>(item.get()))
        return button->button()->title();
    if (const auto* box = dynamic_cast<const ElementBox*>(item.get()))
        return box->title();
    return {};
}

// Leaves both outputs untouched and returns false when the key does not belong to a slider.
bool CIFilterHolder::uiItemRange(const QString& key, double* minimum, double* maximum) const
{
    const auto* slider = dynamic_cast<const UIBuilderSliderItem*>(_item(key).get());
    if (!slider)
        return false;
    *minimum = slider->slider()->minRange();
    *maximum = slider->slider()->maxRange();
    return true;
}

QStringList CIFilterHolder::uiItemChoiceTitles(const QString& key) const
{
    QStringList out;
    if (const auto* e = dynamic_cast<const PopUpElement*>(_item(key).get()))
        for (const auto& i : menuItems(*e->popUpButton()))
            out.append(i->title());
    return out;
}

// Empty for a font menu, whose items have titles but no represented values; use uiItemChoiceTitles
// there.
QVariantList CIFilterHolder::uiItemChoiceValues(const QString& key) const
{
    QVariantList out;
    if (const auto* e = dynamic_cast<const PopUpElement*>(_item(key).get()); e && !e->outputAsString())
        for (const auto& i : menuItems(*e->popUpButton()))
            out.append(i->representedObject());
    return out;
}

QVariant CIFilterHolder::uiItemValue(const QString& key) const
{
    return plainValue(_item(key).get());
}

// Sets an item as if the user had moved it, so the change reaches the filter at the next render.
// Returns false and changes nothing when the key is unknown, the holder has no filter or the value
// does not fit the kind of item.
bool CIFilterHolder::setUIItemValue(const QString& key, const QVariant& value)
{
    if (deleted_.load())
        return false;
    std::lock_guard g(lock_);
    ItemKind kind{};
    const auto item = _item(key, &kind);
    if (!filter_ || !item)
        return false;
    double d = 0.0;
    switch (kind) {
    case ItemKind::Slider: {
        if (!finiteNumber(value, &d))
            return false;
        const auto slider = static_cast<UIBuilderSliderItem&>(*item).slider();
        // Out of range is clamped, not refused: 3.5 on a 0..1 slider sets 1 and still returns
        // true.
        slider->setValueWithRangedValue(std::clamp(d, slider->minRange(), slider->maxRange()), true);
        return true;
    }
    case ItemKind::Toggle: {
        // A real bool is taken as it is; any other finite number counts as on unless it is 0, so
        // 0.5 is on.
        bool on = false;
        if (value.metaType() == QMetaType::fromType<bool>())
            on = value.toBool();
        else if (finiteNumber(value, &d))
            on = d != 0.0;
        else
            return false;
        static_cast<UIBuilderButtonItem&>(*item).button()->setBoolValue(on, true);
        return true;
    }
    case ItemKind::PopUp:
    case ItemKind::FontMenu: {
        const auto popUp = static_cast<PopUpElement&>(*item).popUpButton();
        // Checked because toString() would turn a number into a title to search for.
        if (kind == ItemKind::FontMenu && value.metaType() != QMetaType::fromType<QString>())
            return false;
        const QString title = value.toString();
        // Menus of choices match the represented value, font menus the visible title. A value that
        // is not in the menu is refused.
        const qint64 at = HolderBuilderItems::indexOfMenuItem(*popUp, [&](const PLMenuItemRep& i) {
            return kind == ItemKind::PopUp ? i.representedObject() == value : i.title() == title;
        });
        if (at < 0)
            return false;
        popUp->selectItemAtIndex(at, true);
        return true;
    }
    case ItemKind::Position: {
        QPointF p;
        if (value.metaType() == QMetaType::fromType<QPointF>())
            p = value.toPointF();
        else if (const auto n = GeneratorHolder::finiteNumbers(value, 2))
            p = QPointF(n->at(0), n->at(1));
        else
            return false;
        // A QPointF is taken as it comes and may hold NaN or infinity, unlike the list form, whose
        // numbers were checked already.
        if (!std::isfinite(p.x()) || !std::isfinite(p.y()))
            return false;
        auto& e = static_cast<PositionElement&>(*item);
        e.setPointInPixels(p);
        // Setting the point has no output flag like the slider's, so the item is banged explicitly
        // to be picked up by the next render.
        e.bang();
        return true;
    }
    case ItemKind::Rectangle: {
        QRectF r;
        if (value.metaType() == QMetaType::fromType<QRectF>())
            r = value.toRectF();
        else if (const auto n = GeneratorHolder::finiteNumbers(value, 4))
            r = QRectF(n->at(0), n->at(1), n->at(2), n->at(3));
        else
            return false;
        if (!std::isfinite(r.x()) || !std::isfinite(r.y()) || !std::isfinite(r.width()) || !std::isfinite(r.height()))
            return false;
        auto& e = static_cast<RectangleElement&>(*item);
        e.setRectInPixels(r);
        e.bang();
        return true;
    }
    case ItemKind::Color: {
        // Tried from the most specific form down: a CIColor, a valid QColor, four numbers, then
        // three numbers with alpha 1. So (0.2, 0.4, 0.6) becomes (0.2, 0.4, 0.6, 1).
        CIColor c;
        if (value.metaType() == QMetaType::fromType<CIColor>())
            c = value.value<CIColor>();
        else if (value.metaType() == QMetaType::fromType<QColor>() && value.value<QColor>().isValid())
            c = CIColor::colorWithQColor(value.value<QColor>());
        else if (const auto n = GeneratorHolder::finiteNumbers(value, 4))
            c = CIColor(n->at(0), n->at(1), n->at(2), n->at(3));
        else if (const auto n3 = GeneratorHolder::finiteNumbers(value, 3))
            c = CIColor(n3->at(0), n3->at(1), n3->at(2), 1.0);
        else
            return false;
        static_cast<ColorElementRGB&>(*item).setRawRGBColor(c.red(), c.green(), c.blue(), c.alpha());
        return true;
    }
    case ItemKind::String:
        if (value.metaType() != QMetaType::fromType<QString>())
            return false;
        static_cast<StringElement&>(*item).setCurrentString(value.toString(), true);
        return true;
    case ItemKind::Tap:
        // A tap's source cannot be set as a plain value, so a stored value for it is refused.
        return false;
    }
    return false;
}

QVariantMap CIFilterHolder::createUISnapshot() const
{
    if (deleted_.load() || uiBuilder_->itemCount() == 0)
        return {};
    return uiBuilder_->createSnapshot();
}

// Accepts two forms: the builder's own snapshot, which it loads itself, and a plain map from item
// key to value, which goes through setUIItemValue one entry at a time.
void CIFilterHolder::loadUISnapshot(const QVariantMap& snapshot)
{
    if (deleted_.load())
        return;
    if (!GeneratorHolder::isPlainValueSnapshot(snapshot, {UIBuilder::kGridModeKey, UIBuilder::kGridSizeKey})) {
        uiBuilder_->loadSnapshot(snapshot);
        return;
    }
    // Keys without an item in the current interface are passed over silently; a value its item
    // refuses is logged and dropped, and the rest still load.
    for (auto it = snapshot.constBegin(); it != snapshot.constEnd(); ++it)
        if (uiBuilder_->elementForKey(it.key()) && !setUIItemValue(it.key(), it.value()))
            PLLog("CIFilterHolder: the stored value of \"%s\" does not fit its item, dropped", qPrintable(it.key()));
}

QString CIFilterHolder::uiItemDescription() const
{
    return uiBuilder_->uiItemDescription();
}

void CIFilterHolder::setUIItemDescription(const QString& description)
{
    if (deleted_.load())
        return;
    uiBuilder_->setUIItemDescription(description);
}

// Once deleted_ is set, setFilter, setSize, setUIItemValue and the snapshot methods return early,
// and applyFilterToTexture gives null.
void CIFilterHolder::prepareToBeDeleted()
{
    uiBuilder_->prepareToBeDeleted();
    std::lock_guard g(lock_);
    deleted_.store(true);
}
