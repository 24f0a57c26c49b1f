#pragma once
// A typed expression of a control surface: reads the surface's item values and the other
// expressions' results as variables and publishes its own result on "/<plugin>/<key>" of the
// application-wide OSC space and, with OSCQuery on, on "/OSCQUERY/<plugin>/<key>".
//
// Types: 0 float, 1 bool, 2 point (outputs "K_x", "K_y"), 3 colour ("K_r", "K_g", "K_b", "K_a").
// A float or bool publishes the variable named by its key when the text assigns one, else the
// result; points and colours publish only what the text assigns to their outputs.
//
// Beyond the compile errors, a recompile checks that every variable names something of the
// surface (variableNamesSource, normally its CSExpressionGraph); the first that does not gives
// one error of the domain "CSExpression" and the expression is recompiled at every evaluation
// until the name exists.
//
// Threads: evaluation (publish queue) and compiles, text changes and renames (main) are
// serialised by the object's recursive monitor. The key, type, flags, last values and node
// references have small locks or atomics of their own, so other threads read them without
// waiting for an evaluation.
#include "plugins/control-surface/models/ControlSurfaceItem.h"

#include "libs/expression/ExprtkExpression.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCNodeDelegateProtocol.h"

#include <QColor>
#include <QPointF>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <mutex>

class CSExpression : public ExprtkExpression,
                     public ControlSurfaceItem,
                     public OSCNodeDelegateProtocol,
                     public std::enable_shared_from_this<CSExpression> {
public:
    enum Type : quint64 { Float = 0, Bool = 1, Point = 2, Color = 3 };
    // Domain of the undefined-variable error.
    static const QString kErrorDomain;  // "CSExpression"

    // Null text means "0.75". Null only when memory runs out.
    static std::shared_ptr<CSExpression> createWithString(const QString& string, quint64 type);
    CSExpression(const QString& string, quint64 type);
    ~CSExpression() override;

    QString description() const;

    // ---- key, type, owner, address spaces
    QString key() const;
    // Renames the send node (or makes it), updates the OSCQuery node; null removes both.
    void setKey(const QString& key);
    quint64 type() const { return _type.load(); }
    // Rebuilds the send node, updates the OSCQuery node and forces the next evaluation.
    void setType(quint64 type);
    void setCs(const std::shared_ptr<ControlSurfaceItemOwner>& cs) override;
    std::shared_ptr<ControlSurfaceItemOwner> cs() const override;
    // Where the nodes live: the application-wide space and M5OSCManager's OSCQuery space unless
    // set (tests give private ones). Set before setKey.
    void setAddressSpaces(const OSCAddressSpace::Ptr& sendSpace, const OSCAddressSpace::Ptr& oscqSpace);
    // The names an expression may read (all item and expression variables of the surface);
    // without one an expression may read only its own outputs. Called during evaluation, with
    // the monitor held: it must not evaluate expressions.
    void setVariableNamesSource(std::function<QStringList()> source);

    bool sendEnabled() const { return _sendEnabled.load(); }
    void setSendEnabled(bool enabled);
    bool oscqEnabled() const { return _oscqEnabled.load(); }
    void setOSCQEnabled(bool enabled) override { _oscqEnabled.store(enabled); }
    void setSendOSCQChanges(bool send) override { _sendOSCQChanges.store(send); }
    bool sendOSCQChanges() const override { return _sendOSCQChanges.load(); }
    bool forceEval() const { return _forceEval.load(); }
    void setForceEval(bool force) { _forceEval.store(force); }
    bool deleted() const { return _deleted.load(); }

    OSCNode::Ptr sendNode() const;
    void setSendNode(const OSCNode::Ptr& node);
    OSCNode::Ptr oscqNode() const override;
    void setOSCQNode(const OSCNode::Ptr& node);
    void updateOSCQNode();

    // ---- values
    QStringList expressionVariableNames() const override;
    double lastFloatVal() const { return _lastFloatVal.load(); }
    bool lastBoolVal() const { return _lastBoolVal.load(); }
    QPointF lastPointVal() const;
    QColor lastColorVal() const;
    // The last results under the output names (what the surface's variable dictionary gets).
    void addLastValuesToVariableDict(CSVariableDict& dict) const;
    // The undefined-variable error of the last recompile; empty when none.
    QList<ExprBridgeError> dependentVariableErrors() const;
    // Compile errors or an undefined variable: such an expression publishes nothing.
    bool hasAnyErrors() const;

    // ---- evaluation
    void setString(const QString& string) override;
    bool evaluateTo(double* result, const QVariantMap* variablesIn = nullptr,
                    QVariantMap* variablesOut = nullptr) override;
    // Compiles anew (also a text that failed) and forces the next evaluation.
    void recompile();
    // Evaluates with the dependent variables found in `variables`, clears forceEval, adds its
    // finite outputs to `outputVars` and sends its results on its nodes. False when it computed
    // nothing. Publish queue.
    bool evaluateAndPublishWithVariables(const CSVariableDict& variables, CSVariableDict& outputVars);
    // Rewrites whole-word occurrences of `from` in the text (main thread).
    void applyVariableRenameFrom(const QString& from, const QString& to);

    // ---- snapshots, teardown
    // {"key" (when set), "type", "string"}; empty once deleted.
    QVariantMap createSnapshot() const;
    void loadSnapshot(const QVariantMap& snapshot);
    void prepareToBeDeleted();

    // ---- what only items answer: nothing for an expression
    void setLastPublishedOSCQMsg(const std::shared_ptr<OSCMessage>&) override {}
    void addValueToVariableDict(CSVariableDict& dict) const override { addLastValuesToVariableDict(dict); }
    void publishValAndOutputToVariableDict(CSVariableDict&) override {}
    QString itemTypeString() const override { return QStringLiteral("Expression"); }
    bool useLabel() const override { return false; }
    void setTitle(const QString&) override {}
    std::shared_ptr<OSCMessage> createOSCQValueMessage() const override { return nullptr; }
    // The expression pane lets go of every expression.
    void uninspectKind() override;

private:
    OSCAddressSpace::Ptr sendSpace() const;
    OSCAddressSpace::Ptr oscqSpace() const;
    QString sendPath() const;
    void _createAndSetUpSendNode();
    void setUpSendNodeType(const OSCNode::Ptr& node) const;
    bool evaluateLocked(const CSVariableDict& variables, double& result, QVariantMap* all);
    void publishToOSCQuery(const std::function<void(OSCMessage&)>& appendValues);
    std::optional<ExprBridgeError> undefinedVariableError(const QStringList& dependent) const;

    // Serialises compile, evaluation and rename.
    mutable std::recursive_mutex _monitor;

    std::mutex _nodeLock;  // the two node references
    std::weak_ptr<OSCNode> _sendNode;
    std::weak_ptr<OSCNode> _oscqNode;

    mutable std::mutex _fieldLock;  // key, owner, spaces, source, last point and colour, errors
    QString _key;
    std::weak_ptr<ControlSurfaceItemOwner> _cs;
    std::weak_ptr<OSCAddressSpace> _sendSpace;
    std::weak_ptr<OSCAddressSpace> _oscqSpace;
    bool _spacesSet = false;
    std::function<QStringList()> _variableNames;
    QPointF _lastPointVal;
    QColor _lastColorVal = QColor::fromRgbF(0, 0, 0, 0);
    QList<ExprBridgeError> _dependentVariableErrors;

    std::atomic<quint64> _type{0};
    std::atomic<bool> _deleted{false};
    std::atomic<bool> _sendEnabled{true};
    std::atomic<bool> _oscqEnabled{true};
    std::atomic<bool> _sendOSCQChanges{false};
    std::atomic<bool> _forceEval{true};
    std::atomic<bool> _lastBoolVal{false};
    std::atomic<double> _lastFloatVal{0.0};
};
