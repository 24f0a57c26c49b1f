/*
 * Stores an expression's text together with its compiled form and evaluates it on request.
 * setString compiles between two locked sections and then replaces text and compiled form in one
 * of them, so evaluate and addToSnapshot find a matching pair.
 */
#include "control/routing/ValExpressionSetting.h"

#include "control/routing/PLValExpression.h"

const QString ValExpressionSetting::kFlagKey = QStringLiteral("exprF");
const QString ValExpressionSetting::kStringKey = QStringLiteral("expr");

ValExpressionSetting::ValExpressionSetting() = default;
ValExpressionSetting::~ValExpressionSetting() = default;

bool ValExpressionSetting::flag() const
{
    std::lock_guard g(lock_);
    return flag_;
}

void ValExpressionSetting::setFlag(bool flag)
{
    std::lock_guard g(lock_);
    flag_ = flag;
}

QString ValExpressionSetting::string() const
{
    std::lock_guard g(lock_);
    return string_;
}

bool ValExpressionSetting::setString(const QString& text)
{
    const QString stored = text == PLValExpression::kIdentity ? QString() : text;
    {
        std::lock_guard g(lock_);
        // Qt treats a null and an empty QString as equal, so nullness is compared separately:
        // going from no text to "" counts as a change.
        if (stored.isNull() == string_.isNull() && stored == string_)
            return false;
    }
    std::unique_ptr<PLValExpression> compiled = stored.isNull() ? nullptr : PLValExpression::createWithString(stored);
    {
        std::lock_guard g(lock_);
        string_ = stored;
        compiled.swap(expr_);
    }
    return true;   // the expression replaced is freed here, outside the lock
}

std::optional<double> ValExpressionSetting::evaluate(double val, double min, double max)
{
    // With the flag off, this returns without touching the mutex.
    if (!flag_.load())
        return std::nullopt;
    std::lock_guard g(lock_);
    // Checked again because the flag may have been cleared while this thread waited for the lock.
    if (!flag_ || !expr_)
        return std::nullopt;
    return expr_->evaluate(val, min, max);
}

void ValExpressionSetting::addToSnapshot(QVariantMap& snapshot) const
{
    std::lock_guard g(lock_);
    if (flag_)
        snapshot.insert(kFlagKey, true);
    if (!string_.isNull())
        snapshot.insert(kStringKey, string_);
}
