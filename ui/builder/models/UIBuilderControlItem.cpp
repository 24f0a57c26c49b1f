/*
 * Wraps a control model as a builder item: keys, descriptions and snapshots pass through to the
 * model, while the item itself holds frame size, grid frame and a deleted flag. The static
 * `create` functions build a model and hand it to a private constructor, which gives the base a
 * generic pointer and keeps a typed pointer to the same object. Saving merges the grid frame into
 * the model's dictionary, and loading sets the frame before the model. Once the flag is set,
 * snapshots come back empty, and loads and description changes are ignored.
 */
#include "ui/builder/models/UIBuilderControlItem.h"

#include "platform/foundation/PLSnapshotValue.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/popup/PopUpButtonUIObject.h"
#include "ui/items/slider/SliderUIObject.h"

namespace {
const QString kGridFrameKey = QStringLiteral("grdFrm");

bool isZero(const QRectF& r)
{
    // Tests position as well as size, unlike `QRectF::isNull`, which looks at size alone: (3, 0,
    // 0, 0) is not zero here and is still saved.
    return r.x() == 0 && r.y() == 0 && r.width() == 0 && r.height() == 0;
}
} // namespace

UIBuilderControlItem::UIBuilderControlItem(Kind kind, std::shared_ptr<PLUIObject> object)
    : kind_(kind)
    , object_(std::move(object))
{
}

UIBuilderControlItem::~UIBuilderControlItem()
{
    // Virtual calls no longer reach derived classes at this point, so the qualified name spells
    // out which teardown runs.
    if (!deleted())
        UIBuilderControlItem::prepareToBeDeleted();
}

QString UIBuilderControlItem::key() const
{
    return object_->key();
}

void UIBuilderControlItem::setKey(const QString& key)
{
    object_->setKey(key);
}

QString UIBuilderControlItem::uiItemDescription() const
{
    return deleted() ? QString() : object_->uiItemDescription();
}

void UIBuilderControlItem::setUIItemDescription(const QString& description)
{
    if (!deleted())
        object_->setUIItemDescription(description);
}

void UIBuilderControlItem::prepareToBeDeleted()
{
    // The exchange lets one caller through even when several threads arrive together. The flag
    // goes up before the model's teardown, so `deleted()` can already be true while that is still
    // running.
    if (deleted_.exchange(true))
        return;
    object_->prepareToBeDeleted();
}

QVariantMap UIBuilderControlItem::createSnapshot() const
{
    if (deleted())
        return {};
    QVariantMap snap = object_->createSnapshot();
    // `gridFrame()` takes and releases the lock itself, so the geometry lock is never held while
    // the model builds its snapshot.
    const QRectF grid = gridFrame();
    if (!isZero(grid))
        snap.insert(kGridFrameKey, QStringLiteral("{{%1, %2}, {%3, %4}}")
                                       .arg(grid.x())
                                       .arg(grid.y())
                                       .arg(grid.width())
                                       .arg(grid.height()));
    return snap;
}

void UIBuilderControlItem::loadSnapshot(const QVariantMap& snapshot)
{
    if (deleted() || snapshot.isEmpty())
        return;
    // A frame set earlier doesn't survive a non-empty snapshot that lacks the key: it goes back to
    // the zero rectangle.
    setGridFrame(PLSnapshotValue::rect(snapshot.value(kGridFrameKey)).value_or(QRectF()));
    object_->loadSnapshot(snapshot, true);
}

QSizeF UIBuilderControlItem::frameSize() const
{
    std::lock_guard<std::mutex> lock(geometryLock_);
    return frameSize_;
}

void UIBuilderControlItem::setFrameSize(const QSizeF& size)
{
    std::lock_guard<std::mutex> lock(geometryLock_);
    frameSize_ = size;
}

QRectF UIBuilderControlItem::gridFrame() const
{
    std::lock_guard<std::mutex> lock(geometryLock_);
    return gridFrame_;
}

void UIBuilderControlItem::setGridFrame(const QRectF& frame)
{
    std::lock_guard<std::mutex> lock(geometryLock_);
    gridFrame_ = frame;
}

void UIBuilderControlItem::uninspectUnderlyingItem()
{
    if (!object_->inspected())
        return;
    // The uninspect functions are static, one per model class, so `kind_` picks the class. A new
    // kind needs its own case, or its model stays inspected.
    switch (kind_) {
    case Kind::Slider:
        SliderUIObject::uninspectThisObject(object_);
        break;
    case Kind::Button:
        ButtonUIObject::uninspectThisObject(object_);
        break;
    case Kind::PopUpButton:
        PopUpButtonUIObject::uninspectThisObject(object_);
        break;
    }
}

std::shared_ptr<UIBuilderSliderItem> UIBuilderSliderItem::create()
{
    // The constructor is private, so `std::make_shared` could not call it; a member function can
    // use `new`.
    return std::shared_ptr<UIBuilderSliderItem>(new UIBuilderSliderItem(SliderUIObject::create()));
}

// The base is initialised first and must get a copy of the pointer; moving it there would leave
// `slider_` null.
UIBuilderSliderItem::UIBuilderSliderItem(std::shared_ptr<SliderUIObject> slider)
    : UIBuilderControlItem(Kind::Slider, slider)
    , slider_(std::move(slider))
{
}

std::shared_ptr<UIBuilderButtonItem> UIBuilderButtonItem::create()
{
    return std::shared_ptr<UIBuilderButtonItem>(new UIBuilderButtonItem(ButtonUIObject::create()));
}

UIBuilderButtonItem::UIBuilderButtonItem(std::shared_ptr<ButtonUIObject> button)
    : UIBuilderControlItem(Kind::Button, button)
    , button_(std::move(button))
{
}

std::shared_ptr<UIBuilderPopUpItem> UIBuilderPopUpItem::create()
{
    return std::shared_ptr<UIBuilderPopUpItem>(new UIBuilderPopUpItem(PopUpButtonUIObject::create()));
}

UIBuilderPopUpItem::UIBuilderPopUpItem(std::shared_ptr<PopUpButtonUIObject> popUp)
    : UIBuilderControlItem(Kind::PopUpButton, popUp)
    , popUp_(std::move(popUp))
{
}
