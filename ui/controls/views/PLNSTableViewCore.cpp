#include "ui/controls/views/PLNSTableViewCore.h"

#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLLog.h"
#include "ui/controls/models/RedrawNotifications.h"
#include "ui/controls/models/ThemeColorStore.h"
#include "ui/controls/theme/FocusRing.h"
#include "ui/controls/theme/FormatSupplier.h"
#include "ui/controls/views/ColorTableCornerView.h"
#include "ui/controls/views/ColorTableHeaderView.h"
#include "ui/controls/views/PLNSScrollView.h"
#include "ui/controls/views/PLNSTableColumn.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QFontMetricsF>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMetaMethod>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyleFactory>
#include <QTableView>
#include <QTimer>

#include <cmath>

namespace {

// The grid colour of the view, no row panels of the style (the row views paint the rows) and
// no platform focus frame (the view draws its own rings).
class TableStyle : public QProxyStyle {
public:
    TableStyle() : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {}
    QColor grid;

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget, QStyleHintReturn* ret) const override
    {
        if (hint == SH_Table_GridLineColor && grid.isValid())
            return int(grid.rgba());
        return QProxyStyle::styleHint(hint, option, widget, ret);
    }
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const override
    {
        if (element == PE_PanelItemViewRow || element == PE_FrameFocusRect)
            return;
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
};

// Calls a method on an item delegate when it answers it.
void sendIfAnswered(QObject* cell, const char* signature, QGenericArgument arg)
{
    const int index = cell ? cell->metaObject()->indexOfMethod(signature) : -1;
    if (index >= 0)
        cell->metaObject()->method(index).invoke(cell, Qt::DirectConnection, arg);
}

bool hasValidFont(const QVariant& v)
{
    return v.isValid() && v.canConvert<QFont>();
}

} // namespace

PLNSTableViewCore::PLNSTableViewCore(QAbstractItemView* view, Owner owner) : QObject(view), view_(view), owner_(std::move(owner))
{
    setObjectName(QStringLiteral("PLNSTableViewCore"));
    auto* style = new TableStyle;
    style->setParent(this);
    style_ = style;
    view_->setStyle(style_);
    view_->viewport()->setStyle(style_);
    rowView_.setTableView(view_);
    theming_ = new LazyTheming(view_, {QString::fromLatin1(RedrawNotifications::kTables)},
                               [this](FormatSupplier& s) { applyTheme(s); });
    view_->installEventFilter(this);

    // Focus rings: the table's in a host view above it, the cell's in the table's viewport.
    view_->setAttribute(Qt::WA_MacShowFocusRect, false);
    focusRingLayer_ = MakeFocusRingLayer(false);
    focusRingLayer_->lineWidth = 3;
    if (focusRingLayer_->shadow)
        focusRingLayer_->shadow->lineWidth = 3;
    cellFocusRingLayer_ = MakeFocusRingLayer(true);
    cellFocusRingLayer_->lineWidth = 2;
    if (cellFocusRingLayer_->shadow)
        cellFocusRingLayer_->shadow->lineWidth = 2;
    cellFocusRingLayer_->setParent(view_->viewport());
    cellFocusRingLayer_->show();
    SetFocusRingLayerShown(focusRingLayer_, false);
    SetFocusRingLayerShown(cellFocusRingLayer_, false);
}

PLNSTableViewCore::~PLNSTableViewCore()
{
    delete focusRingLayer_.data();
    delete cellFocusRingLayer_.data();
}

PLNSTableViewCore* PLNSTableViewCore::of(const QWidget* view)
{
    return view ? view->findChild<PLNSTableViewCore*>(QStringLiteral("PLNSTableViewCore"), Qt::FindDirectChildrenOnly) : nullptr;
}

// ---- theme

bool PLNSTableViewCore::needsColors() const
{
    return theming_->needsColors();
}

void PLNSTableViewCore::setNeedsColors()
{
    theming_->setNeedsColors();
}

void PLNSTableViewCore::setCustomRowHeight(int height)
{
    customRowHeight_ = height;
    setNeedsColors();
}

QColor PLNSTableViewCore::blendColorFor(const QColor& text)
{
    if (!text.isValid())
        return {};
    const QColor c = text.toRgb();
    if (c.redF() == 0 && c.greenF() == 0 && c.blueF() == 0)
        return QColor::fromRgbF(1.0f / 255.0f, 0, 0, c.alphaF());
    return c;
}

QColor PLNSTableViewCore::gridColorFor(const QColor& fill, const QColor& blend)
{
    const QColor f = fill.toRgb(), b = blend.toRgb();
    auto fifth = [](float from, float to) { return from + (to - from) / 5.0f; };
    return QColor::fromRgbF(fifth(f.redF(), b.redF()), fifth(f.greenF(), b.greenF()), fifth(f.blueF(), b.blueF()),
                            fifth(f.alphaF(), b.alphaF()));
}

std::pair<int, int> PLNSTableViewCore::rowAndHeaderHeights(double textHeight, int customRowHeight, int customHeaderHeight)
{
    const int row = int(std::trunc(customRowHeight != -1 ? double(customRowHeight) : textHeight));
    const int base = int(std::trunc(customHeaderHeight != -1 ? double(customHeaderHeight) : textHeight));
    return {row, base < 14 ? 18 : base + 1};
}

double PLNSTableViewCore::stringHeight(const QString& text, const QVariantMap& textAttribs)
{
    const QVariant font = textAttribs.value(QLatin1String(ThemeKeys::kFont));
    const QFontMetricsF fm(hasValidFont(font) ? font.value<QFont>() : QApplication::font());
    return std::max(fm.height(), fm.boundingRect(text).height());
}

void PLNSTableViewCore::setGridColor(const QColor& color)
{
    gridColor_ = color;
    static_cast<TableStyle*>(style_)->grid = color;
    if (owner_.header)
        owner_.header->setFrameColor(color);
    if (cornerView_)
        cornerView_->setFrameColor(color);
    view_->viewport()->update();
}

void PLNSTableViewCore::tableRedrawNotification()
{
    prepareTheme();
    theming_->applyTheme();
}

// Steps that need no supplier: the scroll view behind stops drawing, the corner view exists.
void PLNSTableViewCore::prepareTheme()
{
    for (QWidget* w = view_->parentWidget(); w; w = w->parentWidget())
        if (auto* scroll = dynamic_cast<PLNSScrollView*>(w)) {
            scroll->setDrawsBackground(false);
            break;
        }
    if (!cornerView_) {
        cornerView_ = new ColorTableCornerView;
        view_->addScrollBarWidget(cornerView_, Qt::AlignTop);
    }
}

void PLNSTableViewCore::applyTheme(FormatSupplier& supplier)
{
    prepareTheme();
    const QColor bg = supplier.bgColor();
    const QVariantMap table = supplier.tableAttribs();
    if (!table.isEmpty()) {
        QPalette pal = view_->palette();
        if (const QColor fill = table.value(QLatin1String(ThemeKeys::kFill)).value<QColor>(); fill.isValid()) {
            fillColor_ = fill;
            pal.setColor(QPalette::Base, fill);
            pal.setColor(QPalette::Window, fill);
        }
        if (const QColor sel = table.value(QLatin1String(ThemeKeys::kSelection)).value<QColor>(); sel.isValid()) {
            selectionColor_ = sel;
            pal.setColor(QPalette::Highlight, sel);
            if (focusRingLayer_)
                focusRingLayer_->setStrokeColor(sel);
            if (cellFocusRingLayer_)
                cellFocusRingLayer_->setStrokeColor(sel);
        }
        view_->setPalette(pal);
        view_->viewport()->setPalette(pal);

        const QVariantMap attribs = table.value(QLatin1String(ThemeKeys::kTextAttribs)).toMap();
        QColor blend;
        if (!attribs.isEmpty()) {
            const QColor text = attribs.value(QLatin1String(ThemeKeys::kColor)).value<QColor>();
            const QVariant fontValue = attribs.value(QLatin1String(ThemeKeys::kFont));
            const bool hasFont = hasValidFont(fontValue);
            blend = blendColorFor(text);
            if (blend.isValid())
                blendColor_ = blend;
            if (text.isValid() && hasFont) {
                std::vector<QAbstractItemDelegate*> cells{view_->itemDelegate()};
                if (view_->model())
                    for (int c = 0; c < view_->model()->columnCount(view_->rootIndex()); ++c)
                        cells.push_back(view_->itemDelegateForColumn(c));
                for (QAbstractItemDelegate* cell : cells) {
                    sendIfAnswered(cell, "setTextColor(QColor)", Q_ARG(QColor, text));
                    const QFont font = fontValue.value<QFont>();
                    sendIfAnswered(cell, "setFont(QFont)", Q_ARG(QFont, font));
                }
            }
            if (hasFont)
                view_->setFont(fontValue.value<QFont>());
            const auto [row, header] = rowAndHeaderHeights(stringHeight(QStringLiteral("Tpqyg"), attribs), customRowHeight_, customHeaderHeight_);
            if (owner_.setRowHeight)
                owner_.setRowHeight(row);
            if (owner_.header)
                owner_.header->setHeaderHeight(header);
            if (cornerView_)
                cornerView_->setFixedSize(view_->verticalScrollBar()->sizeHint().width(), header);
        }
        if (fillColor_.isValid() && blend.isValid())
            setGridColor(gridColorFor(fillColor_, blendColor_));
        else {
            PLLog("\t\terr: using frame color");
            if (const QColor frame = table.value(QLatin1String(ThemeKeys::kFrame)).value<QColor>(); frame.isValid())
                setGridColor(frame);
        }

        if (owner_.header)
            owner_.header->setBGColor(bg);
        ensureColumns();
        const QVariantMap labelAttribs = supplier.textLabelAttribs();
        for (const auto& column : columns_) {
            if (!column)
                continue;
            PLNSTableHeaderCell& cell = column->headerCell();
            cell.setDrawsBackground(false);
            cell.setBackgroundColor(bg);
            cell.setBezeled(true);
            cell.setBezelStyle(0);
            if (!labelAttribs.isEmpty())
                cell.setAttributedTitle(cell.stringValue(), labelAttribs);
        }
        if (owner_.header)
            owner_.header->viewport()->update();
    }
    if (owner_.reloadsOnTheme && owner_.reloadsOnTheme())
        reloadData();
    view_->viewport()->update();
}

// ---- reload

void PLNSTableViewCore::reloadData()
{
    if (!isMainThread()) {
        // A burst from any number of threads is one reload on the main thread.
        if (!reloadQueued_.exchange(true, std::memory_order_acq_rel))
            QMetaObject::invokeMethod(this, [this] {
                reloadQueued_.store(false, std::memory_order_release);
                reloadData();
            }, Qt::QueuedConnection);
        return;
    }
    pendingReload_.store(true);
    ensureColumns();
    if (owner_.platformReload)
        owner_.platformReload();
    needsReloadBeforeDraw_.store(false);
    pendingReload_.store(false);
    view_->viewport()->update();
}

bool PLNSTableViewCore::withholdsValues() const
{
    return pendingReload_.load() || needsReloadBeforeDraw_.load() || reloadQueued_.load(std::memory_order_acquire);
}

QVariant PLNSTableViewCore::dataSourceValue(const QModelIndex& index, int role) const
{
    if (withholdsValues() || !index.isValid())
        return {};
    return index.data(role);
}

// ---- columns

PLNSTableColumn* PLNSTableViewCore::tableColumn(int column)
{
    ensureColumns();
    return column >= 0 && size_t(column) < columns_.size() ? columns_[size_t(column)].get() : nullptr;
}

void PLNSTableViewCore::setTableColumn(int column, std::unique_ptr<PLNSTableColumn> tableColumn)
{
    if (column < 0)
        return;
    if (size_t(column) >= columns_.size())
        columns_.resize(size_t(column) + 1);
    columns_[size_t(column)] = std::move(tableColumn);
}

void PLNSTableViewCore::ensureColumns()
{
    const QAbstractItemModel* model = view_->model();
    if (!model)
        return;
    const int count = model->columnCount(view_->rootIndex());
    if (size_t(count) > columns_.size())
        columns_.resize(size_t(count));
    for (int c = 0; c < count; ++c)
        if (!columns_[size_t(c)])
            columns_[size_t(c)] = std::make_unique<PLNSTableColumn>(QString::number(c), model->headerData(c, Qt::Horizontal).toString());
}

// ---- keys and mouse

PLNSTableViewCore::KeyRoute PLNSTableViewCore::routeKey(int qtKey, bool keyUp, bool learnMode, bool delegateAnswersReturn, bool isOutline)
{
    switch (qtKey) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (isOutline || !delegateAnswersReturn)
            return KeyRoute::Router;
        return keyUp ? KeyRoute::Nothing : KeyRoute::Delegate;
    case Qt::Key_Backspace:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Down:
    case Qt::Key_Up:
        return learnMode ? KeyRoute::Router : KeyRoute::Platform;
    default:
        return KeyRoute::Router;
    }
}

bool PLNSTableViewCore::keyCameFromEditor() const
{
    const QWidget* focus = QApplication::focusWidget();
    return focus && focus != view_ && view_->viewport()->isAncestorOf(focus);
}

void PLNSTableViewCore::selectForContextMenu(const QPoint& viewportPos)
{
    QItemSelectionModel* selection = view_->selectionModel();
    if (!selection)
        return;
    const QModelIndex index = view_->indexAt(viewportPos);
    if (!index.isValid()) {
        selection->clearSelection();
        return;
    }
    if (selection->isRowSelected(index.row(), index.parent()))
        return;
    selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

bool PLNSTableViewCore::mouseDown(QMouseEvent* event, const std::function<void()>& tellDelegate)
{
    modifiersOnClick_ = event->modifiers();
    if (tellDelegate)
        tellDelegate();
    if (event->type() == QEvent::MouseButtonDblClick)
        return !(event->button() == Qt::LeftButton && focusEditableFieldAt(event->position().toPoint()));
    if (event->button() == Qt::RightButton) {
        event->accept();
        return false;
    }
    return true;
}

bool PLNSTableViewCore::focusEditableFieldAt(const QPoint& viewportPos)
{
    const QModelIndex index = view_->indexAt(viewportPos);
    if (!index.isValid() || index.row() < 0 || index.column() < 0)
        return false;
    QWidget* cellView = view_->indexWidget(index);   // an existing one only
    if (!cellView)
        return false;
    const QPoint inCell = cellView->mapFrom(view_->viewport(), viewportPos);
    QWidget* hit = cellView->childAt(inCell);
    if (!hit)
        hit = cellView;
    auto* field = qobject_cast<QLineEdit*>(hit);
    if (!field || field->isReadOnly() || !field->isEnabled())
        return false;
    field->setFocus(Qt::MouseFocusReason);
    return true;
}

void PLNSTableViewCore::contextMenu(QContextMenuEvent* event, QMenu* menu)
{
    const QPoint pos = event->reason() == QContextMenuEvent::Mouse ? event->pos() : view_->visualRect(view_->currentIndex()).center();
    selectForContextMenu(pos);
    if (menu)
        menu->popup(event->globalPos());
    event->accept();
}

// ---- editing

int PLNSTableViewCore::movementForHint(QAbstractItemDelegate::EndEditHint hint)
{
    switch (hint) {
    case QAbstractItemDelegate::SubmitModelCache: return kReturnTextMovement;
    case QAbstractItemDelegate::EditNextItem: return 17;       // tab
    case QAbstractItemDelegate::EditPreviousItem: return 18;   // backtab
    case QAbstractItemDelegate::RevertModelCache: return 23;   // cancel
    default: return 0;
    }
}

QAbstractItemDelegate::EndEditHint PLNSTableViewCore::hintForMovement(int movement)
{
    switch (movement) {
    case kReturnTextMovement: return QAbstractItemDelegate::SubmitModelCache;
    case 17: return QAbstractItemDelegate::EditNextItem;
    case 18: return QAbstractItemDelegate::EditPreviousItem;
    case 23: return QAbstractItemDelegate::RevertModelCache;
    default: return QAbstractItemDelegate::NoHint;
    }
}

void PLNSTableViewCore::didStartEditing(const QModelIndex& index, QWidget* editor)
{
    if (!editor)
        return;
    editor->setAttribute(Qt::WA_MacShowFocusRect, false);
    if (cellFocusRingLayer_) {
        if (cellFocusRingLayer_->parentWidget() != view_->viewport()) {
            cellFocusRingLayer_->setParent(view_->viewport());
            cellFocusRingLayer_->show();
        }
        cellFocusRingLayer_->raise();   // just above the editor
    }
    editor_ = editor;
    editingIndex_ = index;
    editingRow_ = index.row();
    editingColumn_ = index.column();
    QTimer::singleShot(0, this, [this] {
        updateCellFocusRingPath();
        updateFocusRingState();
    });
}

void PLNSTableViewCore::editMayHaveStarted(bool editing, const QModelIndex& index)
{
    if (!editing || !index.isValid() || (index.row() == editingRow_ && index.column() == editingColumn_))
        return;
    if (QWidget* editor = view_->indexWidget(index))
        didStartEditing(index, editor);
}

void PLNSTableViewCore::textDidEndEditing(QWidget* editor, int movement, const std::function<void(QWidget*, int)>& platform)
{
    didEndEditing();
    if (pendingReload())
        return;
    if (movement == kReturnTextMovement) {
        // Return ends the edit here: the platform would go on to edit the next row.
        platform(editor, 0);
        view_->setFocus(Qt::OtherFocusReason);
        return;
    }
    platform(editor, movement);
}

void PLNSTableViewCore::didEndEditing()
{
    editingRow_ = -1;
    editingColumn_ = -1;
    editor_ = nullptr;
    updateFocusRingState();
}

// ---- focus rings

void PLNSTableViewCore::updateFocusRingHost()
{
    QWidget* host = findCustomFocusRingHostView(view_, false);
    if (host == focusRingHost_ && (!host || (focusRingLayer_ && focusRingLayer_->parentWidget() == host))) {
        updateTableFocusRingPath();
        updateCellFocusRingPath();
        return;
    }
    if (focusRingLayer_)
        focusRingLayer_->setParent(nullptr);
    focusRingHost_ = host;
    if (host && focusRingLayer_) {
        insertFocusRingLayer(view_, focusRingLayer_, host, false);
        updateTableFocusRingPath();
        updateCellFocusRingPath();
    }
}

void PLNSTableViewCore::updateTableFocusRingPath()
{
    QWidget* host = focusRingHost_;
    if (!host || !focusRingLayer_)
        return;
    if (host == view_) {
        UpdateFocusRingLayerPath(focusRingLayer_, true, 3, 0, view_->rect(), view_->rect());
        return;
    }
    QWidget* s = view_;
    for (QWidget* w = view_->parentWidget(); w; w = w->parentWidget())
        if (qobject_cast<QAbstractScrollArea*>(w)) {
            s = w;
            break;
        }
    QRect ring;
    if (auto* scroll = dynamic_cast<PLNSScrollView*>(s))
        ring = scroll->focusRingBoundsInHostView(host);
    else
        ring = QRect(host->mapFromGlobal(s->mapToGlobal(QPoint(0, 0))), s->size());
    UpdateFocusRingLayerPath(focusRingLayer_, true, 3, 0, ring, host->rect());
}

double PLNSTableViewCore::cellFocusRingCornerRadius() const
{
    const QVariantMap unsync = ThemeColorStore::buttonColorDict()
                                   .value(QStringLiteral("selected")).toMap()
                                   .value(QStringLiteral("unsync")).toMap();
    const double radius = unsync.value(QStringLiteral("radius"), 0.0).toDouble();
    return std::min(std::isfinite(radius) ? radius : 0.0, view_->height() / 2.0);
}

void PLNSTableViewCore::updateCellFocusRingPath()
{
    if (editingRow_ < 0 || editingColumn_ < 0 || !cellFocusRingLayer_ || !editingIndex_.isValid())
        return;
    const QRect cell = view_->visualRect(editingIndex_);
    if (cell.isEmpty())
        return;
    UpdateFocusRingLayerPath(cellFocusRingLayer_, true, 3, cellFocusRingCornerRadius(), cell.adjusted(-2, -2, 2, 2),
                             view_->viewport()->rect());
}

void PLNSTableViewCore::updateFocusRingState()
{
    const QWidget* window = view_->window();
    const bool focused = window && window->isActiveWindow() && window->focusWidget() == view_;
    const bool editing = editingRow_ >= 0 && editingColumn_ >= 0 && editor_;
    SetFocusRingLayerShown(focusRingLayer_, focused && !editing);
    SetFocusRingLayerShown(cellFocusRingLayer_, editing);
}

void PLNSTableViewCore::followWindow()
{
    QWidget* window = view_->window();
    if (window == followedWindow_)
        return;
    if (followedWindow_)
        followedWindow_->removeEventFilter(this);
    followedWindow_ = window;
    if (window && window != view_)
        window->installEventFilter(this);   // its key status
}

void PLNSTableViewCore::viewMovedToWindow()
{
    setNeedsColors();
    followWindow();
    if (view_->window()->windowHandle()) {
        updateFocusRingHost();
        if (cellFocusRingLayer_ && !cellFocusRingLayer_->parentWidget()) {
            cellFocusRingLayer_->setParent(view_->viewport());
            cellFocusRingLayer_->show();
        }
    } else {
        if (focusRingLayer_)
            focusRingLayer_->setParent(nullptr);
        if (cellFocusRingLayer_)
            cellFocusRingLayer_->setParent(nullptr);
        focusRingHost_ = nullptr;
    }
    updateFocusRingState();
    view_->viewport()->update();
}

bool PLNSTableViewCore::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == view_) {
        switch (event->type()) {
        case QEvent::ParentChange:
            viewMovedToWindow();
            break;
        case QEvent::Show:
            followWindow();
            updateFocusRingHost();
            break;
        case QEvent::Move:
        case QEvent::Resize:
            // The ring lives in the host's coordinates: a move changes it as much as a resize.
            updateTableFocusRingPath();
            if (editingRow_ >= 0)
                updateCellFocusRingPath();
            break;
        case QEvent::FocusIn:
            updateFocusRingState();
            break;
        case QEvent::FocusOut:
            QTimer::singleShot(50, this, [this] { updateFocusRingState(); });
            break;
        default:
            break;
        }
    } else if ((event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate)
               && watched == view_->window()) {
        updateFocusRingState();
    }
    return QObject::eventFilter(watched, event);
}
