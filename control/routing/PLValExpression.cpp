/*
 * Rewrites the stored text into ExprTk's syntax, compiles it and looks up once where its inputs
 * live. Evaluation afterwards only writes through those pointers, so they must stay valid for the
 * object's life.
 */
#include "control/routing/PLValExpression.h"

const QString PLValExpression::kIdentity = QStringLiteral("$VAL");

namespace {

// ASCII letters and "_" only; in "$1" the "$" therefore stays.
bool isNameStart(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
           c == QLatin1Char('_');
}

// ExprTk's special functions are "$f" followed by two digits.
bool isSpecialFunctionAt(const QString& text, qsizetype dollar)
{
    // "$f01(" matches, while "$f012" goes on after two digits, counts as a name and becomes
    // "f012".
    return dollar + 3 < text.size() && text.at(dollar + 1).toLower() == QLatin1Char('f') &&
           text.at(dollar + 2).isDigit() && text.at(dollar + 3).isDigit() &&
           (dollar + 4 >= text.size() || !text.at(dollar + 4).isLetterOrNumber());
}

} // namespace

QString PLValExpression::exprtkTextForString(const QString& text)
{
    QString out;
    out.reserve(text.size());
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Each quote flips the state, so after an unclosed one the rest is copied unchanged.
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (!quoted && c == QLatin1Char('$') && i + 1 < text.size() && isNameStart(text.at(i + 1)) &&
            !isSpecialFunctionAt(text, i))
            continue;
        out.append(c);
    }
    return out;
}

std::unique_ptr<PLValExpression> PLValExpression::createWithString(const QString& text)
{
    if (text.trimmed().isEmpty())
        return nullptr;
    std::unique_ptr<PLValExpression> e(new PLValExpression);
    e->text_ = text;
    e->expr_ = ExprtkExpression::createWithString(exprtkTextForString(text));
    if (!e->expr_ || !e->expr_->errors().isEmpty() || !e->expr_->dependentVariables())
        return nullptr;
    const QStringList names = *e->expr_->dependentVariables();
    const auto slotOf = [&](const QString& name) {
        double* slot = e->expr_->dependentSlot(names.indexOf(name));
        // Never null, so evaluate() can store without a test; with "$VAL - $MIN" the value for MAX
        // lands in spare_.
        return slot ? slot : &e->spare_;
    };
    e->val_ = slotOf(QStringLiteral("VAL"));
    e->min_ = slotOf(QStringLiteral("MIN"));
    e->max_ = slotOf(QStringLiteral("MAX"));
    e->bindsBounds_ = e->min_ != &e->spare_ || e->max_ != &e->spare_;
    return e;
}

PLValExpression::~PLValExpression() = default;
