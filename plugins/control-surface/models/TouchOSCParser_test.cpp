/*
 * Builds small TouchOSC layouts as strings and checks the layout description, or the error code,
 * that the parser gives back for them. One set of builders writes the older format, with pages and
 * controls as attributes and base64 names, which is zipped when the zip path is under test. The
 * other writes the newer format, with nested nodes and property elements, which is deflated when a
 * ".tosc" file is needed. Tests on whole files write them into a temporary directory and go
 * through the path entry point, while the rest hand bytes straight to the step they check. Results
 * are mostly looked up by item name and page index, so an empty map stands for a control that was
 * left out.
 */
#include "plugins/control-surface/models/TouchOSCParser.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLocale>
#include <QFile>
#include <QRectF>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <zip.h>
#include <zlib.h>

#include <cmath>
#include <iterator>
#include <utility>
#include <vector>

using namespace TouchOSCLayout;

namespace {

// Gives one zlib stream, the form a ".tosc" file has on disk.
QByteArray deflated(const QByteArray& text)
{
    // len works both ways: it goes in as the room available, the worst case from compressBound,
    // and comes out as the bytes written. Without the resize below, the stream would be followed
    // by zero padding.
    uLongf len = compressBound(uLong(text.size()));
    QByteArray out(qsizetype(len), '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &len, reinterpret_cast<const Bytef*>(text.constData()), uLong(text.size()), 6);
    out.resize(qsizetype(len));
    return out;
}

// One file to put in a test zip. With link set, data is the link's target path rather than file
// content.
struct Entry {
    QByteArray name;
    QByteArray data;
    bool link = false;
};

// Writes the archive to a temporary directory and returns its bytes. The directory removes itself
// when the function returns, and f, declared later, is closed before that happens.
QByteArray zipOf(const std::vector<Entry>& entries)
{
    QTemporaryDir dir;
    const QByteArray path = QDir(dir.path()).filePath(QStringLiteral("a.zip")).toUtf8();
    int err = 0;
    zip_t* z = zip_open(path.constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    // libzip reads the source buffers at zip_close, not when they are added, and the last argument
    // 0 leaves their ownership here. The arrays must therefore live until the close. Growth of the
    // vector moves the QByteArray objects but not the bytes they point to, so earlier pointers
    // stay valid.
    std::vector<QByteArray> keep;
    for (const Entry& e : entries) {
        keep.push_back(e.data);
        zip_source_t* s = zip_source_buffer(z, keep.back().constData(), zip_uint64_t(keep.back().size()), 0);
        const zip_int64_t i = zip_file_add(z, e.name.constData(), s, ZIP_FL_ENC_UTF_8);
        // A Unix zip entry keeps its file mode in the upper 16 bits of the external attributes,
        // hence the shift. The S_IFLNK bit there is what marks the entry as a symbolic link.
        if (e.link)
            zip_file_set_external_attributes(z, zip_uint64_t(i), 0, ZIP_OPSYS_UNIX, zip_uint32_t(S_IFLNK | 0777) << 16);
    }
    // The archive reaches the disk here, so it can be read back only after this call.
    zip_close(z);
    QFile f(QString::fromUtf8(path));
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

QByteArray b64(const char* s) { return QByteArray(s).toBase64(); }

// One control of the older format. The name is encoded here, but extra goes in as it stands, so a
// caller encodes any value in it that needs base64, such as text.
QByteArray control(const char* name, const char* type, int x, int y, int w, int h, const QByteArray& extra = {})
{
    return "<control name=\"" + b64(name) + "\" type=\"" + type + "\" x=\"" + QByteArray::number(x) + "\" y=\""
           + QByteArray::number(y) + "\" w=\"" + QByteArray::number(w) + "\" h=\"" + QByteArray::number(h) + "\" " + extra
           + "/>";
}

// The older format's document. Tests pass another version attribute to probe the accepted range,
// or an empty one to leave the attribute out.
QByteArray layout(const QByteArray& pages, const QByteArray& version = "version=\"15\"")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><layout " + version + " mode=\"0\">" + pages + "</layout>";
}

QByteArray page(const char* name, const QByteArray& controls, const QByteArray& extra = {})
{
    return "<tabpage name=\"" + b64(name) + "\" " + extra + ">" + controls + "</tabpage>";
}

// First item of that name on the page at pageIndex, counted in the parser's output order, not in
// the order written. A page index out of range and an unknown name both give an empty map, because
// each value() call falls back to a default.
QVariantMap itemNamed(const QVariantMap& parsed, const QString& name, int pageIndex = 0)
{
    for (const QVariant& v : parsed.value(kPages).toList().value(pageIndex).toMap().value(kPageItems).toList())
        if (v.toMap().value(kItemName) == name)
            return v.toMap();
    return {};
}

// One node of the newer format. What goes in rest, such as messages or children, lands beside the
// properties element, not inside it.
QByteArray v5Node(const char* type, const QByteArray& props, const QByteArray& rest = {})
{
    return QByteArray("<node type=\"") + type + "\"><properties>" + props + "</properties>" + rest + "</node>";
}

// Key and value are written as plain text: unlike the older format's names, nothing here is
// base64, and nothing is escaped.
QByteArray prop(const char* type, const char* key, const QByteArray& value)
{
    return QByteArray("<property type=\"") + type + "\"><key>" + key + "</key><value>" + value + "</value></property>";
}

// The root is itself a GROUP. Its children become the controls of a single page, and its name
// property, when present, names that page.
QByteArray v5Doc(const QByteArray& rootProps, const QByteArray& children)
{
    return "<?xml version=\"1.0\"?><lexml version=\"3\">" + v5Node("GROUP", rootProps, "<children>" + children + "</children>")
           + "</lexml>";
}

}   // namespace

TEST(TouchOSCParser, ErrorsCarryTheirCodes)
{
    QTemporaryDir dir;
    // f is closed, and so flushed, when the lambda returns, so the file is complete before any
    // case opens it.
    auto write = [&](const QString& name, const QByteArray& data) {
        const QString p = QDir(dir.path()).filePath(name);
        QFile f(p);
        f.open(QIODevice::WriteOnly);
        f.write(data);
        return p;
    };
    const QByteArray good = deflated(v5Doc({}, {}));
    std::vector<Entry> tooMany;
    // One entry more than kMaxZipEntries allows.
    for (int i = 0; i < 10001; ++i)
        tooMany.push_back({"f" + QByteArray::number(i), {}});
    // Some codes cover several causes: 3 is both a file that is no zip and a zip with too many
    // entries, and 4 means that no entry qualified. An entry ending in ".XML" does not qualify,
    // although the case of a ".tosc" file name makes no difference.
    const struct {
        const char* what;
        QString path;
        int code;
    } cases[] = {
        {"null path", QString(), 1},
        {"missing", QDir(dir.path()).filePath("nope.tosc"), 2},
        {"empty tosc", write("e.tosc", {}), 11},
        {"truncated", write("t.tosc", good.left(good.size() / 2)), 13},
        {"not zlib", write("n.tosc", "hello there"), 13},
        {"no node", write("x.tosc", deflated("<lexml/>")), 22},
        {"bad v5 xml", write("y.tosc", deflated("<lexml><node")), 21},
        {"not a zip", write("a.touchosc", "not a zip at all"), 3},
        {"only layout.XML", write("b.touchosc", zipOf({{"layout.XML", layout({})}})), 4},
        {"over 10,000 entries", write("c.touchosc", zipOf(tooMany)), 3},
        {"bad xml", write("d.touchosc", zipOf({{"index.xml", "<layout"}})), 5},
        {"version 12", write("v.touchosc", zipOf({{"index.xml", layout({}, "version=\"12\"")}})), 6},
        {"only unsafe entries", write("u.touchosc", zipOf({{"../index.xml", layout({})}, {"/abs.xml", layout({})},
                                                            {"link.xml", "/etc/passwd", true}})), 4},
    };
    for (const auto& c : cases) {
        // A fresh error for each case, so a code left by the case before cannot make this one
        // pass.
        PLError e;
        EXPECT_FALSE(TouchOSCParser::parseLayoutAtPath(c.path, &e)) << c.what;
        EXPECT_EQ(e.code, c.code) << c.what;
        EXPECT_EQ(e.domain, QStringLiteral("TouchOSCParserErrorDomain")) << c.what;
        EXPECT_FALSE(e.localizedDescription().isEmpty()) << c.what;
    }
    // Nothing was unpacked beside the files.
    EXPECT_TRUE(QDir(dir.path()).entryList(QStringList{"*tempOutput*"}, QDir::AllEntries).isEmpty());

    // Inflating past the cap stops with 13 rather than growing without end.
    const QByteArray bomb = deflated(QByteArray(TouchOSCParser::kMaxXMLBytes + 1, ' '));
    PLError e;
    // The text is a single byte over the limit, yet its stream is tiny because spaces deflate very
    // well. The code is the same 13 that a damaged stream gives.
    EXPECT_FALSE(TouchOSCParser::inflateZlibData(bomb, &e));
    EXPECT_EQ(e.code, 13);
}

TEST(TouchOSCParser, OlderLayoutGivesPagesItemsAndFrames)
{
    // The frame of "lbl" runs from 20 to 80 across and from -40 to 20 down, so it encloses the
    // first fader, at 30 to 35 and -30 to 20. That fader is expected to take the label's text, and
    // the label itself yields no item. The control named "***" has neither a base64 name nor a
    // frame, and must not make the whole parse fail.
    const QByteArray p1 = page("Mix",
                               control("fader1", "faderv", 30, -30, 5, 50, "scalef=\"0\" scalet=\"1\"")
                                   + control("fader1", "faderh", 0, 0, 20, 20) + control("lbl", "labelh", 20, -40, 60, 60, "text=\"" + b64("Gain") + "\"")
                                   + control("toggles", "multitoggle", 0, 100, 80, 40, "number_x=\"4\" number_y=\"500\" ex_mode=\"true\" scalef=\"0\" scalet=\"1\"")
                                   + control("bank", "multifaderh", 0, 0, 40, 40, "number=\"4\" centered=\"true\"")
                                   + control("xy", "xy", 0, 0, 40, 40, "scalef=\"0.5\" scalet=\"1\"")
                                   + control("xy2", "xy", 0, 0, 40, 40, "scalef=\"0\" scalet=\"1\"")
                                   + control("nan", "faderv", 0, 0, 20, 20, "scalef=\"nan\" scalet=\"1\"")
                                   + "<control name=\"***\" type=\"push\"/>" + control("own", "push", 0, 0, 20, 20,
                                                                                     "osc_cs=\"" + b64("/a#b") + "\""));
    const QByteArray p0 = page("aaa", {}, "osc_cs=\"/root\"");
    const QByteArray doc = layout(p1 + p0);
    PLError e;
    // The entry listed first holds no layout, so success shows that the parser does not settle for
    // the first XML entry in the archive.
    const auto parsed = TouchOSCParser::buildLayoutFromZipData(zipOf({{"b/z.xml", "<nothing/>"}, {"A.xml", doc}}), &e);
    ASSERT_TRUE(parsed) << e.localizedDescription().toStdString();
    EXPECT_EQ(parsed->value(kVersion).toInt(), 3);
    const QVariantList pages = parsed->value(kPages).toList();
    ASSERT_EQ(pages.size(), 2);
    // The document lists "Mix" first. A plain byte comparison would keep it there, since "M" is 77
    // and "a" is 97.
    EXPECT_EQ(pages[0].toMap().value(kPageName), "aaa");   // sorted by key, case-insensitively
    EXPECT_EQ(pages[0].toMap().value(kPageOSCAddress), "/root");
    EXPECT_EQ(pages[1].toMap().value(kPageName), "Mix");

    const QVariantMap f1 = itemNamed(*parsed, "fader1", 1), f2 = itemNamed(*parsed, "fader1_2", 1);
    // A cell is 20 units: 30 / 20 = 1.5 gives 2, -1.5 gives -2, the width 5 / 20 = 0.25 would
    // round to 0 and is raised to 1, and the height 50 / 20 = 2.5 gives 3.
    EXPECT_EQ(f1.value(kItemFrame).toRectF(), QRectF(2, -2, 1, 3));   // halves away from zero, at least one cell
    EXPECT_EQ(f1.value(kItemOSCAddress), "/Mix/fader1");
    // Only the item name is made unique. The address keeps the name from the file, so both faders
    // still share one address.
    EXPECT_EQ(f2.value(kItemOSCAddress), "/Mix/fader1");
    EXPECT_EQ(f1.value(kItemLabel), "Gain");
    EXPECT_EQ(f1.value(kItemOrientation), "v");
    EXPECT_EQ(f1.value(kItemMaxRange).toDouble(), 1.0);
    // A missing range leaves the key out instead of filling in a default, so readers have to test
    // for the key.
    EXPECT_FALSE(f2.contains(kItemMinRange));

    const QVariantMap t = itemNamed(*parsed, "toggles", 1);
    EXPECT_EQ(t.value(kItemType), kTypeMultiButton);
    EXPECT_EQ(t.value(kItemColumns).toInt(), 4);
    EXPECT_EQ(t.value(kItemRows).toInt(), 64);   // held to a side
    EXPECT_TRUE(t.value(kItemExclusive).toBool());
    EXPECT_FALSE(t.contains(kItemMinRange));   // never for button grids
    const QVariantMap b = itemNamed(*parsed, "bank", 1);
    EXPECT_EQ(b.value(kItemSliderCount).toInt(), 4);
    EXPECT_TRUE(b.value(kItemCentered).toBool());
    EXPECT_EQ(b.value(kItemOrientation), "h");
    // The pad with range 0.5 to 1 is left out altogether, while the one with 0 to 1 is kept. A bad
    // range on a fader costs it only the range.
    EXPECT_TRUE(itemNamed(*parsed, "xy", 1).isEmpty());
    EXPECT_EQ(itemNamed(*parsed, "xy2", 1).value(kItemType), kTypeXYPad);
    EXPECT_FALSE(itemNamed(*parsed, "nan", 1).contains(kItemMinRange));
    EXPECT_EQ(itemNamed(*parsed, "own", 1).value(kItemOSCAddress), "/a_b");
    EXPECT_TRUE(itemNamed(*parsed, "lbl", 1).isEmpty());

    // Two hundred of one name: the last is left out.
    QByteArray many;
    // Suffixes start at _2, so the 199 names kept are "f" and "f_2" to "f_199".
    for (int i = 0; i < 200; ++i)
        many += control("f", "push", 0, 0, 20, 20);
    const auto m = TouchOSCParser::buildLayoutFromLayoutXMLData(layout(page("P", many)));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->value(kPages).toList().value(0).toMap().value(kPageItems).toList().size(), 199);
    EXPECT_TRUE(TouchOSCParser::buildLayoutFromLayoutXMLData(layout({}, {})));   // no version: accepted
}

TEST(TouchOSCParser, TwoPagesOfOneNameAreBothKeptInTheirOrder)
{
    // The second page's key takes a suffix; both keep the name, the first listed first, so the
    // import window's first page of a name is the one written first.
    const auto parsed = TouchOSCParser::buildLayoutFromLayoutXMLData(
        layout(page("Mix", control("first", "push", 0, 0, 20, 20)) + page("Mix", control("second", "push", 0, 0, 20, 20))
               + page("Mix_1", control("third", "push", 0, 0, 20, 20))));
    ASSERT_TRUE(parsed);
    const QVariantList pages = parsed->value(kPages).toList();
    ASSERT_EQ(pages.size(), 3);
    // The suffix for a repeated page also starts at _2, so the second "Mix" sorts behind the page
    // really called "Mix_1", though it was written before it.
    const struct {
        const char* name;
        const char* item;
    } rows[] = {{"Mix", "first"}, {"Mix_1", "third"}, {"Mix", "second"}};   // keys "Mix", "Mix_1", "Mix_2"
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pages[i].toMap().value(kPageName), rows[i].name);
        // Two pages share a displayed name, so the item each one holds is what tells them apart.
        EXPECT_FALSE(itemNamed(*parsed, QString::fromLatin1(rows[i].item), i).isEmpty());
    }
}

TEST(TouchOSCParser, NewerLayoutWalksGroupsAndReadsKinds)
{
    // The constant argument comes first and has no scale, so the range must be taken from the
    // VALUE argument and not simply from the first one.
    const QByteArray range = "<messages><osc><arguments><partial><type>CONSTANT</type></partial><partial><type>VALUE</type>"
                             "<scaleMin>0</scaleMin><scaleMax>10</scaleMax></partial></arguments></osc></messages>";
    const QByteArray frame = "<x>30</x><y>-30</y><w>50</w><h>5</h>";
    // The nested "A" comes out on the same page as the outer one and so becomes "A_2": groups are
    // flattened and share one set of names. A control without a name is named after its type, as
    // "fader" is.
    const QByteArray children
        = v5Node("FADER", prop("s", "name", "A") + prop("r", "frame", frame) + prop("i", "orientation", "1"), range)
          + v5Node("GROUP", {}, "<children>" + v5Node("FADER", prop("s", "name", "A")) + "</children>")
          + v5Node("FADER", {}) + v5Node("TEXT", prop("s", "name", "t"))
          + v5Node("GRID", prop("s", "name", "g") + prop("i", "gridType", "1") + prop("i", "gridX", "0") + prop("i", "gridY", "3")
                               + prop("i", "gridNaming", "1"))
          + v5Node("GRID", prop("s", "name", "bank") + prop("i", "gridType", "4") + prop("i", "gridX", "4") + prop("i", "gridY", "2"))
          + v5Node("GRID", prop("s", "name", "big") + prop("i", "gridType", "1") + prop("i", "gridX", "64") + prop("i", "gridY", "64"))
          + v5Node("RADIO", prop("s", "name", "r") + prop("i", "steps", "0"));
    const auto parsed = TouchOSCParser::buildLayoutFromV5InflatedXMLData(v5Doc({}, children), "Set 1.tosc");
    ASSERT_TRUE(parsed);
    const QVariantMap page = parsed->value(kPages).toList().value(0).toMap();
    // The root has no name here, so the page takes the source name without its extension.
    EXPECT_EQ(page.value(kPageName), "Set 1");
    const QVariantMap a = itemNamed(*parsed, "A");
    EXPECT_EQ(a.value(kItemFrame).toRectF(), QRectF(2, -2, 3, 1));
    EXPECT_EQ(a.value(kItemOrientation), "h");
    EXPECT_EQ(a.value(kItemMinRange).toDouble(), 0.0);
    EXPECT_EQ(a.value(kItemMaxRange).toDouble(), 10.0);
    // No page name in front, unlike the "/Mix/fader1" of the older format.
    EXPECT_EQ(a.value(kItemOSCAddress), "/A");
    EXPECT_FALSE(itemNamed(*parsed, "A_2").isEmpty());
    EXPECT_FALSE(itemNamed(*parsed, "fader").isEmpty());
    EXPECT_TRUE(itemNamed(*parsed, "t").isEmpty());
    const QVariantMap g = itemNamed(*parsed, "g");
    // gridX is 0 in the file and is raised to one column.
    EXPECT_EQ(g.value(kItemColumns).toInt(), 1);
    EXPECT_EQ(g.value(kItemRows).toInt(), 3);
    EXPECT_EQ(g.value(kItemGridNaming), "colrow");
    // This grid kind becomes a bank of sliders whose count is the product of both sides, 4 * 2 =
    // 8.
    EXPECT_EQ(itemNamed(*parsed, "bank").value(kItemSliderCount).toInt(), 8);
    const QVariantMap big = itemNamed(*parsed, "big");
    // Each side of 64 is within kMaxSide, but 64 * 64 = 4096 is four times kMaxCells. The check is
    // on the product alone and leaves open which side gives way.
    EXPECT_LE(big.value(kItemColumns).toInt() * big.value(kItemRows).toInt(), TouchOSCParser::kMaxCells);
    EXPECT_EQ(itemNamed(*parsed, "r").value(kItemPopUpItemCount).toInt(), 0);

    // A root node without a name and no source name: "page"; deep GROUP chains are cut, not followed.
    QByteArray deep = v5Node("BUTTON", prop("s", "name", "deep"));
    // 200 levels are well past kMaxGroupDepth, so the button at the bottom is lost. Its sibling
    // directly under the root must survive, which shows that only the deep branch is cut.
    for (int i = 0; i < 200; ++i)
        deep = v5Node("GROUP", {}, "<children>" + deep + "</children>");
    const auto d = TouchOSCParser::buildLayoutFromV5InflatedXMLData(v5Doc({}, deep + v5Node("BUTTON", {})), {});
    ASSERT_TRUE(d);
    EXPECT_EQ(d->value(kPages).toList().value(0).toMap().value(kPageName), "page");
    EXPECT_TRUE(itemNamed(*d, "deep").isEmpty());
    EXPECT_FALSE(itemNamed(*d, "button").isEmpty());
}

TEST(TouchOSCParser, NumbersReadAsTheCLocaleReadsThem)
{
    // Every spelling is read as QLocale::c() reads it trimmed: the same double (sign of zero
    // included), or no number at all.
    const char* const spellings[] = {
        "0", "1", "-1", "10", "0.5", "-0.5", "12.25", "0.1", "0.30000000000000004", "9007199254740993",
        "3.14159265358979323846", "123456789012345678901234567890", "-0", "-0.0", "0.0", "007", "00.5",
        "1e3", "1E-2", "+4", " 5 ", "5.", ".5", "-.5", "1,5", "1,000", "abc", "", "-", "--1", "nan", "inf",
        "1.2.3", "0x10", "1 2", "\xd9\xa3", "1e400", "4.9e-324",
    };
    QByteArray children;
    // Only scaleMin is given, so the lower bound has to be read without an upper one. Names carry
    // the index because the spellings themselves could not serve as unique names.
    for (std::size_t i = 0; i < std::size(spellings); ++i)
        children += v5Node("FADER", prop("s", "name", "n" + QByteArray::number(qulonglong(i))),
                           QByteArray("<messages><osc><arguments><partial><type>VALUE</type><scaleMin>") + spellings[i]
                               + "</scaleMin></partial></arguments></osc></messages>");
    const auto parsed = TouchOSCParser::buildLayoutFromV5InflatedXMLData(v5Doc({}, children), "n.tosc");
    ASSERT_TRUE(parsed);
    for (std::size_t i = 0; i < std::size(spellings); ++i) {
        const QString text = QString::fromUtf8(spellings[i]);
        SCOPED_TRACE(spellings[i]);
        bool ok = false;
        const double want = QLocale::c().toDouble(text.trimmed(), &ok);
        const QVariantMap item = itemNamed(*parsed, QStringLiteral("n%1").arg(i));
        // An unreadable number may cost the control its range but not its place on the page.
        // Without this check, a missing item would also pass the test below for an absent key.
        ASSERT_FALSE(item.isEmpty());
        // ok alone is not enough: a spelling can be accepted as a number and still be infinite or
        // NaN, which the parser treats as missing.
        if (!ok || !std::isfinite(want)) {
            EXPECT_FALSE(item.contains(kItemMinRange));
            continue;
        }
        ASSERT_TRUE(item.contains(kItemMinRange));
        const double got = item.value(kItemMinRange).toDouble();
        EXPECT_EQ(got, want);
        // 0.0 and -0.0 compare equal, so the line above would not notice a lost sign for "-0".
        EXPECT_EQ(std::signbit(got), std::signbit(want));
    }
}

TEST(TouchOSCParser, BadInputIsBoundedAndNamesCannotMakeAddressPatterns)
{
    // Past 4,096 controls a page the rest are dropped, in either format.
    QByteArray many, manyOld;
    // The <= makes 4,097 controls, one too many. Their names must differ, because repeats of one
    // name run out of suffixes at 199, long before the page limit is reached.
    for (int i = 0; i <= TouchOSCParser::kMaxControlsPerPage; ++i) {
        many += v5Node("BUTTON", prop("s", "name", "b" + QByteArray::number(i)));
        manyOld += control(qPrintable(QStringLiteral("b%1").arg(i)), "push", 0, 0, 10, 10);
    }
    const auto v5 = TouchOSCParser::buildLayoutFromV5InflatedXMLData(v5Doc({}, many), "many.tosc");
    ASSERT_TRUE(v5);
    EXPECT_EQ(v5->value(kPages).toList().value(0).toMap().value(kPageItems).toList().size(), TouchOSCParser::kMaxControlsPerPage);
    const auto old = TouchOSCParser::buildLayoutFromLayoutXMLData(layout(page("P", manyOld)));
    ASSERT_TRUE(old);
    EXPECT_EQ(old->value(kPages).toList().value(0).toMap().value(kPageItems).toList().size(), TouchOSCParser::kMaxControlsPerPage);

    // Pattern characters in a name never reach an address.
    const auto odd = TouchOSCParser::buildLayoutFromLayoutXMLData(layout(page("P{1}", control("a#b*c?d{e}", "faderv", 0, 0, 10, 10))));
    ASSERT_TRUE(odd);
    const QVariantList items = odd->value(kPages).toList().value(0).toMap().value(kPageItems).toList();
    ASSERT_EQ(items.size(), 1);
    const QString address = items.first().toMap().value(kItemOSCAddress).toString();
    // An empty address would pass the loop below without proving anything.
    EXPECT_FALSE(address.isEmpty());
    for (const QChar ch : QStringLiteral("#*?{}[],"))
        EXPECT_FALSE(address.contains(ch)) << address.toStdString();

    // Version 13 is new enough; an upper-case ".TOSC" is the newer format.
    EXPECT_TRUE(TouchOSCParser::buildLayoutFromLayoutXMLData(layout(page("P", {}), "version=\"13\"")));
    QTemporaryDir dir;
    const QString upper = QDir(dir.path()).filePath(QStringLiteral("Layout.TOSC"));
    {
        // The inner block closes the file, so its bytes are on disk before the parser opens it.
        QFile f(upper);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(deflated(v5Doc(prop("s", "name", "Newer"), v5Node("FADER", prop("s", "name", "f")))));
    }
    PLError e;
    const auto newer = TouchOSCParser::parseLayoutAtPath(upper, &e);
    ASSERT_TRUE(newer) << e.localizedDescription().toStdString();
    // The root's own name wins over the file name "Layout".
    EXPECT_EQ(newer->value(kPages).toList().value(0).toMap().value(kPageName), "Newer");

    // A zip's XML entry over 64 MiB is refused before it is read whole.
    const QString big = QDir(dir.path()).filePath(QStringLiteral("big.touchosc"));
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(zipOf({{"index.xml", QByteArray(TouchOSCParser::kMaxXMLBytes + 1, ' ')}}));
    }
    PLError ze;
    EXPECT_FALSE(TouchOSCParser::parseLayoutAtPath(big, &ze));
    // An oversized zip entry reports 3, like an unreadable zip, whereas oversized ".tosc" text
    // reports 13.
    EXPECT_EQ(ze.code, 3);
}
