/*
 * Turns a typed line into query text or into a predicate, by two routes that share the attribute
 * name, the word splitting and the operator-word tests. The text route writes each word straight
 * into its output. The predicate route builds a token list, supplies an AND where a NOT follows an
 * operand, and hands a format with arguments to PLPredicate, whose parser decides whether the
 * sequence is valid. The routes can therefore differ: "red blue OR green" gives a string but no
 * predicate.
 */
#include "platform/metadata/PLPredicateSynopsis.h"

namespace {

const QString kAttribute = QStringLiteral("video_synopsis_descriptors");

const QStringList& operatorWords()
{
    static const QStringList words{"AND", "&&", "OR", "||", "NOT", "!"};
    return words;
}

bool isOneOf(const QString& word, std::initializer_list<const char*> list)
{
    for (const char* w : list)
        if (word.compare(QLatin1String(w), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Whole words in any letter case: "android", "!red" and an unspaced "red&&blue" are all operands.
bool isOperatorWord(const QString& w) { return operatorWords().contains(w, Qt::CaseInsensitive); }
bool isJoining(const QString& w) { return isOneOf(w, {"AND", "&&", "OR", "||"}); }
bool isNegation(const QString& w) { return isOneOf(w, {"NOT", "!"}); }

// Split at single spaces only; pieces of other whitespace become empty words and stay.
QStringList wordList(const QString& line)
{
    QStringList words;
    for (const QString& piece : line.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        words.append(piece.trimmed());
    return words;
}

// The typed text between asterisks; a backslash is literal, as every other character of a word.
QString patternFor(const QString& text)
{
    QString escaped = text;
    escaped.replace(QLatin1String("\\"), QLatin1String("\\\\"));
    return QLatin1Char('*') + escaped + QLatin1Char('*');
}

PLPredicatePtr predicateFor(const QString& line, bool anyElement)
{
    if (line.isNull())
        return nullptr;
    const QStringList words = wordList(line);
    const QString whole = line.trimmed();

    QStringList tokens;
    int joins = 0, negations = 0;
    // Starts true so that a leading NOT gets no AND in front of it.
    bool afterOperator = true;
    for (const QString& w : words) {
        if (isNegation(w)) {
            ++negations;
            // "cats NOT dogs" becomes cats AND NOT dogs. The supplied AND counts as a join, which
            // sends the line to the compound form below.
            if (!afterOperator) {
                tokens.append(QStringLiteral("AND"));
                ++joins;
            }
            tokens.append(w);
            // Cleared after a NOT as well, so "NOT NOT dogs" turns into NOT AND NOT dogs, which
            // the parser refuses.
            afterOperator = false;
        } else if (isJoining(w)) {
            ++joins;
            tokens.append(w);
            afterOperator = true;
        } else {
            tokens.append(w);
            afterOperator = false;
        }
    }
    if (joins > 0 && !tokens.isEmpty() && isJoining(tokens.last()))
        return nullptr;
    if (negations > 0 && !tokens.isEmpty() && isNegation(tokens.last()))
        return nullptr;

    const QString comparison = (anyElement ? QStringLiteral("ANY %K LIKE[cd] %@") : QStringLiteral("%K LIKE[cd] %@"));
    // Without a join the line is one search text, inner spaces and a leading NOT included.
    if (joins == 0)
        return PLPredicate::predicateWithFormat(comparison, {kAttribute, patternFor(whole)});

    // Operand words enter only as arguments, so nothing typed changes the structure.
    QString format;
    QVariantList args;
    for (const QString& t : tokens) {
        if (t.isEmpty())
            continue;
        if (isOneOf(t, {"AND", "&&"}))
            format += QLatin1String(" AND ");
        else if (isOneOf(t, {"OR", "||"}))
            format += QLatin1String(" OR ");
        else if (isNegation(t))
            format += QLatin1String(" NOT ");
        else {
            format += QLatin1Char('(') + comparison + QLatin1Char(')');
            // Added in step with the comparison and in the order %K, %@; a count that differs from
            // the placeholders yields no predicate.
            args << kAttribute << patternFor(t);
        }
    }
    return PLPredicate::predicateWithFormat(format, args);
}

} // namespace

QString PLPredicateSynopsis::searchStringForString(const QString& line)
{
    if (line.isNull())
        return {};
    const QStringList words = wordList(line);
    const QString whole = line.trimmed();
    bool anyOperator = false;
    for (const QString& w : words)
        anyOperator = anyOperator || isOperatorWord(w);
    const QString lead = kAttribute + QStringLiteral(" = \"*");
    if (!anyOperator)
        return lead + whole + QStringLiteral("*\"");
    // words cannot be empty here, since an operator word was found in it.
    if (isOperatorWord(words.last()))
        return {};
    QString out = QStringLiteral("");
    for (const QString& w : words) {
        if (w.isEmpty())
            continue;
        if (isOperatorWord(w))
            out += QLatin1Char(' ') + w + QLatin1Char(' ');
        else
            out += QLatin1Char('(') + lead + w + QStringLiteral("*\"cd)");
    }
    return out;
}

PLPredicatePtr PLPredicateSynopsis::searchPredicateForString(const QString& line)
{
    return predicateFor(line, false);
}

PLPredicatePtr PLPredicateSynopsis::filterPredicateForString(const QString& line)
{
    return predicateFor(line, true);
}
