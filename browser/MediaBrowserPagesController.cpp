/*
 * Runs the pages list beside the grid and keeps the table's selected rows, the pages pop-up's item
 * and the page shown by the grid in step. A choice in the pop-up goes through menuUsed to the
 * table and the grid, while a change of the table's selection goes back to the pop-up through
 * tableViewSelectionDidChange. Adding, deleting and inspecting work on the page list, which is the
 * table's current directory and may be null. Changes to files come in through the two handle
 * methods, which repair the selection where a page has gone or none is chosen. The table and the
 * tab view must be set before awakeFromNib, which configures them once.
 */
#include "browser/MediaBrowserPagesController.h"

#include "browser/BrowserSeams.h"
#include "media/library/PLMediaPage.h"
#include "media/library/PLPageController.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLRunAlertPanel.h"
#include "ui/controls/PLNSTabView.h"
#include "ui/controls/additions/ImageAdditions.h"
#include "ui/controls/models/PopUpButtonUIObjectProtocol.h"
#include "ui/controls/views/PLNSTableView.h"
#include "ui/workspace/models/PLMenuItemRep.h"
#include "ui/workspace/models/PLMenuRep.h"

#include <QHeaderView>
#include <QMouseEvent>

#include <cmath>
#include <limits>

namespace {

constexpr int kInspectColumnWidth = 14;

// An index below zero or past the last item counts as no choice; the pop-up is put at -1 on
// purpose while several pages are selected.
bool hasChosenItem(const PopUpButtonUIObjectProtocol& popUp)
{
    const qint64 i = popUp.indexOfSelectedItem();
    return i >= 0 && i < popUp.numberOfItems();
}

} // namespace

// ---------------------------------------------------------------- the inspect cell

MBPagesInspectButtonCell::MBPagesInspectButtonCell(QObject* parent) : PLTextImageCell(parent)
{
    // The cell only shows a picture; clicks on it are handled by the controller's mouseDownAt, so
    // there is nothing to edit.
    setEditable(false);
}

QRectF MBPagesInspectButtonCell::insetImageRect(const QRectF& baseRect)
{
    // Takes 2 points off each side: 14 by 14 becomes 10 by 10. A rectangle of 4 or less in either
    // direction is returned whole, since the inset would leave nothing of it.
    if (baseRect.width() > 4 && baseRect.height() > 4)
        return baseRect.adjusted(2, 2, -2, -2);
    return baseRect;
}

QRectF MBPagesInspectButtonCell::imageDstRectForSourceRect(const QRectF& srcRect, const QRectF& cellFrame) const
{
    return insetImageRect(PLTextImageCell::imageDstRectForSourceRect(srcRect, cellFrame));
}

PLTextImageCell* MBPagesInspectButtonCell::copy(QObject* parent) const
{
    auto* c = new MBPagesInspectButtonCell(parent);
    copyStateTo(*c);
    // Set again after copyStateTo, so that whatever state was carried over, the copy cannot be
    // edited.
    c->setEditable(false);
    return c;
}

// ---------------------------------------------------------------- life

std::shared_ptr<MediaBrowserPagesController> MediaBrowserPagesController::create()
{
    return std::make_shared<MediaBrowserPagesController>();
}

MediaBrowserPagesController::MediaBrowserPagesController() = default;
MediaBrowserPagesController::~MediaBrowserPagesController() = default;

void MediaBrowserPagesController::setTableView(PLNSTableView* table)
{
    MediaBrowserTableViewController::setTableView(table);
}

void MediaBrowserPagesController::awakeFromNib()
{
    // Without a default page controller no directory is set here, and the actions that need a page
    // list return early while it is null.
    if (const auto pages = PLPageController::defaultController())
        setCurrentDirectoryFile(pages);
    // The column has to exist before the sizing below, which looks it up by its identifier.
    _addInspectButtonColumn();
    if (PLNSTableView* table = tableView()) {
        table->resizeColumnsToContents();
        if (table->horizontalHeader())
            table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
        const int inspect = int(columnIdentifiers().indexOf(QString::fromLatin1(kInspectColumn)));
        if (inspect >= 0 && table->horizontalHeader()) {
            // This has to follow the header-wide Stretch, which sets the mode of all sections and
            // would undo it. The lookup gives -1 when the column was not added, and the step is
            // then skipped.
            table->horizontalHeader()->setSectionResizeMode(inspect, QHeaderView::Fixed);
            table->setColumnWidth(inspect, kInspectColumnWidth);
        }
    }
    if (browserTabView_)
        browserTabView_->setPreventClickInspect(true);
    // Brings the pop-up in line with whatever the table has selected at the start.
    tableViewSelectionDidChange();
}

void MediaBrowserPagesController::setPagesPopUpButton(const std::shared_ptr<PopUpButtonUIObjectProtocol>& popUp)
{
    // A pop-up being replaced stops offering this controller's extra items; passing the same
    // pop-up again skips this.
    if (pagesPopUpButton_ && pagesPopUpButton_ != popUp)
        pagesPopUpButton_->setShownMenuExtraItems(nullptr);
    pagesPopUpButton_ = popUp;
    if (!popUp)
        return;
    // shared_from_this needs an existing owner, so the pop-up can be set only after create() has
    // returned. The callbacks hold the controller weakly, so the pop-up does not keep it alive.
    const std::weak_ptr<MediaBrowserPagesController> weak =
        std::static_pointer_cast<MediaBrowserPagesController>(shared_from_this());
    popUp->setAction([weak](const std::shared_ptr<MirxObject>&, const PLUISender&) {
        if (const auto self = weak.lock())
            self->menuUsed();
    });
    // The extra items are built anew on each request, and are null once the controller has gone.
    popUp->setShownMenuExtraItems([weak]() -> std::shared_ptr<PLMenuRep> {
        const auto self = weak.lock();
        return self ? self->pagesPopUpExtraItems() : nullptr;
    });
}

void MediaBrowserPagesController::setBrowserTabView(PLNSTabView* tabView) { browserTabView_ = tabView; }

void MediaBrowserPagesController::setPagesTarget(const std::shared_ptr<MediaBrowserPagesTarget>& target)
{
    // The same object serves twice: here under its page-specific type, and in the base class as
    // its general target.
    pagesTarget_ = target;
    setTarget(target);
}

void MediaBrowserPagesController::setUIItemDescription(const QString& description)
{
    // For example, the description "Bin 1" gives the pop-up "Bin 1 -> Pages".
    if (pagesPopUpButton_)
        pagesPopUpButton_->setUIItemDescription(QStringLiteral("%1 -> Pages").arg(description));
}

PLFilePtr MediaBrowserPagesController::pageList() const { return currentDirectoryFile(); }

// ---------------------------------------------------------------- actions

void MediaBrowserPagesController::addPage() { _addPageShowingItInThisBin(false); }

void MediaBrowserPagesController::addPageFromPagesMenu()
{
    if (deleted())
        return;
    const std::weak_ptr<MediaBrowserPagesController> weak =
        std::static_pointer_cast<MediaBrowserPagesController>(shared_from_this());
    // The controller is looked up again when the block runs, so one that has gone by then adds no
    // page.
    runOnMain([weak] {
        if (const auto self = weak.lock())
            self->_addPageShowingItInThisBin(true);
    });
}

std::shared_ptr<PLMenuRep> MediaBrowserPagesController::pagesPopUpExtraItems()
{
    if (deleted())
        return nullptr;
    auto menu = PLMenuRep::create();
    menu->addSeparatorItem();
    if (const auto item = menu->addItemWithTitle(QStringLiteral("Add Page"))) {
        item->setToolTip(QStringLiteral("Adds an empty page and shows it in this Media Bin."));
        const std::weak_ptr<MediaBrowserPagesController> weak =
            std::static_pointer_cast<MediaBrowserPagesController>(shared_from_this());
        item->setAction([weak](const std::shared_ptr<MirxObject>&, const PLMenuSender&) {
            if (const auto self = weak.lock())
                self->addPageFromPagesMenu();
        });
    }
    return menu;
}

// Both ways of adding a page end here: addPage passes false and leaves the grid's page items
// alone, addPageFromPagesMenu passes true.
void MediaBrowserPagesController::_addPageShowingItInThisBin(bool show)
{
    if (deleted())
        return;
    // Only a PLPageController can make a new page; with another kind of directory, or none,
    // nothing is added.
    const auto pages = std::dynamic_pointer_cast<PLPageController>(pageList());
    if (!pages)
        return;
    const auto page = pages->addNewEmptyPage();
    if (!page)
        return;
    const QString name = page->fileName();
    const auto grid = pagesTarget();
    if (show && grid) {
        // The grid may not have an item for the new page yet, so its items are refreshed before it
        // is asked again. The page is activated only if it is not active already, and a second
        // refresh follows the activation.
        if (!grid->hasPageItemNamed(name))
            grid->updatePageItems();
        if (grid->hasPageItemNamed(name) && !grid->pageItemIsActive(name)) {
            grid->setPageItemActive(name, true);
            grid->updatePageItems();
        }
    }
    // A title that is not in the menu gives an index outside 0 to count - 1, and the pop-up then
    // keeps its choice.
    if (pagesPopUpButton_ && pagesPopUpButton_->indexOfItemWithTitle(name) >= 0
        && pagesPopUpButton_->indexOfItemWithTitle(name) < pagesPopUpButton_->numberOfItems())
        pagesPopUpButton_->selectItemWithTitle(name, true);
}

void MediaBrowserPagesController::deleteSelectedPages()
{
    if (deleted())
        return;
    const PLFilePtr pages = pageList();
    if (!pages)
        return;
    QList<int> rows = selectedRows();
    // With no row selected, the row last clicked stands in, so the command also works on a page
    // that was clicked without being selected.
    if (rows.isEmpty() && clickedRow() >= 0)
        rows.append(clickedRow());
    if (rows.isEmpty())
        return;
    // The pop-up's position is noted before the deletion, because the deletion can change its
    // menu. No valid choice counts as position 0.
    qint64 noted = pagesPopUpButton_ ? pagesPopUpButton_->indexOfSelectedItem() : -1;
    if (!pagesPopUpButton_ || !hasChosenItem(*pagesPopUpButton_))
        noted = 0;
    QString message;
    if (rows.size() == 1) {
        const PLFilePtr page = pages->fileAtIndex(rows.first());
        if (!page)
            return;
        message = QStringLiteral("Are you sure you want to remove %1?").arg(page->fileName());
    } else {
        message = QStringLiteral("Are you sure you want to remove %1 pages?").arg(rows.size());
    }
    // Any answer other than 1000 leaves the pages as they are.
    if (PLRunAlertPanel(QStringLiteral("Warning!"), message, QStringLiteral("Yes"), QStringLiteral("Cancel")) != 1000)
        return;
    QList<qint64> indexes;
    for (int r : rows)
        indexes.append(r);
    // All rows go in one call: deleting them one by one would shift the rows after each deleted
    // page and make the remaining indexes wrong.
    pages->deleteFilesAtIndexes(indexes);
    if (pages->contentsCount() > 0) {
        // Moves to the item above the one chosen before: position 3 gives 2, and position 0 stays
        // 0 through the max.
        if (pagesPopUpButton_)
            pagesPopUpButton_->selectItemAtIndex(std::max<qint64>(0, noted - 1), true);
    } else {
        // A list emptied by the deletion gets a new empty page at once, so there is again
        // something to show.
        addPage();
    }
    tableViewSelectionDidChange();
}

void MediaBrowserPagesController::refreshPageSync()
{
    if (const auto pages = std::dynamic_pointer_cast<PLPageController>(pageList()))
        pages->forceUpdateAllPageContentsSync();
}

void MediaBrowserPagesController::inspectSelectedPages() { _inspectPages(_pagesForMenuAction()); }

// Asks the same helper as inspectSelectedPages, so the command is enabled just when it has at
// least one page to inspect.
bool MediaBrowserPagesController::validateInspectSelectedPages() const { return !_pagesForMenuAction().isEmpty(); }

void MediaBrowserPagesController::barPlusSpriteAction(int lastActionType)
{
    if (lastActionType == 1)
        addPage();
}

void MediaBrowserPagesController::barMinusSpriteAction(int lastActionType)
{
    if (lastActionType == 1)
        deleteSelectedPages();
}

void MediaBrowserPagesController::menuUsed()
{
    if (deleted())
        return;
    // While the grid loads a preset the pop-up's choice is not passed on, or the list and the grid
    // would jump to that page in the middle of the load.
    if (const auto grid = pagesTarget(); grid && grid->presetLoading())
        return;
    if (!pagesPopUpButton_ || !hasChosenItem(*pagesPopUpButton_))
        return;
    const QString title = pagesPopUpButton_->titleOfSelectedItem();
    const PLFilePtr pages = pageList();
    PLFilePtr page;
    int row = -1;
    if (pages) {
        // The page is found by its title, and the first match wins. With no match row stays -1 and
        // page null, so the call below deselects the table and gives the grid a null directory.
        const PLFileArray all = pages->contents();
        for (int i = 0; i < all.size(); ++i)
            if (all.at(i) && all.at(i)->fileName() == title) {
                page = all.at(i);
                row = i;
                break;
            }
    }
    _selectPageRowAndShow(row, page, true);
}

// The common last step for a choice in the pop-up: row -1 clears the table's selection, and show
// decides whether the grid changes its page too.
void MediaBrowserPagesController::_selectPageRowAndShow(int row, const PLFilePtr& page, bool show)
{
    // onMain hands the controller back as its base type; the cast holds because the call was made
    // on an object of this class. deleted() is asked again inside, for the moment the block runs.
    onMain([row, page, show](MediaBrowserTableViewController& base) {
        auto& self = static_cast<MediaBrowserPagesController&>(base);
        if (self.deleted())
            return;
        if (row >= 0)
            self.selectRows({row});
        else
            self.deselectAll();
        if (show)
            if (const auto grid = self.pagesTarget())
                grid->setCurrentDirectoryFile(page);
    });
}

// ---------------------------------------------------------------- queries and commands

PLFileArray MediaBrowserPagesController::selectedPages() const
{
    PLFileArray out;
    const PLFilePtr pages = pageList();
    if (!pages)
        return out;
    // A row without a file behind it is left out, so the result can be shorter than the list of
    // selected rows.
    for (int r : selectedRows())
        if (const PLFilePtr p = pages->fileAtIndex(r))
            out.append(p);
    return out;
}

void MediaBrowserPagesController::selectPagesWithUniqueIDs(const QVariantList& ids)
{
    const PLFilePtr pages = pageList();
    if (!pages || deleted())
        return;
    const PLFileArray all = pages->contents();
    QList<int> rows;
    for (const QVariant& v : ids) {
        bool ok = false;
        const double d = v.toDouble(&ok);
        // Values that are not numbers, NaN and infinities are dropped here, before the conversion
        // to an integer id.
        if (!ok || !std::isfinite(d) || d < double(std::numeric_limits<qint64>::min()) || d > double(std::numeric_limits<qint64>::max()))
            continue;
        const PLFilePtr page = pages->fileForUniqueID(v.toLongLong());
        const int row = page ? int(all.indexOf(page)) : -1;
        // An id given twice, or two ids that lead to the same page, add the row once; an id
        // without a page adds nothing.
        if (row >= 0 && !rows.contains(row))
            rows.append(row);
    }
    // When none of the ids is found the present selection stays, rather than being cleared.
    if (rows.isEmpty())
        return;
    onMain([rows](MediaBrowserTableViewController& base) {
        auto& self = static_cast<MediaBrowserPagesController&>(base);
        if (self.deleted())
            return;
        self.deselectAll();
        self.selectRows(rows);
    });
}

void MediaBrowserPagesController::updateSelectionToPage()
{
    if (deleted() || !pagesPopUpButton_ || !hasChosenItem(*pagesPopUpButton_))
        return;
    const QString title = pagesPopUpButton_->titleOfSelectedItem();
    int row = -1;
    if (const PLFilePtr pages = pageList()) {
        const PLFileArray all = pages->contents();
        for (int i = 0; i < all.size(); ++i)
            if (all.at(i) && all.at(i)->fileName() == title) {
                row = i;
                break;
            }
    }
    // Only the table follows the pop-up here. The grid keeps its page, and the null page is not
    // used because show is false.
    _selectPageRowAndShow(row, nullptr, false);
}

// The pages a command applies to: the selected rows or, when there are none, the clicked row. Rows
// past the end of the list are ignored.
PLFileArray MediaBrowserPagesController::_pagesForMenuAction() const
{
    PLFileArray out;
    const PLFilePtr pages = pageList();
    if (!pages)
        return out;
    QList<int> rows = selectedRows();
    if (rows.isEmpty() && clickedRow() >= 0)
        rows.append(clickedRow());
    for (int r : rows)
        if (r < pages->contentsCount())
            if (const PLFilePtr p = pages->fileAtIndex(r))
                out.append(p);
    return out;
}

void MediaBrowserPagesController::_inspectPages(const PLFileArray& pages)
{
    if (pages.isEmpty() || deleted())
        return;
    BrowserSeams::inspectPages(pages);
}

void MediaBrowserPagesController::_addInspectButtonColumn()
{
    PLNSTableView* table = tableView();
    const QString id = QString::fromLatin1(kInspectColumn);
    // The identifier doubles as a mark that the column is already there, so a second call adds
    // nothing.
    if (!table || columnIdentifiers().contains(id))
        return;
    const QImage image = PLImageNamed(QStringLiteral("MagnifyingGlass"), QSize(kInspectColumnWidth, kInspectColumnWidth));
    // Without its picture the column would have nothing to show, so it is not added at all.
    if (image.isNull())
        return;
    QStringList columns = columnIdentifiers();
    columns.append(id);
    // The identifiers are set before the cell, which is then attached to the last column. The
    // table does not take ownership of a column's delegate, so the cell is made its child to be
    // freed with it.
    setColumnIdentifiers(columns);
    auto* cell = new MBPagesInspectButtonCell(table);
    cell->setImage(image);
    cell->setControlSize(PLControlSize::Small);
    table->setItemDelegateForColumn(int(columns.size() - 1), cell);
}

// ---------------------------------------------------------------- table overrides

void MediaBrowserPagesController::tableViewSelectionDidChange()
{
    MediaBrowserTableViewController::tableViewSelectionDidChange();
    if (deleted() || !pagesPopUpButton_)
        return;
    // One selected page puts its name in the pop-up and several put it at no item. With none
    // selected the pop-up keeps its item, so clearing the rows does not lose the choice.
    const PLFileArray pages = selectedPages();
    if (pages.size() == 1)
        pagesPopUpButton_->selectItemWithTitle(pages.first()->fileName(), false);
    else if (pages.size() > 1)
        pagesPopUpButton_->selectItemAtIndex(-1, false);
}

QVariant MediaBrowserPagesController::objectValue(const QString& column, int row) const
{
    if (column == QLatin1String(kInspectColumn))
        return QStringLiteral("");
    return MediaBrowserTableViewController::objectValue(column, row);
}

QString MediaBrowserPagesController::toolTip(const QString& column, int row) const
{
    if (column == QLatin1String(kInspectColumn))
        return QStringLiteral("Inspect this page");
    return MediaBrowserTableViewController::toolTip(column, row);
}

void MediaBrowserPagesController::tableViewMouseDown(PLNSTableView* table, QMouseEvent* event)
{
    if (!table || !event)
        return;
    const QModelIndex index = table->indexAt(event->position().toPoint());
    // A click outside the rows is passed on as row -1 with a null column name, which mouseDownAt
    // rejects. Both modifiers count as control because Qt on macOS reports the Control key as
    // Meta.
    const int clicks = event->type() == QEvent::MouseButtonDblClick ? 2 : 1;
    mouseDownAt(index.isValid() ? index.row() : -1, columnIdentifiers().value(index.isValid() ? index.column() : -1),
                clicks, event->modifiers().testFlag(Qt::MetaModifier) || event->modifiers().testFlag(Qt::ControlModifier));
}

void MediaBrowserPagesController::mouseDownAt(int row, const QString& column, int clickCount, bool control)
{
    // Only a plain single click on a row's inspect column goes on. The second press of a double
    // click is dropped, so the page is not inspected twice.
    if (deleted() || clickCount > 1 || control || row < 0 || column != QLatin1String(kInspectColumn))
        return;
    const PLFilePtr pages = pageList();
    const PLFilePtr page = pages && !filteredArray().isEmpty() ? pages->fileAtIndex(row) : nullptr;
    if (!page)
        return;
    const std::weak_ptr<MediaBrowserPagesController> weak =
        std::static_pointer_cast<MediaBrowserPagesController>(shared_from_this());
    // The page is held strongly until the block runs, the controller only weakly.
    runOnMain([weak, page] {
        if (const auto self = weak.lock())
            self->_inspectPages({page});
    });
}

// ---------------------------------------------------------------- file changes

void MediaBrowserPagesController::handleFileDidChange(const PLFilePtr& file)
{
    if (!file || deleted())
        return;
    const PLFilePtr pages = pageList();
    const auto grid = pagesTarget();
    if (pages) {
        // A change of the list itself also refreshes the grid's page items, since pages may have
        // come or gone; a change of one page in it goes to the base class alone. Other files skip
        // both, but the checks below still run for them.
        if (file == pages) {
            MediaBrowserTableViewController::handleFileDidChange(file);
            if (grid)
                grid->updatePageItems();
        } else if (pages->contents().contains(file)) {
            MediaBrowserTableViewController::handleFileDidChange(file);
        }
    }
    // Pages shown together leave the pop-up with no chosen page: that is no reason to fall back to the first.
    const PLFileArray selected = selectedPages();
    // Falls back to the first page when the pop-up has no valid choice or the grid has no
    // directory. menuUsed then carries the choice to the table and the grid, unless a preset is
    // loading.
    if (pagesPopUpButton_ && selected.size() < 2
        && (!hasChosenItem(*pagesPopUpButton_) || (grid && !grid->currentDirectoryFile()))) {
        pagesPopUpButton_->selectItemAtIndex(0, true);
        menuUsed();
    }
    // A change to one of several selected pages runs the selection step again, as if the rows had
    // just been chosen.
    if (selected.size() >= 2 && selected.contains(file))
        tableViewSelectionDidChange();
}

void MediaBrowserPagesController::handleFileWillBeDeleted(const PLFilePtr& file)
{
    const PLFilePtr pages = pageList();
    // When the page list itself is going, the base class deals with it and no row is picked.
    if (file && file == pages) {
        MediaBrowserTableViewController::handleFileWillBeDeleted(file);
        return;
    }
    if (!pages || !file)
        return;
    const QList<int> selected = selectedRows();
    if (selected.isEmpty())
        return;
    // Only the first selected row matters: if the page being deleted is another one, the selection
    // is left alone.
    const int first = selected.first();
    if (pages->fileAtIndex(first) != file)
        return;
    // Moves up one row: deleting the page in row 3 selects row 2. Row 0 stays 0, where the next
    // page moves up.
    const int row = first > 0 ? first - 1 : 0;
    onMain([row](MediaBrowserTableViewController& base) {
        auto& self = static_cast<MediaBrowserPagesController&>(base);
        // The single new row replaces the whole selection, including any further rows that were
        // selected.
        self.deselectAll();
        self.selectRows({row});
    });
}
