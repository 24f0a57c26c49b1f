#include "hosts/CIFilterHolder.h"

#include "platform/coreimage/CIFilter.h"
#include "platform/foundation/PLLog.h"

#include <cmath>

namespace {

bool usableSize(const QSizeF& s)
{
    return std::isfinite(s.width()) && std::isfinite(s.height()) && s.width() >= 1.0 && s.height() >= 1.0;
}

QVariantMap inputAttributes(const CIFilter& filter, const QString& key)
{
    return filter.attributes().value(key).toMap();
}

bool isImageInput(const QVariantMap& attrs)
{
    return attrs.value(QString::fromLatin1(kCIAttributeClass)).toString() == QLatin1String("CIImage");
}

bool isNumberInput(const QVariantMap& attrs)
{
    return attrs.value(QString::fromLatin1(kCIAttributeClass)).toString() == QLatin1String("NSNumber");
}

// The bounds a panel value is kept inside: the attribute's minimum and maximum where it has them.
double clampToInput(double v, const QVariantMap& attrs)
{
    const QVariant lo = attrs.value(QString::fromLatin1(kCIAttributeMin));
    const QVariant hi = attrs.value(QString::fromLatin1(kCIAttributeMax));
    if (lo.isValid() && std::isfinite(lo.toDouble()))
        v = std::max(v, lo.toDouble());
    if (hi.isValid() && std::isfinite(hi.toDouble()))
        v = std::min(v, hi.toDouble());
    return v;
}

} // namespace

std::shared_ptr<CIFilterHolder> CIFilterHolder::createWithCIFilter(const std::shared_ptr<CIFilter>& filter, const QSizeF& size)
{
    if (!usableSize(size)) {
        PLLog("\t\terr: %s - BAIL", "-[CIFilterHolder initWithCIFilter:sized:]");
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
    std::lock_guard g(lock_);
    filter_ = filter;
    if (filter_)
        filter_->setDefaults();
    _rebuildPanelLocked();
}

void CIFilterHolder::_rebuildPanelLocked()
{
    imageInputKeys_.clear();
    uiItemKeys_.clear();
    uiValues_.clear();
    changedKeys_.clear();
    if (!filter_)
        return;
    const QVariantMap all = filter_->attributes();
    for (const QString& key : filter_->inputKeys()) {
        const QVariantMap attrs = all.value(key).toMap();
        if (isImageInput(attrs)) {
            imageInputKeys_.append(key);
        } else if (isNumberInput(attrs)) {
            uiItemKeys_.append(key);
            uiValues_.insert(key, filter_->valueForKey(key).toDouble());
        }
    }
}

QStringList CIFilterHolder::imageInputKeys() const
{
    std::lock_guard g(lock_);
    return imageInputKeys_;
}

void CIFilterHolder::popUIItemsToFilter()
{
    std::lock_guard g(lock_);
    if (!filter_ || changedKeys_.isEmpty())
        return;
    for (const QString& key : std::as_const(changedKeys_))
        filter_->setValue(uiValues_.value(key), key);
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

QStringList CIFilterHolder::uiItemKeys() const
{
    std::lock_guard g(lock_);
    return uiItemKeys_;
}

qint64 CIFilterHolder::uiItemCount() const
{
    std::lock_guard g(lock_);
    return uiItemKeys_.size();
}

QVariant CIFilterHolder::uiItemValue(const QString& key) const
{
    std::lock_guard g(lock_);
    return uiValues_.value(key);
}

bool CIFilterHolder::setUIItemValue(const QString& key, const QVariant& value)
{
    if (deleted_.load())
        return false;
    bool ok = false;
    const double v = value.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    std::lock_guard g(lock_);
    if (!filter_ || !uiItemKeys_.contains(key))
        return false;
    uiValues_.insert(key, clampToInput(v, inputAttributes(*filter_, key)));
    if (!changedKeys_.contains(key))
        changedKeys_.append(key);
    return true;
}

QVariantMap CIFilterHolder::createUISnapshot() const
{
    if (deleted_.load())
        return {};
    std::lock_guard g(lock_);
    return uiValues_;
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
    std::lock_guard g(lock_);
    uiItemDescription_ = description;
}

void CIFilterHolder::prepareToBeDeleted()
{
    std::lock_guard g(lock_);
    deleted_.store(true);
}
