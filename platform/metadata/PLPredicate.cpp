/*
 * Builds, evaluates and prints the nodes of a condition tree. Static factories create each node,
 * fill it and hand it out as a pointer to const; a comparison also gets a matcher that holds its
 * constant already normalised, split into pattern steps or compiled as a regular expression.
 * Evaluation walks down the tree, reads a value by key from a source, applies the quantifier and
 * leaves the test itself to compareValue, which relies on that matcher. Printing walks the same
 * tree and has to stay in step with the words and escapes the parser reads.
 */
#include "platform/metadata/PLPredicate.h"

#include "platform/metadata/PLPredicateParser.h"

#include <QDateTime>
#include <QRegularExpression>

#include <cmath>
#include <optional>

// The constant of a comparison, prepared once for the many objects it is evaluated with.
struct PLPredicateMatcher {
    QString text;                          // the constant string, normalised by the options
    QVariantList list;                     // the constant list (IN)
    // Runs parallel to list: an element that is not a string has an empty placeholder here, so
    // that one index means the same element in both.
    QList<QString> listTexts;              // its strings, normalised (IN)
    struct PatternStep { enum { Literal, AnyRun, AnyChar } kind; QChar c; };
    QList<PatternStep> pattern;                  // LIKE
    std::optional<QRegularExpression> regex;   // MATCHES; empty when it does not compile
};

// A friend of PLPredicate, so it can reach the private constructor, which std::make_shared could
// not. The pointer is to non-const: a factory fills the fields first, and the node becomes
// read-only once returned as PLPredicatePtr.
struct PLPredicatePrivate {
    static std::shared_ptr<PLPredicate> make(PLPredicate::Kind kind)
    {
        return std::shared_ptr<PLPredicate>(new PLPredicate(kind));
    }
};

namespace {

// Lets normalized() skip the decomposition for ASCII text, which holds no combining marks and
// would come out unchanged.
bool isAscii(const QString& s)
{
    for (QChar c : s)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

// Both sides of a comparison must pass through here with the same options, or equal texts would
// differ. "Café" becomes "cafe" with both options and "café" with case folding alone.
QString normalized(const QString& s, int options)
{
    QString r = s;
    if ((options & PLPredicate::DiacriticInsensitive) && !isAscii(r)) {
        // Form D splits an accented letter into its base letter and separate marks, which the next
        // step can then drop: "é" becomes "e" and U+0301, then "e".
        r = r.normalized(QString::NormalizationForm_D);
        r.removeIf([](QChar c) { return c.category() == QChar::Mark_NonSpacing; });
    }
    if (options & PLPredicate::CaseInsensitive)
        r = r.toCaseFolded();
    return r;
}

enum class VType { Nil, Number, String, Date, List, Other };

// Groups the variant types into the few kinds that compare with each other. A bool counts as a
// number, so TRUE equals 1. A null QString is still a String, not Nil, because its variant is
// valid.
VType typeOf(const QVariant& v)
{
    if (!v.isValid())
        return VType::Nil;
    switch (v.typeId()) {
    case QMetaType::Nullptr:
        return VType::Nil;
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return VType::Number;
    case QMetaType::QString:
    case QMetaType::QByteArray:
    case QMetaType::QChar:
        return VType::String;
    case QMetaType::QDateTime:
        return VType::Date;
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        return VType::List;
    default:
        return VType::Other;
    }
}

QVariantList listOf(const QVariant& v)
{
    return v.typeId() == QMetaType::QStringList ? QVariantList(v.toStringList().cbegin(), v.toStringList().cend())
                                                : v.toList();
}

bool equalValues(const QVariant& l, const QVariant& r, int options);

// -1, 0, 1, or nullopt when the two do not order.
std::optional<int> order(const QVariant& l, const QVariant& r, int options)
{
    const VType a = typeOf(l), b = typeOf(r);
    if (a == VType::Number && b == VType::Number) {
        // Numbers of all types meet as doubles, so the integer 2 equals 2.0. NaN has no place in
        // the order; the empty answer makes it unequal to everything, itself included.
        const double x = l.toDouble(), y = r.toDouble();
        if (std::isnan(x) || std::isnan(y))
            return std::nullopt;
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (a == VType::String && b == VType::String) {
        // Strings order by their characters and not by a number they may spell: "10" comes before
        // "9".
        const int c = normalized(l.toString(), options).compare(normalized(r.toString(), options));
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    if (a == VType::Date && b == VType::Date) {
        const QDateTime x = l.toDateTime(), y = r.toDateTime();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    // Mixed kinds, such as the number 5 and the string "5", end here; callers read the empty
    // answer as "not equal" or as a failed comparison.
    return std::nullopt;
}

bool equalValues(const QVariant& l, const QVariant& r, int options)
{
    const VType a = typeOf(l), b = typeOf(r);
    // Nil is settled before anything else, so that a missing value equals only another missing
    // one.
    if (a == VType::Nil || b == VType::Nil)
        return a == b;
    if (a == VType::List && b == VType::List) {
        const QVariantList x = listOf(l), y = listOf(r);
        if (x.size() != y.size())
            return false;
        for (qsizetype i = 0; i < x.size(); ++i)
            if (!equalValues(x.at(i), y.at(i), options))
                return false;
        return true;
    }
    // Types outside the known groups fall back on QVariant's own equality, where the options play
    // no part.
    if (a == VType::Other || b == VType::Other)
        return a == b && l == r;
    const std::optional<int> o = order(l, r, options);
    return o && *o == 0;
}

// Matches without recursion: each "*" first takes nothing, and its place is remembered in starP
// and starS. Only the latest "*" ever needs widening, since whatever stood before it has already
// matched.
bool likeMatch(const QString& s, const QList<PLPredicateMatcher::PatternStep>& p)
{
    using PatternStep = PLPredicateMatcher::PatternStep;
    qsizetype si = 0, pi = 0, starP = -1, starS = 0;
    while (si < s.size()) {
        if (pi < p.size() && p.at(pi).kind == PatternStep::AnyRun) {
            starP = pi++;
            starS = si;
        } else if (pi < p.size() && (p.at(pi).kind == PatternStep::AnyChar || p.at(pi).c == s.at(si))) {
            ++pi;
            ++si;
        } else if (starP >= 0) {
            // Mismatch after a "*": let it swallow one more character and try the rest again. With
            // "*ab" on "aab", the second "a" fails against "b", so the star takes the first "a"
            // and "ab" then matches from index 1.
            pi = starP + 1;
            si = ++starS;
        } else {
            return false;
        }
    }
    // The text is used up, so only a "*" may remain, as it can match nothing: "ab" passes "ab*"
    // but fails "ab?".
    while (pi < p.size() && p.at(pi).kind == PatternStep::AnyRun)
        ++pi;
    return pi == p.size();
}

// Turns pattern text into steps, so that matching need not look at escapes again. "\*" gives a
// literal asterisk, and a backslash that ends the pattern stands for itself.
QList<PLPredicateMatcher::PatternStep> compilePattern(const QString& pattern)
{
    using PatternStep = PLPredicateMatcher::PatternStep;
    QList<PatternStep> out;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('\\') && i + 1 < pattern.size())
            out.append({PatternStep::Literal, pattern.at(++i)});
        else if (c == QLatin1Char('*')) {
            // Neighbouring asterisks mean the same as one, so "a**b" yields three steps and not
            // four.
            if (out.isEmpty() || out.last().kind != PatternStep::AnyRun)
                out.append({PatternStep::AnyRun, QChar()});
        } else if (c == QLatin1Char('?'))
            out.append({PatternStep::AnyChar, QChar()});
        else
            out.append({PatternStep::Literal, c});
    }
    return out;
}

// Escapes exactly what the parser's string reader turns back. Doubling the backslash keeps pattern
// escapes intact: the value \* is written as "\\*" and read back as \*.
QString quoted(const QString& s)
{
    QString out = QStringLiteral("\"");
    for (QChar c : s) {
        switch (c.unicode()) {
        case '"': out += QLatin1String("\\\""); break;
        case '\\': out += QLatin1String("\\\\"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\t': out += QLatin1String("\\t"); break;
        case '\r': out += QLatin1String("\\r"); break;
        default: out += c;
        }
    }
    return out + QLatin1Char('"');
}

// Seconds between the Unix epoch and the reference date of stored date constants (2001-01-01).
constexpr qint64 kReferenceDateOffset = 978307200;

QString formatValue(const QVariant& v)
{
    switch (typeOf(v)) {
    case VType::Nil:
        return QStringLiteral("nil");
    case VType::Number: {
        if (v.typeId() == QMetaType::Bool)
            return v.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
        if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) {
            const double d = v.toDouble();
            if (!std::isfinite(d))
                return QStringLiteral("nil");
            // 17 significant digits carry a double through text without loss; 0.1 is written as
            // 0.10000000000000001.
            QString t = QString::number(d, 'g', 17);
            return t;
        }
        return v.toString();
    }
    case VType::String:
        return quoted(v.toString());
    case VType::Date: {
        // The literal counts seconds from 2001-01-01 UTC, not from the Unix epoch: one minute past
        // that midnight is 978307260 - 978307200 = 60, written as CAST(60, "NSDate").
        const double secs = double(v.toDateTime().toMSecsSinceEpoch()) / 1000.0 - double(kReferenceDateOffset);
        return QStringLiteral("CAST(%1, \"NSDate\")").arg(QString::number(secs, 'g', 17));
    }
    case VType::List: {
        QStringList parts;
        for (const QVariant& e : listOf(v))
            parts.append(formatValue(e));
        return QLatin1Char('{') + parts.join(QLatin1String(", ")) + QLatin1Char('}');
    }
    case VType::Other:
        break;
    }
    return quoted(v.toString());
}

// Gives one spelling for each operator, although the parser also accepts others, such as "=" for
// "==" and "<>" for "!=".
const char* operatorText(PLPredicate::Operator op)
{
    switch (op) {
    case PLPredicate::Operator::Equal: return "==";
    case PLPredicate::Operator::NotEqual: return "!=";
    case PLPredicate::Operator::Less: return "<";
    case PLPredicate::Operator::LessOrEqual: return "<=";
    case PLPredicate::Operator::Greater: return ">";
    case PLPredicate::Operator::GreaterOrEqual: return ">=";
    case PLPredicate::Operator::Contains: return "CONTAINS";
    case PLPredicate::Operator::BeginsWith: return "BEGINSWITH";
    case PLPredicate::Operator::EndsWith: return "ENDSWITH";
    case PLPredicate::Operator::Like: return "LIKE";
    case PLPredicate::Operator::Matches: return "MATCHES";
    case PLPredicate::Operator::In: return "IN";
    }
    return "==";
}

// Must hold the same words as isReserved() in the parser. A word reserved there but absent here
// would be written bare and then refused as a key when the text is read back.
const QStringList& reservedWords()
{
    static const QStringList words{"AND", "OR", "NOT", "ANY", "SOME", "ALL", "NONE", "IN", "LIKE", "MATCHES",
                                   "CONTAINS", "BEGINSWITH", "ENDSWITH", "BETWEEN", "TRUEPREDICATE",
                                   "FALSEPREDICATE", "TRUE", "FALSE", "YES", "NO", "NIL", "NULL", "CAST", "SELF"};
    return words;
}

QString formatKey(const QString& key)
{
    if (key == QLatin1String("*"))
        return key;
    // Bare only as the reader takes an identifier: it starts with a letter, "_", "$" or "@".
    bool plain = !key.isEmpty() && (key.at(0).isLetter() || key.at(0) == QLatin1Char('_') || key.at(0) == QLatin1Char('$')
                                    || key.at(0) == QLatin1Char('@'));
    for (QChar c : key)
        if (!(c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('.') || c == QLatin1Char('$')
              || c == QLatin1Char('@') || c == QLatin1Char(':')))
            plain = false;
    // The "#" form lets the parser take any non-empty text as a key: my key is written as #"my
    // key", and a key named any as #any.
    if (!plain)
        return QLatin1Char('#') + quoted(key);
    return reservedWords().contains(key, Qt::CaseInsensitive) ? QLatin1Char('#') + key : key;
}

// Keeps only a reference, so the map has to outlive the source. A key the map lacks gives an
// invalid variant, which evaluation treats as nil.
class MapSource : public PLKeyValueSource {
public:
    explicit MapSource(const QVariantMap& m) : m_(m) {}
    QVariant valueForKey(const QString& key) const override { return m_.value(key); }
    QVariantList allValues() const override { return m_.values(); }

private:
    const QVariantMap& m_;
};

// An empty function makes every key nil. With no way to list its values it keeps the default
// allValues(), so a "*" comparison is false here.
class FunctionSource : public PLKeyValueSource {
public:
    explicit FunctionSource(const std::function<QVariant(const QString&)>& f) : f_(f) {}
    QVariant valueForKey(const QString& key) const override { return f_ ? f_(key) : QVariant(); }

private:
    const std::function<QVariant(const QString&)>& f_;
};

} // namespace

PLPredicate::PLPredicate(Kind kind) : kind_(kind) {}

PLPredicatePtr PLPredicate::truePredicate()
{
    static const PLPredicatePtr p = PLPredicatePrivate::make(Kind::True);
    return p;
}

PLPredicatePtr PLPredicate::falsePredicate()
{
    static const PLPredicatePtr p = PLPredicatePrivate::make(Kind::False);
    return p;
}

PLPredicatePtr PLPredicate::comparison(const QString& keyPath, Operator op, const QVariant& value, int options,
                                       Quantifier quantifier)
{
    auto p = PLPredicatePrivate::make(Kind::Comparison);
    p->keyPath_ = keyPath;
    p->op_ = op;
    // Leaves one list type for the constant, so that a QStringList and a QVariantList of the same
    // strings behave and print alike.
    p->value_ = value.typeId() == QMetaType::QStringList ? QVariant(listOf(value)) : value;
    // Unknown bits are dropped here because predicateFormat() compares options_ with exact values.
    p->options_ = options & (CaseInsensitive | DiacriticInsensitive);
    p->quantifier_ = quantifier;
    auto m = std::make_shared<PLPredicateMatcher>();
    if (typeOf(p->value_) == VType::String)
        m->text = normalized(p->value_.toString(), p->options_);
    if (typeOf(p->value_) == VType::List) {
        m->list = listOf(p->value_);
        for (const QVariant& e : m->list)
            m->listTexts.append(typeOf(e) == VType::String ? normalized(e.toString(), p->options_) : QString());
    }
    // Compiling from the normalised text is sound because folding leaves "*", "?" and the
    // backslash as they are.
    if (op == Operator::Like)
        m->pattern = compilePattern(m->text);
    if (op == Operator::Matches && typeOf(p->value_) == VType::String) {
        // The group keeps alternatives inside both anchors; without it "cat|dog" would accept
        // "catalog". The raw constant is used instead of the folded text, since folding would turn
        // \S into \s and reverse its meaning.
        QRegularExpression re(QStringLiteral("\\A(?:") + p->value_.toString() + QStringLiteral(")\\z"),
                              (p->options_ & CaseInsensitive) ? QRegularExpression::CaseInsensitiveOption
                                                              : QRegularExpression::NoPatternOption);
        if (re.isValid())
            m->regex = re;
    }
    // compareValue() dereferences the matcher unchecked, so a Comparison node must be made through
    // this factory.
    p->matcher_ = m;
    return p;
}

// An empty list gives null rather than a predicate that is true for everything, so callers with
// nothing to join must handle null.
PLPredicatePtr PLPredicate::andPredicate(const QList<PLPredicatePtr>& subpredicates)
{
    if (subpredicates.isEmpty() || subpredicates.contains(nullptr))
        return nullptr;
    if (subpredicates.size() == 1)
        return subpredicates.first();
    auto p = PLPredicatePrivate::make(Kind::And);
    p->subs_ = subpredicates;
    return p;
}

PLPredicatePtr PLPredicate::orPredicate(const QList<PLPredicatePtr>& subpredicates)
{
    if (subpredicates.isEmpty() || subpredicates.contains(nullptr))
        return nullptr;
    if (subpredicates.size() == 1)
        return subpredicates.first();
    auto p = PLPredicatePrivate::make(Kind::Or);
    p->subs_ = subpredicates;
    return p;
}

PLPredicatePtr PLPredicate::notPredicate(const PLPredicatePtr& subpredicate)
{
    if (!subpredicate)
        return nullptr;
    auto p = PLPredicatePrivate::make(Kind::Not);
    p->subs_ = {subpredicate};
    return p;
}

QString PLPredicate::predicateFormat() const
{
    auto sub = [](const PLPredicatePtr& s) {
        // Parentheses keep the tree's shape when the text is read back, as AND binds tighter than
        // OR: (a == 1 OR b == 2) AND c == 3 would regroup without them.
        const bool wrap = s->kind() == Kind::And || s->kind() == Kind::Or;
        return wrap ? QLatin1Char('(') + s->predicateFormat() + QLatin1Char(')') : s->predicateFormat();
    };
    switch (kind_) {
    case Kind::True:
        return QStringLiteral("TRUEPREDICATE");
    case Kind::False:
        return QStringLiteral("FALSEPREDICATE");
    case Kind::And:
    case Kind::Or: {
        QStringList parts;
        for (const auto& s : subs_)
            parts.append(sub(s));
        return parts.join(kind_ == Kind::And ? QLatin1String(" AND ") : QLatin1String(" OR "));
    }
    case Kind::Not:
        return QStringLiteral("NOT ") + sub(subs_.first());
    case Kind::Comparison:
        break;
    }
    QString out;
    switch (quantifier_) {
    case Quantifier::Any: out = QStringLiteral("ANY "); break;
    case Quantifier::All: out = QStringLiteral("ALL "); break;
    case Quantifier::None: out = QStringLiteral("NONE "); break;
    case Quantifier::Direct: break;
    }
    out += formatKey(keyPath_) + QLatin1Char(' ') + QLatin1String(operatorText(op_));
    if (options_ == (CaseInsensitive | DiacriticInsensitive))
        out += QLatin1String("[cd]");
    else if (options_ == CaseInsensitive)
        out += QLatin1String("[c]");
    else if (options_ == DiacriticInsensitive)
        out += QLatin1String("[d]");
    return out + QLatin1Char(' ') + formatValue(value_);
}

// Tests one value against the constant, after evaluate() has dealt with the quantifier. A list
// arrives whole only from a Direct comparison or as an element of another list.
bool PLPredicate::compareValue(const QVariant& left) const
{
    const PLPredicateMatcher& m = *matcher_;
    const VType lt = typeOf(left);
    auto leftText = [&] { return normalized(left.toString(), options_); };
    switch (op_) {
    case Operator::Equal:
        if (lt == VType::String && typeOf(value_) == VType::String)
            return leftText() == m.text;
        return equalValues(left, value_, options_);
    case Operator::NotEqual:
        if (lt == VType::String && typeOf(value_) == VType::String)
            return leftText() != m.text;
        return !equalValues(left, value_, options_);
    case Operator::Less:
    case Operator::LessOrEqual:
    case Operator::Greater:
    case Operator::GreaterOrEqual: {
        const std::optional<int> o = order(left, value_, options_);
        // Values that do not order fail all four operators, so for a missing key both a < 5 and a
        // >= 5 are false.
        if (!o)
            return false;
        if (op_ == Operator::Less)
            return *o < 0;
        if (op_ == Operator::LessOrEqual)
            return *o <= 0;
        if (op_ == Operator::Greater)
            return *o > 0;
        return *o >= 0;
    }
    case Operator::Contains:
        // For a list this is equality with an element, not a search inside it: {"abc"} CONTAINS
        // "b" is false, while the string "abc" passes.
        if (lt == VType::List) {
            for (const QVariant& e : listOf(left))
                if (equalValues(e, value_, options_))
                    return true;
            return false;
        }
        return lt == VType::String && typeOf(value_) == VType::String && leftText().contains(m.text);
    case Operator::BeginsWith:
        return lt == VType::String && typeOf(value_) == VType::String && leftText().startsWith(m.text);
    case Operator::EndsWith:
        return lt == VType::String && typeOf(value_) == VType::String && leftText().endsWith(m.text);
    case Operator::Like:
        return lt == VType::String && typeOf(value_) == VType::String && likeMatch(leftText(), m.pattern);
    case Operator::Matches:
        if (lt != VType::String || !m.regex)
            return false;
        // Case is left to the regular expression's own option; folding the value here would break
        // patterns with capital letters.
        return m.regex->match(normalized(left.toString(), options_ & DiacriticInsensitive)).hasMatch();
    case Operator::In:
        // A list tested for IN: does any element lie in the constant.
        if (lt == VType::List) {
            for (const QVariant& e : listOf(left))
                if (compareValue(e))
                    return true;
            return false;
        }
        if (typeOf(value_) == VType::List) {
            for (qsizetype i = 0; i < m.list.size(); ++i) {
                // Two strings compare through the prepared text; every other pair goes through
                // equalValues, so a missing value lies in a list that contains NIL.
                if (lt == VType::String && typeOf(m.list.at(i)) == VType::String) {
                    if (leftText() == m.listTexts.at(i))
                        return true;
                } else if (equalValues(left, m.list.at(i), options_)) {
                    return true;
                }
            }
            return false;
        }
        // With a string constant the direction turns round: the constant is searched for the
        // value, so "lip" IN "eclipse" is true.
        return lt == VType::String && typeOf(value_) == VType::String && m.text.contains(leftText());
    }
    return false;
}

bool PLPredicate::evaluate(const PLKeyValueSource& object) const
{
    switch (kind_) {
    case Kind::True:
        return true;
    case Kind::False:
        return false;
    case Kind::And:
        for (const auto& s : subs_)
            if (!s->evaluate(object))
                return false;
        return true;
    case Kind::Or:
        for (const auto& s : subs_)
            if (s->evaluate(object))
                return true;
        return false;
    case Kind::Not:
        return !subs_.first()->evaluate(object);
    case Kind::Comparison:
        break;
    }
    // "*": any of the object's values, each as if it stood alone.
    if (keyPath_ == QLatin1String("*")) {
        for (const QVariant& v : object.allValues()) {
            if (typeOf(v) == VType::List) {
                for (const QVariant& e : listOf(v))
                    if (compareValue(e))
                        return true;
            } else if (compareValue(v)) {
                return true;
            }
        }
        return false;
    }
    const QVariant left = object.valueForKey(keyPath_);
    switch (quantifier_) {
    case Quantifier::Direct:
        return compareValue(left);
    case Quantifier::Any:
    case Quantifier::None: {
        bool any = false;
        // A missing value has no element that could match, so ANY is false for it and NONE is
        // true, whatever the constant.
        if (typeOf(left) == VType::List) {
            for (const QVariant& e : listOf(left))
                if (compareValue(e)) {
                    any = true;
                    break;
                }
        } else if (typeOf(left) != VType::Nil) {
            any = compareValue(left);
        }
        return quantifier_ == Quantifier::Any ? any : !any;
    }
    case Quantifier::All:
        // An empty list passes ALL, having no element that fails, whereas a missing value does not
        // pass.
        if (typeOf(left) == VType::List) {
            for (const QVariant& e : listOf(left))
                if (!compareValue(e))
                    return false;
            return true;
        }
        return typeOf(left) != VType::Nil && compareValue(left);
    }
    return false;
}

bool PLPredicate::evaluateWithObject(const PLKeyValueSource& object) const
{
    return evaluate(object);
}

bool PLPredicate::evaluateWithObject(const QVariantMap& object) const
{
    return evaluate(MapSource(object));
}

bool PLPredicate::evaluateWithValues(const std::function<QVariant(const QString& key)>& valueForKey) const
{
    return evaluate(FunctionSource(valueForKey));
}

PLPredicatePtr PLPredicate::transformed(const PLPredicatePtr& predicate,
                                        const std::function<PLPredicatePtr(const PLPredicatePtr& comparison)>& fn)
{
    if (!predicate)
        return nullptr;
    switch (predicate->kind_) {
    case Kind::True:
    case Kind::False:
        return predicate;
    case Kind::Comparison:
        return fn ? fn(predicate) : nullptr;
    case Kind::Not:
        // A null from the child needs no check here, because notPredicate() answers null for null.
        return notPredicate(transformed(predicate->subs_.first(), fn));
    case Kind::And:
    case Kind::Or: {
        QList<PLPredicatePtr> subs;
        for (const auto& s : predicate->subs_) {
            PLPredicatePtr t = transformed(s, fn);
            if (!t)
                return nullptr;
            subs.append(t);
        }
        // Built directly, so the node keeps its kind and its number of children; a compound that
        // fn returns stays nested inside it.
        auto p = PLPredicatePrivate::make(predicate->kind_);
        p->subs_ = subs;
        return p;
    }
    }
    return nullptr;
}

PLPredicatePtr PLPredicate::predicateWithFormat(const QString& format, const QVariantList& arguments)
{
    return PLPredicateParser::parse(format, PLPredicateParser::Grammar::Predicate, arguments);
}
