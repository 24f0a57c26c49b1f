/*
 * Builds and runs the panel of one video effect: a title bar with wet/dry slider, compositing
 * pop-up, preview eye and caution sign, and the effect's own controls beneath. viewForEffect finds
 * or makes the panel; the constructor ties the shared controls to the effect's items. Layout
 * requests from the content reach _fitContentHeight, which resizes the panel and has the chain
 * laid out again. While the preview popover is open, a timer carries images from the effect's tap
 * to it. Teardown goes through prepareToBeDeleted, whether the effect or the panel goes first.
 */
#include "render/fx/panels/VidFXObjectView.h"

#include "platform/foundation/NotificationCenter.h"
#include "render/fx/panels/ObjectChainLayout.h"
#include "render/fx/VidFXChain.h"
#include "render/fx/VidFXObject.h"

#include "analysis/PreviewPopoverButton.h"
#include "control/chains/ObjectChainManager.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/controls/PLSliderControl.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/popup/PopUpButtonUIObject.h"
#include "ui/items/slider/SliderUIObject.h"

#include "platform/foundation/MainThread.h"

#include <QApplication>
#include <QEvent>
#include <QHash>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <mutex>

// The effect's view delegate: a panel torn down first leaves the effect nothing to call.
class VidFXObjectViewLink : public VidFXObjectViewDelegate {
public:
    explicit VidFXObjectViewLink(VidFXObjectView* panel) : panel_(panel) {}
    void effectWillBeDeleted() override
    {
        // The panel may be mid-event (its delete cross freed the effect): torn down now, freed later.
        if (VidFXObjectView* panel = panel_.data()) {
            panel->prepareToBeDeleted();
            panel->deleteLater();
        }
    }

private:
    QPointer<VidFXObjectView> panel_;
};

namespace {

// Rounds position and size separately, so the far edge is not rounded itself: x 10.4 with width
// 20.4 becomes 10 and 20, ending at 30 although the exact edge is 30.8.
QRectF rounded(const QRectF& r)
{
    return QRectF(std::round(r.x()), std::round(r.y()), std::round(r.width()), std::round(r.height()));
}

// Height the content asks for: 0 without a widget, the size hint when there is a valid one, else
// the widget's present height. The constructor, _fitContentHeight and updateSprites all measure
// with this, so panel size and content place agree.
int contentHeightOf(QWidget* w)
{
    if (!w)
        return 0;
    const QSize hint = w->sizeHint();
    return std::max(0, hint.isValid() ? hint.height() : w->height());
}

// Panels by effect address, for the main thread only. The entries own neither side, so a lookup
// must also check that the panel still shows that effect.
QHash<const VidFXObject*, QPointer<VidFXObjectView>>& effectPanels()
{
    static QHash<const VidFXObject*, QPointer<VidFXObjectView>> map;
    return map;
}

std::mutex makersLock;   // a leaf
QList<VidFXObjectView::ContentViewMaker>& contentViewMakers()
{
    static QList<VidFXObjectView::ContentViewMaker> makers;
    return makers;
}

} // namespace

VidFXObjectView* VidFXObjectView::viewForEffect(const VidFXObject* effect)
{
    if (!effect || !isMainThread())
        return nullptr;
    // A panel whose effect went before its teardown reached main is another effect's no longer.
    if (VidFXObjectView* panel = effectPanels().value(effect).data();
        panel && !panel->deleted() && panel->object().get() == effect)
        return panel;
    // A deleted effect gets no new panel, and widgets cannot be made without a QApplication, as in
    // a process running a plain QCoreApplication.
    if (effect->deleted() || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return nullptr;
    // The panel needs shared ownership, which a raw pointer cannot give. The lock fails for an
    // effect no shared pointer owns or one already being destroyed, and the answer is then null.
    const auto fx = std::const_pointer_cast<VidFXObject>(
        std::dynamic_pointer_cast<const VidFXObject>(effect->weak_from_this().lock()));
    if (!fx)
        return nullptr;
    auto* panel = new VidFXObjectView(fx);
    // Replaces a leftover entry if an earlier effect had the same address.
    effectPanels().insert(effect, panel);
    return panel;
}

void VidFXObjectView::addContentViewMaker(ContentViewMaker maker)
{
    if (!maker)
        return;
    std::lock_guard g(makersLock);
    // Put in front, so the maker added last is asked first and can take over from earlier ones.
    contentViewMakers().prepend(std::move(maker));
}

QWidget* VidFXObjectView::createContentView(VidFXObject& effect, QWidget* parent)
{
    // The makers are copied under the lock and called without it, so a maker may itself add
    // another without deadlocking on makersLock.
    QList<ContentViewMaker> makers;
    {
        std::lock_guard g(makersLock);
        makers = contentViewMakers();
    }
    // The first maker to answer a view wins; null passes the effect on to the next, and in the end
    // to the plain controls built from its items.
    for (const auto& make : makers)
        if (QWidget* view = make(effect, parent))
            return view;
    return controlsViewForItems(parent, effect._contentItems());
}

VidFXObjectView::VidFXObjectView(const std::shared_ptr<VidFXObject>& effect, QWidget* parent)
    : FXObjectView(QSizeF(280, kVidFXBarHeight), parent)
{
    barHeight_ = kVidFXBarHeight;
    wetDrySlider_ = new PLSliderControl(this);
    wetDrySlider_->setSliderName(QStringLiteral("Wet/Dry"));
    compModeButton_ = new PLPopUpButton(this);
    for (QWidget* w : {static_cast<QWidget*>(wetDrySlider_), static_cast<QWidget*>(compModeButton_)})
        w->setMinimumSize(0, 0);   // one 15-point row
    // The popover opens from the panel's right edge and shows what the effect gets and gives.
    previewPopoverButton_ = PreviewPopoverButton::create(this);
    previewPopoverButton_->setPopoverTargetView(this);
    previewPopoverButton_->setPopoverTargetViewEdge(PreviewPopoverButton::MaxXEdge);
    previewTimer_ = new QTimer(this);
    // Polls at twice the popover's refresh rate, so a new image waits at most about half a refresh
    // interval before being passed on.
    previewTimer_->setInterval(PreviewPopoverButton::kRefreshIntervalMs / 2);
    connect(previewTimer_, &QTimer::timeout, this, [this] { _passPreviews(); });
    connect(previewPopoverButton_, &QAbstractButton::toggled, this, [this](bool open) { _previewOpened(open); });
    // The blocks handed to the button capture guarded pointers, so a call after the panel or
    // button has gone does nothing.
    QPointer<VidFXObjectView> self(this);
    QPointer<PreviewPopoverButton> button(previewPopoverButton_);
    previewPopoverButton_->setFormatSupplierChangedBlock([self, button] {
        if (self && button)
            self->_formatPreviewButton(*button);
    });
    // The chain is looked up at each call, so an effect moved to another chain gets that chain's
    // audio source.
    previewPopoverButton_->setAudioSourceBlock([self]() -> std::shared_ptr<MirxObject> {
        const auto o = self ? self->object() : nullptr;
        const auto chain = o ? std::dynamic_pointer_cast<VidFXChain>(o->chain()) : nullptr;
        return chain ? chain->audioSource() : nullptr;
    });
    previewPopoverButton_->formatSupplierMayHaveChanged();
    themeObserver_ = PLObserverToken(NotificationCenter::defaultCenter().addMainThreadObserver(
        QString::fromLatin1(kRedrawNotification), nullptr, [button](const PLNotification&) {
            if (button)
                button->formatSupplierMayHaveChanged();
        }));
    warningSprite_ = makeSpriteAtTop();
    sprite(warningSprite_)->draw = [this](QPainter& p, const Sprite& s) { drawWarningSprite(p, s); };
    // Without an effect the panel stays a bare title bar with no content view.
    if (effect) {
        // The controls show the effect's own items: their actions, values and snapshots are the effect's.
        if (effect->wetDrySlider())
            effect->wetDrySlider()->addView(wetDrySlider_);
        if (effect->compModeButton())
            effect->compModeButton()->addView(compModeButton_);
        if (effect->enableButton())
            effect->enableButton()->addView(enableButton());
        setObject(effect);
        previewTap_ = effect->previewTap();
        link_ = std::make_shared<VidFXObjectViewLink>(this);
        effect->setViewDelegate(link_);
        contentView_ = createContentView(*effect, this);
        // A maker may ignore the parent it was given; the panel takes the view as its child so
        // that it is shown inside and freed with it.
        if (contentView_ && contentView_->parentWidget() != this)
            contentView_->setParent(this);
    }
    // Content asking for a height of 60 makes the panel kVidFXBarHeight + 60 tall; no content
    // leaves the bar alone.
    const QSizeF size(280, kVidFXBarHeight + contentHeightOf(contentView_));
    resize(size.toSize());
    setMinSize(size);
    setExpandedSize(size);
    if (contentView_) {
        // Needed after setParent, which hides a widget.
        contentView_->show();
        // Lets eventFilter see the content's layout requests, the sign that its wanted height may
        // have changed.
        contentView_->installEventFilter(this);
    }
    setSpritesNeedUpdate();
}

// Only observes: the event always goes on to the base, so the content still handles its own layout
// request.
bool VidFXObjectView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == contentView_ && event->type() == QEvent::LayoutRequest)
        _fitContentHeight();
    return FXObjectView::eventFilter(watched, event);
}

void VidFXObjectView::_fitContentHeight()
{
    if (deleted() || !contentView_)
        return;
    const double h = kVidFXBarHeight + contentHeightOf(contentView_);
    // Many layout requests leave the height as it was; stopping here spares the whole chain a new
    // layout.
    if (h == expandedSize().height())
        return;
    setMinSize(QSizeF(minSize().width(), h));
    setExpandedSize(QSizeF(expandedSize().width(), h));
    // A collapsed panel only remembers the new height and keeps its present size until it is
    // expanded.
    if (!collapsedFlag()) {
        resize(width(), int(h));
        setSpritesNeedUpdate();
    }
    // The chain is laid out again because the panels around this one have to make room or close
    // up.
    if (const auto o = object())
        if (const auto chain = o->chain())
            ObjectChainLayout::refit(chain.get());
}

VidFXObjectView::~VidFXObjectView()
{
    // Named with its class because a virtual call in a destructor does not reach further derived
    // classes. The test skips a panel already torn down, for instance by effectWillBeDeleted.
    if (!deleted())
        VidFXObjectView::prepareToBeDeleted();
}

// Both conditions must hold: warning type 1 and an effect that uses QC. Asked anew at each
// drawing, so no copy of the state can go stale.
bool VidFXObjectView::showsWarning() const
{
    const auto fx = std::dynamic_pointer_cast<VidFXObject>(object());
    return fx && fx->localCIQCWarningType() == 1 && fx->usesQC();
}

// Places a child given in bounds coordinates and answers true only if its geometry changed.
// updateSprites relies on that answer to redraw the eye's images only when needed.
bool VidFXObjectView::_setWidgetRect(QWidget* w, const QRectF& boundsRect)
{
    if (!w)
        return false;
    const QRect target = widgetRectForBounds(rounded(boundsRect)).toRect();
    if (w->geometry() == target)
        return false;
    w->setGeometry(target);
    w->update();   // colours come from the panel; a new place may lie on another background
    return true;
}

// Draws the eye's normal and alternate images at the button's current size in the title bar's font
// colour, so it has to run again after a change of theme or size.
void VidFXObjectView::_formatPreviewButton(PreviewPopoverButton& button) const
{
    const QVariantMap attrs = getRelevantColorDict().value(QStringLiteral("titleBarFontAttribs")).toMap();
    QColor tint = attrs.value(QStringLiteral("NSColor")).value<QColor>();
    if (!tint.isValid())
        tint = button.palette().color(QPalette::ButtonText);   // the eye's own colour
    button.setImage(PreviewPopoverButton::eyeImage(button.size(), tint, false));
    button.setAlternateImage(PreviewPopoverButton::eyeImage(button.size(), tint, true));
}

void VidFXObjectView::_previewOpened(bool open)
{
    // A torn-down panel counts as closed, so a late toggle cannot start the timer or the tap
    // again.
    open = open && !deleted();
    if (previewTap_)
        previewTap_->setWatched(open);
    if (!previewTimer_)
        return;
    if (open)
        previewTimer_->start();
    else
        previewTimer_->stop();
}

void VidFXObjectView::_passPreviews()
{
    // The timer ends its own run when it finds the popover closed, and the tap stops being watched
    // with it.
    if (deleted() || !previewTap_ || !previewPopoverButton_ || !previewPopoverButton_->popoverOpen()) {
        _previewOpened(false);
        return;
    }
    std::shared_ptr<PLMTLTextureImage> image;
    // Slot 0 feeds the first preview and slot 1 the second, independently; when take answers
    // false, that preview is not redrawn. The move empties image, so the first picture cannot slip
    // into the second.
    if (previewTap_->take(0, image))
        previewPopoverButton_->drawFirstPreview(std::move(image));
    if (previewTap_->take(1, image))
        previewPopoverButton_->drawSecondPreview(std::move(image));
}

void VidFXObjectView::updateSprites()
{
    // The base goes first, since everything below is placed from its title bar and delete
    // rectangles.
    FXObjectView::updateSprites();
    if (deleted())
        return;
    const Sprite* bar = titleBarSprite();
    if (!bar)
        return;
    const QRectF t = bar->rect;
    // The pop-up takes the bar's right end and the slider the rest, less a gap of 2. If
    // kCompModeWidth were 60, a bar from 10 to 210 would put the pop-up at 150 and the slider from
    // 10 to 148.
    _setWidgetRect(compModeButton_, QRectF(t.right() - kCompModeWidth, t.y(), kCompModeWidth, kRowHeight));
    _setWidgetRect(wetDrySlider_, QRectF(t.x(), t.y(), t.width() - kCompModeWidth - 2, kRowHeight));
    const double ch = contentHeightOf(contentView_);
    // The content's rectangle ends where the bar's begins: with the bar at y 100 and a content
    // height of 40 it spans 60 to 100.
    if (contentView_)
        _setWidgetRect(contentView_, QRectF(t.x(), t.y() - ch, t.width(), ch));
    if (!enableButton())
        return;
    // The enable button's rectangle in bounds coordinates, as the base places it.
    const QRectF del = deleteRect();
    // With the delete rectangle at x 260, y 3 and a button 14 wide and 13 high, this gives x 244
    // and y 3: a gap of 2, centred 6.5 from the delete rectangle's y.
    const QRectF enable(std::round(del.x() - 2 - enableButton()->width()),
                        std::round(del.y() + 6.5 - enableButton()->height() / 2.0), enableButton()->width(),
                        enableButton()->height());
    // The eye left of the enable button, the caution sign left of the eye, each centred on its neighbour.
    QRectF eye = enable;
    if (previewPopoverButton_) {
        const QSizeF size = previewPopoverButton_->size();
        eye = rounded(QRectF(enable.x() - 2 - size.width(), enable.center().y() - size.height() / 2.0, size.width(),
                             size.height()));
        if (_setWidgetRect(previewPopoverButton_, eye))
            previewPopoverButton_->formatSupplierMayHaveChanged();
    }
    if (Sprite* warn = warningSprite()) {
        // The sign is a square as tall as the enable button.
        const double side = enableButton()->height();
        warn->rect = rounded(QRectF(eye.x() - 2 - side, eye.center().y() - side / 2.0, side, side));
    }
}

void VidFXObjectView::drawWarningSprite(QPainter& p, const Sprite& s)
{
    if (s.hidden || !showsWarning())
        return;
    const QIcon icon = QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
    icon.paint(&p, widgetRectForBounds(s.rect).toRect(), Qt::AlignCenter);
}

void VidFXObjectView::concludeDragOperation(ObjectChainObjectView* source)
{
    draggingExited();
    const auto target = object();
    if (deleted() || !target || !source)
        return;
    const auto chain = std::dynamic_pointer_cast<VidFXChain>(target->chain());
    if (!chain || !chain->chainManager() || chain->chainManager()->chainType().isEmpty())
        return;
    // Panels of different drag types do not mix, so the drop is ignored.
    if (source->dragType() != dragType())
        return;
    const auto dragged = std::dynamic_pointer_cast<VidFXObject>(source->object());
    if (!dragged)
        return;
    // The mask has to be exactly copy or exactly move; a mask with both, or neither, leaves moved
    // null and nothing is inserted.
    const Qt::DropActions mask = source->sourceOperationMask(true);
    ObjectChainObject::Ptr moved;
    if (mask == Qt::DropActions(Qt::CopyAction))
        moved = dragged->copy();
    else if (mask == Qt::DropActions(Qt::MoveAction))
        moved = dragged;
    if (!moved || moved == target)
        return;   // a copy that cannot be made is not inserted
    // Read before the move, because afterwards the effect belongs to the target's chain and the
    // one it left could not be laid out.
    const auto from = moved->chain();
    if (dragTopFlag())
        chain->moveObjectToBeforeObject(moved, target);
    else
        chain->moveObjectToAfterObject(moved, target);
    if (from && from != chain)
        ObjectChainLayout::refit(from.get());
    ObjectChainLayout::refit(chain.get());
}

// Inserts the effects made from dropped library data next to this panel's effect, and answers true
// only if some were inserted.
bool VidFXObjectView::_concludeAssetRefDrop(const QMimeData& data, bool before)
{
    draggingExited();
    const auto target = object();
    if (deleted() || !allowDrop() || !target)
        return false;
    const auto chain = std::dynamic_pointer_cast<VidFXChain>(target->chain());
    if (!chain || chain->deleted() || !chain->chainManager() || chain->chainManager()->chainType().isEmpty())
        return false;
    const QList<ObjectChainObject::Ptr> made = chain->objectsForAssetRefDrop(&data);
    if (made.isEmpty())
        return false;
    // Each goes after the one before it, so the run keeps the entry's order.
    ObjectChainObject::Ptr anchor = target;
    // Dropping A, B, C on T gives A B C T when before is true, and T A B C when it is false.
    for (qsizetype i = 0; i < made.size(); ++i) {
        if (i == 0 && before)
            chain->moveObjectToBeforeObject(made[i], target);
        else
            chain->moveObjectToAfterObject(made[i], anchor);
        anchor = made[i];
    }
    ObjectChainLayout::refit(chain.get());
    return true;
}

void VidFXObjectView::prepareToBeDeleted()
{
    // Makes a second call harmless, as the effect's deletion and the destructor can both lead
    // here.
    if (deleted())
        return;
    if (wetDrySlider_)
        wetDrySlider_->prepareToBeDeleted();
    if (compModeButton_)
        compModeButton_->prepareToBeDeleted();
    themeObserver_.reset();
    if (previewTimer_)
        previewTimer_->stop();
    // Closed while previewTap_ is still held, so a toggle this causes can stop the watching
    // through _previewOpened. The tap is then told directly as well, which covers a popover that
    // was not open.
    if (previewPopoverButton_)
        previewPopoverButton_->closePopover();
    if (previewTap_)
        previewTap_->setWatched(false);
    previewTap_.reset();
    link_.reset();
    // Searched by panel rather than by effect, since the effect may already be gone; entries whose
    // panel has vanished are dropped on the way. erase answers the next entry, so the loop steps
    // on only when nothing was removed.
    for (auto it = effectPanels().begin(); it != effectPanels().end();)
        it = it.value() == this || !it.value() ? effectPanels().erase(it) : std::next(it);
    removeSprite(warningSprite_);
    // The base teardown comes last, after this class has let go of what it added.
    FXObjectView::prepareToBeDeleted();
}

// Stacks one control per item in list order, the item's type choosing the control. An item of
// another type, or a null one, matches no cast and is skipped before addView is reached.
QWidget* VidFXObjectView::controlsViewForItems(QWidget* parent, const QList<std::shared_ptr<PLUIObjectProtocol>>& items)
{
    QList<PLUIObjectControl*> controls;
    auto* view = new QWidget(parent);
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    for (const auto& item : items) {
        PLUIObjectControl* control = nullptr;
        if (std::dynamic_pointer_cast<SliderUIObject>(item))
            control = new PLSliderControl(view);
        else if (std::dynamic_pointer_cast<PopUpButtonUIObject>(item))
            control = new PLPopUpButton(view);
        else if (std::dynamic_pointer_cast<ButtonUIObject>(item))
            control = new PLButton(view);
        if (!control)
            continue;
        control->setMinimumSize(0, 0);
        control->setFixedHeight(kRowHeight);
        item->addView(control);
        layout->addWidget(control);
        controls.append(control);
    }
    // Null rather than an empty box, so the panel counts no content height for the margins.
    if (controls.isEmpty()) {
        delete view;
        return nullptr;
    }
    // Sized at once because the panel may fall back on the widget's height. With rows of 15, three
    // controls need 3 * 15 for rows, 2 * 2 for spacing and 4 for margins: 53.
    view->resize(280, layout->sizeHint().height());
    return view;
}
