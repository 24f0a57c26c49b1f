/*
 * Keeps one surface's expressions in a list beside a matching list of keys, and turns them into an
 * evaluation order and a plan. Creating an expression puts it in both lists, ties it to the relay
 * and, outside a batch, recompiles all of them. reloadExpressionEvalOrder then asks the
 * expressions for their variables, follows these through the known names, sorts the keys and swaps
 * in the result. It relies on what the expressions report, so a structural edit has to recompile
 * first. The list locks are held for a copy, an edit or a swap, not while an expression is called.
 */
#include "plugins/control-surface/models/CSExpressionGraph.h"

#include "plugins/control-surface/models/ControlSurfaceItemOwner.h"

#include "libs/expression/ExprtkExpressionDelegate.h"

#include <QSet>

#include <algorithm>
#include <mutex>

// Expressions hold their delegate weakly and may outlive the graph (a pass still holds a copy):
// they reach it through this relay, which the graph cuts on its way out.
class CSExpressionGraph::Relay : public ExprtkExpressionDelegate {
public:
    explicit Relay(CSExpressionGraph* graph) : _graph(graph) {}
    // Takes the lock exclusively, so it waits for calls still running under the shared lock; later
    // calls find a null graph and do nothing.
    void cut()
    {
        std::unique_lock lock(_lock);
        _graph = nullptr;
    }
    void expressionChanged(ExprtkExpression*) override
    {
        std::shared_lock lock(_lock);
        // During a batch load a rebuild per change would be wasted work, as
        // createExpressionsForSnapshots does one at its end.
        if (_graph && !_graph->_deferRebuild.load())
            _graph->reloadExpressionEvalOrder();
    }
    QStringList allVariableNames()
    {
        // The shared lock is held for the whole call, which keeps the graph from being destroyed
        // while its names are gathered.
        std::shared_lock lock(_lock);
        return _graph ? _graph->allVariableNames() : QStringList();
    }

private:
    std::shared_mutex _lock;
    CSExpressionGraph* _graph;
};

CSExpressionGraph::CSExpressionGraph(std::function<CSItemList()> items, std::function<bool(const QString&)> keyIsUnique)
    : _items(std::move(items)), _keyIsUnique(std::move(keyIsUnique)), _relay(std::make_shared<Relay>(this))
{
}

CSExpressionGraph::~CSExpressionGraph()
{
    // The relay is cut first, so nothing that prepareToBeDeleted sets off in clear can come back
    // through it into a graph that is going away.
    _relay->cut();
    clear();
}

void CSExpressionGraph::setOwner(const std::shared_ptr<ControlSurfaceItemOwner>& owner)
{
    std::lock_guard lock(_setupLock);
    _owner = owner;
}

void CSExpressionGraph::setAddressSpaces(const OSCAddressSpace::Ptr& sendSpace, const OSCAddressSpace::Ptr& oscqSpace)
{
    std::lock_guard lock(_setupLock);
    _sendSpace = sendSpace;
    _oscqSpace = oscqSpace;
    // Tells "not set" from "set to null": without this call a new expression's spaces are left
    // alone, after it even null spaces are passed on.
    _spacesSet = true;
}

// ---- variable names

QStringList CSExpressionGraph::itemVariableNames(const CSItemList& items)
{
    QStringList names;
    // Items that are expressions are skipped because the graph adds those names from its own list;
    // they would otherwise appear twice.
    for (const auto& item : items)
        if (item && !dynamic_cast<const CSExpression*>(item.get()))
            names.append(item->expressionVariableNames());
    return names;
}

QStringList CSExpressionGraph::expressionVariableNames() const
{
    QStringList names;
    for (const auto& e : exprArray())
        names.append(e->expressionVariableNames());
    return names;
}

QStringList CSExpressionGraph::allVariableNames(const CSItemList& items) const
{
    return itemVariableNames(items) + expressionVariableNames();
}

QStringList CSExpressionGraph::allVariableNames() const
{
    return allVariableNames(items());
}

// ---- expressions

std::shared_ptr<CSExpression> CSExpressionGraph::createExpressionWithString(const QString& string, quint64 type,
                                                                            const QString& key)
{
    if (key.isEmpty())
        return nullptr;
    // The callback replaces the graph's own check rather than adding to it, so it has to know the
    // expressions' keys as well as the items'.
    if (_keyIsUnique ? !_keyIsUnique(key) : exprKeyArray().contains(key))
        return nullptr;
    QString text = string;
    // Only a null string takes a default; an empty but non-null one is used as it stands. With key
    // "pt" the point's text assigns pt_x and pt_y, since arg fills both %1 markers with the key.
    if (text.isNull()) {
        switch (type) {
        case CSExpression::Float:
            text = QStringLiteral("0.75");
            break;
        case CSExpression::Bool:
            text = QStringLiteral("1.0");
            break;
        case CSExpression::Point:
            text = QStringLiteral("%1_x:=0.5;\n%1_y:=0.5;").arg(key);
            break;
        case CSExpression::Color:
            text = QStringLiteral("%1_r:=1.0;\n%1_g:=0.0;\n%1_b:=0.0;\n%1_a:=1.0;").arg(key);
            break;
        default:
            break;
        }
    }
    const auto expression = CSExpression::createWithString(text, type);
    if (!expression)
        return nullptr;
    {
        // Key and expression both go to the end of their lists so that they share an index, which
        // deleting and moving rely on. The locks are taken one after the other, so a reader on
        // another thread may briefly see a key without its expression.
        std::unique_lock lock(_keyLock);
        _exprKeyArray.append(key);
    }
    {
        std::unique_lock lock(_arrayLock);
        _exprArray.append(expression);
    }
    std::shared_ptr<ControlSurfaceItemOwner> owner;
    {
        std::lock_guard lock(_setupLock);
        owner = _owner.lock();
        if (_spacesSet)
            expression->setAddressSpaces(_sendSpace.lock(), _oscqSpace.lock());
    }
    expression->setDelegate(_relay);
    // Held weakly, so that an expression which outlives the graph gets an empty name list and does
    // not keep the relay alive.
    const std::weak_ptr<Relay> relay = _relay;
    expression->setVariableNamesSource([relay] {
        const auto r = relay.lock();
        return r ? r->allVariableNames() : QStringList();
    });
    expression->setOSCQEnabled(owner ? owner->oscQueryEnableState() : false);
    expression->setCs(owner);
    expression->setKey(key);
    // The other expressions are recompiled too, because their texts may already read the new key:
    // with b = "a+1" in the list, adding a supplies the name b lacked. The order comes second,
    // since it reads the expressions' variables.
    if (!_deferRebuild.load()) {
        recompileExpressions();
        reloadExpressionEvalOrder();
    }
    expression->setForceEval(true);
    return expression;
}

std::shared_ptr<CSExpression> CSExpressionGraph::createExpressionOfType(quint64 type, const QString& key)
{
    return createExpressionWithString(QString(), type, key);
}

std::shared_ptr<CSExpression> CSExpressionGraph::createExpressionForSnapshot(const QVariantMap& snapshot)
{
    const QVariant type = snapshot.value(QStringLiteral("type"));
    const QVariant key = snapshot.value(QStringLiteral("key"));
    const QVariant string = snapshot.value(QStringLiteral("string"));
    if (!type.isValid() || key.typeId() != QMetaType::QString || string.typeId() != QMetaType::QString)
        return nullptr;
    bool ok = false;
    // Any variant that converts to an integer will do as the type. A negative number is refused
    // before the cast, which would turn -1 into 18446744073709551615.
    const qint64 t = type.toLongLong(&ok);
    if (!ok || t < 0)
        return nullptr;
    const auto expression = createExpressionWithString(string.toString(), quint64(t), key.toString());
    if (expression)
        expression->loadSnapshot(snapshot);
    return expression;
}

void CSExpressionGraph::createExpressionsForSnapshots(const QList<QVariantMap>& snapshots)
{
    // While the flag is up, creation skips its rebuild and the relay ignores text changes. Keys
    // are still appended one by one, so the check of a later snapshot can see the earlier ones; a
    // refused snapshot is skipped and the loop goes on.
    _deferRebuild.store(true);
    for (const QVariantMap& snapshot : snapshots)
        createExpressionForSnapshot(snapshot);
    // Lowered before the rebuild, so that text changes from here on reorder again.
    _deferRebuild.store(false);
    reloadExpressionKeyArray();
    recompileExpressions();
    reloadExpressionEvalOrder();
}

void CSExpressionGraph::deleteExpressionAtIndex(qsizetype index)
{
    // The local pointer keeps the expression alive after it leaves the list, so prepareToBeDeleted
    // can run with no list lock held.
    std::shared_ptr<CSExpression> expression;
    {
        std::unique_lock lock(_arrayLock);
        if (index < 0 || index >= _exprArray.size())
            return;
        expression = _exprArray.takeAt(index);
    }
    {
        std::unique_lock lock(_keyLock);
        if (index < _exprKeyArray.size())
            _exprKeyArray.removeAt(index);
    }
    expression->prepareToBeDeleted();
}

void CSExpressionGraph::moveExpression(qsizetype from, qsizetype to)
{
    {
        std::unique_lock lock(_arrayLock);
        if (from < 0 || from >= _exprArray.size())
            return;
        // The check on `from` has ruled out an empty list, so the upper bound is at least 0, as
        // std::clamp requires. In [a, b, c], moving 2 to 0 gives [c, a, b] and moving 0 to 9 gives
        // [b, c, a].
        to = std::clamp(to, qsizetype(0), _exprArray.size() - 1);
        _exprArray.move(from, to);
    }
    std::unique_lock lock(_keyLock);
    if (from < _exprKeyArray.size())
        _exprKeyArray.move(from, std::clamp(to, qsizetype(0), _exprKeyArray.size() - 1));
}

void CSExpressionGraph::clear()
{
    CSExpressionList gone;
    {
        std::unique_lock lock(_arrayLock);
        gone.swap(_exprArray);
    }
    {
        std::unique_lock lock(_keyLock);
        _exprKeyArray.clear();
    }
    {
        std::unique_lock lock(_orderLock);
        _exprEvalOrder.clear();
        // A new empty plan replaces the pointer instead of emptying the old one, so a pass that
        // already holds the old plan goes on with it unchanged.
        _evalPlan = std::make_shared<const CSEvalPlan>();
    }
    {
        std::lock_guard lock(_dependencyLock);
        _exprDependencyDict = std::make_shared<const CSDependencyDict>();
    }
    for (const auto& e : gone)
        e->prepareToBeDeleted();
}

// Takes the keys from the expressions themselves, because setKey on an expression does not touch
// this list. Empty keys are left out.
void CSExpressionGraph::reloadExpressionKeyArray()
{
    QStringList keys;
    for (const auto& e : exprArray())
        if (const QString k = e->key(); !k.isEmpty())
            keys.append(k);
    std::unique_lock lock(_keyLock);
    _exprKeyArray = keys;
}

// Calculates on copies of the lists and swaps the results in at the end, so readers see the
// previous order until then.
void CSExpressionGraph::reloadExpressionEvalOrder()
{
    const CSExpressionList expressions = exprArray();
    const QStringList keys = exprKeyArray();
    const QSet<QString> names = [&] {
        const QStringList all = allVariableNames();
        return QSet<QString>(all.cbegin(), all.cend());
    }();
    QHash<QString, std::shared_ptr<CSExpression>> byKey;  // the first expression of each key
    for (const auto& e : expressions)
        if (const QString k = e->key(); !k.isEmpty() && !byKey.contains(k))
            byKey.insert(k, e);

    // The names an expression reads directly, limited to those the surface has. A name without an
    // expression, such as an item's, gives an empty list and so ends the search there.
    auto knownDependents = [&](const QString& name) {
        QStringList found;
        const auto e = byKey.value(name);
        if (!e)
            return found;
        for (const QString& v : e->dependentVariables().value_or(QStringList()))
            if (names.contains(v))
                found.append(v);
        return found;
    };

    CSDependencyDict dependencies;
    for (const auto& e : expressions) {
        const QString key = e->key();
        if (key.isEmpty())
            continue;
        // With b = "a+1" and a = "s*2", collecting from b finds a and then, through a, s: [a, s].
        // The start key is not marked beforehand, so the cycle x = "y", y = "x" gives x the list
        // [y, x], with itself in it.
        QStringList d;
        QSet<QString> inD;
        QSet<QString> visited;
        // The visited set ends the closure in cycles.
        std::function<void(const QString&)> collect = [&](const QString& name) {
            QStringList fresh;
            for (const QString& v : knownDependents(name))
                if (!inD.contains(v)) {
                    inD.insert(v);
                    d.append(v);
                    fresh.append(v);
                }
            for (const QString& v : fresh)
                if (!visited.contains(v)) {
                    visited.insert(v);
                    collect(v);
                }
        };
        collect(key);
        dependencies.insert(key, d);
    }

    // Insertion sort: it ends whatever the comparison says, and inside cycles the comparison
    // need not be consistent.
    QHash<QString, QSet<QString>> depSets;
    for (auto it = dependencies.cbegin(); it != dependencies.cend(); ++it)
        depSets.insert(it.key(), QSet<QString>(it.value().cbegin(), it.value().cend()));
    // The expression that is read goes first. If neither or both read the other, the smaller
    // closure wins, then the place in the key list. Outside cycles a closure is larger than that
    // of any expression in it, so the count agrees with the dependency test, which matters because
    // the sort compares neighbours only.
    auto before = [&](const QString& a, const QString& b) {
        const bool aOnB = depSets.value(a).contains(b);
        const bool bOnA = depSets.value(b).contains(a);
        if (aOnB && !bOnA)
            return false;
        if (bOnA && !aOnB)
            return true;
        const auto ca = quint64(dependencies.value(a).size());
        const auto cb = quint64(dependencies.value(b).size());
        if (ca != cb)
            return ca < cb;
        return keys.indexOf(a) < keys.indexOf(b);  // a missing key (-1) comes first
    };
    // With keys [b, a] and b reading a, before(a, b) holds at i = 1, the two are swapped and the
    // order becomes [a, b].
    QStringList order = keys;
    for (qsizetype i = 1; i < order.size(); ++i)
        for (qsizetype j = i; j > 0 && before(order.at(j), order.at(j - 1)); --j)
            order.swapItemsAt(j, j - 1);

    auto plan = std::make_shared<CSEvalPlan>();
    plan->entries.reserve(std::size_t(order.size()));
    // First position of each key. It doubles as an index into the plan's entries, which are added
    // in the same sequence.
    QHash<QString, qsizetype> position;
    for (qsizetype i = 0; i < order.size(); ++i)
        if (!position.contains(order.at(i)))
            position.insert(order.at(i), i);
    for (const QString& key : order) {
        CSEvalPlan::Entry entry;
        entry.key = key;
        entry.expression = byKey.value(key);
        entry.dependencies = depSets.value(key);
        // Item names have no position and are passed over: in the order [a, b], with b reading a
        // and s, b's entry gets {0}. In a cycle a position can be the entry's own or a later one.
        for (const QString& name : dependencies.value(key))
            if (const auto p = position.constFind(name); p != position.cend())
                entry.dependencyPositions.push_back(p.value());
        plan->entries.push_back(std::move(entry));
    }

    {
        std::lock_guard lock(_dependencyLock);
        _exprDependencyDict = std::make_shared<const CSDependencyDict>(std::move(dependencies));
    }
    // Order and plan change together under one lock, but their getters lock separately, so two
    // calls can fall on either side of a rebuild. Keys and expressions that must match should come
    // from one plan.
    std::unique_lock lock(_orderLock);
    _exprEvalOrder = order;
    _evalPlan = std::move(plan);
}

void CSExpressionGraph::recompileExpressions()
{
    for (const auto& e : exprArray())
        e->recompile();
}

CSVariableDict CSExpressionGraph::generateVarDict(const CSItemList& items) const
{
    CSVariableDict dict;
    for (const auto& item : items)
        if (item && !dynamic_cast<const CSExpression*>(item.get()))
            item->addValueToVariableDict(dict);
    for (const auto& e : exprArray())
        e->addLastValuesToVariableDict(dict);
    return dict;
}

// ---- reading

const CSExpressionList CSExpressionGraph::exprArray() const
{
    // A copy of its own, not one sharing the list's storage: the pass reads it on its queue
    // while main edits the list, and Qt's check for a shared copy orders nothing.
    std::shared_lock lock(_arrayLock);
    CSExpressionList copy;
    copy.reserve(_exprArray.size());
    for (const auto& e : _exprArray)
        copy.append(e);
    return copy;
}

QStringList CSExpressionGraph::exprKeyArray() const
{
    std::shared_lock lock(_keyLock);
    return _exprKeyArray;
}

QStringList CSExpressionGraph::exprEvalOrder() const
{
    std::shared_lock lock(_orderLock);
    return _exprEvalOrder;
}

std::shared_ptr<const CSDependencyDict> CSExpressionGraph::exprDependencyDict() const
{
    std::lock_guard lock(_dependencyLock);
    return _exprDependencyDict;
}

std::shared_ptr<const CSEvalPlan> CSExpressionGraph::evalPlan() const
{
    std::shared_lock lock(_orderLock);
    return _evalPlan;
}
