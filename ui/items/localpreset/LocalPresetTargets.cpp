/*
 * Gathers a preset's content from the registered targets and hands it back to them by key. Both
 * directions work in two steps: under the lock the weak targets are turned into strong references,
 * then the targets are called with the lock released. All state, the delegate and type tag
 * included, sits behind that one lock.
 */
#include "ui/items/localpreset/LocalPresetTargets.h"

void LocalPresetTargets::add(const std::shared_ptr<LocalPresetTargetProtocol>& target, const QString& key)
{
    std::lock_guard<std::mutex> lock(lock_);
    // A known key keeps its place in the list, so at most one entry exists per key.
    for (auto& t : targets_) {
        if (t.first == key) {
            t.second = target;
            return;
        }
    }
    targets_.append({key, target});
}

void LocalPresetTargets::removeForKey(const QString& key)
{
    std::lock_guard<std::mutex> lock(lock_);
    // Walked from the end, so a removal does not shift entries still to be visited.
    for (qsizetype i = targets_.size() - 1; i >= 0; --i)
        if (targets_.at(i).first == key)
            targets_.removeAt(i);
}

void LocalPresetTargets::setDelegate(const std::shared_ptr<LocalPresetDelegateProtocol>& delegate)
{
    std::lock_guard<std::mutex> lock(lock_);
    delegate_ = delegate;
}

std::shared_ptr<LocalPresetDelegateProtocol> LocalPresetTargets::delegate() const
{
    std::lock_guard<std::mutex> lock(lock_);
    return delegate_.lock();
}

QString LocalPresetTargets::typeString() const
{
    std::lock_guard<std::mutex> lock(lock_);
    return typeString_;
}

void LocalPresetTargets::setTypeString(const QString& type)
{
    std::lock_guard<std::mutex> lock(lock_);
    typeString_ = type;
}

QVariantMap LocalPresetTargets::snapshot() const
{
    // The strong references keep the targets alive through the calls below; a target may also call
    // back into this object, which would deadlock if the non-recursive mutex were still held.
    QList<QPair<QString, std::shared_ptr<LocalPresetTargetProtocol>>> live;
    {
        std::lock_guard<std::mutex> lock(lock_);
        for (const auto& t : targets_)
            if (auto target = t.second.lock())
                live.append({t.first, target});
    }
    QVariantMap snap;
    for (const auto& t : live) {
        const QVariant v = t.second->createLocalPresetSnapshot();
        if (v.isValid() && !v.isNull())
            snap.insert(t.first, v);
    }
    return snap;
}

void LocalPresetTargets::load(const QVariantMap& snapshot) const
{
    QList<QPair<QVariant, std::shared_ptr<LocalPresetTargetProtocol>>> todo;
    {
        std::lock_guard<std::mutex> lock(lock_);
        for (auto it = snapshot.cbegin(); it != snapshot.cend(); ++it) {
            // An invalid value carries no content, so its target is not called and keeps its
            // state.
            if (!it.value().isValid())
                continue;
            for (const auto& t : targets_)
                if (t.first == it.key())
                    if (auto target = t.second.lock())
                        todo.append({it.value(), target});
        }
    }
    for (const auto& t : todo)
        t.second->loadLocalPresetSnapshot(t.first);
}

void LocalPresetTargets::clear()
{
    std::lock_guard<std::mutex> lock(lock_);
    targets_.clear();
    delegate_.reset();
}
