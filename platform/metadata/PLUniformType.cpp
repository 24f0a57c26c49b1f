/*
 * Answers type questions from two stores: a fixed table read without a lock, and a second store
 * under one mutex that fills with types made from the MIME database. A name, MIME type or file is
 * looked up in the table first; what the table lacks goes to the database, and the answer is
 * registered as a dynamic identifier together with its parent. Type trees and the describing calls
 * then read either store through infoFor. The mutex is not recursive, and infoFor and
 * registerDynamic take it themselves, so a caller must have let it go before calling them.
 */
#include "platform/metadata/PLUniformType.h"

#include "platform/files/PLNativeFileName.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QSet>

#include <mutex>
#include <optional>
#include <sys/stat.h>

namespace {

// Plain C strings keep the table constexpr; Table turns each row into a TypeInfo on first use.
struct TypeRow {
    const char* identifier;
    // Direct parents only: typeTree follows them upwards, so a row need not repeat its
    // grandparents.
    const char* parents;      // space-separated
    // In lower case, because extensions are lowered before they are looked up.
    const char* extensions;   // space-separated, preferred first
    const char* mimeTypes;    // space-separated, preferred first
    const char* description;
};

// The types the media library, its queries and its exclusions name. Conformance follows the
// common type hierarchy, so that "public.image" holds every still-image type.
constexpr TypeRow kTypes[] = {
    {"public.item", "", "", "", "Item"},
    {"public.content", "", "", "", "Content"},
    {"public.data", "public.item", "", "application/octet-stream", "Data"},
    {"public.directory", "public.item", "", "", "Directory"},
    {"public.folder", "public.directory", "", "inode/directory", "Folder"},
    {"public.volume", "public.folder", "", "", "Volume"},
    {"public.symlink", "public.item", "", "inode/symlink", "Alias"},
    {"public.executable", "public.item", "", "", "Executable"},
    {"com.apple.application", "public.executable", "", "", "Application"},
    {"com.apple.bundle", "public.directory", "", "", "Bundle"},
    {"com.apple.package", "public.directory", "", "", "Package"},
    {"com.apple.application-bundle", "com.apple.application com.apple.bundle com.apple.package", "app", "", "Application"},
    {"public.archive", "public.data", "", "", "Archive"},
    {"com.pkware.zip-archive", "public.archive", "zip", "application/zip", "ZIP archive"},
    {"public.composite-content", "public.content", "", "", "Composite content"},

    {"public.text", "public.data public.content", "", "", "Text"},
    {"public.plain-text", "public.text", "txt text", "text/plain", "Plain Text Document"},
    {"public.utf8-plain-text", "public.plain-text", "", "", "Unicode text"},
    {"public.rtf", "public.text", "rtf", "text/rtf application/rtf", "Rich Text Document"},
    {"public.html", "public.text", "html htm", "text/html", "HTML document"},
    {"public.xml", "public.text", "xml", "application/xml text/xml", "XML document"},
    {"public.json", "public.text", "json", "application/json", "JSON document"},
    {"public.delimited-values-text", "public.text", "", "", "Delimited text"},
    {"public.comma-separated-values-text", "public.delimited-values-text", "csv", "text/csv", "Comma-separated values"},
    {"public.source-code", "public.plain-text", "", "", "Source code"},
    {"public.script", "public.source-code", "", "", "Script"},
    {"public.shell-script", "public.script", "sh", "application/x-shellscript", "Shell script"},
    {"public.python-script", "public.script", "py", "text/x-python", "Python script"},
    {"public.vcard", "public.text", "vcf vcard", "text/vcard text/x-vcard", "vCard"},
    {"com.apple.mail.emlx", "public.data", "emlx", "", "Mail message"},
    {"com.apple.property-list", "public.data", "plist", "application/x-plist", "Property List"},

    {"public.image", "public.data public.content", "", "", "Image"},
    {"public.png", "public.image", "png", "image/png", "PNG image"},
    {"public.jpeg", "public.image", "jpg jpeg jpe", "image/jpeg", "JPEG image"},
    {"public.tiff", "public.image", "tiff tif", "image/tiff", "TIFF image"},
    {"com.compuserve.gif", "public.image", "gif", "image/gif", "GIF image"},
    {"com.microsoft.bmp", "public.image", "bmp", "image/bmp image/x-bmp", "Windows bitmap image"},
    {"com.microsoft.ico", "public.image", "ico", "image/vnd.microsoft.icon image/x-icon", "Windows icon image"},
    {"org.webmproject.webp", "public.image", "webp", "image/webp", "WebP image"},
    {"public.heif-standard", "public.image", "", "", "HEIF image"},
    {"public.heic", "public.heif-standard", "heic", "image/heic", "HEIC image"},
    {"public.heif", "public.heif-standard", "heif", "image/heif", "HEIF image"},
    {"com.adobe.photoshop-image", "public.image", "psd", "image/vnd.adobe.photoshop image/x-psd", "Adobe Photoshop image"},
    {"com.truevision.tga-image", "public.image", "tga", "image/x-tga", "TGA image"},
    {"public.svg-image", "public.image", "svg", "image/svg+xml", "SVG image"},
    {"com.ilm.openexr-image", "public.image", "exr", "image/x-exr", "OpenEXR image"},
    {"public.radiance", "public.image", "hdr", "image/vnd.radiance", "Radiance HDR image"},

    {"public.audiovisual-content", "public.data public.content", "", "", "Audiovisual content"},
    {"public.movie", "public.audiovisual-content", "", "", "Movie"},
    {"public.video", "public.movie", "", "", "Video"},
    {"public.audio", "public.audiovisual-content", "", "", "Audio"},
    {"com.apple.quicktime-movie", "public.movie", "mov qt", "video/quicktime", "QuickTime movie"},
    {"public.mpeg-4", "public.movie", "mp4 mpg4", "video/mp4 application/mp4", "MPEG-4 movie"},
    {"com.apple.m4v-video", "public.mpeg-4", "m4v", "video/x-m4v", "MPEG-4 video"},
    {"com.apple.protected-mpeg-4-video", "com.apple.m4v-video", "", "", "Protected MPEG-4 video"},
    {"public.avi", "public.movie", "avi vfw", "video/x-msvideo video/avi", "AVI movie"},
    {"public.mpeg", "public.movie", "mpg mpeg m2v mpe", "video/mpeg", "MPEG movie"},
    {"public.mpeg-2-transport-stream", "public.movie", "ts mts m2ts", "video/mp2t", "MPEG-2 transport stream"},
    {"org.matroska.mkv", "public.movie", "mkv", "video/x-matroska", "Matroska video"},
    {"org.webmproject.webm", "public.movie", "webm", "video/webm", "WebM video"},
    {"public.3gpp", "public.movie", "3gp 3gpp", "video/3gpp", "3GPP movie"},
    {"com.microsoft.windows-media-wmv", "public.movie", "wmv", "video/x-ms-wmv", "Windows Media video"},
    {"com.adobe.flash.video", "public.movie", "flv", "video/x-flv", "Flash video"},
    {"public.mp3", "public.audio", "mp3", "audio/mpeg", "MP3 audio"},
    {"public.mpeg-4-audio", "public.mpeg-4 public.audio", "m4a", "audio/mp4 audio/x-m4a", "MPEG-4 audio"},
    {"public.aifc-audio", "public.audio", "aifc aiffc", "audio/x-aifc", "AIFF-C audio"},
    {"public.aiff-audio", "public.aifc-audio", "aiff aif", "audio/x-aiff audio/aiff", "AIFF audio"},
    {"com.microsoft.waveform-audio", "public.audio", "wav wave", "audio/wav audio/x-wav audio/vnd.wave", "Waveform audio"},
    {"org.xiph.flac", "public.audio", "flac", "audio/flac audio/x-flac", "FLAC audio"},
    {"org.xiph.ogg-audio", "public.audio", "ogg oga", "audio/ogg audio/x-vorbis+ogg", "Ogg audio"},
    {"com.apple.coreaudio-format", "public.audio", "caf", "audio/x-caf", "Core Audio format"},

    {"com.adobe.pdf", "public.data public.composite-content", "pdf", "application/pdf", "PDF document"},
    {"com.apple.quartz-composer-composition", "public.data", "qtz", "", "Quartz Composer Composition"},
    {"org.khronos.glsl.fragment-shader", "public.source-code", "fs frag", "", "OpenGL Shading Language Fragment Shader"},
    {"org.khronos.glsl.vertex-shader", "public.source-code", "vs vert", "", "OpenGL Shading Language Vertex Shader"},
    {"com.derivative.tox", "public.data", "tox", "", "TouchDesigner Component File"},
    {"org.vuo.composition", "public.data", "vuo", "", "Vuo Composition"},
    {"com.apple.finder.smart-folder", "com.apple.property-list", "savedsearch", "", "Saved Search Query"},
    {"com.palund.mirx-clipfile", "com.apple.property-list", "plfc", "", "Mirx Clip"},
    {"com.palund.mirx-filecollection", "com.apple.property-list", "fcol", "", "Mirx Collection"},
    {"com.palund.mirx-mediapage", "com.apple.property-list", "plpg", "", "Mirx Page"},
};

// A TypeRow taken apart, and also the form of a dynamic type. The order within each list is kept,
// so the first extension or MIME type is the preferred one.
struct TypeInfo {
    QStringList parents;
    QStringList extensions;
    QStringList mimeTypes;
    QString description;
};

// "txt text" gives two words and "" gives an empty list, not a list with one empty word, so a row
// without parents really ends a tree.
QStringList words(const char* text)
{
    return QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// The fixed table, built once; read without a lock afterwards.
struct Table {
    QHash<QString, TypeInfo> types;
    // Keys are single extensions in lower case without the dot; the value is the identifier of the
    // row.
    QHash<QString, QString> typeForExtension;
    QHash<QString, QString> typeForMime;

    Table()
    {
        // The order of the rows matters: insert replaces, so an extension or MIME type named by
        // two rows would belong to the later one.
        for (const TypeRow& r : kTypes) {
            TypeInfo info{words(r.parents), words(r.extensions), words(r.mimeTypes), QString::fromUtf8(r.description)};
            const QString id = QString::fromLatin1(r.identifier);
            for (const QString& e : info.extensions)
                typeForExtension.insert(e, id);
            // A MIME type names its most specific row: rows are listed from general to specific.
            for (const QString& m : info.mimeTypes)
                typeForMime.insert(m, id);
            types.insert(id, info);
        }
    }
};

// The first caller builds the table; C++ makes other threads wait for that. It is const from then
// on, so references and iterators into it stay valid without a lock.
const Table& table()
{
    static const Table t;
    return t;
}

// Types made from the MIME database, and the trees asked for so far.
struct Dynamic {
    // Guards the three hashes below. Hold it for a single look-up or insert only, not while asking
    // the MIME database or calling infoFor or registerDynamic.
    std::mutex lock;
    QHash<QString, TypeInfo> types;
    // Finished typeTree results by identifier. The parents of a registered type do not change, so
    // an entry does not go stale.
    QHash<QString, QStringList> trees;
    // Extensions the table does not name, as the MIME database typed them: a crawl asks for the
    // same few thousands of times, and each ask matches every glob of the database.
    QHash<QString, QString> byExtension;
};

Dynamic& dynamic()
{
    static Dynamic d;
    return d;
}

QMimeDatabase& mimeDatabase()
{
    static QMimeDatabase db;   // thread-safe
    return db;
}

// Looks in the table before the dynamic types, so the common case takes no lock. Empty when
// neither has the type.
std::optional<TypeInfo> infoFor(const QString& type)
{
    const Table& t = table();
    const auto it = t.types.constFind(type);
    if (it != t.types.constEnd())
        return *it;
    // The result is a copy: once the lock is released another thread may insert and move the
    // entries of the hash, which would leave a reference dangling.
    Dynamic& d = dynamic();
    std::lock_guard g(d.lock);
    const auto dit = d.types.constFind(type);
    if (dit != d.types.constEnd())
        return *dit;
    return std::nullopt;
}

// The nearest type of the table for a MIME type the table does not name: its ancestors first,
// then its media class.
QString generalTypeForMime(const QMimeType& mime)
{
    const Table& t = table();
    // public.data is passed over because application/octet-stream is an ancestor of nearly
    // everything. Accepting it would end the search before the media class is tried: a video/ type
    // with no nearer ancestor in the table has to become public.movie, not plain data.
    for (const QString& a : mime.allAncestors()) {
        const auto it = t.typeForMime.constFind(a);
        if (it != t.typeForMime.constEnd() && *it != QLatin1String("public.data"))
            return *it;
    }
    const QString name = mime.name();
    if (name.startsWith(QLatin1String("video/")))
        return QStringLiteral("public.movie");
    if (name.startsWith(QLatin1String("audio/")))
        return QStringLiteral("public.audio");
    if (name.startsWith(QLatin1String("image/")))
        return QStringLiteral("public.image");
    if (name.startsWith(QLatin1String("text/")))
        return QStringLiteral("public.plain-text");
    // Each way out of this function names a row of the table, so a dynamic type hangs under a
    // complete tree.
    return QStringLiteral("public.data");
}

// The first registration of an identifier stays; a second thread that made the same type meanwhile
// changes nothing. Takes the lock itself.
QString registerDynamic(const QString& id, const TypeInfo& info)
{
    Dynamic& d = dynamic();
    std::lock_guard g(d.lock);
    if (!d.types.contains(id))
        d.types.insert(id, info);
    return id;
}

// Turns the database's answer into an identifier: the row with that MIME name, else the row with
// one of its aliases, else a new dynamic type.
QString typeForMime(const QMimeType& mime)
{
    // Null means "no real answer", which also covers the database's default type. typeForFile
    // relies on this to go on to its own fallback.
    if (!mime.isValid() || mime.isDefault())
        return {};
    const Table& t = table();
    const auto it = t.typeForMime.constFind(mime.name());
    if (it != t.typeForMime.constEnd())
        return *it;
    // The database may use another name than the table for the same format; without the aliases
    // such a format would get a dynamic type beside its own row.
    for (const QString& alias : mime.aliases()) {
        const auto a = t.typeForMime.constFind(alias);
        if (a != t.typeForMime.constEnd())
            return *a;
    }
    // A type named video/x-foo becomes "dyn.mime.video.x-foo". The slash is replaced so that the
    // identifier is dotted like the others.
    QString id = QStringLiteral("dyn.mime.") + mime.name();
    id.replace(QLatin1Char('/'), QLatin1Char('.'));
    return registerDynamic(id, TypeInfo{{generalTypeForMime(mime)}, mime.suffixes(), {mime.name()}, mime.comment()});
}

// Lower-case text after the last dot of the last path component: "/m/a.tar.gz" gives "gz".
QString extensionOf(const QString& path)
{
    // Both are -1 when absent. In "/m/.hidden" slash is 2 and dot is 3, so the test 3 <= 3 finds
    // no extension; in "/m/a.png" dot is 4 and "png" is returned. A dot in a folder's name lies
    // before the slash and fails the same test.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // "name." and dot-files (".profile") have no extension.
    if (dot <= slash + 1 || dot == path.size() - 1)
        return {};
    return path.mid(dot + 1).toLower();
}

} // namespace

// Tries the table, then the remembered answers, then the MIME database, from cheapest to dearest.
QString PLUniformType::typeForExtension(const QString& extension)
{
    if (extension.isEmpty())
        return {};
    const QString ext = extension.toLower();
    const Table& t = table();
    const auto it = t.typeForExtension.constFind(ext);
    if (it != t.typeForExtension.constEnd())
        return *it;
    Dynamic& d = dynamic();
    {
        // Held for the look-up alone. Two threads may both miss and both ask the database; they
        // reach the same identifier, so the second insert does no harm.
        std::lock_guard g(d.lock);
        const auto known = d.byExtension.constFind(ext);
        if (known != d.byExtension.constEnd())
            return *known;
    }
    // The database matches file names, not bare extensions, so a made-up base name is put in
    // front. No such file has to exist.
    const QList<QMimeType> mimes = mimeDatabase().mimeTypesForFileName(QStringLiteral("x.") + ext);
    // An extension nobody declares: a data type of its own, like any other unknown file.
    const QString type = !mimes.isEmpty() ? typeForMime(mimes.first())
                                          : registerDynamic(QStringLiteral("dyn.ext.") + ext,
                                                            TypeInfo{{QStringLiteral("public.data")}, {ext}, {}, {}});
    std::lock_guard g(d.lock);
    // Only the remembered answers are dropped. The types themselves stay registered, so
    // identifiers already handed out keep their trees, and a later ask merely repeats the database
    // search.
    if (d.byExtension.size() >= 4096)
        d.byExtension.clear();   // bounded: names of any length may come in
    d.byExtension.insert(ext, type);
    return type;
}

// The caller's word decides about folders: with isDirectory set, "Foo.app" is public.folder and
// its extension is not looked at. A name without an extension gives null.
QString PLUniformType::typeForPath(const QString& path, bool isDirectory)
{
    if (path.isEmpty())
        return {};
    if (isDirectory)
        return QStringLiteral("public.folder");
    return typeForExtension(extensionOf(path));
}

QString PLUniformType::typeForMimeType(const QString& mimeType)
{
    if (mimeType.isEmpty())
        return {};
    // The table has to come first here: application/octet-stream is the row public.data, while
    // typeForMime would answer null for it as the default type.
    const auto it = table().typeForMime.constFind(mimeType);
    if (it != table().typeForMime.constEnd())
        return *it;
    // A name the database does not have gives an invalid QMimeType, and so null.
    return typeForMime(mimeDatabase().mimeTypeForName(mimeType));
}

// Goes from cheap to dear: stat, the table by extension, the database, and last a general
// fallback. Once stat has succeeded, a file the database cannot place still ends in the fallback.
QString PLUniformType::typeForFile(const QString& path)
{
    if (path.isEmpty())
        return {};
    struct stat st {};
    // stat follows symbolic links, so a link to a folder counts as a folder and a link to nothing
    // gives null.
    if (::stat(PLNativeFileName::encode(path).constData(), &st) != 0)
        return {};
    if (S_ISDIR(st.st_mode))
        return QStringLiteral("public.folder");
    // An extension of the table settles the type without opening the file, so a text file named
    // "a.png" is public.png.
    const QString ext = extensionOf(path);
    if (!ext.isEmpty()) {
        const auto it = table().typeForExtension.constFind(ext);
        if (it != table().typeForExtension.constEnd())
            return *it;
    }
    QMimeType mime;
    if (!ext.isEmpty()) {
        // Reached only for extensions the table lacks. MatchDefault lets the database use the
        // contents as well as the name.
        mime = mimeDatabase().mimeTypeForFile(QFileInfo(path), QMimeDatabase::MatchDefault);
    } else if (S_ISREG(st.st_mode)) {
        // No extension: the first bytes decide (read through the real name; matching the name
        // against every glob of the database as well would cost more than reading them).
        QFile file;
        // Only regular files are opened, since reading a pipe or a device could block. Anything
        // else, or a file that does not open, leaves mime invalid and falls through to
        // public.data.
        if (PLNativeFileName::openForReading(file, path))
            mime = mimeDatabase().mimeTypeForData(&file);
    }
    const QString fromMime = typeForMime(mime);
    if (!fromMime.isEmpty())
        return fromMime;
    return ext.isEmpty() ? QStringLiteral("public.data") : typeForExtension(ext);
}

QStringList PLUniformType::supertypes(const QString& type)
{
    // typeTree puts the type itself first, so dropping one entry leaves the supertypes. The tree
    // is empty only for an empty type, and removeFirst needs an element.
    QStringList tree = typeTree(type);
    if (!tree.isEmpty())
        tree.removeFirst();
    return tree;
}

// For public.mpeg-4-audio the walk yields itself, public.mpeg-4, public.audio, public.movie,
// public.audiovisual-content, public.data, public.content and public.item.
// public.audiovisual-content is reached through both audio and movie but listed once.
QStringList PLUniformType::typeTree(const QString& type)
{
    if (type.isEmpty())
        return {};
    Dynamic& d = dynamic();
    {
        std::lock_guard g(d.lock);
        const auto it = d.trees.constFind(type);
        if (it != d.trees.constEnd())
            return *it;
    }
    // Breadth first, so that nearer types come first.
    QStringList tree{type};
    // Keeps a type with two paths to it from being listed twice, and would also end the walk if
    // parents formed a circle.
    QSet<QString> seen{type};
    // The list is the queue as well: parents are appended while it is walked, so the size is read
    // anew on each round.
    for (qsizetype i = 0; i < tree.size(); ++i) {
        const std::optional<TypeInfo> info = infoFor(tree.at(i));
        if (!info)
            continue;
        for (const QString& p : info->parents)
            if (!seen.contains(p)) {
                seen.insert(p);
                tree.append(p);
            }
    }
    // The same identifier may be registered later, as "dyn.ext.zqxw" is once that extension is
    // asked for. A remembered one-entry tree would then hide its parents for good.
    if (!infoFor(type))
        return tree;   // unknown: the identifier alone, not remembered
    std::lock_guard g(d.lock);
    d.trees.insert(type, tree);
    return tree;
}

// A type conforms to itself, even an unknown one, because its tree starts with it. An empty string
// on either side conforms to nothing.
bool PLUniformType::conformsTo(const QString& type, const QString& to)
{
    return !type.isEmpty() && !to.isEmpty() && typeTree(type).contains(to);
}

// A null result does not prove a type unknown: a "dyn.ext." type is registered without a
// description.
QString PLUniformType::descriptionForType(const QString& type)
{
    const std::optional<TypeInfo> info = infoFor(type);
    return info ? info->description : QString();
}

// Extensions of subtypes are not gathered: public.image itself has none, though public.png and
// others below it do.
QStringList PLUniformType::extensionsForType(const QString& type)
{
    const std::optional<TypeInfo> info = infoFor(type);
    return info ? info->extensions : QStringList();
}

// Null for an unknown type and also for a known one without a MIME type, such as public.image.
QString PLUniformType::preferredMimeTypeForType(const QString& type)
{
    const std::optional<TypeInfo> info = infoFor(type);
    return info && !info->mimeTypes.isEmpty() ? info->mimeTypes.first() : QString();
}

// The answer can change from false to true during a run, when a look-up registers the dynamic
// type.
bool PLUniformType::isKnownType(const QString& type)
{
    return infoFor(type).has_value();
}
