#pragma once
// The mutable state of one parameter: current, default, minimum and maximum values, a menu, two
// flags and the block told of each change of the current value.
//
// Any thread. The current value and the block sit under _valLock, the other object fields under
// _fieldLock; the two are never held together and no lock is held while calling out. The block
// runs on the thread that called setVal(), after the lock is released, so it may read or set this
// state and may replace or remove itself.
#include "libs/parameter/KXObject.h"
#include "libs/parameter/KXPVal.h"

#include <QStringList>
#include <QVariantList>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class KXParameter;

class KXPARAMETER_EXPORT KXPState : public KXObject, public std::enable_shared_from_this<KXPState> {
public:
    // (the state, the previous value, the new value); either value may be null. The state
    // pointer is valid for the call.
    using ValChangeBlock = std::function<void(KXPState* state, const std::shared_ptr<KXPVal>& previous,
                                              const std::shared_ptr<KXPVal>& current)>;

    // Enabled, not hidden, everything else empty.
    KXPState() = default;
    static std::shared_ptr<KXPState> create();

    std::shared_ptr<KXPVal> val() const;
    // Drops the very stored instance and values equal to the stored one (so writing the same
    // value every frame costs nothing); otherwise stores it and calls the block.
    void setVal(std::shared_ptr<KXPVal> val);
    // Drops only the very stored instance: an equal value replaces the stored one. Calls the
    // block only when andOutput is true.
    void setVal(std::shared_ptr<KXPVal> val, bool andOutput);

    bool enabled() const { return _enabled.load(std::memory_order_relaxed); }
    void setEnabled(bool enabled) { _enabled.store(enabled, std::memory_order_relaxed); }
    bool hidden() const { return _hidden.load(std::memory_order_relaxed); }
    void setHidden(bool hidden) { _hidden.store(hidden, std::memory_order_relaxed); }

    // Menu values, index-aligned with the labels. Entries are KXPVals (see KXPVal::fromVariant),
    // or plain strings where the component gives labels only. An empty list means no menu.
    QVariantList listVals() const;
    void setListVals(const QVariantList& listVals);
    QStringList listValLabels() const;
    void setListValLabels(const QStringList& listValLabels);

    // Null when unknown.
    std::shared_ptr<KXPVal> defaultVal() const;
    void setDefaultVal(std::shared_ptr<KXPVal> val);
    std::shared_ptr<KXPVal> minVal() const;
    void setMinVal(std::shared_ptr<KXPVal> val);
    std::shared_ptr<KXPVal> maxVal() const;
    void setMaxVal(std::shared_ptr<KXPVal> val);

    ValChangeBlock valChangeBlock() const;
    void setValChangeBlock(ValChangeBlock block);

    // The owning parameter, held weakly: null once it is gone.
    std::shared_ptr<KXParameter> param() const;
    void setParam(const std::weak_ptr<KXParameter>& param);

    // A shallow copy (same values, menu and block) without an owner; copying calls no block.
    std::shared_ptr<KXPState> copy() const;

    // Flags, current, default, minimum and maximum values and the menu; not the block or owner.
    bool isEqual(const KXObject* other) const override;
    QString description() const override;
    bool isKXPState() const override { return true; }

private:
    std::shared_ptr<const ValChangeBlock> blockRef() const;

    std::atomic<bool> _enabled { true };
    std::atomic<bool> _hidden { false };

    mutable std::mutex _valLock; // guards _val and _valChangeBlock
    std::shared_ptr<KXPVal> _val;
    // Shared so that a running block survives being replaced or removed by itself.
    std::shared_ptr<const ValChangeBlock> _valChangeBlock;

    mutable std::mutex _fieldLock; // guards the fields below; never held with _valLock
    QVariantList _listVals;
    QStringList _listValLabels;
    std::shared_ptr<KXPVal> _defaultVal;
    std::shared_ptr<KXPVal> _minVal;
    std::shared_ptr<KXPVal> _maxVal;
    std::weak_ptr<KXParameter> _param;
};
