/*
 * Turns the text of a crash record back into data, and the data into a readable report. read
 * bounds the file size and hands the bytes to parse, which walks the lines through header,
 * backtrace and memory map. symbolisedFrames reports the stored mappings to libdwfl and looks the
 * stored addresses up there, falling back to the raw backtrace line, and describe joins the result
 * with the header. pendingRecords finds the files to read, and markShown renames one so that the
 * next search passes over it.
 */
#include "platform/basics/PLCrashRecord.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cxxabi.h>
#include <elfutils/libdwfl.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

// Reads hexadecimal with or without "0x": "0x10" and "10" both give 16. Empty or malformed text
// returns false and leaves 0 in out, not its earlier value.
bool hexValue(const QByteArray& text, std::uint64_t& out)
{
    bool ok = false;
    const QByteArray t = text.startsWith("0x") ? text.mid(2) : text;
    out = t.toULongLong(&ok, 16);
    return ok && !t.isEmpty();
}

// "start-end perms offset dev inode path": only mappings of files count.
std::optional<PLCrashRecord::Mapping> parseMapping(const QByteArray& line)
{
    // The columns are padded with runs of blanks; simplified() reduces each run to one, so the
    // path is reliably the sixth field.
    const QList<QByteArray> f = line.simplified().split(' ');
    // Anonymous memory has no sixth field, and entries such as "[stack]" do not start with a
    // slash.
    if (f.size() < 6 || !f[5].startsWith('/'))
        return std::nullopt;
    const QList<QByteArray> range = f[0].split('-');
    PLCrashRecord::Mapping m;
    if (range.size() != 2 || !hexValue(range[0], m.start) || !hexValue(range[1], m.end) || !hexValue(f[2], m.offset) ||
        m.end <= m.start)
        return std::nullopt;
    // A path with spaces keeps them; " (deleted)" says the file was replaced since.
    const int at = line.indexOf(f[5]);
    // Cut from the raw line, because simplified() would have merged double spaces in a path. A "
    // (deleted)" suffix stays in the path.
    m.path = QString::fromLocal8Bit(line.mid(at).trimmed());
    return m;
}

// The address in a backtrace_symbols line: "module(symbol+0x1)[0x7f...]".
std::uint64_t frameAddress(const QByteArray& line)
{
    const int open = line.lastIndexOf('[');
    const int close = line.lastIndexOf(']');
    std::uint64_t a = 0;
    // 0 stands for "no address", and symbolisedFrames then skips the lookup.
    if (open < 0 || close <= open || !hexValue(line.mid(open + 1, close - open - 1), a))
        return 0;
    return a;
}

// Names that are not mangled C++, such as those of C functions, fail to demangle and are returned
// unchanged. The buffer from __cxa_demangle is malloc'ed, hence free, which also accepts null.
QString demangled(const char* name)
{
    int status = 0;
    char* d = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    const QString out = QString::fromLocal8Bit(status == 0 && d ? d : name);
    std::free(d);
    return out;
}

// Local files only: the standard search asks debuginfod when DEBUGINFOD_URLS is set, which can
// block for minutes. By build ID under the debug folders, then by debug link beside the module.
int findLocalDebuginfo(Dwfl_Module* mod, void** userdata, const char* modname, Dwarf_Addr base, const char* file,
                       const char* debuglink, GElf_Word crc, char** debuginfoFile)
{
    const int fd = dwfl_build_id_find_debuginfo(mod, userdata, modname, base, file, debuglink, crc, debuginfoFile);
    if (fd >= 0 || !file || !debuglink || !*debuglink)
        return fd;
    const QString dir = QFileInfo(QString::fromLocal8Bit(file)).absolutePath();
    const QString link = QString::fromLocal8Bit(debuglink);
    // For /opt/a/libx.so with the link libx.debug this tries /opt/a/libx.debug,
    // /opt/a/.debug/libx.debug and /usr/lib/debug/opt/a/libx.debug, in that order.
    for (const QString& candidate : {dir + QLatin1Char('/') + link, dir + QStringLiteral("/.debug/") + link,
                                     QStringLiteral("/usr/lib/debug") + dir + QLatin1Char('/') + link}) {
        // A debug link may carry the module's own name; opening that would hand the stripped
        // module back as its own debug information and end the search too early.
        if (candidate == QString::fromLocal8Bit(file))
            continue;
        const QByteArray path = QFile::encodeName(candidate);
        const int found = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        // Descriptor and name both pass to libdwfl, which closes the one and frees the other, so
        // the name has to come from malloc.
        if (found >= 0) {
            *debuginfoFile = ::strdup(path.constData());
            return found;
        }
    }
    return -1;
}

struct DwflDeleter {
    void operator()(Dwfl* d) const { dwfl_end(d); }
};

} // namespace

// The part only moves forward, from Header to Frames to Maps, so a line is read by the rules of
// the section it stands in. Unknown header lines are skipped.
std::optional<PLCrashRecord> PLCrashRecord::parse(const QByteArray& bytes)
{
    PLCrashRecord r;
    enum { Header, Frames, Maps } part = Header;
    bool sawWhat = false;
    // The piece after the last newline is empty for a whole file and a half-written line for a cut
    // one; the loop drops it in both cases.
    const QList<QByteArray> lines = bytes.split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        // The last line counts only when its newline was written.
        if (i == lines.size() - 1)
            break;
        // Accepted in each part, and nothing after it is read.
        if (line == "end") {
            r.complete = true;
            break;
        }
        // In the header "signal: 11 (SIGSEGV)" gives 11, the text before the first blank, and
        // "address: 0x10" gives 16.
        switch (part) {
        case Header:
            if (i == 0 && line.startsWith("Mirx "))
                r.version = QString::fromUtf8(line);
            else if (line.startsWith("email: "))
                r.email = QString::fromUtf8(line.mid(7));
            else if (line.startsWith("crash: ")) {
                r.what = QString::fromUtf8(line.mid(7));
                sawWhat = true;
            } else if (line.startsWith("signal: "))
                r.signal = line.mid(8).split(' ').value(0).toInt();
            else if (line.startsWith("address: "))
                hexValue(line.mid(9), r.address);
            else if (line == "backtrace:")
                part = Frames;
            break;
        case Frames:
            if (line == "maps:") {
                part = Maps;
                break;
            }
            // Both lists grow together under one bound, so frames[i] belongs to frameLines[i]. A
            // line without an address still adds a 0.
            if (r.frameLines.size() < 512) {
                r.frameLines << QString::fromLocal8Bit(line);
                r.frames << frameAddress(line);
            }
            break;
        case Maps:
            if (r.maps.size() < 65536)
                if (const auto m = parseMapping(line))
                    r.maps << *m;
            break;
        }
    }
    if (!sawWhat)
        return std::nullopt;
    return r;
}

std::optional<PLCrashRecord> PLCrashRecord::read(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxBytes)
        return std::nullopt;
    std::optional<PLCrashRecord> r = parse(f.read(kMaxBytes));
    if (r) {
        r->path = path;
        // parse leaves path and time unset; they are known only for a record that came from a
        // file.
        r->time = QFileInfo(path).lastModified();
    }
    return r;
}

// Works in two passes: first the files of the memory map become libdwfl modules at their recorded
// addresses, then each frame is looked up among them. The result has one line per entry of frames,
// in the same order, even when libdwfl can't start.
QStringList PLCrashRecord::symbolisedFrames() const
{
    // Static because the session keeps a pointer to this table.
    static const Dwfl_Callbacks callbacks = {dwfl_build_id_find_elf, findLocalDebuginfo,
                                             dwfl_offline_section_address, nullptr};
    std::unique_ptr<Dwfl, DwflDeleter> dwfl(dwfl_begin(&callbacks));
    if (dwfl) {
        dwfl_report_begin(dwfl.get());
        // Each file once, at the start of its mapping at offset 0 (its load bias).
        QStringList reported;
        for (const Mapping& m : maps) {
            // A library mapped at 0x7000 with offset 0 and at 0x8000 with offset 0x1000 is
            // reported once, at 0x7000. A file that is gone, or whose path ends in " (deleted)",
            // is passed over, and its frames keep their raw lines.
            if (m.offset != 0 || reported.contains(m.path) || !QFileInfo(m.path).isFile())
                continue;
            reported << m.path;
            const QByteArray file = m.path.toLocal8Bit();
            const QByteArray name = QFileInfo(m.path).fileName().toLocal8Bit();
            dwfl_report_elf(dwfl.get(), name.constData(), file.constData(), -1, m.start, false);
        }
        // Ends the reporting begun above; address lookups need the finished module list.
        dwfl_report_end(dwfl.get(), nullptr, nullptr);
    }
    QStringList out;
    for (int i = 0; i < frames.size(); ++i) {
        const std::uint64_t a = frames[i];
        QString line = QStringLiteral("#%1 0x%2").arg(i).arg(a, 0, 16);
        Dwfl_Module* mod = dwfl && a ? dwfl_addrmodule(dwfl.get(), a) : nullptr;
        if (!mod) {
            out << line + QLatin1Char(' ') + frameLines.value(i);
            continue;
        }
        // A return address points past its call: look up the call itself.
        const Dwarf_Addr at = i > 0 ? a - 1 : a;
        if (const char* fn = dwfl_module_addrname(mod, at))
            line += QLatin1Char(' ') + demangled(fn);
        else
            line += QStringLiteral(" ??");
        // Needs line information; with a symbol table alone the frame gets its function name but
        // no file and line.
        if (Dwfl_Line* src = dwfl_module_getsrc(mod, at)) {
            int lineNo = 0;
            if (const char* file = dwfl_lineinfo(src, nullptr, &lineNo, nullptr, nullptr, nullptr))
                line += QStringLiteral(" (%1:%2)").arg(QString::fromLocal8Bit(file)).arg(lineNo);
        }
        const char* modName = dwfl_module_info(mod, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        if (modName)
            line += QStringLiteral(" in ") + QString::fromLocal8Bit(modName);
        out << line;
    }
    return out;
}

QString PLCrashRecord::describe() const
{
    return describe(symbolisedFrames());
}

QString PLCrashRecord::describe(const QStringList& frameText) const
{
    QString text = version + QLatin1Char('\n');
    // Only read sets the time, so a record parsed from bytes has no "at" line.
    if (time.isValid())
        text += QStringLiteral("at %1\n").arg(time.toString(Qt::ISODate));
    text += what;
    // Records without a signal, such as those of std::terminate, keep the 0 and get no signal
    // text.
    if (signal)
        text += QStringLiteral(": signal %1 at address 0x%2").arg(signal).arg(address, 0, 16);
    text += QLatin1Char('\n');
    if (!complete)
        text += QStringLiteral("(incomplete: the record was cut short while it was written)\n");
    text += QLatin1Char('\n') + frameText.join(QLatin1Char('\n')) + QLatin1Char('\n');
    return text;
}

QStringList PLCrashRecord::pendingRecords(const QString& folder)
{
    // The wildcard below also lets "crash-2.shown.txt" and "crash-x.txt" through; this pattern
    // wants digits alone between "crash-" and ".txt".
    static const QRegularExpression name(QStringLiteral("^crash-(\\d+)\\.txt$"));
    const QString own = QString::number(::getpid());
    QFileInfoList found;
    for (const QFileInfo& fi : QDir(folder).entryInfoList({QStringLiteral("crash-*.txt")}, QDir::Files)) {
        const QRegularExpressionMatch m = name.match(fi.fileName());
        if (m.hasMatch() && m.captured(1) != own)
            found << fi;
    }
    std::sort(found.begin(), found.end(),
              [](const QFileInfo& a, const QFileInfo& b) { return a.lastModified() < b.lastModified(); });
    QStringList out;
    for (const QFileInfo& fi : found)
        out << fi.filePath();
    return out;
}

bool PLCrashRecord::markShown(const QString& path)
{
    QString target = path;
    target.replace(QRegularExpression(QStringLiteral("\\.txt$")), QStringLiteral(".shown.txt"));
    // QFile::rename refuses an existing target, and process ids recur, so a shown record with the
    // same number has to go first.
    QFile::remove(target);
    return QFile::rename(path, target);
}
