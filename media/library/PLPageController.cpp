/*
 * Keeps an ordered array of media pages and turns edits on it into array changes, notices to pages
 * and calls to the file manager. Pages made here go through adoptPage, which links both ways: the
 * list becomes the page's parent and its delegate. A page's deletion notice therefore comes back
 * through fileWillBeDeleted, which takes the page out of the array. That callback needs the
 * array's write lock, so edits finish their locked step before they announce, purge or notify.
 * Edits report themselves with notifyDelegatesFileDidChange, and the calls that add a page on
 * request also post PLPageListDidChangeNotification.
 */
#include "media/library/PLPageController.h"

#include "media/library/PLFileManager.h"
#include "media/library/PLMediaPage.h"
#include "media/library/PLPathProbe.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLPaths.h"
#include "platform/foundation/PLPropertyList.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QIcon>

#include <algorithm>

namespace {

PLFileDelegatePtr asDelegate(const PLFilePtr& file)
{
    return std::static_pointer_cast<PLFileDelegateProtocol>(file);
}

// Only the caller's own home is expanded: "~/a.mov" becomes the home path plus "/a.mov", as mid(1)
// keeps the slash. A form such as "~other/a.mov" comes back unchanged.
QString expandTilde(const QString& path)
{
    if (path == QLatin1String("~"))
        return QDir::homePath();
    if (path.startsWith(QLatin1String("~/")))
        return QDir::homePath() + path.mid(1);
    return path;
}

} // namespace

PLPageController::PLPageController()
{
    generalInit();
}

PLPageController::~PLPageController()
{
    PLLog("err: %s", __func__);
}

// The contents array has to exist before a page can be adopted: adoptPage returns without a word
// when there is none.
void PLPageController::generalInit()
{
    setType(typePageController);
    makeContentsArray();
}

// The description is built once, on first use. Path matching accepts "pages:/" alone, so "/Pages"
// is not recognised by it, and the false predicate and the metadata test keep the class from being
// chosen in those ways.
const PLFileClass& PLPageController::fileClass()
{
    static const PLFileClass c = [] {
        PLFileClass k = PLFileClass::make<PLPageController>(QStringLiteral("PLPageController"), typePageController,
                                                            QStringLiteral("Page Controller"));
        k.isDirectoryClass = true;
        k.canInitWithPath = [](const QString& path) { return path == QLatin1String("pages:/"); };
        k.canInitWithMetadataItem = [](const PLMetadataItem&) { return false; };
        k.kindPredicate = PLPredicate::falsePredicate();
        return k;
    }();
    return c;
}

// The type is passed along because canInitWithPath does not accept "/Pages". The result is null
// when the node found there is of another class.
std::shared_ptr<PLPageController> PLPageController::defaultController()
{
    return std::dynamic_pointer_cast<PLPageController>(
        PLFileManager::defaultManager()->fileAtPath(QStringLiteral("/Pages"), typePageController));
}

// The path is set before the first page is adopted, since adoptPage builds the page's path from
// it. A list that already has contents gets no "Page 1".
bool PLPageController::initWithPath(const QString& path)
{
    setFilePath(path);
    if (contentsCount() == 0)
        adoptPage(PLMediaPage::createWithName(QStringLiteral("Page 1")), -1);
    setStatus(statusRefreshPending);
    return true;
}

// QPixmap needs a QGuiApplication, so under a plain QCoreApplication the answer is a null image.
// The theme's folder icon stands in when it has no "view-paged".
QImage PLPageController::copyLockRetainedIcon()
{
    if (deleted() || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return {};
    const QIcon icon = QIcon::fromTheme(QStringLiteral("view-paged"), QIcon::fromTheme(QStringLiteral("folder")));
    return icon.isNull() ? QImage() : icon.pixmap(QSize(128, 128)).toImage();
}

// ---------------------------------------------------------------------------------------------
// Pages

QList<std::shared_ptr<PLMediaPage>> PLPageController::pages() const
{
    QList<std::shared_ptr<PLMediaPage>> out;
    for (const PLFilePtr& f : contents())
        if (auto page = std::dynamic_pointer_cast<PLMediaPage>(f))
            out.append(page);
    return out;
}

// Needs the list to be held by a shared pointer already, because the page is given that pointer as
// parent and delegate; without one nothing is added. With the list at "/Pages", a page named "Page
// 1" gets the path "/Pages/Page 1". The PLFile:: call reads the base class's name even if the page
// class overrides fileName. Callers post and notify themselves, so initWithPath can add its page
// quietly.
void PLPageController::adoptPage(const std::shared_ptr<PLMediaPage>& page, qint64 atIndex)
{
    const PLFilePtr self = sharedFile();
    MutLockArray<PLFilePtr>* list = contentsArray();
    if (!page || !self || !list)
        return;
    page->setParent(self);
    // The page's path lives under the list's, so pages of one list never share one.
    if (!filePath().isEmpty())
        page->setFilePath(QStringLiteral("%1/%2").arg(filePath(), page->PLFile::fileName()));
    {
        auto g = list->writeGuard();
        QList<PLFilePtr>& pages = list->array();
        // A negative index appends and one past the end is capped: with 3 pages, both -1 and 9
        // insert at 3.
        const qsizetype index = atIndex < 0 ? pages.size() : std::min<qsizetype>(qsizetype(atIndex), pages.size());
        pages.insert(index, page);
    }
    // Registered with the write lock released, as no delegate call is made under it.
    page->addDelegate(asDelegate(self));
}

std::shared_ptr<PLMediaPage> PLPageController::addNewEmptyPage()
{
    if (deleted())
        return nullptr;
    auto page = PLMediaPage::createWithName(nextUniquePageName());
    adoptPage(page, -1);
    NotificationCenter::defaultCenter().post(PLPageListDidChangeNotification, this);
    notifyDelegatesFileDidChange();
    return page;
}

// Does not answer null for an empty list: it makes a page, with the notices that brings. Null is
// left for a deleted list.
std::shared_ptr<PLMediaPage> PLPageController::firstPage()
{
    if (auto first = std::dynamic_pointer_cast<PLMediaPage>(fileAtIndex(0)))
        return first;
    return addNewEmptyPage();
}

std::shared_ptr<PLMediaPage> PLPageController::addNewPageWithPaths(const QStringList& paths)
{
    return addNewPageWithPaths(paths, -1);
}

// The index is where the new page goes; a negative one or one past the end appends. The page is
// returned once copyFilesAtPaths has been called, which does not mean that its files have loaded.
std::shared_ptr<PLMediaPage> PLPageController::addNewPageWithPaths(const QStringList& paths, qint64 atIndex)
{
    if (deleted())
        return nullptr;
    const qint64 count = contentsCount();
    const qint64 index = (atIndex < 0 || atIndex > count) ? count : atIndex;
    auto page = PLMediaPage::createWithName(nextUniquePageName());
    if (paths.size() == 1) {
        const PLFilePtr node = PLFileManager::defaultManager()->fileAtPath(paths.first());
        // A single folder marks the page as waiting for its first load, and finishCancelLoad
        // deletes pages that still carry that mark. The name is set in angle brackets meanwhile: a
        // folder called Shots gives "<Shots>" when no page has the name Shots.
        if (node && node->isDirectory()) {
            page->setWaitingForFirstLoad(true);
            page->PLFile::setFileName(QStringLiteral("<%1>").arg(nextUniqueNameWithBaseString(node->fileName())));
        }
    }
    adoptPage(page, index);
    // Copied after adoptPage, so the page has its parent, path and delegate before any file
    // arrives, and the list can hear of what the copying causes.
    page->copyFilesAtPaths(paths, 0);
    NotificationCenter::defaultCenter().post(PLPageListDidChangeNotification, this);
    notifyDelegatesFileDidChange();
    return page;
}

// Unlike addNewPageWithPaths, this fills the page before adopting it, gives it the folder's name
// without brackets and does not mark it as waiting, so cancelling a load does not delete it on
// that account.
void PLPageController::addSubdirectoryWithPaths(const QStringList& paths, qint64 atIndex)
{
    if (deleted())
        return;
    const qint64 count = contentsCount();
    const qint64 index = (atIndex < 0 || atIndex > count) ? count : atIndex;
    QString name = nextUniquePageName();
    if (paths.size() == 1)
        if (const PLFilePtr node = PLFileManager::defaultManager()->fileAtPath(paths.first()); node && node->isDirectory())
            name = nextUniqueNameWithBaseString(node->fileName());
    auto page = PLMediaPage::createWithName(name);
    page->copyFilesAtPaths(paths, 0);
    adoptPage(page, index);
    NotificationCenter::defaultCenter().post(PLPageListDidChangeNotification, this);
    notifyDelegatesFileDidChange();
}

// Paths that name pages of this list reorder those pages. All other paths are gathered and go
// together into one new page at the index, copied or moved as `copy` says.
void PLPageController::movePages(const QStringList& paths, qint64 toIndex, bool copy)
{
    MutLockArray<PLFilePtr>* list = contentsArray();
    if (deleted() || !list)
        return;
    // Here a negative index means the front, not the end as in the methods that add pages.
    qsizetype index = qsizetype(std::clamp<qint64>(toIndex, 0, list->lockCount()));
    const PLFileArray nodes = PLFileManager::defaultManager()->filesAtPaths(paths);
    if (nodes.isEmpty())
        return;
    QStringList others;
    for (const PLFilePtr& node : nodes) {
        if (!node || node.get() == this)
            continue;
        bool moved = false;
        {
            // Removal and insertion share one write guard, so no reader sees the list without the
            // page.
            auto g = list->writeGuard();
            QList<PLFilePtr>& pages = list->array();
            const qsizetype old = pages.indexOf(node);
            if (old >= 0) {
                pages.removeAt(old);
                // The target counts positions before the removal, so it drops by one when the page
                // stood in front of it. In A B C D, moving A to 3 removes it, lowers the target to
                // 2 and gives B C A D.
                index = std::min<qsizetype>(old < index ? index - 1 : index, pages.size());
                pages.insert(index, node);
                moved = true;
            }
        }
        if (!moved && !node->filePath().isNull())
            others.append(node->filePath());
    }
    if (!others.isEmpty()) {
        if (copy) {
            addNewPageWithPaths(others, index);
        } else if (auto page = addNewPageWithPaths({}, index)) {
            page->moveFilesAtPaths(others, 0);
        }
    }
    notifyDelegatesFileDidChange();
}

void PLPageController::moveFilesAtPaths(const QStringList& paths, qint64 toIndex)
{
    movePages(paths, toIndex, false);
}

void PLPageController::copyFilesAtPaths(const QStringList& paths, qint64 toIndex)
{
    movePages(paths, toIndex, true);
}

// ---------------------------------------------------------------------------------------------
// Removing

void PLPageController::removeFilesAtPaths(const QStringList& paths)
{
    MutLockArray<PLFilePtr>* list = contentsArray();
    if (deleted() || !list || paths.isEmpty())
        return;
    PLFileArray leaving;
    {
        auto g = list->writeGuard();
        QList<PLFilePtr>& pages = list->array();
        // Walks from the back so that takeAt does not shift entries still to be visited; prepend
        // then restores page order in `leaving`.
        for (qsizetype i = pages.size() - 1; i >= 0; --i)
            if (pages.at(i) && paths.contains(pages.at(i)->filePath()))
                leaving.prepend(pages.takeAt(i));
    }
    // Detached before the purge, so that a notice sent by these pages later no longer reaches the
    // list.
    for (const PLFilePtr& page : leaving)
        page->removeDelegate(this);
    PLFileManager::defaultManager()->purgeFiles(leaving);
    notifyDelegatesFileDidChange();
}

// All indexes are turned into paths before anything is removed, so one removal cannot shift the
// meaning of the next index.
void PLPageController::removeFilesAtIndexes(const QList<qint64>& indexes)
{
    QStringList paths;
    for (const PLFilePtr& page : filesAtIndexes(indexes))
        if (page)
            paths.append(page->filePath());
    removeFilesAtPaths(paths);
}

void PLPageController::deleteFilesAtIndexes(const QList<qint64>& indexes, bool replaceWithEmptyFiles)
{
    deleteFilesFromArray(filesAtIndexes(indexes), replaceWithEmptyFiles);
}

// Announces each page's deletion, which removeFilesAtPaths does not do itself. Null entries,
// repeats and the list itself are dropped first, so a page given twice is announced once. An empty
// page is added only if the caller asked for it and the list ended up empty.
void PLPageController::deleteFilesFromArray(const PLFileArray& files, bool replaceWithEmptyFiles)
{
    if (deleted())
        return;
    PLFileArray pagesGiven;
    for (const PLFilePtr& f : files)
        if (f && f.get() != this && !pagesGiven.contains(f))
            pagesGiven.append(f);
    // The list is a delegate of its pages, so this normally leads into fileWillBeDeleted, which
    // takes the write lock. No guard may be held here.
    for (const PLFilePtr& page : pagesGiven)
        page->notifyDelegatesFileWillBeDeleted();
    // A page already announced elsewhere still leaves the list.
    if (MutLockArray<PLFilePtr>* list = contentsArray())
        for (const PLFilePtr& page : pagesGiven)
            list->lockRemoveIdenticalPtr(page);
    PLFileManager::defaultManager()->purgeFiles(pagesGiven);
    if (replaceWithEmptyFiles && contentsCount() == 0)
        addNewEmptyPage();
    notifyDelegatesFileDidChange();
}

void PLPageController::removeAllPages()
{
    if (deleted())
        return;
    PLFileArray pages;
    if (MutLockArray<PLFilePtr>* list = contentsArray()) {
        // The copy keeps the pages alive after the array is emptied, for the announcements and the
        // purge below.
        pages = list->lockCreateArrayCopy();
        list->lockRemoveAllObjects();
    }
    notifyDelegatesFileDidChange();
    for (const PLFilePtr& page : pages)
        if (page)
            page->notifyDelegatesFileWillBeDeleted();
    PLFileManager::defaultManager()->purgeFiles(pages);
    // Made last, when the old names are gone: in an empty list the new page is called "Page", not
    // "Page 1".
    addNewEmptyPage();
}

// ---------------------------------------------------------------------------------------------
// Names

bool PLPageController::isThisNameUnique(const QString& name) const
{
    if (name.isNull())
        return false;
    MutLockArray<PLFilePtr>* list = contentsArray();
    if (!list)
        return true;
    auto g = list->readGuard();
    for (const PLFilePtr& page : list->array())
        if (page && page->fileName() == name)
            return false;
    return true;
}

// The bare base is tried first, then numbers from 1. A list holding only "Page 1" gives "Page"
// next and then "Page 2", because "Page 1" is taken. The loop ends because the list holds a finite
// number of names.
QString PLPageController::nextUniqueNameWithBaseString(const QString& baseIn) const
{
    const QString base = baseIn.isEmpty() ? QStringLiteral("Page") : baseIn;
    if (isThisNameUnique(base))
        return base;
    for (qint64 n = 1;; ++n) {
        const QString name = QStringLiteral("%1 %2").arg(base).arg(n);
        if (isThisNameUnique(name))
            return name;
    }
}

QString PLPageController::nextUniquePageName() const
{
    return nextUniqueNameWithBaseString(QString());
}

// ---------------------------------------------------------------------------------------------
// Sync and searches

void PLPageController::forceUpdateAllPageContentsSync()
{
    // Two passes over one copy of the list: every page is prepared before the first one is
    // refreshed.
    const auto all = pages();
    for (const auto& page : all)
        page->prepareToUpdateContentsWithSyncFile();
    for (const auto& page : all)
        page->refresh();
}

PLFileArray PLPageController::clipsMatchingClipName(const QString& name) const
{
    PLFileArray out;
    if (name.isNull())
        return out;
    // Cuts at the last dot only: "shot.v2.mov" is looked for as it stands and then as "shot.v2".
    const QString bare = name.contains(QLatin1Char('.')) ? name.left(name.lastIndexOf(QLatin1Char('.'))) : name;
    const auto all = pages();
    for (const QString& wanted : {name, bare})
        for (const auto& page : all)
            out += page->filteredContentsUsingPredicate(
                [&wanted](const PLFilePtr& f) { return f && !f->isEmptyFile() && f->fileName() == wanted; });
    return out;
}

PLFileArray PLPageController::clipsMatchingFilePath(const QString& path) const
{
    PLFileArray out;
    if (path.isNull())
        return out;
    const auto all = pages();
    for (const QString& wanted : {path, expandTilde(path)})
        for (const auto& page : all)
            out += page->filteredContentsUsingPredicate(
                [&wanted](const PLFilePtr& f) { return f && !f->isEmptyFile() && f->mediaFilePath() == wanted; });
    return out;
}

// Goes by the status each clip holds at the moment; the disk is not asked here.
PLFileArray PLPageController::allMissingClips() const
{
    PLFileArray out;
    for (const auto& page : pages())
        out += page->filteredContentsUsingPredicate([](const PLFilePtr& f) { return f && f->status() == statusMissing; });
    return out;
}

// ---------------------------------------------------------------------------------------------
// Loading and persistence

void PLPageController::loadSnapshot(const QVariantMap& snapshot)
{
    // The old pages go first. Their notices take them out of the array through fileWillBeDeleted,
    // while `old` keeps them alive for the purge.
    if (deleted())
        return;
    const PLFileArray old = contents();
    for (const PLFilePtr& page : old)
        if (page)
            page->notifyDelegatesFileWillBeDeleted();
    PLFileManager::defaultManager()->purgeFiles(old);
    QVariantMap rest = snapshot;
    rest.remove(QStringLiteral("name"));   // the list is always "Project Pages"
    rest.remove(QStringLiteral("path"));
    const PLPathProbe::Scope probeScope;   // media on several pages is looked at once
    // Runs inside the probe scope, which covers this thread only and forgets its answers when the
    // method returns.
    PLFile::loadSnapshot(rest);
}

void PLPageController::threadedLoadMethod()
{
    PLFile::threadedLoadMethod();
}

// A page still waiting for its first load is deleted, as it has nothing earlier to fall back on;
// the others only end their load. No empty page is put in place of the deleted ones, so the list
// can end up empty.
void PLPageController::finishCancelLoad()
{
    PLFileArray waiting;
    PLFileArray others;
    if (MutLockArray<PLFilePtr>* list = contentsArray()) {
        // Pages are only sorted under the read lock. Deleting them needs the write lock, so it
        // waits until this guard is gone.
        auto g = list->readGuard();
        for (const PLFilePtr& f : list->array()) {
            auto page = std::dynamic_pointer_cast<PLMediaPage>(f);
            if (!page)
                continue;
            (page->waitingForFirstLoad() ? waiting : others).append(page);
        }
    }
    for (const PLFilePtr& page : others)
        page->finishCancelLoad();
    deleteFilesFromArray(waiting, false);
    notifyDelegatesFileDidChange();
}

bool PLPageController::writeToDisk()
{
    // The file is named after fileName(), "Project Pages", and not after the node's path.
    const QString path = QDir(PLSupportFolder()).filePath(fileName());
    PLError error;
    if (!PLPropertyList::writeFile(path, createSnapshot(), PLPropertyListFormat::XML, &error)) {
        PLLog("err: could not write the page list to %s", qPrintable(path));
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// As the delegate of every page

qint64 PLPageController::statusForFile(PLFile* file)
{
    MutLockArray<PLFilePtr>* list = contentsArray();
    if (deleted() || !file || !list)
        return statusIdle;
    auto g = list->readGuard();
    for (const PLFilePtr& page : list->array())
        if (page.get() == file)
            return statusLoaded;
    return statusIdle;
}

// Passes the page's notice on with the page as its subject, so a delegate of the list hears of
// every page's load without registering with each.
void PLPageController::fileDidLoad(PLFile* file)
{
    if (deleted())
        return;
    for (const PLFileDelegatePtr& d : liveDelegates())
        d->fileDidLoad(file);
}

void PLPageController::fileDidChange(PLFile* file)
{
    if (deleted())
        return;
    for (const PLFileDelegatePtr& d : liveDelegates())
        d->fileDidChange(file);
}

// Reached through the page's own announcement. The list's delegates are told of a change even when
// the file was not in the array.
void PLPageController::fileWillBeDeleted(PLFile* file)
{
    MutLockArray<PLFilePtr>* list = contentsArray();
    if (deleted() || !file || !list)
        return;
    // Declared outside the guarded block so that, if this is the last reference, the page's
    // destructor runs neither under the write lock nor before the notice below.
    PLFilePtr dropped;   // released after the lock
    {
        auto g = list->writeGuard();
        QList<PLFilePtr>& pages = list->array();
        for (qsizetype i = 0; i < pages.size(); ++i)
            if (pages.at(i).get() == file) {
                dropped = pages.takeAt(i);
                break;
            }
    }
    notifyDelegatesFileDidChange();
}
