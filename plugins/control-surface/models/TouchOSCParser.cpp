/*
 * Reads a TouchOSC layout file and turns it into one nested map of pages and items. The suffix
 * picks the route: a .tosc file is inflated with zlib and its node tree is flattened into one
 * page, while any other file is opened as a zip, searched for its first XML file and walked for
 * tabpage and control elements. Both routes produce the same item keys, with frames in grid cells.
 * Walk structures made for each parse carry the names already taken and the page being filled.
 * Failures return no value and fill the caller's error if one was given; sizes, counts and depths
 * from the file are held to fixed limits.
 */
#include "plugins/control-surface/models/TouchOSCParser.h"

#include "platform/foundation/PLLog.h"
#include "platform/osc/OSCStringAdditions.h"
#include "ui/controls/additions/TimeColorStrings.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QRectF>
#include <QSet>
#include <QStringDecoder>

#include <pugixml.hpp>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <vector>

namespace {

using namespace TouchOSCLayout;

// The message is stored under the NSLocalizedDescription key, beside the domain and the code.
PLError makeError(int code, const QString& message)
{
    PLError e(QString::fromLatin1(TouchOSCParser::kErrorDomain), code);
    e.userInfo.insert(QStringLiteral("NSLocalizedDescription"), message);
    return e;
}

template <typename T>
std::optional<T> fail(PLError* error, int code, const QString& message)
{
    // The error pointer is optional: a caller that passes null still gets the empty result.
    if (error)
        *error = makeError(code, message);
    return std::nullopt;
}

// The plain spellings a layout writes ("12", "-0.5"), read without the locale machinery: a
// layout's numbers are most of its reading time. Both readings round correctly, so they agree;
// anything else (signs, exponents, spaces, leading zeros, long texts) takes the locale's road.
std::optional<double> plainNumber(const char* text, qsizetype length)
{
    if (length <= 0 || length > 24)
        return std::nullopt;
    // A minus sign is stepped over, and a plus sign is refused by the loop below.
    const qsizetype first = text[0] == '-' ? 1 : 0;
    qsizetype digits = 0;
    bool point = false;
    for (qsizetype i = first; i < length; ++i) {
        const char c = text[i];
        // Only digits before the point are counted. So ".5" is refused because no digit came
        // first, "5." because nothing follows the point, and "1.2.3" at its second point.
        if (c >= '0' && c <= '9')
            digits += point ? 0 : 1;
        else if (c == '.' && !point && digits > 0 && i + 1 < length)
            point = true;
        else
            return std::nullopt;
    }
    // More than one leading digit starting with 0, as in "007", is left to the other reader, while
    // "0.5" has a single one and passes.
    if (digits == 0 || (digits > 1 && text[first] == '0'))
        return std::nullopt;
    double v = 0;
    const auto [end, ec] = std::from_chars(text, text + length, v);
    if (ec != std::errc() || end != text + length || (v == 0 && first == 1))
        return std::nullopt;   // "-0": the sign of a zero is the locale's to decide
    return v;
}

std::optional<double> localeNumber(const QString& text)
{
    bool ok = false;
    // The C locale also reads spellings of infinity and NaN, so the result is tested for being
    // finite before it is returned.
    const double v = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// "." is the decimal separator whatever the user's locale; NaN and infinities are no number.
std::optional<double> readNumber(const char* text)
{
    // An empty result from the quick reader does not mean a bad number, only that the slower one
    // has to decide.
    if (const auto v = plainNumber(text, qsizetype(std::strlen(text))))
        return v;
    return localeNumber(QString::fromUtf8(text));
}

// Leading integer of a text (as a lenient reader would take "12abc"), 0 when none.
qint64 leadingInteger(const QString& text)
{
    const QString t = text.trimmed();
    qsizetype i = 0;
    if (i < t.size() && (t[i] == '-' || t[i] == '+'))
        ++i;
    while (i < t.size() && t[i].isDigit())
        ++i;
    bool ok = false;
    // A text with no digits, a lone sign or a number too large for 64 bits fails to convert and
    // gives 0.
    const qint64 v = t.left(i).toLongLong(&ok);
    return ok ? v : 0;
}

// Drops the fraction and clamps while the value is still a double, because casting one that does
// not fit an int is undefined. NaN and infinities give the lower bound.
int clampedInt(double v, int lo, int hi)
{
    if (!std::isfinite(v))
        return lo;
    return static_cast<int>(std::clamp(std::trunc(v), double(lo), double(hi)));
}

// One cell is 20 points; halves round away from zero; a size never goes below one cell. Frames
// are held to a grid the view can still lay out.
QRectF gridFrameFromPoints(double x, double y, double w, double h)
{
    static constexpr double kLimit = 100000.0;
    // 50 points are 2.5 cells and become 3, and -50 becomes -3. A width of 5 points rounds to 0
    // and is then raised to one cell.
    auto cell = [](double v) { return std::clamp(std::round(v / 20.0), -kLimit, kLimit); };
    return QRectF(cell(x), cell(y), std::max(1.0, cell(w)), std::max(1.0, cell(h)));
}

// A count from the file held to one side of a grid.
int boundedSide(double v, const char* what)
{
    // A negative count becomes 0 without a message; only a count above the limit is logged.
    const int n = clampedInt(v, 0, TouchOSCParser::kMaxSide);
    if (v > TouchOSCParser::kMaxSide)
        PLLog("\t\terr: TouchOSC %s %g held to %d", what, v, TouchOSCParser::kMaxSide);
    return n;
}

// Columns and rows held so that their cells stay within kMaxCells (rows give way first).
void boundCells(int& columns, int& rows)
{
    // Columns never change here. Testing both sides for being above 0 also keeps the division
    // below from dividing by zero.
    if (columns > 0 && rows > 0 && columns * rows > TouchOSCParser::kMaxCells) {
        PLLog("\t\terr: TouchOSC grid %dx%d held to %d cells", columns, rows, TouchOSCParser::kMaxCells);
        rows = std::max(1, TouchOSCParser::kMaxCells / columns);
    }
}

// ---------------------------------------------------------------- older format (zip of XML)

struct OldControl {
    // Unique within its page, while baseName keeps the name as the file gave it.
    QString name;
    QString baseName;
    QString address;   // null: none of its own
    QString type;
    double x = 0, y = 0, w = 0, h = 0;
    // Optional, so that a missing bound can be told from a bound of 0; a range is passed on only
    // when both are present.
    std::optional<double> scalef, scalet;
    QString text;   // labels
    std::optional<double> numberX, numberY, number;
    bool exMode = false, centered = false;
};

struct OldPage {
    // Unique among the pages and used to sort them; name is what the layout reports and may
    // repeat.
    QString key;
    QString name;
    // The prefix used to give a renamed control its original address.
    QString oscRoot;
    QString ownAddress;   // null when the page has no "osc_cs"
    std::vector<OldControl> controls;
    QSet<QString> names;
    // Set once the limit has been logged, so a page with thousands of extra controls gives one
    // message.
    bool warnedFull = false;
};

struct OldWalk {
    std::deque<OldPage> pages;   // pointers to its pages stay valid as it grows
    QSet<QString> pageKeys;
    // The page that controls are added to, or null before the first page and after one whose name
    // could not be read.
    OldPage* current = nullptr;
    std::optional<double> version;
};

// Only the exact text "true" counts; a missing attribute reads as false.
bool isTrue(const pugi::xml_node& n, const char* attr) { return QString::fromUtf8(n.attribute(attr).value()) == QLatin1String("true"); }

std::optional<double> numberAttr(const pugi::xml_node& n, const char* attr)
{
    const pugi::xml_attribute a = n.attribute(attr);
    if (!a)
        return std::nullopt;
    return readNumber(a.value());
}

// Adds one control to the page walkPage opened last, so it relies on the walk visiting a page
// before its controls. Without a current page the control is dropped.
void walkControl(OldWalk& walk, const pugi::xml_node& n)
{
    OldPage* page = walk.current;
    if (!page)
        return;
    if (int(page->controls.size()) >= TouchOSCParser::kMaxControlsPerPage) {
        if (!page->warnedFull)
            PLLog("\t\terr: TouchOSC page %s has more than %d controls, the rest dropped", qPrintable(page->name),
                  TouchOSCParser::kMaxControlsPerPage);
        page->warnedFull = true;
        return;
    }
    const QString name = decodeBase64String(QString::fromUtf8(n.attribute("name").value()));
    if (name.isEmpty())
        return;
    OldControl c;
    c.baseName = name;
    // The address is kept only if it decodes to something not null; otherwise it stays null, and a
    // default is chosen later.
    if (const pugi::xml_attribute a = n.attribute("osc_cs")) {
        const QString addr = decodeBase64String(QString::fromUtf8(a.value()));
        if (!addr.isNull())
            c.address = addr;
    }
    // A repeated name gets a number from 2 up to 199: a second "fader" becomes "fader_2". If all
    // of those are taken the control is dropped.
    QString unique = name;
    if (page->names.contains(unique)) {
        unique.clear();
        for (int i = 2; i <= 199; ++i) {
            const QString candidate = QStringLiteral("%1_%2").arg(name).arg(i);
            if (!page->names.contains(candidate)) {
                unique = candidate;
                break;
            }
        }
        if (unique.isEmpty())
            return;
        // The renamed control keeps listening where its original name would. On a page with root
        // "/Mix", the second "fader" is named "fader_2" but gets "/Mix/fader".
        if (c.address.isNull())
            c.address = page->oscRoot + QLatin1Char('/') + name;
    }
    c.name = unique;
    page->names.insert(unique);
    // A missing or unreadable place or size counts as 0, which the conversion to cells later turns
    // into at least one cell of width and height.
    c.x = numberAttr(n, "x").value_or(0);
    c.y = numberAttr(n, "y").value_or(0);
    c.w = numberAttr(n, "w").value_or(0);
    c.h = numberAttr(n, "h").value_or(0);
    c.scalef = numberAttr(n, "scalef");
    c.scalet = numberAttr(n, "scalet");
    c.type = QString::fromUtf8(n.attribute("type").value());
    // Labels do not become items, but their text is kept because labelFor looks for labels lying
    // over other controls.
    if (c.type == QLatin1String("labelh") || c.type == QLatin1String("labelv"))
        c.text = decodeBase64String(QString::fromUtf8(n.attribute("text").value()));
    if (c.type == QLatin1String("multipush") || c.type == QLatin1String("multitoggle")) {
        c.numberX = numberAttr(n, "number_x");
        c.numberY = numberAttr(n, "number_y");
    }
    if (c.type == QLatin1String("multitoggle"))
        c.exMode = isTrue(n, "ex_mode");
    if (c.type == QLatin1String("multifaderh") || c.type == QLatin1String("multifaderv")) {
        c.number = numberAttr(n, "number");
        c.centered = isTrue(n, "centered");
    }
    page->controls.push_back(std::move(c));
}

void walkPage(OldWalk& walk, const pugi::xml_node& n)
{
    // Cleared before anything can fail, so the controls of a page without a readable name are not
    // added to the page before it.
    walk.current = nullptr;
    const QString name = decodeBase64String(QString::fromUtf8(n.attribute("name").value()));
    if (name.isNull())
        return;
    QString key = name;
    // The loop needs no limit, since only finitely many keys are taken. Pages "Mix", "Mix" get the
    // keys "Mix" and "Mix_2".
    for (int i = 2; walk.pageKeys.contains(key); ++i)
        key = QStringLiteral("%1_%2").arg(name).arg(i);
    walk.pageKeys.insert(key);
    OldPage page;
    page.key = key;
    page.name = name;
    if (const pugi::xml_attribute a = n.attribute("osc_cs")) {
        page.oscRoot = QString::fromUtf8(a.value());
        // Set only when the file gives an address; the made-up root in the other branch is not
        // reported as the page's own.
        page.ownAddress = page.oscRoot;
    } else {
        page.oscRoot = QLatin1Char('/') + name;
    }
    walk.pages.push_back(std::move(page));
    // Taken after the move into the container, so it points at the stored page and not at the
    // local one.
    walk.current = &walk.pages.back();
}

// Depth-first in document order, without recursion: a deep document cannot exhaust the stack.
void walkDocument(OldWalk& walk, const pugi::xml_node& root)
{
    pugi::xml_node n = root;
    while (n) {
        if (n.type() == pugi::node_element) {
            const char* name = n.name();
            if (!std::strcmp(name, "layout"))
                walk.version = numberAttr(n, "version");
            else if (!std::strcmp(name, "tabpage"))
                walkPage(walk, n);
            else if (!std::strcmp(name, "control"))
                walkControl(walk, n);
        }
        // Children come first, so a tabpage is handled before the controls inside it.
        if (n.first_child()) {
            n = n.first_child();
            continue;
        }
        // Climbs until a node has a next sibling. The test against root ends the walk there, so
        // nothing beside or above the start node is visited.
        while (n && n != root && !n.next_sibling())
            n = n.parent();
        if (!n || n == root)
            break;
        n = n.next_sibling();
    }
}

// Picks the label that covers the largest part of the control, measured in raw points before any
// rounding. A label overlapping by 40 x 20 (800) beats one by 30 x 20 (600). On a tie the earlier
// one stays, and with no overlap the result is null.
QString labelFor(const OldPage& page, const QRectF& raw)
{
    QString best;
    double bestArea = 0;
    for (const OldControl& l : page.controls) {
        if ((l.type != QLatin1String("labelh") && l.type != QLatin1String("labelv")) || l.text.isNull())
            continue;
        const QRectF r = QRectF(l.x, l.y, l.w, l.h).intersected(raw);
        if (!(r.width() > 0 && r.height() > 0))
            continue;
        const double area = r.width() * r.height();
        if (area > bestArea) {
            bestArea = area;
            best = l.text;
        }
    }
    return best;
}

// Translates one control, or returns nothing when it has no type, a type not handled here, or is a
// pad without a usable range.
std::optional<QVariantMap> oldItem(const OldPage& page, const OldControl& c)
{
    const QString& t = c.type;
    if (c.name.isEmpty() || t.isEmpty())
        return std::nullopt;
    QVariantMap item;
    // Set for the kinds whose scale bounds are passed on. Buttons and button grids leave it false,
    // so their bounds are ignored.
    bool ranged = false;
    if (t == QLatin1String("push") || t == QLatin1String("toggle")) {
        item.insert(kItemType, kTypeButton);
    } else if (t == QLatin1String("faderv") || t == QLatin1String("faderh")) {
        item.insert(kItemType, kTypeSlider);
        item.insert(kItemOrientation, t.endsWith('v') ? QStringLiteral("v") : QStringLiteral("h"));
        ranged = true;
    } else if (t == QLatin1String("encoder")) {
        item.insert(kItemType, kTypeSlider);
        item.insert(kItemEncoder, true);
        ranged = true;
    } else if (t == QLatin1String("rotaryv") || t == QLatin1String("rotaryh")) {
        item.insert(kItemType, kTypeSlider);
        item.insert(kItemRotary, true);
        item.insert(kItemOrientation, t.endsWith('v') ? QStringLiteral("v") : QStringLiteral("h"));
        ranged = true;
    } else if (t == QLatin1String("xy")) {
        // A pad is accepted only with both bounds present and the lower one exactly 0. The page
        // builder uses the upper bound alone as the pad's width and height.
        if (!c.scalef || !c.scalet || *c.scalef != 0)
            return std::nullopt;
        item.insert(kItemType, kTypeXYPad);
        ranged = true;
    } else if (t == QLatin1String("multipush") || t == QLatin1String("multitoggle")) {
        item.insert(kItemType, kTypeMultiButton);
        // A missing count is 0 here and its key is not written, so the builder's default of 1
        // applies. A count of 0 in the file is written, and the builder raises it to 1.
        int cols = c.numberX ? boundedSide(*c.numberX, "number_x") : 0;
        int rows = c.numberY ? boundedSide(*c.numberY, "number_y") : 0;
        boundCells(cols, rows);
        if (c.numberX)
            item.insert(kItemColumns, cols);
        if (c.numberY)
            item.insert(kItemRows, rows);
        // Only a multitoggle can be exclusive; for a multipush this is false.
        item.insert(kItemExclusive, t == QLatin1String("multitoggle") && c.exMode);
    } else if (t == QLatin1String("multifaderv") || t == QLatin1String("multifaderh")) {
        item.insert(kItemType, kTypeMultiSlider);
        item.insert(kItemOrientation, t.endsWith('v') ? QStringLiteral("v") : QStringLiteral("h"));
        if (c.number)
            item.insert(kItemSliderCount, boundedSide(*c.number, "number"));
        item.insert(kItemCentered, c.centered);
        ranged = true;
    } else {
        return std::nullopt;
    }
    item.insert(kItemName, c.name);
    // The label search needs the original points, because rounding to cells could create or remove
    // overlaps.
    const QRectF raw(c.x, c.y, c.w, c.h);
    item.insert(kItemFrame, gridFrameFromPoints(c.x, c.y, c.w, c.h));
    const QString label = labelFor(page, raw);
    if (!label.isNull())
        item.insert(kItemLabel, label);
    // The control's own address wins. Without one, page "Mix" and control "fader1" give
    // "/Mix/fader1", and either way the text is cleaned for use as an OSC path.
    const QString address = stringBySanitizingForOSCPath(
        !c.address.isNull() ? c.address : QStringLiteral("/%1/%2").arg(page.name, c.name));
    if (!address.isEmpty())
        item.insert(kItemOSCAddress, address);
    if (ranged && c.scalef && c.scalet) {
        item.insert(kItemMinRange, *c.scalef);
        item.insert(kItemMaxRange, *c.scalet);
    }
    return item;
}

QVariantMap oldLayout(OldWalk& walk)
{
    std::vector<const OldPage*> pages;
    for (const OldPage& p : walk.pages)
        pages.push_back(&p);
    // Sorts pointers, so the pages themselves stay where they are. Case is ignored, and keys that
    // differ only in case keep their document order.
    std::stable_sort(pages.begin(), pages.end(),
                     [](const OldPage* a, const OldPage* b) { return a->key.compare(b->key, Qt::CaseInsensitive) < 0; });
    QVariantList pageLayouts;
    for (const OldPage* p : pages) {
        QVariantMap page;
        // The original name is written, not the unique key, so two pages can appear under the same
        // name.
        page.insert(kPageName, p->name);
        if (!p->ownAddress.isNull()) {
            const QString a = stringBySanitizingForOSCPath(p->ownAddress);
            if (!a.isEmpty())
                page.insert(kPageOSCAddress, a);
        }
        QVariantList items;
        for (const OldControl& c : p->controls) {
            // These types never become items. Labels have done their part by then, since oldItem
            // reads them from the page's control list.
            if (c.type == QLatin1String("labelh") || c.type == QLatin1String("labelv") || c.type == QLatin1String("led")
                || c.type == QLatin1String("multixy"))
                continue;
            if (auto item = oldItem(*p, c))
                items.append(*item);
        }
        page.insert(kPageItems, items);
        pageLayouts.append(page);
    }
    return {{kVersion, TouchOSCParser::kLayoutVersion}, {kPages, pageLayouts}};
}

// A zip entry's path as folder components, or nothing for one never read: absolute, "..",
// a drive letter, or a link.
std::optional<QStringList> safeEntryPath(zip_t* za, zip_uint64_t index, const char* rawName)
{
    const QString name = QString::fromUtf8(rawName);
    if (name.isEmpty() || name.startsWith('/') || name.startsWith('\\') || (name.size() > 1 && name[1] == ':'))
        return std::nullopt;
    // Backslashes count as separators too, so "a\b/c.xml" gives a, b and c.xml, and a ".." between
    // backslashes is found as well.
    const QStringList parts = QString(name).replace('\\', '/').split('/', Qt::SkipEmptyParts);
    for (const QString& p : parts)
        if (p == QLatin1String(".."))
            return std::nullopt;
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    // For entries made on Unix the file mode is in the upper 16 bits of the attributes, and its
    // type bits show a symbolic link. If the attributes cannot be read, the entry is kept.
    if (zip_file_get_external_attributes(za, index, 0, &opsys, &attributes) == 0 && opsys == ZIP_OPSYS_UNIX
        && ((attributes >> 16) & S_IFMT) == S_IFLNK)
        return std::nullopt;
    if (parts.isEmpty())
        return std::nullopt;
    return parts;
}

// The archive's folders as a tree, searched the way a sorted folder walk would find files.
struct ZipDir {
    // Each folder owns its subfolders, so the whole tree is freed with its root.
    std::map<QString, std::unique_ptr<ZipDir>> dirs;
    std::map<QString, zip_uint64_t> files;
};

std::optional<zip_uint64_t> firstXML(const ZipDir& dir)
{
    struct Entry {
        QString name;
        const ZipDir* dir;
        zip_uint64_t index;
    };
    // Folders and files share one list, so a folder "a" is searched to its end before a file
    // "b.xml" is looked at. Names that compare equal keep the folder first, because folders are
    // added first.
    std::vector<Entry> entries;
    for (const auto& [n, d] : dir.dirs)
        entries.push_back({n, d.get(), 0});
    for (const auto& [n, i] : dir.files)
        entries.push_back({n, nullptr, i});
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.name.compare(b.name, Qt::CaseInsensitive) < 0; });
    for (const Entry& e : entries) {
        if (e.dir) {
            // A folder without an XML file gives nothing, and the search goes on with the next
            // entry.
            if (auto found = firstXML(*e.dir))
                return found;
        } else if (QFileInfo(e.name).suffix() == QLatin1String("xml")) {
            return e.index;
        }
    }
    return std::nullopt;
}

// Every failure to open or read the archive ends here: it is logged and reported under code 3,
// with the reason in the message.
std::optional<QVariantMap> unzipError(PLError* error, const QString& why)
{
    PLLog("\t\terr unzipping: %s, %s", "+[TouchOSCParser _findXMLFilePathInDirectory:]", qPrintable(why));
    return fail<QVariantMap>(error, 3, QStringLiteral("Could not unzip TouchOSC layout: %1").arg(why));
}

// ---------------------------------------------------------------- newer format (.tosc XML)

struct V5Props {
    // One table for each value type; a key is in at most one of them at a time.
    QHash<QString, QString> strings;
    QHash<QString, qint64> ints;
    QHash<QString, double> reals;
    QHash<QString, bool> bools;
    QHash<QString, QRectF> rects;
};

V5Props v5Properties(const pugi::xml_node& node)
{
    V5Props p;
    for (pugi::xml_node prop = node.child("properties").child("property"); prop; prop = prop.next_sibling("property")) {
        const QString key = QString::fromUtf8(prop.child("key").text().get());
        const pugi::xml_attribute type = prop.attribute("type");
        const pugi::xml_node value = prop.child("value");
        // A property needs a key, a type and a value element; if one is missing it is skipped and
        // an earlier property with that key stays.
        if (key.isEmpty() || !type || !value)
            continue;
        const char* t = type.value();
        const char* raw = value.text().get();
        // The last property with a key wins, even when its type differs. If the new value is then
        // unreadable or of an unknown type, the key ends up absent.
        p.strings.remove(key), p.ints.remove(key), p.reals.remove(key), p.bools.remove(key), p.rects.remove(key);
        if (!std::strcmp(t, "s")) {
            p.strings.insert(key, QString::fromUtf8(raw));
        } else if (!std::strcmp(t, "i")) {
            const auto n = readNumber(raw);
            // "3.7" gives 3, and "12abc", which is no number as a whole, gives 12 through the
            // fallback. The clamp keeps the cast to 64 bits within range.
            p.ints.insert(key, n ? qint64(std::clamp(std::trunc(*n), -1e15, 1e15)) : leadingInteger(QString::fromUtf8(raw)));
        } else if (!std::strcmp(t, "f")) {
            if (const auto n = readNumber(raw))
                p.reals.insert(key, *n);
        } else if (!std::strcmp(t, "b")) {
            // Any leading integer other than 0 is true; a text without one, such as "true", counts
            // as 0 and is false.
            p.bools.insert(key, leadingInteger(QString::fromUtf8(raw)) != 0);
        } else if (!std::strcmp(t, "r")) {
            // A part that is missing or unreadable counts as 0, so a rectangle property always
            // yields a rectangle.
            auto part = [&](const char* n) { return readNumber(value.child(n).text().get()).value_or(0); };
            p.rects.insert(key, QRectF(part("x"), part("y"), part("w"), part("h")));
        }
    }
    return p;
}

struct V5Walk {
    // Shared by all groups, because their controls land in one flat list and names must differ
    // across all of it.
    QSet<QString> used;
    QVariantList items;
    bool warnedFull = false;
    bool warnedDeep = false;
};

int gridSide(const V5Props& p, const QString& key)
{
    // An absent, zero or negative side becomes 1, so the product of both sides is at least one
    // cell.
    const qint64 v = p.ints.value(key, 0);
    if (v < 2)
        return 1;
    return boundedSide(double(v), key == QLatin1String("gridX") ? "gridX" : "gridY");
}

// Builds one item from a node of the newer format, or returns nothing for types it does not
// handle. The name is settled before the type is looked at.
std::optional<QVariantMap> v5Item(V5Walk& walk, const pugi::xml_node& node)
{
    const QString type = QString::fromUtf8(node.attribute("type").value());
    if (type.isEmpty())
        return std::nullopt;
    const V5Props p = v5Properties(node);
    QString name = p.strings.value(QStringLiteral("name"));
    // An unnamed FADER is called "fader", and the next one "fader_2".
    if (name.isEmpty())
        name = type.toLower();
    if (walk.used.contains(name)) {
        QString candidate;
        for (int i = 2; i <= 999; ++i) {
            candidate = QStringLiteral("%1_%2").arg(name).arg(i);
            if (!walk.used.contains(candidate))
                break;
        }
        name = candidate;
    }
    // The name is taken even if the node turns out not to be importable. A later control with the
    // same name therefore gets a number although the first one left no item.
    walk.used.insert(name);

    QVariantMap item;
    auto orientation = [&] {
        return p.ints.value(QStringLiteral("orientation"), 0) == 1 ? QStringLiteral("h") : QStringLiteral("v");
    };
    // The key is written only for values 0 to 2. The page builder tests whether it is there at
    // all, so leaving it out changes the addresses of the grid's buttons.
    auto gridNaming = [&] {
        if (!p.ints.contains(QStringLiteral("gridNaming")))
            return;
        static const char* const kNames[] = {"index", "colrow", "rowcol"};
        const qint64 v = p.ints.value(QStringLiteral("gridNaming"));
        if (v >= 0 && v <= 2)
            item.insert(kItemGridNaming, QString::fromLatin1(kNames[v]));
    };
    if (type == QLatin1String("BUTTON")) {
        item.insert(kItemType, kTypeButton);
    } else if (type == QLatin1String("FADER")) {
        item.insert(kItemType, kTypeSlider);
        item.insert(kItemOrientation, orientation());
        if (p.bools.value(QStringLiteral("centered")))
            item.insert(kItemCentered, true);
    } else if (type == QLatin1String("RADIAL")) {
        item.insert(kItemType, kTypeSlider);
        item.insert(kItemRotary, true);
        if (p.bools.value(QStringLiteral("centered")))
            item.insert(kItemCentered, true);
    } else if (type == QLatin1String("RADAR")) {
        item.insert(kItemType, kTypeXYPad);
    } else if (type == QLatin1String("RADIO")) {
        item.insert(kItemType, kTypePopUpButton);
        if (p.ints.contains(QStringLiteral("steps"))) {
            const qint64 steps = p.ints.value(QStringLiteral("steps"));
            if (steps > TouchOSCParser::kMaxCells)
                PLLog("\t\terr: TouchOSC steps %lld held to %d", static_cast<long long>(steps), TouchOSCParser::kMaxCells);
            // Clamped as a 64-bit value, so the cast to int fits. The floor of -1 keeps a bad
            // count below 1, where the page builder switches to its default of two choices.
            item.insert(kItemPopUpItemCount, int(std::clamp<qint64>(steps, -1, TouchOSCParser::kMaxCells)));
        }
    } else if (type == QLatin1String("GRID")) {
        // Only types 1 (buttons) and 4 (sliders) are imported; a grid of another type is dropped.
        const qint64 gridType = p.ints.value(QStringLiteral("gridType"), 0);
        int cols = gridSide(p, QStringLiteral("gridX"));
        int rows = gridSide(p, QStringLiteral("gridY"));
        boundCells(cols, rows);
        if (gridType == 1) {
            item.insert(kItemType, kTypeMultiButton);
            item.insert(kItemColumns, cols);
            item.insert(kItemRows, rows);
            item.insert(kItemExclusive, p.bools.value(QStringLiteral("exclusive"), false));
        } else if (gridType == 4) {
            item.insert(kItemType, kTypeMultiSlider);
            // The grid of sliders becomes one row or column: 3 by 2 gives a bank of 6.
            item.insert(kItemSliderCount, cols * rows);
            item.insert(kItemOrientation, orientation());
        } else {
            return std::nullopt;
        }
        gridNaming();
    } else {
        return std::nullopt;
    }
    item.insert(kItemName, name);
    const QRectF f = p.rects.value(QStringLiteral("frame"));
    item.insert(kItemFrame, gridFrameFromPoints(f.x(), f.y(), f.width(), f.height()));
    // The address comes from the unique name alone, so groups around the control leave no trace in
    // it.
    const QString address = stringBySanitizingForOSCPath(QLatin1Char('/') + name);
    if (!address.isEmpty())
        item.insert(kItemOSCAddress, address);
    // Looks only at the first osc message of the node and stops at its first VALUE argument. Each
    // bound is written on its own, but the builder uses them only as a pair.
    for (pugi::xml_node partial = node.child("messages").child("osc").child("arguments").child("partial"); partial;
         partial = partial.next_sibling("partial")) {
        if (std::strcmp(partial.child("type").text().get(), "VALUE") != 0)
            continue;
        if (const auto v = readNumber(partial.child("scaleMin").text().get()))
            item.insert(kItemMinRange, *v);
        if (const auto v = readNumber(partial.child("scaleMax").text().get()))
            item.insert(kItemMaxRange, *v);
        break;
    }
    return item;
}

// Flattens nested groups into one list in document order. Groups are entered and produce no item
// themselves, text nodes are passed over, and the depth limit bounds the recursion.
void v5Collect(V5Walk& walk, const pugi::xml_node& group, int depth)
{
    if (depth > TouchOSCParser::kMaxGroupDepth) {
        if (!walk.warnedDeep)
            PLLog("\t\terr: TouchOSC GROUP nesting past %d, branch skipped", TouchOSCParser::kMaxGroupDepth);
        walk.warnedDeep = true;
        return;
    }
    for (pugi::xml_node n = group.child("children").child("node"); n; n = n.next_sibling("node")) {
        // The limit counts items accepted so far over all groups. After the return each outer
        // level meets the same test at its next child, so the whole walk ends.
        if (walk.items.size() >= TouchOSCParser::kMaxControlsPerPage) {
            if (!walk.warnedFull)
                PLLog("\t\terr: TouchOSC page has more than %d controls, the rest dropped", TouchOSCParser::kMaxControlsPerPage);
            walk.warnedFull = true;
            return;
        }
        const char* type = n.attribute("type").value();
        if (!std::strcmp(type, "GROUP"))
            v5Collect(walk, n, depth + 1);
        else if (std::strcmp(type, "TEXT") != 0)
            if (auto item = v5Item(walk, n))
                walk.items.append(*item);
    }
}

// No DTD: pugixml never expands entities a document declares.
constexpr unsigned kParseOptions = pugi::parse_default & ~pugi::parse_doctype;

}   // namespace

// Inflates in chunks so that the size can be checked as the data grows. Once inflateInit has
// succeeded, every way out has to call inflateEnd to free zlib's state.
std::optional<QByteArray> TouchOSCParser::inflateZlibData(const QByteArray& data, PLError* error)
{
    if (data.isEmpty())
        return fail<QByteArray>(error, 11, QStringLiteral("TouchOSC .tosc file is empty."));
    z_stream zs{};
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    zs.avail_in = static_cast<uInt>(data.size());
    int rc = inflateInit(&zs);
    if (rc != Z_OK)
        return fail<QByteArray>(error, 12, QStringLiteral("zlib inflateInit failed (%1): %2")
                                               .arg(rc).arg(QString::fromUtf8(zs.msg ? zs.msg : "(no message)")));
    QByteArray out;
    // Four times the input is a first guess that saves reallocations, capped so that a large input
    // does not reserve more than the output may hold.
    out.reserve(static_cast<qsizetype>(std::min<qint64>(qint64(data.size()) * 4, kMaxXMLBytes)));
    std::vector<char> chunk(131072);
    for (;;) {
        zs.next_out = reinterpret_cast<Bytef*>(chunk.data());
        zs.avail_out = static_cast<uInt>(chunk.size());
        rc = inflate(&zs, Z_NO_FLUSH);
        const qsizetype produced = qsizetype(chunk.size() - zs.avail_out);
        if (rc != Z_OK && rc != Z_STREAM_END) {
            // The text is copied before inflateEnd, while the stream it belongs to is still
            // intact.
            const QString msg = QString::fromUtf8(zs.msg ? zs.msg : "(no message)");
            inflateEnd(&zs);
            return fail<QByteArray>(error, 13, QStringLiteral("zlib inflate failed (%1): %2").arg(rc).arg(msg));
        }
        // Tested before appending, so the result never grows past the limit, not even by one
        // chunk.
        if (out.size() + produced > kMaxXMLBytes) {
            inflateEnd(&zs);
            return fail<QByteArray>(error, 13, QStringLiteral("zlib inflate failed (%1): %2").arg(Z_MEM_ERROR).arg(
                                                   QStringLiteral("inflated layout larger than 64 MiB")));
        }
        out.append(chunk.data(), produced);
        if (rc == Z_STREAM_END)
            break;
        // Input used up without the stream's end: a truncated file, not a loop.
        if (zs.avail_in == 0 && produced == 0) {
            inflateEnd(&zs);
            return fail<QByteArray>(error, 13, QStringLiteral("zlib inflate failed (%1): %2").arg(Z_BUF_ERROR).arg(
                                                   QStringLiteral("(no message)")));
        }
    }
    inflateEnd(&zs);
    return out;
}

std::optional<QVariantMap> TouchOSCParser::buildLayoutFromV5InflatedXMLData(const QByteArray& xml, const QString& sourceName,
                                                                          PLError* error)
{
    const QString source = sourceName.isNull() ? QString(QLatin1String("")) : sourceName;
    if (xml.isEmpty())
        return fail<QVariantMap>(error, 20, QStringLiteral("Empty TouchOSC v5 XML in '%1'.").arg(source));
    pugi::xml_document doc;
    if (!doc.load_buffer(xml.constData(), size_t(xml.size()), kParseOptions, pugi::encoding_utf8))
        return fail<QVariantMap>(error, 21, QStringLiteral("Could not parse TouchOSC v5 XML in '%1'.").arg(source));
    // The first node under the document element is the page itself; its properties give the page
    // name and its children the items.
    const pugi::xml_node root = doc.document_element().child("node");
    if (!root)
        return fail<QVariantMap>(error, 22, QStringLiteral("TouchOSC v5 XML in '%1' has no root <node>.").arg(source));
    QString pageName = v5Properties(root).strings.value(QStringLiteral("name"));
    // Without a name of its own the page takes the file name minus its last suffix, so
    // "Live.Set.tosc" gives "Live.Set". If that is empty too, it is called "page".
    if (pageName.isEmpty())
        pageName = QFileInfo(source).completeBaseName();
    if (pageName.isEmpty())
        pageName = QStringLiteral("page");
    V5Walk walk;
    // Starts at depth 0 with the root's children; the root does not become an item.
    v5Collect(walk, root, 0);
    const QVariantMap page{{kPageName, pageName}, {kPageItems, walk.items}};
    return QVariantMap{{kVersion, kLayoutVersion}, {kPages, QVariantList{page}}};
}

std::optional<QVariantMap> TouchOSCParser::buildLayoutFromLayoutXMLData(const QByteArray& xml, PLError* error)
{
    auto parseError = [&] { return fail<QVariantMap>(error, 5, QStringLiteral("Could not parse the TouchOSC layout XML.")); };
    // The decoded text is thrown away; the pass is there to set the error flag. A later conversion
    // would replace malformed bytes silently instead of failing.
    QStringDecoder utf8(QStringDecoder::Utf8);
    (void)QString(utf8(xml));
    if (utf8.hasError())
        return parseError();
    pugi::xml_document doc;
    if (!doc.load_buffer(xml.constData(), size_t(xml.size()), kParseOptions, pugi::encoding_utf8) || !doc.document_element())
        return parseError();
    OldWalk walk;
    walkDocument(walk, doc.document_element());
    // Checked after the walk, because the version is read from the layout element on the way. 12.9
    // is cut to 12 and refused, 13 is accepted, and a layout without a readable version passes.
    if (walk.version && std::trunc(*walk.version) <= 12)
        return fail<QVariantMap>(error, 6, QStringLiteral("Sorry, this TouchOSC layout file is too old: Please open and then "
                                                          "re-save it in the TouchOSC editor!"));
    return oldLayout(walk);
}

// Lists the archive's entries as a folder tree, picks one XML file from it, reads that into memory
// and passes it to the XML reader. Every failure gives an empty result and fills the error if
// there is one.
std::optional<QVariantMap> TouchOSCParser::buildLayoutFromZipData(const QByteArray& zip, PLError* error)
{
    zip_error_t zerr;
    zip_error_init(&zerr);
    // The source reads straight from the caller's bytes without copying or freeing them, so they
    // must stay alive as long as the archive is open.
    zip_source_t* src = zip_source_buffer_create(zip.constData(), zip_uint64_t(zip.size()), 0, &zerr);
    if (!src) {
        const QString why = QString::fromUtf8(zip_error_strerror(&zerr));
        zip_error_fini(&zerr);
        return unzipError(error, why);
    }
    zip_t* za = zip_open_from_source(src, ZIP_RDONLY, &zerr);
    if (!za) {
        const QString why = QString::fromUtf8(zip_error_strerror(&zerr));
        // The archive takes over the source only when opening succeeds; after a failure it still
        // has to be freed here.
        zip_source_free(src);
        zip_error_fini(&zerr);
        return unzipError(error, why);
    }
    zip_error_fini(&zerr);
    // Closes the archive on every later return. Discarding fits a read-only archive, as there is
    // nothing to write back.
    const std::unique_ptr<zip_t, void (*)(zip_t*)> archive(za, [](zip_t* z) { zip_discard(z); });
    const zip_int64_t count = zip_get_num_entries(za, 0);
    if (count < 0 || count > kMaxZipEntries)
        return unzipError(error, QStringLiteral("archive has more than %1 entries").arg(kMaxZipEntries));
    ZipDir tree;
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* raw = zip_get_name(za, zip_uint64_t(i), 0);
        if (!raw)
            continue;
        const bool isDir = QByteArray(raw).endsWith('/');
        const auto parts = safeEntryPath(za, zip_uint64_t(i), raw);
        if (!parts)
            continue;
        ZipDir* dir = &tree;
        // For "a/b/c.xml" the last part is the file, which leaves two folders; for "a/b/" all
        // parts are folders.
        const qsizetype folders = isDir ? parts->size() : parts->size() - 1;
        for (qsizetype k = 0; k < folders; ++k) {
            // The lookup inserts an empty pointer for a new folder, which is filled in before the
            // walk steps into it.
            auto& next = dir->dirs[parts->at(k)];
            if (!next)
                next = std::make_unique<ZipDir>();
            dir = next.get();
        }
        // If two entries have the same path, emplace keeps the first.
        if (!isDir)
            dir->files.emplace(parts->last(), zip_uint64_t(i));
    }
    const auto xmlIndex = firstXML(tree);
    if (!xmlIndex)
        return fail<QVariantMap>(error, 4, QStringLiteral("No layout XML found inside the TouchOSC file."));
    zip_stat_t st;
    zip_stat_init(&st);
    // An early refusal based on the size the archive states. That size may be absent, so the read
    // loop counts the real bytes again.
    if (zip_stat_index(za, *xmlIndex, 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE) && st.size > zip_uint64_t(kMaxXMLBytes))
        return unzipError(error, QStringLiteral("layout XML larger than 64 MiB"));
    zip_file_t* f = zip_fopen_index(za, *xmlIndex, 0);
    if (!f)
        return unzipError(error, QString::fromUtf8(zip_strerror(za)));
    QByteArray xml;
    std::vector<char> chunk(131072);
    bool tooLarge = false, readFailed = false;
    for (;;) {
        const zip_int64_t n = zip_fread(f, chunk.data(), chunk.size());
        if (n < 0) {
            readFailed = true;
            break;
        }
        if (n == 0)
            break;
        if (xml.size() + n > kMaxXMLBytes) {
            tooLarge = true;
            break;
        }
        xml.append(chunk.data(), qsizetype(n));
    }
    // Copied before the file is closed, because closing frees the error text along with the
    // handle.
    const QString why = QString::fromUtf8(zip_file_strerror(f));
    zip_fclose(f);
    if (tooLarge)
        return unzipError(error, QStringLiteral("layout XML larger than 64 MiB"));
    if (readFailed)
        return unzipError(error, why);
    return buildLayoutFromLayoutXMLData(xml, error);
}

std::optional<QVariantMap> TouchOSCParser::parseLayoutAtPath(const QString& path, PLError* error)
{
    if (path.isNull())
        return fail<QVariantMap>(error, 1, QStringLiteral("No file path supplied."));
    const QFileInfo info(path);
    if (!info.exists())
        return fail<QVariantMap>(error, 2, QStringLiteral("File does not exist: %1").arg(path));
    // The suffix is compared without regard to case, so "Mix.TOSC" takes the newer route. Whatever
    // does not end in tosc is treated as a zip.
    const bool newer = info.suffix().toLower() == QLatin1String("tosc");
    QFile file(path);
    // The same failure is reported differently by route: code 10 for the newer format, the general
    // unzip error for the older one.
    if (!file.open(QIODevice::ReadOnly))
        return newer ? fail<QVariantMap>(error, 10, QStringLiteral("Could not read file: %1").arg(path))
                     : unzipError(error, file.errorString());
    // A compressed file is a fraction of what it holds; one past the cap is refused before reading.
    if (file.size() > kMaxXMLBytes)
        return newer ? fail<QVariantMap>(error, 13, QStringLiteral("zlib inflate failed (%1): %2").arg(Z_MEM_ERROR).arg(
                                                        QStringLiteral("file larger than 64 MiB")))
                     : unzipError(error, QStringLiteral("file larger than 64 MiB"));
    const QByteArray data = file.readAll();
    if (newer) {
        const auto xml = inflateZlibData(data, error);
        if (!xml)
            return std::nullopt;
        // The file name is passed along because it serves as the page name when the layout has
        // none.
        return buildLayoutFromV5InflatedXMLData(*xml, info.fileName(), error);
    }
    return buildLayoutFromZipData(data, error);
}
