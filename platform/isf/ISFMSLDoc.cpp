/*
 * Turns a shader's source text into an ISFMSLDoc: the JSON in the leading comment gives the
 * inputs, imported images and passes, and the text after that comment becomes the body.
 * createWithURL reads the file and hands its bytes to createFromSource, which stops at the first
 * error; an optional input value of the wrong type only adds a warning. Pass sizes are expressions
 * over the render size and the inputs, checked once at load with the default values. At a real
 * size they are evaluated by passSizes, which parses them on each call, or by ISFPassSizer, which
 * keeps them compiled. Both go through passSizesFrom, so the same limits apply.
 */
#include "platform/isf/ISFMSLDoc.h"

#include "libs/expression/ExprBridge.h"
#include "platform/files/PLNativeFileName.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <tuple>

namespace {

// Headers and bodies of real shaders are a few kilobytes; refuse what cannot be one.
constexpr qint64 kMaxSourceBytes = 4 * 1024 * 1024;
// A header over either of these counts is refused with an error, not cut short.
constexpr int kMaxInputs = 256;
constexpr int kMaxPasses = 64;
// Size expressions are checked at a typical output size with the inputs at their defaults.
constexpr double kCheckWidth = 1920, kCheckHeight = 1080;

PLError fail(int code, const QString& text)
{
    return PLError(QString::fromLatin1(ISFMSLDoc::errorDomain), code, text);
}

// The JSON object of the leading comment (`headerEnd`: where its "*/" is), or nullopt and *error.
std::optional<QJsonObject> headerObject(const QByteArray& source, PLError* error, qsizetype* headerEnd = nullptr)
{
    // Callers may pass no error object, so the message is stored only when there is somewhere to
    // put it.
    const auto refuse = [](PLError* out, const PLError& e) -> std::optional<QJsonObject> {
        if (out)
            *out = e;
        return std::nullopt;
    };
    if (source.size() > kMaxSourceBytes)
        return refuse(error, fail(ISFMSLDoc::Unreadable, QStringLiteral("the shader is too large")));
    // `start` and `end` stay offsets into the whole source, byte order mark included, because
    // createFromSource cuts the body and counts its first line from the same position.
    qsizetype start = 0;
    if (source.startsWith("\xEF\xBB\xBF"))
        start = 3;
    // The cast keeps bytes above 127 from turning into negative character codes where char is
    // signed.
    while (start < source.size() && QChar::isSpace(uchar(source.at(start))))
        ++start;
    const qsizetype end = source.indexOf("*/", start + 2);
    if (!source.mid(start).startsWith("/*") || end < 0)
        return refuse(error, fail(ISFMSLDoc::NoHeader, QStringLiteral("the shader has no JSON header in a leading /* */ comment")));
    const QByteArray json = source.mid(start + 2, end - start - 2);
    QJsonParseError pe;
    const QJsonDocument jd = QJsonDocument::fromJson(json, &pe);
    if (pe.error != QJsonParseError::NoError)
        return refuse(error, fail(ISFMSLDoc::BadJSON, QStringLiteral("malformed JSON header: %1 at offset %2")
                                        .arg(pe.errorString())
                                        .arg(pe.offset)));
    if (!jd.isObject())
        return refuse(error, fail(ISFMSLDoc::BadJSON, QStringLiteral("malformed JSON header: not an object")));
    // Written only on success; after a refusal the caller's value is what it was before.
    if (headerEnd)
        *headerEnd = end;
    return jd.object();
}

// Missing or wrongly typed entries give an empty description and no categories, never an error.
// Categories are appended, so the list should arrive empty.
void readCommonHeader(const QJsonObject& h, QString* description, QStringList* categories)
{
    *description = h.value(QLatin1String("DESCRIPTION")).toString();
    for (const QJsonValue& c : h.value(QLatin1String("CATEGORIES")).toArray())
        if (c.isString())
            categories->append(c.toString());
}

// Names become GLSL identifiers and uniform names: they must be plain identifiers and must not
// collide with the built-ins the translation declares.
bool usableName(const QString& name)
{
    // Reserved names are compared with their case, so "time" is usable while "TIME" is not. GLSL
    // itself reserves the "gl_" prefix and a double underscore anywhere in a name.
    static const QRegularExpression ident(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]{0,63}$"));
    static const QSet<QString> reserved = {"TIME", "TIMEDELTA", "FRAMEINDEX", "RENDERSIZE", "DATE", "PASSINDEX",
                                           "main", "IMG_PIXEL", "IMG_NORM_PIXEL", "IMG_THIS_PIXEL",
                                           "IMG_THIS_NORM_PIXEL", "IMG_SIZE"};
    return ident.match(name).hasMatch() && !name.startsWith(QLatin1String("gl_")) &&
           !name.startsWith(QLatin1String("isf_")) && !name.startsWith(QLatin1String("vv_")) &&
           !name.contains(QLatin1String("__")) && !reserved.contains(name);
}

// Reads the loose booleans found in headers. The number 2 and the string " Yes " are true; the
// strings "2" and "on", a missing value, null, lists and objects are false.
bool truthy(const QJsonValue& v)
{
    if (v.isBool())
        return v.toBool();
    if (v.isDouble())
        return v.toDouble() != 0.0;
    if (v.isString()) {
        const QString s = v.toString().trimmed().toLower();
        return s == QLatin1String("true") || s == QLatin1String("yes") || s == QLatin1String("1");
    }
    return false;
}

// Writes *out only when it returns true. Callers rely on this: they preset their fallback, call,
// and use the variable whatever the answer. Booleans count as 1 and 0, but a number written as a
// string, such as "0.5", is refused.
bool number(const QJsonValue& v, double* out)
{
    if (v.isDouble() && std::isfinite(v.toDouble())) {
        *out = v.toDouble();
        return true;
    }
    if (v.isBool()) {
        *out = v.toBool() ? 1.0 : 0.0;
        return true;
    }
    return false;
}

// [x, y] or [r, g, b(, a)]: at least `need` numbers, at most `n` read; out is left alone unless
// all of them are numbers.
bool numbers(const QJsonValue& v, int need, int n, double* out)
{
    if (!v.isArray())
        return false;
    const QJsonArray a = v.toArray();
    if (a.size() < need)
        return false;
    // Values are collected here first, so a list that fails halfway leaves the caller's fallback
    // whole. For a colour (need 3, n 4) the list [0.2, 0.4, 0.6] replaces three values and keeps
    // the caller's alpha; for a point (need 2, n 2) the same list gives 0.2 and 0.4 and the third
    // number is not read.
    double read[4];
    const int count = std::min<int>({n, int(a.size()), 4});
    for (int i = 0; i < count; ++i)
        if (!number(a.at(i), &read[i]))
            return false;
    std::copy(read, read + count, out);
    return true;
}

// A value given with the wrong type is ignored, so the fallback holds; the document says so.
void noteIgnored(const QJsonValue& v, bool used, const char* key, const QString& input, const char* expected,
                 QStringList* warnings)
{
    // A key that is absent or null was not given at all, so it earns no warning.
    if (used || v.isUndefined() || v.isNull())
        return;
    warnings->append(QStringLiteral("input \"%1\": %2 is not %3 and is ignored").arg(input, QLatin1String(key),
                                                                                       QLatin1String(expected)));
}

// Type names match in either case. None stands for an unknown name, and also for a TYPE that is no
// string, since that arrives here as empty text.
ISFValType typeNamed(const QString& s)
{
    static const QHash<QString, ISFValType> types = {
        {"event", ISFValType::Event}, {"bool", ISFValType::Bool},   {"long", ISFValType::Long},
        {"float", ISFValType::Float}, {"point2d", ISFValType::Point2D}, {"color", ISFValType::Color},
        {"image", ISFValType::Image}, {"audio", ISFValType::Audio}, {"audiofft", ISFValType::AudioFFT}};
    return types.value(s.toLower(), ISFValType::None);
}

// Wraps a number in the value kind of its input type. A Long is held to the signed 32-bit range
// before the conversion, which then drops the fraction: 3e9 becomes 2147483647 and 2.7 becomes 2.
ISFMSLSceneVal scalarOf(ISFValType t, double d)
{
    switch (t) {
    case ISFValType::Bool:
    case ISFValType::Event:
        return ISFMSLSceneVal::createWithBool(d != 0.0);
    case ISFValType::Long:
        return ISFMSLSceneVal::createWithLong(qint64(std::clamp(d, -2147483648.0, 2147483647.0)));
    default:
        return ISFMSLSceneVal::createWithFloat(d);
    }
}

// Answers nullopt on success and the error otherwise; *out is written only on success. A bad NAME
// or TYPE refuses the input, while a bad DEFAULT, MIN or MAX keeps its fallback and adds a
// warning. The index in messages counts from 0.
std::optional<PLError> readInput(const QJsonValue& entry, int index, ISFAttr* out, QStringList* warnings)
{
    if (!entry.isObject())
        return fail(ISFMSLDoc::BadInput, QStringLiteral("input %1 is not an object").arg(index));
    const QJsonObject o = entry.toObject();
    const QJsonValue nameV = o.value(QLatin1String("NAME"));
    if (!nameV.isString() || !usableName(nameV.toString()))
        return fail(ISFMSLDoc::BadInput, QStringLiteral("input %1 has no usable NAME").arg(index));
    ISFAttr a;
    a.name = nameV.toString();
    const QJsonValue typeV = o.value(QLatin1String("TYPE"));
    a.type = typeNamed(typeV.toString());
    if (a.type == ISFValType::None)
        return fail(ISFMSLDoc::UnknownInputType,
                    QStringLiteral("unknown input type \"%1\" of input \"%2\"")
                        .arg(typeV.isString() ? typeV.toString() : QStringLiteral("(none)"), a.name));
    a.label = o.value(QLatin1String("LABEL")).toString();
    const QJsonValue defV = o.value(QLatin1String("DEFAULT")), minV = o.value(QLatin1String("MIN")),
                     maxV = o.value(QLatin1String("MAX")), idV = o.value(QLatin1String("IDENTITY"));
    const auto ignored = [&](const QJsonValue& v, bool used, const char* key, const char* expected) {
        noteIgnored(v, used, key, a.name, expected, warnings);
    };
    const char* const aNumber = "a number";
    double d = 0;
    switch (a.type) {
    // An event starts as not fired; a DEFAULT in the header is not looked at and gives no warning.
    case ISFValType::Event:
        a.defaultVal = ISFMSLSceneVal::createWithBool(false);
        break;
    case ISFValType::Bool:
        ignored(defV, defV.isBool() || defV.isDouble() || defV.isString(), "DEFAULT", "a boolean");
        a.defaultVal = ISFMSLSceneVal::createWithBool(truthy(defV));
        break;
    case ISFValType::Float: {
        double lo = 0, hi = 1;
        ignored(minV, number(minV, &lo), "MIN", aNumber);
        ignored(maxV, number(maxV, &hi), "MAX", aNumber);
        // Without a DEFAULT the value starts at MIN. With MIN 0.2, MAX 0.8 and DEFAULT 1 the clamp
        // below gives 0.8.
        double def = lo;
        ignored(defV, number(defV, &def), "DEFAULT", aNumber);
        // std::clamp is undefined when its bounds are reversed. That can happen with one bound
        // given: MIN 2 alone leaves hi at 1, and the default then stays as it is.
        if (lo <= hi)
            def = std::clamp(def, lo, hi);
        a.minVal = ISFMSLSceneVal::createWithFloat(lo);
        a.maxVal = ISFMSLSceneVal::createWithFloat(hi);
        a.defaultVal = ISFMSLSceneVal::createWithFloat(def);
        if (number(idV, &d))
            a.identityVal = ISFMSLSceneVal::createWithFloat(d);
        break;
    }
    case ISFValType::Long: {
        const QJsonArray vals = o.value(QLatin1String("VALUES")).toArray();
        for (const QJsonValue& v : vals)
            if (number(v, &d))
                a.valArray.append(scalarOf(ISFValType::Long, d));
        // Going through a variant turns numeric labels into text as well; a plain toString() on a
        // JSON number would give an empty string.
        for (const QJsonValue& l : o.value(QLatin1String("LABELS")).toArray())
            a.labelArray.append(l.toVariant().toString());
        double lo = 0, hi = 0;
        ignored(minV, number(minV, &lo), "MIN", aNumber);
        ignored(maxV, number(maxV, &hi), "MAX", aNumber);
        // The default is DEFAULT, else the first of VALUES, else MIN. It is not clamped as a float
        // is: a header with only VALUES leaves MIN and MAX at 0, and a clamp would turn its
        // default into 0.
        double def = a.valArray.isEmpty() ? lo : a.valArray.first().doubleValue();
        ignored(defV, number(defV, &def), "DEFAULT", aNumber);
        a.minVal = scalarOf(ISFValType::Long, lo);
        a.maxVal = scalarOf(ISFValType::Long, hi);
        a.defaultVal = scalarOf(ISFValType::Long, def);
        break;
    }
    case ISFValType::Point2D: {
        const char* const aPoint = "a list of 2 numbers";
        double p[2] = {0, 0};
        ignored(defV, numbers(defV, 2, 2, p), "DEFAULT", aPoint);
        a.defaultVal = ISFMSLSceneVal::createWithPoint2D({p[0], p[1]});
        double m[2] = {0, 0};
        // Unlike a float, a point or a colour has no implied range: minVal and maxVal are set only
        // when the header gives usable ones.
        const bool hasMin = numbers(minV, 2, 2, m);
        ignored(minV, hasMin, "MIN", aPoint);
        if (hasMin)
            a.minVal = ISFMSLSceneVal::createWithPoint2D({m[0], m[1]});
        double M[2] = {0, 0};
        const bool hasMax = numbers(maxV, 2, 2, M);
        ignored(maxV, hasMax, "MAX", aPoint);
        if (hasMax)
            a.maxVal = ISFMSLSceneVal::createWithPoint2D({M[0], M[1]});
        break;
    }
    case ISFValType::Color: {
        const char* const aColor = "a list of 3 or 4 numbers";
        // Opaque black, and the source of the alpha when DEFAULT lists only three numbers. MIN and
        // MAX below preset their alpha to 0 and 1 for the same reason.
        double c[4] = {0, 0, 0, 1};
        ignored(defV, numbers(defV, 3, 4, c), "DEFAULT", aColor);
        a.defaultVal = ISFMSLSceneVal::createWithColorVals(c);
        double m[4] = {0, 0, 0, 0};
        const bool hasMin = numbers(minV, 3, 4, m);
        ignored(minV, hasMin, "MIN", aColor);
        if (hasMin)
            a.minVal = ISFMSLSceneVal::createWithColorVals(m);
        double M[4] = {1, 1, 1, 1};
        const bool hasMax = numbers(maxV, 3, 4, M);
        ignored(maxV, hasMax, "MAX", aColor);
        if (hasMax)
            a.maxVal = ISFMSLSceneVal::createWithColorVals(M);
        break;
    }
    case ISFValType::Audio:
    case ISFValType::AudioFFT: {
        // `d` is read only when number() succeeded; otherwise audioMax keeps the value ISFAttr
        // starts with. A usable MAX is held to 0 through 65536 before it becomes an int.
        const bool hasMax = number(maxV, &d);
        ignored(maxV, hasMax, "MAX", aNumber);
        if (hasMax)
            a.audioMax = int(std::clamp(d, 0.0, 65536.0));
        break;
    }
    default:
        break;
    }
    // Size expressions read currentVal, so this line is what makes the checks in createFromSource
    // run with the inputs at their defaults.
    a.currentVal = a.defaultVal;
    *out = a;
    return std::nullopt;
}

// A WIDTH or HEIGHT entry as expression text without its $ signs; false when neither a number
// nor a string.
bool sizeText(const QJsonValue& v, QString* out)
{
    // An absent size is valid and becomes empty text, which later means the render's own side.
    if (v.isUndefined() || v.isNull()) {
        out->clear();
        return true;
    }
    // Seventeen significant digits let the double survive the trip through text unchanged. From
    // here on a fixed size is handled like an expression: 512 becomes "512".
    if (v.isDouble()) {
        *out = QString::number(v.toDouble(), 'g', 17);
        return true;
    }
    if (v.isString()) {
        *out = v.toString().remove(QLatin1Char('$')).trimmed();
        return true;
    }
    return false;
}

// A pass side at a render size, as its buffer gets it: rounded and at least 1; `fallback` for an
// empty expression or one without a finite size.
double sideAt(const QString& expr, double fallback, double width, double height, const QList<ISFAttr>& inputs)
{
    if (expr.isEmpty())
        return fallback;
    const double v = ISFMSLDoc::evaluateSizeExpression(expr, width, height, inputs);
    return std::isfinite(v) ? std::max(1.0, std::round(v)) : fallback;
}

// Depends on how evaluateSizeExpression reports failure: NaN for an expression that cannot be
// used, infinity for one that works but has no finite size. Zero and negative results pass,
// because sideAt raises them to 1.
std::optional<PLError> checkSize(const QString& expr, const char* which, int pass, const QList<ISFAttr>& inputs)
{
    if (expr.isEmpty())
        return std::nullopt;
    const double v = ISFMSLDoc::evaluateSizeExpression(expr, kCheckWidth, kCheckHeight, inputs);
    if (std::isnan(v))
        return fail(ISFMSLDoc::BadSizeExpression,
                    QStringLiteral("%1 of pass %2 is not a usable expression: \"%3\"").arg(which).arg(pass).arg(expr));
    if (!std::isfinite(v))
        return fail(ISFMSLDoc::BadSizeExpression,
                    QStringLiteral("%1 of pass %2 divides by zero: \"%3\"").arg(which).arg(pass).arg(expr));
    return std::nullopt;
}

}

// An image input of this name, in either case, is what makes a shader a filter; see isFilter.
bool denotesFXPrimaryInput(const QString& name)
{
    return name.compare(QLatin1String("inputImage"), Qt::CaseInsensitive) == 0;
}

// The input types whose value is a single number. evaluateSizeExpression and ISFPassSizer both ask
// here, so they accept the same names in an expression.
bool ISFMSLDoc::isSizeVariableType(ISFValType type)
{
    return type == ISFValType::Float || type == ISFValType::Long || type == ISFValType::Bool ||
           type == ISFValType::Event;
}

// Names match without regard to case, and WIDTH and HEIGHT are tried before the inputs, so an
// input with either name is not reached from an expression. "WIDTH/2" at width 1920 gives 960. The
// result is neither rounded nor limited; callers do that.
double ISFMSLDoc::evaluateSizeExpression(const QString& expression, double width, double height,
                                         const QList<ISFAttr>& inputs)
{
    const double nan = std::nan("");
    ExprtkExpression e(expression);
    if (!e.errors().isEmpty() || !e.dependentVariables())
        return nan;
    // Keyed by each name as the expression spells it, not by the input's own spelling.
    QVariantMap vars;
    const QStringList used = *e.dependentVariables();
    for (const QString& v : used) {
        if (v.compare(QLatin1String("WIDTH"), Qt::CaseInsensitive) == 0) {
            vars.insert(v, width);
            continue;
        }
        if (v.compare(QLatin1String("HEIGHT"), Qt::CaseInsensitive) == 0) {
            vars.insert(v, height);
            continue;
        }
        const ISFAttr* found = nullptr;
        // The loop has no break, so among inputs whose names differ only in case the last one
        // wins. ISFPassSizer repeats this rule and the two must stay alike.
        for (const ISFAttr& a : inputs)
            if (isSizeVariableType(a.type) && a.name.compare(v, Qt::CaseInsensitive) == 0)
                found = &a;
        if (!found)
            return nan;   // an unknown name would silently count as 1
        vars.insert(v, found->currentVal.doubleValue());
    }
    double result = nan;
    if (!e.evaluateTo(&result, &vars))
        return nan;
    // The evaluation itself succeeded here. NaN as a return value is kept for unusable
    // expressions, so that checkSize can tell the two errors apart.
    if (std::isnan(result))
        return std::numeric_limits<double>::infinity();   // 0/0: no size either
    return result;
}

// Gives one size per pass, in pass order, including passes that draw into the output. The values
// come from the currentVal of the inputs passed in, not from the document's own inputs.
QList<QSize> ISFMSLDoc::passSizes(const QSize& render, const QList<ISFAttr>& inputs, int largestSide) const
{
    std::vector<QSize> sizes;
    passSizesFrom(render, largestSide, sizes, [&inputs](qsizetype pass, bool width, double w, double h, const ISFPass& p) {
        Q_UNUSED(pass);
        return width ? sideAt(p.widthExpr, w, w, h, inputs) : sideAt(p.heightExpr, h, w, h, inputs);
    });
    return QList<QSize>(sizes.cbegin(), sizes.cend());
}

// Works in two steps: evaluate and cap each side, then shrink the passes that have a buffer if
// together they exceed the pixel budget. sideOf must return a finite number of at least 1, because
// its result goes through a minimum and straight into an int.
template <class SideOf>
void ISFMSLDoc::passSizesFrom(const QSize& render, int largestSide, std::vector<QSize>& out, SideOf&& sideOf) const
{
    // A caller can lower the cap but not raise it above kLargestPassSide; zero or a negative
    // number becomes 1. An empty render size likewise counts as 1 by 1.
    const double largest = std::clamp(largestSide, 1, int(kLargestPassSide));
    const double w = std::max(render.width(), 1), h = std::max(render.height(), 1);
    // Clearing a vector keeps its capacity, so a caller that passes the same one again usually
    // causes no new allocation.
    out.clear();
    double pixels = 0;   // of the passes with a buffer
    // Each side is a whole number of at most `largest` here, so a QSize holds it exactly.
    for (qsizetype i = 0; i < passes_.size(); ++i) {
        const ISFPass& p = passes_[i];
        const double pw = std::min(sideOf(i, true, w, h, p), largest);
        const double ph = std::min(sideOf(i, false, w, h, p), largest);
        out.push_back(QSize(int(pw), int(ph)));
        if (!p.target.isEmpty())
            pixels += pw * ph;
    }
    // Never below what the header was checked for, so that sizes it passed with are kept.
    const double budget = kPassPixelFactor * std::max(w * h, kCheckWidth * kCheckHeight);
    // Area grows with the square of the side, hence the root: at four times the budget the scale
    // is 0.5, and a 1920 by 1080 pass becomes 960 by 540.
    const double scale = pixels > budget ? std::sqrt(budget / pixels) : 1.0;
    for (qsizetype i = 0; i < passes_.size(); ++i) {
        // Passes without a target were not counted in `pixels`, so they keep their size.
        const double s = passes_[i].target.isEmpty() ? 1.0 : scale;
        QSize& size = out[size_t(i)];
        // Rounding down keeps the scaled total from creeping back over the budget; the lower bound
        // of 1 keeps a very thin pass from losing a side.
        size = QSize(int(std::max(1.0, std::floor(size.width() * s))), int(std::max(1.0, std::floor(size.height() * s))));
    }
}

// One side's expression, compiled, and where each name it uses takes its value from.
struct ISFPassSizer::Side {
    std::unique_ptr<ExprtkExpression> expression;   // null: the render's side
    bool usable = false;   // false: compiled badly or names something unknown, so the render's side
    struct Bind {
        double* slot;
        int from;   // kWidth, kHeight or an input's index
    };
    static constexpr int kWidth = -1, kHeight = -2;
    std::vector<Bind> binds;
};

// Parses both expressions of each pass once and notes where their variables get their values, so
// that sizesInto only has to fill in numbers. A null document is accepted and gives no sizes.
ISFPassSizer::ISFPassSizer(std::shared_ptr<const ISFMSLDoc> doc) : doc_(std::move(doc))
{
    if (!doc_)
        return;
    const QList<ISFAttr>& inputs = doc_->inputs();
    const auto sideFor = [&inputs](const QString& text) {
        Side side;
        if (text.isEmpty())
            return side;
        // Held by pointer so that moving a Side into sides_ leaves the expression object at its
        // address, together with the slots that `binds` points to.
        side.expression = std::make_unique<ExprtkExpression>(text);
        const std::optional<QStringList> used = side.expression->dependentVariables();
        if (!side.expression->errors().isEmpty() || !used)
            return side;
        for (qsizetype k = 0; k < used->size(); ++k) {
            const QString& v = used->at(k);
            // -3 means not found; it must differ from kWidth (-1), kHeight (-2) and the input
            // indexes, which start at 0.
            int from = -3;
            if (v.compare(QLatin1String("WIDTH"), Qt::CaseInsensitive) == 0) {
                from = Side::kWidth;
            } else if (v.compare(QLatin1String("HEIGHT"), Qt::CaseInsensitive) == 0) {
                from = Side::kHeight;
            } else {
                // The last input of that name, as evaluateSizeExpression finds it.
                for (qsizetype i = 0; i < inputs.size(); ++i)
                    if (ISFMSLDoc::isSizeVariableType(inputs[i].type) && inputs[i].name.compare(v, Qt::CaseInsensitive) == 0)
                        from = int(i);
            }
            double* slot = side.expression->dependentSlot(k);
            // Leaving early keeps `usable` false, so sizesInto uses the render's side and never
            // evaluates with only part of the slots bound.
            if (from == -3 || !slot)
                return side;   // an unknown name would silently count as 1
            side.binds.push_back({slot, from});
        }
        side.usable = true;
        return side;
    };
    // Width goes before height for each pass; sizesInto counts on this order to find a side by its
    // index.
    for (const ISFPass& p : doc_->passes()) {
        sides_.push_back(sideFor(p.widthExpr));
        sides_.push_back(sideFor(p.heightExpr));
    }
}

ISFPassSizer::~ISFPassSizer() = default;

// `numbers` holds one value per input of the document, in the order of inputs(); an input beyond
// its end counts as 0. The call writes into the sizer's own expressions, so two calls on one sizer
// must not overlap.
void ISFPassSizer::sizesInto(const QSize& render, std::span<const double> numbers, int largestSide, std::vector<QSize>& out)
{
    if (!doc_) {
        out.clear();
        return;
    }
    doc_->passSizesFrom(render, largestSide, out, [this, numbers](qsizetype pass, bool width, double w, double h, const ISFPass&) {
        const double fallback = width ? w : h;
        // The height of pass 3 is at index 3 * 2 + 1 = 7.
        Side& side = sides_[size_t(pass) * 2 + (width ? 0 : 1)];
        if (!side.expression || !side.usable)
            return fallback;
        // Slots keep the values of the previous call, so each one is written again before the
        // expression is evaluated.
        for (const Side::Bind& b : side.binds)
            *b.slot = b.from == Side::kWidth ? w : b.from == Side::kHeight ? h
                    : size_t(b.from) < numbers.size() ? numbers[size_t(b.from)] : 0.0;
        double v = std::nan("");
        if (!side.expression->evaluateTo(&v) || !std::isfinite(v))
            return fallback;   // NaN (0/0) as an infinite one: no size either
        // The same rounding and lower bound as in sideAt; if one changes, the other must too, or
        // the two ways of sizing a pass disagree.
        return std::max(1.0, std::round(v));
    });
}

// A fixed number counts as an expression too, since sizeText stores it as text. False means that
// the passes start from the render's size.
bool ISFMSLDoc::hasSizeExpressions() const
{
    for (const ISFPass& p : passes_)
        if (!p.widthExpr.isEmpty() || !p.heightExpr.isEmpty())
            return true;
    return false;
}

bool ISFMSLDoc::isFilter() const
{
    for (const ISFAttr& a : inputs_)
        if (a.type == ISFValType::Image && denotesFXPrimaryInput(a.name))
            return true;
    return false;
}

std::shared_ptr<const ISFMSLDoc> ISFMSLDoc::createWithURL(const QString& path, PLError* error)
{
    QFile f;
    // The size is checked before reading, so an oversized file is not loaded into memory.
    if (path.isEmpty() || !PLNativeFileName::openForReading(f, path) || f.size() > kMaxSourceBytes) {
        if (error)
            *error = fail(Unreadable, QStringLiteral("cannot read the shader file \"%1\"").arg(path));
        return nullptr;
    }
    // Reading one byte past the limit lets headerObject notice a file that grew after the size
    // check and refuse it instead of parsing a cut-off text.
    return createFromSource(f.read(kMaxSourceBytes + 1), QFileInfo(path).absoluteFilePath(), error);
}

// Reads only the description and categories. Inputs and passes are not checked, so a header can be
// read from a shader that createFromSource refuses.
std::optional<ISFMSLDoc::Header> ISFMSLDoc::readHeaderWithURL(const QString& path, PLError* error)
{
    QFile f;
    if (path.isEmpty() || !PLNativeFileName::openForReading(f, path) || f.size() > kMaxSourceBytes) {
        if (error)
            *error = fail(Unreadable, QStringLiteral("cannot read the shader file \"%1\"").arg(path));
        return std::nullopt;
    }
    const std::optional<QJsonObject> h = headerObject(f.read(kMaxSourceBytes + 1), error);
    if (!h)
        return std::nullopt;
    Header out;
    readCommonHeader(*h, &out.description, &out.categories);
    return out;
}

std::shared_ptr<const ISFMSLDoc> ISFMSLDoc::createFromSource(const QByteArray& source, const QString& path,
                                                             PLError* error)
{
    auto refuse = [&](const PLError& e) {
        if (error)
            *error = e;
        return std::shared_ptr<const ISFMSLDoc>();
    };
    qsizetype end = 0;
    const std::optional<QJsonObject> header = headerObject(source, error, &end);
    if (!header)
        return nullptr;
    const QJsonObject& h = *header;

    std::shared_ptr<ISFMSLDoc> doc(new ISFMSLDoc);
    doc->path_ = path;
    readCommonHeader(h, &doc->description_, &doc->categories_);
    doc->credit_ = h.value(QLatin1String("CREDIT")).toString();

    // Inputs and imported images share this set, because both become names in the same shader; a
    // pass target may not repeat one of them either.
    QSet<QString> names;
    const QJsonValue inputsV = h.value(QLatin1String("INPUTS"));
    // An absent INPUTS means no inputs, but an explicit null is not a list and is refused. PASSES
    // follows the same rule.
    if (!inputsV.isUndefined() && !inputsV.isArray())
        return refuse(fail(BadInput, QStringLiteral("INPUTS is not a list")));
    const QJsonArray inputs = inputsV.toArray();
    if (inputs.size() > kMaxInputs)
        return refuse(fail(BadInput, QStringLiteral("too many inputs (%1)").arg(inputs.size())));
    for (int i = 0; i < inputs.size(); ++i) {
        ISFAttr a;
        if (auto e = readInput(inputs.at(i), i, &a, &doc->warnings_))
            return refuse(*e);
        if (names.contains(a.name))
            return refuse(fail(BadInput, QStringLiteral("input name \"%1\" is used twice").arg(a.name)));
        names.insert(a.name);
        doc->inputs_.append(a);
    }

    const QJsonValue importedV = h.value(QLatin1String("IMPORTED"));
    QList<QPair<QString, QJsonValue>> imports;
    // Two forms are accepted: an object whose keys are the names, or a list whose entries carry a
    // NAME. A list entry that is no object yields an empty name and is refused in the loop below.
    if (importedV.isObject()) {
        const QJsonObject o = importedV.toObject();
        for (auto it = o.begin(); it != o.end(); ++it)
            imports.append({it.key(), it.value()});
    } else if (importedV.isArray()) {
        for (const QJsonValue& v : importedV.toArray())
            imports.append({v.toObject().value(QLatin1String("NAME")).toString(), v});
    } else if (!importedV.isUndefined()) {
        return refuse(fail(BadImported, QStringLiteral("IMPORTED is neither a list nor an object")));
    }
    // Relative paths start at the shader's folder: "../img/a.png" in /s/fx becomes /s/img/a.png.
    // Whether the image exists is not checked here.
    const QDir folder = QFileInfo(path).absoluteDir();
    for (const auto& [name, v] : imports) {
        const QString file = v.toObject().value(QLatin1String("PATH")).toString();
        if (!usableName(name) || names.contains(name) || file.isEmpty())
            return refuse(fail(BadImported, QStringLiteral("imported image \"%1\" has no usable name or PATH").arg(name)));
        names.insert(name);
        doc->imported_.append({name, QDir::cleanPath(folder.absoluteFilePath(file))});
    }

    const QJsonValue passesV = h.value(QLatin1String("PASSES"));
    if (!passesV.isUndefined() && !passesV.isArray())
        return refuse(fail(BadPass, QStringLiteral("PASSES is not a list")));
    const QJsonArray passes = passesV.toArray();
    if (passes.size() > kMaxPasses)
        return refuse(fail(BadPass, QStringLiteral("too many passes (%1)").arg(passes.size())));
    // Targets are kept apart from `names`, so several passes may draw into the same target.
    QSet<QString> targets;
    for (int i = 0; i < passes.size(); ++i) {
        if (!passes.at(i).isObject())
            return refuse(fail(BadPass, QStringLiteral("pass %1 is not an object").arg(i)));
        const QJsonObject o = passes.at(i).toObject();
        ISFPass p;
        // Leaving TARGET out is valid and means drawing into the output, whereas a TARGET that is
        // empty or no string is an error.
        if (o.contains(QLatin1String("TARGET"))) {
            const QJsonValue t = o.value(QLatin1String("TARGET"));
            if (!t.isString() || t.toString().isEmpty())
                return refuse(fail(MissingTarget, QStringLiteral("pass %1 names a missing target").arg(i)));
            if (!usableName(t.toString()) || names.contains(t.toString()))
                return refuse(fail(BadPass, QStringLiteral("pass %1 has an unusable target \"%2\"").arg(i).arg(t.toString())));
            p.target = t.toString();
            targets.insert(p.target);
        }
        p.persistent = truthy(o.value(QLatin1String("PERSISTENT")));
        p.floatBuffer = truthy(o.value(QLatin1String("FLOAT")));
        // Only the form of the size is checked here. Evaluation waits until the older buffer list
        // below has filled in sizes that the passes leave open.
        if (!sizeText(o.value(QLatin1String("WIDTH")), &p.widthExpr) ||
            !sizeText(o.value(QLatin1String("HEIGHT")), &p.heightExpr))
            return refuse(fail(BadSizeExpression, QStringLiteral("pass %1 has a size that is neither a number nor an expression").arg(i)));
        doc->passes_.append(p);
    }

    // The older form lists persistent buffers apart from the passes; each must be drawn by one.
    const QJsonValue pbV = h.value(QLatin1String("PERSISTENT_BUFFERS"));
    // The list form gives only names; the object form can add FLOAT, WIDTH and HEIGHT for each
    // buffer.
    QList<QPair<QString, QJsonObject>> persistent;
    if (pbV.isArray()) {
        for (const QJsonValue& v : pbV.toArray())
            persistent.append({v.toString(), {}});
    } else if (pbV.isObject()) {
        const QJsonObject o = pbV.toObject();
        for (auto it = o.begin(); it != o.end(); ++it)
            persistent.append({it.key(), it.value().toObject()});
    }
    for (const auto& [name, attrs] : persistent) {
        if (name.isEmpty() || !targets.contains(name))
            return refuse(fail(MissingTarget, QStringLiteral("persistent buffer \"%1\" names a missing target").arg(name)));
        // The loop does not stop at the first match, because several passes can share the target.
        for (ISFPass& p : doc->passes_) {
            if (p.target != name)
                continue;
            p.persistent = true;
            // The older form can switch the float buffer on but not off, and its sizes apply only
            // where the pass gives none.
            p.floatBuffer = p.floatBuffer || truthy(attrs.value(QLatin1String("FLOAT")));
            if (p.widthExpr.isEmpty())
                sizeText(attrs.value(QLatin1String("WIDTH")), &p.widthExpr);
            if (p.heightExpr.isEmpty())
                sizeText(attrs.value(QLatin1String("HEIGHT")), &p.heightExpr);
        }
    }
    // Adds up the pixels of the passes that have a buffer. It must run after the merge above, or
    // sizes from the older form would go unchecked.
    double pixels = 0;
    for (int i = 0; i < doc->passes_.size(); ++i) {
        const ISFPass& p = doc->passes_[i];
        if (auto e = checkSize(p.widthExpr, "WIDTH", i, doc->inputs_))
            return refuse(*e);
        if (auto e = checkSize(p.heightExpr, "HEIGHT", i, doc->inputs_))
            return refuse(*e);
        if (p.target.isEmpty())
            continue;   // draws into the output: no buffer of its own
        // checkSize has already refused expressions without a finite size, so the fallback serves
        // only the empty ones here.
        const double w = sideAt(p.widthExpr, kCheckWidth, kCheckWidth, kCheckHeight, doc->inputs_);
        const double h = sideAt(p.heightExpr, kCheckHeight, kCheckWidth, kCheckHeight, doc->inputs_);
        for (const auto& [side, which, expr] : {std::tuple{w, "WIDTH", p.widthExpr}, std::tuple{h, "HEIGHT", p.heightExpr}})
            if (side > kLargestPassSide)
                return refuse(fail(BadSizeExpression, QStringLiteral("%1 of pass %2 is larger than the largest texture (%3): \"%4\"")
                                                          .arg(QLatin1String(which)).arg(i).arg(kLargestPassSide).arg(expr)));
        pixels += w * h;
    }
    // Two full-size passes and one at half width and half height need 1 + 1 + 0.25 = 2.25 times
    // the render's pixels.
    if (pixels > kPassPixelFactor * kCheckWidth * kCheckHeight)
        return refuse(fail(BadSizeExpression, QStringLiteral("the passes need %1 times the pixels of the render size, more than %2")
                                                  .arg(pixels / (kCheckWidth * kCheckHeight), 0, 'g', 3)
                                                  .arg(kPassPixelFactor)));
    // A shader without PASSES is drawn in one plain pass into the output, so a finished document
    // has at least one pass.
    if (doc->passes_.isEmpty())
        doc->passes_.append(ISFPass{});

    doc->body_ = source.mid(end + 2);
    doc->bodyLine_ = 1 + int(source.left(end + 2).count('\n'));
    return doc;
}
