/*
 * Turns a text into a compiled expression and keeps the flags that tell the inline evaluateTo()
 * whether it may call the runner directly. setString() stores the text, raises a recompile request
 * and evaluates once; that leads to evaluateSlowly(), which compiles when due, applies the inputs
 * and runs. compile() hands the text to the engine as UTF-8 and publishes either the runner and
 * variable slots or the errors that makeError() builds. Runner, slots and engine are used without
 * a lock by the evaluating thread, while text, errors, name lists and delegate sit behind
 * _propertyLock.
 */
#include "libs/expression/ExprtkExpression.h"

#include "libs/expression/ExprtkEngine.h"
#include "libs/expression/ExprtkNSStringAdditions.h"

#include <QLocale>
#include <QTextBoundaryFinder>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>

const QString kExprtkExpressionError_LineNumber = QStringLiteral("kExprtkExpressionError_LineNumber");
const QString kExprtkExpressionError_CharStartIdx = QStringLiteral("kExprtkExpressionError_CharStartIdx");
const QString kExprtkExpressionError_Symbol = QStringLiteral("kExprtkExpressionError_Symbol");
const QString kExprtkExpressionError_FullExpression = QStringLiteral("kExprtkExpressionError_FullExpression");

namespace {

// Expressions run on control ticks: a million loop iterations is far beyond any sensible
// expression yet ends a runaway one within milliseconds; loops over long vectors are ended by
// the time bound, which no expression fit for a control tick comes near.
constexpr std::uint64_t kLoopBudget = 1'000'000;
constexpr std::chrono::steady_clock::duration kLoopTime = std::chrono::seconds(1);
// Vectors declared by the text; larger ones would only exhaust memory.
constexpr std::size_t kMaxVectorSize = 1'000'000;

// The grapheme that contains UTF-16 index at.
QString composedCharacterAt(const QString& text, qsizetype at)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(at);
    qsizetype start = at;
    // An index inside a grapheme, such as the second half of a surrogate pair, moves back to its
    // beginning. In "a😀b" index 2 gives start 1 and end 3.
    if (!finder.isAtBoundary()) {
        start = finder.toPreviousBoundary();
        if (start < 0)
            start = 0;
    }
    // toPreviousBoundary() may have moved the finder, so the search for the end starts again from
    // at.
    finder.setPosition(at);
    qsizetype end = finder.toNextBoundary();
    if (end < 0 || end > text.size())
        end = text.size();
    return text.mid(start, end - start);
}

// True when the first count bytes are all below 0x80, with count clipped to the array. Then each
// of them is one UTF-16 unit, so a byte offset is also an index into the QString.
bool asciiOnly(const QByteArray& bytes, std::size_t count)
{
    for (std::size_t i = 0; i < count && i < std::size_t(bytes.size()); ++i)
        if (static_cast<unsigned char>(bytes[qsizetype(i)]) >= 0x80)
            return false;
    return true;
}

ExprBridgeError makeError(const ExprtkEngine::Diagnostic& diagnostic, const QString& text, const QByteArray& utf8)
{
    // The scanner's error token is two bytes long, so at the end of the text it takes the
    // terminating NUL along; keep only bytes of the text.
    std::string token = diagnostic.token;
    std::string text8 = diagnostic.description;
    if (diagnostic.tokenPosition < std::size_t(utf8.size())) {
        // With 5 bytes of text and a two-byte token at position 4, room is 1: the second byte is
        // cut from the token, and from the description too if that ends with it.
        const std::size_t room = std::size_t(utf8.size()) - diagnostic.tokenPosition;
        if (token.size() > room) {
            const std::string beyond = token.substr(room);
            token.resize(room);
            if (text8.ends_with(beyond))
                text8.resize(text8.size() - beyond.size());
        }
    }
    QString description = ExprtkNSStringFromStdString(text8);
    QString symbol = ExprtkNSStringFromStdString(token);

    // The scanner reads bytes, so it splits characters of three or four UTF-8 bytes; name the
    // whole character instead of a fragment.
    if (diagnostic.fromScanner && !token.empty() && !ExprtkIsValidUTF8(token)) {
        const std::size_t q = diagnostic.tokenPosition;
        // tokenPosition counts bytes, while text is indexed in UTF-16 units. In "a+€" both put the
        // euro sign at 2; after an "é" the byte offset runs one ahead and would pick the wrong
        // character, so the message then names none.
        if (q < std::size_t(text.size()) && asciiOnly(utf8, q)) {
            symbol = composedCharacterAt(text, qsizetype(q));
            description = QStringLiteral("Unsupported character '%1'").arg(symbol);
        } else {
            description = QStringLiteral("Unsupported character in expression");
            symbol = QStringLiteral("");
        }
    }

    // Stays 0 when the description carries no ERR number, as with the two replacement messages
    // above. "ERR012" gives 12.
    qint64 code = 0;
    const QStringList parts = captureComponentsMatchedByRegex(description, QStringLiteral("ERR([0-9]+)"));
    if (parts.size() >= 2)
        code = parts.at(1).toLongLong();

    QVariantMap info;
    info.insert(kExprtkExpressionError_LineNumber, QVariant::fromValue<quint64>(diagnostic.line));
    info.insert(kExprtkExpressionError_CharStartIdx, QVariant::fromValue<quint64>(diagnostic.column));
    info.insert(kExprtkExpressionError_Symbol, symbol);
    info.insert(kExprtkExpressionError_FullExpression, text);
    info.insert(QStringLiteral("NSLocalizedDescription"), description);
    return {QStringLiteral("ExprBridge"), code, info};
}

}  // namespace

std::shared_ptr<ExprtkExpression> ExprtkExpression::create()
{
    return createWithString(QStringLiteral(""));
}

std::shared_ptr<ExprtkExpression> ExprtkExpression::createWithString(const QString& string)
{
    if (string.isNull())
        return nullptr;
    try {
        // A text that does not compile still gives an object, with the failure in errors(); only a
        // null string or an exception gives null.
        return std::make_shared<ExprtkExpression>(string);
    } catch (...) {
        return nullptr;  // out of memory: callers already handle a missing expression
    }
}

std::optional<double> ExprtkExpression::numberFromText(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    if (const auto e = createWithString(trimmed)) {
        double v = 0;
        // An unknown name compiles as a variable and would evaluate to its starting value of 1, so
        // a text with dependents is rejected here although it has a value.
        if (e->errors().isEmpty() && e->dependentVariables().value_or(QStringList()).isEmpty() && e->evaluateTo(&v) &&
            std::isfinite(v))
            return v;
    }
    // Tried only after the expression, so "1.234" is 1.234 even in a locale that groups digits
    // with dots and would read 1234.
    for (const QLocale& locale : {QLocale(), QLocale::c()}) {
        bool ok = false;
        const double v = locale.toDouble(trimmed, &ok);
        if (ok && std::isfinite(v))
            return v;
    }
    return std::nullopt;
}

ExprtkExpression::ExprtkExpression() : ExprtkExpression(QStringLiteral(""))
{
}

ExprtkExpression::ExprtkExpression(const QString& string)
    : _engine(std::make_unique<ExprtkEngine>(kLoopBudget, kLoopTime, kMaxVectorSize))
{
    ExprtkExpression::setString(string);
}

ExprtkExpression::~ExprtkExpression()
{
    {
        std::lock_guard lock(_propertyLock);
        _delegate.reset();
    }
    // The slots point into storage the engine owns, so they go before it.
    _slotCount = 0;
    _slots.reset();
    _engine.reset();
}

QString ExprtkExpression::string() const
{
    std::lock_guard lock(_propertyLock);
    return _string;
}

void ExprtkExpression::setString(const QString& string)
{
    const QString text = string.isNull() ? QStringLiteral("") : string;
    {
        std::lock_guard lock(_propertyLock);
        // _stringSet keeps a first text that equals the default-constructed _string from being
        // taken for a repeat, which would leave it uncompiled.
        if (_stringSet && _string == text)
            return;
        _string = text;
        _stringSet = true;
    }
    // Done after the lock is released: the compile that follows takes the same non-recursive mutex
    // in string() and setErrors(). The new count also differs from _refusedAtRequest, so an
    // earlier refusal does not hold this text back.
    setNeedsRecompile(true);
    double scratch = 0.0;
    evaluateTo(&scratch, nullptr, nullptr);
    // The listener is told whether or not the text compiled. The shared pointer keeps it alive
    // during the call, and with no lock held it may read this object's properties.
    if (const auto listener = delegate())
        listener->expressionChanged(this);
}

bool ExprtkExpression::evaluateSlowly(double* result, const QVariantMap* variablesIn, QVariantMap* variablesOut)
{
    try {
        // If the text was refused at request 3, evaluations skip the compile while the count stays
        // 3; setNeedsRecompile(true) makes it 4 and the compile runs again. kNoFailure stands for
        // no refusal.
        if (needsRecompile() && _recompileRequests.load(std::memory_order_acquire) != _refusedAtRequest)
            compile();
        if (_blocked.load(std::memory_order_relaxed) != 0)
            return false;  // needs a recompile, holds errors or has nothing compiled
        // Must follow the compile, which replaces the slots the inputs are written to.
        if (variablesIn && !variablesIn->isEmpty())
            applyInputs(*variablesIn);
        // Runs before either output is touched, so a stopped evaluation leaves both as they were.
        // Inputs already applied stay in the variables.
        const double value = _run(_runContext);
        if (variablesOut) {
            // Built aside and moved over when complete, as filling the map may throw; *result is
            // written last for the same reason.
            QVariantMap all;
            for (const auto& [name, v] : _engine->values())
                all.insert(QString::fromStdString(name), v);
            *variablesOut = std::move(all);
        }
        if (result)
            *result = value;
        return true;
    } catch (...) {
        return false;
    }
}

void ExprtkExpression::applyInputs(const QVariantMap& variablesIn)
{
    // Walk the few dependents rather than the caller's whole dictionary.
    for (qsizetype i = 0; i < _dependentNames.size(); ++i) {
        // Keys that name no dependent are ignored, and a dependent without a key keeps its earlier
        // value. Index i is the same variable in _dependentNames and _slots.
        const auto it = variablesIn.constFind(_dependentNames.at(i));
        if (it == variablesIn.cend())
            continue;
        // An input that does not convert to a number is skipped, and the variable keeps its value.
        bool ok = false;
        const double value = it->toDouble(&ok);
        if (ok)
            *_slots[std::size_t(i)] = value;
    }
}

void ExprtkExpression::compile()
{
    // Read before the text: a request made while compiling is never taken as answered.
    const std::uint64_t request = _recompileRequests.load(std::memory_order_acquire);
    ++_compileCount;
    const QString text = string();
    const QByteArray utf8 = text.toUtf8();
    const std::string bytes(utf8.constData(), std::size_t(utf8.size()));
    std::vector<std::string> dependent;
    std::vector<std::string> builtin;
    std::vector<ExprtkEngine::Diagnostic> diagnostics;

    // Everything that points into the engine is dropped first, since its compile invalidates the
    // old storage and runner. If an exception leaves this method midway, kNotCompiled keeps
    // evaluations off the null runner, and kNoFailure lets the next one compile again.
    _slotCount = 0;
    _slots.reset();
    _dependentNames.clear();
    setBlocked(kNotCompiled, true);
    _run = nullptr;
    _runContext = nullptr;
    _refusedAtRequest = kNoFailure;
    const ExprtkEngine::Outcome outcome = _engine->compile(bytes, dependent, builtin, diagnostics);
    if (outcome == ExprtkEngine::Outcome::Compiled) {
        QStringList dependentNames;
        QStringList builtinNames;
        auto storage = std::make_unique<double*[]>(dependent.size());
        std::size_t slotCount = 0;
        for (const std::string& name : dependent) {
            double* slot = _engine->variable(name);
            if (!slot)
                continue;  // cannot happen: every collected non-constant is in the table
            // Name and slot are added together, so a position in dependentVariables() is also the
            // index for setDependentVariable() and dependentSlot().
            dependentNames.append(QString::fromStdString(name));
            storage[slotCount++] = slot;
        }
        for (const std::string& name : builtin)
            builtinNames.append(QString::fromStdString(name));
        _dependentNames = dependentNames;
        _slots = std::move(storage);
        _slotCount = slotCount;
        _run = _engine->runner();
        _runContext = _engine->runnerContext();
        setBlocked(kNotCompiled, _run == nullptr);
        setBlocked(kNeedsRecompile, false);
        // Also clears kHasErrors, which would otherwise block evaluation after an earlier failure.
        setErrors({});
        setDependentVariables(dependentNames);
        setBuiltinVariables(builtinNames);
        return;
    }

    QList<ExprBridgeError> errors;
    for (const auto& diagnostic : diagnostics)
        errors.append(makeError(diagnostic, text, utf8));
    setBlocked(kNeedsRecompile, true);  // not a request: the same text is not compiled again
    // With no diagnostics this list is empty and kHasErrors is cleared; kNeedsRecompile and
    // kNotCompiled still block evaluation.
    setErrors(errors);
    setDependentVariables(std::nullopt);
    setBuiltinVariables(std::nullopt);
    if (outcome == ExprtkEngine::Outcome::Refused)
        _refusedAtRequest = request;  // last, so that a compile cut short is tried again
}

QList<ExprBridgeError> ExprtkExpression::errors() const
{
    std::lock_guard lock(_propertyLock);
    return _errors;
}

void ExprtkExpression::setErrors(const QList<ExprBridgeError>& errors)
{
    std::lock_guard lock(_propertyLock);
    _errors = errors;
    // Changed under the lock together with the list. A caller that sets errors by hand thereby
    // stops evaluation, and an empty list lifts this reason only.
    setBlocked(kHasErrors, !errors.isEmpty());
}

std::optional<QStringList> ExprtkExpression::dependentVariables() const
{
    std::lock_guard lock(_propertyLock);
    return _dependentVariables;
}

// Changes just the published list; applyInputs() binds through _dependentNames, which compile()
// alone sets.
void ExprtkExpression::setDependentVariables(const std::optional<QStringList>& names)
{
    std::lock_guard lock(_propertyLock);
    _dependentVariables = names;
}

std::optional<QStringList> ExprtkExpression::builtinVariables() const
{
    std::lock_guard lock(_propertyLock);
    return _builtinVariables;
}

void ExprtkExpression::setBuiltinVariables(const std::optional<QStringList>& names)
{
    std::lock_guard lock(_propertyLock);
    _builtinVariables = names;
}

std::shared_ptr<ExprtkExpressionDelegate> ExprtkExpression::delegate() const
{
    std::lock_guard lock(_propertyLock);
    // The object does not own its delegate: this gives null once the listener is gone. Taken under
    // the lock because setDelegate() may replace the weak pointer meanwhile.
    return _delegate.lock();
}

void ExprtkExpression::setDelegate(std::weak_ptr<ExprtkExpressionDelegate> delegate)
{
    std::lock_guard lock(_propertyLock);
    _delegate = std::move(delegate);
}
