#pragma once
// What a float receiver needs of a value-effect chain, and what the chain needs of the value it
// carries. A receiver holds its chain (NumFXChain, made by RoutingSeams::createNumFXChain) through
// this interface, and a null chain is no chain.
//
// Threads: passPtrThruChain runs on the thread that delivered a value, or on the value-effect
// pass; the chain serialises two evaluations of itself. The other operations: any thread.
#include "control/chains/ObjectChainMessage.h"

#include <QString>
#include <QVariantMap>

#include <memory>

class PLNodeReceiverDelegateProtocol;

// The value passed through a chain: the chain reads persistentNumFXVal, each modifier writes its
// result back, and the carrier reads the final value afterwards.
class NumFXValueCarrier : public ObjectChainMessage {
public:
    virtual double persistentNumFXVal() const = 0;
    virtual void setPersistentNumFXVal(double value) = 0;
    // The value as it arrived, before the chain.
    virtual double lastReceivedVal() const = 0;
    // The carrier's owner, when it has one; the modifiers that use a slider's marks ask it.
    virtual std::shared_ptr<PLNodeReceiverDelegateProtocol> carrierDelegate() const { return nullptr; }
};

class NumFXChainProtocol {
public:
    virtual ~NumFXChainProtocol() = default;

    virtual void passPtrThruChain(NumFXValueCarrier& carrier) = 0;
    // The output may differ from the last evaluation without new input (objects or parameters
    // changed); cleared by each evaluation.
    virtual bool needsEval() const = 0;
    // An enabled modifier changes with time and wants to run on every pass.
    virtual bool evalConsistently() const = 0;
    virtual double timeSinceLastEval() const = 0;   // seconds
    virtual bool hasAtLeastOneEnabledObject() const = 0;
    virtual int count() const = 0;                  // modifiers in the chain

    virtual QVariantMap createSnapshot() const = 0;
    virtual void loadSnapshot(const QVariantMap& snapshot) = 0;
    virtual void setUIItemDescription(const QString& description) = 0;
    virtual void prepareToBeDeleted() = 0;
};
