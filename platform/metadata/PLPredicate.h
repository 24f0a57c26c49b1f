#pragma once
// A condition over an object's values by key: comparisons ("kMDItemFSName LIKE[cd] \"*clip*\""),
// joined with AND / OR / NOT. Predicates are immutable values, shared freely between threads.
//
// The format text is the usual predicate grammar: key paths; == = != <> < <= =< > >= => CONTAINS
// BEGINSWITH ENDSWITH LIKE MATCHES IN, with the options [c] (case-insensitive), [d] (ignore
// diacritics) or [cd]; ANY / SOME / ALL / NONE before a key; AND && OR || NOT !; parentheses;
// TRUEPREDICATE / FALSEPREDICATE; constants: "text", 'text', numbers, TRUE YES FALSE NO, NIL NULL,
// {a, b} lists. In predicateWithFormat, %K takes a key and %@ a value from the argument list, so
// that values never change the predicate's structure. predicateFormat() writes text that parses
// back to the same predicate.
//
// Evaluation: a missing value is nil; nil equals only nil. Strings compare as strings (numbers
// given as strings do not); a list value with CONTAINS asks whether an element equals the
// constant, with IN whether an element lies in the constant, and with ANY/ALL/NONE it tests its
// elements (ANY on a single value tests that value).
// LIKE matches the whole string, "*" any run and "?" one character, "\" escapes them. MATCHES is
// a whole-string regular expression; one that does not compile matches nothing.
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>

class PLPredicate;
using PLPredicatePtr = std::shared_ptr<const PLPredicate>;

// What a predicate reads values from.
class PLKeyValueSource {
public:
    virtual ~PLKeyValueSource() = default;
    // Invalid for a key the object does not know.
    virtual QVariant valueForKey(const QString& key) const = 0;
    // Every value, for the key "*" (any attribute); empty by default.
    virtual QVariantList allValues() const { return {}; }
};

class PLPredicate {
public:
    enum class Kind { True, False, Comparison, And, Or, Not };
    enum class Operator { Equal, NotEqual, Less, LessOrEqual, Greater, GreaterOrEqual,
                          Contains, BeginsWith, EndsWith, Like, Matches, In };
    enum Option : int { NoOptions = 0, CaseInsensitive = 1, DiacriticInsensitive = 2 };
    enum class Quantifier { Direct, Any, All, None };

    static PLPredicatePtr truePredicate();
    static PLPredicatePtr falsePredicate();
    static PLPredicatePtr comparison(const QString& keyPath, Operator op, const QVariant& value,
                                     int options = NoOptions, Quantifier quantifier = Quantifier::Direct);
    // Null when a member is null; one member stands for itself.
    static PLPredicatePtr andPredicate(const QList<PLPredicatePtr>& subpredicates);
    static PLPredicatePtr orPredicate(const QList<PLPredicatePtr>& subpredicates);
    static PLPredicatePtr notPredicate(const PLPredicatePtr& subpredicate);
    // Null when the text does not parse or the arguments do not fit it (not logged: typed
    // lines that are not predicates are common; callers say what they were parsing).
    static PLPredicatePtr predicateWithFormat(const QString& format, const QVariantList& arguments = {});

    Kind kind() const { return kind_; }
    QString keyPath() const { return keyPath_; }
    Operator op() const { return op_; }
    QVariant value() const { return value_; }
    int options() const { return options_; }
    Quantifier quantifier() const { return quantifier_; }
    const QList<PLPredicatePtr>& subpredicates() const { return subs_; }

    QString predicateFormat() const;
    bool evaluateWithObject(const PLKeyValueSource& object) const;
    bool evaluateWithObject(const QVariantMap& object) const;
    bool evaluateWithValues(const std::function<QVariant(const QString& key)>& valueForKey) const;

    // The same predicate with every comparison replaced by what `fn` answers for it (the
    // comparison itself, another predicate, or null to make the whole answer null).
    static PLPredicatePtr transformed(const PLPredicatePtr& predicate,
                                      const std::function<PLPredicatePtr(const PLPredicatePtr& comparison)>& fn);

private:
    friend struct PLPredicatePrivate;
    explicit PLPredicate(Kind kind);
    bool evaluate(const PLKeyValueSource& object) const;
    bool compareValue(const QVariant& left) const;

    Kind kind_;
    QString keyPath_;
    Operator op_ = Operator::Equal;
    QVariant value_;
    int options_ = NoOptions;
    Quantifier quantifier_ = Quantifier::Direct;
    QList<PLPredicatePtr> subs_;
    // Prepared once at construction: the constant as the comparison needs it.
    std::shared_ptr<const struct PLPredicateMatcher> matcher_;   // null for compounds
};
