#pragma once
// The name cell of the layer list: the row's name in an editable field (the canvas row reads
// "Canvas/Main Output" and cannot be edited), a show button that brings the item's tab windows
// forward, and a menu button, shown and enabled on selected rows only, that pops up the layer
// list's menu. An edited name renames the layer through the layer list (one undo step) when it is
// allowed: not the canvas, no reserved data-source name, no "/", no video tap and no layer of
// that name. A rejected name stays in the field until the row is next reloaded. The two button
// images are tinted with the theme's table text colour, always from the untinted originals.
//
// Main thread only; reloadData re-sends itself there. The item and the outline are held weakly,
// so a cell that outlives its row shows nothing and renames nothing.
#include "platform/foundation/PLObserverToken.h"

#include <QElapsedTimer>
#include <QImage>
#include <QAbstractItemView>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class LayerTreeItem;

class QLineEdit;
class QToolButton;

class ProjLayersTableCellView : public QWidget {
public:
    static constexpr const char* kIdentifier = "ProjLayersTableCellView";

    explicit ProjLayersTableCellView(QWidget* parent = nullptr);
    ~ProjLayersTableCellView() override;

    void setOutlineView(QAbstractItemView* outline, const std::shared_ptr<LayerTreeItem>& repObj);
    std::shared_ptr<LayerTreeItem> repObj() const { return repObj_.lock(); }
    QAbstractItemView* tableView() const { return tableView_; }

    void reloadData();
    // Double click on the row: the field takes the keyboard (layers only).
    void beginEditing();
    // Ends an edit without renaming (Escape, a new project).
    void abortEditing();
    bool editing() const { return editing_; }
    // Told after an edit ended (renamed, refused or aborted); the panel holds back its reloads
    // while a name is typed.
    void setEditingEndedHandler(std::function<void()> handler) { editingEnded_ = std::move(handler); }
    void outlineViewSelectionChanged();
    // The field's edit ended: renames when the name is allowed.
    void textFieldUsed();
    void clickedShowLayer();
    void clickedBurgerMenu();
    void redrawNotification();

    // Whether a layer may take this name (the rules above, for a layer that is not the canvas).
    static bool nameIsAllowed(const QString& name);

    QLineEdit* textField() const { return textField_; }
    QToolButton* showLayerButton() const { return showLayerButton_; }
    QToolButton* burgerMenuButton() const { return burgerMenuButton_; }
    bool needsColors() const { return needsColors_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Clicks and drags outside the buttons belong to the outline row.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    bool _rowSelected(bool* found) const;
    void _syncMenuButton();
    void _endEditing();
    void _forwardToOutline(QMouseEvent* event);

    std::weak_ptr<LayerTreeItem> repObj_;
    QPointer<QAbstractItemView> tableView_;
    QMetaObject::Connection selectionConnection_;
    QLineEdit* textField_ = nullptr;        // child
    QToolButton* showLayerButton_ = nullptr;    // child
    QToolButton* burgerMenuButton_ = nullptr;   // child
    QImage origShowLayerButtonImage_;
    QImage origBurgerMenuButtonImage_;
    bool needsColors_ = true;
    bool editing_ = false;
    QElapsedTimer lastPress_;   // pairs the two presses of a double click
    std::function<void()> editingEnded_;
    PLObserverToken redrawObserver_;
};
