#pragma once
// The math-expression setting of a float receiver or an OSC sender: the flag that turns it on,
// the text over $VAL (null for none; "$VAL" itself is stored as none) and its compiled form. A
// text that does not compile stays stored and has no effect. Snapshots hold the flag as "exprF"
// (when on) and the text as "expr" (when there is one).
//
// Threads: any thread. lock_ is a leaf, held while an evaluation runs (one at a time) and never
// while a text compiles, so a sending or receiving thread never waits for a compile.
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

class PLValExpression;

class ValExpressionSetting {
public:
    static const QString kFlagKey;     // "exprF"
    static const QString kStringKey;   // "expr"

    ValExpressionSetting();
    ~ValExpressionSetting();
    ValExpressionSetting(const ValExpressionSetting&) = delete;
    ValExpressionSetting& operator=(const ValExpressionSetting&) = delete;

    bool flag() const;
    void setFlag(bool flag);
    QString string() const;
    // False when the text stored is already this one.
    bool setString(const QString& text);

    // The compiled text's result while the flag is on; nothing when it is off, there is none, or
    // the evaluation fails.
    std::optional<double> evaluate(double val, double min = 0.0, double max = 1.0);
    void addToSnapshot(QVariantMap& snapshot) const;

private:
    mutable std::mutex lock_;
    std::atomic<bool> flag_{false};   // also read without the lock: most receivers have no expression
    QString string_;
    std::unique_ptr<PLValExpression> expr_;   // null when there is no text or it does not compile
};
