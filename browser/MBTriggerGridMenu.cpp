/*
 * Builds the grid's context menu and carries out its commands. menuForPoint first records the
 * clicked cell in mouseDownIndex_ and adds it to the selection, then fillContextMenu reads that
 * state to decide what is enabled. Commands run later, against the grid as it is by then, so most
 * of them check the page or the selection again. The clicked index is also the insertion point for
 * files loaded from disk or picked in a submenu, and those two commands reset it to -1 once they
 * have read it.
 */
#include "browser/MBTriggerGridMenu.h"

#include "platform/files/PLFileReveal.h"
#include "browser/MBTriggerGridDragDrop.h"
#include "browser/MediaBrowserTriggerView.h"
#include "browser/models/MBGridPageEdits.h"
#include "browser/models/MediaBrowserTriggerViewModel.h"

#include "app/outputs/CanvasOutputs.h"
#include "app/services/TheApplication.h"
#include "media/library/PLFileClip.h"
#include "media/library/PLFileManager.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLRunAlertPanel.h"
#include "platform/foundation/UserDefaults.h"
#include "ui/controls/MirxMenuAdditions.h"
#include "ui/workspace/PLSystemMenus.h"
#include "ui/workspace/models/PLMenuRep.h"
#include "platform/files/PLNativeFileName.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>
#include <QUrl>

#include <thread>

namespace {

// The file a clip stands for, the file itself otherwise.
PLFilePtr subjectOf(const PLFilePtr& file)
{
    // A clip without a media file falls through and stands for itself, so the result is null only
    // for a null argument.
    if (const auto clip = std::dynamic_pointer_cast<PLFileClip>(file))
        if (const PLFilePtr media = clip->mediaFile())
            return media;
    return file;
}

// The desktop's file manager shows the files selected.
void revealPaths(const QStringList& paths)
{
    QList<QUrl> urls;
    for (const QString& p : paths)
        urls.append(PLNativeFileName::fileURL(p));
    PLFileReveal::revealURLsInFileManager(urls);
}

} // namespace

MBTriggerGridMenu::MBTriggerGridMenu(MediaBrowserTriggerView& view) : view_(view) {}

QMenu* MBTriggerGridMenu::menuForPoint(const QPointF& point)
{
    // The menu is a child of the grid and goes with it at the latest. A grid already torn down
    // gets an empty menu, not null.
    auto* menu = new QMenu(&view_);
    if (view_.deleted())
        return menu;
    if (const auto sprite = view_.fileSpriteAtPoint(point)) {
        const int i = sprite->userInfo().toInt();
        // Recorded even for an empty cell, because Close Gap and the commands that add files need
        // the position. A click off the cells leaves the earlier index in place.
        view_.mouseDownIndex_ = i;
        const PLFilePtr f = view_.cellFile(i);
        if (f && !f->isEmptyFile()) {
            // The clicked cell joins the selection instead of replacing it: with 2 and 5 selected,
            // a click on 7 gives 2, 5 and 7. The proposed set is made equal so that the two do not
            // drift apart.
            view_.selectedIndexes_.insert(i);
            view_.proposedSelectedIndexes_ = view_.selectedIndexes_;
            view_.userSelectionDidChange();
        }
        view_.setNeedsRender();
        view_.update();
    }
    // Filled after the selection has changed, since the enabled states are read from it. Filled
    // earlier, Delete and the like would be greyed out for a first click on an unselected clip.
    fillContextMenu(menu);
    return menu;
}

QMenu* MBTriggerGridMenu::fileSubmenu(const QString& title, const PLFileArray& folders, qint64 depth, QWidget* parent)
{
    auto* sub = new QMenu(title, parent);
    sub->setObjectName(title);
    PLFileArray files;
    // A single folder is opened up, so its contents stand directly in the submenu; several
    // folders, or none, are listed as they are.
    if (folders.size() == 1 && folders.first())
        files = folders.first()->contents();
    else
        files = folders;
    const auto rep = PLFileManager::menuRepForFiles(files, depth);
    // Without entries the submenu is still returned, empty, so the caller can add it to the menu
    // without a null check.
    if (!rep)
        return sub;
    QMenu* built = PLSystemMenus::createNSMenuFromMe(*rep);
    if (!built)
        return sub;
    const QPointer<MediaBrowserTriggerView> self(&view_);
    MirxMenuAdditions::forEachLeaf(built, [self](QAction* a) {
        // The handlers the built menu came with are cut first, so that choosing a file only adds
        // it to this grid. Leaves without a path stay disconnected and do nothing.
        QObject::disconnect(a, nullptr, nullptr, nullptr);
        const QString path = a->data().toString();
        if (path.isEmpty())
            return;
        QObject::connect(a, &QAction::triggered, a, [self, path] {
            if (self)
                self->addFilesMenuUsed(path);
        });
    });
    for (QAction* a : built->actions())
        sub->addAction(a);
    // The submenu shows actions taken from the built menu, so that menu has to live as long as
    // they are shown. As a child it is freed together with the submenu.
    built->setParent(sub);
    return sub;
}

// Enabled states and check marks are worked out once, here, and do not follow later changes; a
// menu has to be filled anew for each opening.
void MBTriggerGridMenu::fillContextMenu(QMenu* menu)
{
    const bool hasSelection = !view_.selectionIsEmpty();
    const auto add = [&](const QString& title, const char* name, bool enabled, std::function<void()> fn) {
        QAction* a = menu->addAction(title);
        a->setObjectName(QString::fromLatin1(name));
        a->setEnabled(enabled);
        const QPointer<MediaBrowserTriggerView> self(&view_);
        // The command captures this object and works on the grid, so it is skipped if the grid has
        // gone by the time the action fires.
        QObject::connect(a, &QAction::triggered, a, [self, fn = std::move(fn)] {
            if (self)
                fn();
        });
        return a;
    };
    add(QStringLiteral("Select All"), "selectAllMenuItem", true, [this] { view_.selectAll(true); });
    add(QStringLiteral("Select None"), "selectNoneMenuItem", hasSelection, [this] { view_.deselectAll(true); });
    menu->addSeparator();
    add(QStringLiteral("Inspect"), "inspectMenuItem", hasSelection, [this] { view_.inspectSelectedFiles(); });
    add(QStringLiteral("Duplicate"), "duplicateMenuItem", hasSelection, [this] { duplicateSelectedFilesAction(); });
    add(QStringLiteral("Show in File Manager"), "revealMenuItem", hasSelection, [this] { revealInFinder(); });
    // One selected file with a warning and a log is enough to enable the item;
    // revealErrorLogInFinder applies the same test to each file and skips the rest.
    bool anyErrorLog = false;
    for (const PLFilePtr& f : view_.selectedFiles()) {
        const PLFilePtr s = subjectOf(f);
        anyErrorLog = anyErrorLog || (s->showWarning() && !s->errorLogURL().isEmpty());
    }
    add(QStringLiteral("Reveal Error Log"), "revealErrorLogMenuItem", anyErrorLog, [this] { revealErrorLogInFinder(); });
    add(QStringLiteral("Add to Favorites"), "addToFavoritesItem", hasSelection, [this] { addToFavoritesUsed(); });
    add(QStringLiteral("Save Selection as Collection..."), "exportSelectionItem", hasSelection,
        [this] { writeSelectedFilesToDisk(); });
    add(QStringLiteral("Delete"), "deleteSelectedFiltesItem", hasSelection, [this] { deletedSelectedFiles(); });
    menu->addSeparator();
    add(QStringLiteral("Load Files from Disk..."), "loadFilesFromDiskMenuItem", true, [this] { loadFilesFromDiskMenuUsed(); });
    const auto fm = PLFileManager::defaultManager();
    // The library's own nodes: a kind's fileAtPath would make new ones (none for these paths).
    if (!view_.model_->favorites() && fm)
        view_.model_->setFavorites(fm->fileAtPath(QStringLiteral("/Favorites")));
    if (!view_.model_->recentFiles() && fm)
        view_.model_->setRecentFiles(fm->fileAtPath(QStringLiteral("/Recent Files")));
    if (!view_.model_->recentPlaces() && fm)
        view_.model_->setRecentPlaces(fm->fileAtPath(QStringLiteral("/Recent Places")));
    // As with the three folders above, the result is kept in the model and reused by the next
    // menu. A null or empty result is asked for again next time.
    if (view_.model_->builtInSources().isEmpty() && fm)
        view_.model_->setBuiltInSources(fm->limitedBuiltInSourceFiles());
    const auto submenu = [&](const QString& title, const char* name, const PLFileArray& folders, qint64 depth) {
        QMenu* sub = fileSubmenu(title, folders, depth, menu);
        sub->menuAction()->setObjectName(QString::fromLatin1(name));
        menu->addMenu(sub);
    };
    // A missing folder becomes an empty list, not a list holding null, so its submenu is built
    // from no files.
    const auto one = [](const PLFilePtr& f) { return f ? PLFileArray{f} : PLFileArray(); };
    submenu(QStringLiteral("Favorites"), "favoritesMenuItem", one(view_.model_->favorites()), 3);
    submenu(QStringLiteral("Sources"), "sourcesMenuItem", view_.model_->builtInSources(), 3);
    submenu(QStringLiteral("Recent Files"), "recentFilesMenuItem", one(view_.model_->recentFiles()), 2);
    submenu(QStringLiteral("Recent Places"), "recentPlacesMenuItem", one(view_.model_->recentPlaces()), 1);
    menu->addSeparator();
    add(QStringLiteral("Sort by Name"), "sortByNameMenuItem", true, [this] { view_.pageEdits_.sortByName(); });
    add(QStringLiteral("Sort by Path"), "sortByPathMenuItem", true, [this] { view_.pageEdits_.sortByPath(); });
    add(QStringLiteral("Sort by Date"), "sortByDateMenuItem", true, [this] { view_.pageEdits_.sortByDate(); });
    // The index is read when the item is chosen, not when the menu is filled.
    add(QStringLiteral("Close Gap"), "closeGapMenuItem", true, [this] { view_.pageEdits_.trimEmptyFilesAt(view_.mouseDownIndex_); });
    add(QStringLiteral("Close All Gaps"), "closeAllGapsMenuItem", true, [this] { view_.pageEdits_.trimAllEmptyFiles(); });
    menu->addSeparator();
    QAction* autoColumns = add(QStringLiteral("Automatic Columns"), "autoColumnsMenuItem", true,
                               [this] { columnsMenuUsed(0, true); });
    // A checkable action flips its own mark when chosen. columnsMenuUsed ignores the mark and
    // toggles from the model, which is what the next menu's mark is set from.
    autoColumns->setCheckable(true);
    autoColumns->setChecked(view_.model_->autoSize());
    QMenu* cols = menu->addMenu(QStringLiteral("Columns"));
    cols->menuAction()->setObjectName(QStringLiteral("columnsMenuItem"));
    // The counts are fixed, so a grid with 7 columns has no entry checked. While automatic columns
    // are on, the entries are disabled, as the grid then chooses the count itself.
    for (int tag : {1, 2, 3, 4, 5, 6, 8, 10, 12, 16}) {
        QAction* a = cols->addAction(QString::number(tag));
        a->setCheckable(true);
        a->setChecked(tag == view_.model_->columns());
        a->setEnabled(!view_.model_->autoSize());
        const QPointer<MediaBrowserTriggerView> self(&view_);
        QObject::connect(a, &QAction::triggered, a, [self, tag] {
            if (self)
                self->columnsMenuUsed(tag, false);
        });
    }
}

// ---- context-menu commands

PLFileArray MBTriggerGridMenu::selectionOrClickedFiles()
{
    // Nothing selected: the clicked cell becomes the selection.
    if (view_.selectedIndexes_.isEmpty() && view_.mouseDownIndex_ != -1)
        view_.selectIndexes({view_.mouseDownIndex_}, false);
    return view_.selectedFiles();
}

void MBTriggerGridMenu::duplicateSelectedFilesAction()
{
    if (view_.deleted())
        return;
    const PLFilePtr dir = view_.model_->currentDirectoryFile();
    if (!dir)
        return;
    // Files without a path are dropped here, so a selection made up of such files leaves the page
    // untouched.
    const QStringList paths = MBTriggerGridDragDrop::filePaths(selectionOrClickedFiles());
    if (!paths.isEmpty())
        dir->copyFilesAtPaths(paths, -1);
}

void MBTriggerGridMenu::deletedSelectedFiles()
{
    if (view_.deleted())
        return;
    const PLFilePtr dir = view_.model_->currentDirectoryFile();
    if (!dir)
        return;
    // Taken once, before the question is asked: the message, and later the deletion, use this same
    // list, so what the user confirmed is what goes even if the selection changes while the alert
    // is open.
    const PLFileArray files = selectionOrClickedFiles();
    if (files.isEmpty())
        return;
    // Tested before the alert, because a question hidden behind the fullscreen canvas could not be
    // answered. The attempt is logged and nothing is deleted.
    if (CanvasOutputs::willFullscreenHideAModal()) {
        PLLog("err: attempted file delete when Canvas willFullscreenHideAModal");
        return;
    }
    const QString message = files.size() == 1
                                ? QStringLiteral("Are you sure you want to remove %1?").arg(files.first()->fileName())
                                : QStringLiteral("Are you sure you want to remove %1 files?").arg(files.size());
    // Only the result 1000 goes on to delete; every other answer leaves the files and the
    // selection alone.
    if (PLRunAlertPanel(QStringLiteral("Warning!"), message, QStringLiteral("Yes"), QStringLiteral("Cancel")) != 1000)
        return;
    // The inspector lets go of its files before the deletion starts on the other thread.
    TheApplication::uninspectFiles();
    // The page deletes on a thread of its own; the files stay alive in the capture.
    std::thread([dir, files] { dir->deleteFilesFromArray(files); }).detach();
    // Runs without waiting for the deletion. Both index sets are emptied at once, since indexes
    // left behind could come to mean other cells when the page closes up or refills.
    view_.deselectAll(false);
    view_.proposedSelectedIndexes_.clear();
}

void MBTriggerGridMenu::revealInFinder()
{
    if (view_.deleted() || !view_.model_->currentDirectoryFile())
        return;
    QStringList paths;
    for (const PLFilePtr& f : view_.selectedFiles()) {
        const PLFilePtr s = subjectOf(f);
        // When a clip stands for a media file, the clip's own path is not the place on disk, so
        // the media file's path is used. Subjects that are not on disk, or whose path is not
        // absolute, are left out.
        const QString path = s == f ? f->filePath() : f->mediaFilePath();
        if (s->isDiskBased() && QDir::isAbsolutePath(path))
            paths.append(path);
    }
    revealPaths(paths);
}

void MBTriggerGridMenu::revealErrorLogInFinder()
{
    QStringList paths;
    for (const PLFilePtr& f : view_.selectedFiles()) {
        const PLFilePtr s = subjectOf(f);
        if (s->showWarning() && !s->errorLogURL().isEmpty())
            paths.append(s->errorLogURL());
    }
    revealPaths(paths);
}

void MBTriggerGridMenu::addToFavoritesUsed()
{
    if (view_.deleted() || !view_.model_->currentDirectoryFile())
        return;
    const PLFileArray files = selectionOrClickedFiles();
    const PLFilePtr favorites = PLFileManager::defaultManager()->fileAtPath(QStringLiteral("/Favorites"));
    if (favorites && !files.isEmpty())
        favorites->moveFiles(files, -1);
}

void MBTriggerGridMenu::writeSelectedFilesToDisk()
{
    if (view_.deleted() || !view_.model_->currentDirectoryFile() || view_.selectedIndexes_.isEmpty())
        return;
    const QString start = QDir::homePath();
    // Goes round again only when the user declines to overwrite, so another name can be picked;
    // cancelling the dialog or writing the file ends it.
    for (;;) {
        const QString path = QFileDialog::getSaveFileName(&view_, QStringLiteral("Save Selection"), start,
                                                          QStringLiteral("Collections (*.fcol)"), nullptr,
                                                          QFileDialog::DontConfirmOverwrite);
        // The page and the selection are tested a second time because the dialog runs an event
        // loop, during which either may have changed.
        if (path.isEmpty() || !view_.model_->currentDirectoryFile() || view_.selectedIndexes_.isEmpty())
            return;
        const QString real = PLNativeFileName::pathFromQtName(path);
        // The extension is added unless it is already exactly fcol: set becomes set.fcol, set.txt
        // becomes set.txt.fcol and set.fcol stays.
        QString p = QFileInfo(real).suffix() == QLatin1String("fcol") ? real : QStringLiteral("%1.fcol").arg(real);
        // Tested on the final name, with the extension added. The dialog's own overwrite question
        // is switched off because it would look at the name as typed: for set it would miss an
        // existing set.fcol.
        if (PLNativeFileName::exists(p)
            && PLRunAlertPanel(QStringLiteral("Warning"),
                               QStringLiteral("A file already exists at that location- are you sure you want to erase "
                                              "it and save your project file over it?"),
                               QStringLiteral("Yes"), QStringLiteral("No"))
                   != 1000)
            continue;
        // Filled in by writeCollection, and used in the error message in place of the requested
        // path.
        QString written;
        if (!MBGridPageEdits::writeCollection(view_.selectedFiles(), p, &written))
            PLRunAlertPanel(QStringLiteral("Error"), QStringLiteral("The selection could not be saved to %1.").arg(written),
                            QStringLiteral("OK"));
        return;
    }
}

void MBTriggerGridMenu::loadFilesFromDiskMenuUsed()
{
    PLLog("%s", "loadFilesFromDiskMenuUsed");
    // Read and reset before the early returns, so a cancelled or refused import does not leave a
    // stale position for the next command.
    int i = view_.mouseDownIndex_;
    view_.mouseDownIndex_ = -1;
    if (TheApplication::isLockScreenActive())
        return;
    const PLFilePtr dir = view_.model_->currentDirectoryFile();
    if (!dir) {
        PLLog("\t\tcurrent page was nil");
        return;
    }
    // Only a media page takes imported files; another kind of directory ends the command with a
    // log line.
    if (dir->type() != PLFile::typeMediaPage) {
        PLLog("\t\tcurrent page %s was not a page", qPrintable(dir->description()));
        return;
    }
    // The last import folder is used when one is stored, else Movies in the home folder. The tilde
    // is expanded afterwards because the file dialog does not treat it as the home folder.
    QString start = UserDefaults::standardUserDefaults().objectForKey(QStringLiteral("lastImportLocation")).toString();
    if (start.isEmpty())
        start = QDir::homePath() + QStringLiteral("/Movies");
    start = TheApplication::expandTilde(start);
    QFileDialog dialog(&view_, QStringLiteral("Import Files"), start);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    // A chosen symbolic link is taken under its own path, not that of its target.
    dialog.setOption(QFileDialog::DontResolveSymlinks, true);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Add"));
    dialog.setToolTip(QStringLiteral("Select files to add to the current page"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    // A desktop dialog answers with URLs of the real bytes; Qt's own with names it decoded.
    QStringList paths;
    for (const QUrl& url : dialog.selectedUrls())
        paths.append(PLNativeFileName::pathFromQtName(PLNativeFileName::pathFromURL(url)));
    // With no clicked cell the files go to the start of the page; after a click on cell 4 they go
    // in at 4.
    if (!paths.isEmpty())
        dir->copyFilesAtPaths(paths, i == -1 ? 0 : i);
}

void MBTriggerGridMenu::addFilesMenuUsed(const QString& path)
{
    if (path.isEmpty())
        return;
    // Reset before the page is changed, so the position serves one insertion only. Unlike the disk
    // import, -1 is passed on as it is and left to addFileAtPath.
    const qint64 i = view_.mouseDownIndex_;
    view_.mouseDownIndex_ = -1;
    view_.pageEdits_.addFileAtPath(path, i);
}

void MBTriggerGridMenu::columnsMenuUsed(int tag, bool automatic)
{
    if (automatic) {
        // Switching automatic off freezes the count on screen: a grid laid out in 5 columns stays
        // at 5 instead of jumping to the count last set by hand. The layout already matches, so no
        // resize is needed.
        if (view_.model_->autoSize()) {
            view_.model_->setAutoSize(false);
            view_.model_->setColumns(view_.layout_.columns);
        } else {
            view_.model_->setAutoSize(true);
            const QPointer<MediaBrowserTriggerView> self(&view_);
            // The grid may be gone by the time the resize runs, hence the guarded pointer.
            runOnMain([self] {
                if (self)
                    self->resizeView();
            });
            view_.setNeedsRender();
        }
        return;
    }
    // The count is at least 1: tags of 1, 0 or less give 1, and 6 gives 6.
    view_.model_->setColumns(tag < 2 ? 1 : tag);
    view_.resizeView();
}
