/*
 * Holds either one current node or a list of selected nodes and paints the drawer from whichever
 * applies. A load swaps the current node under fileLock_, registers this object as its delegate,
 * releases the previous node and then redraws through refresh(), which moves to the main thread,
 * computes a Shown value and writes it to the labels. Node callbacks lead back to refresh() when
 * they concern the current node. The zoom slider is a separate path that sizes two tables and
 * leaves the node state alone.
 */
#include "browser/files/FileBrowserPreviewController.h"

#include "browser/files/FBBrowserCell.h"
#include "browser/files/FileBrowserPasteboard.h"
#include "media/library/PLFileManager.h"
#include "platform/files/PLFileReveal.h"
#include "platform/foundation/MainThread.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QSlider>
#include <QStyle>
#include <QTableView>

std::shared_ptr<FileBrowserPreviewController> FileBrowserPreviewController::create()
{
    return std::shared_ptr<FileBrowserPreviewController>(new FileBrowserPreviewController());
}

FileBrowserPreviewController::~FileBrowserPreviewController()
{
    prepareToBeDeleted();
}

PLFileDelegatePtr FileBrowserPreviewController::selfDelegate()
{
    // The lock fails once the last shared owner is gone, as during destruction, so callers must
    // test for null.
    auto self = weak_from_this().lock();
    return self ? std::static_pointer_cast<PLFileDelegateProtocol>(self) : nullptr;
}

void FileBrowserPreviewController::prepareToBeDeleted()
{
    // Only the first call does the work, so the destructor may repeat it. threadedLoadFile() reads
    // the same flag and takes on no node afterwards.
    if (deleted_.exchange(true))
        return;
    PLFilePtr file;
    {
        std::lock_guard g(fileLock_);
        // Swapped out under the lock but released after it: node callbacks such as statusForFile()
        // take this same mutex, which is not recursive.
        file.swap(currentFile_);
    }
    currentFilesArray_.lockRemoveAllObjects();
    if (file) {
        file->removeDelegate(this);
        PLFileManager::defaultManager()->purgeFile(file);
    }
}

void FileBrowserPreviewController::awakeFromNib()
{
    {
        std::lock_guard g(fileLock_);
        currentFile_.reset();
    }
    currentFilesArray_.lockRemoveAllObjects();
    if (QLabel* d = descriptionTextField_.data())
        d->setText(QString(""));
    if (QSlider* slider = zoomSlider_.data()) {
        // A weak pointer, because a strong one in the connection would keep this controller alive
        // as long as the slider.
        std::weak_ptr<FileBrowserPreviewController> weak = weak_from_this();
        QObject::connect(slider, &QSlider::valueChanged, slider, [weak] {
            if (auto self = weak.lock())
                self->zoomSliderUsed();
        });
    }
    // valueChanged reports later moves only, so the slider's starting position is applied by hand;
    // without a slider this is step 0.
    zoomSliderUsed();
}

PLFilePtr FileBrowserPreviewController::currentFile() const
{
    std::lock_guard g(fileLock_);
    return currentFile_;
}

void FileBrowserPreviewController::loadFile(const PLFilePtr& file)
{
    // The relinking window's loading sheet is not shown for the preview's own loads (nothing
    // here raises it).
    threadedLoadFile(file);
}

void FileBrowserPreviewController::threadedLoadFile(const PLFilePtr& file)
{
    if (deleted_.load())
        return;
    PLFilePtr previous;
    {
        std::lock_guard g(fileLock_);
        previous = currentFile_;
        currentFile_ = file;
    }
    // computeShown() looks at the list first, so an old multiple selection left here would hide
    // the newly loaded node.
    currentFilesArray_.lockRemoveAllObjects();
    // currentFile_ is already set at this point, so if the node asks for its status while
    // registering, it is recognised as the current one.
    if (file)
        if (const PLFileDelegatePtr self = selfDelegate())
            file->addDelegate(self);
    if (previous) {
        if (file && file->filePath() == previous->filePath())
            return;
        if (previous != file) {
            previous->removeDelegate(this);
            PLFileManager::defaultManager()->purgeFile(previous);
        }
    }
    refresh();
}

void FileBrowserPreviewController::loadFiles(const PLFileArray& files)
{
    // Has to come before the list is filled, because loading null also empties the list.
    loadFile(nullptr);
    currentFilesArray_.lockReplaceWithObjectsFromArray(files);
    refresh();
}

FileBrowserPreviewController::Shown FileBrowserPreviewController::computeShown() const
{
    Shown s;
    const PLFileArray many = currentFilesArray_.lockCreateArrayCopy();
    // Three nodes give "Selected: 3 Items"; a list of one falls through to the current node.
    if (many.size() >= 2) {
        s.title = QStringLiteral("Multiple Paths");
        s.description = QStringLiteral("Selected: %1 Items").arg(many.size());
        s.hasImage = true;
        return s;
    }
    const PLFilePtr file = currentFile();
    if (!file) {
        s.title = QStringLiteral("No File Selected");
        return s;
    }
    // A node on disk shows its full path, a folder that is not on disk shows its name, and
    // anything else shows its kind and name, as in "kind: name".
    if (file->isDiskBased())
        s.title = file->filePath();
    else if (file->isDirectory())
        s.title = file->fileName();
    else
        s.title = QStringLiteral("%1: %2").arg(file->kind(), file->fileName());
    if (s.title.isNull())
        s.title = QString("");
    s.toolTip = s.title;
    s.hasImage = true;
    const QString error = file->errorDescription();
    const QString extended = file->extendedFileDescription();
    // An error wins over the extended description. When both are empty a single space is used, so
    // a node's description is not empty.
    s.description = !error.isEmpty() ? error : !extended.isEmpty() ? extended : QStringLiteral(" ");
    return s;
}

FileBrowserPreviewController::Shown FileBrowserPreviewController::shown() const
{
    std::lock_guard g(fileLock_);
    return shown_;
}

void FileBrowserPreviewController::refresh()
{
    // What to show is computed when the queued call runs, not when it is posted, so it reflects
    // the latest state. If the controller is gone by then, nothing happens.
    if (!isMainThread()) {
        std::weak_ptr<FileBrowserPreviewController> weak = weak_from_this();
        runOnMain([weak] {
            if (auto self = weak.lock())
                self->refresh();
        });
        return;
    }
    // Computed before taking the lock: computeShown() locks fileLock_ itself through
    // currentFile(), and locking it twice on one thread would hang.
    const Shown s = computeShown();
    {
        std::lock_guard g(fileLock_);
        shown_ = s;
    }
    ++refreshCount_;
    QImage image;
    if (s.hasImage) {
        const PLFileArray many = currentFilesArray_.lockCreateArrayCopy();
        const PLFilePtr file = currentFile();
        // Another thread may have loaded something since computeShown() ran, so the node is tested
        // again and the list icon stands in for null. Without a QApplication the image stays null
        // and the view is cleared.
        if (many.size() >= 2 || !file) {
            if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
                image = app->style()->standardIcon(QStyle::SP_FileDialogListView).pixmap(64, 64).toImage();
        } else {
            image = file->showWarning() ? PLFile::cautionImage() : file->copyLockRetainedIcon();
        }
    }
    // The icon keeps its proportions and is fitted to the label, with each side counted as at
    // least 16: a label of 0 by 40 is treated as 16 by 40.
    if (QLabel* view = imageView_.data()) {
        if (image.isNull())
            view->clear();
        else
            view->setPixmap(QPixmap::fromImage(image.scaled(view->size().expandedTo(QSize(16, 16)), Qt::KeepAspectRatio,
                                                            Qt::SmoothTransformation)));
    }
    if (QLabel* title = textField_.data()) {
        title->setText(s.title);
        title->setToolTip(s.toolTip);
    }
    if (QLabel* d = descriptionTextField_.data())
        d->setText(s.description);
}

void FileBrowserPreviewController::zoomSliderUsed()
{
    QSlider* slider = zoomSlider_.data();
    applyZoomStep(slider ? slider->value() : 0);
}

void FileBrowserPreviewController::applyZoomStep(qint64 step)
{
    const int h = FBBrowserCell::zoomHeight(step);
    // Guarded copies, so a table deleted before the block runs reads as null and is skipped.
    QPointer<QAbstractItemView> a = sideBarTableView_, b = middleTableView_;
    runOnMain([a, b, h] {
        for (const QPointer<QAbstractItemView>& table : {a, b}) {
            QAbstractItemView* view = table.data();
            if (!view)
                continue;
            view->setIconSize(QSize(h - 1, h - 1));
            if (auto* t = qobject_cast<QTableView*>(view)) {
                // The minimum must not stand above the wanted row height: a height of 10 gives a
                // minimum of 10, a height of 30 gives 12.
                t->verticalHeader()->setMinimumSectionSize(qMin(h, 12));
                t->verticalHeader()->setDefaultSectionSize(h);
                t->setColumnWidth(0, h + 9);
            }
            // A view that is not a QTableView gets its sizes from the icon size and these two
            // properties alone. For a height of 20 the icon is 19 and the column 29.
            view->setProperty("fbRowHeight", h);
            view->setProperty("fbIconColumnWidth", h + 9);
            view->reset();
            view->viewport()->update();
        }
    }, true);
}

void FileBrowserPreviewController::revealInFinder()
{
    const PLFilePtr file = FileBrowserPasteboard::mediaNodeForFile(currentFile());
    if (file && file->isDiskBased())
        PLFileReveal::revealURLsInFileManager({QUrl::fromLocalFile(file->filePath())});
}

void FileBrowserPreviewController::revealErrorLogInFinder()
{
    const PLFilePtr file = FileBrowserPasteboard::mediaNodeForFile(currentFile());
    if (file && file->showWarning() && !file->errorLogURL().isEmpty())
        PLFileReveal::revealURLsInFileManager({QUrl::fromLocalFile(file->errorLogURL())});
}

void FileBrowserPreviewController::drawerDidOpen()
{
    if (const PLFilePtr file = currentFile())
        file->updateStatus();
}

qint64 FileBrowserPreviewController::statusForFile(PLFile* file)
{
    const PLFilePtr current = currentFile();
    // Compared by identity, not by path. Only the current node is asked to be loaded, and only if
    // it is a disk file; folders and nodes that are not on disk stay idle.
    if (file && current.get() == file && file->isDiskBased() && !file->isDirectory())
        return PLFile::statusLoaded;
    return PLFile::statusIdle;
}

void FileBrowserPreviewController::fileDidChange(PLFile* file)
{
    if (file && currentFile().get() == file)
        refresh();
}

void FileBrowserPreviewController::fileIconDidChange(PLFile* file)
{
    fileDidChange(file);
}

void FileBrowserPreviewController::fileWillBeDeleted(PLFile* file)
{
    // Declared outside the locked block so that, if this is the last reference, the node is
    // destroyed after the mutex is released.
    PLFilePtr leaving;
    {
        std::lock_guard g(fileLock_);
        if (file && currentFile_.get() == file)
            leaving.swap(currentFile_);
    }
}
