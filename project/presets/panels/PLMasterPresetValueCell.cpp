/*
 * Each delegate call first asks toggleFor which check-box cell serves the row. If there is one,
 * painting, size and events go to it; otherwise the row behaves as a standard item with a combo
 * box editor.
 */
#include "project/presets/panels/PLMasterPresetValueCell.h"

#include "project/presets/panels/PLMasterPresetRestoreModel.h"

#include <QComboBox>

void PLMasterPresetValueCell::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (Toggle* c = toggleFor(index))
        c->paint(painter, option, index);
    else
        QStyledItemDelegate::paint(painter, option, index);
}

QSize PLMasterPresetValueCell::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (Toggle* c = toggleFor(index))
        return c->sizeHint(option, index);
    return QStyledItemDelegate::sizeHint(option, index);
}

QWidget* PLMasterPresetValueCell::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const
{
    // A toggle row gets no editor widget, since its clicks are handled in editorEvent.
    if (toggleFor(index))
        return nullptr;
    auto* box = new QComboBox(parent);
    box->addItems(PLMasterPresetRestoreModel::stateTitles());
    return box;
}

void PLMasterPresetValueCell::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    // The combo index is the state's value, as both follow stateTitles(). The cast relies on
    // createEditor making nothing but combo boxes.
    static_cast<QComboBox*>(editor)->setCurrentIndex(index.data(Qt::EditRole).toInt());
}

void PLMasterPresetValueCell::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    model->setData(index, static_cast<QComboBox*>(editor)->currentIndex(), Qt::EditRole);
}

bool PLMasterPresetValueCell::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                          const QModelIndex& index)
{
    if (Toggle* c = toggleFor(index))
        return c->editorEvent(event, model, option, index);
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

// The index must come from a tree model over PLPresetNode, because its internal pointer is read as
// that model's row item. A null result means a state row or an invalid index.
PLMasterPresetValueCell::Toggle* PLMasterPresetValueCell::toggleFor(const QModelIndex& index) const
{
    const PLPresetNode::Ptr node = PLPresetTreeModel<PLPresetNode>::objectOf(index);
    if (!node)
        return nullptr;
    const auto type = node->presetType();
    if (type == PLPresetNode::TypeRoot)
        return enable_;
    if (type == PLPresetNode::TypeLayer || type == PLPresetNode::TypeGroup)
        return fade_;
    return nullptr;
}
