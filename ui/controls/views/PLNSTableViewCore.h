#pragma once
// What themed tables and outlines share: theme application, the main-thread reload that coalesces
// requests from any thread, withheld values while a reload is due, key routing, context-menu
// selection, the end of a cell edit, and the two focus rings (one round the table in a host view
// above it, one round the edited cell). Made by PLNSTableView and PLNSOutlineView as a child of
// the view; main thread only except reloadData and the flags it reads.
#include "ui/controls/theme/FocusRing.h"
#include "ui/controls/views/ColorTableCornerView.h"
#include "ui/controls/views/PLNSTableRowView.h"

#include <QAbstractItemDelegate>
#include <QColor>
#include <QModelIndex>
#include <QObject>
#include <QPointer>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class ColorTableHeaderView;
class FormatSupplier;
class LazyTheming;
class PLNSTableColumn;
class QAbstractItemView;
class QProxyStyle;
class QContextMenuEvent;
class QMenu;
class QMouseEvent;

class PLNSTableViewCore : public QObject {
public:
    // What the owning view supplies.
    struct Owner {
        ColorTableHeaderView* header = nullptr;
        // The view's own reload on the main thread (pending flag already set).
        std::function<void()> platformReload;
        // A cell-based view is reloaded by a theme change (outlines never are).
        std::function<bool()> reloadsOnTheme;
        // The row height the theme asks for.
        std::function<void(int)> setRowHeight;
    };

    PLNSTableViewCore(QAbstractItemView* view, Owner owner);
    ~PLNSTableViewCore() override;

    // The core of a themed table or outline (null for any other view).
    static PLNSTableViewCore* of(const QWidget* view);

    // ---- theme
    void tableRedrawNotification();
    LazyTheming* theming() const { return theming_; }
    bool needsColors() const;
    void setNeedsColors();
    int customRowHeight() const { return customRowHeight_; }
    void setCustomRowHeight(int height);
    int customHeaderHeight() const { return customHeaderHeight_; }
    void setCustomHeaderHeight(int height) { customHeaderHeight_ = height; }
    QColor fillColor() const { return fillColor_; }
    QColor selectionColor() const { return selectionColor_; }
    QColor dropHighlightColor() const { return selectionColor_; }
    // The text colour as the grid blends it (black counts as (1/255, 0, 0)); invalid until a
    // theme with a text colour was applied.
    QColor blendColor() const { return blendColor_; }
    QColor gridColor() const { return gridColor_; }
    // The grid, and the frame colour of the header and corner views.
    void setGridColor(const QColor& color);
    ColorTableCornerView* cornerView() const { return cornerView_; }

    // The theme's arithmetic.
    static QColor blendColorFor(const QColor& text);
    static QColor gridColorFor(const QColor& fill, const QColor& blend);
    // Row height and header height from the height of "Tpqyg" and the custom heights (-1: none).
    static std::pair<int, int> rowAndHeaderHeights(double textHeight, int customRowHeight, int customHeaderHeight);
    static double stringHeight(const QString& text, const QVariantMap& textAttribs);

    // ---- reload
    void reloadData();   // any thread
    bool pendingReload() const { return pendingReload_.load(); }
    void setPendingReload(bool pending) { pendingReload_.store(pending); }
    bool needsReloadBeforeDraw() const { return needsReloadBeforeDraw_.load(); }
    void setNeedsReloadBeforeDraw(bool needs) { needsReloadBeforeDraw_.store(needs); }
    // Values are withheld while a reload runs, is asked for, or is due before the next draw.
    bool withholdsValues() const;
    QVariant dataSourceValue(const QModelIndex& index, int role = Qt::DisplayRole) const;

    // ---- columns (column n is model column n; made for model columns that have none)
    PLNSTableColumn* tableColumn(int column);
    void setTableColumn(int column, std::unique_ptr<PLNSTableColumn> tableColumn);
    void ensureColumns();
    PLNSTableRowView& rowView() { return rowView_; }

    // ---- keys and mouse
    enum class KeyRoute { Delegate, Platform, Router, Nothing };
    static KeyRoute routeKey(int qtKey, bool keyUp, bool learnMode, bool delegateAnswersReturn, bool isOutline);
    // A key a cell editor let through (a line edit passes Return on): it ends at the view, as the
    // editor's keys never reach the table.
    bool keyCameFromEditor() const;
    Qt::KeyboardModifiers modifiersOnClick() const { return modifiersOnClick_; }
    void setModifiersOnClick(Qt::KeyboardModifiers m) { modifiersOnClick_ = m; }
    // Outside any row: nothing selected; on an unselected row: that row alone; on a selected
    // row: the selection stays.
    void selectForContextMenu(const QPoint& viewportPos);
    // A mouse down or double click: records the modifiers, tells the delegate, and answers
    // whether the platform handling goes on (not for a right button, which the context menu
    // handles, nor for a double click that started editing a cell view's field).
    bool mouseDown(QMouseEvent* event, const std::function<void()>& tellDelegate);
    // Double click on an editable text field inside an existing cell view: it takes the focus.
    bool focusEditableFieldAt(const QPoint& viewportPos);
    // Selects as selectForContextMenu does, then opens `menu` when there is one.
    void contextMenu(QContextMenuEvent* event, QMenu* menu);

    // ---- editing (text movements as the platform counts them)
    static constexpr int kReturnTextMovement = 16;
    static int movementForHint(QAbstractItemDelegate::EndEditHint hint);
    static QAbstractItemDelegate::EndEditHint hintForMovement(int movement);
    void didStartEditing(const QModelIndex& index, QWidget* editor);
    // After the view's edit(): records a cell edit that started.
    void editMayHaveStarted(bool editing, const QModelIndex& index);
    // The end of a cell edit: the ring state follows; nothing more while a reload runs; Return
    // reaches the platform as movement 0 and the view keeps the focus.
    void textDidEndEditing(QWidget* editor, int movement, const std::function<void(QWidget*, int)>& platform);
    void didEndEditing();
    qint64 editingRow() const { return editingRow_; }
    qint64 editingColumn() const { return editingColumn_; }

    // ---- focus rings
    FocusRingLayer* focusRingLayer() const { return focusRingLayer_; }
    FocusRingLayer* cellFocusRingLayer() const { return cellFocusRingLayer_; }
    QWidget* focusRingHostView() const { return focusRingHost_; }
    void updateFocusRingHost();
    void updateFocusRingState();
    void updateTableFocusRingPath();
    void updateCellFocusRingPath();
    // The button theme's radius limited to half the table's height.
    double cellFocusRingCornerRadius() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyTheme(FormatSupplier& supplier);
    void prepareTheme();
    void viewMovedToWindow();
    void followWindow();

    QAbstractItemView* view_;
    Owner owner_;
    LazyTheming* theming_ = nullptr;
    QProxyStyle* style_ = nullptr;
    QPointer<ColorTableCornerView> cornerView_;
    std::vector<std::unique_ptr<PLNSTableColumn>> columns_;
    PLNSTableRowView rowView_;

    int customRowHeight_ = -1;
    int customHeaderHeight_ = -1;
    Qt::KeyboardModifiers modifiersOnClick_;
    QColor fillColor_, selectionColor_, blendColor_, gridColor_;

    std::atomic<bool> pendingReload_{false};
    std::atomic<bool> needsReloadBeforeDraw_{false};
    std::atomic<bool> reloadQueued_{false};

    QPointer<FocusRingLayer> focusRingLayer_;
    QPointer<FocusRingLayer> cellFocusRingLayer_;
    QPointer<QWidget> focusRingHost_;
    QPointer<QWidget> followedWindow_;
    QPointer<QWidget> editor_;
    QPersistentModelIndex editingIndex_;
    qint64 editingRow_ = -1;
    qint64 editingColumn_ = -1;
};
