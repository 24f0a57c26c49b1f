/*
 * Decodes a control's tag and enabled state from an archived settings map, and gives sprite views
 * a scale, a screen mapping and an end-of-drawing hook. Data flows from archive to cell to
 * control: the archive constructor lets the cell decode first, then applyCell copies the result
 * over. Decoding the cell again later therefore leaves the control's own tag and enabled state as
 * they were.
 */
#include "platform/sprites/PLSpriteControl.h"

#include <QMetaType>

namespace {

// Asked before converting, because QVariant itself would turn the string "yes" into true.
bool isNumber(const QVariant& v)
{
    switch (v.metaType().id()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

} // namespace

PLSpriteControlCell::~PLSpriteControlCell() = default;

void PLSpriteControlCell::initWithCoder(const QVariantMap& archive)
{
    tag_ = 0;
    enabled_.reset();
    const QVariant tag = archive.value(QStringLiteral("tag"));
    // A boolean is refused here, or true would become tag 1.
    if (isNumber(tag) && tag.metaType().id() != QMetaType::Bool)
        tag_ = tag.toInt();
    const QVariant enabled = archive.value(QStringLiteral("enabled"));
    if (isNumber(enabled))
        enabled_ = enabled.toBool();
    // Set ahead of the subclass hook, which may ask decoded().
    decoded_ = true;
    decodeOwnKeys(archive);
}

void PLSpriteControlCell::copyIfPresent(QVariantMap& into, const QVariantMap& archive, const QString& key)
{
    const auto it = archive.constFind(key);
    if (it != archive.constEnd() && it->isValid() && !it->isNull())
        into.insert(key, *it);
}

PLSpriteControl::PLSpriteControl(QWidget* parent, std::unique_ptr<PLSpriteControlCell> cell)
    : PLSpriteView(parent), cell_(cell ? std::move(cell) : std::make_unique<PLSpriteControlCell>())
{
}

PLSpriteControl::PLSpriteControl(const QVariantMap& archive, std::unique_ptr<PLSpriteControlCell> cell,
                                 QWidget* parent)
    : PLSpriteControl(parent, std::move(cell))
{
    cell_->initWithCoder(archive);
    applyCell();
}

PLSpriteControl::~PLSpriteControl() = default;

void PLSpriteControl::applyCell()
{
    tag_ = cell_->tag();
    // An absent value leaves the widget's state alone; only an archived false disables it.
    if (const auto enabled = cell_->enabled())
        setEnabled(*enabled);
}

double PLSpriteControl::localToBackingBoundsMultiplier() const
{
    // Both widths come from one copy: 200 backing pixels over 100 points give 2.
    const auto v = localCopies()->values();
    if (v.bounds.width() <= 0 || v.backingBounds.width() <= 0)
        return 1.0;
    return v.backingBounds.width() / v.bounds.width();
}

QPointF PLSpriteControl::displayCoordsOfLocalPoint(const QPointF& point) const
{
    return mapToGlobal(point);
}

void PLSpriteControl::drawRect(QPainter& painter, const QRectF& dirty)
{
    PLSpriteView::drawRect(painter, dirty);
    finishedDrawing();
}
