/*
 * Binds a clip to one media node and keeps the two in step. setMediaFile attaches the node and
 * registers the clip as its delegate; the node then reports loads, changes and deletion, which the
 * clip copies into its own duration, path and status before telling its own delegates. Questions
 * travel the other way, from the clip to the node when the clip has no answer of its own. The
 * media pointer, remembered path and description share mediaLock_, which is released before
 * another object is called. Registration needs a shared owner, so the factories build the clip
 * first and attach media afterwards.
 */
#include "media/library/PLFileClip.h"

#include "app/canvas/Canvas.h"
#include "media/library/MediaLibrarySeams.h"
#include "media/library/PLFileManager.h"
#include "media/library/PLFileMetadata.h"
#include "media/library/PLFileSnapshotRead.h"
#include "media/library/PLLibraryPaths.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLLogBounded.h"
#include "platform/foundation/PLPropertyList.h"
#include "platform/foundation/PLSnapshotValue.h"
#include "platform/foundation/UserDefaults.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>

namespace {

const QString kPlayerSize = QStringLiteral("playerSize");
const QString kFps = QStringLiteral("fps");

// Nine significant digits are enough to carry a single-precision value without loss, and the 'g'
// format drops trailing zeros: 1920 by 1080 becomes "{1920, 1080}".
QString sizeString(const QSizeF& size)
{
    return QStringLiteral("{%1, %2}").arg(QString::number(size.width(), 'g', 9), QString::number(size.height(), 'g', 9));
}

// Only a stored integer 1 counts. A missing or non-integer value reads as 0 and gives false, and
// so does a 2.
bool defaultIsOne(const char* key)
{
    const QVariant v = UserDefaults::standardUserDefaults().objectForKey(QLatin1String(key));
    return PLSnapshotValue::integer(v).value_or(0) == 1;
}

// The cast shares the ownership count with the file, so holding the result keeps the clip or
// parent alive.
PLFileDelegatePtr asDelegate(const PLFilePtr& file)
{
    return std::static_pointer_cast<PLFileDelegateProtocol>(file);
}

} // namespace

PLFileClip::PLFileClip()
{
    generalInit();
}

PLFileClip::~PLFileClip()
{
    // The media node loses this clip as delegate even when nobody ran the teardown.
    PLFilePtr media;
    {
        // The pointer is moved out under the lock and used after it is released. If
        // prepareToBeDeleted already ran, the pointer is null here and the node is not released a
        // second time.
        std::lock_guard guard(mediaLock_);
        media = std::move(mediaFile_);
    }
    if (media) {
        // Media nobody else uses is purged at once, without probing its path first.
        media->removeDelegate(this, false);
        // Other users remain, so the node works out its status again without this clip's wish.
        if (media->delegateCount() > 0)
            media->updateStatus();
        PLFileManager::defaultManager()->purgeFile(media);
    }
}

// Runs inside the constructor, so the notification is posted before a factory has given the clip a
// name, a parent or media.
void PLFileClip::generalInit()
{
    setType(typeClip);
    setIsDiskBased(false);
    setInspected(false);
    // Any non-zero integer stores an empty effect chain; zero or a missing default leaves the
    // attribute absent.
    if (PLSnapshotValue::integer(UserDefaults::standardUserDefaults().objectForKey(
                                     QStringLiteral("FileDefaultCustomFXState")))
            .value_or(0) != 0)
        setAttribute(QVariantMap(), QStringLiteral("FXChain"));
    NotificationCenter::defaultCenter().post(PLFileClipCreatedNotification, this);
}

const PLFileClass& PLFileClip::fileClass()
{
    // The lambda runs once, on the first call, and C++ makes concurrent first callers wait for it.
    // The returned reference stays valid for later callers.
    static const PLFileClass c = [] {
        PLFileClass k = PLFileClass::make<PLFileClip>(QStringLiteral("PLFileClip"), typeClip, QStringLiteral("Mirx Clip"));
        k.canInitWithPath = [](const QString& path) { return PLLibraryPaths::pathExtension(path) == QLatin1String("plfc"); };
        k.canInitWithMetadataItem = [](const PLMetadataItem& item) {
            return PLFileMetadata::contentTypeIs(item, QStringLiteral("com.palund.mirx-clipfile"));
        };
        k.supportedUTIs = {QStringLiteral("com.palund.mirx-clipfile")};
        k.supportedFileExtensions = {QStringLiteral("plfc")};
        // The predicate is built from supportedUTIs, so that list has to be filled first.
        k.kindPredicate = PLFileClass::kindPredicateIn(QStringLiteral("kMDItemContentTypeTree"), k.supportedUTIs);
        return k;
    }();
    return c;
}

// Number 42 gives "PLFileClip:/42". The path identifies the clip and names nothing on disk.
QString PLFileClip::clipPathForUniqueID(qint64 uniqueID)
{
    return QStringLiteral("PLFileClip:/%1").arg(uniqueID);
}

// ---------------------------------------------------------------------------------------------
// Creation

std::shared_ptr<PLFileClip> PLFileClip::createEmptyClip()
{
    auto clip = std::make_shared<PLFileClip>();
    // This flag lets updateStatus keep a clip without media at loaded; without it the base class
    // would decide the status.
    clip->setIsEmptyFile(true);
    clip->setFileName(QStringLiteral("<empty>"));
    clip->setStatus(statusLoaded);
    return clip;
}

std::shared_ptr<PLFileClip> PLFileClip::createFileClipWithFile(const PLFilePtr& file, const PLFilePtr& parent)
{
    auto clip = std::make_shared<PLFileClip>();
    // The parent is registered before the media, so it already hears the change that setMediaFile
    // announces and is already asked when statusForFile collects wishes.
    if (parent)
        clip->addDelegate(asDelegate(parent), false);
    // With no file the clip still belongs to its parent but gets no virtual path.
    if (!file)
        return clip;
    clip->setMediaFile(file);
    // The path is built from the clip's own number and not from the media, so clips on the same
    // node are told apart by their numbers.
    clip->setFilePath(clipPathForUniqueID(clip->uniqueFileID()));
    // A source clip has already handed over its attributes in setMediaFile, so defaults are added
    // only for other kinds of media.
    if (file->type() != typeClip)
        clip->addDefaultAttributesForNewClip();
    return clip;
}

// The clip gets its own name, extension included, so fileName() does not fall through to the node.
// If the manager has no node for the path, the clip is still returned, without media or default
// attributes.
std::shared_ptr<PLFileClip> PLFileClip::createFileClipWithPath(const QString& path)
{
    auto clip = std::make_shared<PLFileClip>();
    clip->setFileName(PLLibraryPaths::lastPathComponent(path));
    clip->setMediaFile(PLFileManager::defaultManager()->fileAtPath(path));
    clip->addDefaultAttributesForNewClip();
    return clip;
}

std::shared_ptr<PLFileClip> PLFileClip::createFileClipWithMetadataItem(const std::shared_ptr<PLMetadataItem>& item)
{
    // A null item gives a null result, whereas an item whose path yields no node still gives a
    // named clip without media.
    if (!item)
        return nullptr;
    auto clip = std::make_shared<PLFileClip>();
    clip->setFileName(PLFileMetadata::string(*item, QStringLiteral("kMDItemDisplayName")));
    clip->setMediaFile(PLFileManager::defaultManager()->fileAtPath(PLFileMetadata::path(*item)));
    clip->addDefaultAttributesForNewClip();
    return clip;
}

// ---------------------------------------------------------------------------------------------
// Media

PLFilePtr PLFileClip::mediaFile() const
{
    std::lock_guard guard(mediaLock_);
    return mediaFile_;
}

// Null detaches, and the clip itself or the current node is ignored. A new node under the old path
// is swapped in quietly, a clip is copied instead of attached, and anything else replaces the
// current media and refreshes size, duration and status. A deleted clip accepts nothing.
void PLFileClip::setMediaFile(const PLFilePtr& file)
{
    if (deleted() || deletedByForce())
        return;
    auto manager = PLFileManager::defaultManager();
    if (!file) {
        PLFilePtr old;
        {
            std::lock_guard guard(mediaLock_);
            old = std::move(mediaFile_);
        }
        if (old) {
            old->removeDelegate(this);
            manager->purgeFile(old);
        }
        return;
    }
    // A clip holding itself as media would never be freed, and updateStatus would call itself
    // without end.
    if (file.get() == this)
        return;
    const PLFilePtr old = mediaFile();
    if (old == file)
        return;
    const PLFilePtr self = sharedFile();
    // The null check matters because two null paths compare equal, which would make unrelated
    // nodes without a path look like replacements. In this branch size and attributes stay as they
    // are and no delegate is notified.
    if (old && !old->filePath().isNull() && old->filePath() == file->filePath()) {
        // A node that replaced the old one under the same path: the clip follows it.
        if (self && file->addDelegate(asDelegate(self))) {
            std::lock_guard guard(mediaLock_);
            mediaFile_ = file;
        }
        old->removeDelegate(this);
        manager->purgeFile(old);
        return;
    }
    if (old) {
        {
            // The lock was free since the old pointer was read, so the field is cleared only if it
            // still holds that node; a newer one set by another thread stays.
            std::lock_guard guard(mediaLock_);
            if (mediaFile_ == old)
                mediaFile_.reset();
        }
        // The clip leaves the delegates before the purge, so it no longer counts as a user of the
        // node.
        old->removeDelegate(this);
        manager->purgeFile(old);
    }
    // The source's state is copied without "uniqueID" and "path", so this clip keeps its own
    // identity. loadSnapshot calls setMediaFile again with the node the snapshot names, and the
    // return below ends the outer call.
    if (file->type() == typeClip) {
        if (auto source = std::dynamic_pointer_cast<PLFileClip>(file)) {
            QVariantMap snap = source->createSnapshot();
            snap.remove(QStringLiteral("uniqueID"));
            snap.remove(QStringLiteral("path"));
            loadSnapshot(snap);
            // Attributes are copied after the snapshot, so the source's current values overwrite
            // whatever the load put under the same keys.
            const QVariantMap attributes = source->attributesCopy();
            for (auto it = attributes.cbegin(); it != attributes.cend(); ++it)
                setAttribute(it.value(), it.key());
        }
        return;
    }
    // The pointer is stored only once the node has accepted the clip as delegate; otherwise the
    // clip would hold media that never reports to it.
    if (self && file->addDelegate(asDelegate(self))) {
        {
            std::lock_guard guard(mediaLock_);
            mediaFile_ = file;
        }
        // Only a first attachment takes over the node's attributes. When media is replaced, the
        // settings made on the clip survive.
        if (!old) {
            const QVariantMap attributes = file->attributesCopy();
            for (auto it = attributes.cbegin(); it != attributes.cend(); ++it)
                setAttribute(it.value(), it.key());
            // Written after the copy, so for movies -1.0 replaces a "durInBars" taken from the
            // node.
            if (file->type() == typeMovie && defaultIsOne("FileDefaultPrecomputeDurInMeasures"))
                setAttribute(-1.0, QStringLiteral("durInBars"));
        }
    }
    // Read again because the node may have refused the delegate; then there is no media, these
    // values are skipped and the status is still updated.
    if (const PLFilePtr media = mediaFile()) {
        {
            std::lock_guard guard(mediaLock_);
            // The path is kept apart from the pointer, so refreshMediaFilePtr can look the node up
            // again after the pointer is dropped.
            mediaFilePath_ = media->filePath();
        }
        allowAutomaticRelinking_.store(media->allowAutomaticRelinking());
        setDurationInSeconds(media->durationInSeconds());
        applySizeMode(media);
    }
    // Size and duration are in place before the delegates are told, so they read the new values
    // when called.
    updateStatus();
    notifyDelegatesFileDidChange();
}

// The mode comes from sizingMode(), so a node at -1 overrides the clip's own choice. Modes 0 and 1
// both set the rate to 0; a mode outside -1 to 2 leaves both attributes as they were.
void PLFileClip::applySizeMode(const PLFilePtr& media)
{
    switch (sizingMode()) {
    case -1:
        // The clip's size follows the media here, so a 640 by 480 node gives "{640, 480}". The
        // other modes leave size() alone.
        setSize(media->size());
        setAttribute(sizeString(media->size()), kPlayerSize);
        removeAttributeForKey(kFps);
        break;
    case 0:
        setAttribute(sizeString(Canvas::mainCanvasSize()), kPlayerSize);
        setAttribute(0.0f, kFps);
        break;
    case 1:
        removeAttributeForKey(kPlayerSize);
        setAttribute(0.0f, kFps);
        break;
    case 2: {
        // Uses the clip's own size, not the media's. The rate is the user's default, or 30 if none
        // is stored.
        setAttribute(sizeString(size()), kPlayerSize);
        const auto fps = PLSnapshotValue::number(UserDefaults::standardUserDefaults().objectForKey(QStringLiteral("FileDefaultFPS")));
        setAttribute(float(fps.value_or(30.0)), kFps);
        break;
    }
    default:
        break;
    }
}

// A null path detaches the media. An empty but non-null path is still looked up.
void PLFileClip::setFileWithPath(const QString& path)
{
    setMediaFile(path.isNull() ? nullptr : PLFileManager::defaultManager()->fileAtPath(path));
}

void PLFileClip::setFileWithMetadataItem(const std::shared_ptr<PLMetadataItem>& item)
{
    setMediaFile(item ? PLFileManager::defaultManager()->fileAtPath(PLFileMetadata::path(*item)) : nullptr);
}

// Compares the held node with the one the manager has under the remembered path and brings the
// clip in line. It does nothing without a remembered path.
void PLFileClip::refreshMediaFilePtr()
{
    const QString path = mediaFilePath();
    if (deleted() || path.isEmpty())
        return;
    const PLFilePtr found = PLFileManager::defaultManager()->fileAtPath(path);
    const PLFilePtr media = mediaFile();
    if (media) {
        if (!found) {
            PLLog("err: file clip had ptr to file that was not in the file dictionary: %s", PLLogBoundedPath(path).constData());
        } else if (found->deleted()) {
            PLLog("err: file clip had ptr to deleted file: %s", PLLogBoundedPath(path).constData());
            // A deleted node is no replacement, so the current pointer stays.
            return;
        } else if (found == media) {
            return;
        } else {
            PLLog("err: file clip had incorrect ptr to file: %s", PLLogBoundedPath(path).constData());
        }
        // If the manager has no node, found is null and this detaches the clip. The remembered
        // path is kept, so a later call can attach it again.
        setMediaFile(found);
        return;
    }
    if (found)
        setMediaFile(found);
}

void PLFileClip::relinkWithURL(const QString& path)
{
    if (path.isEmpty())
        return;
    // With media the manager is handed the old and the new path, and nothing on the clip is
    // changed here. Only a clip without media attaches the path itself.
    if (const PLFilePtr media = mediaFile())
        PLFileManager::defaultManager()->relinkFileAtPath(media->filePath(), path);
    else
        setFileWithPath(path);
}

QString PLFileClip::mediaFilePath() const
{
    std::lock_guard guard(mediaLock_);
    return mediaFilePath_;
}

// Only remembers the path. No node is attached until refreshMediaFilePtr looks it up.
void PLFileClip::setMediaFilePath(const QString& path)
{
    std::lock_guard guard(mediaLock_);
    mediaFilePath_ = path;
}

QString PLFileClip::clipDescription() const
{
    std::lock_guard guard(mediaLock_);
    return clipDescription_;
}

void PLFileClip::setClipDescription(const QString& description)
{
    std::lock_guard guard(mediaLock_);
    clipDescription_ = description;
}

// ---------------------------------------------------------------------------------------------
// Persistence

QVariantMap PLFileClip::createSnapshot()
{
    // The base map comes first, so the clip's values win where a key is used by both.
    QVariantMap snap = PLFile::createSnapshot();
    if (const PLFilePtr media = mediaFile()) {
        // The node's snapshot is stored with its path beside it. loadSnapshot turns to the path
        // only when it reads no media snapshot.
        snap.insert(QStringLiteral("mediaSnap"), media->createSnapshot());
        const QString path = media->filePath();
        if (!path.isNull())
            snap.insert(QStringLiteral("mediaPath"), path);
    }
    // fileName() falls back to the media's name, so a clip without a name of its own stores the
    // media's name here.
    const QString name = fileName();
    if (!name.isNull())
        snap.insert(QStringLiteral("clipName"), name);
    const QString description = clipDescription();
    if (!description.isNull())
        snap.insert(QStringLiteral("clipDescription"), description);
    // This is the effective mode: a node at -1 makes the stored value -1 whatever the clip's own
    // setting is.
    snap.insert(QStringLiteral("sizeMode"), qint64(qint32(sizingMode())));
    const QSizeF s = size();
    // Going through float rounds to single precision, so a width of 0.1 is stored as about
    // 0.1000000015.
    snap.insert(QStringLiteral("sizeWidth"), double(float(s.width())));
    snap.insert(QStringLiteral("sizeHeight"), double(float(s.height())));
    if (hasIcon()) {
        // The qualified call stays with the clip's own picture and avoids the override that can
        // answer with the media's. If encoding fails, the key is left out.
        const QImage icon = PLFile::copyLockRetainedIcon();
        QByteArray png;
        QBuffer buffer(&png);
        if (!icon.isNull() && buffer.open(QIODevice::WriteOnly) && icon.save(&buffer, "PNG"))
            snap.insert(QStringLiteral("icon"), png);
    }
    return snap;
}

void PLFileClip::loadSnapshot(const QVariantMap& snapshot)
{
    if (deleted())
        return;
    const PLFileClipSnapshotRead read = PLFileClipSnapshotRead::fromSnapshot(snapshot);
    if (read.mediaSnapshot) {
        PLFilePtr media = PLFileManager::defaultManager()->fileForSnapshot(*read.mediaSnapshot);
        // A snapshot that resolves to this clip would make it its own media; resetting leads to a
        // plain detach below.
        if (media.get() == this)
            media.reset();
        // The node may be shared, so loading into it is visible to its other clips. A read-only
        // node is not loaded and is only handed the archives.
        if (media && !media->isReadOnly())
            media->loadSnapshot(*read.mediaSnapshot);
        else if (media)
            media->keepArchivesOfSnapshot(*read.mediaSnapshot);
        setMediaFile(media);
    } else {
        setFileWithPath(read.mediaPath);
    }
    // setMediaFile writes size, duration and possibly attributes, so the base load follows it and
    // the values it restores are the last ones written.
    PLFile::loadSnapshot(snapshot);
    setClipDescription(read.clipDescription);
    // Comes last because it depends on the type of the attached media and on which attributes the
    // load already supplied.
    updateRequiredAttributes();
}

// "/shows/Intro" gives "/shows/Intro.plfc", while "/shows/" and "/shows/.." both give
// "/shows/Clip.plfc". An empty path gives an empty result, which makes writeToURL return without
// writing.
QString PLFileClip::clipFilePathForPath(const QString& path)
{
    if (path.isEmpty())
        return {};
    const QFileInfo info(path);
    QString name = info.fileName();
    // The chosen name is one component: separators and dot-only names never leave the folder.
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    name.remove(QChar(0));
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("Clip");
    return info.dir().filePath(name + QStringLiteral(".plfc"));
}

void PLFileClip::writeToURL(const QString& path)
{
    const QString target = clipFilePathForPath(path);
    if (target.isEmpty())
        return;
    PLError error;
    if (!PLPropertyList::writeFile(target, createSnapshot(), PLPropertyListFormat::XML, &error))
        PLLog("err: could not write clip file %s", PLLogBoundedPath(target).constData());
}

// ---------------------------------------------------------------------------------------------
// Answers derived from the media node

QString PLFileClip::fileName() const
{
    // The test is for null, so a name set to an empty string still hides the media's name.
    const QString own = PLFile::fileName();
    if (!own.isNull())
        return own;
    const PLFilePtr media = mediaFile();
    return media ? media->fileName() : QString();
}

// With the clip at 2, a node at -1 gives -1, and a node at 1 gives 2.
qint64 PLFileClip::sizingMode() const
{
    const PLFilePtr media = mediaFile();
    if (media && media->sizingMode() == -1)
        return -1;
    return PLFile::sizingMode();
}

qint64 PLFileClip::mediaFileType() const
{
    const PLFilePtr media = mediaFile();
    return media ? media->type() : 0;
}

QString PLFileClip::fileInfo() const
{
    const PLFilePtr media = mediaFile();
    return media ? media->fileInfo() : QStringLiteral("");
}

bool PLFileClip::showWarning() const
{
    const PLFilePtr media = mediaFile();
    return media && media->showWarning();
}

qint64 PLFileClip::displaySizeMode() const
{
    const PLFilePtr media = mediaFile();
    return media ? media->displaySizeMode() : 0;
}

QString PLFileClip::extendedFileDescription() const
{
    if (deleted())
        return {};
    const PLFilePtr media = mediaFile();
    return media ? media->extendedFileDescription() : PLFile::extendedFileDescription();
}

bool PLFileClip::canBePreloaded() const
{
    if (deleted())
        return false;
    const PLFilePtr media = mediaFile();
    return media && media->canBePreloaded();
}

QVariant PLFileClip::valueForKey(const QString& key)
{
    if (deleted() || key.isEmpty())
        return {};
    // Stored attributes come first, so one saved under a name such as "status" hides the built-in
    // answer below. The media is asked last.
    const QVariant own = attributes().lockObjectForKey(key);
    if (own.isValid())
        return own;
    if (key == QLatin1String("fileName"))
        return fileName();
    if (key == QLatin1String("mediaFilePath"))
        return mediaFilePath();
    if (key == QLatin1String("uniqueFileID"))
        return uniqueFileID();
    if (key == QLatin1String("status"))
        return status();
    const PLFilePtr media = mediaFile();
    return media ? media->valueForUndefinedKey(key) : QVariant();
}

QVariant PLFileClip::valueForUndefinedKey(const QString& key)
{
    if (deleted())
        return {};
    // Unlike valueForKey, this skips the built-in names and falls back to the media's metadata.
    const QVariant own = PLFile::attributeForKey(key);
    if (own.isValid())
        return own;
    const PLFilePtr media = mediaFile();
    return media ? media->metaDataForKey(key) : QVariant();
}

QVariant PLFileClip::attributeForKey(const QString& key)
{
    if (key.isNull())
        return {};
    return PLFile::attributeForKey(key);
}

// ---------------------------------------------------------------------------------------------
// As the media node's delegate

qint64 PLFileClip::statusForFile(PLFile* file)
{
    if (deleted())
        return statusIdle;
    // Window input is not asked to load; updateStatus reports it as loaded on its own.
    if (file && file->type() == typeWindowInput)
        return statusIdle;
    // The parent is itself one of the clip's delegates, so asking it in reply to its own question
    // would go round in a circle.
    if (const PLFilePtr up = parent(); up && up.get() == file)
        return statusIdle;
    qint64 answer = statusIdle;
    for (const PLFileDelegatePtr& delegate : liveDelegates()) {
        // A delegate's answer can lead to the clip being deleted, so this is checked before each
        // further call.
        if (deleted())
            return answer;
        const qint64 wanted = delegate->statusForFile(this);
        // Nothing ranks above cached, so the loop can stop. Answers of idle, loaded and idle give
        // loaded.
        if (wanted == statusCached)
            return statusCached;
        if (wanted == statusLoaded)
            answer = statusLoaded;
    }
    return answer;
}

void PLFileClip::fileDidLoad(PLFile* file)
{
    // A late report from a node that has since been replaced is ignored. The status is copied
    // directly, because updateStatus would send the node through its own update again.
    const PLFilePtr media = mediaFile();
    if (deleted() || !file || media.get() != file)
        return;
    setStatus(file->status());
    setDurationInSeconds(file->durationInSeconds());
    notifyDelegatesFileDidChange();
}

void PLFileClip::fileDidChange(PLFile* file)
{
    const PLFilePtr media = mediaFile();
    if (deleted() || !file || media.get() != file)
        return;
    const QString path = file->filePath();
    // A node without a path leaves the remembered one in place, so the clip can still find its
    // media later.
    if (!path.isNull())
        setMediaFilePath(path);
    setDurationInSeconds(file->durationInSeconds());
    updateStatus();
    notifyDelegatesFileDidChange();
}

void PLFileClip::fileIconDidChange(PLFile* file)
{
    const PLFilePtr media = mediaFile();
    if (!deleted() && file && media.get() == file)
        notifyDelegatesIconDidChange();
}

void PLFileClip::fileWillBeDeleted(PLFile* file)
{
    if (deleted() || !file)
        return;
    PLFilePtr dropped;   // released outside the lock
    {
        std::lock_guard guard(mediaLock_);
        // Checked and cleared under one lock, so a node attached in the meantime is not dropped by
        // mistake.
        if (mediaFile_.get() != file)
            return;
        dropped = std::move(mediaFile_);
    }
    // The pointer is empty now, so this looks up the remembered path and attaches whatever node
    // the manager has there.
    refreshMediaFilePtr();
}

// ---------------------------------------------------------------------------------------------
// Status and loading

void PLFileClip::updateStatus()
{
    if (deleted() || deletedByForce())
        return;
    const PLFilePtr media = mediaFile();
    if (!media) {
        // An empty slot has nothing to load and stays loaded; other clips without media leave the
        // decision to the base class.
        if (isEmptyFile())
            setStatus(statusLoaded);
        else
            PLFile::updateStatus();
        return;
    }
    // The node updates first, so the status copied next is current.
    media->updateStatus();
    qint64 s = media->status();
    // statusForFile answers idle for window input, so the node's own status would understate it.
    // Missing is still passed on.
    if (media->type() == typeWindowInput && s != statusMissing)
        s = statusLoaded;
    setStatus(s);
}

void PLFileClip::unload()
{
    // Only the clip goes idle here. The media pointer and the delegate registration stay, so it
    // can load again without a new lookup.
    PLFile::unload();
    setStatus(statusIdle);
}

void PLFileClip::threadedLoadMethod()
{
    PLFile::threadedLoadMethod();
    if (const PLFilePtr media = mediaFile())
        media->updateStatus();
}

QImage PLFileClip::copyLockRetainedIcon()
{
    if (deleted())
        return {};
    const PLFilePtr media = mediaFile();
    // A clip with its own icon, or one whose media is missing, does not ask the node. Otherwise
    // the media's icon is tried, with the base icon as the last resort.
    if ((media && status() == statusMissing) || hasIcon())
        return PLFile::copyLockRetainedIcon();
    if (media) {
        const QImage icon = media->copyLockRetainedIcon();
        if (!icon.isNull())
            return icon;
    }
    return PLFile::copyLockRetainedIcon();
}

void PLFileClip::prepareToBeDeleted()
{
    if (deleted())
        return;
    // setMediaFile refuses a deleted clip, so the node is released by hand below instead of
    // through setMediaFile(nullptr).
    PLFile::prepareToBeDeleted();
    PLFilePtr media;
    {
        std::lock_guard guard(mediaLock_);
        media = std::move(mediaFile_);
    }
    if (media) {
        // Media nobody else uses is purged at once, without probing its path first.
        media->removeDelegate(this, false);
        if (media->delegateCount() > 0)
            media->updateStatus();
        PLFileManager::defaultManager()->purgeFile(media);
    }
}

// Applies to live sources only. An "audioSource" already present is kept, and nothing is stored
// when there is no default value.
void PLFileClip::addDefaultAttributesForNewClip()
{
    const PLFilePtr media = mediaFile();
    if (!media || !isLiveSourceType(media->type()))
        return;
    if (attributes().lockObjectForKey(QStringLiteral("audioSource")).isValid())
        return;
    if (const auto value = MediaLibrarySeams::defaultAudioSourceValue())
        setAttribute(*value, QStringLiteral("audioSource"));
}

// Gives the clip an empty preset map where its media kind needs one. An image without it gets the
// QC key, a CI generator the CI key, and a movie neither; an existing map is not overwritten.
void PLFileClip::updateRequiredAttributes()
{
    const qint64 kind = mediaFileType();
    QString key;
    if (kind == typeQC || kind == typeImage || kind == typeText)
        key = QStringLiteral("kPLMediaPlayerQCLocalPresetItemAttribute");
    else if (kind == typeCIGenerator)
        key = QStringLiteral("kPLMediaPlayerCILocalPresetItemAttribute");
    if (!key.isEmpty() && !attributes().lockObjectForKey(key).isValid())
        setAttribute(QVariantMap(), key);
}

bool PLFileClip::initWithPath(const QString& path)
{
    setFilePath(path);
    // "/bin/Intro.plfc" gives the name "Intro". A null path leaves the name unset.
    if (!path.isNull())
        setFileName(PLLibraryPaths::deletingPathExtension(PLLibraryPaths::lastPathComponent(path)));
    return true;
}
