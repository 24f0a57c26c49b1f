#include "ui/items/views/ItemNavTab.h"

#include "control/routing/PLNodeReceiver.h"
#include "platform/foundation/PLLog.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/controls/additions/ImageAdditions.h"
#include "ui/controls/views/PLNSTableView.h"
#include "ui/controls/views/PLTextImageCell.h"
#include "ui/items/PLNavigationReceivers.h"
#include "ui/items/views/ItemInspSupport.h"
#include "ui/workspace/InspObject.h"

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QItemSelectionModel>

namespace {

class NavTableModel : public QAbstractTableModel {
public:
    NavTableModel(ItemNavReceiversTab& tab, QObject* parent) : QAbstractTableModel(parent), tab_(tab) {}
    void reload()
    {
        beginResetModel();
        endResetModel();
    }
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : ItemNavReceiversTab::kRowCount; }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 3; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        const QVariant v = tab_.objectValue(index.column(), index.row());
        if (index.column() == ItemNavReceiversTab::EnabledColumn)
            return role == Qt::CheckStateRole && v.isValid() ? QVariant(v.toInt() == 1 ? Qt::Checked : Qt::Unchecked) : QVariant();
        return role == Qt::DisplayRole || role == Qt::EditRole ? v : QVariant();
    }
    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        if (index.column() == ItemNavReceiversTab::EnabledColumn && role == Qt::CheckStateRole)
            tab_.setObjectValue(value.toInt() == Qt::Checked ? 1 : 0, index.column(), index.row());
        else if (role == Qt::EditRole)
            tab_.setObjectValue(value, index.column(), index.row());
        else
            return false;
        emit dataChanged(index, index);
        return true;
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (index.column() == ItemNavReceiversTab::PathColumn)
            f |= Qt::ItemIsEditable;
        if (index.column() == ItemNavReceiversTab::EnabledColumn)
            f |= Qt::ItemIsUserCheckable;
        return f;
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        static const QStringList titles = {QStringLiteral("Name"), QStringLiteral("Address"), QStringLiteral("On")};
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < titles.size())
            return titles.at(section);
        return {};
    }

private:
    ItemNavReceiversTab& tab_;
};

} // namespace

const QStringList& ItemNavReceiversTab::rowNames()
{
    static const QStringList names = {QStringLiteral("Move Up"),         QStringLiteral("Move Down"),
                                      QStringLiteral("Choose Random"),   QStringLiteral("Choose by float"),
                                      QStringLiteral("Choose by index"), QStringLiteral("Choose by name")};
    return names;
}

ItemNavReceiversTab::ItemNavReceiversTab(CellInspectorOwner& owner) : owner_(owner) {}

ItemNavReceiversTab::~ItemNavReceiversTab()
{
    delete page_.data();
}

QWidget* ItemNavReceiversTab::tabPage()
{
    if (page_)
        return page_;
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    tableView_ = new PLNSTableView(page);
    tableView_->setObjectName(QStringLiteral("navTable"));
    auto* model = new NavTableModel(*this, tableView_);
    model_ = model;
    tableView_->setModel(model);
    tableView_->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableView_->setSelectionMode(QAbstractItemView::SingleSelection);
    tableView_->horizontalHeader()->setStretchLastSection(true);
    auto* cell = PLTextImageCell::create(tableView_);
    cell->setFont(QFont(QStringLiteral("Lucida Grande"), 9));
    cell->setEditable(true);
    cell->setImage(PLImageNamed(QStringLiteral("FollowLinkFreestandingTemplate"), QSize(12, 12)));
    cell->setImageTarget(tableView_);
    cell->setImageAction([this](const PLTextImageCell::ImageClick& click) {
        selectRow(click.index.row());
        openContextualMenuAt(click.globalPosition.toPoint());
    });
    tableView_->setItemDelegateForColumn(PathColumn, cell);
    tableView_->tableRedrawNotification();
    QObject::connect(tableView_->selectionModel(), &QItemSelectionModel::selectionChanged, tableView_,
                     [this] { selectionDidChange(selectedRow()); });

    InspectorObject& insp = owner_.ownerInspector();
    detectButton_ = new PLButton(page);
    detectButton_->setTitle(QStringLiteral("Learn"));
    detectButton_->setPreventClickInspect(true);
    detectButton_->setAction(ItemInspSupport::action(insp, [this] { detectButtonUsed(); }));
    detectKindButton_ = new PLPopUpButton(page);
    detectKindButton_->addItemsWithTitles(ItemInspSupport::detectKindTitles());
    detectKindButton_->setPreventClickInspect(true);
    detectKindButton_->selectItemAtIndex(0, false);
    detectKindButton_->setAction(
        ItemInspSupport::action(insp, [this] { detectKind_ = int(detectKindButton_->indexOfSelectedItem()); }));
    optionButton_ = new QCheckBox(optionTitle(), page);
    QObject::connect(optionButton_.data(), &QCheckBox::clicked, optionButton_, [this](bool on) { optionButtonUsed(on); });

    grid->addWidget(tableView_, 0, 0, 1, 3);
    grid->addWidget(detectButton_, 1, 0);
    grid->addWidget(detectKindButton_, 1, 1);
    grid->addWidget(optionButton_, 2, 0, 1, 3);
    page_ = page;
    setUIItemDescription(description_);
    return page_;
}

void ItemNavReceiversTab::setUIItemDescription(const QString& description)
{
    description_ = description;
    const QString tab = QStringLiteral("%1, 'Nav' Tab").arg(description);
    if (detectButton_)
        detectButton_->setUIItemDescription(tab);
    if (detectKindButton_)
        detectKindButton_->setUIItemDescription(QStringLiteral("%1 -> Detect Kind").arg(tab));
}

std::shared_ptr<PLNodeReceiver> ItemNavReceiversTab::receiverAtRow(int row) const
{
    const auto nav = navigation();
    if (!nav)
        return nullptr;
    switch (row) {
    case 0: return nav->moveUpReceiver();
    case 1: return nav->moveDownReceiver();
    case 2: return nav->randomReceiver();
    case 3: return nav->floatPosReceiver();
    case 4: return nav->indexReceiver();
    case 5: return nav->itemNameReceiver();
    default: return nullptr;
    }
}

QVariant ItemNavReceiversTab::objectValue(int column, int row) const
{
    const auto r = receiverAtRow(row);
    if (!r)
        return {};
    switch (column) {
    case NameColumn: return rowNames().at(row);
    case PathColumn: return r->srcString();
    case EnabledColumn: return r->enabled() ? 1 : 0;
    default: return {};
    }
}

void ItemNavReceiversTab::setObjectValue(const QVariant& value, int column, int row)
{
    const auto r = receiverAtRow(row);
    if (!r || !value.isValid())
        return;
    if (column == PathColumn) {
        const QString src = value.toString();
        ItemInspSupport::editReceiver(r, QStringLiteral("Set Receiver Address"), [&] {
            r->setSrcString(src);
            r->setEnabled(true);
        });
    } else if (column == EnabledColumn) {
        const bool on = value.toInt() == 1;
        ItemInspSupport::editReceiver(r, QStringLiteral("Enable Receiver"), [&] { r->setEnabled(on); });
    }
}

void ItemNavReceiversTab::_reload()
{
    if (auto* m = static_cast<NavTableModel*>(model_)) {
        const int row = selectedRow_;
        m->reload();
        if (tableView_ && row >= 0 && row < kRowCount) {
            const QSignalBlocker block(tableView_->selectionModel());
            tableView_->selectRow(row);
        }
    }
}

void ItemNavReceiversTab::refresh()
{
    _reload();
    if (optionButton_)
        optionButton_->setChecked(optionValue());
}

int ItemNavReceiversTab::selectedRow() const
{
    if (!tableView_)
        return selectedRow_;
    const QModelIndexList rows = tableView_->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void ItemNavReceiversTab::selectRow(int row)
{
    selectedRow_ = row;
    if (tableView_) {
        const QSignalBlocker block(tableView_->selectionModel());
        if (row < 0)
            tableView_->clearSelection();
        else
            tableView_->selectRow(row);
    }
    selectionDidChange(selectedRow());
}

void ItemNavReceiversTab::selectionDidChange(int row)
{
    selectedRow_ = row;
    latentTableSelectionIndex_ = row;
    pushTableSelectionToInspector();
}

void ItemNavReceiversTab::popLatentTableSelectionIndex()
{
    const int row = latentTableSelectionIndex_ <= 0 ? 0 : latentTableSelectionIndex_;
    selectedRow_ = row;
    if (tableView_) {
        const QSignalBlocker block(tableView_->selectionModel());
        tableView_->selectRow(row);
    }
}

void ItemNavReceiversTab::pushTableSelectionToInspector()
{
    const int row = selectedRow();
    inspectNavReceiverAtIndex(row < 0 ? kNotFound : row);
}

void ItemNavReceiversTab::hideFromInspectors()
{
    inspectNavReceiverAtIndex(kNotFound);
}

void ItemNavReceiversTab::hardwareLearnSelectFirstRow()
{
    if (navigation() && selectedRow() < 0)
        selectRow(0);
}

void ItemNavReceiversTab::setDetectKind(int kind)
{
    detectKind_ = kind;
    if (detectKindButton_)
        detectKindButton_->selectItemAtIndex(kind, false);
}

void ItemNavReceiversTab::detectButtonUsed()
{
    if (const auto r = receiverAtRow(selectedRow()))
        ItemInspSupport::startDetect(*r, detectKind_);
}

void ItemNavReceiversTab::oscNodeChosen(const QString& address)
{
    const auto r = receiverAtRow(selectedRow());
    if (!r) {
        PLLog("\t\terr: receiver nil, %s", __func__);
        return;
    }
    ItemInspSupport::editReceiver(r, QStringLiteral("Set Receiver Address"), [&] {
        if (address.isEmpty()) {
            r->setEnabled(false);
            r->setSrcString(PLNodeReceiver::kNoSrcChosen);
        } else {
            r->setSrcString(address);
            r->setEnabled(true);
        }
    });
    _reload();
}

void ItemNavReceiversTab::openContextualMenuAt(const QPoint& globalPosition)
{
    std::weak_ptr<InspectorObject> weak = owner_.ownerInspector().sharedInspector();
    ItemInspSupport::popUpReceiverMenu(globalPosition, [this, weak](const QString& address) {
        if (const auto insp = weak.lock(); insp && !insp->deleted())
            oscNodeChosen(address);
    });
}

void ItemNavReceiversTab::optionButtonUsed(bool on)
{
    if (navigation())
        setOptionValue(on);
}
