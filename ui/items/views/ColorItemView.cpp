/*
 * Draws the colour items into images away from the widgets and lets the widgets paint the finished
 * image. Each view registers a slot in the list of its kind; renderAll() walks a copy of that
 * list, has each view redraw its back image if something changed, swaps it to the front and posts
 * an update to the main thread. The slot's lock keeps a view from being torn down in the middle of
 * a render, and a separate lock guards the front image. Drags and the context menu are passed on
 * to the item.
 */
#include "ui/items/views/ColorItemView.h"

#include "platform/foundation/MainThread.h"
#include "platform/osc/OSCAddressSpace.h"
#include "app/services/ApplicationSeams.h"
#include "ui/builder/ColorItemViewSeams.h"
#include "ui/items/colour/ColorUI.h"
#include "ui/items/colour/ColorWheel.h"
#include "ui/items/colour/PLStandAloneItem.h"
#include "ui/items/views/ColorUIView.h"
#include "ui/items/views/ColorWheelView.h"
#include "ui/items/views/ColorItemInsp.h"
#include "ui/workspace/InspChainManager.h"
#include "ui/workspace/OSCAddressSpaceMenu.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPointer>

#include <array>

namespace {

// The entries are shared, so a slot copied out by renderAll() stays valid after its view has left
// the list.
struct RenderList {
    std::mutex lock;   // leaf: entries
    QList<std::shared_ptr<ColorItemView::Slot>> entries;
};

RenderList& listFor(ColorItemView::Kind kind)
{
    static std::array<RenderList, 2> lists;
    return lists[kind == ColorItemView::Kind::ColorUI ? 0 : 1];
}

// A missing mime object or format gives an empty array, so both payloads can be passed on without
// a check.
QByteArray payloadOf(const QMimeData* mime, const QString& type)
{
    return mime && mime->hasFormat(type) ? mime->data(type) : QByteArray();
}

} // namespace

void setUpColorItemViews()
{
    // The inspectors are registered on the first call only; the seams below are set again on each
    // call.
    static const bool registered = [] {
        InspectorChainManager::registerInspectorObject(std::make_shared<ColorUIInspector>());
        InspectorChainManager::registerInspectorObject(std::make_shared<ColorWheelInspector>());
        return true;
    }();
    (void)registered;
    ApplicationSeams::uninspectAll.set(QString::fromLatin1(ColorUI::kClassName), [] { PLStandAloneKindInsp<ColorUI>::uninspectAll(); });
    ApplicationSeams::uninspectAll.set(QString::fromLatin1(ColorWheel::kClassName),
                                       [] { PLStandAloneKindInsp<ColorWheel>::uninspectAll(); });
    ColorItemViewSeams::makeColorUIView.set(
        [](const std::shared_ptr<ColorUI>& item, QWidget* parent) -> QWidget* { return new ColorUIView(item, parent); });
    ColorItemViewSeams::makeColorWheelView.set(
        [](const std::shared_ptr<ColorWheel>& wheel, QWidget* parent) -> QWidget* { return new ColorWheelView(wheel, parent); });
}

ColorItemView::ColorItemView(std::shared_ptr<PLStandAloneItem> item, Kind kind, QWidget* parent)
    : NSViewExternalRender(parent), item_(std::move(item)), kind_(kind), slot_(std::make_shared<Slot>())
{
    slot_->view = this;
    setAcceptDrops(true);
    RenderList& list = listFor(kind_);
    std::lock_guard g(list.lock);
    list.entries.append(slot_);
}

// A view destroyed without an earlier teardown gets it here, so its slot does not keep a pointer
// to it.
ColorItemView::~ColorItemView()
{
    if (!deleted())
        ColorItemView::prepareToBeDeleted();
}

void ColorItemView::prepareToBeDeleted()
{
    {
        // Waits for a render of this view in flight.
        std::lock_guard g(slot_->lock);
        // Cleared before the slot leaves the list: a renderAll() that already copied the list
        // finds null here and skips the view.
        slot_->view = nullptr;
    }
    {
        RenderList& list = listFor(kind_);
        std::lock_guard g(list.lock);
        list.entries.removeAll(slot_);
    }
    if (item_)
        item_->setHasVisibleView(false);
    NSViewExternalRender::prepareToBeDeleted();
}

int ColorItemView::liveViewCount(Kind kind)
{
    RenderList& list = listFor(kind);
    std::lock_guard g(list.lock);
    return int(list.entries.size());
}

// ---- rendering

void ColorItemView::renderAll(Kind kind)
{
    // Copied so that the list lock is not held while drawing, and views can come and go during a
    // pass.
    QList<std::shared_ptr<Slot>> entries;
    {
        RenderList& list = listFor(kind);
        std::lock_guard g(list.lock);
        entries = list.entries;
    }
    for (const auto& slot : entries) {
        QPointer<ColorItemView> rendered;
        {
            // Held for the whole drawing; prepareToBeDeleted() waits on the same lock.
            std::lock_guard g(slot->lock);
            if (slot->view && slot->view->renderIfNeeded())
                rendered = slot->view;
        }
        if (rendered)
            runOnMain([rendered] {
                // The view may go between the post and this call. The QPointer is then null, and a
                // view torn down but not yet destroyed is caught by deleted().
                if (rendered && !rendered->deleted())
                    rendered->update();
            });
    }
}

bool ColorItemView::renderIfNeeded()
{
    if (deleted() || !item_)
        return false;
    // The item's size rounded to whole pixels, not the widget's: 99.6 by 40.2 gives 100 by 40. A
    // side that rounds to 0 makes the size empty, and nothing is drawn.
    const QSize size = localCopies()->values().bounds.size().toSize();
    if (size.isEmpty())
        return false;
    // Read before drawing, so a change made during the drawing leaves a newer generation behind
    // and the next pass draws again.
    const quint64 generation = itemRenderGeneration();
    if (generation == drawnGeneration_ && size == drawnSize_ && !needsRender())
        return false;
    // Cleared before drawing for the same reason: a request that comes in meanwhile stays up for
    // the next pass.
    setNeedsRender(false);
    if (back_.size() != size)
        back_ = QImage(size, QImage::Format_ARGB32_Premultiplied);
    // After the swap this image holds an older picture, which has to be wiped first. If a painter
    // still shares it, QImage detaches here and the painter's copy stays intact.
    back_.fill(Qt::transparent);
    {
        QPainter p(&back_);
        // Puts the origin at the bottom left with y upwards, as the item counts it: at height 100
        // a point at y 10 lands on row 90 from the top.
        p.translate(0, size.height());
        p.scale(1, -1);
        drawPicture(p, QSizeF(size));
    }
    drawnGeneration_ = generation;
    drawnSize_ = size;
    // Taken only for the swap, so painting does not wait for a drawing in progress.
    std::lock_guard g(imageLock_);
    std::swap(back_, front_);
    return true;
}

QImage ColorItemView::renderedImage() const
{
    std::lock_guard g(imageLock_);
    return front_;
}

void ColorItemView::drawFrameAndHighlight(QPainter& painter, const QSizeF& size, const PLStandAloneItem& item,
                                          const std::optional<QColor>& frame)
{
    const QRectF bounds(QPointF(0, 0), size);
    if (frame) {
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setPen(QPen(*frame, 1.0));
        painter.setBrush(Qt::NoBrush);
        // The half-pixel inset centres the 1-wide pen on the edge pixels: a size of 100 by 50 is
        // outlined from 0.5 to 99.5 and from 0.5 to 49.5, and no part of the line falls outside.
        painter.drawRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5));
    }
    const auto drop = item.dropHighlight();
    if (drop != PLStandAloneItem::DropKind::None) {
        // Plus adds the channels, so the picture shows through: an opaque pixel of (100, 50, 0)
        // under red becomes (255, 50, 0). The mode is set back for whatever is drawn next.
        painter.setCompositionMode(QPainter::CompositionMode_Plus);
        painter.fillRect(bounds, drop == PLStandAloneItem::DropKind::DataSource ? QColor(Qt::red) : QColor(Qt::green));
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
}

void ColorItemView::paintEvent(QPaintEvent*)
{
    reportVisibility();
    const QImage image = renderedImage();
    if (image.isNull()) {
        // Not rendered yet: the next pass draws it.
        setNeedsRender(true);
        return;
    }
    QPainter p(this);
    // Stretched to the widget, so an image of another size still fills it until the next render.
    p.drawImage(QRectF(rect()), image);
}

// ---- geometry and visibility

QPointF ColorItemView::toItemPoint(const QPointF& widgetPoint) const
{
    // Undoes the flip made when rendering: in a widget 100 high, y 30 from the top becomes 70 from
    // the bottom.
    return {widgetPoint.x(), height() - widgetPoint.y()};
}

void ColorItemView::reportVisibility()
{
    if (item_ && !deleted())
        item_->setHasVisibleView(isVisible() && hasVisibleView());
}

void ColorItemView::resizeEvent(QResizeEvent* event)
{
    NSViewExternalRender::resizeEvent(event);
    setNeedsRender(true);
    reportVisibility();
}

void ColorItemView::showEvent(QShowEvent* event)
{
    NSViewExternalRender::showEvent(event);
    reportVisibility();
}

void ColorItemView::hideEvent(QHideEvent* event)
{
    NSViewExternalRender::hideEvent(event);
    // Reported directly as false, without asking isVisible() and hasVisibleView() as
    // reportVisibility() does.
    if (item_)
        item_->setHasVisibleView(false);
}

// ---- drags

void ColorItemView::dragEnterEvent(QDragEnterEvent* event)
{
    const QMimeData* mime = event->mimeData();
    // The item decides from the payloads; an event that is ignored here lets the drag pass this
    // view by.
    const bool taken = item_ && !deleted()
                       && item_->dropEntered(payloadOf(mime, PLStandAloneItem::kDataSourceDragType),
                                             payloadOf(mime, PLStandAloneItem::kOSCSendDragValueType))
                              != PLStandAloneItem::DropKind::None;
    if (taken) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void ColorItemView::dragMoveEvent(QDragMoveEvent* event)
{
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void ColorItemView::dragLeaveEvent(QDragLeaveEvent*)
{
    if (item_)
        item_->dropExited();
}

void ColorItemView::dropEvent(QDropEvent* event)
{
    if (item_ && !deleted()) {
        const QMimeData* mime = event->mimeData();
        item_->dropConcluded(payloadOf(mime, PLStandAloneItem::kDataSourceDragType),
                             payloadOf(mime, PLStandAloneItem::kOSCSendDragValueType));
        event->setDropAction(Qt::CopyAction);
        event->accept();
    }
    // Qt sends no leave event after a drop, so the drag's end is reported here, after the item has
    // taken the payloads.
    if (item_)
        item_->dropExited();
}

// ---- context menu

QMenu* ColorItemView::makeContextualMenu()
{
    // Menus are widgets and need a QApplication; under a plain core application there is none to
    // make.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()) || !item_)
        return nullptr;
    // The menu's actions hold the item weakly, so an open menu neither keeps it alive nor calls
    // into one that is gone.
    const std::weak_ptr<PLStandAloneItem> weak = item_;
    QMenu* menu = OSCAddressSpaceMenu::makeMenuForNode(OSCAddressSpace::mainAddressSpace(), QList<int>{4}, nullptr,
                                                       [weak](QAction* chosen) {
                                                           const QVariant address = chosen->data();
                                                           if (auto item = weak.lock())
                                                               item->oscNodeChosen(address.typeId() == QMetaType::QString
                                                                                       ? address.toString()
                                                                                       : QString());
                                                       });
    if (!menu)
        menu = new QMenu;
    // Null when the menu is empty, and insertAction() then appends. Both insertions go before this
    // same action, so the order is the disable entry, the separator, then the address entries.
    QAction* first = menu->actions().value(0);
    QAction* disable = new QAction(QStringLiteral("Disable Data Sources"), menu);
    QObject::connect(disable, &QAction::triggered, menu, [weak] {
        if (auto item = weak.lock())
            item->disableItemChosen();
    });
    menu->insertAction(first, disable);
    QAction* separator = new QAction(menu);
    separator->setSeparator(true);
    menu->insertAction(first, separator);
    return menu;
}

void ColorItemView::popUpContextualMenu(const QPoint& globalPos)
{
    if (deleted())
        return;
    if (QMenu* menu = makeContextualMenu()) {
        // popup() returns at once, so the menu has to delete itself when it closes.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(globalPos);
    }
}
