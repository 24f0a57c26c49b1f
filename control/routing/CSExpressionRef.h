#pragma once
// A reference to one named expression inside a tree of expressions: the variables it depends on
// and the names of the expressions that enclose it. The control surface orders its evaluation
// from the expressions themselves; this is for looking names up.
//
// Threads: name and the variable list are swapped whole under the reference's lock (any thread);
// a list read out is a copy.
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>

// What a dependent variable answers.
class CSExpressionVariableProtocol {
public:
    virtual ~CSExpressionVariableProtocol() = default;
    virtual QString name() const = 0;
};

class CSExpressionRef {
public:
    using Ptr = std::shared_ptr<CSExpressionRef>;
    using Variable = std::shared_ptr<CSExpressionVariableProtocol>;

    // Null for a null name. The parent is held weakly.
    static Ptr createWithName(const QString& name, const Ptr& parent = nullptr);

    QString name() const;
    void setName(const QString& name);
    Ptr parent() const { return parent_.lock(); }
    void setParent(const Ptr& parent) { parent_ = parent; }

    QList<Variable> variables() const;
    void setVariables(const QList<Variable>& variables);
    // Appends; null is ignored, the same variable may be added twice.
    void addDependentVariable(const Variable& variable);
    QList<Variable> dependentVariables() const { return variables(); }
    // The first variable in list order with that name; null for a null name or no match.
    Variable dependentVariableNamed(const QString& name) const;
    // The enclosing references' names, nearest first, without this one's own.
    QStringList reliantVariableNames() const;

private:
    CSExpressionRef(const QString& name, const Ptr& parent) : name_(name), parent_(parent) {}

    mutable std::mutex lock_;
    QString name_;
    QList<Variable> variables_;
    std::weak_ptr<CSExpressionRef> parent_;
};
