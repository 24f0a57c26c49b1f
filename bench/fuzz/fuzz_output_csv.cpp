// Feeds arbitrary bytes as an advanced-output layout CSV file, read as the import reads it (the
// real CSV parser, comments on, fields cleaned) over three screens, the first at the origin as
// the system's first screen is. Every window snapshot has finite rectangles whose far edges are
// finite too; a size is negative only where the line wrote a negative one; a line with an
// over-long field adds nothing. The export of what was read, read again, gives windows whose
// export reads back to the same windows, and the very same windows when the first reading held
// whole numbers only.
#include "app/modes/PCAWindowCSVReader.h"
#include "app/outputs/PLRectString.h"
#include "bench/fuzz/FuzzSupport.h"
#include "platform/basics/PLCSVParser.h"

#include <QList>

#include <cmath>
#include <limits>
#include <optional>

namespace {

const QList<QRectF> kScreens{{0, 0, 1920, 1080}, {1920, 0, 1280, 720}, {-1024, 200, 1024, 768}};

QRectF rectOf(const QVariantMap& w, const char* key)
{
    const std::optional<QRectF> r = PLRectString::toRect(w.value(QLatin1String(key)).toString());
    fuzz::check(r.has_value());
    return *r;
}

// The reader, watched: what each line wrote in its size fields and whether a field was too long.
class Watch : public PLCSVParserDelegate {
public:
    PCAWindowCSVReader reader{kScreens};

    void parserDidBeginLine(PLCSVParser* p, qint64 line) override
    {
        tooLong_ = false;
        for (bool& n : negative_)
            n = false;
        reader.parserDidBeginLine(p, line);
    }
    void parserDidReadField(PLCSVParser* p, const QString& field, qint64 index) override
    {
        if (index >= 0 && index <= 14 && field.size() > PCAWindowCSVReader::kMaxFieldLength)
            tooLong_ = true;
        else if (index >= 0 && index < 16 && !field.isEmpty())
            negative_[index] = PLStringDoubleValue(field) < 0;
        reader.parserDidReadField(p, field, index);
    }
    void parserDidEndLine(PLCSVParser* p, qint64 line) override
    {
        const qsizetype before = reader.windows().size();
        reader.parserDidEndLine(p, line);
        if (reader.windows().size() == before)
            return;
        fuzz::check(reader.windows().size() == before + 1 && !tooLong_);
        const QVariantMap& w = reader.windows().last();
        const QRectF s = rectOf(w, "canvSrc"), f = rectOf(w, "dispFrame");
        for (const QRectF& r : {s, f})
            fuzz::check(std::isfinite(r.x() + r.width()) && std::isfinite(r.y() + r.height()));
        fuzz::check(s.width() >= 0 || negative_[3]);
        fuzz::check(s.height() >= 0 || negative_[4]);
        fuzz::check(f.width() >= 0 || negative_[9]);
        fuzz::check(f.height() >= 0 || negative_[10]);
        fuzz::check(!w.value("source").toString().isEmpty());
        const qint64 mode = w.value("canvSizeMode").toLongLong();
        fuzz::check(mode >= 0 && mode <= 3);
    }
    void parserDidFailWithError(PLCSVParser* p, const PLError& e) override { reader.parserDidFailWithError(p, e); }

private:
    bool tooLong_ = false;
    bool negative_[16] = {};
};

QList<QVariantMap> read(const QByteArray& bytes)
{
    Watch watch;
    PLCSVParser parser(PLCSVParser::decodeText(bytes), QLatin1Char(','));
    parser.setDelegate(&watch);
    parser.setRecognizesComments(true);
    parser.setSanitizesFields(true);
    parser.parse();
    return watch.reader.windows();
}

QByteArray exported(const QList<QVariantMap>& windows)
{
    QString text;
    for (const QVariantMap& w : windows)
        text += PCAWindowCSVReader::csvLine(w.value("source").toString(), rectOf(w, "canvSrc"), rectOf(w, "dispFrame"),
                                            w.value("canvSizeMode").toLongLong(), w.value("flipH").toBool(),
                                            w.value("flipV").toBool());
    return text.toUtf8();
}

bool whole(double v)
{
    return v == std::trunc(v) && std::abs(v) <= std::numeric_limits<int>::max() && !(v == 0 && std::signbit(v));
}

// Values the export writes as they are.
bool exportsExactly(const QVariantMap& w)
{
    for (const char* key : {"canvSrc", "dispFrame"}) {
        const QRectF r = rectOf(w, key);
        if (!whole(r.x()) || !whole(r.y()) || !whole(r.width()) || !whole(r.height()))
            return false;
    }
    const QString name = w.value("source").toString();
    return QString::fromUtf8(name.toUtf8()) == name;
}

bool same(const QList<QVariantMap>& a, const QList<QVariantMap>& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (!fuzz::sameValue(a[i], b[i]))
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::quietLogs();
    const QList<QVariantMap> first = read(fuzz::bytes(data, size));
    const QList<QVariantMap> second = read(exported(first));
    fuzz::check(second.size() <= first.size());
    fuzz::check(same(read(exported(second)), second));
    bool exact = true;
    for (const QVariantMap& w : first)
        exact = exact && exportsExactly(w);
    if (exact)
        fuzz::check(same(second, first));
    return 0;
}
