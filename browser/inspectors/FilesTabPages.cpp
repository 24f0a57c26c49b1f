/*
 * Turns the selected page rows, the search text and the media type into the contents of the file
 * pane. The controller holds the selection itself, as sorted row numbers in selectedRows_, and the
 * table view mirrors it: user clicks come in through the selectionChanged handler, while changes
 * made by code go out through _syncTableSelection under the syncingTable_ flag. Selection changes,
 * filter changes and library notices that concern the shown pages lead to
 * tableViewSelectionDidChange, which filters and fills the pane. The widgets are optional; without
 * them the same state is kept and only the drawing is skipped.
 */
#include "browser/inspectors/FilesTabPages.h"

#include "app/outputs/CanvasOutputs.h"
#include "app/services/TheApplication.h"
#include "browser/inspectors/FileInsp.h"
#include "media/library/PLMediaPage.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLRunAlertPanel.h"
#include "platform/metadata/PLPredicate.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The pages table's model: one column of page names; every call goes to the controller.
class PagesModel : public QAbstractTableModel {
public:
    // Holds the controller by reference. That works because the model is a child of the table, and
    // the controller's destructor deletes the view before its own members go.
    PagesModel(ProjFilesPagesTableViewController& c, QObject* parent) : QAbstractTableModel(parent), c_(c) {}
    // A valid parent would ask for children of a cell; a flat table has to answer 0 there.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : c_.numberOfRowsInTableView(); }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 1; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        const auto list = c_.currentFile();
        // value(0) turns an empty result into null, so a row without a page shows an empty name.
        const auto page = list ? list->filesAtIndexes({index.row()}).value(0) : nullptr;
        return page ? page->fileName() : QString();
    }
    QVariant headerData(int, Qt::Orientation orientation, int role) const override
    {
        return orientation == Qt::Horizontal && role == Qt::DisplayRole ? QVariant(QStringLiteral("Pages")) : QVariant();
    }
    void reload()
    {
        // The reset makes the view forget its selection without a selectionChanged signal, which
        // is why reloadData puts the selection back afterwards.
        beginResetModel();
        endResetModel();
    }

private:
    ProjFilesPagesTableViewController& c_;
};

// Answers the keys that the predicates in tableViewSelectionDidChange bind. A predicate on a
// further key needs a branch here, or it compares against an invalid QVariant. The file must not
// be null.
QVariant valueOf(const PLFilePtr& f, const QString& key)
{
    if (key == QLatin1String("fileName"))
        return f->fileName();
    if (key == QLatin1String("fileDescription"))
        return f->fileDescription();
    if (key == QLatin1String("mediaFileType"))
        return f->mediaFileType();
    return {};
}

} // namespace

QList<ProjFilesPagesTableViewController::MediaTypeItem> ProjFilesPagesTableViewController::defaultMediaTypeItems()
{
    // Tags -1 and 0 both filter no type but act differently: with one page selected and no search
    // text, -1 hands the pane the page itself, while 0 hands it the flat list of files below the
    // page.
    return {{QStringLiteral("Pages"), -1},   {QStringLiteral("All Media"), 0},   {QStringLiteral("Movies"), PLFile::typeMovie},
            {QStringLiteral("Images"), PLFile::typeImage}, {QStringLiteral("Text"), PLFile::typeText},
            {QStringLiteral("Compositions"), PLFile::typeQC}, {QStringLiteral("ISF"), PLFile::typeISFGenerator}};
}

ProjFilesPagesTableViewController::ProjFilesPagesTableViewController() : mediaTypeItems_(defaultMediaTypeItems()) {}

ProjFilesPagesTableViewController::~ProjFilesPagesTableViewController()
{
    if (currentFile_)
        currentFile_->removeDelegate(this);
    // The QPointer is null if a parent widget has already destroyed the view, and deleting null
    // does nothing. Otherwise this also ends the model and the connections that captured this
    // controller.
    delete view_.data();
}

void ProjFilesPagesTableViewController::awakeFromNib(QWidget* parent)
{
    mediaTypeIndex_ = 0;
    // Widgets need a QApplication; with a mere QCoreApplication, or on a second call, only the
    // media-type index is reset.
    if (view_ || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    view_ = new QWidget(parent);
    auto* column = new QVBoxLayout(view_);
    column->setContentsMargins(0, 0, 0, 0);
    searchField_ = new PLNSSearchField(view_);
    searchField_->setObjectName(QStringLiteral("pagesSearchField"));
    QObject::connect(searchField_.data(), &QLineEdit::textChanged, view_, [this](const QString& text) { setSearchText(text); });
    column->addWidget(searchField_);
    mediaTypePopUpButton_ = new PLPopUpButton(view_);
    mediaTypePopUpButton_->setObjectName(QStringLiteral("mediaTypePopUpButton"));
    mediaTypePopUpButton_->setPreventClickInspect(true);
    column->addWidget(mediaTypePopUpButton_);
    tableView_ = new PLNSTableView(view_);
    tableView_->setObjectName(QStringLiteral("pagesTable"));
    auto* model = new PagesModel(*this, tableView_);
    model_ = model;
    tableView_->setModel(model);
    tableView_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tableView_->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableView_->horizontalHeader()->setStretchLastSection(true);
    // Connected after setModel, since that call installs the selection model whose signal is
    // wanted here.
    QObject::connect(tableView_->selectionModel(), &QItemSelectionModel::selectionChanged, view_, [this] {
        if (syncingTable_)
            return;
        QList<int> rows;
        for (const QModelIndex& i : tableView_->selectionModel()->selectedRows())
            rows << i.row();
        // selectedRows() promises no order. The stored rows must ascend, because selectRows
        // compares them as a list and the joined files follow their order.
        std::sort(rows.begin(), rows.end());
        selectedRows_ = rows;
        tableViewSelectionDidChange();
    });
    column->addWidget(tableView_, 1);
    countField_ = new QLabel(view_);
    countField_->setObjectName(QStringLiteral("searchResultCountField"));
    column->addWidget(countField_);
}

QWidget* ProjFilesPagesTableViewController::view() const
{
    return view_.data();
}

void ProjFilesPagesTableViewController::setSplitView(QSplitter* splitView, QWidget* pagesSubview)
{
    splitView_ = splitView;
    splitViewPagesSubview_ = pagesSubview;
    if (!splitView)
        return;
    // Flags only the panes already in the splitter, so both have to be added before this call.
    for (int i = 0; i < splitView->count(); ++i)
        splitView->setCollapsible(i, splitViewCanCollapseSubview(splitView->widget(i)));
    QObject::connect(splitView, &QSplitter::splitterMoved, splitView, [this](int pos, int index) {
        // With a width of 800 the divider may stand from 100 to 700, so 750 becomes 700. The inner
        // max covers narrow splitters: at width 150 the upper bound would be 50, below the lower
        // one, which std::clamp does not allow.
        const int clamped = std::clamp(pos, constrainMinCoordinate(), std::max(constrainMinCoordinate(), constrainMaxCoordinate()));
        // Position 0 is the collapsed state and is left alone if the pane before the handle may
        // collapse. Calling setSizes emits no splitterMoved, so the correction does not come back
        // here.
        if (clamped != pos && splitView_ && !(pos == 0 && splitViewCanCollapseSubview(splitView_->widget(index - 1)))) {
            QList<int> sizes = splitView_->sizes();
            const int total = sizes.value(0) + sizes.value(1);
            splitView_->setSizes({clamped, total - clamped});
        }
    });
}

bool ProjFilesPagesTableViewController::splitViewCanCollapseSubview(const QWidget* subview) const
{
    return subview && subview == splitViewPagesSubview_.data();
}

int ProjFilesPagesTableViewController::constrainMaxCoordinate() const
{
    return (splitView_ ? splitView_->width() : 0) - kSplitMargin;
}

void ProjFilesPagesTableViewController::loadFile(const PLFilePtr& pageList)
{
    // Loading the same node again keeps the selection and registers no second delegate.
    if (currentFile_ == pageList)
        return;
    if (currentFile_)
        currentFile_->removeDelegate(this);
    currentFile_ = pageList;
    // shared_from_this needs the controller to be owned by a shared_ptr already; it throws
    // otherwise.
    if (pageList)
        pageList->addDelegate(std::shared_ptr<PLFileDelegateProtocol>(shared_from_this(), this));
    // Row numbers mean nothing in another list, so they go before reloadData would mark them in
    // the table.
    selectedRows_.clear();
    reloadData();
}

int ProjFilesPagesTableViewController::numberOfRowsInTableView() const
{
    return currentFile_ ? int(currentFile_->contentsCount()) : 0;
}

void ProjFilesPagesTableViewController::reloadData()
{
    if (auto* m = static_cast<PagesModel*>(model_.data()))
        m->reload();
    _syncTableSelection();
}

QList<int> ProjFilesPagesTableViewController::selectedRows() const
{
    return selectedRows_;
}

void ProjFilesPagesTableViewController::selectRows(const QList<int>& rows)
{
    QList<int> sorted;
    const int count = numberOfRowsInTableView();
    // Rows out of range and duplicates are dropped: {3, 1, 3, 9} in a list of five pages becomes
    // {1, 3}.
    for (int r : rows)
        if (r >= 0 && r < count && !sorted.contains(r))
            sorted << r;
    std::sort(sorted.begin(), sorted.end());
    const bool changed = sorted != selectedRows_;
    selectedRows_ = sorted;
    // The table is brought in line even when the rows are unchanged, but the pane is refilled only
    // on a real change.
    _syncTableSelection();
    if (changed)
        tableViewSelectionDidChange();
}

bool ProjFilesPagesTableViewController::selectFiles(const PLFileArray& files)
{
    if (!currentFile_)
        return false;
    const PLFileArray pages = currentFile_->contents();
    QList<int> rows;
    // Matches by pointer, not by name. If no file is found, the empty result still goes to
    // selectRows and clears the selection.
    for (const auto& f : files)
        for (int i = 0; i < pages.size(); ++i)
            if (pages.at(i) == f)
                rows << i;
    selectRows(rows);
    return !rows.isEmpty();
}

PLFileArray ProjFilesPagesTableViewController::selectedPages() const
{
    if (!currentFile_)
        return {};
    QList<qint64> indexes;
    for (int r : selectedRows_)
        indexes << r;
    return currentFile_->filesAtIndexes(indexes);
}

void ProjFilesPagesTableViewController::_syncTableSelection()
{
    if (!tableView_ || !tableView_->selectionModel())
        return;
    // select() emits selectionChanged before it returns; without the flag the handler would take
    // the change for a user's click and fill the pane a second time.
    syncingTable_ = true;
    QItemSelection selection;
    for (int r : selectedRows_)
        selection.select(model_->index(r, 0), model_->index(r, 0));
    tableView_->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    syncingTable_ = false;
}

void ProjFilesPagesTableViewController::setSearchText(const QString& text)
{
    if (searchField_ && searchField_->text() != text)
        searchField_->setText(text);   // its textChanged comes back here with the same text
    // When the field's own signal has already stored the text and refilled the pane, the outer
    // call stops here, so one change fills the pane once.
    if (searchText_ == text)
        return;
    searchText_ = text;
    tableViewSelectionDidChange();
}

void ProjFilesPagesTableViewController::selectMediaTypeIndex(int index)
{
    // An index outside the items becomes -1, whose tag is also -1, so it filters like the "Pages"
    // item. The pane is refilled even if the index stays the same.
    mediaTypeIndex_ = index >= 0 && index < mediaTypeItems_.size() ? index : -1;
    tableViewSelectionDidChange();
}

void ProjFilesPagesTableViewController::setMediaTypeItems(const QList<MediaTypeItem>& items)
{
    mediaTypeItems_ = items;
    // The position is kept, not the tag: index 2 now means whatever item stands third in the new
    // list.
    if (mediaTypeIndex_ >= items.size())
        mediaTypeIndex_ = -1;
}

qint64 ProjFilesPagesTableViewController::selectedMediaTypeTag() const
{
    return mediaTypeIndex_ >= 0 && mediaTypeIndex_ < mediaTypeItems_.size() ? mediaTypeItems_.at(mediaTypeIndex_).tag : -1;
}

bool ProjFilesPagesTableViewController::isFilteringFiles() const
{
    return !searchText_.isEmpty() || selectedMediaTypeTag() > 0;
}

bool ProjFilesPagesTableViewController::_inWindow() const
{
    // A probe, once set, replaces the window test entirely, which lets the pane be filled without
    // any widgets.
    if (inWindowProbe_)
        return inWindowProbe_();
    return tableView_ && tableView_->window() && tableView_->window()->isVisible();
}

void ProjFilesPagesTableViewController::_setCountText(const QString& text)
{
    countText_ = text;
    if (countField_)
        countField_->setText(text);
}

void ProjFilesPagesTableViewController::tableViewSelectionDidChange()
{
    if (!currentFile_)
        return;
    // Done ahead of the window test, so other inspected objects are released even if the table is
    // not showing.
    TheApplication::uninspectLowLevelUIItems();
    TheApplication::uninspectNumFXChains();
    TheApplication::uninspectAssets();
    TheApplication::uninspectLayers();
    TheApplication::uninspectVideoInputs();
    TheApplication::uninspectPlugins();
    TheApplication::uninspectPresets();
    if (!_inWindow())
        return;
    const auto pane = delegate_.lock();
    // An empty selection empties the pane and the inspected page too, so neither keeps showing a
    // page that is no longer selected.
    if (selectedRows_.isEmpty()) {
        if (pane)
            pane->loadFiles({});
        PLMediaPage::inspectThisObject(nullptr);
        _setCountText(QStringLiteral("No Page Selection"));
        return;
    }
    const PLFileArray pages = selectedPages();
    const qint64 tag = selectedMediaTypeTag();
    // Values are bound, never spliced into the format: the search text is the performer's.
    PLPredicatePtr predicate;
    // Four cases: text alone, text with a type, a type alone, and neither, which leaves the
    // predicate null. Tags -1 and 0 both count as no type.
    if (!searchText_.isEmpty() && tag < 1)
        predicate = PLPredicate::predicateWithFormat(QStringLiteral("(%K CONTAINS[cd] %@) OR (%K CONTAINS[cd] %@)"),
                                                     {QStringLiteral("fileName"), searchText_, QStringLiteral("fileDescription"), searchText_});
    else if (!searchText_.isEmpty())
        predicate = PLPredicate::predicateWithFormat(QStringLiteral("((%K CONTAINS[cd] %@) OR (%K CONTAINS[cd] %@)) AND %K == %@"),
                                                     {QStringLiteral("fileName"), searchText_, QStringLiteral("fileDescription"),
                                                      searchText_, QStringLiteral("mediaFileType"), tag});
    else if (tag >= 1)
        predicate = PLPredicate::predicateWithFormat(QStringLiteral("%K == %@"), {QStringLiteral("mediaFileType"), tag});
    // With the pane gone, the count label and the inspected page stay as they were.
    if (!pane)
        return;
    if (pages.size() == 1 && !predicate && tag == -1) {
        // A pane that refuses single nodes ends the update here, before the count and the
        // inspected page change.
        if (!pane->loadFile(pages.first()))
            return;
        const qint64 count = pages.first()->recursiveFilteredContentsUsingPredicate(nullptr, false).size();
        _setCountText(QStringLiteral("%1 files on '%2'").arg(count).arg(pages.first()->fileName()));
    } else {
        PLFileArray joined;
        // Without a predicate the test stays an empty function, as with two pages and no filter.
        // The lambda holds the predicate by value; the inner one borrows the file just for the
        // evaluation.
        const PLFilePredicate test = predicate ? PLFilePredicate([predicate](const PLFilePtr& f) {
            return f && predicate->evaluateWithValues([&f](const QString& key) { return valueOf(f, key); });
        })
                                               : PLFilePredicate();
        for (const auto& page : pages)
            if (page)
                joined += page->recursiveFilteredContentsUsingPredicate(test, false);
        pane->loadFiles(joined);
        _setCountText(QStringLiteral("%1 results on %2 pages").arg(joined.size()).arg(pages.size()));
    }
    // Several pages have no common page to inspect, so null is passed for them.
    PLMediaPage::inspectThisObject(pages.size() == 1 ? pages.first() : nullptr);
}

void ProjFilesPagesTableViewController::deleteSelectedFiles()
{
    if (!currentFile_)
        return;
    QList<int> rows = selectedRows_;
    // A contextual click can hit a row outside the selection; it is deleted along with it. Rows
    // {1, 2} and a click on 4 give {1, 2, 4}.
    if (clickedRow_ >= 0 && !rows.contains(clickedRow_))
        rows << clickedRow_;
    std::sort(rows.begin(), rows.end());
    if (rows.isEmpty())
        return;
    QList<qint64> indexes;
    for (int r : rows)
        indexes << r;
    // Resolved to pages before the question is asked, so rows shifting while the panel is open
    // cannot change which pages are deleted.
    const PLFileArray pages = currentFile_->filesAtIndexes(indexes);
    if (pages.isEmpty())
        return;
    // The confirmation could be hidden behind a fullscreen output, so the deletion is refused with
    // no more than a log entry.
    if (CanvasOutputs::willFullscreenHideAModal()) {
        PLLog("err: attempted file delete when Canvas willFullscreenHideAModal");
        return;
    }
    const QString message = pages.size() == 1
                                ? QStringLiteral("Are you sure you want to remove %1?").arg(pages.first()->fileName())
                                : QStringLiteral("Are you sure you want to remove %1 pages?").arg(pages.size());
    if (PLRunAlertPanel(QStringLiteral("Warning!"), message, QStringLiteral("Yes"), QStringLiteral("Cancel")) != 1000)
        return;
    // Cleared before the deletion: a fileWillBeDeleted notice for one of these pages then finds no
    // selection and does not refill the pane.
    selectedRows_.clear();
    _syncTableSelection();
    currentFile_->deleteFilesFromArray(pages);
    FileInspector::uninspectAllFiles();
    reloadData();
}

void ProjFilesPagesTableViewController::setUIItemDescription(const QString& description)
{
    // Kept even without a pop-up; "Files" becomes "Files -> Media Type".
    mediaTypeDescription_ = QStringLiteral("%1 -> Media Type").arg(description);
    if (mediaTypePopUpButton_)
        mediaTypePopUpButton_->setUIItemDescription(mediaTypeDescription_);
}

void ProjFilesPagesTableViewController::fileWillBeDeleted(PLFile* file)
{
    // Takes a strong reference before changing threads, so the file outlives the hop, while the
    // weak controller pointer lets a late notice lapse.
    const PLFilePtr f = file ? file->sharedFile() : nullptr;
    if (!f)
        return;
    runOnMain([weak = weak_from_this(), f] {
        if (const auto self = weak.lock())
            self->_fileWillBeDeletedOnMain(f);
    }, true);
}

void ProjFilesPagesTableViewController::_fileWillBeDeletedOnMain(const PLFilePtr& file)
{
    if (selectedRows_.isEmpty())
        return;
    const PLFileArray pages = selectedPages();
    // A selected page on its way out drops the whole selection, even if other pages were selected
    // with it. A direct child of a selected page only causes a refill; files deeper down cause
    // nothing.
    if (pages.contains(file)) {
        selectedRows_.clear();
        _syncTableSelection();
        tableViewSelectionDidChange();
    } else if (pages.contains(file->parent())) {
        tableViewSelectionDidChange();
    }
}

void ProjFilesPagesTableViewController::fileDidChange(PLFile* file)
{
    const PLFilePtr f = file ? file->sharedFile() : nullptr;
    if (!f)
        return;
    runOnMain([weak = weak_from_this(), f] {
        if (const auto self = weak.lock())
            self->_fileDidChangeOnMain(f);
    }, true);
}

void ProjFilesPagesTableViewController::_fileDidChangeOnMain(const PLFilePtr& file)
{
    if (!currentFile_)
        return;
    // A change to the page list may have moved rows, so the selection is dropped rather than
    // carried over to different pages.
    if (file == currentFile_) {
        reloadData();
        selectedRows_.clear();
        _syncTableSelection();
        tableViewSelectionDidChange();
        return;
    }
    // Only a single selected page is followed; changes below a multiple selection do not refill
    // the pane.
    if (selectedRows_.size() > 1)
        return;
    const PLFileArray pages = selectedPages();
    const PLFilePtr selected = pages.value(0);
    // A changed child matters only under a filter, where its new name, description or type can
    // alter whether it matches.
    if (selected && (file == selected || (file->parent() == selected && isFilteringFiles())))
        tableViewSelectionDidChange();
}
