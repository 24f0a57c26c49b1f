/*
 * Draws a bound item as a one-line button with an arrow, opens its menu on a press and hands the
 * choice back to the item, which owns the entries and the selection. For painting, drawBgSprite
 * gathers the item's state into one struct and the PopUpLook functions turn it into geometry and
 * paint; the size hints use the same geometry. A press travels through the background sprite to
 * showMenu, which numbers the menu's leaves, and _menuActionChosen later reads that number from
 * the chosen action. The custom arrow is shared between threads under stateLock_; the open menu is
 * tracked until it is deleted.
 */
#include "ui/controls/PopUpButtonUIObjectControl.h"

#include "ui/controls/MirxMenuAdditions.h"
#include "control/routing/PLHardwareLearn.h"
#include "platform/sprites/PLSprite.h"
#include "ui/controls/additions/ColorAdditions.h"
#include "ui/controls/theme/FormatSupplier.h"
#include "ui/controls/ControlsMenuSeams.h"
#include "ui/controls/models/RedrawNotifications.h"
#include "ui/controls/models/ThemeColorStore.h"
#include "ui/workspace/models/PLMenuItemRep.h"
#include "ui/workspace/models/PLMenuRep.h"

#include <QAction>
#include <QMenu>
#include <QTimer>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// Dynamic properties on the menu's actions: showMenu writes the first and _appendExtraItems the
// second, and _menuActionChosen decides by them how to deliver a choice.
constexpr const char* kLeafIndexProperty = "PLLeafIndex";
constexpr const char* kExtraItemProperty = "PLPopUpExtraItem";

// A missing or non-numeric value fails the conversion. Infinity and NaN convert successfully, so
// they need the second test to keep them out of the geometry.
double finiteOr(const QVariant& v, double fallback)
{
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok && std::isfinite(d) ? d : fallback;
}


} // namespace

// A new menu made from the item's menu model each time it is about to be shown: its leaves,
// depth first (separators included), are the flat indexes the control selects by. Without the
// menu conversion (or a model) a flat menu of the leaf titles.
static QMenu* createMenuToShow(const PopUpButtonUIObjectProtocol& item)
{
    // A conversion that is unavailable and one that yields a null menu both fall through to the
    // flat menu. The caller owns whichever menu comes back.
    if (const auto rep = item.buttonMenuRep())
        if (QMenu* converted = ControlsSeams::menuFromMenuRep(*rep).value_or(nullptr))
            return converted;
    auto* menu = new QMenu;
    for (const QString& title : item.leafTitles()) {
        // An empty title becomes a separator instead of being skipped, so the entries after it
        // keep the index they have in leafTitles.
        if (title.isEmpty())
            menu->addSeparator();
        else
            menu->addAction(title);
    }
    return menu;
}

// ---- look

namespace PopUpLook {

// Example for a 100 by 20 rectangle at the origin with stroke width 2: the outline is (1, 1, 98,
// 18), the arrow spans x 85 to 95 with its tip at (90, 13.3), and the disc is 10 wide before
// growing to (83, 3, 14, 14).
Paths layout(const QRectF& bgRect, double strokeWidth, double radius)
{
    const double w = std::isfinite(strokeWidth) ? strokeWidth : 0.0;
    Paths p;
    // Inset by half the stroke, so that a pen centred on this path ends exactly at the edge of
    // bgRect.
    p.outline = QRectF(bgRect.x() + w / 2, bgRect.y() + w / 2, bgRect.width() - w, bgRect.height() - w);
    p.radius = std::isfinite(radius) ? std::max(0.0, radius) : 0.0;
    // A triangle h/2 wide and h/3 high, pointing down, centred h/2 from the right edge.
    const QRectF& r = bgRect;
    const double h = r.height();
    const double right = r.x() + r.width();
    p.arrow = QPolygonF({QPointF(right - h / 2, r.y() + 2 * h / 3), QPointF(right - h / 4, r.y() + h / 3),
                         QPointF(right - 3 * h / 4, r.y() + h / 3)});
    // The disc: a square of the arrow box's larger side at its left edge, centred on it
    // vertically, grown by 2 on every side.
    const QRectF b = p.arrow.boundingRect();
    const double d = std::max(b.width(), b.height());
    p.arrowCircle = QRectF(b.x(), b.y() + b.height() / 2 - d / 2, d, d).adjusted(-2, -2, 2, 2);
    return p;
}

// A square as high as the button, flush with the right edge. QRectF::right() is x plus width,
// without the off-by-one of QRect.
QRectF customArrowRect(const QRectF& bgRect)
{
    return QRectF(bgRect.right() - bgRect.height(), bgRect.y(), bgRect.height(), bgRect.height());
}

// The room stops 2 short of the arrow. At 100 by 20 the disc starts at 83, so the title ends at
// 81; a custom arrow starts at 80, so it ends at 78. A button too narrow for both gives width 0,
// not a negative one.
QRectF titleRect(const QRectF& bgRect, bool customArrow)
{
    const double left = bgRect.x() + ButtonLook::kTitleInset;
    const double right = customArrow ? customArrowRect(bgRect).x() : layout(bgRect, 0, 0).arrowCircle.x();
    return QRectF(left, bgRect.y(), std::max(0.0, right - 2 - left), bgRect.height());
}

// Measures on a 1000 wide dummy button, wide enough that the title room is not clamped to 0 at
// ordinary heights. At height 20 the room ends at 981, so the result is 19 plus the title inset.
double widthBesideTitle(double height)
{
    const QRectF bg(0, 0, 1000, height);
    return bg.width() - titleRect(bg, false).width();
}

void drawBackground(QPainter& painter, const Background& bg)
{
    // Without theme colours nothing is painted, not even the black fallback fill below.
    if (bg.leaf.isEmpty())
        return;
    const ButtonLook::StateColors c = ButtonLook::stateColors(bg.leaf, bg.flash, false);
    const QColor fill = c.fill.isValid() ? c.fill : QColor(Qt::black);
    const double strokeWidth = finiteOr(bg.leaf.value(QStringLiteral("strokeWidth")), 0.0);
    const Paths paths = layout(bg.rect, strokeWidth, finiteOr(bg.leaf.value(QStringLiteral("radius")), 0.0));
    QPainterPath outline;
    outline.addRoundedRect(paths.outline, paths.radius, paths.radius);
    painter.save();
    // The gradient, title and arrow are all cut to the rounded outline, which also trims a custom
    // image at the right-hand corners.
    painter.setClipPath(outline);
    double rgba[4] = {0, 0, 0, 1};
    getDevRGBComponents(fill, rgba);
    drawThreePieceGradientInRect(painter, bg.rect, rgba);
    const QRectF room = titleRect(bg.rect, !bg.customArrow.isNull());
    // shownTexts passes the same width to shownTitle, so the text it reports is the text painted
    // here. Change both together.
    const QString shown = ButtonLook::shownTitle(bg.displayString, c.fontAttribs, room.width() + 2 * ButtonLook::kTitleInset);
    const QSizeF text = ButtonLook::textSize(shown, c.fontAttribs);
    ButtonLook::drawText(painter, shown, c.fontAttribs, QPointF(room.x(), bg.rect.y() + (bg.rect.height() - text.height()) / 2));
    if (!bg.customArrow.isNull()) {
        painter.drawImage(customArrowRect(bg.rect), bg.customArrow);
    } else {
        QPainterPath circle;
        circle.addEllipse(paths.arrowCircle);
        // The disc takes the title's text colour and the triangle the button's fill, so the arrow
        // looks cut out of the disc.
        const QColor backing = c.fontAttribs.value(QLatin1String(ThemeKeys::kColor)).value<QColor>();
        painter.fillPath(circle, backing.isValid() ? backing : QColor(Qt::white));
        QPainterPath arrow;
        arrow.addPolygon(paths.arrow);
        arrow.closeSubpath();
        painter.fillPath(arrow, fill);
    }
    painter.restore();
    // Stroked after the restore has dropped the clip, which would otherwise cut off the outer half
    // of the line. Width 0 must be skipped because QPen treats it as a one-pixel cosmetic line.
    if (strokeWidth > 0) {
        painter.save();
        painter.setPen(QPen(c.stroke, strokeWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(outline);
        painter.restore();
    }
}

} // namespace PopUpLook

// ---- view

PopUpButtonUIObjectControl::PopUpButtonUIObjectControl(QWidget* parent) : PLUIObjectControl(parent)
{
    // One line of text: a layout widens a pop-up, it never makes it tall (nor turns it).
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Set ahead of the theming, whose callback asks for a render and so needs the render list to
    // be chosen.
    setRenderKind(UIItemRenderPass::PopUpButton);
    setUpTheming({RedrawNotifications::kButtons}, [this](FormatSupplier&) {
        copyTheme();
        setNeedsRender(true);
    });
    copyTheme();
}

PopUpButtonUIObjectControl::~PopUpButtonUIObjectControl()
{
    // Has to run while this class's members still exist: a render in flight may be inside
    // drawBgSprite, reading the theme copy and the custom arrow.
    prepareToBeDeleted();
}

void PopUpButtonUIObjectControl::prepareToBeDeleted()
{
    // The menu is not made a child of this control, so destroying the control would not close it.
    if (shownMenu_)
        shownMenu_->close();
    shownExtraItems_.reset();
    PLUIObjectControl::prepareToBeDeleted();
}

// Null when unbound, deleted or bound to an item of another type, which is why the callers test
// the result.
std::shared_ptr<PopUpButtonUIObjectProtocol> PopUpButtonUIObjectControl::popUpItem() const
{
    return std::dynamic_pointer_cast<PopUpButtonUIObjectProtocol>(myUIObject());
}

// ---- forwards

void PopUpButtonUIObjectControl::addItemWithTitle(const QString& title, const QVariant& representedObject)
{
    // The shared pointer keeps the item alive for the whole call, even if the view is unbound
    // meanwhile. The other forwards rely on the same form.
    if (const auto m = popUpItem(); m && !deleted())
        m->addItemWithTitle(title, representedObject);
}

void PopUpButtonUIObjectControl::addItemsWithTitles(const QStringList& titles)
{
    if (const auto m = popUpItem(); m && !deleted())
        for (const QString& t : titles)
            m->addItemWithTitle(t);
}

void PopUpButtonUIObjectControl::addSeparatorItem()
{
    if (const auto m = popUpItem(); m && !deleted())
        m->addSeparatorItem();
}

void PopUpButtonUIObjectControl::removeAllItems()
{
    if (const auto m = popUpItem(); m && !deleted())
        m->removeAllItems();
}

void PopUpButtonUIObjectControl::updateButtonMenuRepWithContentsOfMenuRep(const std::shared_ptr<PLMenuRep>& menu)
{
    if (const auto m = popUpItem(); m && !deleted())
        m->updateButtonMenuRepWithContentsOfMenuRep(menu);
}

int PopUpButtonUIObjectControl::menuItemCount() const
{
    const auto m = popUpItem();
    return m && !deleted() ? int(m->numberOfItems()) : 0;
}

qint64 PopUpButtonUIObjectControl::indexOfSelectedItem() const
{
    const auto m = popUpItem();
    // NotFound and not 0, because 0 is the index of the first entry.
    return m && !deleted() ? m->indexOfSelectedItem() : NotFound;
}

void PopUpButtonUIObjectControl::selectItemAtIndex(qint64 index, bool andOutput)
{
    if (const auto m = popUpItem(); m && !deleted())
        m->selectItemAtIndex(index, andOutput);
}

void PopUpButtonUIObjectControl::selectItemWithTitle(const QString& title, bool andOutput)
{
    if (const auto m = popUpItem(); m && !deleted())
        m->selectItemWithTitle(title, andOutput);
}

void PopUpButtonUIObjectControl::selectItem(const std::shared_ptr<PLMenuItemRep>& item, bool andOutput)
{
    if (const auto m = popUpItem(); m && !deleted())
        m->selectItem(item, andOutput);
}

QString PopUpButtonUIObjectControl::titleOfSelectedItem() const
{
    const auto m = popUpItem();
    return m && !deleted() ? m->titleOfSelectedItem() : QString();
}

std::shared_ptr<PLMenuItemRep> PopUpButtonUIObjectControl::selectedItem() const
{
    const auto m = popUpItem();
    return m && !deleted() ? m->selectedItem() : nullptr;
}

QString PopUpButtonUIObjectControl::lastSelectedItemName() const
{
    const auto m = popUpItem();
    return m && !deleted() ? m->lastSelectedItemName() : QString();
}

void PopUpButtonUIObjectControl::resetToDefault(bool andOutput)
{
    if (const auto m = popUpItem(); m && !deleted())
        m->resetToDefault(andOutput);
}

void PopUpButtonUIObjectControl::copyTheme()
{
    theme_.copy();
}

// Called on the render thread while drawing and on main by the size hints, so what it reads must
// be usable from both.
QVariantMap PopUpButtonUIObjectControl::colorLeaf(const std::shared_ptr<PLUIObjectProtocol>& item) const
{
    return theme_.colorLeaf(item);
}

// A null image brings back the drawn disc and triangle. The lock is released before the render
// request, so the request does not run with stateLock_ held.
void PopUpButtonUIObjectControl::setCustomArrowImage(const QImage& image)
{
    if (deleted())
        return;
    {
        std::lock_guard<std::mutex> lock(stateLock_);
        customArrow_ = image;
    }
    setNeedsRender(true);
}

// Returns a copy that shares its pixels with the member, so it is cheap, and a later
// setCustomArrowImage does not alter an image already being drawn.
QImage PopUpButtonUIObjectControl::customArrowImage() const
{
    std::lock_guard<std::mutex> lock(stateLock_);
    return customArrow_;
}

namespace {
constexpr int kPopUpHeight = 20;
}

// Measures every entry as well as the display string, so choosing a longer entry does not call for
// a wider button. The result is at least 40 by 20: a measured 33 by 16 becomes 40 by 20.
QSize PopUpButtonUIObjectControl::sizeHint() const
{
    const auto item = popUpItem();
    QStringList titles = item ? item->leafTitles() : QStringList();
    if (item)
        titles.append(item->displayString());
    const QVariantMap attribs = ButtonLook::stateColors(colorLeaf(item), false, false).fontAttribs;
    const QSize s = ButtonLook::titledSize(titles, attribs, PopUpLook::widthBesideTitle(kPopUpHeight));
    return QSize(std::max(40, s.width()), std::max(kPopUpHeight, s.height()));
}

// Counts the current display string alone, so a layout may squeeze the button below the width of
// its longest entry.
QSize PopUpButtonUIObjectControl::minimumSizeHint() const
{
    const auto item = popUpItem();
    const QVariantMap attribs = ButtonLook::stateColors(colorLeaf(item), false, false).fontAttribs;
    const QSize s = ButtonLook::titledSize({item ? item->displayString() : QString()}, attribs,
                                           PopUpLook::widthBesideTitle(kPopUpHeight));
    return QSize(std::max(30, s.width()), std::max(kPopUpHeight, s.height()));
}

QList<ShownTextEntry> PopUpButtonUIObjectControl::shownTexts() const
{
    const auto item = popUpItem();
    if (deleted() || !item)
        return {};
    const QVariantMap attribs = ButtonLook::stateColors(colorLeaf(item), false, false).fontAttribs;
    // Matches the draw coordinates of vertical mode: a widget 20 wide and 100 high is measured as
    // 100 by 20.
    const QSizeF size = vertFlag() ? QSizeF(height(), width()) : QSizeF(width(), height());
    const QRectF room = PopUpLook::titleRect(QRectF(QPointF(), size), !customArrowImage().isNull());
    ShownTextEntry e;
    e.text = item->displayString();
    e.shown = ButtonLook::shownTitle(e.text, attribs, room.width() + 2 * ButtonLook::kTitleInset);
    // The title room is in draw coordinates, which do not fit the widget when turned, so a
    // vertical button reports its whole rectangle.
    e.rect = vertFlag() ? rect() : room.toAlignedRect();
    e.fits = e.shown == e.text;
    e.turned = vertFlag();
    return {e};
}

void PopUpButtonUIObjectControl::itemDidChange()
{
    if (const auto item = popUpItem()) {
        QStringList titles = item->leafTitles();
        titles.append(item->displayString());
        // A new layout is requested when the texts differ from those last sized, so other item
        // changes do not disturb the surrounding layout.
        if (titles != sizedTitles_) {
            sizedTitles_ = titles;
            updateGeometry();
        }
    }
    copyTheme();
    // A new display string shows the transition colours once (not the first one seen).
    const auto item = popUpItem();
    const QString shown = item ? item->displayString() : QString();
    // Going from "A" to "B" flashes. The first string after binding does not, and since a missing
    // item resets displayStringSeen_, neither does the first string of the next item.
    const bool changed = displayStringSeen_ && item && shown != lastDisplayString_;
    lastDisplayString_ = shown;
    displayStringSeen_ = item != nullptr;
    if (changed)
        setNeedsExtraRedraw();
    PLUIObjectControl::itemDidChange();
}

void PopUpButtonUIObjectControl::drawBgSprite(PLSprite& sprite, QPainter& painter)
{
    const auto item = popUpItem();
    if (deleted() || !item)
        return;
    // Everything the painting needs is copied from the item, the theme and the lock-guarded arrow,
    // because this runs on the render thread and may not query the widget.
    PopUpLook::Background bg;
    bg.rect = sprite.rect();
    bg.leaf = colorLeaf(item);
    bg.flash = needsExtraRedraw();
    bg.displayString = item->displayString();
    bg.customArrow = customArrowImage();
    PopUpLook::drawBackground(painter, bg);
    // Painted last so that it covers the finished button, title and arrow included.
    if (!preventClickInspect() && PLHardwareLearn::hardwareLearnFlag())
        ButtonLook::drawLearnVeil(painter, bg.rect, PLHardwareLearn::hlmColor());
}

void PopUpButtonUIObjectControl::drawPresetSprite(PLSprite& sprite, QPainter& painter)
{
    const auto item = myUIObject();
    if (!deleted() && item)
        ButtonLook::drawItemPresetSprite(item, sprite, painter, colorLeaf(item));
}

void PopUpButtonUIObjectControl::showEvent(QShowEvent* event)
{
    // The base goes first to refresh the visibility mirrors, so an item that asks viewIsVisible
    // from viewBecameVisible gets the new state.
    PLUIObjectControl::showEvent(event);
    if (const auto item = popUpItem(); item && !deleted())
        item->viewBecameVisible();
}

void PopUpButtonUIObjectControl::mousePressEvent(QMouseEvent* event)
{
    handlePress(event);
}

void PopUpButtonUIObjectControl::handlePress(QMouseEvent* event)
{
    // A shift-click only changes inspection; the menu stays shut.
    if (ButtonLikePress::begins(*this, event))
        PLUIObjectControl::mousePressEvent(event);
}

void PopUpButtonUIObjectControl::actionBgSprite(PLSprite& sprite)
{
    _bgAction(sprite.lastActionType());
}

void PopUpButtonUIObjectControl::actionPresetSprite(PLSprite& sprite)
{
    const auto item = popUpItem();
    if (deleted() || !item || !item->enabled())
        return;
    PLUIObjectControl::actionPresetSprite(sprite);
    bool ok = false;
    // A sprite without a numeric preset index is reported as -1, since 0 is a valid preset.
    const qint64 index = sprite.userInfo().toLongLong(&ok);
    if (sprite.lastActionType() == PLSprite::ActionMouseDown)
        ButtonLikePress::hardwareLearnShowTab(*this, QStringLiteral("Presets"), ok ? index : -1);
}

void PopUpButtonUIObjectControl::_bgAction(int type)
{
    const auto item = popUpItem();
    if (deleted() || !item || !item->enabled())
        return;
    // Actions common to button-like controls are dealt with first; a true result means the press
    // is used up and the menu must not open.
    if (press_.sharedAction(*this, *item, type))
        return;
    switch (type) {
    case PLSprite::ActionMouseDown:
        // Drops a pending transition flash, so the button shows its normal colours while the menu
        // is open.
        setNeedsExtraRedraw(false);
        showMenuFromPress();
        return;
    default:
        setSpritesNeedUpdate();
        return;
    }
}

void PopUpButtonUIObjectControl::showMenuFromPress()
{
    // Holds back presses only; a direct call of showMenu still opens the menu in the same turn.
    if (!closedThisTurn_)
        showMenu();
}

void PopUpButtonUIObjectControl::showMenu()
{
    auto m = popUpItem();
    // A closed menu that is yet to go does not keep a new one from opening.
    if (deleted() || !m || (shownMenu_ && shownMenu_->isVisible()) || !m->enabled())
        return;
    QMenu* menu = createMenuToShow(*m);
    if (!menu)
        return;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The menu's entries would deliver their choice to the pop-up themselves as well; a choice
    // goes through _menuActionChosen alone, or it is made twice.
    MirxMenuAdditions::hierNullifyTargetsAndActions(menu);
    const qint64 selected = m->indexOfSelectedItem();
    qint64 leaf = 0;
    // Separators use up a number too: for "A", a separator and "B" the indexes are 0, 1 and 2, so
    // choosing "B" selects item 2. The current entry gets a tick unless it is a separator.
    MirxMenuAdditions::forEachLeaf(menu, [&](QAction* a) {
        a->setProperty(kLeafIndexProperty, leaf);
        if (leaf == selected && !a->isSeparator()) {
            a->setCheckable(true);
            a->setChecked(true);
        }
        ++leaf;
    });
    // Must follow the numbering above, or the extra entries would receive leaf indexes and be
    // taken for the item's own.
    _appendExtraItems(*m, menu);
    // One connection for the whole menu: it also hears submenus and the entries a search field
    // puts into the menu while it is open.
    QObject::connect(menu, &QMenu::triggered, this, [this](QAction* a) { _menuActionChosen(a); });
    // A hidden menu never shows again, however it was hidden; it stays the tracked one until it
    // goes (its choice is still being handled). The press that closed it, replayed to this
    // control by Qt, must not open it again at once.
    QObject::connect(menu, &QMenu::aboutToHide, this, [this, menu] {
        // Deferred deletion keeps the actions alive for the triggered signal, which can arrive
        // after the menu has hidden.
        menu->deleteLater();
        closedThisTurn_ = true;
        // A zero timer fires once control is back in the event loop, after the replayed press.
        // With this as its context it is dropped if the control is destroyed first.
        QTimer::singleShot(0, this, [this] { closedThisTurn_ = false; });
    });
    shownMenu_ = menu;
    // popup returns at once, so the choice arrives later through the triggered connection.
    menu->popup(mapToGlobal(QPoint(0, height())));
}

// Below the entries, with no leaf index; their targets and actions are cleared too, so that a
// choice reaches the item's action once, from _menuActionChosen.
void PopUpButtonUIObjectControl::_appendExtraItems(const PopUpButtonUIObjectProtocol& item, QMenu* menu)
{
    // Kept in a member because a choice is matched to its model item long after this call has
    // returned.
    shownExtraItems_ = item.shownMenuExtraItems();
    if (!shownExtraItems_ || shownExtraItems_->numberOfItems() == 0)
        return;
    QMenu* extra = ControlsSeams::menuFromMenuRep(*shownExtraItems_).value_or(nullptr);
    if (!extra)
        return;
    MirxMenuAdditions::hierNullifyTargetsAndActions(extra);
    MirxMenuAdditions::forEachLeaf(extra, [](QAction* a) { a->setProperty(kExtraItemProperty, true); });
    // actions() returns a copy of the list, so removing entries inside the loop is fine. Actions
    // and submenus are given the new menu as parent because deleting the temporary one would
    // destroy its remaining children. The window flags are passed along since a plain setParent
    // clears them and would turn the submenu into an embedded widget.
    for (QAction* a : extra->actions()) {
        extra->removeAction(a);
        a->setParent(menu);
        if (QMenu* sub = a->menu())
            sub->setParent(menu, sub->windowFlags());
        menu->addAction(a);
    }
    delete extra;
}

// Handles three cases: an extra entry runs its own action, a numbered entry is selected by index,
// and an entry without a number is looked up in the model.
void PopUpButtonUIObjectControl::_menuActionChosen(QAction* action)
{
    if (!action || action->isSeparator() || action->menu())
        return;
    if (action->property(kExtraItemProperty).toBool()) {
        // Looked up before close() sets off the menu's deletion; from then on the shared pointer
        // is enough.
        const auto chosen = PLMenuItemRep::systemItemModel(action);
        if (shownMenu_)
            shownMenu_->close();
        // A missing or disabled model item leaves the function empty, so the menu closes and
        // nothing runs.
        if (const PLMenuAction run = chosen && chosen->enabled() ? chosen->action() : PLMenuAction())
            run(chosen->target(), PLMenuSender{nullptr, chosen});
        return;
    }
    bool ok = false;
    // An action without the property converts to 0 with ok false. Test ok before using the index,
    // or such an entry would select the first item.
    const qint64 index = action->property(kLeafIndexProperty).toLongLong(&ok);
    // An entry added while the menu was open (a search result) has no leaf index: it stands for
    // the model item it was made from, or for the pop-up's item with its represented object.
    std::shared_ptr<PLMenuItemRep> chosen;
    const auto m = popUpItem();
    if (!ok && m)
        if (const auto rep = m->buttonMenuRep()) {
            chosen = PLMenuItemRep::systemItemModel(action);
            // A model item from outside the pop-up's current menu is rejected, and the represented
            // object is tried instead.
            if (chosen && !rep->hierContainsItem(chosen))
                chosen = nullptr;
            if (!chosen && action->data().isValid())
                chosen = rep->hierItemWithRepresentedObject(action->data());
        }
    // The search field's own entry, or an entry that stands for nothing here: the menu stays open.
    if (!ok && !chosen)
        return;
    // Closes the menu before the selection sends its output. What follows uses the index and the
    // model item, not the action.
    if (shownMenu_)
        shownMenu_->close();
    if (!m)
        return;
    if (ok)
        m->selectItemAtIndex(index, true);
    else if (chosen)
        m->selectItem(chosen, true);
}
