#pragma once
// The panel of one video effect: the effect panel (enable button, delete cross) with a 30-point
// title bar whose lower strip holds the wet/dry slider and the comp-mode pop-up, bound to the
// effect's own UI items; the eye button of the before/after preview popover, left of the enable
// button; a caution sign for Quartz Composer effects while the warning setting is "warn", left of
// the eye; and the kind's own controls below (a content-view maker of the kind, or one row per
// item of VidFXObject::_contentItems). Drops of effect panels copy (Alt / forceCopyOnDrag) or move
// the dragged effect before or after this one; drops of library entries put the entry's effects
// there. The preview reads the effect's preview tap on main while its popover is open.
//
// Main thread only. Made on first use by the chain views (viewForEffect), which parent it; the
// effect refers to it only through its view delegate (held weakly) and tells it of its teardown,
// after which the panel goes. The panel refers to its effect weakly. Teardown:
// prepareToBeDeleted stops watching the tap, unbinds the controls, then the base.
#include "render/fx/panels/FXObjectView.h"

#include "platform/foundation/PLObserverToken.h"

#include <QList>

#include <functional>
#include <memory>

class PLPopUpButton;
class PLSliderControl;
class PLUIObjectProtocol;
class PreviewPopoverButton;
class QMimeData;
class QTimer;
class VidFXObject;
class VidFXPreviewTap;
class VidFXObjectViewLink;

class VidFXObjectView : public FXObjectView {
public:
    static constexpr int kVidFXBarHeight = 30;
    static constexpr int kRowHeight = 15;
    static constexpr int kCompModeWidth = 85;
    static constexpr const char* kAssetRefDragType = "com.Palund.ASSETREFDRAGTYPE";

    // Binds the controls to the effect's items and places the kind's content view.
    explicit VidFXObjectView(const std::shared_ptr<VidFXObject>& effect, QWidget* parent = nullptr);
    ~VidFXObjectView() override;

    // The effect's panel, made on first use: main thread with a widget application only, null
    // elsewhere and for a null or deleted effect.
    static VidFXObjectView* viewForEffect(const VidFXObject* effect);

    // The kind's own controls for a new panel, parented to `parent`; null when `effect` is not of
    // the maker's kind. Makers added later are asked first; without one that answers, the rows
    // of the effect's _contentItems (none: no content view).
    using ContentViewMaker = std::function<QWidget*(VidFXObject& effect, QWidget* parent)>;
    static void addContentViewMaker(ContentViewMaker maker);
    static QWidget* createContentView(VidFXObject& effect, QWidget* parent);

    PLSliderControl* wetDrySlider() const { return wetDrySlider_; }
    PLPopUpButton* compModeButton() const { return compModeButton_; }
    // Shows what the effect's preview tap gets (its input and its output) while open.
    PreviewPopoverButton* previewPopoverButton() const { return previewPopoverButton_; }
    QWidget* contentView() const { return contentView_; }
    Sprite* warningSprite() { return sprite(warningSprite_); }
    // Whether the caution sign draws: warning type 1 and an effect that uses Quartz Composer.
    bool showsWarning() const;

    void updateSprites() override;
    void concludeDragOperation(ObjectChainObjectView* source) override;
    void prepareToBeDeleted() override;

    // A widget with one control per item (slider, button or pop-up), stacked, each bound to its
    // item; null for no items. For the kinds' content views.
    static QWidget* controlsViewForItems(QWidget* parent, const QList<std::shared_ptr<PLUIObjectProtocol>>& items);

    // Panels of effects also take library entries.
    QStringList extraDropTypes() const override { return {QString::fromLatin1(kAssetRefDragType)}; }
    // A dropped library entry: the effects the chain makes for it go directly before (above the
    // middle) or after this effect as one run, in the entry's order; answers whether any went in.
    bool _concludeAssetRefDrop(const QMimeData& data, bool before) override;

protected:
    // A content view that rebuilds its controls changes its height: the panel follows.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _fitContentHeight();
    void drawWarningSprite(QPainter& p, const Sprite& s);
    // Answers whether the frame changed.
    bool _setWidgetRect(QWidget* w, const QRectF& boundsRect);
    // The eye images in the title text's colour (the format callback of the preview button).
    void _formatPreviewButton(PreviewPopoverButton& button) const;
    // The popover opened or closed: the effect's tap is watched while it is open.
    void _previewOpened(bool open);
    // Hands what the tap took since the last time to the preview button.
    void _passPreviews();

    PLSliderControl* wetDrySlider_ = nullptr;   // children
    PLPopUpButton* compModeButton_ = nullptr;
    PreviewPopoverButton* previewPopoverButton_ = nullptr;
    QTimer* previewTimer_ = nullptr;   // child; runs while the popover is open
    std::shared_ptr<VidFXPreviewTap> previewTap_;
    std::shared_ptr<VidFXObjectViewLink> link_;   // the effect's view delegate
    QWidget* contentView_ = nullptr;
    int warningSprite_ = 0;
    PLObserverToken themeObserver_;
};
