/*
 * Draws a caption whose text, colours and font sit in one label state under propLock_. Setters
 * change that state from outside, while redrawNotification copies in the nearest supplier's
 * attributes on the main thread. A draw first checks whether the colours are stale or the host has
 * changed; on main it looks them up at once, elsewhere it queues the lookup and skips the frame.
 * Drawing itself works on a copy of the state, so the lock is not held while painting.
 */
#include "ui/workspace/inspectors/PLStaticTextLabel.h"

#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include <QWidget>   // FormatSupplier.h needs it first

#include "ui/controls/theme/FormatSupplier.h"
#include "ui/controls/models/RedrawNotifications.h"

#include <QPainter>

namespace {
// The superview wins, and the container counts only for a view without one. The result serves as
// an identity to compare and is never dereferenced.
const void* hostOf(const PLView& view)
{
    if (auto super = view.superview())
        return super.get();
    return view.container().get();
}

// Visits the view before its subviews and walks a copy of each subview list.
void forEachInTree(const PLView::Ptr& view, const std::function<void(const PLView::Ptr&)>& fn)
{
    fn(view);
    for (const auto& sub : view->subviewsCopy())
        forEachInTree(sub, fn);
}
} // namespace

PLStaticTextLabel::PLStaticTextLabel(const QRectF& frame) : PLView(frame)
{
    redrawToken_ = NotificationCenter::defaultCenter().addMainThreadObserver(
        QString::fromLatin1(RedrawNotifications::kLabels), nullptr, [this](const PLNotification&) { redrawNotification(); });
}

PLStaticTextLabel::~PLStaticTextLabel()
{
    if (!deleted())
        prepareToBeDeleted();
    // The observer's lambda captures this, so the registration must not outlast the label.
    NotificationCenter::defaultCenter().removeObserver(redrawToken_);
    std::lock_guard<std::mutex> lock(propLock_);
    label_.reset();
}

// Call with propLock_ held: the mutex is not recursive, so this cannot take it itself. A newly
// made label has no theme colours yet, hence the flag.
DAZezaRozedLabelState& PLStaticTextLabel::_labelLocked()
{
    if (!label_) {
        label_.emplace();
        needsColors_ = true;
    }
    return *label_;
}

void PLStaticTextLabel::setStringValue(const QString& string)
{
    {
        std::lock_guard<std::mutex> lock(propLock_);
        _labelLocked().text = string;
    }
    // Called after the inner block has released propLock_, which keeps the lock a leaf.
    setNeedsDisplay();
}

void PLStaticTextLabel::setLocalToBackingBoundsMultiplier(double multiplier)
{
    {
        std::lock_guard<std::mutex> lock(propLock_);
        _labelLocked().backingMultiplier = multiplier;
    }
    setNeedsDisplay();
}

void PLStaticTextLabel::formatSupplierMayHaveChanged()
{
    std::lock_guard<std::mutex> lock(propLock_);
    needsColors_ = true;
}

bool PLStaticTextLabel::needsColors() const
{
    std::lock_guard<std::mutex> lock(propLock_);
    return needsColors_;
}

std::optional<DAZezaRozedLabelState> PLStaticTextLabel::labelState() const
{
    std::lock_guard<std::mutex> lock(propLock_);
    return label_;
}

int PLStaticTextLabel::drawnFrames() const
{
    std::lock_guard<std::mutex> lock(propLock_);
    return drawnFrames_;
}

int PLStaticTextLabel::deferredLookups() const
{
    std::lock_guard<std::mutex> lock(propLock_);
    return deferredLookups_;
}

// The search starts at the superview, so the view itself is not considered even if it is a
// supplier.
FormatSupplier* PLStaticTextLabel::nearestFormatSupplier(const PLView& view)
{
    for (auto v = view.superview(); v; v = v->superview())
        if (auto* s = dynamic_cast<FormatSupplier*>(v.get()))
            return s;
    QWidget* widget = view.containerView();
    // The leading :: selects the free function for widgets; without it the name would mean this
    // static member.
    return widget ? ::nearestFormatSupplier(widget) : nullptr;
}

void PLStaticTextLabel::formatSupplierMayHaveChangedInTree(PLViewContainer& container)
{
    for (const auto& top : container.subviewsCopy())
        forEachInTree(top, [](const PLView::Ptr& v) {
            if (auto* label = dynamic_cast<PLStaticTextLabel*>(v.get()))
                label->formatSupplierMayHaveChanged();
        });
}

// The supplier is found and asked without propLock_, and the results are then stored under it.
// Setting the flag first means that a lookup without a supplier leaves the label stale.
void PLStaticTextLabel::redrawNotification()
{
    {
        std::lock_guard<std::mutex> lock(propLock_);
        needsColors_ = true;
    }
    FormatSupplier* supplier = nearestFormatSupplier(*this);
    if (!supplier)
        return;   // asked again at the next draw
    const QVariantMap attribs = supplier->textLabelAttribs();
    const void* host = hostOf(*this);
    {
        std::lock_guard<std::mutex> lock(propLock_);
        hostAtLookup_ = host;
        // Empty attributes change no label state and make no label, but the host is still recorded
        // and the flag cleared below, so the next draw does not ask again.
        if (!attribs.isEmpty()) {
            DAZezaRozedLabelState& s = _labelLocked();
            const QVariant color = attribs.value(QStringLiteral("NSColor"));
            // A missing or invalid colour keeps the previous one, and the font below is likewise
            // replaced only when one is given.
            if (color.canConvert<QColor>() && color.value<QColor>().isValid()) {
                const QColor c = color.value<QColor>();
                s.fgColors = {c.redF(), c.greenF(), c.blueF(), c.alphaF()};
            }
            const QVariant font = attribs.value(QStringLiteral("NSFont"));
            if (font.canConvert<QFont>())
                s.font = font.value<QFont>();
            s.bgColors = {0, 0, 0, 0};
            s.strokeColors = {0, 0, 0, 0};
            s.padding = QSizeF(1, 1);
        }
    }
    if (auto super = superview())
        super->setNeedsDisplay();
    else
        setNeedsDisplay();
    std::lock_guard<std::mutex> lock(propLock_);
    // Cleared at the end because _labelLocked raises the flag again when this very lookup makes
    // the label.
    needsColors_ = false;
}

void PLStaticTextLabel::drawRect(QPainter& painter, const QRectF& bounds)
{
    (void)bounds;
    bool stale;
    {
        std::lock_guard<std::mutex> lock(propLock_);
        stale = needsColors_ || hostAtLookup_ != hostOf(*this);   // moved since the lookup
        needsColors_ = false;
    }
    if (stale) {
        if (isMainThread()) {
            // On main the draw goes on after the lookup, so a label without a supplier is still
            // drawn with the colours it has.
            redrawNotification();
        } else {
            {
                std::lock_guard<std::mutex> lock(propLock_);
                needsColors_ = true;   // until main has looked
                ++deferredLookups_;
            }
            // The label may be gone before main gets to the queued call, so only a weak pointer
            // travels with it.
            std::weak_ptr<PLView> weak = weak_from_this();
            runOnMain([weak] {
                if (auto v = weak.lock())
                    static_cast<PLStaticTextLabel*>(v.get())->redrawNotification();
            });
            return;
        }
    }
    std::optional<DAZezaRozedLabelState> state;
    {
        std::lock_guard<std::mutex> lock(propLock_);
        // The copy lets painting run unlocked, and the origin set below does not reach the stored
        // label.
        state = label_;
    }
    if (!state)
        return;
    state->origin = QPointF(0, 0);
    DAZezaRozedLabelDrawResources(*state).drawLabel(painter);
    std::lock_guard<std::mutex> lock(propLock_);
    ++drawnFrames_;
}
