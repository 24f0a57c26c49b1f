/*
 * Shows one outline row's name and buttons, and turns clicks and typing into outline selection,
 * renames and menus. setOutlineView binds the cell to a row, and may be called again to rebind it;
 * reloadData then fills in the name and the menu button. The flag editing_ governs the name field:
 * beginEditing sets it, _endEditing clears it before anything else, and whichever of Return, focus
 * loss or Escape comes first ends the edit while later signals find the flag clear. Mouse events
 * the buttons do not take are passed to the outline's viewport. Colours are applied lazily, on a
 * redraw notification or at the next paint while needsColors_ is set.
 */
#include "render/layers/panels/ProjLayersTableCellView.h"

#include "app/canvas/Canvas.h"
#include "control/routing/PLTapSend.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "render/layers/Layer.h"
#include "render/layers/LayerFXController.h"
#include "render/layers/LayerGroupController.h"
#include "render/layers/ProjLayers.h"
#include "render/layers/panels/ProjLayersOutlineModel.h"
#include "render/layers/panels/ProjLayersView.h"
#include "ui/controls/additions/ImageAdditions.h"
#include "ui/controls/additions/StringAdditions.h"
#include "ui/controls/models/RedrawNotifications.h"
#include "ui/controls/theme/FormatSupplier.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCursor>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace {

// The untinted button images: black shapes on clear, tinted at theme time.
QImage showLayerImage()
{
    QImage image(12, 12, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath arrow;
    arrow.moveTo(3, 2);
    arrow.lineTo(10, 6);
    arrow.lineTo(3, 10);
    arrow.closeSubpath();
    p.fillPath(arrow, Qt::black);
    return image;
}

QImage burgerMenuImage()
{
    QImage image(12, 12, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    // Three bars two pixels high on rows 2-3, 5-6 and 8-9, which leaves one clear row between them
    // and two above and below.
    for (int y : {2, 5, 8})
        p.fillRect(QRect(1, y, 10, 2), Qt::black);
    return image;
}

QToolButton* makeButton(QWidget* parent, const QImage& image)
{
    auto* b = new QToolButton(parent);
    b->setAutoRaise(true);
    // Without focus, a click on a button does not take the keyboard from a name being typed, which
    // would end the edit.
    b->setFocusPolicy(Qt::NoFocus);
    b->setIcon(QIcon(QPixmap::fromImage(image)));
    b->setIconSize(QSize(12, 12));
    b->setFixedSize(16, 16);
    return b;
}

} // namespace

ProjLayersTableCellView::ProjLayersTableCellView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QString::fromLatin1(kIdentifier));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 2, 0);
    row->setSpacing(2);
    origShowLayerButtonImage_ = showLayerImage();
    origBurgerMenuButtonImage_ = burgerMenuImage();
    showLayerButton_ = makeButton(this, origShowLayerButtonImage_);
    burgerMenuButton_ = makeButton(this, origBurgerMenuButtonImage_);
    // Stays hidden until _syncMenuButton finds the row selected. The explicit hide also sets the
    // isHidden flag that method compares against.
    burgerMenuButton_->setVisible(false);
    burgerMenuButton_->setEnabled(false);
    textField_ = new QLineEdit(this);
    textField_->setFrame(false);
    // At rest the field is only a label: read-only, without focus and transparent to the mouse, so
    // presses land on the cell, which forwards them. beginEditing reverses these settings and
    // _endEditing restores them.
    textField_->setReadOnly(true);
    textField_->setFocusPolicy(Qt::NoFocus);
    textField_->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    textField_->setStyleSheet(QStringLiteral("background: transparent;"));
    // The filter catches Escape and focus loss, which the cell has to see before the field does.
    textField_->installEventFilter(this);
    row->addWidget(showLayerButton_);
    row->addWidget(textField_, 1);
    row->addWidget(burgerMenuButton_);

    connect(showLayerButton_, &QToolButton::clicked, this, [this] { clickedShowLayer(); });
    connect(burgerMenuButton_, &QToolButton::clicked, this, [this] { clickedBurgerMenu(); });
    connect(textField_, &QLineEdit::editingFinished, this, [this] { textFieldUsed(); });

    // The callback holds the cell through a QPointer, so a notification delivered after the cell
    // has gone does nothing.
    redrawObserver_ = PLObserverToken(NotificationCenter::defaultCenter().addMainThreadObserver(
        QString::fromLatin1(RedrawNotifications::kLabels), nullptr,
        [self = QPointer<ProjLayersTableCellView>(this)](const PLNotification&) {
            if (self)
                self->redrawNotification();
        }));
}

ProjLayersTableCellView::~ProjLayersTableCellView()
{
    // Cut before the members are destroyed; Qt would drop the connection by itself only in the
    // QObject destructor, which runs after them.
    disconnect(selectionConnection_);
}

void ProjLayersTableCellView::setOutlineView(QAbstractItemView* outline, const std::shared_ptr<LayerTreeItem>& repObj)
{
    // A cell given a new outline must stop hearing the old one's selection first. Disconnecting an
    // empty connection, as on the first call, has no effect.
    disconnect(selectionConnection_);
    tableView_ = outline;
    repObj_ = repObj;
    if (outline && outline->selectionModel())
        selectionConnection_ = connect(outline->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                                       [this] { outlineViewSelectionChanged(); });
    reloadData();
}

void ProjLayersTableCellView::reloadData()
{
    if (!isMainThread()) {
        // The queued call has the cell as its context, so Qt drops it if the cell is destroyed
        // before it runs.
        QMetaObject::invokeMethod(this, [this] { reloadData(); }, Qt::QueuedConnection);
        return;
    }
    const auto item = repObj();
    // Stays as it is when the item has gone or is neither a layer nor the canvas.
    QString name = QStringLiteral("???");
    if (item && item->isALayer())
        name = item->layerName();
    else if (item && item->isCanvas())
        name = Canvas::canvasName();
    // Text being typed is never overwritten. Outside an edit, this is also what puts the real name
    // back after a refused one.
    if (!editing_ && textField_->text() != name)
        textField_->setText(name);
    _syncMenuButton();
}

void ProjLayersTableCellView::beginEditing()
{
    const auto item = repObj();
    if (!item || !item->isALayer() || editing_)
        return;
    editing_ = true;
    textField_->setReadOnly(false);
    textField_->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    textField_->setFocusPolicy(Qt::StrongFocus);
    textField_->setFocus(Qt::MouseFocusReason);
    textField_->selectAll();
}

void ProjLayersTableCellView::_endEditing()
{
    // Must come first: moving the focus below sends the field a FocusOut, and with the flag still
    // set eventFilter would call textFieldUsed, turning an abort into a rename.
    editing_ = false;
    textField_->setReadOnly(true);
    textField_->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    textField_->setFocusPolicy(Qt::NoFocus);
    textField_->deselect();
    // Focus goes back to the outline only if the field still has it; when the user has already
    // clicked elsewhere, it is not pulled back.
    if (textField_->hasFocus() && tableView_)
        tableView_->setFocus();
}

void ProjLayersTableCellView::abortEditing()
{
    if (!editing_)
        return;
    _endEditing();
    // With editing_ now false, this replaces the typed text with the item's real name.
    reloadData();
    if (const auto ended = editingEnded_)
        ended();
}

bool ProjLayersTableCellView::nameIsAllowed(const QString& name)
{
    // A layer's own current name fails as well, since findLayerNamed finds that very layer; ending
    // an edit without a change therefore renames nothing. Without a main canvas the last check is
    // skipped.
    if (name.isEmpty() || collidesWithDedicatedDS(name) || name.contains(QLatin1Char('/')))
        return false;
    if (PLTapSend::findTapNamed(name))
        return false;
    Canvas* canvas = Canvas::mainCanvas();
    return !(canvas && canvas->findLayerNamed(name));
}

// One edit can end here twice, through editingFinished and through FocusOut. The first call clears
// editing_, so the second returns at the guard and neither the rename nor the handler runs again.
void ProjLayersTableCellView::textFieldUsed()
{
    if (!editing_)
        return;
    _endEditing();
    const QString name = textField_->text();
    const auto item = repObj();
    const auto ended = editingEnded_;   // the rename may reload the outline and delete this cell
    if (item && !item->isCanvas() && item->isALayer() && nameIsAllowed(name))
        if (const auto list = ProjLayers::mainInstance())
            list->renameLayerFrom(item->layerName(), name, QStringLiteral("Rename Layer"));
    // A refused name stays in the field until the row next reloads.
    if (ended)
        ended();
}

void ProjLayersTableCellView::clickedShowLayer()
{
    const auto item = repObj();
    if (const auto layer = std::dynamic_pointer_cast<Layer>(item)) {
        layer->setNeedsFlashRedraw();
        return;
    }
    Canvas* canvas = Canvas::mainCanvas();
    if (!item || !item->isCanvas() || !canvas)
        return;
    // A controller that is absent or not a LayerTabController becomes null here and is skipped in
    // both loops. Both tabs are selected before either window is redrawn.
    const std::shared_ptr<LayerTabController> tabs[] = {
        std::dynamic_pointer_cast<LayerTabController>(canvas->groupController()),
        std::dynamic_pointer_cast<LayerTabController>(canvas->fxController())};
    for (const auto& tab : tabs)
        if (tab)
            tab->selectMyWindowTab();
    for (const auto& tab : tabs)
        if (tab)
            tab->redrawTabWindow();
}

void ProjLayersTableCellView::clickedBurgerMenu()
{
    // The layer menu of the list view this cell sits in.
    QMenu* menu = nullptr;
    // Climbs through the parents, because the cell sits some levels below the list view, and stops
    // at the first one that offers a menu.
    for (QWidget* w = parentWidget(); w && !menu; w = w->parentWidget())
        if (auto* view = dynamic_cast<ProjLayersView*>(w))
            menu = view->layerMenu();
    if (menu)
        menu->popup(burgerMenuButton_->mapToGlobal(QPoint(0, burgerMenuButton_->height())));
}

// Sets found to false when the row cannot be looked up (no outline, no item, not in the model), so
// that the caller can tell this from a row that is there but not selected.
bool ProjLayersTableCellView::_rowSelected(bool* found) const
{
    *found = false;
    const auto item = repObj();
    const auto* model = tableView_ ? dynamic_cast<const ProjLayersOutlineModel*>(tableView_->model()) : nullptr;
    const QModelIndex index = model && item ? model->indexForItem(item.get()) : QModelIndex();
    if (!index.isValid() || !tableView_->selectionModel())
        return false;
    *found = true;
    return tableView_->selectionModel()->isRowSelected(index.row(), index.parent());
}

void ProjLayersTableCellView::_syncMenuButton()
{
    bool found = false;
    const bool selected = _rowSelected(&found);
    if (!found)
        return;
    // Acts only on a mismatch: hidden and selected shows the button, shown and unselected hides
    // it. isHidden reads the button's own flag, so a cell inside a hidden parent still compares
    // correctly.
    if (burgerMenuButton_->isHidden() == selected) {
        burgerMenuButton_->setHidden(!selected);
        burgerMenuButton_->setEnabled(selected);
    }
}

void ProjLayersTableCellView::outlineViewSelectionChanged()
{
    _syncMenuButton();
}

void ProjLayersTableCellView::redrawNotification()
{
    // Set before the supplier is looked up: if none is found yet, the early return leaves it set
    // and the next paint tries again.
    needsColors_ = true;
    FormatSupplier* supplier = nearestFormatSupplier(this);
    if (!supplier)
        return;
    if (!supplier->textLabelAttribs().isEmpty()) {
        const QVariant color = supplier->tableAttribs().value(QStringLiteral("textAttribs")).toMap().value(QStringLiteral("NSColor"));
        if (color.canConvert<QColor>() && color.value<QColor>().isValid()) {
            const QColor c = color.value<QColor>();
            showLayerButton_->setIcon(QIcon(QPixmap::fromImage(tintedImageWithColor(origShowLayerButtonImage_, c))));
            burgerMenuButton_->setIcon(QIcon(QPixmap::fromImage(tintedImageWithColor(origBurgerMenuButtonImage_, c))));
            QPalette palette = textField_->palette();
            palette.setColor(QPalette::Text, c);
            textField_->setPalette(palette);
        }
    }
    // Cleared even if the supplier had no usable colour, so painting does not retry each time; the
    // next notification, show or change of parent does.
    needsColors_ = false;
}

void ProjLayersTableCellView::paintEvent(QPaintEvent* event)
{
    if (needsColors_)
        redrawNotification();
    QWidget::paintEvent(event);
}

bool ProjLayersTableCellView::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) {
        // The supplier is looked up starting from this widget, so a new parent can bring other
        // colours.
        needsColors_ = true;
        update();
    }
    return handled;
}

bool ProjLayersTableCellView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == textField_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape) {
            abortEditing();
            return true;
        }
    }
    // Leaving the field counts as accepting the name, as Return does. The event still goes on to
    // the field.
    if (watched == textField_ && event->type() == QEvent::FocusOut && editing_)
        textFieldUsed();
    return QWidget::eventFilter(watched, event);
}

void ProjLayersTableCellView::_forwardToOutline(QMouseEvent* event)
{
    QWidget* viewport = tableView_ ? tableView_->viewport() : nullptr;
    if (!viewport) {
        event->ignore();
        return;
    }
    // The viewport expects positions in its own coordinates, so the global position is mapped into
    // it; the cell's local one would point at the wrong row.
    const QPointF pos = viewport->mapFromGlobal(event->globalPosition());
    QMouseEvent forwarded(event->type(), pos, event->scenePosition(), event->globalPosition(), event->button(),
                          event->buttons(), event->modifiers());
    QCoreApplication::sendEvent(viewport, &forwarded);
    // Accepting stops Qt from also passing the event up to the parents, where the outline could
    // receive it twice.
    event->accept();
}

void ProjLayersTableCellView::mousePressEvent(QMouseEvent* event)
{
    // A double click on the name arrives as two plain presses (the presses handed to the outline
    // keep Qt from pairing them): the cell pairs them itself.
    const bool second = event->button() == Qt::LeftButton && lastPress_.isValid()
                        && lastPress_.elapsed() < QApplication::doubleClickInterval();
    // The outline gets the press before editing starts; if it took the focus afterwards, the field
    // would lose it and the edit would end at once. With an interval of 400 ms, presses at 0 and
    // 300 ms start an edit, and one at 500 ms begins a new pair because the timer was invalidated.
    _forwardToOutline(event);
    if (second) {
        lastPress_.invalidate();
        beginEditing();
    } else if (event->button() == Qt::LeftButton) {
        lastPress_.start();
    }
}

void ProjLayersTableCellView::mouseReleaseEvent(QMouseEvent* event)
{
    _forwardToOutline(event);
}

void ProjLayersTableCellView::mouseMoveEvent(QMouseEvent* event)
{
    _forwardToOutline(event);
}

void ProjLayersTableCellView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt has paired the clicks itself here, so the earlier press must not pair with the next one
    // as well.
    lastPress_.invalidate();
    _forwardToOutline(event);
    beginEditing();
}
