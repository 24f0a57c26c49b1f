/*
 * Holds the state of one builder element and turns its frame size into drawing geometry. A resize
 * first decides the orientation, then either goes through setVertFlag or lays out directly; both
 * ways end in _layoutLocked, which derives the bounds origin and content frame. Setters store
 * their value under a short lock and release it before they set the title or ask for a redraw.
 * Loading a snapshot goes through the same setters, so it can change the title and redraw too.
 * After prepareToBeDeleted, label, size, description and snapshot calls have no effect.
 */
#include "ui/builder/models/ElementBox.h"

#include "platform/basics/PLInternedString.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLSnapshotValue.h"
#include "ui/controls/additions/PLSafeString.h"
#include "ui/controls/additions/StringAdditions.h"

#include <algorithm>

namespace {
// loadSnapshot looks values up under these names, so renaming one would lose what is stored under
// the old name.
const QString kGridFrameKey = QStringLiteral("grdFrm");
const QString kLabelKey = QStringLiteral("label");

QString rectString(const QRectF& r)
{
    // arg writes numbers with up to six significant digits and no trailing zeros: (0.5, 0, 3, 2)
    // becomes "{{0.5, 0}, {3, 2}}".
    return QStringLiteral("{{%1, %2}, {%3, %4}}").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// The title a key shows: an OSCQuery value reference shows its address's last component.
QString titleForKey(const QString& key)
{
    QString address;
    int index = 0;
    // "/a/b/c_2" gives "c". A key that does not parse as a reference, such as "x_" with nothing
    // after the underscore, is shown whole.
    if (M5OSCQueryNodeValueRefParseOSCAddress(key, &address, &index))
        return address.section(QLatin1Char('/'), -1);
    return key;
}
} // namespace

std::shared_ptr<ElementBox> ElementBox::create(const QRectF& frame)
{
    // make_shared cannot reach the protected constructor. generalInit is virtual and runs once a
    // shared_ptr owns the box, so that overrides are reached and may use shared_from_this.
    std::shared_ptr<ElementBox> box(new ElementBox(frame));
    box->generalInit();
    return box;
}

ElementBox::ElementBox(const QRectF& frame)
    : titleString_(PLSafeString::createWithString(QStringLiteral("DefaultTitle")))
    , frameSize_(frame.size())
{
}

ElementBox::~ElementBox()
{
    // A subclass destructor that has already torn down leaves the flag set, and this is skipped.
    // The qualified call shows that only the base part can still run here.
    if (!deleted())
        ElementBox::prepareToBeDeleted();
}

void ElementBox::generalInit()
{
    // Gives the box a valid content frame before any resize: 80 by 30 yields 80 by 18. The shape
    // is not examined yet; that happens in setFrameSize.
    std::lock_guard<std::mutex> lock(geometryLock_);
    _layoutLocked();
}

QString ElementBox::description() const
{
    return QStringLiteral("<ElementBox %1>").arg(key());
}

void ElementBox::prepareToBeDeleted()
{
    // With view_ cleared, later redraw requests stop early; one already queued checks deleted()
    // when it runs.
    std::lock_guard<std::mutex> lock(delegateLock_);
    delegate_.reset();
    view_.reset();
    deleted_.store(true);
}

// ---- key, title, label

QString ElementBox::key() const
{
    const auto k = key_.borrow();
    return k ? *k : QString();
}

void ElementBox::setKey(const QString& key)
{
    // Publishes a new string instead of editing one a reader may hold. While the label is off, the
    // title picks up a new key only when the label is next switched on and off again.
    key_.publish(std::make_shared<const QString>(PLInternedString(key)));
}

QString ElementBox::title() const
{
    return titleString_->string();
}

void ElementBox::setTitle(const QString& title)
{
    titleString_->setString(title);
}

bool ElementBox::deletedLogging(const char* what) const
{
    if (!deleted())
        return false;
    PLLog("\t\terr %s", what);
    return true;
}

bool ElementBox::useLabel() const
{
    std::lock_guard<std::mutex> lock(labelLock_);
    return useLabel_;
}

void ElementBox::setUseLabel(bool useLabel)
{
    if (deleted())
        return;
    QString label;
    {
        std::lock_guard<std::mutex> lock(labelLock_);
        // Returning here also preserves a title set directly: with the label off, setTitle("Set")
        // followed by setUseLabel(false) still shows "Set".
        if (useLabel_ == useLabel)
            return;
        useLabel_ = useLabel;
        label = label_;
    }
    // Runs on the copy, after the lock is released. If no label was ever set, switching it on
    // empties the title.
    setTitle(useLabel ? label : titleForKey(key()));
    setNeedsDisplay();
}

QString ElementBox::label() const
{
    std::lock_guard<std::mutex> lock(labelLock_);
    return label_;
}

void ElementBox::setLabel(const QString& label)
{
    // Only a null string is refused; an empty one is a real label and blanks the title while in
    // use.
    if (label.isNull() || deleted())
        return;
    bool shown = false;
    {
        std::lock_guard<std::mutex> lock(labelLock_);
        label_ = label;
        // Read under the same lock as the label is written, so the decision belongs to this label.
        shown = useLabel_;
    }
    if (shown)
        setTitle(label);
    setNeedsDisplay();
}

QString ElementBox::uiItemDescription() const
{
    if (deleted())
        return QString();
    std::lock_guard<std::mutex> lock(uiItemDescriptionLock_);
    return uiItemDescription_;
}

void ElementBox::setUIItemDescription(const QString& description)
{
    if (deleted())
        return;
    std::lock_guard<std::mutex> lock(uiItemDescriptionLock_);
    uiItemDescription_ = description;
}

// ---- delegate and view

void ElementBox::setDelegate(const std::shared_ptr<ElementBoxDelegate>& delegate)
{
    (void)delegate;
    // The base has no protocol to test a delegate against, so it keeps none and delegate() stays
    // null.
    PLLog("ERR: SHOULD BE OVERRIDDEN BY SUBCLASS! %s", "-[ElementBox setDelegate:]");
}

std::shared_ptr<ElementBoxDelegate> ElementBox::delegate() const
{
    std::lock_guard<std::mutex> lock(delegateLock_);
    // The caller gets a strong reference that keeps the delegate alive during its call, or null if
    // it is gone.
    return delegate_.lock();
}

void ElementBox::setView(const std::weak_ptr<ElementBoxViewProtocol>& view)
{
    if (deleted())
        return;
    std::lock_guard<std::mutex> lock(delegateLock_);
    view_ = view;
}

void ElementBox::setNeedsDisplay()
{
    std::weak_ptr<ElementBoxViewProtocol> view;
    {
        std::lock_guard<std::mutex> lock(delegateLock_);
        view = view_;
    }
    if (view.expired())
        return;
    // Weak references keep a queued redraw from prolonging the life of box or view. Both are
    // checked again on main, as either may have gone in the meantime.
    std::weak_ptr<ElementBox> weak = weak_from_this();
    runOnMain([weak, view] {
        const auto box = weak.lock();
        const auto v = view.lock();
        if (box && v && !box->deleted())
            v->elementBoxNeedsDisplay(box.get());
    }, true);
}

// ---- layout

void ElementBox::_layoutLocked()
{
    // The caller holds geometryLock_. A 30 by 80 frame turned by 90 degrees gives w = 80, h = 30,
    // origin (0, 30) and content (0, 30, 80, 18).
    const bool turned = boundsRotation_ != 0;
    const double w = turned ? frameSize_.height() : frameSize_.width();
    const double h = turned ? frameSize_.width() : frameSize_.height();
    // Turned, the bounds are the frame's height wide and its width high, and start at its top.
    boundsOrigin_ = QPointF(0, turned ? h : 0.0);
    // A box lower than its strip has an empty content area, not a negative one.
    contentFrame_ = QRectF(boundsOrigin_, QSizeF(w, std::max(0.0, h - kTitleStripHeight)));
}

QSizeF ElementBox::frameSize() const
{
    std::lock_guard<std::mutex> lock(geometryLock_);
    return frameSize_;
}

void ElementBox::setFrameSize(const QSizeF& size)
{
    if (deleted())
        return;
    bool turn = false;
    bool vertical = false;
    {
        std::lock_guard<std::mutex> lock(geometryLock_);
        frameSize_ = size;
        if (!skipBoundsRotation_) {
            const bool wide = size.width() >= size.height();   // a square box is horizontal
            // Equal means that shape and flag disagree: wide while vertical, or tall while
            // horizontal. Only then is a turn needed.
            if (wide == vertFlag_) {
                turn = true;
                vertical = !wide;
            }
        }
        // A turn is left until the block ends, because setVertFlag takes geometryLock_ itself and
        // a std::mutex must not be locked twice by one thread.
        if (!turn)
            _layoutLocked();
    }
    if (turn)
        setVertFlag(vertical);   // lays the content out
    else
        setNeedsDisplay();
}

bool ElementBox::vertFlag() const
{
    std::lock_guard<std::mutex> lock(geometryLock_);
    return vertFlag_;
}

void ElementBox::setVertFlag(bool vertFlag)
{
    if (deleted())
        return;
    {
        std::lock_guard<std::mutex> lock(geometryLock_);
        const bool turned = vertFlag && !skipBoundsRotation_;
        const double angle = turned ? 90.0 : 0.0;
        // The angle is compared as well as the flag: a box flagged vertical while skipping has
        // angle 0, and must still turn when the flag is set again after skipping ends.
        if (vertFlag_ == vertFlag && boundsRotation_ == angle)
            return;
        vertFlag_ = vertFlag;
        boundsRotation_ = angle;
        _layoutLocked();
    }
    setNeedsDisplay();
}

bool ElementBox::skipBoundsRotation() const
{
    std::lock_guard<std::mutex> lock(geometryLock_);
    return skipBoundsRotation_;
}

void ElementBox::setSkipBoundsRotation(bool skip)
{
    // Only records the choice; the rotation in place is not touched here.
    std::lock_guard<std::mutex> lock(geometryLock_);
    skipBoundsRotation_ = skip;
}

double ElementBox::boundsRotation() const
{
    std::lock_guard<std::mutex> lock(geometryLock_);
    return boundsRotation_;
}

QRectF ElementBox::bounds() const
{
    std::lock_guard<std::mutex> lock(geometryLock_);
    const bool turned = boundsRotation_ != 0;
    // A 20 by 100 frame, turned, has the bounds (0, 20, 100, 20).
    return QRectF(boundsOrigin_, turned ? frameSize_.transposed() : frameSize_);
}

QRectF ElementBox::contentFrame() const
{
    std::lock_guard<std::mutex> lock(geometryLock_);
    return contentFrame_;
}

QPointF ElementBox::titleOrigin() const
{
    const QRectF content = contentFrame();
    return QPointF(0, content.y() + content.height());
}

QRectF ElementBox::gridFrame() const
{
    std::lock_guard<std::mutex> lock(geometryLock_);
    return gridFrame_;
}

void ElementBox::setGridFrame(const QRectF& frame)
{
    std::lock_guard<std::mutex> lock(geometryLock_);
    gridFrame_ = frame;
}

// ---- snapshot

QVariantMap ElementBox::createSnapshot() const
{
    if (deleted())
        return QVariantMap();
    QVariantMap snap;
    const QRectF grid = gridFrame();
    // Each number is tested because QRectF::isNull looks only at the size and would drop a
    // position whose width and height are zero.
    if (grid.x() != 0 || grid.y() != 0 || grid.width() != 0 || grid.height() != 0)
        snap.insert(kGridFrameKey, rectString(grid));
    // The displayed title is stored, so text given through setTitle while the label is in use is
    // what gets saved.
    if (useLabel())
        snap.insert(kLabelKey, title());
    return snap;
}

void ElementBox::loadSnapshot(const QVariantMap& snapshot)
{
    if (deleted())
        return;
    // A missing or unreadable value resets the place to the zero rectangle instead of keeping the
    // old one.
    setGridFrame(PLSnapshotValue::rect(snapshot.value(kGridFrameKey)).value_or(QRectF()));
    if (const auto label = PLSnapshotValue::string(snapshot.value(kLabelKey))) {
        // Switching on first shows the label held so far; setLabel then replaces it in the title,
        // as the flag is now on.
        setUseLabel(true);
        setLabel(*label);
    } else {
        setUseLabel(false);
    }
}
