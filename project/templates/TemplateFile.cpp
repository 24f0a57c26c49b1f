/*
 * Turns template files and folders on disk into nodes, and reads and rewrites the description and
 * thumbnail kept inside a template file. `LoadTemplateTree` descends through the folders
 * recursively and lets the leaf class for the requested kind decide whether a file becomes a node.
 * A leaf reads its metadata on the first request and caches it. Saving reads the whole dictionary
 * again, changes the two metadata keys, writes the file and updates the cache after that has
 * succeeded.
 */
#include "project/templates/TemplateFile.h"

#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLLogBounded.h"
#include "platform/foundation/PLPropertyList.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace {

// These keys are part of the file format: with another spelling, the entries in existing files
// would no longer be found.
const QString kDescriptionKey = QStringLiteral("templateDescription");
const QString kThumbnailKey = QStringLiteral("templateThumbnail");
const QString kKindKey = QStringLiteral("kind");

// A dictionary read from the file, or nothing (with the reason).
std::optional<QVariantMap> readDictionary(const QString& path, QString* why)
{
    PLError error;
    const QVariant value = PLPropertyList::readFile(path, &error);
    if (!value.isValid()) {
        if (why)
            *why = error.localizedDescription();
        return std::nullopt;
    }
    // A property list may also have an array or a single value at its top; that is a failure here
    // too.
    if (value.typeId() != QMetaType::QVariantMap) {
        if (why)
            *why = QStringLiteral("not a dictionary");
        return std::nullopt;
    }
    return value.toMap();
}

// Loading stops this deep; a template tree has no business being deeper.
constexpr int kMaxDepth = 32;

// `ancestors` holds the real paths of the folders from the root down to this one, not of every
// folder seen. The result is null for whatever yields no template, and the caller leaves it out.
TemplateObject::Ptr load(const QString& path, TemplateLeafKind kind, QSet<QString>& ancestors, int depth)
{
    const QFileInfo info(path);
    // A link whose target is missing counts as not existing.
    if (!info.exists())
        return nullptr;
    const QUrl url = QUrl::fromLocalFile(QDir::cleanPath(path));
    if (info.isDir()) {
        // A linked folder that leads back to a folder being loaded would never end.
        const QString canonical = info.canonicalFilePath();
        // The root has depth 0, so folders down to depth 32 are loaded and one at depth 33 is
        // skipped.
        if (canonical.isEmpty() || ancestors.contains(canonical) || depth > kMaxDepth) {
            PLLog("\t\tskipping template folder %s (a link loop or too deep)", PLLogBoundedPath(path).constData());
            return nullptr;
        }
        ancestors.insert(canonical);
        auto dir = TemplateDir::create(url);
        const QFileInfoList entries =
            QDir(path).entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
        for (const QFileInfo& entry : entries) {
            if (entry.fileName().startsWith(QLatin1Char('.')))
                continue;
            if (TemplateObject::Ptr child = load(entry.filePath(), kind, ancestors, depth + 1))
                dir->mutableContents().append(child);
        }
        // Removed on the way out, so that a folder reached both directly and through a link beside
        // it is loaded in both places. Kept, it would make the second look like a loop.
        ancestors.remove(canonical);
        // Works from the bottom up: a folder that holds nothing but empty folders disappears as
        // well, and so can the root, for which the caller must be ready.
        if (dir->mutableContents().isEmpty())
            return nullptr;
        dir->sortChildren();
        return dir;
    }
    if (kind == TemplateLeafKind::Plugin)
        return PluginTemplateFile::create(url);
    return WorkspaceTemplateFile::create(url);
}

} // namespace

// ---- TemplateMetadataFile

QVariantMap TemplateMetadataFile::snapshot() const
{
    QString why;
    if (const auto dict = readDictionary(path(), &why))
        return *dict;
    // The caller gets an empty map and cannot tell it from an empty dictionary; the reason is
    // found in the log alone.
    PLLog("ERR: %s, URL is %s, err is %s", snapshotLogName(), PLLogBoundedPath(path()).constData(),
          PLLogBounded(why).constData());
    return {};
}

void TemplateMetadataFile::loadMetadata()
{
    if (metadataLoaded_)
        return;
    // Set before the reading, so a file that cannot be read is not tried and logged again at every
    // request; the values just stay empty.
    metadataLoaded_ = true;
    const QVariantMap snap = snapshot();
    const QVariant d = snap.value(kDescriptionKey);
    // Checked by type, because `toString` would also turn a number into text.
    if (d.typeId() == QMetaType::QString)
        description_ = d.toString();
    const QVariant t = snap.value(kThumbnailKey);
    if (t.typeId() == QMetaType::QByteArray)
        thumbnail_ = QImage::fromData(t.toByteArray());
}

QString TemplateMetadataFile::templateDescription()
{
    loadMetadata();
    return description_;
}

QImage TemplateMetadataFile::templateThumbnail()
{
    loadMetadata();
    return thumbnail_;
}

bool TemplateMetadataFile::saveTemplateDescription(const QString& description, const QByteArray& thumbnailData,
                                                   PLError* error)
{
    if (path().isEmpty()) {
        if (error)
            *error = PLError(QStringLiteral("NSCocoaErrorDomain"), 4, QStringLiteral("The file doesn't exist."));
        return false;
    }
    QString why;
    // The whole dictionary is read, so that the keys this class does not know go back into the
    // file unchanged.
    std::optional<QVariantMap> dict = readDictionary(path(), &why);
    if (!dict) {
        if (error)
            *error = PLError(QStringLiteral("NSCocoaErrorDomain"), 256,
                             QStringLiteral("The template “%1” couldn’t be read (%2).").arg(name(), why));
        return false;
    }
    // An empty value removes the key instead of storing an empty string.
    if (description.isEmpty())
        dict->remove(kDescriptionKey);
    else
        dict->insert(kDescriptionKey, description);
    if (thumbnailData.isEmpty())
        dict->remove(kThumbnailKey);
    else
        dict->insert(kThumbnailKey, thumbnailData);
    if (!PLPropertyList::writeFile(path(), *dict, PLPropertyListFormat::XML, error))
        return false;
    // Reached after a successful write, so the cache never shows values that the file did not
    // take. Setting `metadataLoaded_` spares the next getter from reading the file again.
    description_ = description;
    thumbnail_ = thumbnailData.isEmpty() ? QImage() : QImage::fromData(thumbnailData);
    metadataLoaded_ = true;
    return true;
}

// ---- PluginTemplateFile

PluginTemplateFile::PluginTemplateFile(const QUrl& url, const QString& name, const QString& pluginClassName)
    : TemplateMetadataFile(url, name), pluginClassName_(pluginClassName)
{
}

std::shared_ptr<PluginTemplateFile> PluginTemplateFile::create(const QUrl& url)
{
    if (!url.isLocalFile())
        return nullptr;
    // No reason is asked for and nothing is logged: a file of another sort in the folder is simply
    // no template.
    const std::optional<QVariantMap> dict = readDictionary(QDir::cleanPath(url.toLocalFile()), nullptr);
    if (!dict)
        return nullptr;
    const QVariant kind = dict->value(kKindKey);
    if (kind.typeId() != QMetaType::QString)
        return nullptr;
    // Made just for its name, so that a leaf is named by the same rule as other nodes.
    const TemplateObject probe(url);
    return std::make_shared<PluginTemplateFile>(url, probe.name(), kind.toString());
}

TemplateObject::Ptr PluginTemplateFile::createDeepMutableCopy() const
{
    // The cached metadata is not carried over; the copy reads the file itself when first asked.
    return std::make_shared<PluginTemplateFile>(url(), name(), pluginClassName_);
}

TemplateObject::Ptr PluginTemplateFile::createFilteredCopyForPluginClassName(const QString& className) const
{
    // An empty class name matches every plugin template.
    if (className.isEmpty() || className == pluginClassName_)
        return createDeepMutableCopy();
    return nullptr;
}

bool PluginTemplateFile::isEqual(const TemplateObject* other) const
{
    // The plugin class is not compared here; `sameNodes` in TemplateManager.cpp does that on top.
    return TemplateFile::isEqual(other) && other->isPluginTemplateFile();
}

QString PluginTemplateFile::description() const
{
    return QStringLiteral("<PluginTemplateFILE %1/%2>").arg(name()).arg(quintptr(this), 0, 16);
}

// ---- WorkspaceTemplateFile

std::shared_ptr<WorkspaceTemplateFile> WorkspaceTemplateFile::create(const QUrl& url)
{
    if (url.isEmpty())
        return nullptr;
    auto file = std::make_shared<WorkspaceTemplateFile>(url);
    (void)file->snapshot();   // logs a file that cannot be read, once
    return file;
}

void WorkspaceTemplateFile::preserveExistingMetadataAtPath(const QString& path, QVariantMap& dict)
{
    if (path.isEmpty())
        return;
    const std::optional<QVariantMap> old = readDictionary(path, nullptr);
    if (!old)
        return;
    const QVariant d = old->value(kDescriptionKey);
    // A usable old value replaces one already in `dict`; a missing one, or one of the wrong type,
    // leaves `dict` as it is.
    if (d.typeId() == QMetaType::QString)
        dict.insert(kDescriptionKey, d);
    const QVariant t = old->value(kThumbnailKey);
    if (t.typeId() == QMetaType::QByteArray)
        dict.insert(kThumbnailKey, t);
}

TemplateObject::Ptr WorkspaceTemplateFile::createDeepMutableCopy() const
{
    return std::make_shared<WorkspaceTemplateFile>(url(), name());
}

bool WorkspaceTemplateFile::isEqual(const TemplateObject* other) const
{
    return TemplateFile::isEqual(other) && other->isWorkspaceTemplateFile();
}

QString WorkspaceTemplateFile::description() const
{
    return QStringLiteral("<WorkspaceTemplateFILE %1/%2>").arg(name()).arg(quintptr(this), 0, 16);
}

// ---- loading

TemplateObject::Ptr LoadTemplateTree(const QUrl& url, TemplateLeafKind kind)
{
    if (!url.isLocalFile())
        return nullptr;
    // Starts empty for each load, so separate loads share nothing.
    QSet<QString> ancestors;
    return load(QDir::cleanPath(url.toLocalFile()), kind, ancestors, 0);
}
