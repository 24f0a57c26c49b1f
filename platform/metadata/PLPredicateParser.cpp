/*
 * Turns the text of a condition into a predicate tree, in either of two grammars. The text is
 * first cut into a token list that ends with an End token; a recursive-descent parser then reads
 * that list, with OR binding loosest, then AND, then NOT, and builds the nodes through the
 * PLPredicate factories. Arguments for %K and %@ are used up from left to right as the parser
 * meets them. Failure at either stage gives a null predicate and, if the caller passed a string
 * for it, a message with the position.
 */
#include "platform/metadata/PLPredicateParser.h"

#include "platform/metadata/PLMetadataKeys.h"

#include <QDateTime>

#include <cmath>
#include <optional>

namespace {

// Texts longer than this, or nested deeper, are refused: they come from search fields and files.
constexpr qsizetype kMaxText = 64 * 1024;
// Bounds the recursion and so the stack. The outermost expression counts as one level and each
// parenthesis or NOT adds one, so 199 nested parentheses pass and the 200th is refused; a long
// flat chain of ANDs does not count.
constexpr int kMaxDepth = 200;
constexpr qint64 kReferenceDateOffset = 978307200;   // 2001-01-01 in Unix seconds

struct Token {
    enum Type { End, Ident, Key, String, Number, Symbol, Options, ArgValue, ArgKey } type = End;
    QString text;          // identifier, key, string contents, symbol, option letters
    // Holds a qint64 when the literal is a whole number that fits, else a double.
    QVariant number;
    QString modifiers;     // letters right after a closing quote (query language)
    // Offset of the token's first character, used for the position in the parser's error message.
    qsizetype at = 0;
};

// Holds a reference to the text, which has to stay alive until run() returns.
class Lexer {
public:
    // Raw: escapes are left in strings for the query language's comparisons to read.
    Lexer(const QString& s, bool raw) : s_(s), raw_(raw) {}

    std::optional<QList<Token>> run(QString* error)
    {
        QList<Token> out;
        while (true) {
            skipSpace();
            Token t;
            t.at = i_;
            if (i_ >= s_.size()) {
                // The list always closes with an End token, so it is never empty; Parser::peek()
                // and next() depend on that.
                out.append(t);
                return out;
            }
            const QChar c = s_.at(i_);
            if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
                if (!readString(c, &t.text))
                    return fail(error, "unterminated string");
                t.type = Token::String;
                while (i_ < s_.size() && s_.at(i_).isLetter())
                    t.modifiers += s_.at(i_++);
            } else if (c.isDigit() || (c == QLatin1Char('.') && i_ + 1 < s_.size() && s_.at(i_ + 1).isDigit())) {
                if (!readNumber(&t))
                    return fail(error, "bad number");
            } else if (c == QLatin1Char('%')) {
                if (i_ + 1 < s_.size() && s_.at(i_ + 1) == QLatin1Char('@'))
                    t.type = Token::ArgValue;
                else if (i_ + 1 < s_.size() && s_.at(i_ + 1) == QLatin1Char('K'))
                    t.type = Token::ArgKey;
                else
                    return fail(error, "unknown argument");
                // Both characters of %@ or %K are passed at once; which argument it stands for is
                // settled later, by the order in which the parser reads.
                i_ += 2;
            } else if (c == QLatin1Char('#')) {
                // After "#" comes a key, quoted or bare, with a token type of its own that escapes
                // the reserved-word check: #any is the key "any", while a bare any is a
                // quantifier.
                ++i_;
                if (i_ < s_.size() && (s_.at(i_) == QLatin1Char('"') || s_.at(i_) == QLatin1Char('\''))) {
                    if (!readString(s_.at(i_), &t.text))
                        return fail(error, "unterminated key");
                } else {
                    t.text = readIdent();
                }
                if (t.text.isEmpty())
                    return fail(error, "empty key");
                t.type = Token::Key;
            } else if (isIdentStart(c)) {
                t.type = Token::Ident;
                t.text = readIdent();
            } else if (c == QLatin1Char('[')) {
                // Takes everything up to the next "]" in lower case, so [CD] and [cd] are the
                // same. Whether the letters are known is checked later, by readOptions().
                const qsizetype close = s_.indexOf(QLatin1Char(']'), i_);
                if (close < 0)
                    return fail(error, "unterminated options");
                t.type = Token::Options;
                t.text = s_.mid(i_ + 1, close - i_ - 1).trimmed().toLower();
                i_ = close + 1;
            } else {
                // The first entry that fits wins, so two-character symbols must stand before their
                // one-character beginnings; otherwise "<=" would be read as "<" and "=".
                static const char* const symbols[] = {"==", "!=", "<>", "<=", "=<", ">=", "=>", "&&", "||",
                                                      "=", "<", ">", "!", "(", ")", "{", "}", ",", "*", "-"};
                bool found = false;
                for (const char* sym : symbols) {
                    const QLatin1String l(sym);
                    if (QStringView(s_).mid(i_).startsWith(l)) {
                        t.type = Token::Symbol;
                        t.text = l;
                        i_ += l.size();
                        found = true;
                        break;
                    }
                }
                if (!found)
                    return fail(error, "unexpected character");
            }
            out.append(t);
        }
    }

private:
    static bool isIdentStart(QChar c) { return c.isLetter() || c == QLatin1Char('_') || c == QLatin1Char('$') || c == QLatin1Char('@'); }
    // The dot keeps a key path such as a.b in one token, and the colon does the same for a name
    // with a prefix. A minus sign ends the identifier.
    static bool isIdentPart(QChar c)
    {
        return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$') || c == QLatin1Char('@')
            || c == QLatin1Char('.') || c == QLatin1Char(':');
    }
    void skipSpace()
    {
        while (i_ < s_.size() && s_.at(i_).isSpace())
            ++i_;
    }
    // Can return an empty string when called after a "#" that no identifier follows; run() refuses
    // that as an empty key.
    QString readIdent()
    {
        const qsizetype start = i_;
        while (i_ < s_.size() && isIdentPart(s_.at(i_)))
            ++i_;
        return s_.mid(start, i_ - start);
    }
    // Starts on the opening quote and leaves the position just past the closing one, which is
    // where run() looks for modifier letters. Returns false if the text ends first.
    bool readString(QChar quote, QString* out)
    {
        ++i_;
        while (i_ < s_.size()) {
            const QChar c = s_.at(i_++);
            if (c == quote)
                return true;
            if (c == QLatin1Char('\\') && i_ < s_.size()) {
                const QChar e = s_.at(i_++);
                // Raw mode still steps over the escaped character, so an escaped quote does not
                // end the string, but both characters stay for queryComparison() to interpret.
                if (raw_) {
                    *out += c;
                    *out += e;
                    continue;
                }
                // Only quotes, backslashes and the three control escapes are resolved here. As
                // other escapes keep their backslash, "\*" and "\\*" both arrive as \* and mean a
                // literal asterisk to LIKE.
                switch (e.unicode()) {
                case 'n': *out += QLatin1Char('\n'); break;
                case 't': *out += QLatin1Char('\t'); break;
                case 'r': *out += QLatin1Char('\r'); break;
                case '"': case '\'': case '\\': *out += e; break;
                // Pattern escapes stay for the pattern to read ("\*" is a literal asterisk).
                default: *out += QLatin1Char('\\'); *out += e; break;
                }
                continue;
            }
            *out += c;
        }
        return false;
    }
    // Scans generously and lets the conversion decide: "1.2.3" is taken as one piece and then
    // refused. A sign is not part of the literal; the parser handles "-" as a separate symbol.
    bool readNumber(Token* t)
    {
        const qsizetype start = i_;
        while (i_ < s_.size() && (s_.at(i_).isDigit() || s_.at(i_) == QLatin1Char('.')))
            ++i_;
        if (i_ < s_.size() && (s_.at(i_) == QLatin1Char('e') || s_.at(i_) == QLatin1Char('E'))) {
            ++i_;
            if (i_ < s_.size() && (s_.at(i_) == QLatin1Char('+') || s_.at(i_) == QLatin1Char('-')))
                ++i_;
            while (i_ < s_.size() && s_.at(i_).isDigit())
                ++i_;
        }
        const QString text = s_.mid(start, i_ - start);
        bool ok = false;
        if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) && !text.contains(QLatin1Char('E'))) {
            // Whole numbers stay exact as 64-bit integers. One that is too large, such as
            // 9223372036854775808, falls through and is read as a double.
            const qint64 n = text.toLongLong(&ok);
            if (ok) {
                t->type = Token::Number;
                t->number = n;
                return true;
            }
        }
        const double d = text.toDouble(&ok);
        // A literal beyond the range of a double, such as 1e400, is refused instead of becoming
        // infinity.
        if (!ok || !std::isfinite(d))
            return false;
        t->type = Token::Number;
        t->number = d;
        return true;
    }
    // Reports where scanning stopped, counted from 0; for an unterminated string that is the end
    // of the text and not the opening quote.
    std::optional<QList<Token>> fail(QString* error, const char* why)
    {
        if (error)
            *error = QStringLiteral("%1 at %2").arg(QLatin1String(why)).arg(i_);
        return std::nullopt;
    }

    const QString& s_;
    const bool raw_;
    qsizetype i_ = 0;
};

using Op = PLPredicate::Operator;
using Quant = PLPredicate::Quantifier;

// Keeps a reference to the argument list, so the caller's list must live as long as the parser
// does.
class Parser {
public:
    Parser(QList<Token> tokens, PLPredicateParser::Grammar grammar, const QVariantList& args)
        : t_(std::move(tokens)), grammar_(grammar), args_(args) {}

    PLPredicatePtr run(QString* error)
    {
        PLPredicatePtr p = orExpr();
        // A valid beginning is not enough: the tokens must be used up as well. For "a == 1 b" the
        // comparison parses, and the leftover b gives "unexpected text at 7".
        if (p && peek().type != Token::End)
            p = failed("unexpected text");
        // Too many arguments are an error just like too few, so a format and its list cannot drift
        // apart unnoticed.
        if (p && nextArg_ != args_.size())
            p = failed("unused arguments");
        if (!p && error)
            *error = QStringLiteral("%1 at %2").arg(error_.isEmpty() ? QStringLiteral("syntax error") : error_).arg(peek().at);
        return p;
    }

private:
    bool query() const { return grammar_ == PLPredicateParser::Grammar::MetadataQuery; }
    // Looking past the end gives the End token, so callers need no bounds check. The reference
    // stays valid after next(), because the token list does not change.
    const Token& peek(qsizetype ahead = 0) const { return t_.at(std::min(pos_ + ahead, t_.size() - 1)); }
    // Never moves beyond the End token; once there, further calls return End again and callers
    // fail on its type.
    Token next() { Token t = peek(); if (pos_ < t_.size() - 1) ++pos_; return t; }
    bool isWord(const Token& t, const char* word) const
    {
        return t.type == Token::Ident && t.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }
    bool isSymbol(const Token& t, const char* sym) const { return t.type == Token::Symbol && t.text == QLatin1String(sym); }
    // Keeps the first reason, since the levels above may fail in turn and would hide the real
    // cause.
    PLPredicatePtr failed(const char* why)
    {
        if (error_.isEmpty())
            error_ = QLatin1String(why);
        return nullptr;
    }

    // Words join conditions only in the predicate grammar. In a query, OR, AND and NOT are
    // ordinary identifiers and just the symbols count.
    bool isOr(const Token& t) const { return isSymbol(t, "||") || (!query() && isWord(t, "OR")); }
    bool isAnd(const Token& t) const { return isSymbol(t, "&&") || (!query() && isWord(t, "AND")); }
    bool isNot(const Token& t) const { return isSymbol(t, "!") || (!query() && isWord(t, "NOT")); }

    PLPredicatePtr orExpr()
    {
        if (++depth_ > kMaxDepth)
            return failed("nested too deeply");
        QList<PLPredicatePtr> parts{andExpr()};
        // A failed part ends the loop at once, so nothing more is read after an error and the
        // reported position stays near it.
        while (parts.last() && isOr(peek())) {
            next();
            parts.append(andExpr());
        }
        --depth_;
        return parts.contains(nullptr) ? nullptr : PLPredicate::orPredicate(parts);
    }
    // Sits below orExpr(), which makes AND bind tighter: a || b && c groups as a || (b && c).
    PLPredicatePtr andExpr()
    {
        QList<PLPredicatePtr> parts{notExpr()};
        while (parts.last() && isAnd(peek())) {
            next();
            parts.append(notExpr());
        }
        return parts.contains(nullptr) ? nullptr : PLPredicate::andPredicate(parts);
    }
    PLPredicatePtr notExpr()
    {
        if (isNot(peek())) {
            next();
            // NOT recurses without passing through orExpr(), so it counts for itself; otherwise a
            // long row of "!" would get round the limit.
            if (++depth_ > kMaxDepth)
                return failed("nested too deeply");
            // Takes just the next condition, so NOT a == 1 AND b == 2 means (NOT a == 1) AND b ==
            // 2.
            PLPredicatePtr sub = notExpr();
            --depth_;
            return sub ? PLPredicate::notPredicate(sub) : nullptr;
        }
        return primary();
    }
    PLPredicatePtr primary()
    {
        const Token& t = peek();
        if (isSymbol(t, "(")) {
            next();
            PLPredicatePtr p = orExpr();
            if (!p)
                return nullptr;
            if (!isSymbol(next(), ")"))
                return failed("missing )");
            return p;
        }
        // In a query, true stands for a whole condition unless an operator follows; in "true == 1"
        // it is read as an attribute name. The same goes for false below.
        if (isWord(t, "TRUEPREDICATE") || (query() && isWord(t, "true") && !isOperator(peek(1)))) {
            next();
            return PLPredicate::truePredicate();
        }
        if (isWord(t, "FALSEPREDICATE") || (query() && isWord(t, "false") && !isOperator(peek(1)))) {
            next();
            return PLPredicate::falsePredicate();
        }
        return query() ? queryComparison() : comparison();
    }

    bool isOperator(const Token& t) const
    {
        if (t.type == Token::Symbol)
            return t.text == QLatin1String("==") || t.text == QLatin1String("=") || t.text == QLatin1String("!=")
                || t.text == QLatin1String("<>") || t.text == QLatin1String("<") || t.text == QLatin1String("<=")
                || t.text == QLatin1String("=<") || t.text == QLatin1String(">") || t.text == QLatin1String(">=")
                || t.text == QLatin1String("=>");
        return false;
    }

    std::optional<Op> readOperator()
    {
        const Token t = next();
        if (t.type == Token::Symbol) {
            if (t.text == QLatin1String("==") || t.text == QLatin1String("="))
                return Op::Equal;
            if (t.text == QLatin1String("!=") || t.text == QLatin1String("<>"))
                return Op::NotEqual;
            if (t.text == QLatin1String("<"))
                return Op::Less;
            if (t.text == QLatin1String("<=") || t.text == QLatin1String("=<"))
                return Op::LessOrEqual;
            if (t.text == QLatin1String(">"))
                return Op::Greater;
            if (t.text == QLatin1String(">=") || t.text == QLatin1String("=>"))
                return Op::GreaterOrEqual;
            return std::nullopt;
        }
        // The query grammar has symbolic operators only; its LIKE comes from an asterisk in the
        // value.
        if (query() || t.type != Token::Ident)
            return std::nullopt;
        static const std::pair<const char*, Op> words[] = {
            {"CONTAINS", Op::Contains}, {"BEGINSWITH", Op::BeginsWith}, {"ENDSWITH", Op::EndsWith},
            {"LIKE", Op::Like}, {"MATCHES", Op::Matches}, {"IN", Op::In}};
        for (const auto& [w, op] : words)
            if (isWord(t, w))
                return op;
        return std::nullopt;
    }

    // Answers empty for anything that cannot be a key, without recording a reason; the callers do
    // that.
    std::optional<QString> readKey()
    {
        const Token t = next();
        if (t.type == Token::Key)
            return t.text;
        if (isSymbol(t, "*"))
            return QStringLiteral("*");
        if (t.type == Token::ArgKey) {
            if (nextArg_ >= args_.size())
                return std::nullopt;
            const QVariant a = args_.at(nextArg_++);
            // %K accepts only a non-empty string and takes it as it stands, so even a reserved
            // word can be a key this way.
            if (a.typeId() != QMetaType::QString || a.toString().isEmpty())
                return std::nullopt;
            return a.toString();
        }
        if (t.type == Token::Ident && !isReserved(t.text))
            return t.text;
        return std::nullopt;
    }

    // Keep in step with reservedWords() in PLPredicate.cpp, which decides from the same words when
    // a key must be written with "#".
    bool isReserved(const QString& word) const
    {
        if (query())
            return false;
        static const QStringList words{"AND", "OR", "NOT", "ANY", "SOME", "ALL", "NONE", "IN", "LIKE", "MATCHES",
                                       "CONTAINS", "BEGINSWITH", "ENDSWITH", "BETWEEN", "TRUEPREDICATE",
                                       "FALSEPREDICATE", "TRUE", "FALSE", "YES", "NO", "NIL", "NULL", "CAST", "SELF"};
        return words.contains(word, Qt::CaseInsensitive);
    }

    // An empty optional means failure, while an optional holding an invalid variant is the
    // constant nil; callers must test the optional and not the variant.
    std::optional<QVariant> readValue(int depth = 0)
    {
        const Token t = next();
        switch (t.type) {
        case Token::String:
            return QVariant(t.text);
        case Token::Number:
            return t.number;
        case Token::ArgValue: {
            if (nextArg_ >= args_.size())
                return std::nullopt;
            QVariant a = args_.at(nextArg_++);
            if (a.typeId() == QMetaType::QStringList)
                a = QVariantList(a.toStringList().cbegin(), a.toStringList().cend());
            return a;
        }
        case Token::Symbol:
            if (t.text == QLatin1String("-") && peek().type == Token::Number) {
                const QVariant n = next().number;
                return n.typeId() == QMetaType::LongLong ? QVariant(-n.toLongLong()) : QVariant(-n.toDouble());
            }
            // The outermost list has depth 0, so eight levels of braces are read and a ninth is
            // refused.
            if (t.text == QLatin1String("{") && depth < 8) {
                QVariantList list;
                if (isSymbol(peek(), "}")) {
                    next();
                    return QVariant(list);
                }
                while (true) {
                    // A value is required after each comma, so {1, 2} is read and {1, } fails on
                    // the closing brace.
                    const std::optional<QVariant> v = readValue(depth + 1);
                    if (!v)
                        return std::nullopt;
                    list.append(*v);
                    const Token sep = next();
                    if (isSymbol(sep, "}"))
                        return QVariant(list);
                    if (!isSymbol(sep, ","))
                        return std::nullopt;
                }
            }
            return std::nullopt;
        case Token::Ident:
            if (isWord(t, "TRUE") || isWord(t, "YES"))
                return QVariant(true);
            if (isWord(t, "FALSE") || isWord(t, "NO"))
                return QVariant(false);
            if (isWord(t, "NIL") || isWord(t, "NULL"))
                return QVariant();
            // Reads the date form that formatValue() writes. CAST(60, "NSDate") gives 60 +
            // 978307200 = 978307260 Unix seconds, one minute past midnight UTC on 2001-01-01.
            if (isWord(t, "CAST") && isSymbol(peek(), "(")) {
                next();
                const Token n = next();
                const Token comma = next();
                const Token type = next();
                if (n.type != Token::Number || !isSymbol(comma, ",") || type.type != Token::String
                    || type.text != QLatin1String("NSDate") || !isSymbol(next(), ")"))
                    return std::nullopt;
                const double secs = n.number.toDouble() + double(kReferenceDateOffset);
                // The limit keeps the conversion to milliseconds within qint64: 1e13 seconds
                // become 1e16, far below its maximum of about 9.2e18.
                if (!std::isfinite(secs) || std::abs(secs) > 1e13)
                    return std::nullopt;
                return QVariant(QDateTime::fromMSecsSinceEpoch(qint64(secs * 1000.0), Qt::UTC));
            }
            return std::nullopt;
        default:
            return std::nullopt;
        }
    }

    // Only ever sets *ok to false, so the caller has to start it as true. A repeated letter
    // changes nothing.
    int readOptions(const QString& letters, bool* ok)
    {
        int options = PLPredicate::NoOptions;
        for (QChar c : letters) {
            if (c == QLatin1Char('c'))
                options |= PLPredicate::CaseInsensitive;
            else if (c == QLatin1Char('d'))
                options |= PLPredicate::DiacriticInsensitive;
            else if (query() && (c == QLatin1Char('w') || c == QLatin1Char('t')))
                continue;   // word and token matching: the whole-pattern match stands in for them
            else if (!query() && c == QLatin1Char('n'))
                continue;   // normalised: nothing to do
            else
                *ok = false;
        }
        return options;
    }

    PLPredicatePtr comparison()
    {
        Quant quant = Quant::Direct;
        // The quantifier words are reserved, so a bare ANY cannot be a key here; a key of that
        // name needs "#" or %K.
        const Token& q = peek();
        if (isWord(q, "ANY") || isWord(q, "SOME"))
            quant = Quant::Any;
        else if (isWord(q, "ALL"))
            quant = Quant::All;
        else if (isWord(q, "NONE"))
            quant = Quant::None;
        if (quant != Quant::Direct)
            next();
        const std::optional<QString> key = readKey();
        if (!key)
            return failed("expected a key");
        const std::optional<Op> op = readOperator();
        if (!op)
            return failed("expected an operator");
        int options = PLPredicate::NoOptions;
        if (peek().type == Token::Options) {
            bool ok = true;
            options = readOptions(next().text, &ok);
            if (!ok)
                return failed("unknown option");
        }
        const std::optional<QVariant> value = readValue();
        if (!value)
            return failed("expected a value");
        return PLPredicate::comparison(*key, *op, *value, options, quant);
    }

    // attribute op value, where a string value may carry wildcards ("*") and modifier letters.
    // Every comparison tests each element of a list attribute; "!=" is the negation of "==", so
    // that a file without the attribute passes it. An exact content type compares with the
    // type tree, so that "public.image" finds every kind of image.
    PLPredicatePtr queryComparison()
    {
        // Reads attribute, operator and value in that order, then rewrites the query into the
        // comparisons the predicate class already has, so evaluation needs no query rules of its
        // own.
        const std::optional<QString> key = readKey();
        if (!key)
            return failed("expected an attribute");
        const std::optional<Op> op = readOperator();
        if (!op)
            return failed("expected an operator");
        const Token v = next();
        QVariant value;
        int options = PLPredicate::NoOptions;
        bool wildcard = false;
        if (v.type == Token::String) {
            bool ok = true;
            options = readOptions(v.modifiers.toLower(), &ok);
            if (!ok)
                return failed("unknown modifier");
            // "*" is the only wildcard here; everything else is literal in the pattern.
            QString pattern;
            for (qsizetype i = 0; i < v.text.size(); ++i) {
                const QChar c = v.text.at(i);
                // An escaped character goes into the pattern with its backslash and does not set
                // wildcard, so "a\*b" remains an exact comparison with a*b.
                if (c == QLatin1Char('\\') && i + 1 < v.text.size()) {
                    pattern += QLatin1Char('\\');
                    pattern += v.text.at(++i);
                } else if (c == QLatin1Char('*')) {
                    wildcard = true;
                    pattern += c;
                } else if (c == QLatin1Char('?')) {
                    // LIKE would take a bare "?" as any one character, so it is escaped:
                    // *clip?.mov becomes *clip\?.mov.
                    pattern += QLatin1String("\\?");
                } else {
                    pattern += c;
                }
            }
            // Without a wildcard the pattern is dropped and the plain text is used, since Equal
            // does not interpret escapes.
            value = wildcard ? QVariant(pattern) : QVariant(unescaped(v.text));
        } else if (v.type == Token::Number) {
            value = v.number;
        } else if (isSymbol(v, "-") && peek().type == Token::Number) {
            const QVariant n = next().number;
            value = n.typeId() == QMetaType::LongLong ? QVariant(-n.toLongLong()) : QVariant(-n.toDouble());
        } else if (isWord(v, "true") || isWord(v, "false")) {
            value = isWord(v, "true");
        } else {
            return failed("expected a value");
        }
        QString attribute = *key;
        const bool equality = *op == Op::Equal || *op == Op::NotEqual;
        if (equality && !wildcard && attribute == PLMetadataKeys::kMDItemContentType && value.typeId() == QMetaType::QString)
            attribute = PLMetadataKeys::kMDItemContentTypeTree;
        if (equality) {
            // For example, kMDItemFSName != "*.mov"c becomes NOT ANY kMDItemFSName LIKE[c]
            // "*.mov". Putting != inside ANY would instead ask whether some element differs.
            const Op match = wildcard ? Op::Like : Op::Equal;
            PLPredicatePtr eq = PLPredicate::comparison(attribute, match, value, options, Quant::Any);
            return *op == Op::Equal ? eq : PLPredicate::notPredicate(eq);
        }
        return PLPredicate::comparison(attribute, *op, value, options, Quant::Any);
    }

    // Drops each escaping backslash and keeps the character after it, so a\\b becomes a\b; a
    // single backslash at the very end stays.
    static QString unescaped(const QString& s)
    {
        QString out;
        for (qsizetype i = 0; i < s.size(); ++i) {
            if (s.at(i) == QLatin1Char('\\') && i + 1 < s.size())
                ++i;
            out += s.at(i);
        }
        return out;
    }

    QList<Token> t_;
    PLPredicateParser::Grammar grammar_;
    const QVariantList& args_;
    qsizetype pos_ = 0;
    // Shared by readKey() and readValue(), so %K and %@ draw from one list in the order they stand
    // in the text.
    qsizetype nextArg_ = 0;
    int depth_ = 0;
    QString error_;
};

} // namespace

PLPredicatePtr PLPredicateParser::parse(const QString& text, Grammar grammar, const QVariantList& arguments, QString* error)
{
    // Checked before any scanning, so an oversized text costs nothing; the limit is 65536 UTF-16
    // units, and that length itself still passes.
    if (text.size() > kMaxText) {
        if (error)
            *error = QStringLiteral("text too long");
        return nullptr;
    }
    // The raw flag follows the grammar, because only queryComparison() resolves the escapes
    // itself. The message is written only on failure, so a caller's string keeps its old content
    // after success.
    std::optional<QList<Token>> tokens = Lexer(text, grammar == Grammar::MetadataQuery).run(error);
    if (!tokens)
        return nullptr;
    return Parser(std::move(*tokens), grammar, arguments).run(error);
}
