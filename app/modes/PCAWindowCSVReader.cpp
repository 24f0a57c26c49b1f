/*
 * Gathers the fields of one CSV line in members and turns them into a window snapshot when the
 * line ends. The parser's callbacks drive it: the start of a line resets the members, each field
 * fills one of them by its index, and the end checks them, places the output rectangle on a screen
 * and appends the result. The reset has to come first, since an empty or absent field keeps its
 * default. In the other direction, csvLine writes the same fifteen fields in the same order.
 */
#include "app/modes/PCAWindowCSVReader.h"

#include "app/modes/PCARectText.h"
#include "app/outputs/PLRectString.h"
#include "platform/foundation/PLLog.h"

#include <cmath>

namespace {

// The numbers match those that field 11 is read into, so mode 1 is written as FILL and read back
// as 1. An unknown mode is written as FIT, while an unknown word is read as STRETCH.
const char* sizingWord(qint64 mode)
{
    switch (mode) {
    case 1: return "FILL";
    case 2: return "STRETCH";
    case 3: return "COPY";
    default: return "FIT";
    }
}

// Every edge, not only the corner and size: a far edge past the double range is no rectangle.
bool isFinite(const QRectF& r)
{
    // Two finite numbers can have an infinite sum, such as 1e308 + 1e308. A finite x and a finite
    // far edge also mean a finite width, so the width needs no test of its own.
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.x() + r.width()) &&
           std::isfinite(r.y() + r.height());
}

} // namespace

void PCAWindowCSVReader::resetLineState()
{
    // Null and not merely empty: the end of the line uses isNull to tell that no name was read.
    parsedSrcName = QString();
    parsedSrcRect = QRectF();
    parsedOutDisplay = 0;
    parsedOutOrigin = 0;
    parsedOutRect = QRectF();
    parsedSrcSizingMode = 2;
    parsedCropWin = false;
    parsedFlipH = false;
    parsedFlipV = false;
    parsedLineBad = false;
}

void PCAWindowCSVReader::parserDidBeginLine(PLCSVParser*, qint64) { resetLineState(); }

void PCAWindowCSVReader::parserDidReadField(PLCSVParser*, const QString& field, qint64 index)
{
    // Leaving before the length test means that an over-long field past index 14 does not spoil
    // its line.
    if (field.isEmpty() || index < 0 || index > 14)
        return;
    if (field.size() > kMaxFieldLength) {
        parsedLineBad = true;
        return;
    }
    // Returns the value even when it is not finite; the flag drops the whole line later, so the
    // value reaches no snapshot.
    auto number = [&] {
        const double v = PLStringDoubleValue(field);
        if (!std::isfinite(v))
            parsedLineBad = true;
        return v;
    };
    // Keywords are compared in upper case, so "tl" and "crop" work too; the source name is stored
    // from the field itself and keeps its case.
    const QString word = field.toUpper();
    switch (index) {
    case 0: parsedSrcName = field; break;
    case 1: parsedSrcRect.moveLeft(number()); break;
    case 2: parsedSrcRect.moveTop(number()); break;
    case 3: parsedSrcRect.setWidth(number()); break;
    case 4: parsedSrcRect.setHeight(number()); break;
    case 5: parsedOutDisplay = PLStringIntegerValue(field); break;
    case 6: parsedOutOrigin = word == QLatin1String("TL") ? 1 : 0; break;
    case 7: parsedOutRect.moveLeft(number()); break;
    case 8: parsedOutRect.moveTop(number()); break;
    case 9: parsedOutRect.setWidth(number()); break;
    case 10: parsedOutRect.setHeight(number()); break;
    case 11:
        if (word == QLatin1String("FIT"))
            parsedSrcSizingMode = 0;
        else if (word == QLatin1String("FILL"))
            parsedSrcSizingMode = 1;
        else if (word == QLatin1String("STRETCH"))
            parsedSrcSizingMode = 2;
        else if (word == QLatin1String("COPY"))
            parsedSrcSizingMode = 3;
        break;
    case 12: parsedCropWin = word == QLatin1String("CROP"); break;
    case 13: parsedFlipH = PLStringIntegerValue(field) != 0; break;
    case 14: parsedFlipV = PLStringIntegerValue(field) != 0; break;
    default: break;
    }
}

void PCAWindowCSVReader::parserDidEndLine(PLCSVParser*, qint64 line)
{
    // Blank lines and lines with an empty name end here without a log entry.
    if (parsedSrcName.isNull())
        return;
    if (parsedLineBad) {
        PLLog("\t\terr: CSV line %lld skipped: a number is not finite or a field is too long", (long long)line);
        return;
    }
    // A display number outside the list falls back to the first screen. With no screens at all,
    // value() gives a zero frame and the rectangle stays where the line put it.
    const qint64 index = (parsedOutDisplay < 0 || parsedOutDisplay >= screens_.size()) ? 0 : parsedOutDisplay;
    const QRectF f = screens_.value(index);
    QRectF out = parsedOutRect;
    // A top-left y counts down from the top of the screen. On a screen 1080 high, y 100 and height
    // 200 become 1080 - 100 - 200 = 780 from the bottom. This has to precede the move to global
    // coordinates, as it uses the screen's height alone.
    if (parsedOutOrigin == 1)
        out.moveTop(f.height() - out.y() - out.height());
    out.translate(f.x(), f.y());
    if (parsedCropWin) {
        // A window wholly off its screen becomes the zero rectangle, which the zero test below
        // drops.
        const QRectF i = out.intersected(f);
        out = (i.width() > 0 && i.height() > 0) ? i : QRectF();
    }
    // Finite numbers can still add up past the range.
    if (!isFinite(parsedSrcRect) || !isFinite(out)) {
        PLLog("\t\terr: CSV line %lld skipped: a rectangle reaches past the range of numbers", (long long)line);
        return;
    }
    const auto isZero = [](const QRectF& r) { return r.x() == 0 && r.y() == 0 && r.width() == 0 && r.height() == 0; };
    if (isZero(parsedSrcRect) || isZero(out))
        return;
    windows_.append(QVariantMap{{QStringLiteral("resizable"), false},
                                {QStringLiteral("source"), parsedSrcName},
                                {QStringLiteral("canvSrc"), PLRectString::fromRect(parsedSrcRect)},
                                {QStringLiteral("canvSizeMode"), parsedSrcSizingMode},
                                {QStringLiteral("dispFrame"), PLRectString::fromRect(out)},
                                {QStringLiteral("flipH"), parsedFlipH},
                                {QStringLiteral("flipV"), parsedFlipV}});
}

void PCAWindowCSVReader::parserDidFailWithError(PLCSVParser*, const PLError& error)
{
    PLLog("%s, ERR: %s", "-[ProjCanvasAdvancedController parseCSVFile:]", qPrintable(error.localizedDescription()));
    failedLine_ = error.userInfo.value(QStringLiteral("line")).toLongLong();
    if (failedLine_ <= 0)
        failedLine_ = 1;
}

QString PCAWindowCSVReader::csvLine(const QString& source, const QRectF& s, const QRectF& f, qint64 sizingMode, bool flipH,
                                    bool flipV)
{
    QString name = source;
    name.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    auto n = [](double v) { return QString::number(PCARectText::cutToInt(v)); };
    // One arg call fills all nine places in a single pass, so a source name that contains "%2" is
    // kept as it is; chained calls would replace it.
    QString text = QStringLiteral("\"%1\",%2,%3,%4,%5,0,BL,%6,%7,%8,%9,")
                       .arg(name, n(s.x()), n(s.y()), n(s.width()), n(s.height()), n(f.x()), n(f.y()), n(f.width()),
                            n(f.height()));
    text += QStringLiteral("%1,NOCROP,%2,%3\n")
                .arg(QLatin1String(sizingWord(sizingMode)))
                .arg(flipH ? 1 : 0)
                .arg(flipV ? 1 : 0);
    return text;
}
