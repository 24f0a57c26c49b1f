#pragma once
// Built panels by name. A class whose objects each show the same panel registers a building
// function under its class name; the first object that needs the panel builds it (once per
// process), and every object instantiates it with itself as owner and keeps the top-level
// objects for its lifetime.
//
// Any thread may look up and build; instantiate on the thread that makes the owner (widgets:
// the GUI thread). The registries are locked per look-up and per store; building and
// instantiating run outside the locks.
#include "platform/basics/MutLockDict.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class MirxObject;

// One built panel. Immutable once built, shared by every owner.
class PLNSNib {
public:
    // Makes a fresh set of top-level objects for `owner` (connecting its outlets, typically
    // after a dynamic_cast to the owner's class). The objects have no parent: the caller owns
    // them until it places them under a parent.
    using Instantiator = std::function<QList<QObject*>(MirxObject* owner)>;

    explicit PLNSNib(Instantiator instantiator) : instantiator_(std::move(instantiator)) {}

    // False (and nothing made) without an instantiator.
    bool instantiateWithOwner(MirxObject* owner, QList<QObject*>* topLevelObjects) const;

private:
    const Instantiator instantiator_;
};

class PLNSNibCache {
public:
    using Builder = std::function<std::shared_ptr<const PLNSNib>()>;

    // The building function for `name`; registering again replaces it and forgets a panel built
    // by the earlier one.
    static void registerBuilder(const QString& name, Builder builder);

    // The built panel or null (the registry itself; nothing is built).
    static std::shared_ptr<const PLNSNib> lockObjectForKey(const QString& name);
    static void lockSetObject(const std::shared_ptr<const PLNSNib>& nib, const QString& name);

    // The built panel, building it on a miss; null (logged) without a builder or when the
    // builder gives none. Two threads that miss at once both build; the first stored panel is
    // kept and handed to both, so every owner shares one.
    static std::shared_ptr<const PLNSNib> nibNamed(const QString& name);

    // nibNamed(name) instantiated with `owner`; false when there is no panel.
    static bool instantiateNibNamed(const QString& name, MirxObject* owner, QList<QObject*>* topLevelObjects);

    PLNSNibCache() = delete;

private:
    static MutLockDict<std::shared_ptr<const PLNSNib>>& cache();
    static MutLockDict<std::shared_ptr<const Builder>>& builders();
};
