/*
 * Turns selected clips into drag data and dropped data back into paths for a page. Going out,
 * startClipDrag packs the paths with mimeDataForPaths and blocks in the drag's own event loop.
 * Coming in, dragMoveEvent keeps proposedDropIndex_ up to date, and dropEvent turns that index
 * into a page and position, reads the paths and copies or moves them there. The index and the
 * entered flag are reset by clearDropState when a drag leaves, a drop is handled or an outgoing
 * drag ends.
 */
#include "browser/MBTriggerGridDragDrop.h"

#include "browser/MediaBrowserTriggerView.h"
#include "browser/models/MBGridGeometry.h"
#include "browser/models/MBGridPageEdits.h"
#include "browser/models/MediaBrowserTriggerViewModel.h"

#include "app/services/TheApplication.h"
#include "platform/foundation/PLPropertyList.h"
#include "platform/gpu/COM_PALUND_PLOPENSOURCE_PLSizingTool.h"
#include "platform/files/PLNativeFileName.h"

#include <QDir>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QPointer>
#include <QUrl>

MBTriggerGridDragDrop::MBTriggerGridDragDrop(MediaBrowserTriggerView& view) : view_(view) {}

QMimeData* MBTriggerGridDragDrop::mimeDataForPaths(const QStringList& paths)
{
    auto* mime = new QMimeData;
    QVariantList list;
    QList<QUrl> urls;
    // The list takes each path in order, while the URLs may be fewer. With an existing /tmp/a.mov
    // and a library path /Favorites/b, the list has two entries and the URLs one.
    for (const QString& p : paths) {
        list.append(p);
        // Only real files: other programs would take library paths for files.
        if (QDir::isAbsolutePath(p) && PLNativeFileName::exists(p))
            urls.append(PLNativeFileName::fileURL(p));
    }
    mime->setData(QString::fromLatin1(kFileDragType), PLPropertyList::write(list, PLPropertyListFormat::Binary));
    if (!urls.isEmpty())
        mime->setUrls(urls);
    return mime;
}

QStringList MBTriggerGridDragDrop::pathsFromMimeData(const QMimeData* mime, bool* ok)
{
    if (ok)
        *ok = true;
    QStringList out;
    if (!mime)
        return out;
    const QString dragType = QString::fromLatin1(kFileDragType);
    // Local file URLs win: once one is found, the clip paths are not read and URLs of other kinds
    // are skipped.
    if (mime->hasUrls()) {
        bool anyLocal = false;
        for (const QUrl& u : mime->urls())
            if (u.isLocalFile()) {
                anyLocal = true;
                out.append(PLNativeFileName::pathFromURL(u));
            }
        if (anyLocal)
            return out;
    }
    // Entries that are not strings, or are empty, are left out. The result may be empty with ok
    // still true, which dropEvent accepts without touching the page.
    if (mime->hasFormat(dragType)) {
        const QVariant v = PLPropertyList::read(mime->data(dragType));
        for (const QVariant& e : v.toList())
            if (e.typeId() == QMetaType::QString && !e.toString().isEmpty())
                out.append(e.toString());
        return out;
    }
    // Reached when the URLs are all non-local and there are no clip paths, as with a web address.
    // Only the first URL counts, and its text stands in for a path.
    if (mime->hasUrls()) {
        const QList<QUrl> urls = mime->urls();
        const QString s = urls.isEmpty() ? QString() : urls.first().toString();
        if (s.isEmpty()) {
            if (ok)
                *ok = false;
            return {};
        }
        return {s};
    }
    return out;
}

void MBTriggerGridDragDrop::startClipDrag(int actionIndex)
{
    const QStringList paths = filePaths(view_.selectedFiles());
    auto* drag = new QDrag(&view_);
    drag->setMimeData(mimeDataForPaths(paths));
    QImage icon;
    if (const PLFilePtr f = view_.cellFile(actionIndex))
        icon = f->copyLockRetainedIcon();
    if (!icon.isNull()) {
        // The icon is fitted into a box 60 wide whose height follows the grid's cell shape: a
        // ratio of 0.75 gives 60 by 45.
        const QRectF fit = COM_PALUND_PLOPENSOURCE_PLSizingTool::rectThatFitsRect(
            QRectF(icon.rect()), QRectF(0, 0, 60, 60 * view_.model_->iconAspectRatio()), COM_PALUND_PLOPENSOURCE_PLSizingTool::Fit);
        drag->setPixmap(QPixmap::fromImage(icon.scaled(fit.size().toSize(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    }
    // Whatever the drop did, the gesture ends here; the drag's event loop may outlive the grid.
    const QPointer<MediaBrowserTriggerView> self(&view_);
    // Blocks until the drag is over. Afterwards view_ may refer to a destroyed grid, so self has
    // to be tested before anything else is touched.
    drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::MoveAction);
    if (!self)
        return;
    view_.endSelectionGesture();
    clearDropState();
    view_.userSelectionDidChange();
    view_.setNeedsRender();
    view_.update();
}

void MBTriggerGridDragDrop::clearDropState()
{
    draggingEntered_ = false;
    proposedDropIndex_ = -1;
    view_.update();
}

void MBTriggerGridDragDrop::dragEnterEvent(QDragEnterEvent* event)
{
    if (view_.deleted() || TheApplication::isLockScreenActive()) {
        event->ignore();
        return;
    }
    const QMimeData* mime = event->mimeData();
    if (mime->hasUrls() || mime->hasFormat(QString::fromLatin1(kFileDragType))) {
        draggingEntered_ = true;
        event->setDropAction(Qt::MoveAction);
        event->accept();
        return;
    }
    event->ignore();
}

void MBTriggerGridDragDrop::dragMoveEvent(QDragMoveEvent* event)
{
    const QPointF at = event->position();
    const auto sprite = view_.fileSpriteAtPoint(at);
    // The cell's index, its rectangle and the pointer's x decide the index. Off the cells it
    // becomes -1, so no marker is left behind from the last cell.
    proposedDropIndex_ = sprite ? MBGridGeometry::proposedDropIndexFor(sprite->userInfo().toInt(), sprite->rect(), at.x()) : -1;
    view_.update();
    // Copies only when copy is the sole action offered; a source that offers copy and move gets a
    // move. dropEvent applies the same test, so the action shown is the one carried out.
    event->setDropAction(event->possibleActions() == Qt::CopyAction ? Qt::CopyAction : Qt::MoveAction);
    event->accept();
}

void MBTriggerGridDragDrop::dragLeaveEvent(QDragLeaveEvent* event)
{
    clearDropState();
    event->accept();
}

void MBTriggerGridDragDrop::dropEvent(QDropEvent* event)
{
    // Tested again although dragEnterEvent did so, because the lock screen can come up or the grid
    // be torn down while the drag hovers.
    if (view_.deleted() || TheApplication::isLockScreenActive()) {
        event->ignore();
        return;
    }
    const bool copy = event->possibleActions() == Qt::CopyAction;
    const auto finish = [this] {
        view_.endSelectionGesture();
        clearDropState();
    };
    // Has to be worked out before finish runs, as that resets proposedDropIndex_ to -1.
    const MBGridPageEdits::Placement at = view_.pageEdits_.dropPlacement(proposedDropIndex_);
    if (!at.page) {
        finish();
        event->ignore();
        return;
    }
    bool ok = true;
    const QStringList paths = pathsFromMimeData(event->mimeData(), &ok);
    if (!ok) {
        finish();
        event->ignore();
        return;
    }
    if (!paths.isEmpty()) {
        if (copy)
            at.page->copyFilesAtPaths(paths, at.index);
        else
            at.page->moveFilesAtPaths(paths, at.index);
    }
    event->setDropAction(copy ? Qt::CopyAction : Qt::MoveAction);
    event->accept();
    finish();
}

QStringList MBTriggerGridDragDrop::filePaths(const PLFileArray& files)
{
    QStringList out;
    for (const PLFilePtr& f : files)
        if (f && !f->filePath().isEmpty())
            out.append(f->filePath());
    return out;
}
