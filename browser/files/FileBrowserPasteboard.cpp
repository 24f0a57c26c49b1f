/*
 * Node drags and drops travel through here as plain paths. An outgoing drag is packed as an XML
 * property list, and pathsFromMimeData turns that same list, or a drop from another program, into
 * paths that dropPathsOnFile passes to the receiving node. Clips are swapped for their media node
 * when file URLs are built, but not when they are dragged. No state is kept between calls.
 */
#include "browser/files/FileBrowserPasteboard.h"


#include "media/library/PLFileClip.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLPropertyList.h"
#include "ui/controls/additions/StringAdditions.h"
#include "platform/files/PLNativeFileName.h"

#include <QFileInfo>
#include <QMimeData>
#include <QSet>

#include <algorithm>

namespace FileBrowserPasteboard {

QStringList acceptedDragTypes()
{
    return {QStringLiteral("text/uri-list"), QStringLiteral("text/x-moz-url"), kPLFileDragType};
}

QMimeData* mimeDataForFiles(const PLFileArray& files)
{
    QVariantList paths;
    for (const PLFilePtr& file : files) {
        const QString path = file ? file->filePath() : QString();
        if (path.isEmpty()) {
            PLLog("err: NSNull in paths array on drag");
            continue;
        }
        paths.append(path);
    }
    if (paths.isEmpty())
        return nullptr;
    const QByteArray plist = PLPropertyList::write(paths, PLPropertyListFormat::XML);
    if (plist.isEmpty())
        return nullptr;
    // Made without a parent, so the caller owns it until something such as QDrag::setMimeData
    // takes it over.
    auto* data = new QMimeData;
    data->setData(kPLFileDragType, plist);
    return data;
}

namespace {

void sortByName(QStringList& paths)
{
    // Stable, so paths that compare as equal, such as the same file name in two folders, keep the
    // order they were dropped in.
    std::stable_sort(paths.begin(), paths.end(),
                     [](const QString& a, const QString& b) { return filePathNameSortMethod(a, b) < 0; });
}

} // namespace

QStringList pathsFromMimeData(const QMimeData* data)
{
    if (!data)
        return {};
    QStringList paths;
    if (data->hasUrls()) {
        bool anyFile = false;
        for (const QUrl& url : data->urls())
            if (url.isLocalFile()) {
                anyFile = true;
                paths.append(PLNativeFileName::pathFromURL(url));
            }
        // One local file settles the result: two files plus a web address give two paths. With web
        // addresses alone, a node list in the same drop is tried before the address text.
        if (anyFile) {
            sortByName(paths);
            return paths;
        }
    }
    if (data->hasFormat(kPLFileDragType)) {
        const QVariant tree = PLPropertyList::read(data->data(kPLFileDragType));
        for (const QVariant& v : tree.toList())
            if (v.typeId() == QMetaType::QString && !v.toString().isEmpty())
                paths.append(v.toString());
        sortByName(paths);
        return paths;
    }
    if (data->hasUrls() && !data->urls().isEmpty()) {
        const QUrl url = data->urls().first();
        if (url.isValid())
            return {url.toString()};
    }
    return {};
}

bool dropPathsOnFile(const PLFilePtr& target, const QStringList& paths, qint64 toIndex, Qt::DropActions sourceActions)
{
    if (!target || paths.isEmpty())
        return false;
    if (sourceActions == Qt::CopyAction)
        target->copyFilesAtPaths(paths, toIndex);
    else
        target->moveFilesAtPaths(paths, toIndex);
    // True means the paths were handed over; how the copy or move went is not reported.
    return true;
}

PLFilePtr mediaNodeForFile(const PLFilePtr& file)
{
    if (file && file->type() == PLFile::typeClip)
        if (const auto clip = std::dynamic_pointer_cast<PLFileClip>(file))
            return clip->mediaFile();
    return file;
}

QList<QUrl> fileURLsForFiles(const PLFileArray& files)
{
    QList<QUrl> urls;
    for (const PLFilePtr& file : files) {
        const PLFilePtr media = mediaNodeForFile(file);
        // The node can be null here for a null entry. Entries that fail the test are left out, so
        // the result may be shorter than the selection.
        if (media && media->isDiskBased() && !media->filePath().isEmpty())
            urls.append(PLNativeFileName::fileURL(media->filePath()));
    }
    return urls;
}

} // namespace FileBrowserPasteboard
