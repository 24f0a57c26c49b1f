/*
 * Turns plain text and RTF files into a string that is loaded on demand and can be dropped again.
 * The held string carries the state: null means not loaded, empty means loaded with nothing in it.
 * stringValue() and threadedCacheMethod() load when they find null; the bytes are read under a
 * size and time limit, then plainTextOfDocument() chooses between the RTF reader and a text
 * encoding. clearCache() and unload() put null back so that a file on disk is read afresh. Access
 * to the held string goes through stringLock_, which is not kept during a load.
 */
#include "media/library/PLTextFile.h"

#include "media/library/PLFileMetadata.h"
#include "media/library/PLMediaKindSupport.h"
#include "platform/files/PLNativeFileName.h"
#include "platform/files/PLVolumeGuard.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLLogBounded.h"

#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QStringDecoder>

#include <algorithm>
#include <vector>

namespace {

const char* const kEmptyDictionaryKeys[] = {"uiBuilderQC",      "uiBuilderVUO", "uiBuilderTD", "TXTStyleControl",
                                            "kPLMediaPlayerQCLocalPresetItemAttribute", "vuoLclPrestAttrib",
                                            "tdLclPrestAttrib", "TXTFileElement"};

// Groups whose text is not part of the document's characters.
bool isSkippedDestination(const QByteArray& word)
{
    // The comparison is exact, including case, and takes the control word without its backslash or
    // number.
    static const char* const names[] = {"fonttbl",   "colortbl",  "stylesheet", "info",       "pict",      "header",
                                        "headerl",   "headerr",   "headerf",    "footer",     "footerl",   "footerr",
                                        "footerf",   "object",    "themedata",  "colorschememapping",      "latentstyles",
                                        "datastore", "xmlnstbl",  "listtable",  "listoverridetable",       "rsidtbl",
                                        "generator", "filetbl",   "revtbl",     "pgdsctbl",   "fldinst",   "mmathPr",
                                        "private",   "bkmkstart", "bkmkend",    "field",      "fonttable", "nonshppict"};
    for (const char* n : names)
        if (word == n)
            return true;
    return false;
}

// Windows-1252's printable characters in 0x80-0x9F; the rest of a byte is Latin-1.
QChar fromCodePage1252(unsigned byte)
{
    static const char16_t high[32] = {0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                                      0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                                      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
    // The range test keeps the index within the 32 entries: 0x93 gives index 19 and U+201C, while
    // 0xE9 lies outside and passes through as U+00E9.
    return byte >= 0x80 && byte < 0xA0 ? QChar(high[byte - 0x80]) : QChar(char16_t(byte));
}

// Answers -1 for anything but a hex digit, which callers must test before calculating with it.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

const QString& PLTextFile::loremIpsum()
{
    static const QString text = QStringLiteral(
        "Lorem ipsum dolor sit amet, consectetur adipiscing elit. Aliquam et nisl sapien. Sed ut perspiciatis"
        " unde omnis iste natus error sit voluptatem accusantium doloremque laudantium, totam rem aperiam, "
        "eaque ipsa quae ab illo inventore veritatis et quasi architecto beatae vitae dicta sunt explicabo. "
        "Nemo enim ipsam voluptatem quia voluptas sit aspernatur aut odit aut fugit, sed quia consequuntur "
        "magni dolores eos qui ratione voluptatem sequi nesciunt. Neque porro quisquam est, qui dolorem ipsum"
        " quia dolor sit amet, consectetur, adipisci velit, sed quia non numquam eius modi tempora incidunt "
        "ut labore et dolore magnam aliquam quaerat voluptatem. Ut enim ad minima veniam, quis nostrum "
        "exercitationem ullam corporis suscipit laboriosam, nisi ut aliquid ex ea commodi consequatur. Quis "
        "autem vel eum iure reprehenderit qui in ea voluptate velit esse quam nihil molestiae consequatur, "
        "vel illum qui dolorem eum fugiat quo voluptas nulla pariatur. Donec sed odio dui, nullam quis risus "
        "eget urna mollis ornare vel eu leo. Nam at tellus. Vestibulum ante ipsum primis in faucibus orci "
        "luctus et ultrices posuere cubilia Curae;");
    return text;
}

const PLFileClass& PLTextFile::fileClass()
{
    static const PLFileClass c = [] {
        PLFileClass k = PLFileClass::make<PLTextFile>(QStringLiteral("PLTextFile"), PLFile::typeText, QStringLiteral("Text"));
        k.supportedUTIs = {QStringLiteral("public.plain-text"), QStringLiteral("public.rtf")};
        k.supportedFileExtensions = {QStringLiteral("txt"), QStringLiteral("rtf")};
        PLMediaKindSupport::setContentTypeRules(k, false);
        return k;
    }();
    return c;
}

QString PLTextFile::plainTextOfDocument(const QByteArray& bytes)
{
    // RTF has to be recognised first: its markup is normally plain ASCII, so it would decode as
    // UTF-8 without error and appear as text.
    if (bytes.startsWith("{\\rtf"))
        return plainTextFromRTF(bytes);
    // A byte-order mark names the encoding; without one, UTF-8 when it decodes cleanly.
    if (const auto bom = QStringConverter::encodingForData(bytes)) {
        // A mark followed by bytes that do not fit its encoding is not final: the decoder reports
        // an error and the attempts below still run.
        QStringDecoder decoder(*bom, QStringConverter::Flag::Stateless);
        const QString text = decoder.decode(bytes);
        if (!decoder.hasError())
            return text;
    }
    // Stateless, so that a sequence cut off at the end counts as an error.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    // Latin-1 gives every byte a character, so this last step cannot fail. A lone 0xE9, invalid as
    // UTF-8, becomes U+00E9.
    return QString::fromLatin1(bytes);
}

// Reads the input once from left to right and keeps a stack with the state of the open groups.
// Characters reach the result only through put(), which applies the pending skip and the group's
// skip flag. Unknown control words produce nothing, and malformed input never stops the scan with
// an error.
QString PLTextFile::plainTextFromRTF(const QByteArray& rtf)
{
    constexpr int kMaxDepth = 1000;   // deeper groups are read as if flat, so the nesting stays bounded
    struct Group {
        bool skip = false;
        int ucSkip = 1;
    };
    // The bottom entry stands for text outside any group and is never popped, so groups.back() is
    // valid even when the input has too many closing braces.
    std::vector<Group> groups{Group{}};
    groups.reserve(64);
    int ignoredDepth = 0;
    QString out;
    int pendingSkip = 0;   // characters still to drop after a \u
    const qsizetype n = rtf.size();
    auto put = [&](QChar c) {
        // The pending count is used up before the group's flag is looked at, so a fallback
        // character counts as dropped in a skipped group too.
        if (pendingSkip > 0) {
            --pendingSkip;
            return;
        }
        if (!groups.back().skip)
            out.append(c);
    };
    for (qsizetype i = 0; i < n;) {
        const char c = rtf[i];
        if (c == '{') {
            // A new group starts as a copy of its parent, so a skipped group hides everything
            // nested in it, and a changed setting ends with its group. At the depth limit the
            // brace is only counted; the closing branch uses up that count before popping, which
            // keeps the remaining braces paired.
            if (groups.size() < kMaxDepth)
                groups.push_back(groups.back());
            else
                ++ignoredDepth;
            ++i;
            continue;
        }
        if (c == '}') {
            if (ignoredDepth > 0)
                --ignoredDepth;
            else if (groups.size() > 1)
                groups.pop_back();
            pendingSkip = 0;
            ++i;
            continue;
        }
        // Line breaks in the source only lay out the file; those of the document come from control
        // words such as \par.
        if (c == '\r' || c == '\n') {
            ++i;
            continue;
        }
        if (c != '\\') {
            // The cast through quint8 prevents sign extension: where char is signed, byte 0xE9
            // would otherwise become U+FFE9 instead of U+00E9.
            put(QChar(char16_t(quint8(c))));
            ++i;
            continue;
        }
        // A control symbol or word.
        if (i + 1 >= n)
            break;
        const char s = rtf[i + 1];
        if (!((s >= 'a' && s <= 'z') || (s >= 'A' && s <= 'Z'))) {
            // Moves past the backslash and the symbol before the switch, so the hex case below
            // finds its first digit at i.
            i += 2;
            switch (s) {
            case '\\': case '{': case '}': put(QChar(char16_t(s))); break;
            case '~': put(QChar(0x00A0)); break;
            case '_': put(QChar('-')); break;
            // Marks the whole group as one a reader may ignore, so its text is dropped whatever
            // control word follows.
            case '*': groups.back().skip = true; break;
            case '\r': case '\n': put(QChar('\n')); break;
            case '\'':
                // Both digits must exist and be valid: \'e9 gives 14 * 16 + 9 = 233, U+00E9.
                // Otherwise nothing more is consumed and the characters that follow are read as
                // ordinary text.
                if (i + 1 < n && hexValue(rtf[i]) >= 0 && hexValue(rtf[i + 1]) >= 0) {
                    put(fromCodePage1252(unsigned(hexValue(rtf[i]) * 16 + hexValue(rtf[i + 1]))));
                    i += 2;
                }
                break;
            default: break;   // \- optional hyphen and the rest: nothing to show
            }
            continue;
        }
        qsizetype j = i + 1;
        // Takes at most 32 letters, which bounds the word copied below; the letters after that are
        // read as text.
        while (j < n && j - i <= 32 && ((rtf[j] >= 'a' && rtf[j] <= 'z') || (rtf[j] >= 'A' && rtf[j] <= 'Z')))
            ++j;
        const QByteArray word = rtf.mid(i + 1, j - i - 1);
        bool hasNumber = false;
        long long number = 0;
        bool negative = false;
        if (j < n && rtf[j] == '-') {
            negative = true;
            ++j;
        }
        while (j < n && rtf[j] >= '0' && rtf[j] <= '9') {
            // Further digits are consumed but no longer added once the value reaches 1000000000,
            // so it stays below ten thousand million and cannot overflow.
            if (number < 1000000000)
                number = number * 10 + (rtf[j] - '0');
            hasNumber = true;
            ++j;
        }
        if (negative)
            number = -number;
        // Only one space is taken as the delimiter; a second one is part of the text.
        if (j < n && rtf[j] == ' ')
            ++j;   // the delimiter belongs to the word
        i = j;

        if (word == "par" || word == "line" || word == "sect" || word == "page")
            put(QChar('\n'));
        else if (word == "tab")
            put(QChar('\t'));
        else if (word == "emdash")
            put(QChar(0x2014));
        else if (word == "endash")
            put(QChar(0x2013));
        else if (word == "bullet")
            put(QChar(0x2022));
        else if (word == "lquote")
            put(QChar(0x2018));
        else if (word == "rquote")
            put(QChar(0x2019));
        else if (word == "ldblquote")
            put(QChar(0x201C));
        else if (word == "rdblquote")
            put(QChar(0x201D));
        else if (word == "uc" && hasNumber)
            groups.back().ucSkip = int(std::clamp<long long>(number, 0, 16));
        else if (word == "u" && hasNumber) {
            const long long code = number < 0 ? number + 65536 : number;
            if (code >= 0 && code <= 0xFFFF)
                put(QChar(char16_t(code)));
            pendingSkip = groups.back().ucSkip;
        } else if (isSkippedDestination(word))
            groups.back().skip = true;
    }
    return out;
}

PLTextFile::PLTextFile()
{
    generalInit();
}

void PLTextFile::generalInit()
{
    setType(typeText);
    // Each key starts with an empty map, set at construction and so before either init method
    // runs.
    for (const char* key : kEmptyDictionaryKeys)
        setAttribute(QVariantMap(), QString::fromLatin1(key));
    setExtendedFileDescription(QStringLiteral("Format: Text"));
}

bool PLTextFile::initWithPath(const QString& path)
{
    if (path.isNull() || !PLFile::initWithPath(path)) {
        PLLog("\t\terr: %s - BAIL", "-[PLTextFile initWithPath:]");
        return false;
    }
    // There is no file to read, so the text starts empty rather than null; stringValue() then
    // returns it without trying to load.
    if (!isDiskBased())
        setStringValue(QStringLiteral(""));
    return true;
}

bool PLTextFile::initWithMetadataItem(const std::shared_ptr<PLMetadataItem>& item)
{
    return item && PLFile::initWithMetadataItem(item);
}

QString PLTextFile::heldString() const
{
    std::lock_guard g(stringLock_);
    return stringValue_;
}

QString PLTextFile::stringValue()
{
    // The lock is released between looking and loading, so two threads may both read the file, and
    // the later store wins. After a failed load the string is still null, and the next call tries
    // again.
    QString s = heldString();
    if (s.isNull()) {
        loadStringFromFilePath();
        s = heldString();
    }
    return s;
}

void PLTextFile::setStringValue(const QString& string)
{
    // The guard is declared after this copy and therefore destroyed first, so the old text is
    // freed only once the lock is released.
    QString dropped = string;
    std::lock_guard g(stringLock_);
    stringValue_.swap(dropped);
}

void PLTextFile::loadStringFromFilePath()
{
    if (!isDiskBased())
        return;
    // Cleared before reading, so that a failure leaves null and not the text of an earlier load.
    // Other threads can see null in the meantime.
    setStringValue(QString());
    const QString path = filePath();
    if (path.isEmpty())
        return;
    // The block holds its own copy of the path and does not touch this object, so the read needs
    // nothing from the file's state while it runs.
    const QVariant read = PLVolumeGuard::runBoundedBlock(
        [path]() -> QVariant {
            QFile f;
            if (!PLNativeFileName::openForReading(f, path))
                return QVariant();
            if (f.size() > kMaxTextBytes)
                PLLog("\t\terr: %s is larger than %lld bytes, reading its beginning",
                      PLLogBoundedPath(path).constData(),
                      static_cast<long long>(kMaxTextBytes));
            return f.read(kMaxTextBytes);
        },
        kReadTimeoutSeconds);
    // An empty file still delivers a QByteArray and passes; a file that could not be opened gives
    // an invalid variant and ends here with the string null.
    if (read.typeId() != QMetaType::QByteArray) {
        PLLog("\t\terr: couldn't read text at %s, %s",
              PLLogBoundedPath(path).constData(), "-[PLTextFile loadStringFromFilePath]");
        return;
    }
    QString text = plainTextOfDocument(read.toByteArray());
    // A document without characters, such as an RTF file with only markup, can yield a null
    // string. Storing it as empty marks it as loaded; otherwise each request would read the file
    // again.
    if (text.isNull())
        text = QStringLiteral("");
    setStringValue(text);
}

QImage PLTextFile::copyLockRetainedIcon()
{
    // Theme icons and pixmaps need a QGuiApplication, so a program without one takes the base
    // class's icon, as do deleted files and files on disk.
    if (isDiskBased() || deleted() || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return PLFile::copyLockRetainedIcon();
    return QIcon::fromTheme(QStringLiteral("text-x-generic")).pixmap(128, 128).toImage();
}

void PLTextFile::threadedLoadMethod()
{
    // The base load runs first, and the finish notice goes out last, when that work is done.
    PLFile::threadedLoadMethod();
    lowerPriorityIfBackgroundOperation();
    PLMediaKindSupport::postDidFinishLoad(this);
}

bool PLTextFile::threadedCacheMethod()
{
    // Text already held is kept and the status left alone. The result is taken from the string
    // itself, so it is false when the read failed.
    if (heldString().isNull()) {
        loadStringFromFilePath();
        setStatus(statusCached);
    }
    return !heldString().isNull();
}

void PLTextFile::clearCache()
{
    PLFile::clearCache();
    // Text that does not come from disk could not be read again, so it survives a cache clear.
    if (isDiskBased())
        setStringValue(QString());
}

void PLTextFile::unload()
{
    PLFile::unload();
    // Unlike clearCache(), this drops the text whatever its source; a file on disk is read again
    // by the next stringValue().
    setStringValue(QString());
    setStatus(statusIdle);
}
