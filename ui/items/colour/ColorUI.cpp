#include "ui/items/colour/ColorUI.h"

#include "control/routing/ColorNodeReceiver.h"
#include "ui/items/colour/ColorItemArchive.h"

std::shared_ptr<ColorUI> ColorUI::create()
{
    auto item = std::make_shared<ColorUI>(Key{});
    item->generalInit();
    return item;
}

ColorUI::ColorUI(Key) : PLStandAloneItem(ValueKind::Colour) {}

ColorUI::~ColorUI()
{
    if (!deleted())
        PLStandAloneItem::prepareToBeDeleted();
}

QString ColorUI::description() const
{
    const RGBA c = rawRGBColor();
    return QStringLiteral("<ColorUI %1 %2 %3 %4>").arg(c[0]).arg(c[1]).arg(c[2]).arg(c[3]);
}

// ---- the colour

void ColorUI::storeAndSend(const RGBA& rgba)
{
    {
        std::lock_guard lock(valLock_);
        rgba_ = rgba;
    }
    setNeedsRender();
    _outputColorToSenders(rgba, true);
}

void ColorUI::setComponent(int index, double value)
{
    RGBA c = rawRGBColor();
    c[std::size_t(index)] = value;
    storeAndSend(c);
}

void ColorUI::setR(double value) { setComponent(0, value); }
void ColorUI::setG(double value) { setComponent(1, value); }
void ColorUI::setB(double value) { setComponent(2, value); }
void ColorUI::setA(double value) { setComponent(3, value); }

void ColorUI::setRawRGBColor(double red, double green, double blue, double alpha)
{
    storeAndSend({red, green, blue, alpha});
}

void ColorUI::getRawRGBColors(double out[4]) const
{
    if (!out)
        return;
    const RGBA c = rawRGBColor();
    std::copy(c.begin(), c.end(), out);
}

ColorUI::RGBA ColorUI::rawRGBColor() const
{
    std::lock_guard lock(valLock_);
    return rgba_;
}

QColor ColorUI::color() const
{
    const RGBA c = rawRGBColor();
    return QColor::fromRgbF(float(c[0]), float(c[1]), float(c[2]), float(c[3]));
}

// ---- snapshots

QVariantMap ColorUI::createSnapshot() const
{
    if (deleted())
        return {};
    QVariantMap s;
    s.insert(QStringLiteral("colorData"), ColorItemArchive::archiveDeviceRGB(rawRGBColor()));
    addRoutingToSnapshot(s);
    return s;
}

void ColorUI::loadSnapshot(const QVariantMap& snapshot, bool andOutput)
{
    if (deleted() || snapshot.isEmpty())
        return;
    loadRoutingFromSnapshot(snapshot, andOutput);
    if (const auto c = ColorItemArchive::colorFromSnapshot(snapshot)) {
        {
            std::lock_guard lock(valLock_);
            rgba_ = *c;
        }
        setNeedsRender();
        if (andOutput)
            if (auto d = delegate())
                d->colorUIUpdated(this);
    }
    refreshInspectorTables();
}

// ---- receivers

void ColorUI::_colorReceived(ColorNodeReceiver*, const QColor& value)
{
    if (!value.isValid() || deleted() || skipReceivedValBecauseNotVisible())
        return;
    const QColor rgb = value.toRgb();
    const RGBA c{rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF()};
    {
        std::lock_guard lock(valLock_);
        rgba_ = c;
    }
    if (auto d = delegate())
        d->colorUIUpdated(this);
    setNeedsRender();
    _outputColorToSenders(c, false);
}

bool ColorUI::_receiverIsPathSafe(PLNodeReceiver* receiver, const QString& path)
{
    auto d = delegate();
    return !d || d->isReceiverPathSafeForColorUI(receiver, path, this);
}

void ColorUI::_inspectedDidChange(bool)
{
    setNeedsRender();
    if (auto d = delegate())
        d->inspectDidChange(this);
}
