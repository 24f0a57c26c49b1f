#pragma once
// The expressions of one control surface and how they depend on each other: the list and its
// keys, each expression's dependency closure over the surface's variable names, and the order in
// which a publish pass evaluates them. The panel (ControlSurfaceView) owns one and hands it its
// items through an items callback; CSPublishPass reads it.
//
// Dependencies of an expression with key K: its own dependent variables that are names of the
// surface, then, for each of them that is an expression's key, that expression's, and so on.
// Component names ("pt_x") and item names are leaves. K is among its own dependencies exactly
// when it takes part in a cycle.
//
// After a rename of an item or expression key, the panel calls applyVariableRenameFrom on every
// expression, then reloadExpressionKeyArray (for an expression), recompileExpressions and
// reloadExpressionEvalOrder; after an item is added or deleted the last two.
//
// Threads: the lists change on the main thread; the publish queue reads them through copies
// (implicitly shared, so a copy costs a reference count) taken under each list's own lock.
#include "plugins/control-surface/models/CSExpression.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <shared_mutex>
#include <vector>

class ControlSurfaceItemOwner;

using CSItemList = std::vector<std::shared_ptr<ControlSurfaceItem>>;
using CSExpressionList = QList<std::shared_ptr<CSExpression>>;
using CSDependencyDict = QHash<QString, QStringList>;

// The evaluation order resolved once per rebuild, so that a pass looks nothing up by name: per
// key of the order its expression (as found at the rebuild), its dependencies as a set and the
// order positions of the expressions among them.
struct CSEvalPlan {
    struct Entry {
        QString key;
        std::shared_ptr<CSExpression> expression;  // null when no expression had the key
        QSet<QString> dependencies;
        std::vector<qsizetype> dependencyPositions;
    };
    std::vector<Entry> entries;
};

class CSExpressionGraph {
public:
    // items: the surface's current items in item order (any thread; the publish queue asks while
    // an expression evaluates, so it must not wait for anything that evaluates expressions). keyIsUnique: the panel's key check over items and expressions;
    // without one only the expressions' keys are checked.
    CSExpressionGraph(std::function<CSItemList()> items = {}, std::function<bool(const QString&)> keyIsUnique = {});
    ~CSExpressionGraph();
    CSExpressionGraph(const CSExpressionGraph&) = delete;
    CSExpressionGraph& operator=(const CSExpressionGraph&) = delete;

    // What new expressions get: their plugin and the spaces of their nodes (see CSExpression).
    void setOwner(const std::shared_ptr<ControlSurfaceItemOwner>& owner);
    void setAddressSpaces(const OSCAddressSpace::Ptr& sendSpace, const OSCAddressSpace::Ptr& oscqSpace);

    // ---- variable names
    static QStringList itemVariableNames(const CSItemList& items);
    QStringList expressionVariableNames() const;
    QStringList allVariableNames(const CSItemList& items) const;
    // With the items of the callback.
    QStringList allVariableNames() const;

    // ---- expressions (main thread)
    // Null for a null or taken key. A null text takes the type's default ("0.75", "1.0", the
    // point's and the colour's assignments).
    std::shared_ptr<CSExpression> createExpressionWithString(const QString& string, quint64 type, const QString& key);
    std::shared_ptr<CSExpression> createExpressionOfType(quint64 type, const QString& key);
    // Needs "type", "key" and "string".
    std::shared_ptr<CSExpression> createExpressionForSnapshot(const QVariantMap& snapshot);
    // As createExpressionForSnapshot for each, but compiled and ordered once at the end: a layout
    // of many expressions loads in linear time, not one rebuild of all per expression.
    void createExpressionsForSnapshots(const QList<QVariantMap>& snapshots);
    // Neither recompiles nor reorders: the key stays in the order until the next rebuild.
    void deleteExpressionAtIndex(qsizetype index);
    // Moves an expression and its key within the list (`to` clamped); reorders nothing (undo of
    // a delete puts the expression back where it stood).
    void moveExpression(qsizetype from, qsizetype to);
    // Deletes every expression and empties the order (a layout clear).
    void clear();
    void reloadExpressionKeyArray();
    void reloadExpressionEvalOrder();
    // Compiles every expression anew and forces its next evaluation (after a structural edit).
    void recompileExpressions();
    // Every item's values, then every expression's last results.
    CSVariableDict generateVarDict(const CSItemList& items) const;

    // ---- reading (any thread)
    // Const: a loop over the copy never detaches it (which would read the elements unordered with
    // an edit on main).
    const CSExpressionList exprArray() const;
    QStringList exprKeyArray() const;
    QStringList exprEvalOrder() const;
    std::shared_ptr<const CSDependencyDict> exprDependencyDict() const;
    std::shared_ptr<const CSEvalPlan> evalPlan() const;
    CSItemList items() const { return _items ? _items() : CSItemList{}; }

private:
    class Relay;

    std::function<CSItemList()> _items;
    std::function<bool(const QString&)> _keyIsUnique;
    std::shared_ptr<Relay> _relay;  // the expressions' delegate: a text change reorders

    mutable std::mutex _setupLock;
    std::weak_ptr<ControlSurfaceItemOwner> _owner;
    std::weak_ptr<OSCAddressSpace> _sendSpace, _oscqSpace;
    bool _spacesSet = false;
    std::atomic<bool> _deferRebuild{false};  // set on main during createExpressionsForSnapshots

    mutable std::shared_mutex _arrayLock;
    CSExpressionList _exprArray;
    mutable std::shared_mutex _keyLock;
    QStringList _exprKeyArray;
    mutable std::shared_mutex _orderLock;
    QStringList _exprEvalOrder;
    std::shared_ptr<const CSEvalPlan> _evalPlan = std::make_shared<const CSEvalPlan>();
    mutable std::mutex _dependencyLock;
    std::shared_ptr<const CSDependencyDict> _exprDependencyDict = std::make_shared<const CSDependencyDict>();
};
