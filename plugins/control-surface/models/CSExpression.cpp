/*
 * Turns an expression's text into values and sends them to OSC nodes. The key, owner and type
 * decide the node addresses and the output names, so setters of these rework the nodes they
 * affect. An evaluation compiles if needed, checks the names the text reads, fills in the inputs,
 * then stores and sends the result by type. The monitor guards text and evaluation, while two
 * small locks guard the fields and the node references. Those two are plain mutexes, so they are
 * released before calling methods that take them again.
 */
#include "plugins/control-surface/models/CSExpression.h"

#include "plugins/control-surface/models/CSExprTextEdits.h"
#include "ui/workspace/models/InspSeams.h"

#include "plugins/control-surface/models/ControlSurfaceItemOwner.h"
#include "plugins/control-surface/models/CSWholeWords.h"

#include "control/input/M5OSCManager.h"
#include "platform/foundation/PLLog.h"
#include "platform/osc/OSCMessage.h"
#include "platform/osc/OSCStringAdditions.h"
#include "platform/oscquery/DIZAZQueryAttributes.h"
#include "ui/controls/additions/StringAdditions.h"


#include <cmath>

const QString CSExpression::kErrorDomain = QStringLiteral("CSExpression");

// Any exception during construction becomes a null pointer, so callers test the pointer instead of
// catching. Ownership by a shared_ptr matters: without it weak_from_this() is empty and
// setOSCQNode() does not register the object as a delegate.
std::shared_ptr<CSExpression> CSExpression::createWithString(const QString& string, quint64 type)
{
    try {
        return std::make_shared<CSExpression>(string, type);
    } catch (...) {
        return nullptr;
    }
}

// Null and empty text differ here: a null string becomes "0.75", while "" stays empty. The type is
// stored directly, with no node work, because there is no key yet to form an address from. It is
// not range-checked: a value above 3 falls into the default cases, which give no output names and
// send nothing.
CSExpression::CSExpression(const QString& string, quint64 type)
    : ExprtkExpression(string.isNull() ? QStringLiteral("0.75") : string)
{
    _type.store(type);
}

CSExpression::~CSExpression()
{
    // The owner may already have torn the object down; the flag keeps that from running twice.
    if (!_deleted.load())
        prepareToBeDeleted();
}

QString CSExpression::description() const
{
    return QStringLiteral("<CSExpression %1 %2>").arg(key()).arg(quintptr(this), 0, 16);
}

// ---- key, type, owner, spaces

QString CSExpression::key() const
{
    std::lock_guard lock(_fieldLock);
    return _key;
}

// The first usable key creates the send node, a later one renames the existing node in its space,
// and an empty one removes it. The field lock covers just the assignment, since key(), cs() and
// sendPath() below lock the same non-recursive mutex and would deadlock.
void CSExpression::setKey(const QString& key)
{
    {
        std::lock_guard lock(_fieldLock);
        _key = key;
    }
    if (!key.isEmpty()) {
        if (sendEnabled()) {
            const QString path = sendPath();
            const OSCNode::Ptr node = sendNode();
            const OSCAddressSpace::Ptr space = sendSpace();
            if (node && space && !path.isEmpty() && node->fullName() != path)
                space->renameAddress(node->fullName(), path);
            else if (!node)
                _createAndSetUpSendNode();
        }
    } else {
        setSendNode(nullptr);
    }
    updateOSCQNode();
}

void CSExpression::setType(quint64 type)
{
    // exchange() returns the previous type, so setting the same type again leaves nodes and
    // forceEval untouched.
    if (_type.exchange(type) == type)
        return;
    if (sendEnabled()) {
        // The children of a point node come and go with the type: make the node anew.
        setSendNode(nullptr);
        _createAndSetUpSendNode();
    }
    updateOSCQNode();
    setForceEval(true);
}

// The owner supplies the plugin name in the address, so a new owner means dropping the send node
// and making one at the new path. Without a key there is no path yet, and setKey() makes the node
// later.
void CSExpression::setCs(const std::shared_ptr<ControlSurfaceItemOwner>& cs)
{
    {
        std::lock_guard lock(_fieldLock);
        if (_cs.lock() == cs)
            return;
        _cs = cs;
    }
    if (sendEnabled() && !key().isEmpty()) {
        setSendNode(nullptr);
        _createAndSetUpSendNode();
    }
}

std::shared_ptr<ControlSurfaceItemOwner> CSExpression::cs() const
{
    std::lock_guard lock(_fieldLock);
    return _cs.lock();
}

void CSExpression::setAddressSpaces(const OSCAddressSpace::Ptr& sendSpace, const OSCAddressSpace::Ptr& oscqSpace)
{
    std::lock_guard lock(_fieldLock);
    _sendSpace = sendSpace;
    _oscqSpace = oscqSpace;
    // Records that spaces were given, even null ones. They are held weakly, so a given space that
    // is gone yields null from the getters instead of falling back to the application-wide one.
    _spacesSet = true;
}

OSCAddressSpace::Ptr CSExpression::sendSpace() const
{
    std::lock_guard lock(_fieldLock);
    return _spacesSet ? _sendSpace.lock() : OSCAddressSpace::mainAddressSpace();
}

OSCAddressSpace::Ptr CSExpression::oscqSpace() const
{
    std::lock_guard lock(_fieldLock);
    return _spacesSet ? _oscqSpace.lock() : M5OSCManager::oscQueryAddressSpace();
}

void CSExpression::setVariableNamesSource(std::function<QStringList()> source)
{
    std::lock_guard lock(_fieldLock);
    _variableNames = std::move(source);
}

// Turning sending off removes the node from its space, not just the reference to it. Turning it on
// needs an owner and a key; lacking either, no node is made until setKey() or setCs() supplies it.
void CSExpression::setSendEnabled(bool enabled)
{
    if (_sendEnabled.exchange(enabled) == enabled)
        return;
    if (!enabled)
        setSendNode(nullptr);
    else if (!sendNode())
        _createAndSetUpSendNode();
}

// ---- nodes

QString CSExpression::sendPath() const
{
    // An empty path means there is no address yet: the owner is gone, or the key or plugin name is
    // empty. Callers then create or rename nothing.
    const auto owner = cs();
    const QString k = key();
    if (!owner || k.isEmpty())
        return {};
    const QString name = owner->pluginName();
    if (name.isEmpty())
        return {};
    return stringBySanitizingForOSCPath(QStringLiteral("/%1/%2").arg(name, stringByDeletingFirstAndLastSlashes(k)));
}

void CSExpression::setUpSendNodeType(const OSCNode::Ptr& node) const
{
    switch (type()) {
    case Float:
    case Bool:
        node->setNodeType(2);
        break;
    case Point:
        node->setNodeType(3);
        // Evaluation sends a point's coordinates to these two children and not to the parent,
        // looking them up by the same names.
        for (const char* child : {"x", "y"})
            if (const auto c = node->findLocalNodeNamed(QString::fromLatin1(child), true))
                c->setNodeType(2);
        break;
    case Color:
        node->setNodeType(4);
        break;
    default:
        break;
    }
}

// The node is typed before it is stored, so sendNode() does not hand other threads a node this
// method has yet to set up.
void CSExpression::_createAndSetUpSendNode()
{
    const QString path = sendPath();
    const OSCAddressSpace::Ptr space = sendSpace();
    if (path.isEmpty() || !space)
        return;
    const OSCNode::Ptr node = space->findNodeForAddress(path, true);
    if (!node)
        return;
    setUpSendNodeType(node);
    setSendNode(node);
}

OSCNode::Ptr CSExpression::sendNode() const
{
    // The mutex is not declared mutable, hence the cast in this const getter.
    std::lock_guard lock(const_cast<std::mutex&>(_nodeLock));
    return _sendNode.lock();
}

// Null means remove: the old node is also taken out of its address space. Passing another node
// just swaps the reference and leaves the old one in its space, so callers that want it gone pass
// null first, as setType() and setCs() do.
void CSExpression::setSendNode(const OSCNode::Ptr& node)
{
    OSCNode::Ptr old;
    {
        std::lock_guard lock(_nodeLock);
        old = _sendNode.lock();
        _sendNode = node;
    }
    if (!node && old) {
        // The space forgets the node at its full name; node operations run outside nodeLock.
        const QString name = old->fullName();
        // A node that has left its space has nothing to be removed from, and the root "/" must not
        // be removed, as it holds the rest of the tree.
        if (const auto space = old->addressSpace(); space && !name.isEmpty() && name != QStringLiteral("/"))
            space->setNode(nullptr, name);
    }
}

OSCNode::Ptr CSExpression::oscqNode() const
{
    std::lock_guard lock(const_cast<std::mutex&>(_nodeLock));
    return _oscqNode.lock();
}

// Moves this object's delegate registration from the old node to the new one. Setting the same
// node again does neither step, so it is not registered twice.
void CSExpression::setOSCQNode(const OSCNode::Ptr& node)
{
    OSCNode::Ptr old;
    {
        std::lock_guard lock(_nodeLock);
        old = _oscqNode.lock();
        _oscqNode = node;
    }
    const std::weak_ptr<OSCNodeDelegateProtocol> self = weak_from_this();
    if (old && old != node)
        old->removeDelegate(self);
    // weak_from_this() is expired when no shared_ptr owns the object, for instance during
    // destruction; there is then nothing to register.
    if (node && old != node && !self.expired())
        node->addDelegate(self);
}

// Brings the OSCQuery node in line with the key, owner, type and enabled flag: it is renamed,
// removed or created, then described anew. setOSCQEnabled() just stores its flag, so a change of
// it reaches the node when this method next runs.
void CSExpression::updateOSCQNode()
{
    const auto owner = cs();
    const QString k = key();
    QString path;
    // The path stays empty when the owner or key is missing or OSCQuery is off; below, that means
    // the node has to go.
    if (owner && !k.isEmpty() && oscqEnabled())
        path = stringBySanitizingForOSCPath(QStringLiteral("/%1/%2/%3").arg(QStringLiteral("OSCQUERY"), owner->pluginName(), k));
    const OSCAddressSpace::Ptr space = oscqSpace();
    OSCNode::Ptr node = oscqNode();
    if (node) {
        const QString oldName = node->fullName();
        if (!path.isEmpty()) {
            if (space && oldName != path && !oldName.isEmpty())
                space->renameAddress(oldName, path);
        } else {
            if (space && !oldName.isEmpty() && oldName != QStringLiteral("/"))
                space->setNode(nullptr, oldName);
            // The local pointer kept the node alive through its removal from the space. Resetting
            // it makes the check below return before attributes are set on a removed node.
            setOSCQNode(nullptr);
            node.reset();
        }
    } else if (!path.isEmpty() && space) {
        node = space->findNodeForAddress(path, true);
        if (node)
            setOSCQNode(node);
    }
    if (!node)
        return;
    node->setAccess(1);
    switch (type()) {
    case Float:
        node->setNodeType(2);
        node->setTypeTagString(QStringLiteral("f"));
        node->setOSCDescription(QStringLiteral("Float %1").arg(k));
        node->setRange({});
        break;
    case Bool:
        node->setNodeType(2);
        node->setTypeTagString(QStringLiteral("i"));
        node->setOSCDescription(QStringLiteral("Bool %1").arg(k));
        // The bool is sent as an int, so its range is given as 0 to 1; the other types clear the
        // range a previous type may have left.
        node->setRange({QVariantMap{{kPLOSCQ_OptAttr_Range_Min, 0}, {kPLOSCQ_OptAttr_Range_Max, 1}}});
        break;
    case Point:
        node->setNodeType(2);
        node->setTypeTagString(QStringLiteral("ff"));
        node->setOSCDescription(QStringLiteral("2d Position %1").arg(k));
        node->setRange({});
        break;
    case Color:
        node->setNodeType(4);
        node->setTypeTagString(QStringLiteral("r"));
        node->setOSCDescription(QStringLiteral("Color %1").arg(k));
        node->setRange({});
        break;
    default:
        break;
    }
}

// ---- values

QStringList CSExpression::expressionVariableNames() const
{
    const QString k = key();
    if (k.isEmpty())
        return {};
    switch (type()) {
    case Float:
    case Bool:
        return {k};
    case Point:
        return {k + QStringLiteral("_x"), k + QStringLiteral("_y")};
    case Color:
        return {k + QStringLiteral("_r"), k + QStringLiteral("_g"), k + QStringLiteral("_b"), k + QStringLiteral("_a")};
    default:
        return {};
    }
}

QPointF CSExpression::lastPointVal() const
{
    std::lock_guard lock(_fieldLock);
    return _lastPointVal;
}

QColor CSExpression::lastColorVal() const
{
    std::lock_guard lock(_fieldLock);
    return _lastColorVal;
}

void CSExpression::addLastValuesToVariableDict(CSVariableDict& dict) const
{
    const QString k = key();
    if (k.isEmpty())
        return;
    switch (type()) {
    case Float:
        dict.insert(k, lastFloatVal());
        break;
    case Bool:
        dict.insert(k, lastBoolVal() ? 1.0 : 0.0);
        break;
    case Point: {
        const QPointF p = lastPointVal();
        dict.insert(k + QStringLiteral("_x"), p.x());
        dict.insert(k + QStringLiteral("_y"), p.y());
        break;
    }
    case Color: {
        const QColor c = lastColorVal();
        // An invalid QColor has no meaningful components, so nothing is added for it. The initial
        // value is valid, transparent black, and adds four zeros.
        if (!c.isValid())
            break;
        dict.insert(k + QStringLiteral("_r"), c.redF());
        dict.insert(k + QStringLiteral("_g"), c.greenF());
        dict.insert(k + QStringLiteral("_b"), c.blueF());
        dict.insert(k + QStringLiteral("_a"), c.alphaF());
        break;
    }
    default:
        break;
    }
}

QList<ExprBridgeError> CSExpression::dependentVariableErrors() const
{
    std::lock_guard lock(_fieldLock);
    return _dependentVariableErrors;
}

bool CSExpression::hasAnyErrors() const
{
    return !errors().isEmpty() || !dependentVariableErrors().isEmpty();
}

// ---- evaluation

void CSExpression::setString(const QString& string)
{
    // The delegate (the graph, which reorders) is told after the monitor is released, so that
    // no lock of this object is held while it looks at the others.
    std::shared_ptr<ExprtkExpressionDelegate> listener;
    bool changed = false;
    {
        std::lock_guard lock(_monitor);
        listener = delegate();
        const QString before = ExprtkExpression::string();
        // The delegate is taken off while the base class sets the text, so that it cannot be
        // called from in there with the monitor held. It is put back before the monitor is
        // released.
        setDelegate({});
        ExprtkExpression::setString(string);
        setDelegate(listener);
        // Compares the text actually stored, not the argument, so the listener hears of real
        // changes alone. The next evaluation is forced in either case.
        changed = ExprtkExpression::string() != before;
    }
    setForceEval(true);
    if (changed && listener && !_deleted.load())
        listener->expressionChanged(this);
}

// Returns an error for the first unknown name in the order of the dependent list, which need not
// be the order in the text. Nothing is returned when the surface knows all the names.
std::optional<ExprBridgeError> CSExpression::undefinedVariableError(const QStringList& dependent) const
{
    std::function<QStringList()> source;
    {
        std::lock_guard lock(_fieldLock);
        // The source is copied under the lock and called after its release, because it may come
        // back to this object's getters, which take the same lock.
        source = _variableNames;
    }
    const QStringList known = source ? source() : expressionVariableNames();
    const QString text = string();
    for (const QString& name : dependent) {
        if (known.contains(name))
            continue;
        const qsizetype p = text.indexOf(name);
        // Without a position in the text no useful error can be built, so the name is logged and
        // the search goes on to the next one.
        if (p < 0) {
            PLLog("ERR: dependent var \"%s\" not found in \n********\n%s\n********\nfrom %s", qUtf8Printable(name),
                  qUtf8Printable(text), __func__);
            continue;
        }
        const qsizetype line = text.left(p).count(QLatin1Char('\n'));
        const qsizetype lineStart = text.lastIndexOf(QLatin1Char('\n'), p - 1) + 1;
        QVariantMap info;
        info.insert(QStringLiteral("NSLocalizedDescription"), QStringLiteral("Undefined variable '%1'").arg(name));
        info.insert(kExprtkExpressionError_LineNumber, qint64(line));
        info.insert(kExprtkExpressionError_CharStartIdx, qint64(p - lineStart));
        info.insert(kExprtkExpressionError_Symbol, name);
        info.insert(kExprtkExpressionError_FullExpression, text);
        return ExprBridgeError{kErrorDomain, 0, info};
    }
    return std::nullopt;
}

// Adds the check of variable names to the base evaluation, but just when this call compiles, as
// the names depend on the text. An undefined name turns a successful base evaluation into false.
bool CSExpression::evaluateTo(double* result, const QVariantMap* variablesIn, QVariantMap* variablesOut)
{
    std::lock_guard lock(_monitor);
    // Must be read before the base call, which may compile and change the answer.
    const bool recompiling = needsRecompile();
    if (recompiling) {
        std::lock_guard fields(_fieldLock);
        _dependentVariableErrors.clear();
    }
    const bool ok = ExprtkExpression::evaluateTo(result, variablesIn, variablesOut);
    if (!recompiling || !ok)
        return ok;
    const auto error = undefinedVariableError(dependentVariables().value_or(QStringList()));
    if (!error)
        return ok;
    {
        std::lock_guard fields(_fieldLock);
        _dependentVariableErrors = {*error};
    }
    // The missing name may be defined later without this text changing. Leaving the flag set makes
    // the next evaluation compile and check again; otherwise it would skip the check and succeed
    // with an unknown variable.
    setNeedsRecompile(true);
    return false;
}

// The result of the evaluation is ignored: the call serves to compile, and failures can be read
// from errors() and dependentVariableErrors(). The monitor is recursive, so evaluateTo() can lock
// it again.
void CSExpression::recompile()
{
    {
        std::lock_guard lock(_monitor);
        setNeedsRecompile(true);
        evaluateTo(nullptr);
    }
    setForceEval(true);
}

// Expects the caller to hold the monitor from here through the evaluation, so that no text change
// comes between filling the slots and using them.
bool CSExpression::evaluateLocked(const CSVariableDict& variables, double& result, QVariantMap* all)
{
    // Compile (and check the names) first, so that the inputs go to the slots of this compile.
    if (needsRecompile() && !evaluateTo(nullptr))
        return false;
    const QStringList dependent = dependentVariables().value_or(QStringList());
    // Slots are addressed by position in the dependent list. A name absent from the dictionary
    // leaves its slot as it is; it is not set to 0.
    for (qsizetype i = 0; i < dependent.size(); ++i) {
        const auto it = variables.constFind(dependent.at(i));
        if (it != variables.cend())
            setDependentVariable(i, it.value());
    }
    return evaluateTo(&result, nullptr, all);
}

bool CSExpression::evaluateAndPublishWithVariables(const CSVariableDict& variables, CSVariableDict& outputVars)
{
    std::lock_guard lock(_monitor);
    // Tested under the monitor, so a call that had to wait for it sees a deletion made in the
    // meantime.
    if (_deleted.load())
        return false;
    const QString k = key();
    const QStringList outputs = expressionVariableNames();
    // The table of all variables costs a dictionary per evaluation: ask for it only when the
    // text names an output.
    bool needAll = false;
    if (const auto dependent = dependentVariables())
        for (const QString& name : outputs)
            needAll = needAll || dependent->contains(name);
    QVariantMap all;
    double result = 0.0;
    const bool ok = evaluateLocked(variables, result, needAll ? &all : nullptr);
    // Cleared on failure too, so a broken expression does not keep asking for forced evaluation.
    setForceEval(false);
    if (!ok)
        return false;

    // An assigned output wins over the result. With key "K", a table holding K = 3 and a result of
    // 7, this gives 3; if the table lacks K, or was not asked for, it gives the fallback 7.
    auto output = [&](const QString& name, double fallback) {
        const auto it = all.constFind(name);
        return it == all.cend() ? fallback : it->toDouble();
    };
    // Null when sending is off. The cases below still fill outputVars then, so other expressions
    // can read the value, but they leave the last value and the messages alone.
    const OSCNode::Ptr node = sendEnabled() ? sendNode() : nullptr;
    switch (type()) {
    case Float: {
        const double value = output(k, result);
        if (!std::isfinite(value))
            break;  // nothing finite to say: receivers keep the last value
        outputVars.insert(k, value);
        if (!node)
            break;
        _lastFloatVal.store(value);
        if (auto msg = OSCMessage::createWithAddress(node->fullName())) {
            msg->addFloat(float(value));
            node->dispatchMessage(msg);
        }
        publishToOSCQuery([value](OSCMessage& m) { m.addFloat(float(value)); });
        break;
    }
    case Bool: {
        // Any nonzero value counts as true, so 0.2 goes out as true and enters the dictionary as
        // 1.0.
        const bool value = all.contains(k) ? output(k, 0.0) != 0.0 : result != 0.0;
        outputVars.insert(k, value ? 1.0 : 0.0);
        if (!node)
            break;
        _lastBoolVal.store(value);
        if (auto msg = OSCMessage::createWithAddress(node->fullName())) {
            msg->addBOOL(value);
            node->dispatchMessage(msg);
        }
        publishToOSCQuery([value](OSCMessage& m) { m.addInt(value ? 1 : 0); });
        break;
    }
    case Point: {
        // The result is no fallback for points: a coordinate the text does not assign is 0. Both
        // must be finite, or neither is published.
        const double x = output(k + QStringLiteral("_x"), 0.0);
        const double y = output(k + QStringLiteral("_y"), 0.0);
        if (!std::isfinite(x) || !std::isfinite(y))
            break;
        outputVars.insert(outputs.at(0), x);
        outputVars.insert(outputs.at(1), y);
        if (!node)
            break;
        for (const auto& [name, v] : {std::pair{QStringLiteral("x"), x}, std::pair{QStringLiteral("y"), y}}) {
            const OSCNode::Ptr child = node->findLocalNodeNamed(name);
            if (!child)
                continue;
            if (auto msg = OSCMessage::createWithAddress(child->fullName())) {
                msg->addFloat(float(v));
                child->dispatchMessage(msg);
            }
        }
        {
            std::lock_guard fields(_fieldLock);
            _lastPointVal = QPointF(x, y);
        }
        publishToOSCQuery([x, y](OSCMessage& m) {
            m.addFloat(float(x));
            m.addFloat(float(y));
        });
        break;
    }
    case Color: {
        // Without a key the list of outputs is empty, and at(i) below would be out of range.
        if (k.isEmpty())
            break;
        double c[4];
        bool finite = true;
        for (int i = 0; i < 4; ++i) {
            c[i] = output(outputs.at(i), 0.0);
            finite = finite && std::isfinite(c[i]);
        }
        if (!finite)
            break;
        // The dictionary gets the raw components, while the colour that is sent is clamped to 0 to
        // 1. A red of 1.5 is read by other expressions as 1.5 and sent as 1.0.
        for (int i = 0; i < 4; ++i)
            outputVars.insert(outputs.at(i), c[i]);
        if (!node)
            break;
        const auto unit = [](double v) { return float(std::clamp(v, 0.0, 1.0)); };
        const QColor colour = QColor::fromRgbF(unit(c[0]), unit(c[1]), unit(c[2]), unit(c[3]));
        {
            std::lock_guard fields(_fieldLock);
            _lastColorVal = colour;
        }
        if (auto msg = OSCMessage::createWithAddress(node->fullName())) {
            msg->addColor(colour);
            node->dispatchMessage(msg);
        }
        publishToOSCQuery([colour](OSCMessage& m) { m.addColor(colour); });
        break;
    }
    default:
        break;
    }
    // True means that the evaluation worked, also when a value that was not finite kept anything
    // from being published.
    return true;
}

// The caller passes a function that appends the values, so a message is built just when OSCQuery
// is enabled here and at the owner and the node has an address.
void CSExpression::publishToOSCQuery(const std::function<void(OSCMessage&)>& appendValues)
{
    const auto owner = cs();
    if (!oscqEnabled() || !owner || !owner->oscQueryEnableState())
        return;
    const OSCNode::Ptr node = oscqNode();
    if (!node)
        return;
    const QString name = node->fullName();
    if (name.isEmpty())
        return;
    auto msg = OSCMessage::createWithAddress(name);
    if (!msg)
        return;
    appendValues(*msg);
    const OSCAddressSpace::Ptr space = node->addressSpace();
    // A space given through setAddressSpaces() that is not the manager's gets the message
    // directly, without involving the manager's clients.
    if (space && space == M5OSCManager::oscQueryAddressSpace())
        M5OSCManager::publishToOSCQuery(msg);  // the node, then listening clients
    else if (space)
        space->dispatchMessage(msg);
}

// Replaces whole words: renaming "s" to "speed" turns "s*2" into "speed*2". A null new name is
// refused, but an empty one is accepted. The monitor is held from reading the text to writing it,
// so no other change is overwritten; setString() can take it again because it is recursive.
void CSExpression::applyVariableRenameFrom(const QString& from, const QString& to)
{
    if (_deleted.load() || from.isEmpty() || to.isNull() || from == to)
        return;
    std::lock_guard lock(_monitor);
    const QString before = string();
    const QString after = csReplacingWholeWord(before, from, to);
    if (after != before) {
        setString(after);
        // Its text-edit steps hold the old name: undoing one would bring the name back.
        CSExprTextEdits::textRewritten(this);
    }
}

// ---- snapshots, teardown

QVariantMap CSExpression::createSnapshot() const
{
    if (_deleted.load())
        return {};
    QVariantMap snapshot;
    const QString k = key();
    // The key is left out when empty; loadSnapshot() reads its absence as no key.
    if (!k.isEmpty())
        snapshot.insert(QStringLiteral("key"), k);
    snapshot.insert(QStringLiteral("type"), qint64(type()));
    snapshot.insert(QStringLiteral("string"), string());
    return snapshot;
}

void CSExpression::loadSnapshot(const QVariantMap& snapshot)
{
    if (_deleted.load())
        return;
    // The order matters. Clearing the key first removes the nodes, so setType() finds no address
    // to build on; setting the key last creates them once, at the new address and with the right
    // type.
    setKey(QString());
    bool ok = false;
    const qint64 t = snapshot.value(QStringLiteral("type")).toLongLong(&ok);
    // A missing, unreadable or negative type becomes 0, a float. Larger unknown numbers are kept
    // as they are.
    setType(ok && t >= 0 ? quint64(t) : 0);
    const QVariant k = snapshot.value(QStringLiteral("key"));
    setKey(k.typeId() == QMetaType::QString ? k.toString() : QString());
    const QVariant s = snapshot.value(QStringLiteral("string"));
    // The fallback is an empty string, not a null one, for a missing or wrongly typed text.
    setString(s.typeId() == QMetaType::QString ? s.toString() : QStringLiteral(""));
}

// Removes the delegate first, so the steps after it notify nobody. Turning sending off removes the
// send node, and the empty key makes updateOSCQNode() remove the OSCQuery node. The flag is set
// last; from then on evaluation, renames and snapshots do nothing, and a second call returns at
// once.
void CSExpression::prepareToBeDeleted()
{
    if (_deleted.load())
        return;
    setDelegate({});
    setSendEnabled(false);
    setKey(QString());
    _deleted.store(true);
}

void CSExpression::uninspectKind()
{
    // When no inspector of that name is registered, there is nothing to let go of and the call
    // does nothing.
    if (const auto pane = InspectionSeams::inspectorNamed(QStringLiteral("CSExpressionInspector")).value_or(nullptr))
        pane->uninspectAll();
}
