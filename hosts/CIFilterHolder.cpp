#include "hosts/CIFilterHolder.h"

#include "app/canvas/PLFrame.h"
#include "hosts/GeneratorHolder.h"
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

#include <QFontDatabase>
#include <QGuiApplication>
#include <QPointF>
#include <QRectF>

#include <algorithm>
#include <cmath>
#include <exception>

namespace {

using GeneratorHolder::usableSize;

QString attr(const QVariantMap& a, const char* key)
{
    return a.value(QString::fromLatin1(key)).toString();
}

bool isNumericType(const QString& type)
{
    for (const char* t : {kCIAttributeTypeTime, kCIAttributeTypeScalar, kCIAttributeTypeDistance, kCIAttributeTypeAngle,
                          kCIAttributeTypeInteger})
        if (type == QLatin1String(t))
            return true;
    return false;
}

bool finiteNumber(const QVariant& v, double* out)
{
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok || !std::isfinite(d) || v.metaType() == QMetaType::fromType<QString>())
        return false;
    *out = d;
    return true;
}

// A list of n finite numbers.
bool numbers(const QVariant& v, qsizetype n, QList<double>* out)
{
    const QVariantList list = v.toList();
    if (list.size() != n)
        return false;
    out->clear();
    for (const QVariant& e : list) {
        double d = 0.0;
        if (!finiteNumber(e, &d))
            return false;
        out->append(d);
    }
    return true;
}

// Slider bounds over hard bounds, each only when present.
void sliderRange(const QVariantMap& a, double* lo, double* hi)
{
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
    if (*lo > *hi)
        std::swap(*lo, *hi);
}

QVariant defaultOf(const QVariantMap& a)
{
    return a.value(QString::fromLatin1(kCIAttributeDefault));
}

} // namespace

std::shared_ptr<CIFilterHolder> CIFilterHolder::createWithCIFilter(const std::shared_ptr<CIFilter>& filter, const QSizeF& size)
{
    if (!usableSize(size)) {
        GeneratorHolder::logBail("-[CIFilterHolder initWithCIFilter:sized:]");
        return nullptr;
    }
    return std::make_shared<CIFilterHolder>(filter, size);
}

CIFilterHolder::CIFilterHolder(const std::shared_ptr<CIFilter>& filter, const QSizeF& size) : size_(size)
{
    setFilter(filter);
}

CIFilterHolder::~CIFilterHolder()
{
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

void CIFilterHolder::setFilter(const std::shared_ptr<CIFilter>& filter)
{
    if (deleted_.load())
        return;
    {
        std::lock_guard g(lock_);
        filter_ = filter;
        imageInputKeys_.clear();
        if (filter_) {
            filter_->setDefaults();
            const QVariantMap all = filter_->attributes();
            for (const QString& key : filter_->inputKeys())
                if (attr(all.value(key).toMap(), kCIAttributeClass) == QLatin1String("CIImage"))
                    imageInputKeys_.append(key);
        }
        _populateUIBuilder();
    }
    _notify(Change::Items);
}

void CIFilterHolder::_populateUIBuilder()
{
    items_.clear();
    changedKeys_.clear();
    if (!filter_)
        return;
    const QVariantMap all = filter_->attributes();
    QStringList keys = all.keys();
    std::sort(keys.begin(), keys.end(), [](const QString& a, const QString& b) {
        return QString::localeAwareCompare(a.toCaseFolded(), b.toCaseFolded()) < 0;
    });
    for (const QString& key : std::as_const(keys)) {
        const QVariant raw = all.value(key);
        if (raw.metaType() != QMetaType::fromType<QVariantMap>())
            continue;
        const QVariantMap a = raw.toMap();
        const QString type = attr(a, kCIAttributeType);
        const QString cls = attr(a, kCIAttributeClass);
        const QString display = attr(a, kCIAttributeDisplayName);
        Item item;
        item.key = key;
        item.title = display.isEmpty() ? key : display;
        const QVariant def = defaultOf(a);
        const QVariantList choices = a.value(QStringLiteral("choices")).toList();
        if (isNumericType(type) && !choices.isEmpty()) {
            item.kind = ItemKind::PopUp;
            for (const QVariant& c : choices) {
                const QVariantMap m = c.toMap();
                item.choiceTitles.append(m.value(QStringLiteral("label")).toString());
                item.choiceValues.append(m.value(QStringLiteral("value")));
            }
            const qsizetype at = item.choiceValues.indexOf(def);
            if (at >= 0)
                item.value = item.choiceValues.at(at);
        } else if (isNumericType(type) || (cls == QLatin1String("NSNumber") && type != QLatin1String(kCIAttributeTypeBoolean))) {
            item.kind = ItemKind::Slider;
            sliderRange(a, &item.minimum, &item.maximum);
            double d = 0.0;
            item.value = finiteNumber(def, &d) ? std::clamp(d, item.minimum, item.maximum) : item.minimum;
            if (!isNumericType(type))
                item.title.clear();   // a plain number gets no slider name
        } else if (type == QLatin1String(kCIAttributeTypeBoolean)) {
            item.kind = ItemKind::Toggle;
            item.value = def.isValid() ? def.toBool() : false;
        } else if (type == QLatin1String(kCIAttributeTypePosition)) {
            item.kind = ItemKind::Position;
            const CIVector v = def.value<CIVector>();
            item.value = def.isValid() ? QPointF(v.X(), v.Y()) : QPointF();
        } else if (type == QLatin1String(kCIAttributeTypeRectangle)) {
            item.kind = ItemKind::Rectangle;
            const CIVector v = def.value<CIVector>();
            item.value = def.isValid() ? QRectF(v.X(), v.Y(), v.Z(), v.W()) : QRectF();
        } else if (type == QLatin1String(kCIAttributeTypeOpaqueColor) || cls == QLatin1String("CIColor")) {
            item.kind = ItemKind::Color;
            item.value = QVariant::fromValue(def.metaType() == QMetaType::fromType<CIColor>() ? def.value<CIColor>()
                                                                                              : CIColor(1, 0, 0, 1));
        } else if (cls == QLatin1String("CIImage")) {
            if (key == QLatin1String(kCIInputImageKey) || key == QLatin1String(kCIInputBackgroundImageKey)
                || key == QLatin1String(kCIOutputImageKey))
                continue;
            item.kind = ItemKind::Tap;
            item.title.clear();
        } else if (cls == QLatin1String("NSString") && key == QLatin1String("inputFontName")) {
            item.kind = ItemKind::FontMenu;
            // The system font's name; no font database without a GUI application.
            item.value = def.isValid() ? def.toString()
                         : QGuiApplication::instance() ? QFontDatabase::systemFont(QFontDatabase::GeneralFont).family()
                                                       : QString();
        } else if (cls == QLatin1String("NSString")) {
            item.kind = ItemKind::String;
            item.value = def.toString();
        } else {
            PLLog("\t\terr: unrecognized CI attribute type for name %s in filter %s: %s", qUtf8Printable(key),
                  qUtf8Printable(filter_->name()), qUtf8Printable(QStringLiteral("{class %1, type %2}").arg(cls, type)));
            continue;
        }
        items_.append(item);
    }
}

const CIFilterHolder::Item* CIFilterHolder::_item(const QString& key) const
{
    for (const Item& i : items_)
        if (i.key == key)
            return &i;
    return nullptr;
}

QVariant CIFilterHolder::_filterValue(const Item& item)
{
    switch (item.kind) {
    case ItemKind::Slider:
        return item.value.toDouble();
    case ItemKind::Toggle:
        return item.value.toBool() ? 1.0 : 0.0;
    case ItemKind::Position: {
        const QPointF p = item.value.toPointF();
        return QVariant::fromValue(CIVector(p.x(), p.y()));
    }
    case ItemKind::Rectangle: {
        const QRectF r = item.value.toRectF();
        return QVariant::fromValue(CIVector(r.x(), r.y(), r.width(), r.height()));
    }
    case ItemKind::String:
    case ItemKind::FontMenu:
        return item.value.toString();
    case ItemKind::PopUp:
    case ItemKind::Color:
        return item.value;
    case ItemKind::Tap:
        break;
    }
    return {};
}

QStringList CIFilterHolder::imageInputKeys() const
{
    std::lock_guard g(lock_);
    return imageInputKeys_;
}

void CIFilterHolder::popUIItemsToFilter()
{
    std::lock_guard g(lock_);
    _popUIItemsToFilter();
}

void CIFilterHolder::_popUIItemsToFilter()
{
    if (!filter_ || changedKeys_.isEmpty())
        return;
    for (const QString& key : std::as_const(changedKeys_))
        if (const Item* item = _item(key)) {
            const QVariant v = _filterValue(*item);
            if (v.isValid())
                filter_->setValue(v, key);
        }
    changedKeys_.clear();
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
    size_ = size;
}

std::shared_ptr<PLMTLTextureImage> CIFilterHolder::applyFilterToTexture(const std::shared_ptr<PLMTLTextureImage>& input,
                                                                        PLMTLCommandBuffer* commandBuffer)
{
    const char* where = "-[CIFilterHolder applyFilterToFrame:inCommandBuffer:]";
    if (deleted_.load() || !filter())
        return nullptr;
    std::shared_ptr<PLMTLCommandBuffer> own;
    PLMTLCommandBuffer* cb = commandBuffer;
    if (!cb) {
        const auto queue = RenderProperties::global().renderQueue();
        own = queue ? queue->commandBuffer() : nullptr;
        cb = own.get();
    }
    std::shared_ptr<PLMTLTextureImage> result;
    std::shared_ptr<CIImage> inputImage;
    std::shared_ptr<CIImage> output;
    {
        std::lock_guard g(lock_);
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
        // No tap delivers frames here yet: every tap input gets the frame's own image.
        for (const Item& item : std::as_const(items_))
            if (item.kind == ItemKind::Tap && imageInputKeys_.contains(item.key) && inputImage)
                filter_->setImage(inputImage, item.key);
        _popUIItemsToFilter();
        try {
            output = filter_->outputImage();
        } catch (const std::exception& e) {
            PLLog("ERR: caught exc (%s) in %s", e.what(), where);
            output.reset();
        }
        if (output) {
            if (const auto backing = output->backingPLMTLTextureImage()) {
                result = backing;
            } else {
                if (!scene_) {
                    if (const auto device = RenderProperties::global().device()) {
                        scene_ = std::make_unique<CIMTLScene>(device);
                        scene_->setColorSpace(space);
                    }
                }
                const auto pool = PLMTLPool::global();
                const auto target = pool ? pool->bgra8TexSized(size_) : nullptr;
                if (scene_ && target && cb && scene_->renderCIImage(output, target, cb))
                    result = target;
                else
                    PLLog("\t\terr: filter render failed, %s", where);
            }
        }
        // The images stay alive until the GPU has read them.
        if (cb)
            cb->addCompletedHandler([inputImage, output] {});
    }
    if (own)
        own->commit();
    return result;
}

void CIFilterHolder::applyFilterToFrame(const std::shared_ptr<PLFrame>& frame,
                                        const std::shared_ptr<PLMTLCommandBuffer>& commandBuffer)
{
    if (!frame)
        return;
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

QStringList CIFilterHolder::uiItemKeys() const
{
    std::lock_guard g(lock_);
    QStringList keys;
    for (const Item& i : items_)
        if (i.kind == ItemKind::Slider)
            keys.append(i.key);
    return keys;
}

QStringList CIFilterHolder::allUIItemKeys() const
{
    std::lock_guard g(lock_);
    QStringList keys;
    for (const Item& i : items_)
        keys.append(i.key);
    return keys;
}

qint64 CIFilterHolder::uiItemCount() const
{
    std::lock_guard g(lock_);
    return items_.size();
}

bool CIFilterHolder::uiItemKind(const QString& key, ItemKind* kind) const
{
    std::lock_guard g(lock_);
    const Item* i = _item(key);
    if (i && kind)
        *kind = i->kind;
    return i != nullptr;
}

QString CIFilterHolder::uiItemTitle(const QString& key) const
{
    std::lock_guard g(lock_);
    const Item* i = _item(key);
    return i ? i->title : QString();
}

bool CIFilterHolder::uiItemRange(const QString& key, double* minimum, double* maximum) const
{
    std::lock_guard g(lock_);
    const Item* i = _item(key);
    if (!i || i->kind != ItemKind::Slider)
        return false;
    *minimum = i->minimum;
    *maximum = i->maximum;
    return true;
}

QStringList CIFilterHolder::uiItemChoiceTitles(const QString& key) const
{
    std::lock_guard g(lock_);
    const Item* i = _item(key);
    return i ? i->choiceTitles : QStringList();
}

QVariantList CIFilterHolder::uiItemChoiceValues(const QString& key) const
{
    std::lock_guard g(lock_);
    const Item* i = _item(key);
    return i ? i->choiceValues : QVariantList();
}

QVariant CIFilterHolder::uiItemValue(const QString& key) const
{
    std::lock_guard g(lock_);
    const Item* i = _item(key);
    return i ? i->value : QVariant();
}

bool CIFilterHolder::setUIItemValue(const QString& key, const QVariant& value)
{
    if (deleted_.load())
        return false;
    std::unique_lock g(lock_);
    const Item* found = _item(key);
    if (!filter_ || !found)
        return false;
    QVariant v;
    QList<double> n;
    double d = 0.0;
    switch (found->kind) {
    case ItemKind::Slider:
        if (!finiteNumber(value, &d))
            return false;
        v = std::clamp(d, found->minimum, found->maximum);
        break;
    case ItemKind::Toggle:
        if (value.metaType() == QMetaType::fromType<bool>())
            v = value.toBool();
        else if (finiteNumber(value, &d))
            v = d != 0.0;
        else
            return false;
        break;
    case ItemKind::PopUp: {
        const qsizetype at = found->choiceValues.indexOf(value);
        if (at < 0)
            return false;
        v = found->choiceValues.at(at);
        break;
    }
    case ItemKind::Position:
        if (value.metaType() == QMetaType::fromType<QPointF>()) {
            const QPointF p = value.toPointF();
            if (!std::isfinite(p.x()) || !std::isfinite(p.y()))
                return false;
            v = p;
        } else if (numbers(value, 2, &n)) {
            v = QPointF(n[0], n[1]);
        } else {
            return false;
        }
        break;
    case ItemKind::Rectangle:
        if (value.metaType() == QMetaType::fromType<QRectF>()) {
            const QRectF r = value.toRectF();
            if (!std::isfinite(r.x()) || !std::isfinite(r.y()) || !std::isfinite(r.width()) || !std::isfinite(r.height()))
                return false;
            v = r;
        } else if (numbers(value, 4, &n)) {
            v = QRectF(n[0], n[1], n[2], n[3]);
        } else {
            return false;
        }
        break;
    case ItemKind::Color:
        if (value.metaType() == QMetaType::fromType<CIColor>())
            v = value;
        else if (value.metaType() == QMetaType::fromType<QColor>() && value.value<QColor>().isValid())
            v = QVariant::fromValue(CIColor::colorWithQColor(value.value<QColor>()));
        else if (numbers(value, 4, &n))
            v = QVariant::fromValue(CIColor(n[0], n[1], n[2], n[3]));
        else if (numbers(value, 3, &n))
            v = QVariant::fromValue(CIColor(n[0], n[1], n[2], 1.0));
        else
            return false;
        break;
    case ItemKind::String:
    case ItemKind::FontMenu:
        if (value.metaType() != QMetaType::fromType<QString>())
            return false;
        v = value.toString();
        break;
    case ItemKind::Tap:
        return false;
    }
    for (Item& i : items_)
        if (i.key == key)
            i.value = v;
    if (!changedKeys_.contains(key))
        changedKeys_.append(key);
    g.unlock();
    _notify(Change::Values);
    return true;
}

QVariantMap CIFilterHolder::createUISnapshot() const
{
    if (deleted_.load())
        return {};
    std::lock_guard g(lock_);
    QVariantMap snap;
    for (const Item& i : items_) {
        switch (i.kind) {
        case ItemKind::Position: {
            const QPointF p = i.value.toPointF();
            snap.insert(i.key, QVariantList{p.x(), p.y()});
            break;
        }
        case ItemKind::Rectangle: {
            const QRectF r = i.value.toRectF();
            snap.insert(i.key, QVariantList{r.x(), r.y(), r.width(), r.height()});
            break;
        }
        case ItemKind::Color: {
            const CIColor c = i.value.value<CIColor>();
            snap.insert(i.key, QVariantList{c.red(), c.green(), c.blue(), c.alpha()});
            break;
        }
        case ItemKind::Tap:
            break;
        default:
            if (i.value.isValid())
                snap.insert(i.key, i.value);
            break;
        }
    }
    return snap;
}

void CIFilterHolder::loadUISnapshot(const QVariantMap& snapshot)
{
    for (auto it = snapshot.constBegin(); it != snapshot.constEnd(); ++it)
        setUIItemValue(it.key(), it.value());
}

QString CIFilterHolder::uiItemDescription() const
{
    std::lock_guard g(lock_);
    return uiItemDescription_;
}

void CIFilterHolder::setUIItemDescription(const QString& description)
{
    if (deleted_.load())
        return;
    std::lock_guard g(lock_);
    uiItemDescription_ = description;
}

void CIFilterHolder::prepareToBeDeleted()
{
    std::lock_guard g(lock_);
    deleted_.store(true);
}

qint64 CIFilterHolder::addChangeObserver(ChangeObserver observer)
{
    return observers_.add(std::move(observer));
}

qint64 CIFilterHolder::addChangeRelay(const std::shared_ptr<HolderChangeRelay>& relay)
{
    return observers_.addRelay(relay);
}

void CIFilterHolder::removeChangeObserver(qint64 token)
{
    observers_.remove(token);
}

void CIFilterHolder::_notify(Change change) const
{
    observers_.notify(change);
}
