#pragma once
// A media-library node's delegates: each held by a zeroing weak reference, each once, in the
// order they came. The node decides what adding or removing one means for its status.
//
// Threads: any. The array's lock is a leaf: delegates are never called while it is held.
#include "platform/basics/MutLockArray.h"
#include "platform/basics/ObjectHolder.h"

#include <QList>

#include <memory>

class PLFileDelegateProtocol;

class PLFileDelegateList {
public:
    using DelegatePtr = std::shared_ptr<PLFileDelegateProtocol>;

    // False when it was there already.
    bool add(const DelegatePtr& delegate);
    // Drops `delegate` (null: none) and every holder whose delegate is gone.
    void remove(const PLFileDelegateProtocol* delegate);
    // The delegates still alive, in order.
    QList<DelegatePtr> live() const;

private:
    MutLockArray<ObjectHolder<PLFileDelegateProtocol>> holders_;
};
