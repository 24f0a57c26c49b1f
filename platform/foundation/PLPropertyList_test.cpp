/*
 * Checks property list reading and writing by round trips, by an exchange with Python's plistlib
 * and by tables of malformed bytes. Trees from everyType() pass through write() and read() and are
 * compared by sameTree(), which demands equal types too. BinaryBuilder assembles binary lists
 * object by object, xmlWith() and deepXml() wrap XML fragments, and expectRefused() hands each
 * Refusal row to the reader and checks the error it gets back. Tests on PLPropertyListFormats run
 * once per format. Tests share no state; those that need files make their own temporary folder.
 */
#include "platform/foundation/PLPropertyList.h"
#include "platform/testing/PLChildProcess.h"
#include "platform/testing/PLGuardedBytes.h"

#include <QDir>
#include <QFile>
#include <QPointF>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <thread>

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
        // The path grows by one step per level, so a mismatch in the first element of the list
        // under "nested" is reported at "/nested/0/". The first mismatch ends the walk.
        for (qsizetype i = 0; i < x.size(); ++i)
            if (auto r = sameTree(x[i], y[i], path + QString::number(i) + QLatin1Char('/')); !r)
                return r;
        return ::testing::AssertionSuccess();
    }
    if (a.metaType().id() == QMetaType::QVariantMap) {
        const QVariantMap x = a.toMap(), y = b.toMap();
        // Comparing the key lists first means that y.value() below cannot meet a missing key,
        // which would give an invalid QVariant and a misleading type error.
        if (x.keys() != y.keys())
            return ::testing::AssertionFailure() << qPrintable(path) << ": keys differ";
        for (auto it = x.begin(); it != x.end(); ++it)
            if (auto r = sameTree(it.value(), y.value(it.key()), path + it.key() + QLatin1Char('/')); !r)
                return r;
        return ::testing::AssertionSuccess();
    }
    // Reached by scalars, whose types are known to be equal by now, so this == converts nothing. A
    // NaN differs from itself and would fail here, which is why the trees compared this way hold
    // none.
    if (a != b)
        return ::testing::AssertionFailure() << qPrintable(path) << ": " << qPrintable(a.toString()) << " vs "
                                             << qPrintable(b.toString());
    return ::testing::AssertionSuccess();
}

// The strings passed in end in "Z". One without an offset would be taken as local time and shifted
// by toUTC(), making the result depend on the machine's time zone.
QDateTime utc(const char* iso)
{
    QDateTime d = QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs);
    return d.toUTC();
}

// Every kind of value, with the edges each kind has. Dates carry milliseconds only where the
// format keeps them (XML dates are whole seconds).
QVariantMap everyType(bool withMilliseconds)
{
    // Empty containers inside a list show that they come back as empty rather than missing, and
    // the key outside ASCII exercises text encoding in key position as well as in values.
    QVariantMap nested{{QStringLiteral("empty list"), QVariantList{}},
                       {QStringLiteral("empty dict"), QVariantMap{}},
                       {QStringLiteral("ключ ☃"), QStringLiteral("value")}};
    // ExchangesFilesWithPythonPlistlib spells this tree out again in its script, so a change here
    // must be made there too. 255, 256 and 65536 sit where an integer needs another byte. The
    // string holds CR LF, which an XML reader turns into a bare LF unless the CR is escaped, and a
    // character that takes two UTF-16 units. The data gives its length of 10 because its first
    // byte is NUL and would otherwise end it.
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
    // The encoded objects back to back, without the "bplist00" that finish() puts in front.
    QByteArray objects;
    // Positions counted from the start of the finished file, not from the start of `objects`.
    // Tests overwrite entries to point an object somewhere else.
    QList<qint64> offsets;
    // Bytes per reference. array() encodes with the value it finds, so set this before the first
    // array; a later change alters the trailer but not references already written.
    int refSize = 1;

    // Returns the object's index, which is what references and the top object use. Indices follow
    // the order of the calls, so literals such as {1, 2} depend on that order.
    int add(const QByteArray& encoded)
    {
        // 8 is the length of "bplist00": the first object lies at offset 8, and a second one after
        // a one-byte object at 9.
        offsets.append(8 + objects.size());
        objects.append(encoded);
        return int(offsets.size() - 1);
    }
    // Big-endian, as the format stores numbers: be(0xDC00, 2) gives DC 00. Bytes that do not fit
    // `size` are dropped from the top, and size 0 gives an empty array, which the zero-width cases
    // use.
    static QByteArray be(quint64 v, int size)
    {
        QByteArray b(size, '\0');
        for (int i = size - 1; i >= 0; --i, v >>= 8)
            b[i] = char(v & 0xff);
        return b;
    }
    QByteArray array(const QList<int>& refs) const
    {
        // The low four bits of the marker hold the count, and 15 there means that a separate
        // length follows, so this takes at most 14 references. The callers pass three at most.
        QByteArray b(1, char(0xA0 | refs.size()));
        for (int r : refs)
            b.append(be(quint64(r), refSize));
        return b;
    }
    // The defaults give a consistent list. The other arguments make one trailer field disagree
    // with the contents: the top object, the width of an offset, where the table is said to begin,
    // or how many objects are claimed. A countShift of -1 on a one-object list claims zero
    // objects.
    QByteArray finish(quint64 top = 0, int offSize = 4, qint64 tableShift = 0, qint64 countShift = 0) const
    {
        QByteArray out("bplist00");
        out.append(objects);
        const qint64 table = out.size();
        for (qint64 o : offsets)
            out.append(be(quint64(o), offSize));
        // The trailer is 32 bytes: these 6, one each for the offset and reference sizes, then
        // three 8-byte numbers for object count, top object and table position. It is found from
        // the end of the file, so nothing may be appended after it.
        out.append(QByteArray(6, '\0'));
        out.append(char(offSize));
        out.append(char(refSize));
        out.append(be(quint64(offsets.size() + countShift), 8));
        out.append(be(top, 8));
        out.append(be(quint64(table + tableShift), 8));
        return out;
    }
};

// The arrays are opened and closed in two loops, so building 200000 levels needs no recursion
// here. The innermost array is empty.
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

// The body is a QByteArray, not a C string, so that one built with an explicit length may carry a
// NUL through.
QByteArray xmlWith(const QByteArray& body)
{
    return QByteArray("<?xml version=\"1.0\"?><plist version=\"1.0\">") + body + "</plist>";
}

// A row of a hostile-input table: the bytes, the error code and a piece of the error text that
// names the check that must refuse them (several checks share a code).
struct Refusal {
    const char* name;
    QByteArray bytes;
    PLPropertyList::ErrorCode code;
    const char* text;
};

// Each input sits against a guard page, so that a read past its end crashes the test.
void expectRefused(const Refusal& c)
{
    // The callers loop over a table, so a failure without this trace would not tell which row it
    // belongs to. The checks below are EXPECTs, so one wrong row still reports code and text
    // together and the rows after it still run.
    SCOPED_TRACE(c.name);
    const PLGuardedBytes guarded(c.bytes);
    PLError error;
    EXPECT_FALSE(PLPropertyList::read(guarded.bytes(), &error).isValid());
    const QString text = error.localizedDescription();
    EXPECT_EQ(error.domain, QStringLiteral("PLPropertyList"));
    EXPECT_EQ(error.code, c.code) << qPrintable(text);
    EXPECT_TRUE(text.contains(QLatin1String(c.text))) << qPrintable(text);
}

// The object sits right before the offset table, and the file goes on after it for 36 bytes. A
// cut-off object such as 13 00 00 therefore has bytes behind it to read; it must be refused
// because the object area ends at the table, not because the file does.
QByteArray single(const QByteArray& object)
{
    BinaryBuilder b;
    b.add(object);
    return b.finish();
}

// Takes ints so that zero bytes and values above 0x7F can be listed without casts or a
// hand-counted length.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray b;
    for (int v : values)
        b.append(char(v));
    return b;
}

// 0x33 marks a date of 2^3 = 8 bytes, a big-endian double of seconds since the start of 2001.
// Going through the bits lets the caller pass NaN and out-of-range values unchanged.
QByteArray dateObject(double t)
{
    quint64 bits;
    std::memcpy(&bits, &t, 8);
    return bytes({0x33}) + BinaryBuilder::be(bits, 8);
}

// {key: true} with the key object given.
QByteArray dictWithKey(const QByteArray& key)
{
    BinaryBuilder b;
    // One entry: the key is object 1 and the value object 2. The three add() calls must stay in
    // this order for those references to hold.
    b.add(bytes({0xD1, 1, 2}));
    b.add(key);
    b.add(bytes({0x09}));
    return b.finish();
}

} // namespace

// Holds no state; it exists so that TEST_P bodies can ask GetParam() for the format.
class PLPropertyListFormats : public ::testing::TestWithParam<PLPropertyListFormat> {};

TEST_P(PLPropertyListFormats, RoundTripKeepsEveryTypeAndValue)
{
    const bool binary = GetParam() == PLPropertyListFormat::Binary;
    // Milliseconds go only into the binary tree. XML would drop them and the comparison with the
    // tree that was sent would fail.
    const QVariantMap tree = everyType(binary);
    PLError error;
    const QByteArray bytes = PLPropertyList::write(tree, GetParam(), &error);
    ASSERT_FALSE(bytes.isEmpty()) << qPrintable(error.localizedDescription());
    EXPECT_EQ(bytes.startsWith("bplist00"), binary);

    // Preset to the wrong format, so that a read() which never sets it is caught.
    PLPropertyListFormat seen = binary ? PLPropertyListFormat::XML : PLPropertyListFormat::Binary;
    const QVariant back = PLPropertyList::read(bytes, &error, &seen);
    ASSERT_TRUE(back.isValid()) << qPrintable(error.localizedDescription());
    EXPECT_EQ(seen, GetParam());
    EXPECT_TRUE(sameTree(back, tree));
    // QDateTime's == compares moments in time and would accept the same instant in local time, so
    // the UTC form is checked separately.
    EXPECT_EQ(back.toMap().value(QStringLiteral("date")).toDateTime().timeSpec(), Qt::UTC);

    // Roots other than a dictionary, and values normalised on the way in.
    for (const QVariant& root : {QVariant(QStringLiteral("just text")), QVariant(QVariantList{1, 2.5f}),
                                 QVariant(QStringList{QStringLiteral("a")})}) {
        // No error is asked for: a failed write gives empty bytes, reading those gives an invalid
        // QVariant, and sameTree() reports that as a type mismatch.
        const QVariant r = PLPropertyList::read(PLPropertyList::write(root, GetParam()));
        EXPECT_TRUE(sameTree(r, PLPropertyList::normalized(root)));
    }
    // The loop above takes its expected value from normalized() itself, so one result is pinned by
    // hand. 2.5 is exact in float and double, so widening it loses nothing.
    EXPECT_TRUE(sameTree(PLPropertyList::normalized(QVariantList{1, 2.5f}),
                         QVariantList{qint64(1), 2.5}));
}

// Covers the tests of this fixture that come further down as well; a new TEST_P on it needs no
// entry of its own.
INSTANTIATE_TEST_SUITE_P(Both, PLPropertyListFormats,
                         ::testing::Values(PLPropertyListFormat::XML, PLPropertyListFormat::Binary));

// Files written by another implementation read back equal, and ours read back there.
TEST(PLPropertyList, ExchangesFilesWithPythonPlistlib)
{
    // A machine without python3 fails the test rather than skipping it, so the exchange cannot go
    // unchecked unnoticed.
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    ASSERT_FALSE(python.isEmpty()) << "this test needs python3 on PATH";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    // The binary file carries milliseconds and the XML file does not, which is what expected(ms)
    // in the script allows for.
    const QVariantMap ours = everyType(true);
    ASSERT_TRUE(PLPropertyList::writeFile(dir.filePath(QStringLiteral("ours.bplist")), ours, PLPropertyListFormat::Binary));
    ASSERT_TRUE(PLPropertyList::writeFile(dir.filePath(QStringLiteral("ours.xml")), everyType(false), PLPropertyListFormat::XML));

    // Python's == treats True as 1 and 3 as 3.0, so this side proves values; exact types are
    // proved by sameTree() on the way back. The script stops before writing theirs.bplist if
    // either of our files differs. "same" repeats one string, which plistlib stores as a single
    // object referred to three times, so the reader meets shared references.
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
    PLChildProcess p;
    // With -c the folder's path arrives as sys.argv[1].
    ASSERT_TRUE(p.start(python, {QStringLiteral("-c"), QString::fromUtf8(script), dir.path()}));
    ASSERT_TRUE(p.waitForFinished(60000));
    // Must pass before theirs.bplist is read, since the script writes that file only after both
    // comparisons. What it printed is shown on failure, with the mismatching tree in it.
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardOutput().constData() << p.readAllStandardError().constData();

    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(char(i));
    // The script's `theirs` in the types the reader must give back: whole numbers as qint64 and
    // the naive Python datetime as UTC. 2^40 needs the 8-byte integer form.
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
    // `error` is used only for the message; sameTree() below would report an unreadable file
    // merely as a type mismatch.
    const QVariant read = PLPropertyList::readFile(dir.filePath(QStringLiteral("theirs.bplist")), &error);
    ASSERT_TRUE(read.isValid()) << qPrintable(error.localizedDescription());
    EXPECT_TRUE(sameTree(read, theirs));
}

TEST(PLPropertyList, HostileBinaryListsAreRefused)
{
    // Used for the two truncation rows. Cutting a list moves the point from which the trailer is
    // found, so what the reader takes for a trailer is then other data; those rows ask for just
    // the general error text.
    const QByteArray good = PLPropertyList::write(everyType(true), PLPropertyListFormat::Binary);
    ASSERT_FALSE(good.isEmpty());

    // A chain of arrays each holding the one before: depth `n`.
    auto chain = [](int n) {
        // Two-byte references, because the chains are longer than 256 objects and an index such as
        // 300 would lose its high byte. The last array added is the outermost, hence the top index
        // n - 1.
        BinaryBuilder b;
        b.refSize = 2;
        b.add(QByteArray(1, char(0xA0)));
        for (int i = 1; i < n; ++i)
            b.add(b.array({i - 1}));
        return b.finish(quint64(n - 1));
    };
    // Each array holds the one before twice: 2^n values from n objects.
    auto doubling = [](int n) {
        // Object 0 is `true`, and each array costs one value plus twice the one before: 1, 3, 7,
        // up to 2^n - 1. For n = 22 that is 4,194,303 values, below kMaxNodes, but the list has
        // 192 bytes and so is allowed just the minimum of 2^18 = 262,144. It is the allowance by
        // size that refuses it.
        BinaryBuilder b;
        b.add(QByteArray(1, char(0x09)));
        for (int i = 1; i < n; ++i)
            b.add(b.array({i - 1, i - 1}));
        return b.finish(quint64(n - 1));
    };
    // A chain 500 deep, reached from the top at once and again from under 30 more arrays: each
    // object is within the limit where it is first met, the expanded tree is not.
    // The chain is of arrays or of dictionaries.
    auto sharedTooDeep = [](bool dicts) {
        // From the top array the chain is reached at 1 + 500 = 501 levels, within kMaxDepth of
        // 512, and through the 30 arrays at 1 + 30 + 500 = 531, beyond it. A reader that remembers
        // an object as already visited and does not add up depth again would let this through.
        BinaryBuilder b;
        b.refSize = 2;
        const int key = b.add(bytes({0x51, 'k'}));
        int inner = b.add(bytes({dicts ? 0xD0 : 0xA0}));
        // Each dictionary has the marker for one entry, then a key reference and a value reference
        // of two bytes. The dictionaries share the one key object.
        for (int i = 1; i < 500; ++i)
            inner = b.add(dicts ? bytes({0xD1}) + BinaryBuilder::be(quint64(key), 2) + BinaryBuilder::be(quint64(inner), 2)
                                : b.array({inner}));
        int under = inner;
        for (int j = 0; j < 30; ++j)
            under = b.add(b.array({under}));
        // add() is evaluated as an argument before finish() runs, so the top array is part of the
        // list that gets written.
        return b.finish(quint64(b.add(b.array({inner, under}))));
    };
    // Object 0 refers to 1 and object 1 back to 0, so following references without noting the path
    // taken would never end.
    BinaryBuilder cycle;
    cycle.add(cycle.array({1}));
    cycle.add(cycle.array({0}));
    BinaryBuilder one;
    one.add(QByteArray(1, char(0x09)));   // true
    BinaryBuilder badRef;
    badRef.add(badRef.array({5}));
    BinaryBuilder refAtCount;   // [true, <object 2>] in a list of two objects
    refAtCount.add(refAtCount.array({1, 2}));
    refAtCount.add(bytes({0x09}));
    BinaryBuilder hugeCount;   // an array claiming 2^40 elements
    // 0xAF says that the length follows and 0x13 that it is an 8-byte integer. 2^40 references
    // would need at least 2^40 bytes, and the object area holds 10.
    hugeCount.add(QByteArray("\xAF\x13", 2) + BinaryBuilder::be(quint64(1) << 40, 8));
    BinaryBuilder bigInt;      // 2^64 - 1 in the 16-byte form
    // The upper 8 bytes are zero and the lower ones all ones, so the value fits quint64 but not
    // the qint64 that integers are read into.
    bigInt.add(QByteArray(1, char(0x14)) + BinaryBuilder::be(0, 8) + BinaryBuilder::be(~quint64(0), 8));
    BinaryBuilder farDate;     // year 2200
    farDate.add(dateObject(6.3e9));
    BinaryBuilder loneSurrogate;
    // 0x61 is a UTF-16 string of one unit, here a low surrogate with no high one before it.
    loneSurrogate.add(QByteArray(1, char(0x61)) + BinaryBuilder::be(0xDC00, 2));
    BinaryBuilder numberKey;   // {1: true}
    numberKey.add(QByteArray("\xD1\x01\x02", 3));
    numberKey.add(QByteArray("\x10\x01", 2));
    numberKey.add(QByteArray(1, char(0x09)));
    BinaryBuilder nulKey;      // {"a\0": true}: the library aborts on such keys
    nulKey.add(QByteArray("\xD1\x01\x02", 3));
    nulKey.add(QByteArray("\x52\x61\x00", 3));
    nulKey.add(QByteArray(1, char(0x09)));
    // Each list from here on is a copy of an earlier one with a single field changed, so that a
    // refusal can be put down to that field.
    BinaryBuilder outsideOffset = one;
    outsideOffset.offsets[0] = 4000;
    BinaryBuilder offsetAtTable = one;
    // The header takes 8 bytes and the one object 1, so the table begins at 9: the first offset
    // that is too large.
    offsetAtTable.offsets[0] = 9;   // where the offset table begins
    BinaryBuilder offsetInHeader = one;
    offsetInHeader.offsets[0] = 3;
    BinaryBuilder keyOutside = nulKey;
    // Object 1 is the key. The row expects the complaint about the key, so the reader has to
    // notice the bad offset while it checks the dictionary, before it touches the key's bytes.
    keyOutside.offsets[1] = 4000;
    BinaryBuilder refSize0 = one;
    // Can be changed after the object was added because `true` holds no references; the one byte
    // in the trailer is what differs.
    refSize0.refSize = 0;
    BinaryBuilder refSize9 = one;
    refSize9.refSize = 9;

    using E = PLPropertyList::ErrorCode;
    // Several rows also fix the order of checks. With kMaxNodes added, the count is 8,000,001: the
    // table could not hold that either, yet the expected error is the cap on objects, so the cap
    // is tested before the table's bounds. With 1,000,000 added the count is under the cap and the
    // bounds refuse it. Rows with one object and wrong references work because checks on the
    // length come before references are followed.
    const Refusal cases[] = {
        // Header and trailer.
        {"header only", QByteArray("bplist00"), E::ErrorMalformed, "bad header or too short"},
        {"another version", QByteArray("bplist01") + one.finish().mid(8), E::ErrorMalformed, "bad header or too short"},
        {"truncated to half", good.left(good.size() / 2), E::ErrorMalformed, "binary property list"},
        {"truncated by one", good.left(good.size() - 1), E::ErrorMalformed, "binary property list"},
        {"offset size 0", one.finish(0, 0), E::ErrorMalformed, "bad offset or reference size"},
        {"offset size 9", one.finish(0, 9), E::ErrorMalformed, "bad offset or reference size"},
        {"reference size 0", refSize0.finish(), E::ErrorMalformed, "bad offset or reference size"},
        {"reference size 9", refSize9.finish(), E::ErrorMalformed, "bad offset or reference size"},
        {"no objects", one.finish(0, 4, 0, -1), E::ErrorMalformed, "bad object count or top object"},
        {"top object past the count", one.finish(3), E::ErrorMalformed, "bad object count or top object"},
        {"top object at the count", one.finish(1), E::ErrorMalformed, "bad object count or top object"},
        {"more objects than values allowed", one.finish(0, 4, 0, PLPropertyList::kMaxNodes), E::ErrorTooManyNodes,
         "too many objects"},
        {"offset table inside the header", one.finish(0, 4, -1), E::ErrorMalformed, "offset table out of bounds"},
        {"offset table past the end", one.finish(0, 4, 1000), E::ErrorMalformed, "offset table out of bounds"},
        {"offset table over the trailer", one.finish(0, 4, 1), E::ErrorMalformed, "offset table out of bounds"},
        {"object count past the table", one.finish(0, 4, 0, 1'000'000), E::ErrorMalformed, "offset table out of bounds"},
        // Where objects are.
        {"object offset outside the file", outsideOffset.finish(), E::ErrorMalformed, "object offset out of bounds"},
        {"object offset at the offset table", offsetAtTable.finish(), E::ErrorMalformed, "object offset out of bounds"},
        {"object offset in the header", offsetInHeader.finish(), E::ErrorMalformed, "object offset out of bounds"},
        {"reference out of range", badRef.finish(), E::ErrorMalformed, "reference out of range"},
        {"reference at the object count", refAtCount.finish(), E::ErrorMalformed, "reference out of range"},
        {"reference cycle", cycle.finish(), E::ErrorMalformed, "reference cycle"},
        // Scalars.
        {"null", single(bytes({0x00})), E::ErrorMalformed, "unsupported simple value"},
        {"fill byte", single(bytes({0x0F})), E::ErrorMalformed, "unsupported simple value"},
        {"integer of 32 bytes", single(bytes({0x15}) + QByteArray(32, '\1')), E::ErrorMalformed, "bad integer size"},
        {"truncated integer", single(bytes({0x13, 0, 0})), E::ErrorMalformed, "truncated integer"},
        {"integer beyond 64 bits", bigInt.finish(), E::ErrorUnsupportedValue, "integer out of range"},
        {"negative 16-byte integer", single(bytes({0x14}) + BinaryBuilder::be(~quint64(0), 8) + BinaryBuilder::be(1, 8)),
         E::ErrorUnsupportedValue, "integer out of range"},
        {"real of 2 bytes", single(bytes({0x21, 0, 0})), E::ErrorMalformed, "bad real size"},
        {"truncated real", single(bytes({0x23, 0, 0, 0, 0})), E::ErrorMalformed, "truncated real"},
        {"date of 4 bytes", single(bytes({0x32, 0, 0, 0, 0})), E::ErrorMalformed, "bad date"},
        {"truncated date", single(bytes({0x33, 0, 0, 0, 0})), E::ErrorMalformed, "bad date"},
        {"date beyond 2069", farDate.finish(), E::ErrorUnsupportedValue, "date out of range"},
        {"date before 1933", single(dateObject(-2.2e9)), E::ErrorUnsupportedValue, "date out of range"},
        {"date that is NaN", single(dateObject(std::numeric_limits<double>::quiet_NaN())), E::ErrorUnsupportedValue,
         "date out of range"},
        {"UID of 3 bytes", single(bytes({0x82, 0, 0, 1})), E::ErrorMalformed, "unsupported UID size"},
        {"truncated UID", single(bytes({0x83, 0, 1})), E::ErrorMalformed, "truncated UID"},
        {"unsupported kind", single(bytes({0x70})), E::ErrorMalformed, "unsupported object kind"},
        {"set", single(bytes({0xC0})), E::ErrorMalformed, "unsupported object kind"},
        // Lengths, data and strings.
        {"length marker cut off", single(bytes({0x4F})), E::ErrorMalformed, "truncated length"},
        {"length marker not an integer", single(bytes({0x4F, 0x20, 0})), E::ErrorMalformed, "bad length marker"},
        {"length of 16 bytes", single(bytes({0x4F, 0x14}) + QByteArray(16, '\0')), E::ErrorMalformed, "bad length marker"},
        {"length bytes cut off", single(bytes({0x4F, 0x12, 0})), E::ErrorMalformed, "truncated length"},
        {"length beyond 63 bits", single(bytes({0x4F, 0x13}) + BinaryBuilder::be(~quint64(0), 8)), E::ErrorMalformed,
         "length out of range"},
        {"UTF-16 length beyond 63 bits of bytes", single(bytes({0x6F, 0x13}) + BinaryBuilder::be(quint64(1) << 62, 8)),
         E::ErrorMalformed, "length out of range"},
        {"truncated data", single(bytes({0x45, 1, 2})), E::ErrorMalformed, "truncated data or string"},
        {"truncated ASCII string", single(bytes({0x55, 'a', 'b'})), E::ErrorMalformed, "truncated data or string"},
        {"truncated UTF-16 string", single(bytes({0x62, 0, 'a', 0})), E::ErrorMalformed, "truncated data or string"},
        {"lone UTF-16 surrogate", loneSurrogate.finish(), E::ErrorMalformed, "broken UTF-16 string"},
        {"high surrogate at the end, a low one after it", [] {
             // The string is one unit long, D8 00, and object 1 puts DC 00 right behind it. A
             // reader that looked for the second half of the pair without minding the string's end
             // would find a valid one.
             BinaryBuilder b;   // the bytes after the string are not part of it
             b.add(bytes({0x61, 0xD8, 0x00}));
             b.add(bytes({0xDC, 0x00}));
             return b.finish();
         }(),
         E::ErrorMalformed, "broken UTF-16 string"},
        {"high surrogate before a letter", single(bytes({0x62, 0xD8, 0x00, 0, 'a'})), E::ErrorMalformed, "broken UTF-16 string"},
        {"ASCII string holding NUL", single(bytes({0x53, 'a', 0, 'b'})), E::ErrorUnsupportedValue, "string holds a NUL"},
        {"UTF-16 string holding NUL", single(bytes({0x63, 0, 'a', 0, 0, 0, 'b'})), E::ErrorUnsupportedValue,
         "string holds a NUL"},
        // Arrays and dictionaries.
        {"huge element count", hugeCount.finish(), E::ErrorMalformed, "truncated array or dictionary"},
        {"array with a broken length", single(bytes({0xAF, 0x20, 0})), E::ErrorMalformed, "bad length marker"},
        {"array of 3 with one reference", single(bytes({0xA3, 0})), E::ErrorMalformed, "truncated array or dictionary"},
        {"dictionary of 2 with two references", single(bytes({0xD2, 0, 0})), E::ErrorMalformed, "truncated array or dictionary"},
        {"dictionary key not a string", numberKey.finish(), E::ErrorMalformed, "dictionary key is not a string"},
        {"dictionary key holding NUL", nulKey.finish(), E::ErrorMalformed, "dictionary key is not a string or holds a NUL"},
        {"dictionary key outside the file", keyOutside.finish(), E::ErrorMalformed, "dictionary key is not a string"},
        {"dictionary key with a broken length", dictWithKey(bytes({0x5F, 0x20, 0})), E::ErrorMalformed, "bad length marker"},
        {"dictionary key with a huge length", dictWithKey(bytes({0x5F, 0x13}) + BinaryBuilder::be(quint64(1) << 40, 8)),
         E::ErrorMalformed, "truncated data or string"},
        {"dictionary key longer than the file", dictWithKey(bytes({0x65, 0, 'a'})), E::ErrorMalformed, "truncated data or string"},
        // Limits.
        {"binary depth bomb", chain(PLPropertyList::kMaxDepth + 10), E::ErrorTooDeep, "binary property list: nesting too deep"},
        {"shared arrays too deep where they are met again", sharedTooDeep(false), E::ErrorTooDeep, "nesting too deep"},
        {"shared dictionaries too deep where they are met again", sharedTooDeep(true), E::ErrorTooDeep, "nesting too deep"},
        {"shared references expanding to 2^40 values", doubling(40), E::ErrorTooManyNodes, "once shared ones expand"},
        {"a few hundred bytes expanding to 4M values", doubling(22), E::ErrorTooManyNodes, "once shared ones expand"},
    };
    for (const Refusal& c : cases)
        expectRefused(c);

    // Too large is refused before a byte is looked at.
    {
        const PLGuardedBytes huge(PLPropertyList::kMaxInputBytes + 1);
        PLError error;
        EXPECT_FALSE(PLPropertyList::read(huge.bytes(), &error).isValid());
        EXPECT_EQ(error.code, PLPropertyList::ErrorTooLarge);
    }

    // The same builders make lists that are fine at the limits.
    EXPECT_TRUE(PLPropertyList::read(chain(PLPropertyList::kMaxDepth - 1)).isValid());
    // 2^12 - 1 = 4095 values, far below the minimum allowance, so sharing by itself is no reason
    // to refuse a list. The 2 is the outermost array's element count.
    EXPECT_EQ(PLPropertyList::read(doubling(12)).toList().size(), 2);
    // Each row sits close to a refused one above, so a check made too strict fails here. Offsets 3
    // bytes wide show that widths need not be powers of two. The string's last byte is the last
    // one before the offset table. 978307200 is the start of 2001 in Unix seconds, and 2147483646
    // is 2^31 - 2.
    const struct {
        const char* name;
        QByteArray bytes;
        QVariant value;
    } accepted[] = {
        {"true", one.finish(), QVariant(true)},
        {"offsets 3 bytes wide", one.finish(0, 3), QVariant(true)},
        {"offsets 8 bytes wide", one.finish(0, 8), QVariant(true)},
        {"16-byte integer at the top of 63 bits",
         single(bytes({0x14}) + BinaryBuilder::be(0, 8) + BinaryBuilder::be(quint64(std::numeric_limits<qint64>::max()), 8)),
         QVariant(std::numeric_limits<qint64>::max())},
        {"UIDs of 1, 2 and 4 bytes", [] {
             // The low bits of a UID marker hold its width less one: 0x80 is followed by one byte,
             // 0x81 by two and 0x83 by four. The bytes read as 7, 0x0100 = 256 and 0x00010000 =
             // 65536.
             BinaryBuilder b;
             b.add(b.array({1, 2, 3}));
             b.add(bytes({0x80, 7}));
             b.add(bytes({0x81, 1, 0}));
             b.add(bytes({0x83, 0, 1, 0, 0}));
             return b.finish();
         }(),
         QVariant(QVariantList{QVariant::fromValue(PLPropertyListUID{7}), QVariant::fromValue(PLPropertyListUID{256}),
                               QVariant::fromValue(PLPropertyListUID{65536})})},
        {"UTF-16 pair", single(bytes({0x62, 0xD8, 0x34, 0xDD, 0x1E})), QVariant(QStringLiteral("𝄞"))},
        {"string filling the object area", single(bytes({0x5F, 0x10, 3, 'a', 'b', 'c'})), QVariant(QStringLiteral("abc"))},
        {"date just inside the range", single(dateObject(2147483646.0)),
         QVariant(QDateTime::fromSecsSinceEpoch(978307200LL + 2147483646LL, Qt::UTC))},
    };
    for (const auto& a : accepted) {
        SCOPED_TRACE(a.name);
        // Accepted lists are read against the guard page too, since a read past the end can also
        // happen on the way to a correct value.
        const PLGuardedBytes guarded(a.bytes);
        PLError error;
        const QVariant v = PLPropertyList::read(guarded.bytes(), &error);
        // A refused list gives an invalid QVariant, which fails on its type; the error text then
        // tells why.
        EXPECT_TRUE(sameTree(v, a.value)) << qPrintable(error.localizedDescription());
    }
}

TEST(PLPropertyList, HostileXmlListsAreRefused)
{
    // kMaxNodes elements and the array around them make 8,000,001 values, so the array itself has
    // to count for this to be refused. At 7 bytes an element the text is about 56 MB, well under
    // kMaxInputBytes, so the size check does not refuse it first.
    QByteArray tooMany("<array>");
    for (qint64 i = 0; i < PLPropertyList::kMaxNodes; ++i)
        tooMany.append("<true/>");
    tooMany.append("</array>");
    // The innermost dictionary holds `true`, a scalar, which adds no level: kMaxDepth dictionaries
    // are accepted below and one more is refused.
    auto deepDicts = [](int depth) {
        QByteArray s;
        for (int i = 0; i < depth; ++i)
            s.append("<dict><key>k</key>");
        s.append("<true/>");
        for (int i = 0; i < depth; ++i)
            s.append("</dict>");
        return xmlWith(s);
    };

    using E = PLPropertyList::ErrorCode;
    // The codes separate a number that is well formed but too large from text that is no number:
    // decimal digits beyond 64 bits are ErrorUnsupportedValue, while hexadecimal beyond 64 bits is
    // expected as ErrorMalformed. -0x8000000000000001 is one below the smallest qint64. The
    // literal in the base64 row is split because \xa9 would otherwise take the following A as
    // another hexadecimal digit.
    const Refusal cases[] = {
        {"empty", QByteArray(), E::ErrorMalformed, "empty property list"},
        {"not a property list", QByteArray("hello there"), E::ErrorMalformed, "XML property list, line 1"},
        {"only a declaration", QByteArray("<?xml version=\"1.0\"?>"), E::ErrorMalformed, "XML property list"},
        {"truncated XML", PLPropertyList::write(everyType(false), PLPropertyListFormat::XML).left(300), E::ErrorMalformed,
         "XML property list"},
        {"XML depth bomb", deepXml(PLPropertyList::kMaxDepth + 10), E::ErrorTooDeep, "nesting too deep"},
        {"XML deep beyond any stack", deepXml(200000), E::ErrorTooDeep, "nesting too deep"},
        {"XML dictionaries too deep", deepDicts(PLPropertyList::kMaxDepth + 1), E::ErrorTooDeep, "nesting too deep"},
        {"XML too many values", tooMany, E::ErrorTooManyNodes, "too many values"},
        // Integers.
        {"XML integer beyond 64 bits", xmlWith("<integer>99999999999999999999</integer>"), E::ErrorUnsupportedValue,
         "integer out of range"},
        {"XML hex integer beyond 63 bits", xmlWith("<integer>0x8000000000000000</integer>"), E::ErrorUnsupportedValue,
         "integer out of range"},
        {"XML negative hex integer beyond 63 bits", xmlWith("<integer>-0x8000000000000001</integer>"),
         E::ErrorUnsupportedValue, "integer out of range"},
        {"XML hex integer beyond 64 bits", xmlWith("<integer>0x10000000000000000</integer>"), E::ErrorMalformed, "bad integer"},
        {"XML hex integer that is not one", xmlWith("<integer>0xZZ</integer>"), E::ErrorMalformed, "bad integer"},
        {"XML integer that is not one", xmlWith("<integer>12abc</integer>"), E::ErrorMalformed, "bad integer"},
        {"XML integer of other digits", xmlWith("<integer>\xd9\xa1\xd9\xa2</integer>"), E::ErrorMalformed, "bad integer"},
        {"XML empty integer", xmlWith("<integer></integer>"), E::ErrorMalformed, "bad integer"},
        {"XML lone minus", xmlWith("<integer>-</integer>"), E::ErrorMalformed, "bad integer"},
        // Other scalars.
        {"XML real that is not one", xmlWith("<real>1.2.3</real>"), E::ErrorMalformed, "bad real"},
        {"XML empty real", xmlWith("<real/>"), E::ErrorMalformed, "bad real"},
        {"XML bad date", xmlWith("<date>yesterday</date>"), E::ErrorMalformed, "bad date"},
        {"XML bad base64", xmlWith("<data>!!!!</data>"), E::ErrorMalformed, "bad base64"},
        {"XML base64 with a letter outside ASCII", xmlWith("<data>AA\xc3\xa9" "A</data>"), E::ErrorMalformed, "bad base64"},
        {"XML element inside a string", xmlWith("<string>a<b/></string>"), E::ErrorMalformed, "XML property list"},
        {"XML element inside an integer", xmlWith("<integer>1<b/></integer>"), E::ErrorMalformed, "XML property list"},
        {"XML element inside a real", xmlWith("<real>1<b/></real>"), E::ErrorMalformed, "XML property list"},
        {"XML element inside a date", xmlWith("<date><b/></date>"), E::ErrorMalformed, "XML property list"},
        {"XML element inside data", xmlWith("<data>AA<b/></data>"), E::ErrorMalformed, "XML property list"},
        {"XML element inside a boolean", xmlWith("<true><b/></true>"), E::ErrorMalformed, "XML property list"},
        {"XML NUL character", xmlWith("<string>a&#0;b</string>"), E::ErrorMalformed, "XML property list"},
        {"XML raw NUL in a key", xmlWith(QByteArray("<dict><key>a\0b</key><true/></dict>", 35)), E::ErrorMalformed,
         "XML property list"},
        // Structure.
        {"XML unterminated comment", xmlWith("<!-- <array>"), E::ErrorMalformed, "XML property list"},
        {"XML unclosed array", QByteArray("<array><true/>"), E::ErrorMalformed, "XML property list"},
        {"XML key without a value", xmlWith("<dict><key>a</key></dict>"), E::ErrorMalformed, "without a value"},
        {"XML entry without a key", xmlWith("<dict><string>a</string></dict>"), E::ErrorMalformed, "without a key"},
        {"XML element inside a key", xmlWith("<dict><key>a<b/></key><true/></dict>"), E::ErrorMalformed, "XML property list"},
        {"XML bad value in a dictionary", xmlWith("<dict><key>a</key><integer>x</integer></dict>"), E::ErrorMalformed,
         "bad integer"},
        {"XML text inside a dictionary", xmlWith("<dict>stray</dict>"), E::ErrorMalformed, "text outside a value"},
        {"XML two root values", xmlWith("<true/><false/>"), E::ErrorMalformed, "more than one value"},
        {"XML text after the value", xmlWith("<true/>stray"), E::ErrorMalformed, "text outside a value"},
        {"XML two bare root values", QByteArray("<true/><false/>"), E::ErrorMalformed, "XML property list"},
        {"XML content after the plist", xmlWith("<true/>") + "<plist/>", E::ErrorMalformed, "XML property list"},
        {"XML unknown element", xmlWith("<color>red</color>"), E::ErrorMalformed, "unknown element <color>"},
        {"XML text between values", xmlWith("<array>stray<true/></array>"), E::ErrorMalformed, "text outside a value"},
        {"XML empty plist", xmlWith(""), E::ErrorMalformed, "empty plist"},
    };
    for (const Refusal& c : cases)
        expectRefused(c);

    // At the limits.
    EXPECT_TRUE(PLPropertyList::read(deepXml(PLPropertyList::kMaxDepth)).isValid());
    EXPECT_TRUE(PLPropertyList::read(deepDicts(PLPropertyList::kMaxDepth)).isValid());
    // The magnitude 2^63 fits qint64 only with the minus sign; the same digits without it are
    // refused above. The reader must therefore consider the sign when it checks the range.
    EXPECT_EQ(PLPropertyList::read(xmlWith("<integer>-0x8000000000000000</integer>")),
              QVariant(std::numeric_limits<qint64>::min()));
    EXPECT_EQ(PLPropertyList::read(xmlWith("<integer>0x7fffffffffffffff</integer>")),
              QVariant(std::numeric_limits<qint64>::max()));
}

TEST_P(PLPropertyListFormats, LargeListsRoundTrip)
{
    // Past 64 KiB and 65536 objects the binary form's offsets and references grow to 3 bytes;
    // the shared `true` makes the values outnumber the list's bytes.
    QVariantList names;
    // The numbers make each string different, so none can be shared and the list really has more
    // than 65536 objects.
    for (int i = 0; i < 70000; ++i)
        names.append(QStringLiteral("layer %1").arg(i));
    // Together 670,003 values without the keys, more than the minimum allowance of 2^18, so the
    // binary list is accepted only because the allowance grows with its size.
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
    // `path` is where the error must point: the root is "/", and "/b/1/e" is key b, list index 1,
    // key e. QVariantMap walks its keys in sorted order, so the valid "a" comes before the bad
    // value and must not end up in the path. The unsigned value is refused because integers are
    // held as qint64.
    const struct {
        const char* name;
        QVariant value;
        E code;
        const char* path;
    } cases[] = {
        {"a point", QVariantMap{{QStringLiteral("p"), QPointF(1, 2)}}, E::ErrorUnsupportedValue, "/p"},
        {"a missing value in a list", QVariantList{1, QVariant()}, E::ErrorUnsupportedValue, "/1"},
        {"a point deep down, after good siblings",
         QVariantMap{{QStringLiteral("a"), 1},
                     {QStringLiteral("b"), QVariantList{QVariantMap{{QStringLiteral("c"), 2}},
                                                        QVariantMap{{QStringLiteral("d"), 3}, {QStringLiteral("e"), QPointF()}}}}},
         E::ErrorUnsupportedValue, "/b/1/e"},
        {"NUL inside a string", QVariantList{QString(QChar(0))}, E::ErrorUnsupportedValue, "/0"},
        {"a date beyond 2069", QVariant(utc("2100-01-01T00:00:00Z")), E::ErrorUnsupportedValue, "/"},
        {"an unsigned beyond 63 bits", QVariant(std::numeric_limits<quint64>::max()), E::ErrorUnsupportedValue, "/"},
    };
    for (const auto& c : cases) {
        // Both formats must refuse with the same code and path, the date included, although XML
        // text could spell the year 2100.
        for (auto format : {PLPropertyListFormat::XML, PLPropertyListFormat::Binary}) {
            // Made anew for each format, so that a code left by the previous write cannot satisfy
            // the checks.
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
    // Kept to compare bytes rather than parsed values: a rewritten file with equal content in
    // another layout would count as a change.
    const QByteArray before = f.readAll();
    f.close();

    PLError error;
    // QPointF is no property-list value, so this write fails on a path that already holds a good
    // file.
    EXPECT_FALSE(PLPropertyList::writeFile(path, QVariantMap{{QStringLiteral("v"), QPointF()}},
                                           PLPropertyListFormat::XML, &error));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    f.close();

    // Replaces an XML file with a binary one under the same name; readFile() goes by the content,
    // not by the name.
    ASSERT_TRUE(PLPropertyList::writeFile(path, QVariantMap{{QStringLiteral("v"), 2}}, PLPropertyListFormat::Binary));
    EXPECT_EQ(PLPropertyList::readFile(path).toMap().value(QStringLiteral("v")), QVariant(qint64(2)));
    // No temporary file may remain from the failed write or the successful ones. This has to run
    // before big.plist is created in the same folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("a.plist")});

    // Too large to read is refused before reading; a missing file is a file error.
    const QString big = dir.filePath(QStringLiteral("big.plist"));
    QFile b(big);
    ASSERT_TRUE(b.open(QIODevice::WriteOnly));
    ASSERT_TRUE(b.resize(PLPropertyList::kMaxInputBytes + 1));   // sparse: costs no disk
    b.close();
    // `error` is reused from the failed write, but each call here expects another code than the
    // one before, so a leftover code would be noticed.
    EXPECT_FALSE(PLPropertyList::readFile(big, &error).isValid());
    EXPECT_EQ(error.code, PLPropertyList::ErrorTooLarge);
    EXPECT_FALSE(PLPropertyList::readFile(dir.filePath(QStringLiteral("none.plist")), &error).isValid());
    EXPECT_EQ(error.code, PLPropertyList::ErrorFile);

    // A small file takes about its own size to read, not the cap: with 64 MiB of address space
    // to spare it still reads.
    const auto readWithLittleToSpare = [&path] {
        // The first number in statm is the size of the process's address space in pages. It stays
        // 0 if the file cannot be opened or parsed.
        long pages = 0;
        if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld", &pages) != 1)
                pages = 0;
            std::fclose(statm);
        }
        // The limit is set relative to what is already mapped, since the test program's own size
        // differs between builds. 64 MiB is a quarter of kMaxInputBytes, so a buffer of the full
        // cap could not be allocated.
        const rlim_t limit = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(64) << 20);
        const struct rlimit r{limit, limit};
        // Status 2 marks a failed setup, apart from 1 for a wrong value. With pages at 0 the limit
        // would be a bare 64 MiB, perhaps less than the process already uses.
        if (pages == 0 || setrlimit(RLIMIT_AS, &r) != 0)
            std::_Exit(2);
        std::_Exit(PLPropertyList::readFile(path).toMap().value(QStringLiteral("v")) == QVariant(qint64(2)) ? 0 : 1);
    };
    // EXPECT_EXIT runs the call in a child process, so the lowered limit ends with that child and
    // does not touch the tests that follow.
    EXPECT_EXIT(readWithLittleToSpare(), ::testing::ExitedWithCode(0), "");
}

TEST(PLPropertyList, ReadsXmlAsOtherWritersWriteIt)
{
    // Each entry is a spelling that our own output need not contain. The text joins entities, a
    // character reference and a CDATA section into one string; the integers come in hexadecimal
    // and with blanks around them; the base64 is broken over lines, AAEC and /w== making 00 01 02
    // FF. A dictionary with the key CF$UID is how XML spells a UID.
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
    // A refused list also becomes an empty map through toMap(), so this check stands for a
    // successful read.
    ASSERT_FALSE(m.isEmpty()) << qPrintable(error.localizedDescription());
    EXPECT_EQ(m.value(QStringLiteral("text")), QVariant(QStringLiteral("a <b> & ☺ <raw>")));
    EXPECT_EQ(m.value(QStringLiteral("hex")), QVariant(qint64(31)));
    EXPECT_EQ(m.value(QStringLiteral("neg")), QVariant(qint64(-12)));
    // NaN equals nothing, itself included, so it cannot be compared like the other values.
    EXPECT_TRUE(std::isnan(m.value(QStringLiteral("nan")).toDouble()));
    EXPECT_EQ(m.value(QStringLiteral("inf")).toDouble(), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(m.value(QStringLiteral("when")), QVariant(utc("2030-07-08T09:10:11Z")));
    EXPECT_EQ(m.value(QStringLiteral("bytes")), QVariant(QByteArray("\x00\x01\x02\xff", 4)));
    EXPECT_EQ(m.value(QStringLiteral("none")), QVariant(QVariantMap{}));
    EXPECT_EQ(m.value(QStringLiteral("ref")).value<PLPropertyListUID>().value, 3u);
    // A missing key would give an invalid QVariant, so the type is checked first. The string must
    // then be empty without being null, as the two differ in Qt.
    EXPECT_EQ(m.value(QStringLiteral("empty")).metaType().id(), QMetaType::QString);
    EXPECT_FALSE(m.value(QStringLiteral("empty")).toString().isNull());
}

// Around the 2001 epoch each form has its own edge: times before it count down, and the second
// before it has a zero whole part. XML keeps whole seconds, rounded down; binary keeps milliseconds.
TEST_P(PLPropertyListFormats, DatesAroundTheEpochRoundTrip)
{
    const bool binary = GetParam() == PLPropertyListFormat::Binary;
    // Binary must return `date` itself and XML must return `xmlBack`. The first row is -0.5
    // seconds from the epoch: cutting the fraction off would give 0 and so 2001-01-01T00:00:00,
    // while rounding down gives -1 and 23:59:59. The 1969 row is the same trap for code that
    // divides Unix milliseconds by 1000.
    const struct {
        const char* date;
        const char* xmlBack;
    } cases[] = {
        {"2000-12-31T23:59:59.500Z", "2000-12-31T23:59:59Z"},
        {"2000-12-31T23:59:59.999Z", "2000-12-31T23:59:59Z"},
        {"2000-12-31T23:59:59.001Z", "2000-12-31T23:59:59Z"},
        {"2000-12-31T23:59:59Z", "2000-12-31T23:59:59Z"},
        {"2000-12-31T23:59:58.250Z", "2000-12-31T23:59:58Z"},
        {"1990-06-01T12:00:00.750Z", "1990-06-01T12:00:00Z"},
        {"1969-12-31T23:59:59.500Z", "1969-12-31T23:59:59Z"},
        {"1950-01-01T00:00:00.250Z", "1950-01-01T00:00:00Z"},
        {"1950-01-01T00:00:00Z", "1950-01-01T00:00:00Z"},
        {"2001-01-01T00:00:00Z", "2001-01-01T00:00:00Z"},
        {"2001-01-01T00:00:00.500Z", "2001-01-01T00:00:00Z"},
        {"2001-01-01T00:00:01.999Z", "2001-01-01T00:00:01Z"},
        {"2024-03-05T06:07:08.123Z", "2024-03-05T06:07:08Z"},
        {"2024-03-05T06:07:08Z", "2024-03-05T06:07:08Z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.date);
        const QDateTime sent = utc(c.date);
        PLError error;
        const QVariant back = PLPropertyList::read(PLPropertyList::write(QVariantList{sent}, GetParam(), &error), &error);
        ASSERT_TRUE(back.isValid()) << qPrintable(error.localizedDescription());
        const QDateTime got = back.toList().value(0).toDateTime();
        EXPECT_EQ(got, binary ? sent : utc(c.xmlBack)) << qPrintable(got.toString(Qt::ISODateWithMs));
        EXPECT_EQ(got.timeSpec(), Qt::UTC);
    }
}

// Reals come back bit for bit, the sign of zero too.
TEST_P(PLPropertyListFormats, RealsRoundTripBitForBit)
{
    // Chosen to strain the decimal text of the XML form: 5e-324 is the smallest double above zero,
    // and max and lowest overflow if rounded outward. 3.0 could be written like an integer.
    const double reals[] = {-0.0, 0.0, 0.1, -1.5, 3.0, 1e300, -1e-300, 5e-324, std::numeric_limits<double>::max(),
                            std::numeric_limits<double>::lowest(), std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity()};
    QVariantList sent;
    for (double d : reals)
        sent.append(d);
    // Added last, so that the indices of `reals` and `back` match in the loop, and checked apart
    // by isnan() because a NaN has many bit patterns.
    sent.append(std::numeric_limits<double>::quiet_NaN());
    PLError error;
    const QVariantList back = PLPropertyList::read(PLPropertyList::write(sent, GetParam(), &error), &error).toList();
    // A failed write or read ends up as an empty list here, so the size check also keeps the
    // indexing below within bounds.
    ASSERT_EQ(back.size(), sent.size()) << qPrintable(error.localizedDescription());
    for (qsizetype i = 0; i < qsizetype(std::size(reals)); ++i) {
        SCOPED_TRACE(reals[i]);
        ASSERT_EQ(back[i].metaType().id(), QMetaType::Double);
        const double got = back[i].toDouble();
        // == holds for -0.0 and 0.0, so the bytes are compared instead.
        EXPECT_EQ(std::memcmp(&got, &reals[i], sizeof got), 0) << got;
        EXPECT_EQ(std::signbit(got), std::signbit(reals[i]));
    }
    EXPECT_TRUE(std::isnan(back.last().toDouble()));
}

// A FIFO would hold the reader for ever, a device need not end: only regular files are read.
TEST(PLPropertyList, ReadFileRefusesWhatIsNotARegularFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString fifo = dir.filePath(QStringLiteral("pipe.plist"));
    // mkfifo() and open() take the name as bytes in the file system's encoding, not as a QString.
    const QByteArray fifoName = QFile::encodeName(fifo);
    ASSERT_EQ(::mkfifo(fifoName.constData(), 0600), 0);
    // A writer keeps trying the pipe without waiting. Its open succeeds only while someone has the
    // pipe open for reading; that also frees a reader that waits for a writer, so that a reader
    // which opens the pipe fails the test instead of hanging it.
    std::atomic<bool> stop{false}, openedForReading{false};
    // Destroying a thread that was not joined ends the program, so nothing between here and join()
    // may leave the test early: the loop over the cases uses EXPECT and no ASSERT.
    std::thread writer([&] {
        while (!stop) {
            // With O_NONBLOCK, opening a FIFO for writing fails at once while nobody has it open
            // for reading. Without it this thread would wait there and never see `stop`.
            const int fd = ::open(fifoName.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                // Set before the descriptor is closed. Closing it then gives a blocked reader an
                // end of file, so that readFile() can return.
                openedForReading = true;
                ::close(fd);
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    });

    // /dev/null reads as empty, so a reader that opened it would complain of an empty list, with
    // ErrorMalformed; ErrorFile shows that the kind of file was what counted.
    const struct {
        const char* name;
        QString path;
    } cases[] = {
        {"FIFO", fifo},
        {"folder", dir.path()},
        {"character device", QStringLiteral("/dev/null")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PLError error;
        EXPECT_FALSE(PLPropertyList::readFile(c.path, &error).isValid());
        EXPECT_EQ(error.domain, QStringLiteral("PLPropertyList"));
        EXPECT_EQ(error.code, PLPropertyList::ErrorFile) << qPrintable(error.localizedDescription());
        EXPECT_EQ(error.userInfo.value(QStringLiteral("path")).toString(), c.path);
    }

    stop = true;
    // Joined before the flag is checked, so that an open the thread has just made is counted.
    writer.join();
    EXPECT_FALSE(openedForReading) << "the FIFO was opened for reading";

    // A regular file is read, and what is wrong inside it names the file.
    const QString garbage = dir.filePath(QStringLiteral("garbage.plist"));
    QFile g(garbage);
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    // The bytes begin like a binary list, so they go to the binary checks and not to the XML
    // reader. With 19 bytes there is no room for the header and the 32-byte trailer.
    g.write("bplist00 not really");
    // Closed before the read, because QFile buffers what is written and readFile() might otherwise
    // see an empty file.
    g.close();
    PLError error;
    EXPECT_FALSE(PLPropertyList::readFile(garbage, &error).isValid());
    EXPECT_EQ(error.code, PLPropertyList::ErrorMalformed);
    // Errors about the content give the file under "file"; a path that could not be read at all is
    // under "path", as checked in the loop above.
    EXPECT_EQ(error.userInfo.value(QStringLiteral("file")).toString(), garbage);
}
