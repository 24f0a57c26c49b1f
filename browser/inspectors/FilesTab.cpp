/*
 * Joins a pages table and a clips table into one tab and turns requests to inspect files or pages
 * into selections in those tables and changes to the inspectors. Loads that the pages table sends
 * to its delegate reach the clips table through ClipsPane. A request for files works from the
 * outside in: first the parent pages are selected, then the clip rows, and last the file inspector
 * is brought to the requested set. The two controllers exist from construction, while the widgets
 * are built in awakeFromNib and only in a GUI application.
 */
#include "browser/inspectors/FilesTab.h"

#include "browser/inspectors/FileInsp.h"
#include "media/library/PLFileManager.h"
#include "media/library/PLMediaPage.h"
#include "media/library/PLPageController.h"
#include "ui/workspace/windows/PLNSSplitView.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

namespace {

std::weak_ptr<ProjFiles>& sharedInstance()
{
    // Weak, so this pointer does not keep the tab alive; mainInstance returns null again once the
    // last owner has let go.
    static std::weak_ptr<ProjFiles> instance;
    return instance;
}

// The clips table as the pages table's file pane.
class ClipsPane : public ProjFilesFilePane {
public:
    explicit ClipsPane(const std::shared_ptr<FileBrowserTableViewController>& table) : table_(table) {}
    bool loadFile(const PLFilePtr& file) override
    {
        if (const auto t = table_.lock())
            t->loadFile(file);
        return true;
    }
    void loadFiles(const PLFileArray& files) override
    {
        if (const auto t = table_.lock())
            t->loadFiles(files);
    }

private:
    // Weak, so the pane does not prolong the table's life; after that, loads are silently skipped.
    std::weak_ptr<FileBrowserTableViewController> table_;
};

} // namespace

std::shared_ptr<ProjFiles> ProjFiles::mainInstance()
{
    return sharedInstance().lock();
}

std::shared_ptr<ProjFiles> ProjFiles::create()
{
    auto tab = std::make_shared<ProjFiles>();
    // Cannot move into the constructor: weak_from_this is still empty there, and the shared
    // instance would stay null.
    tab->awakeFromNib();
    return tab;
}

ProjFiles::ProjFiles()
    : pagesController_(std::make_shared<ProjFilesPagesTableViewController>()),
      browserController_(FileBrowserTableViewController::create())
{
    browserPane_ = std::make_shared<ClipsPane>(browserController_);
}

ProjFiles::~ProjFiles()
{
    browserController_->prepareToBeDeleted();
    // Deleting the root widget takes the split view, the clips table and the buttons with it. The
    // QPointer is already null if a parent widget deleted the view earlier.
    delete view_.data();
}

void ProjFiles::awakeFromNib()
{
    sharedInstance() = weak_from_this();
    // Widgets need a QApplication; under a plain QCoreApplication the controllers are still wired,
    // without a view. An existing view is not built twice.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) && !view_) {
        view_ = new QWidget;
        view_->setObjectName(QStringLiteral("filesTab"));
        auto* column = new QVBoxLayout(view_);
        column->setContentsMargins(0, 0, 0, 0);
        auto* split = new PLNSSplitView(Qt::Horizontal, view_);
        split->setOrientation(Qt::Horizontal);
        pagesController_->awakeFromNib(split);
        auto* clips = new QTableView(split);
        clips->setObjectName(QStringLiteral("browserTable"));
        clips->setSelectionMode(QAbstractItemView::ExtendedSelection);
        clips->setSelectionBehavior(QAbstractItemView::SelectRows);
        browserController_->setTableView(clips);
        browserController_->setColumnIdentifiers({QStringLiteral("copyLockRetainedIcon"), QStringLiteral("fileName")});
        split->addWidget(pagesController_->view());
        split->addWidget(clips);
        pagesController_->setSplitView(split, pagesController_->view());
        column->addWidget(split, 1);
        auto* bar = new QHBoxLayout;
        auto* plus = new QPushButton(QStringLiteral("+"), view_);
        plus->setObjectName(QStringLiteral("addPageButton"));
        // With view_ as context the connection ends with the view, which the destructor deletes,
        // so the captured this stays valid for each click.
        QObject::connect(plus, &QPushButton::clicked, view_, [this] { addNewEmptyPage(); });
        auto* minus = new QPushButton(QStringLiteral("-"), view_);
        minus->setObjectName(QStringLiteral("removePagesButton"));
        QObject::connect(minus, &QPushButton::clicked, view_, [this] { minusPressed(); });
        bar->addWidget(plus);
        bar->addWidget(minus);
        bar->addStretch(1);
        column->addLayout(bar);
    }
    browserController_->awakeFromNib();
    pagesController_->setDelegate(browserPane_);
    // The page list by its kind: a node made at "/Pages" without it would be no page list.
    if (const auto pages = PLPageController::defaultController()) {
        pagesController_->loadFile(pages);
        pagesController_->setSelfNavigation(false);
        browserController_->setSelfNavigation(false);
    }
    browserController_->setTableViewPath(QString::fromLatin1(kCombinedCollectionPath));
}

QWidget* ProjFiles::listView()
{
    return view_.data();
}

void ProjFiles::setUIItemDescription(const QString& description)
{
    pagesController_->setUIItemDescription(description);
}

void ProjFiles::refresh()
{
    pagesController_->tableViewSelectionDidChange();
    browserController_->tableViewSelectionDidChange();
    // With no page selected, the first row is taken if there is one.
    if (pagesController_->selectedRows().isEmpty() && pagesController_->numberOfRowsInTableView() > 0)
        pagesController_->selectRows({0});
}

void ProjFiles::inspectTheseFiles(const PLFileArray& files)
{
    // Files are told apart by address. The list a, null, a, b is reduced to a, b, and kept holds
    // references so that these addresses stay valid throughout.
    QSet<const PLFile*> seen;
    PLFileArray kept;
    for (const auto& f : files)
        if (f && !f->isEmptyFile() && !seen.contains(f.get())) {
            seen.insert(f.get());
            kept.append(f);
        }
    // If nothing usable is left, the tables and the inspectors keep their present state.
    if (kept.isEmpty())
        return;
    PLFileArray parents;
    for (const auto& f : kept)
        if (const auto p = f->parent(); p && !parents.contains(p))
            parents.append(p);
    if (!parents.isEmpty()) {
        pagesController_->selectFiles(parents);
        PLMediaPage::inspectThisObject(parents.first());
        // Read only after the pages were selected, because that selection can change what the
        // clips table lists.
        const auto listed = browserController_->currentFile();
        bool childOfListed = false;
        for (const auto& f : kept)
            if (listed && f->parent().get() == listed.get())
                childOfListed = true;
        // One clip belonging to the listed file is enough to pass on the whole request; with none,
        // old row selections are cleared so they do not suggest a wrong choice.
        if (childOfListed)
            browserController_->selectFiles(kept);
        else
            deselectBrowserTableView();
    }
    // The file inspector ends with exactly the kept files, in order.
    const auto inspector = FileInspector::mainInstance();
    // Only the difference is applied: with a and c inspected and a and b wanted, c is removed, a
    // is left alone and b is added. It comes after the table selections, so their effects on the
    // inspector are corrected here too.
    for (const auto& f : inspector->inspectedFilesCopy())
        if (!seen.contains(f.get()))
            FileInspector::uninspectFile(f);
    QSet<const PLFile*> inspected;
    for (const auto& f : inspector->inspectedFilesCopy())
        inspected.insert(f.get());
    for (const auto& f : kept)
        if (!inspected.contains(f.get()))
            FileInspector::inspectFileToo(f);
}

bool ProjFiles::isInspectingExactlyTheseFiles(const PLFileArray& files) const
{
    QSet<const PLFile*> wanted;
    for (const auto& f : files)
        wanted.insert(f.get());
    QSet<const PLFile*> inspected;
    for (const auto& f : FileInspector::mainInstance()->inspectedFilesCopy())
        inspected.insert(f.get());
    // Compared as sets, so order and duplicates do not matter: a, a, b matches an inspector
    // holding b and a.
    return wanted == inspected;
}

void ProjFiles::inspectThesePages(const PLFileArray& pages)
{
    if (pages.isEmpty())
        return;
    const QList<int> before = pagesController_->selectedRows();
    pagesController_->selectFiles(pages);
    // Selecting the rows that were already selected raises no change, so the handler is called by
    // hand to make the request take effect anyway.
    if (pagesController_->selectedRows() == before)
        pagesController_->tableViewSelectionDidChange();
    if (pages.size() == 1)
        PLMediaPage::inspectThisObject(pages.first());
}

void ProjFiles::deselectBrowserTableView()
{
    // There is no table when awakeFromNib built no widgets.
    if (QTableView* t = browserController_->tableView())
        t->clearSelection();
}

void ProjFiles::addNewEmptyPage()
{
    const auto list = std::dynamic_pointer_cast<PLPageController>(pagesController_->currentFile());
    // Pages can be added only while the pages table lists a real page list.
    if (!list)
        return;
    list->addNewEmptyPage();
    pagesController_->reloadData();
    // Counted after the reload so that the new page is included: with four rows now, row 3 is
    // selected.
    const int last = pagesController_->numberOfRowsInTableView() - 1;
    if (last >= 0)
        pagesController_->selectRows({last});
}

void ProjFiles::minusPressed()
{
    pagesController_->deleteSelectedFiles();
}
