#pragma once
// The builder's plain controls: a slider, a toggle or momentary button, or a pop-up button, each a
// UIBuilderItem holding the ui/items model that carries its value, receivers, senders and presets.
// The view shows the model with the matching control (PLSliderControl, PLButton, PLPopUpButton):
// `item->object()->addView(control)` binds it (the control leaves the item it made for itself),
// `removeView` before the widget goes. The view does not call setObjToPassWithTarget: the builder's
// action must reach the builder with or without a widget, as the host reads the model on its
// render thread.
// Snapshot: the model's own snapshot plus "grdFrm" (the grid frame, "{{x, y}, {w, h}}", unless it
// is the zero rectangle); loading takes "grdFrm" (absent or unreadable: the zero rectangle), then
// gives the dictionary to the model.
//
// Threads: any thread. The frame size and grid frame are under a leaf lock; the model guards
// itself. Teardown is idempotent and tears the model down.
#include "ui/builder/models/UIBuilderItem.h"

#include <atomic>
#include <memory>
#include <mutex>

class ButtonUIObject;
class PLUIObject;
class PopUpButtonUIObject;
class SliderUIObject;

class UIBuilderControlItem : public UIBuilderItem {
public:
    enum class Kind { Slider, Button, PopUpButton };
    ~UIBuilderControlItem() override;

    Kind kind() const { return kind_; }
    // The model; never null.
    std::shared_ptr<PLUIObject> object() const { return object_; }

    QString key() const override;
    void setKey(const QString& key) override;
    QString uiItemDescription() const override;
    void setUIItemDescription(const QString& description) override;

    void prepareToBeDeleted() override;
    bool deleted() const override { return deleted_.load(); }

    QVariantMap createSnapshot() const override;
    void loadSnapshot(const QVariantMap& snapshot) override;

    QSizeF frameSize() const override;
    void setFrameSize(const QSizeF& size) override;
    double defaultStackedHeight() const override { return 17; }

    QRectF gridFrame() const override;
    void setGridFrame(const QRectF& frame) override;
    QSizeF minGridSize() const override { return QSizeF(4, 1); }
    QSizeF initialGridSize() const override { return QSizeF(8, 2); }

    // Uninspects the model when its inspector shows it.
    void uninspectUnderlyingItem() override;

protected:
    UIBuilderControlItem(Kind kind, std::shared_ptr<PLUIObject> object);

private:
    const Kind kind_;
    const std::shared_ptr<PLUIObject> object_;
    std::atomic<bool> deleted_{false};
    mutable std::mutex geometryLock_;   // a leaf: frameSize_, gridFrame_
    QSizeF frameSize_;
    QRectF gridFrame_;
};

class UIBuilderSliderItem : public UIBuilderControlItem {
public:
    static std::shared_ptr<UIBuilderSliderItem> create();
    std::shared_ptr<SliderUIObject> slider() const { return slider_; }

private:
    explicit UIBuilderSliderItem(std::shared_ptr<SliderUIObject> slider);
    const std::shared_ptr<SliderUIObject> slider_;
};

class UIBuilderButtonItem : public UIBuilderControlItem {
public:
    static std::shared_ptr<UIBuilderButtonItem> create();
    std::shared_ptr<ButtonUIObject> button() const { return button_; }

private:
    explicit UIBuilderButtonItem(std::shared_ptr<ButtonUIObject> button);
    const std::shared_ptr<ButtonUIObject> button_;
};

class UIBuilderPopUpItem : public UIBuilderControlItem {
public:
    static std::shared_ptr<UIBuilderPopUpItem> create();
    std::shared_ptr<PopUpButtonUIObject> popUpButton() const { return popUp_; }

private:
    explicit UIBuilderPopUpItem(std::shared_ptr<PopUpButtonUIObject> popUp);
    const std::shared_ptr<PopUpButtonUIObject> popUp_;
};
