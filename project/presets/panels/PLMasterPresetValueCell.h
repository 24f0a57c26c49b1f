#pragma once
// The value column of the preset inspector's restore tree: the "Enable" box for the roots, "Fade
// Layer Out/In?" for layers and groups, and a pop-up of the four restore states for controllers
// and plugins. The two boxes are check-box cells the inspector makes (and sets the font of).
// Main thread.
#include "ui/controls/views/PLNSButtonCell.h"

#include <QPointer>
#include <QStyledItemDelegate>

class PLMasterPresetValueCell : public QStyledItemDelegate {
public:
    // A check-box cell whose event handling the value column can call.
    class Toggle : public PLNSButtonCell {
    public:
        using PLNSButtonCell::PLNSButtonCell;
        using PLNSButtonCell::editorEvent;
    };

    PLMasterPresetValueCell(Toggle* enable, Toggle* fade, QObject* parent) : QStyledItemDelegate(parent), enable_(enable), fade_(fade) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option, const QModelIndex& index) override;

private:
    Toggle* toggleFor(const QModelIndex& index) const;
    QPointer<Toggle> enable_;
    QPointer<Toggle> fade_;
};
