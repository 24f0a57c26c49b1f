/*
 * Edits the trigger options of the inspected media bin, and which of its layers or pages are
 * listed and in what order. The settings live in the bin: editing methods fetch it anew from the
 * inspector and do nothing without one, and refresh copies its values into the controls.
 * showsPages_ selects the list, and with it the table's rows, the drag type and the menu rebuilt
 * after an entry is switched. awakeFromNib builds the controls and connects the table model's
 * callbacks to the data methods below.
 */
#include "browser/inspectors/MBInspLayerController.h"

#include "browser/inspectors/MBInspAction.h"
#include "control/routing/panels/CellInspTableModel.h"
#include "browser/inspectors/MediaBrowserInsp.h"
#include "browser/models/MBLayerItem.h"
#include "browser/models/MediaBrowserTriggerViewModel.h"
#include "platform/foundation/PLPropertyList.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/controls/views/PLNSTableView.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QMimeData>
#include <QPushButton>

namespace {

// The shown list's entries, as menu-item stubs.
QList<std::shared_ptr<MBMenuItemStub>> shownItems(const MediaBrowserTriggerViewModel& bin, bool pages)
{
    // The list is a copy but its pointers are shared: setActive on an entry reaches the bin's own
    // item, whereas reordering this list would not reach the bin.
    QList<std::shared_ptr<MBMenuItemStub>> items;
    if (pages)
        for (const auto& item : bin.pagesArray())
            items << item;
    else
        for (const auto& item : bin.layersArray())
            items << item;
    return items;
}

} // namespace

MBInspectorLayerController::MBInspectorLayerController(MediaBrowserInspector* inspector) : inspector_(inspector) {}

MBInspectorLayerController::~MBInspectorLayerController() = default;

QWidget* MBInspectorLayerController::awakeFromNib(QWidget* parent)
{
    auto* panel = new QWidget(parent);
    auto* grid = new QGridLayout(panel);
    stopOnNoteOffButton_ = new QCheckBox(QStringLiteral("Stop on note off"), panel);
    stopOnEmptyFileButton_ = new QCheckBox(QStringLiteral("Eject on empty clip"), panel);
    autoAddLayersButton_ = new QCheckBox(QStringLiteral("Add new layers"), panel);
    autoAddPagesButton_ = new QCheckBox(QStringLiteral("Add new pages"), panel);
    voiceModePopUpButton_ = new PLPopUpButton(panel);
    // The order of the titles is the stored voice mode: index 0, 1 or 2 goes to the bin as it is
    // and comes back through refresh. Moving a title would change the meaning of saved values.
    voiceModePopUpButton_->addItemsWithTitles({QStringLiteral("Target Layer"), QStringLiteral("Cycle Layers"), QStringLiteral("Free Layer")});
    menuSelectionMenu_ = new PLPopUpButton(panel);
    menuSelectionMenu_->addItemsWithTitles({QStringLiteral("Layers"), QStringLiteral("Pages")});
    voiceModePopUpButton_->setPreventClickInspect(true);
    menuSelectionMenu_->setPreventClickInspect(true);
    menuSelectionMenu_->selectItemAtIndex(0, false);
    // Both pop-up actions go through mbInspAction, which runs them on main and drops them once the
    // inspector is gone or deleted.
    voiceModePopUpButton_->setAction(mbInspAction(inspector_, [this] { voiceModePopUpButtonUsed(); }));
    menuSelectionMenu_->setAction(mbInspAction(inspector_, [this] { menuSelectionMenuUsed(); }));
    // clicked fires for the user but not for setChecked, so refresh can set the boxes without
    // writing the values back to the bin.
    QObject::connect(stopOnNoteOffButton_.data(), &QCheckBox::clicked, panel, [this] { stopOnNoteOffButtonUsed(); });
    QObject::connect(stopOnEmptyFileButton_.data(), &QCheckBox::clicked, panel, [this] { stopOnEmptyFileButton(); });
    QObject::connect(autoAddLayersButton_.data(), &QCheckBox::clicked, panel, [this] { autoAddLayersButtonUsed(); });
    QObject::connect(autoAddPagesButton_.data(), &QCheckBox::clicked, panel, [this] { autoAddPagesButtonUsed(); });

    menuItemsTableView_ = new PLNSTableView(panel);
    menuItemsTableView_->setObjectName(QStringLiteral("menuItemsTable"));
    CellInspTableModel::Source source;
    source.rows = [this] { return numberOfRows(); };
    source.value = [this](int column, int row) { return objectValue(column, row); };
    source.setValue = [this](const QVariant& value, int column, int row) { setObjectValue(value, column, row); };
    source.dragType = QString::fromLatin1(kLayerDragType);
    // The model is built once for both lists, so layer and page types are both named here;
    // acceptDrop then admits only the type of the list being shown.
    source.dropTypes = {QString::fromLatin1(kPageDragType)};
    source.reportDrop = true;
    source.writeRows = [this](const QList<int>& rows) { return writeRows(rows); };
    source.acceptDrop = [this](const QMimeData* data, int row) { return acceptDrop(data, row); };
    // The titles must stand in the order of the column constants that objectValue and
    // setObjectValue compare with.
    model_ = new CellInspTableModel({QStringLiteral("Name"), QStringLiteral("Listed")}, std::move(source), menuItemsTableView_);
    model_->setEditableColumns({ActiveButtonColumn});
    model_->setCheckColumns({ActiveButtonColumn});
    menuItemsTableView_->setModel(model_);
    menuItemsTableView_->setSelectionBehavior(QAbstractItemView::SelectRows);
    menuItemsTableView_->setDragDropMode(QAbstractItemView::DragDrop);
    menuItemsTableView_->horizontalHeader()->setStretchLastSection(true);
    auto* enableAll = new QPushButton(QStringLiteral("All"), panel);
    auto* disableAll = new QPushButton(QStringLiteral("None"), panel);
    QObject::connect(enableAll, &QPushButton::clicked, panel, [this] { enableAllLayers(); });
    QObject::connect(disableAll, &QPushButton::clicked, panel, [this] { disableAllLayers(); });

    grid->addWidget(stopOnNoteOffButton_, 0, 0);
    grid->addWidget(stopOnEmptyFileButton_, 0, 1);
    grid->addWidget(autoAddLayersButton_, 1, 0);
    grid->addWidget(autoAddPagesButton_, 1, 1);
    grid->addWidget(voiceModePopUpButton_, 2, 0);
    grid->addWidget(menuSelectionMenu_, 2, 1);
    grid->addWidget(menuItemsTableView_, 3, 0, 1, 2);
    grid->addWidget(enableAll, 4, 0);
    grid->addWidget(disableAll, 4, 1);
    return panel;
}

void MBInspectorLayerController::setUIItemDescription(const QString& description)
{
    // The description is a prefix: "Bin" gives "Bin -> Auto Layer" here and "Bin -> Menu
    // Selection" below.
    if (voiceModePopUpButton_)
        voiceModePopUpButton_->setUIItemDescription(QStringLiteral("%1 -> Auto Layer").arg(description));
    if (menuSelectionMenu_)
        menuSelectionMenu_->setUIItemDescription(QStringLiteral("%1 -> Menu Selection").arg(description));
}

std::shared_ptr<MediaBrowserTriggerViewModel> MBInspectorLayerController::_bin() const
{
    return inspector_->inspectedBin();
}

void MBInspectorLayerController::_reloadTable()
{
    if (model_)
        model_->reload(menuItemsTableView_);
}

void MBInspectorLayerController::refresh()
{
    // Reloaded before the bin is tested, so that losing the bin empties the table; the other
    // controls then keep their last state.
    _reloadTable();
    const auto bin = _bin();
    if (!bin)
        return;
    if (stopOnNoteOffButton_)
        stopOnNoteOffButton_->setChecked(bin->stopOnNoteOff());
    if (stopOnEmptyFileButton_)
        stopOnEmptyFileButton_->setChecked(bin->ejectOnEmptyClip());
    if (autoAddLayersButton_)
        autoAddLayersButton_->setChecked(bin->autoAddLayers());
    if (autoAddPagesButton_)
        autoAddPagesButton_->setChecked(bin->autoAddPages());
    if (voiceModePopUpButton_)
        voiceModePopUpButton_->selectItemAtIndex(bin->voiceMode(), false);
}

QString MBInspectorLayerController::acceptedDragType() const
{
    // Tying the type to the shown list keeps dragged layer names from being dropped among pages,
    // and the reverse.
    return QString::fromLatin1(showsPages_ ? kPageDragType : kLayerDragType);
}

void MBInspectorLayerController::selectList(int item)
{
    if (menuSelectionMenu_)
        menuSelectionMenu_->selectItemAtIndex(item, false);
    // Set here for the case without a pop-up; with one, menuSelectionMenuUsed reads the flag again
    // from its selected item. Item 0 is the layers, any other item the pages.
    showsPages_ = item != 0;
    menuSelectionMenuUsed();
}

void MBInspectorLayerController::menuSelectionMenuUsed()
{
    if (menuSelectionMenu_)
        showsPages_ = menuSelectionMenu_->indexOfSelectedItem() != 0;
    _reloadTable();
}

void MBInspectorLayerController::stopOnNoteOffButtonUsed()
{
    if (const auto bin = _bin(); bin && stopOnNoteOffButton_)
        bin->setStopOnNoteOff(stopOnNoteOffButton_->isChecked());
}

void MBInspectorLayerController::stopOnEmptyFileButton()
{
    if (const auto bin = _bin(); bin && stopOnEmptyFileButton_)
        bin->setEjectOnEmptyClip(stopOnEmptyFileButton_->isChecked());
}

void MBInspectorLayerController::autoAddLayersButtonUsed()
{
    if (const auto bin = _bin(); bin && autoAddLayersButton_)
        bin->setAutoAddLayers(autoAddLayersButton_->isChecked());
}

void MBInspectorLayerController::autoAddPagesButtonUsed()
{
    if (const auto bin = _bin(); bin && autoAddPagesButton_)
        bin->setAutoAddPages(autoAddPagesButton_->isChecked());
}

void MBInspectorLayerController::voiceModePopUpButtonUsed()
{
    const auto bin = _bin();
    if (!bin || !voiceModePopUpButton_)
        return;
    const qint64 index = voiceModePopUpButton_->indexOfSelectedItem();
    // An index outside 0 to 2, such as -1 for no selection, leaves the bin's mode as it was.
    if (index >= 0 && index <= 2)
        bin->setVoiceMode(qint32(index));
}

int MBInspectorLayerController::numberOfRows() const
{
    const auto bin = _bin();
    return bin ? int(showsPages_ ? bin->pagesArray().size() : bin->layersArray().size()) : 0;
}

QVariant MBInspectorLayerController::objectValue(int column, int row) const
{
    const auto bin = _bin();
    if (!bin)
        return {};
    const auto items = shownItems(*bin, showsPages_);
    // The bin can change between two reloads, so a row the table still asks for may no longer
    // exist.
    if (row < 0 || row >= items.size() || !items.at(row))
        return {};
    if (column == LayerNameColumn)
        return items.at(row)->itemName();
    if (column == ActiveButtonColumn)
        return items.at(row)->active() ? 1 : 0;
    return {};
}

void MBInspectorLayerController::_updateShownMenu(const std::shared_ptr<MediaBrowserTriggerViewModel>& bin) const
{
    // Switching entries affects one list, so only that list's menu is rebuilt.
    if (showsPages_)
        bin->updatePageMenu();
    else
        bin->updateLayerMenu();
}

void MBInspectorLayerController::setObjectValue(const QVariant& value, int column, int row)
{
    const auto bin = _bin();
    // Names are not editable here; only the "Listed" column writes to the bin.
    if (!bin || column != ActiveButtonColumn || !value.isValid())
        return;
    const auto items = shownItems(*bin, showsPages_);
    if (row < 0 || row >= items.size() || !items.at(row))
        return;
    // 1 is the value objectValue reports for an active item; any other number switches the item
    // off.
    items.at(row)->setActive(value.toInt() == 1);
    _updateShownMenu(bin);
}

QMimeData* MBInspectorLayerController::writeRows(const QList<int>& rows) const
{
    const auto bin = _bin();
    if (!bin)
        return nullptr;
    const auto items = shownItems(*bin, showsPages_);
    QVariantList names;
    // Names travel instead of row numbers, since acceptDrop looks the items up by name. Entries
    // without a name could not be found again and are left out.
    for (int row : rows)
        if (row >= 0 && row < items.size() && items.at(row) && !items.at(row)->itemName().isEmpty())
            names << items.at(row)->itemName();
    if (names.isEmpty())
        return nullptr;
    const QByteArray bytes = PLPropertyList::write(QVariant(names), PLPropertyListFormat::XML);
    if (bytes.isEmpty())
        return nullptr;
    // The caller takes over the new object. Null, returned above when there is nothing to carry,
    // means no drag.
    auto* data = new QMimeData;
    data->setData(acceptedDragType(), bytes);
    return data;
}

bool MBInspectorLayerController::acceptDrop(const QMimeData* data, int row)
{
    const auto bin = _bin();
    if (!bin || !data || !data->hasFormat(acceptedDragType()))
        return false;
    const QVariant parsed = PLPropertyList::read(data->data(acceptedDragType()));
    // The data may come from outside this table, so anything but a list is refused, and entries
    // that are not strings are skipped below.
    if (parsed.userType() != QMetaType::QVariantList)
        return false;
    QStringList names;
    for (const QVariant& v : parsed.toList())
        if (v.userType() == QMetaType::QString)
            names << v.toString();
    if (names.isEmpty())
        return false;
    // Each found name moves to the drop row (the last row past the end), which the next one takes.
    const auto reorder = [&names, row](auto items, const auto& find) {
        // Works on a copy of the list. With A B C D, the names A and B and drop row 4, the target
        // becomes 3: moving A gives B C D A, then moving B gives C D A B.
        int target = row;
        for (const QString& name : names) {
            const auto item = find(name);
            const qsizetype from = item ? items.indexOf(item) : -1;
            // A name the bin does not know is skipped and leaves the target for the next name.
            if (from < 0)
                continue;
            if (target < 0 || target >= items.size())
                target = int(items.size()) - 1;
            items.move(from, target);
        }
        return items;
    };
    // The reordered copy takes effect only through the setter, which receives the complete list.
    if (showsPages_)
        bin->setPagesArray(reorder(bin->pagesArray(), [&bin](const QString& n) { return bin->pageItemForPageNamed(n); }));
    else
        bin->setLayersArray(reorder(bin->layersArray(), [&bin](const QString& n) { return bin->layerItemForLayerName(n); }));
    // Both menus are rebuilt, whichever list was reordered. The drop counts as accepted even if
    // none of the names was found.
    bin->updateLayerMenu();
    bin->updatePageMenu();
    _reloadTable();
    return true;
}

void MBInspectorLayerController::_setAllActive(bool active)
{
    const auto bin = _bin();
    if (!bin)
        return;
    // Touches the shown list only. The menu is rebuilt once after the loop, not for each item.
    for (const auto& item : shownItems(*bin, showsPages_))
        if (item)
            item->setActive(active);
    _updateShownMenu(bin);
    _reloadTable();
}
