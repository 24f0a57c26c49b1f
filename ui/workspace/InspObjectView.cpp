/*
 * Paints inspector panels from the shared inspector colour dictionary: a background fill first,
 * then an overlay for copy, paste or hardware learn. Flash setters store a flag and schedule a
 * repaint; that paint asks the inspector for a refresh, which clears the flag through the same
 * setter and so causes the repaint without the overlay. Observers registered in the constructors
 * repaint the widgets on notifications, and their tokens must be removed before the widget is gone
 * because the callbacks capture it unowned.
 */
#include "ui/workspace/InspObjectView.h"

#include "control/routing/PLHardwareLearn.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"
#include "ui/controls/models/RedrawNotifications.h"
#include "ui/controls/models/ThemeColorStore.h"
#include "ui/workspace/InspObject.h"

#include <QPaintEvent>
#include <QPainter>

namespace {
QColor colorEntry(const QVariantMap& dict, const char* key)
{
    const QVariant v = dict.value(QString::fromLatin1(key));
    // A missing or unconvertible entry gives an invalid colour, which the paint methods take as no
    // fill.
    return v.canConvert<QColor>() ? v.value<QColor>() : QColor();
}
} // namespace

InspObjectView::InspObjectView(QWidget* parent) : QWidget(parent)
{
    redrawToken_ = NotificationCenter::defaultCenter().addMainThreadObserver(
        QString::fromLatin1(RedrawNotifications::kInspectors), nullptr, [this](const PLNotification&) {
            formatSupplierMayHaveChanged(this);
            update();
        });
}

InspObjectView::~InspObjectView()
{
    prepareToBeDeleted();
}

void InspObjectView::prepareToBeDeleted()
{
    // Runs once, whether the inspector or the destructor calls first, so the token is not removed
    // twice.
    if (deleted_)
        return;
    deleted_ = true;
    NotificationCenter::defaultCenter().removeObserver(redrawToken_);
}

void InspObjectView::setNeedsCopyFlashRedraw(bool needs)
{
    if (deleted_ || !inspector_)
        return;
    copyFlash_.store(needs);
    // Clearing needs the repaint as much as setting does: it is what takes the overlay off the
    // panel.
    update();
}

void InspObjectView::setNeedsPasteFlashRedraw(bool needs)
{
    if (deleted_ || !inspector_)
        return;
    pasteFlash_.store(needs);
    update();
}

void InspObjectView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    if (const QColor bg = bgColor(); bg.isValid())
        painter.fillRect(event->rect(), bg);
    // Virtual and last, so a subclass's overlay lies on top of the background.
    _paintOverlay(painter, event->rect());
}

void InspObjectView::_paintOverlay(QPainter& painter, const QRect& dirty)
{
    // Reset first, so a paint without a flash reports transparent.
    lastFlash_ = Qt::transparent;
    if (!copyFlash_.load() && !pasteFlash_.load())
        return;
    lastFlash_ = copyFlash_.load() ? QColor::fromRgbF(1, 1, 1, 0.5) : QColor::fromRgbF(0, 0, 0, 0.5);
    // Blends over what is painted while keeping its alpha. At half opacity, white lifts a channel
    // of 0.4 to 0.7 and black lowers it to 0.2.
    painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    painter.fillRect(dirty, lastFlash_);
    // The next refresh clears the flag, so the flash lasts about one tick.
    if (inspector_)
        inspector_->setNeedsRefresh();
}

QVariantMap& InspObjectView::relevantColorDict()
{
    // A reference to the store's own dictionary: writing through it changes what other panels and
    // InspFormatView read.
    return ThemeColorStore::inspectorObjectColorDict();
}

QVariantMap InspObjectView::textLabelAttribs() const
{
    const QVariant v = relevantColorDict().value(QStringLiteral("textLabelAttribs"));
    // Logs just for a missing entry; a value that is not a map comes back empty without a message.
    if (!v.isValid()) {
        PLLog("\terr: returning nil fontAttribs! 2 %s", __func__);
        return {};
    }
    return v.toMap();
}

QColor InspObjectView::bgColor() const
{
    return colorEntry(relevantColorDict(), "fill");
}

QColor InspObjectView::bgColorAtPoint(const QPointF& point)
{
    (void)point;
    return bgColor();
}

QVariantMap InspObjectView::tableAttribs() const
{
    return relevantColorDict().value(QStringLiteral("tableAttribs")).toMap();
}

InspObjectViewHLAware::InspObjectViewHLAware(QWidget* parent) : InspObjectView(parent)
{
    // The tint is decided during painting, so a learn change shows once this schedules a repaint.
    hlToken_ = NotificationCenter::defaultCenter().addMainThreadObserver(
        PLHardwareLearn::kChangedNotification, nullptr, [this](const PLNotification&) { update(); });
}

InspObjectViewHLAware::~InspObjectViewHLAware()
{
    NotificationCenter::defaultCenter().removeObserver(hlToken_);
}

void InspObjectViewHLAware::_paintOverlay(QPainter& painter, const QRect& dirty)
{
    // The base goes first, so the tint is added over any flash.
    InspObjectView::_paintOverlay(painter, dirty);
    // Remembers what the last paint used, not the live learn state.
    tinted_ = PLHardwareLearn::hardwareLearnFlag();
    if (!tinted_)
        return;
    // Adds channel by channel and clamps: an opaque 0.2, 0.3, 0.4 becomes 1, 0.3, 0.4, so the
    // panel's green and blue remain.
    painter.setCompositionMode(QPainter::CompositionMode_Plus);
    painter.fillRect(dirty, QColor::fromRgbF(1, 0, 0, 1));
}

InspFormatView::InspFormatView(QWidget* parent) : QWidget(parent)
{
    redrawToken_ = NotificationCenter::defaultCenter().addMainThreadObserver(
        QString::fromLatin1(RedrawNotifications::kInspectors), nullptr, [this](const PLNotification&) {
            formatSupplierMayHaveChanged(this);
            update();
        });
}

InspFormatView::~InspFormatView()
{
    NotificationCenter::defaultCenter().removeObserver(redrawToken_);
}

QVariantMap InspFormatView::textLabelAttribs() const
{
    // Uses the same dictionary as InspObjectView, so content and panel share one theme.
    const QVariant v = InspObjectView::relevantColorDict().value(QStringLiteral("textLabelAttribs"));
    if (!v.isValid()) {
        PLLog("\terr: returning nil fontAttribs! 1");
        return {};
    }
    return v.toMap();
}

QColor InspFormatView::bgColor() const
{
    return colorEntry(InspObjectView::relevantColorDict(), "fill");
}

QColor InspFormatView::bgColorAtPoint(const QPointF& point)
{
    (void)point;
    return bgColor();
}

QVariantMap InspFormatView::tableAttribs() const
{
    return InspObjectView::relevantColorDict().value(QStringLiteral("tableAttribs")).toMap();
}

void InspFormatView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // Without a valid fill nothing is drawn here.
    if (const QColor bg = bgColor(); bg.isValid())
        painter.fillRect(event->rect(), bg);
}
