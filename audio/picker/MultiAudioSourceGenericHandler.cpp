/*
 * Supplies what the kinds of source share: finding the live entry a partial description means,
 * numbering names and passing events to a weakly held delegate. A kind overrides the listing and
 * the streaming and records its state through the protected setters. Running, status and delegate
 * are atomics, and the current source has its own small lock, so they can be read without waiting
 * for monitor_.
 */
#include "audio/picker/MultiAudioSourceGenericHandler.h"

MultiAudioSourceDescriptionPtr MultiAudioSourceGenericHandler::beginStreamingFromSource(const MultiAudioSourceDescriptionPtr&)
{
    return nullptr;
}

// Leaves the current source set, so readers have to check isRunning as well, and does not tell the
// delegate.
void MultiAudioSourceGenericHandler::stopStreaming()
{
    std::lock_guard g(monitor_);
    setRunning(false);
    setStatus(MultiAudioSourceStatusIdle);
}

MultiAudioSourceDescriptionPtr MultiAudioSourceGenericHandler::bestDescriptionMatchForPartialDescription(const MultiAudioSourceDescriptionPtr& p)
{
    if (!p)
        return nullptr;
    const auto typeUID = p->srcTypeUID();
    const auto typeName = p->srcTypeName();
    if (!(typeUID && *typeUID == sourceTypeUID()) && !(typeName && *typeName == sourceTypeName()))
        return nullptr;
    std::lock_guard g(monitor_);
    const bool hasID = p->srcID().has_value();
    const bool hasUID = p->srcUID().has_value();
    MultiAudioSourceDescriptionPtr fallback;
    for (const MultiAudioSourceDescriptionPtr& entry : sourceDescriptions()) {
        // Entries without name, UID and id, such as separators, name no source to match.
        if (!entry->srcName() && !entry->srcUID() && !entry->srcID())
            continue;
        if (p->srcIDIsEqual(*entry) && p->srcIsEqual(*entry))
            return entry;
        if (fallback)
            continue;
        if (p->srcUIDIsEqual(*entry)) {
            fallback = entry;
            // Only a request without an id may stop here; with one, a later entry could still
            // match by id.
            if (!hasID)
                return entry;
        } else if (p->srcNameIsEqual(*entry)) {
            fallback = entry;
            if (!hasID && !hasUID)
                return entry;
        }
    }
    return fallback;
}

QString MultiAudioSourceGenericHandler::uniqueSrcNameForDesiredName(const QString& name, const QList<MultiAudioSourceDescriptionPtr>& list)
{
    int count = 0;
    for (const auto& d : list) {
        const auto n = d->srcName();
        if (n && n->startsWith(name))
            ++count;
    }
    // The prefix test is case-sensitive, so "mic 1" does not count towards "Mic".
    return count ? QStringLiteral("%1 %2").arg(name).arg(count + 1) : name;
}

void MultiAudioSourceGenericHandler::notifyDelegateSourceListChanged()
{
    if (auto d = delegate())
        d->audioSourceListChangedForHandler(this);
}

void MultiAudioSourceGenericHandler::notifyDelegateActiveAudioSourceStatusChanged()
{
    // The status is read at this moment, so it has to be set before this call.
    if (auto d = delegate())
        d->audioSourceHandlerStatusChanged(this, status());
}

void MultiAudioSourceGenericHandler::pushAudioBufferToDelegate(const std::shared_ptr<PLAudioPCMBuffer>& buffer, const PLAudioTime* time)
{
    if (auto d = delegate())
        d->audioSourceHandlerReceivedBuffer(this, buffer, time);
}

MultiAudioSourceDescriptionPtr MultiAudioSourceGenericHandler::currentSource() const
{
    std::lock_guard g(fieldsLock_);
    return currentSource_;
}

void MultiAudioSourceGenericHandler::setCurrentSource(const MultiAudioSourceDescriptionPtr& d)
{
    // Declared before the guard and so destroyed after it: if this was the last reference, the old
    // description is freed once the lock is released.
    MultiAudioSourceDescriptionPtr old;
    std::lock_guard g(fieldsLock_);
    old.swap(currentSource_);
    currentSource_ = d;
}

QStringList MultiAudioSourceGenericHandler::ignoreUIDs() const
{
    std::lock_guard g(fieldsLock_);
    return ignoreUIDs_;
}

void MultiAudioSourceGenericHandler::setIgnoreUIDs(const QStringList& uids)
{
    std::lock_guard g(fieldsLock_);
    ignoreUIDs_ = uids;
}

QString MultiAudioSourceGenericHandler::description() const { return QStringLiteral("<%1>").arg(sourceTypeName()); }
