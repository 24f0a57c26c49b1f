/*
 * Presents an item's navigation receivers as table rows and turns edits, learning and address
 * picks into changes of the receiver behind a row. Cells are read and written through
 * receiverAtRow, which asks navigation() afresh, so the tab keeps no receiver and its cells go
 * blank when there is no single item. A selection change is stored first and then pushed to the
 * receiver inspectors. The widgets exist only after buildPage, so the other methods test their
 * pointers, and the detect kind, description and selected row are kept in plain members as well.
 */
#include "ui/items/views/ItemNavTab.h"

#include "control/routing/BoolNodeReceiver.h"
#include "control/routing/FloatNodeReceiver.h"
#include "control/routing/ReceiverDetection.h"
#include "control/routing/StringNodeReceiver.h"
#include "control/routing/panels/CellInspSupport.h"
#include "control/routing/panels/CellInspTableModel.h"
#include "platform/foundation/PLLog.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/controls/views/PLNSTableView.h"
#include "ui/items/PLNavigationReceivers.h"
#include "ui/items/views/ItemInspEdits.h"
#include "ui/workspace/InspObject.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QItemSelectionModel>


// The position in this list is the kind number that rowKinds() returns and receiverAtRow()
// switches on: kind 3 is "Choose by float" and yields floatPosReceiver(). Reordering the titles
// alone would label rows with the wrong receiver.
const QStringList& ItemNavReceiversTab::rowNames()
{
    static const QStringList names = {QStringLiteral("Move Up"),         QStringLiteral("Move Down"),
                                      QStringLiteral("Choose Random"),   QStringLiteral("Choose by float"),
                                      QStringLiteral("Choose by index"), QStringLiteral("Choose by name")};
    return names;
}

ItemNavReceiversTab::ItemNavReceiversTab(CellInspectorOwner& owner) : CellInspRowsTab(owner) {}

ItemNavReceiversTab::~ItemNavReceiversTab()
{
    delete page_.data();
}

// The callbacks below capture this tab, and the model asks them on demand, so a subclass that
// narrows rowKinds() changes the row count without further work here.
void ItemNavReceiversTab::buildPage(QWidget& pageWidget, QGridLayout& gridLayout)
{
    QWidget* page = &pageWidget;
    QGridLayout* grid = &gridLayout;
    grid->unsetContentsMargins();   // the style's, unlike the other tabs
    tableView_ = new PLNSTableView(page);
    tableView_->setObjectName(QStringLiteral("navTable"));
    CellInspTableModel::Source source;
    source.rows = [this] { return int(rowKinds().size()); };
    source.value = [this](int column, int row) { return objectValue(column, row); };
    source.setValue = [this](const QVariant& value, int column, int row) { setObjectValue(value, column, row); };
    auto* model = new CellInspTableModel({QStringLiteral("Name"), QStringLiteral("Address"), QStringLiteral("On")}, std::move(source),
                                         tableView_);
    model->setEditableColumns({PathColumn, EnabledColumn});
    model->setCheckColumns({EnabledColumn});
    model_ = model;
    tableView_->setModel(model);
    tableView_->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableView_->setSelectionMode(QAbstractItemView::SingleSelection);
    tableView_->horizontalHeader()->setStretchLastSection(true);
    // The clicked row is selected before the menu opens because the chosen address arrives in
    // oscNodeChosen(), which knows only the selected row.
    auto* cell = CellInsp::makeSourceAddressCell(tableView_, [this](const PLTextImageCell::ImageClick& click) {
        selectRow(click.index.row());
        openContextualMenuAt(click.globalPosition.toPoint());
    });
    cell->setImageTarget(tableView_);
    tableView_->setItemDelegateForColumn(PathColumn, cell);
    tableView_->tableRedrawNotification();
    // This must follow setModel(), since a Qt item view gets a new selection model with each
    // model, and a connection made earlier would not follow it.
    QObject::connect(tableView_->selectionModel(), &QItemSelectionModel::selectionChanged, tableView_,
                     [this] { selectionDidChange(selectedRow()); });

    const std::weak_ptr<void> life = owner_.ownerInspector().sharedInspector();
    detectButton_ = new PLButton(page);
    detectButton_->setTitle(QStringLiteral("Learn"));
    detectButton_->setPreventClickInspect(true);
    detectButton_->setAction(CellInsp::mainAction(life, [this] { detectButtonUsed(); }));
    detectKindButton_ = new PLPopUpButton(page);
    detectKindButton_->addItemsWithTitles(CellInsp::detectKindTitles());
    detectKindButton_->setPreventClickInspect(true);
    detectKindButton_->selectItemAtIndex(0, false);
    detectKindButton_->setAction(CellInsp::mainAction(life, [this] { detectKind_ = int(detectKindButton_->indexOfSelectedItem()); }));
    optionButton_ = new QCheckBox(optionTitle(), page);
    // clicked is emitted for the user's clicks but not for setChecked(), so refresh() can set the
    // box without writing the option back to the item.
    QObject::connect(optionButton_.data(), &QCheckBox::clicked, optionButton_, [this](bool on) { optionButtonUsed(on); });

    grid->addWidget(tableView_, 0, 0, 1, 3);
    grid->addWidget(detectButton_, 1, 0);
    grid->addWidget(detectKindButton_, 1, 1);
    grid->addWidget(optionButton_, 2, 0, 1, 3);
    // A description that arrived before the page existed was only stored; this applies it to the
    // new buttons.
    setUIItemDescription(description_);
}

void ItemNavReceiversTab::setUIItemDescription(const QString& description)
{
    description_ = description;
    const QString tab = describeTab(description, "Nav", {detectButton_});
    if (detectKindButton_)
        detectKindButton_->setUIItemDescription(QStringLiteral("%1 -> Detect Kind").arg(tab));
}

// Maps the row to its kind and the kind to a receiver. If a subclass returns {0, 1, 5}, row 2 is
// kind 5 and gives itemNameReceiver(). Row -1, a row past the end and a missing navigation object
// all give null, so callers may pass selectedRow() unchecked.
std::shared_ptr<PLNodeReceiver> ItemNavReceiversTab::receiverAtRow(int row) const
{
    const auto nav = navigation();
    const QList<int> kinds = rowKinds();
    if (!nav || row < 0 || row >= kinds.size())
        return nullptr;
    switch (kinds.at(row)) {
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
    // Indexing without a check is fine here, because receiverAtRow() has returned null already for
    // a row outside rowKinds().
    case NameColumn: return rowNames().at(rowKinds().at(row));
    case PathColumn: return r->srcString();
    case EnabledColumn: return r->enabled() ? 1 : 0;
    default: return {};
    }
}

// Both columns go through the same edit, which takes source and enabled state together: typing an
// address also enables the receiver, while the check box passes the current source back unchanged.
// Only the value 1 enables.
void ItemNavReceiversTab::setObjectValue(const QVariant& value, int column, int row)
{
    const auto r = receiverAtRow(row);
    if (!r || !value.isValid())
        return;
    if (column == PathColumn)
        ItemInspEdits::setReceiverSource(QStringLiteral("Receiver Source"), r, value.toString(), true);
    else if (column == EnabledColumn)
        ItemInspEdits::setReceiverSource(QStringLiteral("Receiver Enable"), r, r->srcString(), value.toInt() == 1);
}

void ItemNavReceiversTab::_reload()
{
    if (model_)
        model_->reload(tableView_);
}

void ItemNavReceiversTab::refresh()
{
    _reload();
    if (optionButton_)
        optionButton_->setChecked(optionValue());
}

void ItemNavReceiversTab::selectRow(int row)
{
    rowWithoutPage_ = row;
    CellInspTableModel::selectRowsQuietly(tableView_, row < 0 ? QList<int>() : QList<int>{row});
    // Uses the row read back from selectedRow(), so what is stored and pushed is the selection
    // that resulted, not the one requested.
    selectionDidChange(selectedRow());
}

void ItemNavReceiversTab::selectionDidChange(int row)
{
    rowWithoutPage_ = row;
    latentTableSelectionIndex_ = row;
    pushTableSelectionToInspector();
}

// Brings back the remembered row, with 0 standing in for "none": -1 and 0 both select row 0, while
// 3 selects row 3. It does not itself push the row to the inspector.
void ItemNavReceiversTab::popLatentTableSelectionIndex()
{
    const int row = latentTableSelectionIndex_ <= 0 ? 0 : latentTableSelectionIndex_;
    rowWithoutPage_ = row;
    CellInspTableModel::selectRowsQuietly(tableView_, {row});
}

// Passes the table row, not the kind number, and translates -1 to kNotFound.
void ItemNavReceiversTab::pushTableSelectionToInspector()
{
    const int row = selectedRow();
    inspectNavReceiverAtIndex(row < 0 ? kNotFound : row);
}

// Leaves the table selection and the remembered row alone, so a later push can show the same
// receiver again.
void ItemNavReceiversTab::hideFromInspectors()
{
    inspectNavReceiverAtIndex(kNotFound);
}

// A row that is already selected is kept; row 0 is taken only when there is none and an item can
// be edited.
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

// Reads the stored kind and not the pop-up, so it also works when no page was built.
void ItemNavReceiversTab::detectButtonUsed()
{
    if (const auto r = receiverAtRow(selectedRow()))
        startDetectOfKind(*r, detectKind_);
}

void ItemNavReceiversTab::oscNodeChosen(const QString& address)
{
    const auto r = receiverAtRow(selectedRow());
    if (!r) {
        PLLog("\t\terr: receiver nil, %s", __func__);
        return;
    }
    ItemInspEdits::applyChosenNode(r, address);
    _reload();
}

void ItemNavReceiversTab::optionButtonUsed(bool on)
{
    if (navigation())
        setOptionValue(on);
}
