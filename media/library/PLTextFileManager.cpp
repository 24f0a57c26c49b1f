/*
 * Keeps a folder object whose contents are two texts that are not on disk. Each load fetches both
 * by path from the default PLFileManager, marks them as not disk based, sets their strings and
 * swaps the folder's list. The folder then becomes their parent and delegate, and in that role
 * statusForFile answers what status they should have. A text that drops out of the list loses the
 * folder as its delegate.
 */
#include "media/library/PLTextFileManager.h"

#include "media/library/PLFileManager.h"
#include "media/library/PLFileMetadata.h"
#include "media/library/PLTextFile.h"

#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QPalette>

#include <utility>

namespace {

const QString kNewTextPath = QStringLiteral("mirx:/Text/New Text");
const QString kLoremIpsumPath = QStringLiteral("mirx:/Text/Lorem Ipsum");

} // namespace

const QString& PLTextFileManager::builtInPath()
{
    static const QString p = QStringLiteral("/Text");
    return p;
}

const PLFileClass& PLTextFileManager::fileClass()
{
    static const PLFileClass c = [] {
        PLFileClass k = PLFileClass::make<PLTextFileManager>(QStringLiteral("PLTextFileManager"), PLFile::typeTextFileManager,
                                                             QStringLiteral("Text Files"));
        k.allowTypeCheck = false;
        k.isDirectoryClass = true;
        // Only the exact path matches, so "/Text/x" is not taken for this folder.
        k.canInitWithPath = [](const QString& path) { return path == builtInPath(); };
        k.canInitWithMetadataItem = [](const PLMetadataItem& item) { return PLFileMetadata::path(item) == builtInPath(); };
        k.kindPredicate = PLFileClass::kindPredicateIn(QString(), {});
        return k;
    }();
    return c;
}

PLTextFileManager::PLTextFileManager()
{
    generalInit();
}

void PLTextFileManager::generalInit()
{
    setType(typeTextFileManager);
    makeContentsArray();
}

PLFilePtr PLTextFileManager::parent()
{
    return PLFileManager::defaultManager()->fileAtPath(QStringLiteral("/Root"));
}

QImage PLTextFileManager::copyLockRetainedIcon()
{
    // Pixmaps need a QGuiApplication; the cast also yields null when no application object exists.
    if (deleted() || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return QImage();
    // The document symbol in the palette's grey.
    QImage icon = QIcon::fromTheme(QStringLiteral("text-x-generic")).pixmap(128, 128).toImage();
    if (icon.isNull())
        return icon;
    // SourceIn keeps the icon's alpha and replaces its colour, so the format must have an alpha
    // channel: a half-transparent pixel ends up half-transparent grey.
    icon = icon.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter p(&icon);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(icon.rect(), QGuiApplication::palette().color(QPalette::Disabled, QPalette::WindowText));
    p.end();
    return icon;
}

qint64 PLTextFileManager::statusForFile(PLFile* file)
{
    // A null file counts as cached too.
    return file && file->isDiskBased() ? statusIdle : statusCached;
}

void PLTextFileManager::threadedLoadMethod()
{
    PLFile::threadedLoadMethod();
    if (deleted() || filePath().isEmpty())
        return;
    setStatus(statusLoading);
    MutLockArray<PLFilePtr>* children = contentsArray();
    if (!children) {
        makeContentsArray();
        children = contentsArray();
    }
    PLFilePtr self = sharedFile();
    if (!self)
        return;

    auto manager = PLFileManager::defaultManager();
    PLFileArray made;
    const std::pair<QString, QString> texts[] = {{kNewTextPath, QStringLiteral("")}, {kLoremIpsumPath, PLTextFile::loremIpsum()}};
    for (const auto& [path, string] : texts) {
        auto text = std::dynamic_pointer_cast<PLTextFile>(manager->fileAtPath(path, typeText));
        if (!text)
            continue;
        // statusForFile looks at this flag; a text still marked as disk based would be answered
        // statusIdle.
        text->setIsDiskBased(false);
        text->setAttribute(string, QStringLiteral("TXTString"));
        made.append(text);
    }
    // Copied before the swap, as the loop at the end needs the old list to find the texts that are
    // no longer offered.
    const PLFileArray previous = children->lockCreateArrayCopy();
    children->lockReplaceWithObjectsFromArray(made);
    for (const PLFilePtr& text : made) {
        text->setParent(self);
        text->addDelegate(self);
    }
    for (const PLFilePtr& old : previous)
        if (old && !made.contains(old))
            old->removeDelegate(this);
}

void PLTextFileManager::unload()
{
    PLFile::unload();
    setStatus(statusIdle);
}
