/*
 * Builds a table's context menu and carries out its commands on the rows the host reports at the
 * moment of the call. Most commands go through chosenRows() and chosenFiles(), which turn the
 * selection or the clicked row into nodes of the shown file. The submenus list nodes that the
 * fetch methods stored earlier, so a node that was not fetched before create() has no submenu.
 * Those stored nodes are shared state under sourcesLock_, which is held only to copy or swap them
 * and not while the file manager or a delegate is called.
 */
#include "browser/files/FBTableMenu.h"

#include "app/outputs/CanvasOutputs.h"
#include "app/services/ApplicationSeams.h"
#include "browser/files/FileBrowserPasteboard.h"
#include "media/library/PLFileCollection.h"
#include "media/library/PLFileManager.h"
#include "media/library/panels/PLFileManagerMenus.h"
#include "platform/files/PLFileReveal.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLRunAlertPanel.h"
#include "platform/foundation/UserDefaults.h"
#include "ui/workspace/models/InspSeams.h"
#include "platform/files/PLNativeFileName.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QTableView>
#include <QUrl>

#include <algorithm>

FBTableMenu::FBTableMenu(FBTableMenuHost& host) : host_(host) {}

void FBTableMenu::inspectFiles(const PLFileArray& files)
{
    // Runs before the pane is looked up, so the old inspection is dropped even when there is no
    // file inspector.
    ApplicationSeams::uninspectAll.runEach({QStringLiteral("PLFile")});
    const auto pane = InspectionSeams::inspectorNamed(QStringLiteral("FileInspector")).value_or(nullptr);
    if (!pane)
        return;
    bool first = true;
    for (const PLFilePtr& f : files) {
        if (!f || f->isEmptyFile())
            continue;
        // The first file starts a new inspection and later ones join it. The flag changes only
        // after a file was really shown, so with a gap, A, B it is A that starts and B that joins.
        if (first)
            pane->inspectThisObject(f);
        else
            pane->inspectThisObjectToo(f);
        first = false;
    }
}

QList<qint64> FBTableMenu::chosenRows() const
{
    QList<qint64> rows = host_.selectedRows();
    // The clicked row counts only when nothing is selected: with rows 2 and 3 selected and row 5
    // clicked, the answer is 2 and 3.
    if (rows.isEmpty() && host_.clickedRow() >= 0)
        rows.append(host_.clickedRow());
    return rows;
}

PLFileArray FBTableMenu::chosenFiles() const
{
    const PLFilePtr shown = host_.currentFile();
    return shown ? shown->filesAtIndexes(chosenRows()) : PLFileArray{};
}

void FBTableMenu::revealInFileManager()
{
    PLFileReveal::revealURLsInFileManager(FileBrowserPasteboard::fileURLsForFiles(chosenFiles()));
}

void FBTableMenu::revealClickedRowInFileManager(bool fromTable)
{
    const qint64 clicked = host_.clickedRow();
    // Without a clicked row this falls back to the chosen files, which are then the selection
    // alone.
    if (clicked < 0) {
        revealInFileManager();
        return;
    }
    const QList<qint64> selected = host_.selectedRows();
    const PLFilePtr shown = host_.currentFile();
    if (!shown)
        return;
    // The whole selection is used only for a click inside a selection of several rows that did not
    // come from the table. With 2, 3, 4 selected, a click on 3 reveals all three and a click on 7
    // reveals only 7; with fromTable set, a click on 3 reveals only 3.
    const QList<qint64> rows = (!fromTable && selected.size() > 1 && selected.contains(clicked)) ? selected : QList<qint64>{clicked};
    PLFileReveal::revealURLsInFileManager(FileBrowserPasteboard::fileURLsForFiles(shown->filesAtIndexes(rows)));
}

void FBTableMenu::revealErrorLogInFileManager()
{
    QList<QUrl> urls;
    for (const PLFilePtr& f : chosenFiles()) {
        const PLFilePtr media = FileBrowserPasteboard::mediaNodeForFile(f);
        // The same test enables the menu item in state(); keep the two in step, or the item will
        // be offered with nothing to reveal.
        if (media && media->showWarning() && !media->errorLogURL().isEmpty())
            urls.append(PLNativeFileName::fileURL(media->errorLogURL()));
    }
    PLFileReveal::revealURLsInFileManager(urls);
}

void FBTableMenu::addToFavorites(const PLFileArray& files)
{
    if (files.isEmpty())
        return;
    if (PLFilePtr favorites = PLFileManager::defaultManager()->fileAtPath(QStringLiteral("/Favorites")))
        favorites->moveFiles(files, -1);
}

void FBTableMenu::addToFavoritesUsed()
{
    addToFavorites(chosenFiles());
}

void FBTableMenu::trimEmptyFilesAtClickedIndex()
{
    if (const PLFilePtr shown = host_.currentFile())
        shown->trimExcessEmptyFilesAtIndex(host_.clickedRow());
}

void FBTableMenu::trimAllEmptyFiles()
{
    if (const PLFilePtr shown = host_.currentFile())
        shown->trimAllEmptyFiles();
}

void FBTableMenu::addFilesToDirectory(const QString& path)
{
    const PLFilePtr shown = host_.currentFile();
    if (!shown || path.isEmpty())
        return;
    const qint64 clicked = host_.clickedRow();
    // The path goes in at the clicked row, or at row 0 when no row was clicked.
    shown->moveFilesAtPaths({path}, clicked >= 0 ? clicked : 0);
}

void FBTableMenu::deleteSelectedFiles()
{
    const PLFilePtr shown = host_.currentFile();
    if (!shown)
        return;
    QList<qint64> rows = host_.selectedRows();
    const qint64 clicked = host_.clickedRow();
    // Unlike chosenRows(), the clicked row joins an existing selection here: rows 2 and 3 selected
    // with 5 clicked gives 2, 3, 5.
    if (clicked >= 0 && !rows.contains(clicked))
        rows.append(clicked);
    // The clicked row was appended at the end, so sorting puts the rows back in table order. That
    // also decides which file is first.
    std::sort(rows.begin(), rows.end());
    // The nodes are looked up before the question is asked, so rows that shift while the panel is
    // up do not change which files are deleted.
    const PLFileArray files = shown->filesAtIndexes(rows);
    if (files.isEmpty())
        return;
    // Checked before the panel is opened, because a fullscreen canvas would cover the question and
    // leave it waiting out of sight.
    if (CanvasOutputs::willFullscreenHideAModal()) {
        PLLog("err: attempted file delete when Canvas willFullscreenHideAModal");
        return;
    }
    const PLFilePtr parent = files.first()->parent();
    // A single file is named together with its own parent, which can differ from the shown node;
    // the shown node's name stands in when there is no parent. Both names go into one arg() call,
    // so a file name containing "%2" is not itself replaced.
    const QString message = files.size() == 1
        ? QStringLiteral("Are you sure you want to remove '%1' from '%2'?")
              .arg(files.first()->fileName(), parent ? parent->fileName() : shown->fileName())
        : QStringLiteral("Are you sure you want to remove %1 files?").arg(files.size());
    // Any answer but 1000 leaves the files alone.
    if (PLRunAlertPanel(QStringLiteral("Warning!"), message, QStringLiteral("Yes"), QStringLiteral("Cancel")) != 1000)
        return;
    // The inspectors let go of their files before the nodes are deleted.
    ApplicationSeams::uninspectAll.runEach({QStringLiteral("PLFile")});
    shown->deleteFilesFromArray(files);
}

QString FBTableMenu::collectionPathForChosenPath(const QString& chosen)
{
    if (chosen.isEmpty())
        return QString();
    const QString real = PLNativeFileName::pathFromQtName(chosen);
    // The suffix test is case sensitive and looks at the last suffix only: "Set.fcol" stays as it
    // is, "Show.v2" becomes "Show.v2.fcol" and "Set.FCOL" becomes "Set.FCOL.fcol".
    return QFileInfo(real).suffix() == QLatin1String("fcol") ? real : QStringLiteral("%1.fcol").arg(real);
}

void FBTableMenu::writeSelectedFilesToDisk(const SavePanel& panel)
{
    if (!host_.currentFile() || chosenFiles().isEmpty())
        return;
    // An empty SavePanel means the Qt dialog. Its own overwrite question is turned off because it
    // would ask about the name as typed, while the file written may have ".fcol" added; the loop
    // below asks about the final path instead.
    const SavePanel run = panel ? panel : SavePanel([](const QString& start) {
        return QFileDialog::getSaveFileName(nullptr, QString(), start, QStringLiteral("Collections (*.fcol)"), nullptr,
                                            QFileDialog::DontConfirmOverwrite);
    });
    const QString start = UserDefaults::standardUserDefaults().stringForKey(QStringLiteral("lastBrowsedProjectFolder"));
    for (;;) {
        const QString chosen = run(start);
        // The table can be closed or emptied while the panel is up, so the host is asked again
        // before anything is read from it.
        if (chosen.isEmpty() || host_.deleted() || !host_.currentFile())
            return;
        // Read after the panel closes, so the rows chosen at that moment are the ones saved.
        const PLFileArray files = chosenFiles();
        const QString path = collectionPathForChosenPath(chosen);
        // Refusing to overwrite opens the panel again in the same start folder; only cancelling
        // the panel leaves the loop this way.
        if (PLNativeFileName::exists(path)
            && PLRunAlertPanel(QStringLiteral("Warning"),
                               QStringLiteral("A file already exists at that location- are you sure you want to erase it "
                                              "and save your pages file over it?"),
                               QStringLiteral("Yes"), QStringLiteral("No")) != 1000)
            continue;
        auto manager = PLFileManager::defaultManager();
        // A node of another type at this path fails the cast and ends the command without writing.
        const auto collection = std::dynamic_pointer_cast<PLFileCollection>(manager->fileAtPath(path, PLFile::typeCollection));
        if (!collection)
            return;
        // Made writable before files are moved in.
        collection->setIsReadOnly(false);
        collection->moveFiles(files, -1);
        if (!collection->writeToDisk())
            PLRunAlertPanel(QStringLiteral("Error"), QStringLiteral("The collection couldn't be saved at %1").arg(path),
                            QStringLiteral("OK"));
        // The manager drops the collection whether or not the write succeeded.
        manager->purgeFile(collection);
        return;
    }
}

FBTableMenu::State FBTableMenu::state() const
{
    State s;
    const PLFilePtr shown = host_.currentFile();
    if (!shown)
        return s;
    // Depends on rows, not on the files found at them. With no shown file the defaults are
    // returned, which enable only Select All.
    const bool chosen = !chosenRows().isEmpty();
    s.selectNone = s.inspect = s.reveal = s.addToFavorites = chosen;
    for (const PLFilePtr& f : chosenFiles()) {
        const PLFilePtr media = FileBrowserPasteboard::mediaNodeForFile(f);
        if (media && media->showWarning() && !media->errorLogURL().isEmpty())
            s.revealErrorLog = true;
    }
    s.deleteFiles = !shown->isReadOnly() && chosen;
    return s;
}

// Returns the node in `slot`, fetching it on first use. The lock is released during the fetch, so
// two threads can both get that far; the second check lets the first to store win, and the other
// returns the stored node without registering its delegate. A failed fetch stores nothing, so a
// later call tries again.
PLFilePtr FBTableMenu::fetchOnce(PLFilePtr& slot, const QString& path, const PLFileDelegatePtr& delegate)
{
    PLFilePtr node;
    {
        std::lock_guard g(sourcesLock_);
        node = slot;
    }
    if (node)
        return node;
    node = PLFileManager::defaultManager()->fileAtPath(path);
    if (!node)
        return nullptr;
    {
        std::lock_guard g(sourcesLock_);
        if (slot)
            return slot;
        slot = node;
    }
    // Only the call that filled the slot gets here, so one delegate is registered per stored node,
    // outside the lock.
    if (delegate)
        node->addDelegate(delegate);
    return node;
}

void FBTableMenu::fetchFavorites(const PLFileDelegatePtr& delegate)
{
    fetchOnce(favorites_, QStringLiteral("/Favorites"), delegate);
}

void FBTableMenu::fetchSources(const PLFileDelegatePtr& delegate)
{
    {
        std::lock_guard g(sourcesLock_);
        if (sourcesFetched_)
            return;
        // Set before the fetch, so a second caller returns at once, possibly before the list is
        // stored. An empty list is not fetched again either.
        sourcesFetched_ = true;
    }
    const PLFileArray sources = PLFileManager::defaultManager()->builtInSourceFiles();
    {
        std::lock_guard g(sourcesLock_);
        builtInSources_ = sources;
    }
    if (delegate)
        for (const PLFilePtr& s : sources)
            if (s)
                s->addDelegate(delegate);
}

void FBTableMenu::fetchRecentFiles(const PLFileDelegatePtr& delegate)
{
    fetchOnce(recentFiles_, QStringLiteral("/Recent Files"), delegate);
}

void FBTableMenu::fetchRecentPlaces(const PLFileDelegatePtr& delegate)
{
    fetchOnce(recentPlaces_, QStringLiteral("/Recent Places"), delegate);
}

void FBTableMenu::fetchPages(const PLFileDelegatePtr& delegate)
{
    fetchOnce(pageController_, QStringLiteral("/Pages"), delegate);
}

PLFileArray FBTableMenu::takeSourceNodes()
{
    std::lock_guard g(sourcesLock_);
    // The slots are emptied as they are read, so a node is handed out once. sourcesFetched_ stays
    // set, so fetchSources() does not fill the list again afterwards.
    PLFileArray nodes = std::exchange(builtInSources_, {});
    for (PLFilePtr* slot : {&favorites_, &recentFiles_, &recentPlaces_, &pageController_})
        if (*slot)
            nodes.append(std::exchange(*slot, nullptr));
    return nodes;
}

// Builds the menu from a snapshot: what is enabled and which submenus appear are fixed here and do
// not follow later changes. The menu has no parent, so whoever receives it must delete it.
QMenu* FBTableMenu::create(const std::weak_ptr<FBTableMenuHost>& host)
{
    auto* menu = new QMenu;
    const State s = state();
    // The menu is the host's: while the host lives, so does `this`.
    auto add = [&](const QString& title, std::function<void(FBTableMenu&, FBTableMenuHost&)> fn, bool enabled) {
        QAction* a = menu->addAction(title);
        a->setEnabled(enabled);
        // The locked pointer keeps the host, and with it this object, alive until the command
        // returns, which matters for commands that open a panel and run an event loop.
        QObject::connect(a, &QAction::triggered, menu, [this, host, fn] {
            if (const auto h = host.lock())
                fn(*this, *h);
        });
    };
    add(QStringLiteral("Select All"), [](FBTableMenu&, FBTableMenuHost& h) {
        if (QTableView* t = h.tableView())
            t->selectAll();
    }, s.selectAll);
    add(QStringLiteral("Select None"), [](FBTableMenu&, FBTableMenuHost& h) {
        if (QTableView* t = h.tableView())
            t->clearSelection();
    }, s.selectNone);
    add(QStringLiteral("Inspect"), [](FBTableMenu& m, FBTableMenuHost&) { inspectFiles(m.chosenFiles()); }, s.inspect);
    add(QStringLiteral("Show in File Manager"), [](FBTableMenu& m, FBTableMenuHost&) { m.revealInFileManager(); }, s.reveal);
    add(QStringLiteral("Show Error Log"), [](FBTableMenu& m, FBTableMenuHost&) { m.revealErrorLogInFileManager(); },
        s.revealErrorLog);
    add(QStringLiteral("Add to Favorites"), [](FBTableMenu& m, FBTableMenuHost&) { m.addToFavoritesUsed(); },
        s.addToFavorites);
    menu->addSeparator();
    PLFilePtr favorites, recentFiles, recentPlaces, pages;
    PLFileArray sources;
    {
        // Copied under the lock so that contents() and the building of submenus run without it.
        std::lock_guard g(sourcesLock_);
        favorites = favorites_;
        recentFiles = recentFiles_;
        recentPlaces = recentPlaces_;
        pages = pageController_;
        sources = builtInSources_;
    }
    auto addSubmenu = [&](const QString& title, const PLFileArray& files, qint64 depth, bool toPage) {
        QMenu* sub = PLFileManagerMenus::menuForFiles(files, depth);
        if (!sub)
            return;
        sub->setTitle(title);
        menu->addMenu(sub);
        // addMenu() does not take ownership, so the submenu is tied to the end of the main menu
        // here; otherwise it would leak.
        QObject::connect(menu, &QObject::destroyed, sub, &QObject::deleteLater);
        // The chosen action carries its path as data, and the host does the inserting; `toPage`
        // picks which of its two commands gets the path.
        QObject::connect(sub, &QMenu::triggered, menu, [host, toPage](QAction* a) {
            const auto h = host.lock();
            if (!h)
                return;
            if (toPage)
                h->addFilesToPageUsed(a->data().toString());
            else
                h->addFilesToDirectoryMenuUsed(a->data().toString());
        });
    };
    if (favorites)
        addSubmenu(QStringLiteral("Favorites"), favorites->contents(), 2, false);
    if (!sources.isEmpty())
        addSubmenu(QStringLiteral("Sources"), sources, 2, false);
    if (recentFiles)
        addSubmenu(QStringLiteral("Recent Files"), recentFiles->contents(), 2, false);
    if (recentPlaces)
        addSubmenu(QStringLiteral("Recent Places"), recentPlaces->contents(), 1, false);
    add(QStringLiteral("Close Gap"), [](FBTableMenu& m, FBTableMenuHost&) { m.trimEmptyFilesAtClickedIndex(); }, true);
    add(QStringLiteral("Close All Gaps"), [](FBTableMenu& m, FBTableMenuHost&) { m.trimAllEmptyFiles(); }, true);
    menu->addSeparator();
    add(QStringLiteral("Delete"), [](FBTableMenu& m, FBTableMenuHost&) { m.deleteSelectedFiles(); }, s.deleteFiles);
    if (pages)
        addSubmenu(QStringLiteral("Add to Page"), pages->contents(), 1, true);
    add(QStringLiteral("Save Selection as Collection..."),
        [](FBTableMenu& m, FBTableMenuHost&) { m.writeSelectedFilesToDisk({}); }, !chosenRows().isEmpty());
    return menu;
}
