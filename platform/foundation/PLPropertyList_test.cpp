#include "platform/foundation/PLPropertyList.h"

#include <QDir>
#include <QFile>
#include <QPointF>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Equal values with equal types all the way down (QVariant's own == converts between numbers).
::testing::AssertionResult sameTree(const QVariant& a, const QVariant& b, const QString& path = QStringLiteral("/"))
{
    if (a.metaType() != b.metaType())
        return ::testing::AssertionFailure() << qPrintable(path) << ": type " << a.metaType().name() << " vs "
                                             << b.metaType().name();
    if (a.metaType().id() == QMetaType::QVariantList) {
        const QVariantList x = a.toList(), y = b.toList();
        if (x.size() != y.size())
            return ::testing::AssertionFailure() << qPrintable(path) << ": sizes differ";
        for (qsizetype i = 0; i < x.size(); ++i)
            if (auto r = sameTree(x[i], y[i], path + QString::number(i) + QLatin1Char('/')); !r)
                return r;
        return ::testing::AssertionSuccess();
    }
    if (a.metaType().id() == QMetaType::QVariantMap) {
        const QVariantMap x = a.toMap(), y = b.toMap();
        if (x.keys() != y.keys())
            return ::testing::AssertionFailure() << qPrintable(path) << ": keys differ";
        for (auto it = x.begin(); it != x.end(); ++it)
            if (auto r = sameTree(it.value(), y.value(it.key()), path + it.key() + QLatin1Char('/')); !r)
                return r;
        return ::testing::AssertionSuccess();
    }
    if (a != b)
        return ::testing::AssertionFailure() << qPrintable(path) << ": " << qPrintable(a.toString()) << " vs "
                                             << qPrintable(b.toString());
    return ::testing::AssertionSuccess();
}

QDateTime utc(const char* iso)
{
    QDateTime d = QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs);
    return d.toUTC();
}

// Every kind of value, with the edges each kind has. Dates carry milliseconds only where the
// format keeps them (XML dates are whole seconds).
QVariantMap everyType(bool withMilliseconds)
{
    QVariantMap nested{{QStringLiteral("empty list"), QVariantList{}},
                       {QStringLiteral("empty dict"), QVariantMap{}},
                       {QStringLiteral("ключ ☃"), QStringLiteral("value")}};
    return {
        {QStringLiteral("true"), true},
        {QStringLiteral("false"), false},
        {QStringLiteral("ints"), QVariantList{qint64(0), qint64(-1), qint64(255), qint64(256), qint64(65536),
                                              std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min()}},
        {QStringLiteral("reals"), QVariantList{0.1, -1e300, 0.0, 3.0}},
        {QStringLiteral("string"), QStringLiteral("héllo <&> ☃ 𝄞\r\n\tend")},
        {QStringLiteral("empty string"), QString(QLatin1String(""))},
        {QStringLiteral("data"), QByteArray("\x00\x01\xff binary", 10)},
        {QStringLiteral("empty data"), QByteArray("")},
        {QStringLiteral("date"), withMilliseconds ? utc("2024-03-05T06:07:08.123Z") : utc("2024-03-05T06:07:08Z")},
        {QStringLiteral("old date"), withMilliseconds ? utc("1990-06-01T12:00:00.250Z") : utc("1990-06-01T12:00:00Z")},
        {QStringLiteral("nested"), QVariantList{nested, QVariantList{QVariantList{qint64(7)}}, QStringLiteral("x")}},
        {QStringLiteral(""), QStringLiteral("empty key")},
    };
}

// A binary property list put together object by object, for inputs no writer would make.
struct BinaryBuilder {
    QByteArray objects;
    QList<qint64> offsets;
    int refSize = 1;

    int add(const QByteArray& encoded)
    {
        offsets.append(8 + objects.size());
        objects.append(encoded);
        return int(offsets.size() - 1);
    }
    static QByteArray be(quint64 v, int size)
    {
        QByteArray b(size, '\0');
        for (int i = size - 1; i >= 0; --i, v >>= 8)
            b[i] = char(v & 0xff);
        return b;
    }
    QByteArray array(const QList<int>& refs) const
    {
        QByteArray b(1, char(0xA0 | refs.size()));
        for (int r : refs)
            b.append(be(quint64(r), refSize));
        return b;
    }
    QByteArray finish(quint64 top = 0, int offSize = 4, qint64 tableShift = 0, qint64 countShift = 0) const
    {
        QByteArray out("bplist00");
        out.append(objects);
        const qint64 table = out.size();
        for (qint64 o : offsets)
            out.append(be(quint64(o), offSize));
        out.append(QByteArray(6, '\0'));
        out.append(char(offSize));
        out.append(char(refSize));
        out.append(be(quint64(offsets.size() + countShift), 8));
        out.append(be(top, 8));
        out.append(be(quint64(table + tableShift), 8));
        return out;
    }
};

QByteArray deepXml(int depth)
{
    QByteArray s("<?xml version=\"1.0\"?><plist version=\"1.0\">");
    for (int i = 0; i < depth; ++i)
        s.append("<array>");
    for (int i = 0; i < depth; ++i)
        s.append("</array>");
    s.append("</plist>");
    return s;
}

QByteArray xmlWith(const QByteArray& body)
{
    return QByteArray("<?xml version=\"1.0\"?><plist version=\"1.0\">") + body + "</plist>";
}

} // namespace

class PLPropertyListFormats : public ::testing::TestWithParam<PLPropertyListFormat> {};

TEST_P(PLPropertyListFormats, RoundTripKeepsEveryTypeAndValue)
{
    const bool binary = GetParam() == PLPropertyListFormat::Binary;
    const QVariantMap tree = everyType(binary);
    PLError error;
    const QByteArray bytes = PLPropertyList::write(tree, GetParam(), &error);
    ASSERT_FALSE(bytes.isEmpty()) << qPrintable(error.localizedDescription());
    EXPECT_EQ(bytes.startsWith("bplist00"), binary);

    PLPropertyListFormat seen = binary ? PLPropertyListFormat::XML : PLPropertyListFormat::Binary;
    const QVariant back = PLPropertyList::read(bytes, &error, &seen);
    ASSERT_TRUE(back.isValid()) << qPrintable(error.localizedDescription());
    EXPECT_EQ(seen, GetParam());
    EXPECT_TRUE(sameTree(back, tree));
    EXPECT_EQ(back.toMap().value(QStringLiteral("date")).toDateTime().timeSpec(), Qt::UTC);

    // Roots other than a dictionary, and values normalised on the way in.
    for (const QVariant& root : {QVariant(QStringLiteral("just text")), QVariant(QVariantList{1, 2.5f}),
                                 QVariant(QStringList{QStringLiteral("a")})}) {
        const QVariant r = PLPropertyList::read(PLPropertyList::write(root, GetParam()));
        EXPECT_TRUE(sameTree(r, PLPropertyList::normalized(root)));
    }
    EXPECT_TRUE(sameTree(PLPropertyList::normalized(QVariantList{1, 2.5f}),
                         QVariantList{qint64(1), 2.5}));
}

INSTANTIATE_TEST_SUITE_P(Both, PLPropertyListFormats,
                         ::testing::Values(PLPropertyListFormat::XML, PLPropertyListFormat::Binary));

// Files written by another implementation read back equal, and ours read back there.
TEST(PLPropertyList, ExchangesFilesWithPythonPlistlib)
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    ASSERT_FALSE(python.isEmpty()) << "this test needs python3 on PATH";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    const QVariantMap ours = everyType(true);
    ASSERT_TRUE(PLPropertyList::writeFile(dir.filePath(QStringLiteral("ours.bplist")), ours, PLPropertyListFormat::Binary));
    ASSERT_TRUE(PLPropertyList::writeFile(dir.filePath(QStringLiteral("ours.xml")), everyType(false), PLPropertyListFormat::XML));

    const char* script = R"PY(
import plistlib, sys, os, datetime
d = sys.argv[1]
def expected(ms):
    nested = {'empty list': [], 'empty dict': {}, 'ключ ☃': 'value'}
    return {'true': True, 'false': False,
            'ints': [0, -1, 255, 256, 65536, 2**63 - 1, -2**63],
            'reals': [0.1, -1e300, 0.0, 3.0],
            'string': 'héllo <&> ☃ 𝄞\r\n\tend', 'empty string': '',
            'data': b'\x00\x01\xff binary', 'empty data': b'',
            'date': datetime.datetime(2024, 3, 5, 6, 7, 8, 123000 if ms else 0),
            'old date': datetime.datetime(1990, 6, 1, 12, 0, 0, 250000 if ms else 0),
            'nested': [nested, [[7]], 'x'], '': 'empty key'}
for name, ms in (('ours.bplist', True), ('ours.xml', False)):
    got = plistlib.load(open(os.path.join(d, name), 'rb'))
    if got != expected(ms):
        print('MISMATCH', name, got); sys.exit(1)
theirs = {'int': -42, 'big': 2**40, 'real': 1.5, 'yes': True, 'text': 'Grüße',
          'bytes': bytes(range(256)), 'when': datetime.datetime(2001, 1, 1, 0, 0, 1, 500000),
          'list': ['a', 1, [2, {'k': 'v'}]], 'same': ['r', 'r', 'r']}
with open(os.path.join(d, 'theirs.bplist'), 'wb') as f:
    plistlib.dump(theirs, f, fmt=plistlib.FMT_BINARY)
print('OK')
)PY";
    QProcess p;
    p.start(python, {QStringLiteral("-c"), QString::fromUtf8(script), dir.path()});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardOutput().constData() << p.readAllStandardError().constData();

    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(char(i));
    const QVariantMap theirs{
        {QStringLiteral("int"), qint64(-42)},
        {QStringLiteral("big"), qint64(1) << 40},
        {QStringLiteral("real"), 1.5},
        {QStringLiteral("yes"), true},
        {QStringLiteral("text"), QStringLiteral("Grüße")},
        {QStringLiteral("bytes"), all},
        {QStringLiteral("when"), utc("2001-01-01T00:00:01.500Z")},
        {QStringLiteral("list"), QVariantList{QStringLiteral("a"), qint64(1),
                                              QVariantList{qint64(2), QVariantMap{{QStringLiteral("k"), QStringLiteral("v")}}}}},
        {QStringLiteral("same"), QVariantList{QStringLiteral("r"), QStringLiteral("r"), QStringLiteral("r")}},
    };
    PLError error;
    const QVariant read = PLPropertyList::readFile(dir.filePath(QStringLiteral("theirs.bplist")), &error);
    ASSERT_TRUE(read.isValid()) << qPrintable(error.localizedDescription());
    EXPECT_TRUE(sameTree(read, theirs));
}

TEST(PLPropertyList, HostileInputGivesAnErrorNotACrash)
{
    const QByteArray good = PLPropertyList::write(everyType(true), PLPropertyListFormat::Binary);
    ASSERT_FALSE(good.isEmpty());

    // A chain of arrays each holding the one before: depth `n`.
    auto chain = [](int n) {
        BinaryBuilder b;
        b.refSize = 2;
        b.add(QByteArray(1, char(0xA0)));
        for (int i = 1; i < n; ++i)
            b.add(b.array({i - 1}));
        return b.finish(quint64(n - 1));
    };
    // Each array holds the one before twice: 2^n values from n objects.
    auto doubling = [](int n) {
        BinaryBuilder b;
        b.add(QByteArray(1, char(0x09)));
        for (int i = 1; i < n; ++i)
            b.add(b.array({i - 1, i - 1}));
        return b.finish(quint64(n - 1));
    };
    BinaryBuilder cycle;
    cycle.add(cycle.array({1}));
    cycle.add(cycle.array({0}));
    BinaryBuilder one;
    one.add(QByteArray(1, char(0x09)));   // true
    BinaryBuilder badRef;
    badRef.add(badRef.array({5}));
    BinaryBuilder hugeCount;   // an array claiming 2^40 elements
    hugeCount.add(QByteArray("\xAF\x13", 2) + BinaryBuilder::be(quint64(1) << 40, 8));
    BinaryBuilder bigInt;      // 2^64 - 1 in the 16-byte form
    bigInt.add(QByteArray(1, char(0x14)) + BinaryBuilder::be(0, 8) + BinaryBuilder::be(~quint64(0), 8));
    BinaryBuilder farDate;     // year 2200
    {
        const double t = 6.3e9;
        quint64 bits;
        std::memcpy(&bits, &t, 8);
        farDate.add(QByteArray(1, char(0x33)) + BinaryBuilder::be(bits, 8));
    }
    BinaryBuilder loneSurrogate;
    loneSurrogate.add(QByteArray(1, char(0x61)) + BinaryBuilder::be(0xDC00, 2));
    BinaryBuilder numberKey;   // {1: true}
    numberKey.add(QByteArray("\xD1\x01\x02", 3));
    numberKey.add(QByteArray("\x10\x01", 2));
    numberKey.add(QByteArray(1, char(0x09)));
    BinaryBuilder nulKey;      // {"a\0": true}: the library aborts on such keys
    nulKey.add(QByteArray("\xD1\x01\x02", 3));
    nulKey.add(QByteArray("\x52\x61\x00", 3));
    nulKey.add(QByteArray(1, char(0x09)));
    BinaryBuilder outsideOffset = one;
    outsideOffset.offsets[0] = 4000;

    using E = PLPropertyList::ErrorCode;
    const struct {
        const char* name;
        QByteArray bytes;
        E code;
    } cases[] = {
        {"empty", QByteArray(), E::ErrorMalformed},
        {"not a property list", QByteArray("hello there"), E::ErrorMalformed},
        {"header only", QByteArray("bplist00"), E::ErrorMalformed},
        {"truncated to half", good.left(good.size() / 2), E::ErrorMalformed},
        {"truncated by one", good.left(good.size() - 1), E::ErrorMalformed},
        {"truncated XML", PLPropertyList::write(everyType(false), PLPropertyListFormat::XML).left(300), E::ErrorMalformed},
        {"binary depth bomb", chain(PLPropertyList::kMaxDepth + 10), E::ErrorTooDeep},
        {"XML depth bomb", deepXml(PLPropertyList::kMaxDepth + 10), E::ErrorTooDeep},
        {"XML deep beyond any stack", deepXml(200000), E::ErrorTooDeep},
        {"shared references expanding to 2^40 values", doubling(40), E::ErrorTooManyNodes},
        {"a few hundred bytes expanding to 4M values", doubling(22), E::ErrorTooManyNodes},
        {"reference cycle", cycle.finish(), E::ErrorMalformed},
        {"reference out of range", badRef.finish(), E::ErrorMalformed},
        {"object offset outside the file", outsideOffset.finish(), E::ErrorMalformed},
        {"offset table past the end", one.finish(0, 4, 1000), E::ErrorMalformed},
        {"top object past the count", one.finish(3), E::ErrorMalformed},
        {"object count past the table", one.finish(0, 4, 0, 1'000'000), E::ErrorMalformed},
        {"offset size 0", one.finish(0, 0), E::ErrorMalformed},
        {"offset size 9", one.finish(0, 9), E::ErrorMalformed},
        {"huge element count", hugeCount.finish(), E::ErrorMalformed},
        {"integer beyond 64 bits", bigInt.finish(), E::ErrorUnsupportedValue},
        {"binary date beyond 2069", farDate.finish(), E::ErrorUnsupportedValue},
        {"lone UTF-16 surrogate", loneSurrogate.finish(), E::ErrorMalformed},
        {"dictionary key not a string", numberKey.finish(), E::ErrorMalformed},
        {"dictionary key holding NUL", nulKey.finish(), E::ErrorMalformed},
        {"XML integer beyond 64 bits", xmlWith("<integer>99999999999999999999</integer>"), E::ErrorUnsupportedValue},
        {"XML integer that is not one", xmlWith("<integer>12abc</integer>"), E::ErrorMalformed},
        {"XML real that is not one", xmlWith("<real>1.2.3</real>"), E::ErrorMalformed},
        {"XML bad date", xmlWith("<date>yesterday</date>"), E::ErrorMalformed},
        {"XML bad base64", xmlWith("<data>!!!!</data>"), E::ErrorMalformed},
        {"XML NUL character", xmlWith("<string>a&#0;b</string>"), E::ErrorMalformed},
        {"XML raw NUL in a key", xmlWith(QByteArray("<dict><key>a\0b</key><true/></dict>", 35)), E::ErrorMalformed},
        {"XML unterminated comment", xmlWith("<!-- <array>"), E::ErrorMalformed},
        {"XML key without a value", xmlWith("<dict><key>a</key></dict>"), E::ErrorMalformed},
        {"XML entry without a key", xmlWith("<dict><string>a</string></dict>"), E::ErrorMalformed},
        {"XML two root values", xmlWith("<true/><false/>"), E::ErrorMalformed},
        {"XML unknown element", xmlWith("<color>red</color>"), E::ErrorMalformed},
        {"XML text between values", xmlWith("<array>stray<true/></array>"), E::ErrorMalformed},
        {"XML empty plist", xmlWith(""), E::ErrorMalformed},
    };
    for (const auto& c : cases) {
        PLError error;
        const QVariant v = PLPropertyList::read(c.bytes, &error);
        EXPECT_FALSE(v.isValid()) << c.name;
        EXPECT_EQ(error.domain, QStringLiteral("PLPropertyList")) << c.name;
        EXPECT_EQ(error.code, c.code) << c.name << ": " << qPrintable(error.localizedDescription());
    }

    // The same builder makes lists that are fine when they stay within the limits.
    EXPECT_TRUE(PLPropertyList::read(chain(PLPropertyList::kMaxDepth - 1)).isValid());
    EXPECT_EQ(PLPropertyList::read(doubling(12)).toList().size(), 2);

    EXPECT_EQ(PLPropertyList::read(one.finish()), QVariant(true));
    EXPECT_EQ(PLPropertyList::read(one.finish(0, 3)), QVariant(true)) << "offsets may be 3 bytes wide";
}

TEST_P(PLPropertyListFormats, LargeListsRoundTrip)
{
    // Past 64 KiB and 65536 objects the binary form's offsets and references grow to 3 bytes;
    // the shared `true` makes the values outnumber the list's bytes.
    QVariantList names;
    for (int i = 0; i < 70000; ++i)
        names.append(QStringLiteral("layer %1").arg(i));
    const QVariantMap tree{{QStringLiteral("names"), names},
                           {QStringLiteral("flags"), QVariantList(600000, QVariant(true))}};
    PLError error;
    const QByteArray bytes = PLPropertyList::write(tree, GetParam(), &error);
    ASSERT_FALSE(bytes.isEmpty()) << qPrintable(error.localizedDescription());
    const QVariant back = PLPropertyList::read(bytes, &error);
    ASSERT_TRUE(back.isValid()) << qPrintable(error.localizedDescription());
    EXPECT_TRUE(sameTree(back, tree));
}

TEST(PLPropertyList, RefusesToWriteWhatAListCannotHold)
{
    using E = PLPropertyList::ErrorCode;
    const struct {
        const char* name;
        QVariant value;
        E code;
        const char* path;
    } cases[] = {
        {"a point", QVariantMap{{QStringLiteral("p"), QPointF(1, 2)}}, E::ErrorUnsupportedValue, "/p"},
        {"a missing value in a list", QVariantList{1, QVariant()}, E::ErrorUnsupportedValue, "/1"},
        {"NUL inside a string", QVariantList{QString(QChar(0))}, E::ErrorUnsupportedValue, "/0"},
        {"a date beyond 2069", QVariant(utc("2100-01-01T00:00:00Z")), E::ErrorUnsupportedValue, "/"},
        {"an unsigned beyond 63 bits", QVariant(std::numeric_limits<quint64>::max()), E::ErrorUnsupportedValue, "/"},
    };
    for (const auto& c : cases) {
        for (auto format : {PLPropertyListFormat::XML, PLPropertyListFormat::Binary}) {
            PLError error;
            EXPECT_TRUE(PLPropertyList::write(c.value, format, &error).isEmpty()) << c.name;
            EXPECT_EQ(error.code, c.code) << c.name;
            EXPECT_EQ(error.userInfo.value(QStringLiteral("path")).toString(), QLatin1String(c.path)) << c.name;
        }
    }
    // Control characters fit a binary list but no XML document.
    const QVariantMap control{{QStringLiteral("k"), QStringLiteral("bell\x07")}};
    PLError error;
    EXPECT_TRUE(PLPropertyList::write(control, PLPropertyListFormat::XML, &error).isEmpty());
    EXPECT_EQ(error.userInfo.value(QStringLiteral("path")).toString(), QStringLiteral("/k"));
    EXPECT_EQ(PLPropertyList::read(PLPropertyList::write(control, PLPropertyListFormat::Binary)), QVariant(control));
}

TEST(PLPropertyList, FilesAreReplacedWholeOrNotAtAll)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("a.plist"));
    ASSERT_TRUE(PLPropertyList::writeFile(path, QVariantMap{{QStringLiteral("v"), 1}}, PLPropertyListFormat::XML));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();

    PLError error;
    EXPECT_FALSE(PLPropertyList::writeFile(path, QVariantMap{{QStringLiteral("v"), QPointF()}},
                                           PLPropertyListFormat::XML, &error));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    f.close();

    ASSERT_TRUE(PLPropertyList::writeFile(path, QVariantMap{{QStringLiteral("v"), 2}}, PLPropertyListFormat::Binary));
    EXPECT_EQ(PLPropertyList::readFile(path).toMap().value(QStringLiteral("v")), QVariant(qint64(2)));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("a.plist")});

    // Too large to read is refused before reading; a missing file is a file error.
    const QString big = dir.filePath(QStringLiteral("big.plist"));
    QFile b(big);
    ASSERT_TRUE(b.open(QIODevice::WriteOnly));
    ASSERT_TRUE(b.resize(PLPropertyList::kMaxInputBytes + 1));   // sparse: costs no disk
    b.close();
    EXPECT_FALSE(PLPropertyList::readFile(big, &error).isValid());
    EXPECT_EQ(error.code, PLPropertyList::ErrorTooLarge);
    EXPECT_FALSE(PLPropertyList::readFile(dir.filePath(QStringLiteral("none.plist")), &error).isValid());
    EXPECT_EQ(error.code, PLPropertyList::ErrorFile);
}

TEST(PLPropertyList, ReadsXmlAsOtherWritersWriteIt)
{
    const QByteArray xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<!-- written by hand -->
<plist version="1.0">
<dict>
	<key>text</key><string>a &lt;b&gt; &amp; &#x263A; <![CDATA[<raw>]]></string>
	<key>hex</key><integer>0x1F</integer>
	<key>neg</key><integer> -12 </integer>
	<key>nan</key><real>nan</real>
	<key>inf</key><real>-infinity</real>
	<key>when</key><date>2030-07-08T09:10:11Z</date>
	<key>bytes</key><data>
	AAEC
	/w==
	</data>
	<key>none</key><dict/>
	<key>ref</key><dict><key>CF$UID</key><integer>3</integer></dict>
	<key>empty</key><string/>
</dict>
</plist>
)";
    PLError error;
    const QVariantMap m = PLPropertyList::read(xml, &error).toMap();
    ASSERT_FALSE(m.isEmpty()) << qPrintable(error.localizedDescription());
    EXPECT_EQ(m.value(QStringLiteral("text")), QVariant(QStringLiteral("a <b> & ☺ <raw>")));
    EXPECT_EQ(m.value(QStringLiteral("hex")), QVariant(qint64(31)));
    EXPECT_EQ(m.value(QStringLiteral("neg")), QVariant(qint64(-12)));
    EXPECT_TRUE(std::isnan(m.value(QStringLiteral("nan")).toDouble()));
    EXPECT_EQ(m.value(QStringLiteral("inf")).toDouble(), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(m.value(QStringLiteral("when")), QVariant(utc("2030-07-08T09:10:11Z")));
    EXPECT_EQ(m.value(QStringLiteral("bytes")), QVariant(QByteArray("\x00\x01\x02\xff", 4)));
    EXPECT_EQ(m.value(QStringLiteral("none")), QVariant(QVariantMap{}));
    EXPECT_EQ(m.value(QStringLiteral("ref")).value<PLPropertyListUID>().value, 3u);
    EXPECT_EQ(m.value(QStringLiteral("empty")).metaType().id(), QMetaType::QString);
    EXPECT_FALSE(m.value(QStringLiteral("empty")).toString().isNull());
}
