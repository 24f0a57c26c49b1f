#pragma once
// The base of every element a UI builder lays out beside its slider, button and pop-up items: a
// key naming the host input it feeds, a title (the key or a user label) drawn in a 12-point strip
// along the top, the content area below it that holds the element's controls, a place in the
// builder's grid, a weakly held delegate told of user changes, the description receiver and
// sender menus show, and an orientation: a box taller than wide is turned a quarter turn, so a
// vertical element lays out exactly as a horizontal one.
// Snapshot: "grdFrm" (the grid frame as "{{x, y}, {w, h}}", unless it is the zero rectangle) and
// "label" (the displayed title, while the label is in use). Subclasses add their keys to the same
// dictionary.
//
// A box is one of a builder's items (UIBuilderItem): the builder keeps its place in the builder
// (frameOrigin) and the height its stacked layout gives it; the box keeps its size and grid frame.
// The box is a model: its geometry (frame size, bounds rotation and origin, content frame) is
// plain data the view that draws it applies. A change that needs a redraw tells that view
// (ElementBoxViewProtocol) on main, queued and holding box and view only weakly.
//
// Subclasses: make themselves in a static create() that runs generalInit() after construction,
// and override generalInit, prepareToBeDeleted, createSnapshot / loadSnapshot, setFrameSize and
// setUIItemDescription calling the base first; an element that tells a delegate overrides
// setDelegate with storeDelegateIfAnswers<ItsDelegate>.
//
// Threads: any thread sets and reads. Key, label with its flag, description and geometry each
// have their own lock (leaves, held only to copy in or out); the title string guards itself.
// Nothing calls out under a lock.
#include "platform/basics/PLPublished.h"
#include "platform/foundation/MirxObject.h"
#include "ui/builder/models/UIBuilderItem.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class ElementBox;
class PLSafeString;

// What an element tells of user changes; each kind declares its own protocol deriving from it
// (the builder implements them all).
class ElementBoxDelegate {
public:
    virtual ~ElementBoxDelegate() = default;
};

// What a box asks of the view that draws it. Called on main only.
class ElementBoxViewProtocol {
public:
    virtual ~ElementBoxViewProtocol() = default;
    virtual void elementBoxNeedsDisplay(ElementBox* box) = 0;
};

class ElementBox : public MirxObject, public UIBuilderItem, public std::enable_shared_from_this<ElementBox> {
public:
    static constexpr double kTitleStripHeight = 12.0;

    // A new box with the frame's size (the origin is the builder's business).
    static std::shared_ptr<ElementBox> create(const QRectF& frame = QRectF());
    ~ElementBox() override;

    QString description() const override;

    // Stops telling the delegate and the view; from then on layout, label, description and
    // snapshot operations return at once. Subclasses tear their controls down and call the base.
    void prepareToBeDeleted() override;
    bool deleted() const override { return deleted_.load(); }

    // ---- key, title, label
    QString key() const override;
    void setKey(const QString& key) override;   // leaves the title alone
    QString title() const;
    void setTitle(const QString& title);       // null gives an empty title
    // The title with its drawing attributes; the view gives it the theme's label attributes.
    std::shared_ptr<PLSafeString> titleString() const { return titleString_; }
    virtual bool useLabel() const;
    // On: the title shows the label. Off: it shows the key, or the last component of the
    // address when the key is an OSCQuery value reference ("/a/b/c_2" shows "c").
    virtual void setUseLabel(bool useLabel);
    virtual QString label() const;
    virtual void setLabel(const QString& label);   // null is ignored
    QString uiItemDescription() const override;    // null once deleted
    void setUIItemDescription(const QString& description) override;
    // An index the owner may attach; the box never reads it. -1 at creation.
    std::int32_t parameterIndex() const { return parameterIndex_.load(); }
    void setParameterIndex(std::int32_t index) { parameterIndex_.store(index); }
    // The value index inside an OSCQuery node (OSCQuery-client elements); -1 at creation.
    std::int32_t oscqValIndex() const { return oscqValIndex_.load(); }

    // ---- delegate
    // The base stores nothing and logs: every element that tells a delegate overrides it.
    virtual void setDelegate(const std::shared_ptr<ElementBoxDelegate>& delegate);
    std::shared_ptr<ElementBoxDelegate> delegate() const;

    // ---- view
    void setView(const std::weak_ptr<ElementBoxViewProtocol>& view);   // weak

    // ---- layout (box coordinates, y up: the title strip is at the top, the largest y)
    QSizeF frameSize() const override;
    // Resizes; unless skipBoundsRotation, a box taller than wide turns vertical and one at least
    // as wide as high turns back. Subclasses call the base, then lay out inside contentFrame().
    void setFrameSize(const QSizeF& size) override;
    double defaultStackedHeight() const override { return 27; }
    bool vertFlag() const;
    void setVertFlag(bool vertFlag);
    bool skipBoundsRotation() const;
    // The box never turns, and resizing never changes vertFlag.
    void setSkipBoundsRotation(bool skip);
    double boundsRotation() const;   // degrees: 90 while vertical, else 0
    QRectF bounds() const;           // the drawing coordinates: the frame turned by the rotation
    // The bounds less the title strip, same origin.
    QRectF contentFrame() const;
    // Where the title is drawn: the left end of the strip, (0, upper edge of the content frame).
    QPointF titleOrigin() const;

    // ---- grid mode: place and size in cells; the zero rectangle means no place yet
    QRectF gridFrame() const override;
    void setGridFrame(const QRectF& frame) override;
    QSizeF minGridSize() const override { return QSizeF(3, 2); }
    QSizeF initialGridSize() const override { return QSizeF(8, 2); }

    // ---- snapshot (empty once deleted)
    QVariantMap createSnapshot() const override;
    void loadSnapshot(const QVariantMap& snapshot) override;

protected:
    explicit ElementBox(const QRectF& frame);
    // Subclasses call the base first, then build their controls.
    virtual void generalInit();

    void setOscqValIndex(std::int32_t index) { oscqValIndex_.store(index); }
    // The usual setDelegate: clears the delegate and keeps the new one only if it answers D.
    template <class D>
    void storeDelegateIfAnswers(const std::shared_ptr<ElementBoxDelegate>& delegate)
    {
        std::weak_ptr<ElementBoxDelegate> kept;
        if (std::dynamic_pointer_cast<D>(delegate))
            kept = delegate;
        std::lock_guard<std::mutex> lock(delegateLock_);
        delegate_ = kept;
    }
    template <class D>
    std::shared_ptr<D> delegateAs() const
    {
        return std::dynamic_pointer_cast<D>(delegate());
    }
    // Asks the view for a redraw, on main.
    void setNeedsDisplay();
    // True once deleted, and then "\t\terr <what>" logged: for calls that do nothing from then on.
    bool deletedLogging(const char* what) const;

private:
    // Under geometryLock_: the bounds and content frame for the frame size, rotation and flag.
    void _layoutLocked();

    std::atomic<bool> deleted_{false};
    mutable std::mutex delegateLock_;   // delegate_, view_
    std::weak_ptr<ElementBoxDelegate> delegate_;
    std::weak_ptr<ElementBoxViewProtocol> view_;
    // Hosts read it on every render: published, its text interned so that a reader's copy never
    // frees it.
    PLPublished<const QString> key_{std::make_shared<const QString>()};
    std::atomic<std::int32_t> parameterIndex_{-1};
    std::atomic<std::int32_t> oscqValIndex_{-1};
    std::shared_ptr<PLSafeString> titleString_;
    mutable std::mutex labelLock_;   // useLabel_, label_
    bool useLabel_ = false;
    QString label_;
    mutable std::mutex geometryLock_;   // every field to uiItemDescriptionLock_
    bool vertFlag_ = false;
    bool skipBoundsRotation_ = false;
    QRectF gridFrame_;
    QSizeF frameSize_;
    double boundsRotation_ = 0;
    QPointF boundsOrigin_;
    QRectF contentFrame_;
    mutable std::mutex uiItemDescriptionLock_;
    QString uiItemDescription_;
};
