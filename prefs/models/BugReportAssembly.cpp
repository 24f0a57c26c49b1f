/*
 * Puts a bug report together, then delivers it or keeps it on disk. ticketDocument makes the JSON,
 * crashReports and lastConsoleLogs choose files, and systemDescription tells of the machine.
 * sendOrKeep hands the ticket, files and description to the upload, or to saveReport when there is
 * no endpoint or the upload fails. saveReport fills a private staging folder and renames it at the
 * end, so a report appears under its final name in one step. Failures come back as empty or false
 * values, many of them logged on the way.
 */
#include "prefs/models/BugReportAssembly.h"

#include "platform/foundation/PLLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QScreen>
#include <QSysInfo>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
#include <zlib.h>

namespace BugReportAssembly {

// Version "6.0" and description "it froze" give "6.0.  it froze". Both values go into one arg
// call, so a "%1" typed in the description stays as it is.
QString reportText(const QString& version, const QString& description)
{
    return QStringLiteral("%1.  %2").arg(version, description);
}

// Returns compact JSON, or nullopt with the reason in *error; error may be null. The user's
// address goes in twice, as "to" and as "email".
std::optional<QByteArray> ticketDocument(const QString& email, const QString& body, QString* error,
                                         const QString& subject)
{
    // Lone surrogates cannot travel as UTF-8: refused rather than sent mangled.
    for (const QString* s : {&email, &body, &subject}) {
        // A high surrogate such as 0xD83D without its low half fails here; a complete pair passes.
        if (!s->isValidUtf16()) {
            if (error)
                *error = QStringLiteral("the text holds characters that cannot be written as JSON");
            return std::nullopt;
        }
    }
    QJsonObject doc;
    doc.insert(QStringLiteral("to"), email);
    doc.insert(QStringLiteral("email"), email);
    doc.insert(QStringLiteral("subject"), subject);
    doc.insert(QStringLiteral("body"), body);
    return QJsonDocument(doc).toJson(QJsonDocument::Compact);
}

// Returns an empty array on failure. Empty input is no failure: it gives a short but valid gzip
// stream.
QByteArray gzip(const QByteArray& data)
{
    z_stream z{};
    // 15 is zlib's largest window and the added 16 asks for a gzip header and trailer in place of
    // the zlib ones.
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    QByteArray out;
    // deflateBound gives the most the output can take, so a single deflate call with Z_FINISH has
    // room to end the stream and no loop is needed.
    out.resize(static_cast<qsizetype>(deflateBound(&z, static_cast<uLong>(data.size()))));
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&z, Z_FINISH);
    const uLong written = z.total_out;
    // Runs before rc is looked at, so the stream's memory is freed on failure as well.
    deflateEnd(&z);
    if (rc != Z_STREAM_END)
        return {};
    out.truncate(static_cast<qsizetype>(written));
    return out;
}

// Returns the path written, or an empty string on failure. The bytes are stored as given; nothing
// is compressed here.
QString writeProjectArchive(const QByteArray& compressed, const QString& folder, const QString& name)
{
    QString stem = name;
    // A slash would point into another folder, so a project named "a/b" is saved as
    // "a_b.mirx6.zip".
    stem.replace(QLatin1Char('/'), QLatin1Char('_'));
    stem.remove(QChar(0));
    if (stem.isEmpty() || stem == QLatin1String(".") || stem == QLatin1String(".."))
        stem = QStringLiteral("project");
    const QString path = QDir(folder).filePath(stem + QStringLiteral(".mirx6.zip"));
    // QSaveFile writes to a temporary file and puts it in place on commit, so a failed write
    // leaves an earlier archive of that name untouched.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(compressed) != compressed.size() || !f.commit()) {
        PLLog("\t\terr: unable to write project archive %s (%s)", qPrintable(path), qPrintable(f.errorString()));
        return {};
    }
    return path;
}

// Lists crash and hang records oldest first, at most kMaxCrashReports of them. Without `after`, or
// with an invalid one, there is no lower limit on time.
QStringList crashReports(const QString& folder, const std::optional<QDateTime>& after)
{
    QDir dir(folder);
    if (!dir.exists() || !dir.isReadable()) {
        PLLog("ERR: requesting contents (%s", qPrintable(QStringLiteral("no folder %1").arg(folder)));
        return {};
    }
    struct Entry {
        QString path;
        QDateTime created;
    };
    std::vector<Entry> kept;
    const QFileInfoList infos = dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot);   // hidden files left out
    for (const QFileInfo& info : infos) {
        const QString name = info.fileName();
        if (!name.startsWith(QLatin1String("crash-")) && !name.startsWith(QLatin1String("hang-")))
            continue;
        // A record is written once, when it happens: its last write is its time (birth times
        // are not kept by every file system, nor carried by a copy).
        const QDateTime created = info.lastModified();
        if (!created.isValid())
            continue;
        // A record written exactly at `after` is left out, so passing the time of the last one
        // seen does not bring it back.
        if (after && after->isValid() && created <= *after)
            continue;
        kept.push_back({info.filePath(), created});
    }
    // Records with equal times keep the order of the folder listing.
    std::stable_sort(kept.begin(), kept.end(), [](const Entry& a, const Entry& b) { return a.created < b.created; });
    QStringList paths;
    for (const Entry& e : kept)
        paths << e.path;
    // The list runs from oldest to newest, so cutting from the front keeps the latest records.
    while (paths.size() > kMaxCrashReports)
        paths.removeFirst();
    return paths;
}

// Keeps the end of the list, so the caller must pass the paths with the newest last; the order is
// not checked here.
QStringList lastConsoleLogs(const QStringList& sortedLogPaths)
{
    QStringList paths = sortedLogPaths;
    while (paths.size() > kMaxConsoleLogs)
        paths.removeFirst();
    return paths;
}

namespace {

// Gives what follows the prefix on the first line that starts with it, trimmed; empty when the
// file cannot be read or has no such line.
QString firstLine(const QString& path, const QString& prefix)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // Bounded at 1 MiB and not sized from the file, since files under /proc report a size of 0.
    const QList<QByteArray> lines = f.read(1 << 20).split('\n');
    for (const QByteArray& line : lines) {
        if (line.startsWith(prefix.toUtf8()))
            return QString::fromUtf8(line.mid(prefix.size())).trimmed();
    }
    return {};
}

QString readSmall(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.read(256)).trimmed();
}

} // namespace

// Builds the text with line feeds and turns them into carriage returns at the end; saveReport
// turns them back for its file. Details that cannot be read are left blank or out, and nothing
// here fails the report.
QString systemDescription()
{
    QStringList lines;
    QString os = firstLine(QStringLiteral("/etc/os-release"), QStringLiteral("PRETTY_NAME="));
    os.remove(QLatin1Char('"'));
    lines << QStringLiteral("Software:") << QStringLiteral("    System: %1").arg(os.isEmpty() ? QSysInfo::prettyProductName() : os)
          << QStringLiteral("    Kernel: %1 %2 (%3)").arg(QSysInfo::kernelType(), QSysInfo::kernelVersion(),
                                                          QSysInfo::currentCpuArchitecture());
    QString cpu = firstLine(QStringLiteral("/proc/cpuinfo"), QStringLiteral("model name"));
    // /proc/cpuinfo has "model name", a tab, then ": value", so the trimmed rest still starts with
    // the colon.
    if (cpu.startsWith(QLatin1Char(':')))
        cpu = cpu.mid(1).trimmed();
    lines << QStringLiteral("Hardware:") << QStringLiteral("    Processor: %1").arg(cpu)
          << QStringLiteral("    Cores: %1").arg(QThread::idealThreadCount());
    const QString mem = firstLine(QStringLiteral("/proc/meminfo"), QStringLiteral("MemTotal:"));
    if (!mem.isEmpty())
        lines << QStringLiteral("Memory:") << QStringLiteral("    Total: %1").arg(mem);
    // Screens can be asked for only under a QGuiApplication; a plain core application gets no
    // display section.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        lines << QStringLiteral("Displays:");
        for (const QScreen* s : QGuiApplication::screens())
            lines << QStringLiteral("    %1: %2 x %3 @ %4 Hz, scale %5")
                         .arg(s->name())
                         .arg(s->geometry().width())
                         .arg(s->geometry().height())
                         .arg(s->refreshRate(), 0, 'f', 2)
                         .arg(s->devicePixelRatio());
    }
    const QDir pci(QStringLiteral("/sys/bus/pci/devices"));
    const QStringList devices = pci.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    if (!devices.isEmpty()) {
        lines << QStringLiteral("PCI:");
        for (const QString& d : devices) {
            const QString base = pci.filePath(d);
            lines << QStringLiteral("    %1: class %2 vendor %3 device %4")
                         .arg(d, readSmall(base + QStringLiteral("/class")), readSmall(base + QStringLiteral("/vendor")),
                              readSmall(base + QStringLiteral("/device")));
        }
    }
    QString text = lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
    text.replace(QLatin1Char('\n'), QLatin1Char('\r'));
    return text;
}

namespace {

// A new file only the user may read; never one already there, nor through a link put in its place.
int createPrivate(const QString& path)
{
    return ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

// write may take fewer bytes than asked: if 6 of 10 go out, the loop moves on by 6 and writes the
// other 4. A signal's interruption is retried, and a result of 0 counts as failure so that the
// loop cannot spin.
bool writeAll(int fd, const char* data, qint64 size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

bool writePrivate(const QString& path, const QByteArray& bytes)
{
    const int fd = createPrivate(path);
    if (fd < 0)
        return false;
    const bool written = writeAll(fd, bytes.constData(), bytes.size());
    // close comes first in the condition so that it runs even after a failed write; its own error
    // counts too, since some file systems report a write error only then.
    return ::close(fd) == 0 && written;
}

// False, leaving nothing, for a file that cannot be read or is empty (the upload skips those too).
bool copyPrivate(const QString& from, const QString& to)
{
    // The source is opened before the target is created, so an unreadable file leaves nothing
    // behind.
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const int fd = createPrivate(to);
    if (fd < 0)
        return false;
    qint64 copied = 0;
    bool ok = true;
    while (ok) {
        const QByteArray chunk = in.read(1 << 16);
        // An empty chunk means either the end of the file or a read error; error() tells them
        // apart.
        if (chunk.isEmpty()) {
            ok = in.error() == QFileDevice::NoError;
            break;
        }
        ok = writeAll(fd, chunk.constData(), chunk.size());
        copied += chunk.size();
    }
    ok = ::close(fd) == 0 && ok && copied > 0;
    if (!ok)
        ::unlink(QFile::encodeName(to).constData());
    return ok;
}

// The file's last part as a name in the folder: no leading dots (so never "." or ".."), never a
// name already taken ("console.log", then "console 2.log").
QString entryName(const QString& path, QStringList& taken)
{
    QString name = QFileInfo(path).fileName();
    name.remove(QChar(0));
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    if (name.isEmpty())
        name = QStringLiteral("file");
    // Split at the first dot so that the number goes before the whole ending: a second
    // crash-42.shown.txt becomes "crash-42 2.shown.txt".
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    const QString stem = dot < 0 ? name : name.left(dot), rest = dot < 0 ? QString() : name.mid(dot);
    QString candidate = name;
    for (int n = 2; taken.contains(candidate); ++n)
        candidate = QStringLiteral("%1 %2%3").arg(stem).arg(n).arg(rest);
    taken << candidate;
    return candidate;
}

} // namespace

// Returns the kept folder, or an empty string when nothing was kept. The ticket is essential and
// its failure drops the whole report; a file or system description that cannot be written is
// logged and left out.
QString saveReport(const QString& folder, const QByteArray& ticket, const QStringList& files, const QString& system,
                   const QDateTime& when)
{
    const QDir parent(folder);
    if (!QDir().mkpath(folder)) {
        PLLog("\t\terr: cannot make the folder %s to keep the report in", qPrintable(folder));
        return {};
    }
    // mkdtemp makes it 0700 under a name of its own: nobody else sees the report while it fills.
    QByteArray staging = QFile::encodeName(parent.filePath(QStringLiteral(".saving-XXXXXX")));
    // mkdtemp writes the chosen name over the X's, so staging then holds the real path. It lies in
    // the target's parent folder, which lets the rename below work within one file system.
    if (!::mkdtemp(staging.data())) {
        PLLog("\t\terr: cannot make a folder in %s to keep the report in", qPrintable(folder));
        return {};
    }
    const QString inside = QFile::decodeName(staging);
    const auto dropStaging = [&inside] { QDir(inside).removeRecursively(); };
    // Reserves both names, so an attached ticket.json is stored as "ticket 2.json". entryName only
    // appends, so taken[0] and taken[1] stay these two.
    QStringList taken{QStringLiteral("ticket.json"), QStringLiteral("system_profile.txt")};
    if (!writePrivate(QDir(inside).filePath(taken[0]), ticket)) {
        PLLog("\t\terr: cannot keep the report's ticket in %s", qPrintable(inside));
        dropStaging();
        return {};
    }
    for (const QString& file : files) {
        if (file.isEmpty())
            continue;
        if (!copyPrivate(file, QDir(inside).filePath(entryName(file, taken))))
            PLLog("\t\terr: could not keep %s with the report", qPrintable(file));
    }
    // Read by a person, not the desk: line feeds again.
    const QByteArray systemText = QString(system).replace(QLatin1Char('\r'), QLatin1Char('\n')).toUtf8();
    if (!system.isEmpty() && !writePrivate(QDir(inside).filePath(taken[1]), systemText))
        PLLog("\t\terr: could not keep the system description with the report");

    const QString stamp = when.toString(QStringLiteral("yyyy-MM-dd HH-mm-ss"));
    int error = 0;
    // The first try is the bare time stamp; a second report within the same second gets " 2" after
    // it, and so on up to 999.
    for (int n = 1; n < 1000; ++n) {
        const QString target = parent.filePath(n == 1 ? stamp : QStringLiteral("%1 %2").arg(stamp).arg(n));
        // A folder there that holds something (as every kept report does), or a file, is not replaced.
        if (::rename(staging.constData(), QFile::encodeName(target).constData()) == 0) {
            PLLog("\t\tkept the report in %s", qPrintable(target));
            return target;
        }
        // Saved at once, because later calls may change errno before it is logged.
        error = errno;
        // These errors mean the name is taken, so the next number is tried. With others a new name
        // would not help.
        if (error != EEXIST && error != ENOTEMPTY && error != ENOTDIR && error != EISDIR)
            break;
    }
    PLLog("\t\terr: cannot name the kept report in %s (%s)", qPrintable(folder), std::strerror(error));
    dropStaging();
    return {};
}

// `stage` may be empty, but `outcome` is called without a check and must hold a function. With no
// endpoint it is called before this returns; otherwise it is called when the upload reports its
// end.
void sendOrKeep(GrooveHQReporter& reporter, const QByteArray& ticket, const QStringList& files, const QString& system,
                const QString& saveFolder, std::function<void(HelpDeskUpload::Stage)> stage,
                std::function<void(const Delivery&)> outcome)
{
    if (!reporter.hasEndpoint()) {
        PLLog("\t\tno help desk is set up: the report is kept, not sent");
        outcome({false, false, saveReport(saveFolder, ticket, files, system)});
        return;
    }
    HelpDeskUpload::run(reporter, ticket, files, system,
                        {[stage = std::move(stage)](HelpDeskUpload::Stage s) {
                             if (stage)
                                 stage(s);
                         },
                         [ticket, files, system, saveFolder, outcome = std::move(outcome)](bool delivered) {
                             Delivery d{true, delivered, {}};
                             if (!delivered)
                                 d.savedFolder = saveReport(saveFolder, ticket, files, system);
                             outcome(d);
                         }});
}

} // namespace BugReportAssembly
