/*
 * Finds composition files in the plugins folders and answers look-ups by shown name. rescan()
 * reads the disk into local lists first and takes the lock only to store and log them, so look-ups
 * do not wait for the folder scan. names() returns a copy, which stays valid through a later
 * rescan.
 */
#include "plugins/core/models/PluginFileLists.h"

#include "libs/tdkit/PLTDCache.h"
#include "platform/foundation/PLLog.h"

#include <QDir>
#include <QFileInfo>

QString NamedURL::description() const
{
    return QStringLiteral("<NamedURL %1/%2>").arg(name_, url_.toLocalFile());
}

QString PluginFileLists::pluginClassForKind(Kind kind)
{
    // Indexed by Kind, so the order must follow the enum: QC, Vuo, TD.
    static const char* const kClasses[] = {"PLQCPlugin", "PLVuoPlugin", "PLTDPlugin"};
    return QString::fromLatin1(kClasses[kind]);
}

QString PluginFileLists::fileNameWithoutExtension(const QString& path)
{
    const QFileInfo info(path);
    const QString file = info.fileName();
    const QString suffix = info.suffix();
    // The extra 1 removes the dot: "Glow.qtz" has 8 characters, less 3 and 1 leaves "Glow". Only
    // the last suffix goes, so "a.b.qtz" gives "a.b".
    return suffix.isEmpty() ? file : file.left(file.size() - suffix.size() - 1);
}

QList<NamedURL> PluginFileLists::scan(Kind kind, const QStringList& folders)
{
    QList<NamedURL> found;
    for (const QString& folder : folders) {
        const QDir dir(folder);
        // Subfolders are not searched, but a directory whose own name has the right suffix counts
        // as an entry. Files of the same name in two folders are both kept, and pathForName() then
        // answers the one from the earlier folder.
        const QStringList entries = dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
        for (const QString& entry : entries) {
            const QString path = dir.filePath(entry);
            const QString suffix = QFileInfo(path).suffix().toLower();
            if (kind == QCKind) {
                if (suffix != QLatin1String("qtz") || path.lastIndexOf(QLatin1String("~.qtz")) >= 0)
                    continue;
                // QC files are shown without their extension while the other kinds keep theirs:
                // "Glow.qtz" is listed as "Glow", "Glow.vuo" in full. Look-ups must use the same
                // form.
                found.append(NamedURL(fileNameWithoutExtension(path), QUrl::fromLocalFile(path)));
            } else if (kind == VuoKind) {
                if (suffix != QLatin1String("vuo"))
                    continue;
                found.append(NamedURL(entry, QUrl::fromLocalFile(path)));
            } else {
                if (suffix != QLatin1String("tox"))
                    continue;
                // A .tox file is listed only if the cache returns an object for it; without a
                // primary cache the TD list stays empty.
                const auto cache = PLTDCache::primary();
                if (!cache || !cache->getCachedObjectAtURL(path))
                    continue;
                found.append(NamedURL(entry, QUrl::fromLocalFile(path)));
            }
        }
    }
    return found;
}

void PluginFileLists::rescan(const QStringList& folders)
{
    QList<NamedURL> lists[kKindCount];
    for (Kind kind : {QCKind, VuoKind, TDKind})
        lists[kind] = scan(kind, folders);
    const char* const logs[] = {"\t\tQC plugins are %s", "\t\tvuo plugins are %s", "\t\tTD plugins are %s"};
    std::lock_guard lock(lock_);
    for (Kind kind : {QCKind, VuoKind, TDKind}) {
        lists_[kind] = lists[kind];
        QStringList d;
        for (const NamedURL& n : lists[kind])
            d.append(n.description());
        PLLog(logs[kind], qPrintable(QLatin1Char('(') + d.join(QStringLiteral(", ")) + QLatin1Char(')')));
    }
}

QList<NamedURL> PluginFileLists::names(Kind kind) const
{
    std::lock_guard lock(lock_);
    return lists_[kind];
}

QString PluginFileLists::pathForName(Kind kind, const QString& name) const
{
    std::lock_guard lock(lock_);
    // An accented letter may be stored as one character or as a letter plus a mark. Decomposing
    // both sides makes the two spellings equal.
    const QString wanted = name.normalized(QString::NormalizationForm_D);
    QString canonical;
    for (const NamedURL& entry : lists_[kind]) {
        if (entry.name() == name)
            return entry.url().toLocalFile();
        // Remembered rather than returned, since a later entry may still match exactly; the
        // isNull() test keeps the first of several.
        if (canonical.isNull() && entry.name().normalized(QString::NormalizationForm_D) == wanted)
            canonical = entry.url().toLocalFile();
    }
    return canonical;
}
