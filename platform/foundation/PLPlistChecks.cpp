/*
 * Checks the structure of a binary property list without building any of its values. run() reads
 * the trailer and settles the bounds that later reads rely on, then visit() goes down from the top
 * object through its references. Each object is checked once and the number of values it expands
 * to is remembered, which makes shared objects cheap to meet again and lets the total be capped.
 * The first failure sets the error and ends the whole walk.
 */
#include "platform/foundation/PLPlistChecks.h"

#include "platform/foundation/PLPropertyList.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

void setError(PLError* error, PLPropertyList::ErrorCode code, const QString& text)
{
    if (error)
        *error = PLError(PLPropertyList::errorDomain(), code, text);
}

// ---- binary ------------------------------------------------------------------------------------

class BinaryChecker {
public:
    // Keeps the pointer, not a copy, so the bytes must stay in place while the checker runs.
    BinaryChecker(const uchar* d, qint64 n) : d_(d), n_(n) {}

    bool run(PLError* error)
    {
        error_ = error;
        constexpr qint64 kHeader = 8, kTrailer = 32;
        // The least is 41 bytes: header, one byte of objects and trailer. The size is tested first
        // so that the comparison and the trailer reads stay inside the data.
        if (n_ < kHeader + 1 + kTrailer || std::memcmp(d_, "bplist00", 8) != 0)
            return fail(PLPropertyList::ErrorMalformed, QStringLiteral("binary property list: bad header or too short"));
        const uchar* t = d_ + n_ - kTrailer;
        // Bytes 6 and 7 of the trailer hold the widths of an offset and of a reference. Three
        // 8-byte numbers follow: the object count, the top object and the position of the offset
        // table.
        offSize_ = t[6];
        refSize_ = t[7];
        const quint64 count = be(t + 8, 8);
        const quint64 top = be(t + 16, 8);
        const quint64 table = be(t + 24, 8);
        if (!isIntSize(offSize_) || !isIntSize(refSize_))
            return fail(PLPropertyList::ErrorMalformed, QStringLiteral("binary property list: bad offset or reference size"));
        if (count == 0 || top >= count)
            return fail(PLPropertyList::ErrorMalformed, QStringLiteral("binary property list: bad object count or top object"));
        if (count > quint64(PLPropertyList::kMaxNodes))
            return fail(PLPropertyList::ErrorTooManyNodes, QStringLiteral("binary property list: too many objects"));
        const quint64 tableEnd = quint64(n_ - kTrailer);
        // The table must leave room for at least one object byte and end before the trailer. With
        // 2-byte offsets and 100 bytes between table and trailer, 50 objects pass and 51 do not.
        // After this, the table entry of every object number below count_ can be read without
        // another check.
        if (table < quint64(kHeader + 1) || table > tableEnd || count > (tableEnd - table) / offSize_)
            return fail(PLPropertyList::ErrorMalformed, QStringLiteral("binary property list: offset table out of bounds"));
        count_ = count;
        table_ = qint64(table);
        // Writers share only scalars between references, so a sound list expands to at most
        // about one value per byte. Shared arrays and dictionaries can blow a few hundred bytes up
        // to millions of values (each one a parsed node and a QVariant): allow a margin over the
        // size, never the full cap for a small list.
        maxExpanded_ = std::min<quint64>(quint64(PLPropertyList::kMaxNodes),
                                         std::max<quint64>(kMinExpandedCap, quint64(n_) * kExpansionPerByte));
        state_.assign(count, 0);
        weight_.assign(count, 0);
        quint32 w = 0;
        return visit(top, 0, w);
    }

private:
    // Any width from 1 to 8 bytes: writers pick the smallest that fits, and libplist (our own
    // writer) uses 3 bytes for offsets in lists between 64 KiB and 16 MiB.
    static bool isIntSize(int s) { return s >= 1 && s <= 8; }

    // Reads big-endian, so 0x01 0x02 gives 258. It checks nothing: the caller must know that the
    // bytes exist and that size is at most 8.
    static quint64 be(const uchar* p, int size)
    {
        quint64 v = 0;
        for (int i = 0; i < size; ++i)
            v = (v << 8) | p[i];
        return v;
    }

    bool fail(PLPropertyList::ErrorCode code, const QString& text)
    {
        setError(error_, code, text);
        return false;
    }

    bool malformed(const char* what)
    {
        return fail(PLPropertyList::ErrorMalformed,
                    QStringLiteral("binary property list: %1").arg(QLatin1String(what)));
    }

    // [off, off + len) lies inside the object area.
    bool inObjects(qint64 off, quint64 len) const
    {
        // off is compared with table_ before the subtraction, since a negative difference would
        // become a huge unsigned number. A stored offset too large for qint64 turns negative in
        // the cast and fails the first test.
        return off >= 8 && off <= table_ && len <= quint64(table_ - off);
    }

    // The element count of a data, string, array or dictionary object and where its payload starts.
    bool length(qint64 off, int info, quint64& count, qint64& payload)
    {
        // Counts up to 14 sit in the low half of the marker: 0x53 is a string of three with its
        // payload in the next byte. 0xF means an integer follows: 0x5F 0x10 0x14 is a string of 20
        // whose payload starts three bytes after off.
        if (info != 0xF) {
            count = quint64(info);
            payload = off + 1;
            return true;
        }
        if (!inObjects(off + 1, 1))
            return malformed("truncated length");
        const uchar m = d_[off + 1];
        if ((m >> 4) != 0x1 || (m & 0xF) > 3)
            return malformed("bad length marker");
        const int size = 1 << (m & 0xF);
        if (!inObjects(off + 2, quint64(size)))
            return malformed("truncated length");
        count = be(d_ + off + 2, size);
        // Also keeps count * 2 within 64 unsigned bits, which visit() relies on for dictionaries.
        if (count > quint64(std::numeric_limits<qint64>::max()))
            return malformed("length out of range");
        payload = off + 2 + size;
        return true;
    }

    // A reference is an object number, not a position. Once below count_ it may index state_,
    // weight_ and the offset table. The caller has already checked that the reference bytes are
    // there.
    bool ref(qint64 at, quint64& obj)
    {
        obj = be(d_ + at, refSize_);
        if (obj >= count_)
            return malformed("reference out of range");
        return true;
    }

    bool addWeight(quint32& total, quint32 w)
    {
        // Added in 64 bits, so the sum cannot wrap before it is compared with the cap.
        const quint64 sum = quint64(total) + w;
        if (sum > maxExpanded_)
            return fail(PLPropertyList::ErrorTooManyNodes,
                        QStringLiteral("binary property list: too many values once shared ones expand"));
        total = quint32(sum);
        return true;
    }

    // A string fit to be a key: libplist aborts on keys that hold a NUL.
    bool isKeyObject(quint64 obj)
    {
        const qint64 off = qint64(be(d_ + table_ + qint64(obj) * offSize_, offSize_));
        if (!inObjects(off, 1))
            return false;
        const int type = d_[off] >> 4;
        if (type != 0x5 && type != 0x6)
            return false;
        quint64 count = 0;
        qint64 payload = 0;
        PLError* keep = error_;
        error_ = nullptr;   // a bad length is reported when the key itself is visited
        const bool ok = length(off, d_[off] & 0xF, count, payload);
        error_ = keep;
        // True here means only that the key is not refused for its kind. visit() gets the same
        // object next and reports the exact fault.
        if (!ok || count > quint64(table_))
            return true;
        const int unit = type == 0x6 ? 2 : 1;
        if (!inObjects(payload, count * unit))
            return true;
        return !holdsNul(payload, count, unit);
    }

    // Checks obj and all it refers to, and returns in weight how many values it expands to, itself
    // included. An array holding the same array of three integers twice weighs 1 + 4 + 4 = 9,
    // though only five objects are stored.
    bool visit(quint64 obj, int depth, quint32& weight)
    {
        // Without this shortcut, arrays that each refer twice to the next would double the work at
        // every level.
        if (state_[obj] == 2) {
            weight = weight_[obj];
            return true;
        }
        // Still open further up the path, so the object contains itself. Two references side by
        // side to one finished object are no cycle and were answered above.
        if (state_[obj] == 1)
            return malformed("reference cycle");
        state_[obj] = 1;
        const qint64 off = qint64(be(d_ + table_ + qint64(obj) * offSize_, offSize_));
        if (!inObjects(off, 1) || off == table_)
            return malformed("object offset out of bounds");
        const uchar marker = d_[off];
        const int type = marker >> 4;
        const int info = marker & 0xF;
        quint32 w = 1;
        switch (type) {
        case 0x0:
            // 8 is false and 9 is true; the other simple values, null among them, are refused.
            if (info != 0x8 && info != 0x9)
                return malformed("unsupported simple value");
            break;
        case 0x1: {
            if (info > 4)
                return malformed("bad integer size");
            const int size = 1 << info;
            if (!inObjects(off + 1, quint64(size)))
                return malformed("truncated integer");
            // be() holds eight bytes at most, so a 16-byte integer is read as two halves and the
            // upper one must be zero.
            if (size == 16) {
                // Only non-negative values that fit 64 signed bits can be held.
                if (be(d_ + off + 1, 8) != 0 || be(d_ + off + 9, 8) > quint64(std::numeric_limits<qint64>::max()))
                    return fail(PLPropertyList::ErrorUnsupportedValue,
                                QStringLiteral("binary property list: integer out of range"));
            }
            break;
        }
        case 0x2:
            if (info != 2 && info != 3)
                return malformed("bad real size");
            // info is a power of two: 2 means a 4-byte float, 3 an 8-byte double.
            if (!inObjects(off + 1, quint64(1) << info))
                return malformed("truncated real");
            break;
        case 0x3: {
            if (info != 3 || !inObjects(off + 1, 8))
                return malformed("bad date");
            const quint64 bits = be(d_ + off + 1, 8);
            double t;
            std::memcpy(&t, &bits, sizeof t);
            // The finite test is needed besides the range, because every ordered comparison with
            // NaN is false and it would pass the range test alone.
            if (!std::isfinite(t) || std::fabs(t) >= double(PLPlistChecks::kMaxDateSeconds))
                return fail(PLPropertyList::ErrorUnsupportedValue,
                            QStringLiteral("binary property list: date out of range"));
            break;
        }
        case 0x4:
        case 0x5:
        case 0x6: {
            quint64 count = 0;
            qint64 payload = 0;
            if (!length(off, info, count, payload))
                return false;
            // For UTF-16 the count is in units of two bytes, so the limit is halved to keep the
            // byte length within qint64.
            if (type == 0x6 && count > quint64(std::numeric_limits<qint64>::max() / 2))
                return malformed("length out of range");
            const quint64 bytes = type == 0x6 ? count * 2 : count;
            if (!inObjects(payload, bytes))
                return malformed("truncated data or string");
            if (type == 0x6 && !checkUtf16(payload, count))
                return malformed("broken UTF-16 string");
            // The writer refuses strings holding NUL, and the library would cut an ASCII one
            // short there: refuse them here too, whatever their width.
            if (type != 0x4 && holdsNul(payload, count, type == 0x6 ? 2 : 1))
                return fail(PLPropertyList::ErrorUnsupportedValue,
                            QStringLiteral("binary property list: string holds a NUL character"));
            break;
        }
        case 0x8:
            // The size is info plus one: 1, 2 or 4 bytes.
            if (info != 0 && info != 1 && info != 3)
                return malformed("unsupported UID size");
            if (!inObjects(off + 1, quint64(info) + 1))
                return malformed("truncated UID");
            break;
        case 0xA:
        case 0xD: {
            if (depth >= PLPropertyList::kMaxDepth)
                return fail(PLPropertyList::ErrorTooDeep, QStringLiteral("binary property list: nesting too deep"));
            quint64 count = 0;
            qint64 payload = 0;
            if (!length(off, info, count, payload))
                return false;
            // A dictionary stores all its key references first and then as many value references:
            // with two pairs, 0 and 1 are keys, 2 and 3 their values.
            const quint64 refs = type == 0xD ? count * 2 : count;
            // The count is held to the size of the data before the product is formed, where a huge
            // count could wrap round to a small length.
            if (count > quint64(table_) || !inObjects(payload, refs * quint64(refSize_)))
                return malformed("truncated array or dictionary");
            for (quint64 i = 0; i < refs; ++i) {
                quint64 child = 0;
                if (!ref(payload + qint64(i) * refSize_, child))
                    return false;
                // Tested before the visit, because visit() accepts any kind of object and does not
                // know that this one serves as a key.
                if (type == 0xD && i < count && !isKeyObject(child))
                    return malformed("dictionary key is not a string or holds a NUL");
                quint32 cw = 0;
                // Each reference adds the child's full weight, even if the child was met before,
                // as the expanded list would hold it again. Keys count as values too.
                if (!visit(child, depth + 1, cw) || !addWeight(w, cw))
                    return false;
            }
            break;
        }
        default:
            return malformed("unsupported object kind");
        }
        // Set only after all children have passed, so a weight is never reused from an unfinished
        // object. After a failure the 1 stays, but nothing more is visited.
        state_[obj] = 2;
        weight_[obj] = w;
        weight = w;
        return true;
    }

    // Compares whole units, not bytes: the letter A in UTF-16 is 0x00 0x41, and its zero byte is
    // no NUL.
    bool holdsNul(qint64 payload, quint64 units, int unit) const
    {
        for (quint64 i = 0; i < units; ++i)
            if (be(d_ + payload + qint64(i) * unit, unit) == 0)
                return true;
        return false;
    }

    // A high surrogate must be followed at once by a low one, and the pair is then skipped
    // together. D83C DFB9 passes; D83C 0041 and a DFB9 on its own fail.
    bool checkUtf16(qint64 payload, quint64 units) const
    {
        for (quint64 i = 0; i < units; ++i) {
            const quint32 u = quint32(be(d_ + payload + qint64(i) * 2, 2));
            if (u >= 0xD800 && u <= 0xDBFF) {
                if (i + 1 >= units)
                    return false;
                const quint32 lo = quint32(be(d_ + payload + qint64(i + 1) * 2, 2));
                if (lo < 0xDC00 || lo > 0xDFFF)
                    return false;
                ++i;
            } else if (u >= 0xDC00 && u <= 0xDFFF) {
                return false;
            }
        }
        return true;
    }

    // This floor decides up to 32768 bytes: a list of 1000 bytes would get 8000 values by its size
    // but may expand to 262144. One of 100000 bytes gets 800000, unless kMaxNodes is lower.
    static constexpr quint64 kMinExpandedCap = quint64(1) << 18;
    static constexpr quint64 kExpansionPerByte = 8;

    const uchar* d_;
    qint64 n_;
    quint64 maxExpanded_ = 0;
    int offSize_ = 0, refSize_ = 0;
    quint64 count_ = 0;
    qint64 table_ = 0;
    std::vector<uchar> state_;      // 0 unseen, 1 on the current path, 2 checked
    std::vector<quint32> weight_;   // values below each checked object, counted with repeats
    PLError* error_ = nullptr;
};

} // namespace

// On success error is left untouched; on failure it is filled in unless it is null.
bool PLPlistChecks::checkBinary(const uchar* data, qint64 size, PLError* error)
{
    BinaryChecker c(data, size);
    return c.run(error);
}
