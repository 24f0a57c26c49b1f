/*
 * Joins several handlers into one source. A request goes to the first handler in list order whose
 * type UID or type name fits, and list changes, status and buffers come back through the handler
 * delegate calls and on to this object's own delegate. The handler list is touched only under
 * monitor_, while the delegate and the tap are atomics read afresh for each event, so either can
 * be replaced while audio runs. addHandlers needs an object owned by a shared_ptr, because it
 * calls shared_from_this.
 */
#include "audio/picker/MultiAudioSourceController.h"

#include "platform/foundation/PLLog.h"

std::shared_ptr<MultiAudioSourceController> MultiAudioSourceController::create() { return std::make_shared<MultiAudioSourceController>(); }

MultiAudioSourceController::~MultiAudioSourceController()
{
    std::lock_guard g(monitor_);
    handlers_.clear();
}

void MultiAudioSourceController::addHandlers(const QList<MultiAudioSourceHandlerPtr>& handlers)
{
    bool added = false;
    {
        std::lock_guard g(monitor_);
        for (const auto& h : handlers) {
            if (!h || handlers_.contains(h))
                continue;
            handlers_.append(h);
            // The handler stores this as a weak pointer, so handler and controller do not keep
            // each other alive.
            h->setDelegate(std::static_pointer_cast<MultiAudioSourceHandlerDelegate>(shared_from_this()));
            added = true;
        }
    }
    // One call covers the whole batch; a batch of nulls and handlers already held gives none.
    if (added)
        if (auto d = delegate())
            d->audioSourceListChangedForController(this);
}

void MultiAudioSourceController::removeHandlers(const QList<MultiAudioSourceHandlerPtr>& handlers)
{
    bool removed = false;
    {
        std::lock_guard g(monitor_);
        for (const auto& h : handlers) {
            if (!h || !handlers_.removeOne(h))
                continue;
            // A push that already holds its strong pointer to this controller can still arrive
            // after this line.
            h->setDelegate({});
            removed = true;
        }
    }
    if (removed)
        if (auto d = delegate())
            d->audioSourceListChangedForController(this);
}

QList<MultiAudioSourceHandlerPtr> MultiAudioSourceController::allHandlers() const
{
    std::lock_guard g(monitor_);
    return handlers_;
}

MultiAudioSourceHandlerPtr MultiAudioSourceController::bestHandlerForDescription(const MultiAudioSourceDescriptionPtr& d) const
{
    if (!d)
        return nullptr;
    const auto typeUID = d->srcTypeUID();
    const auto typeName = d->srcTypeName();
    std::lock_guard g(monitor_);
    // List order decides, not UID before name: with Apps listed before Audio Inputs, a description
    // with type name "Apps" and the UID of Audio Inputs gets Apps.
    for (const auto& h : handlers_)
        if ((typeUID && h->sourceTypeUID() == *typeUID) || (typeName && h->sourceTypeName() == *typeName))
            return h;
    return nullptr;
}

MultiAudioSourceDescriptionPtr MultiAudioSourceController::bestDescriptionMatchForPartialDescription(const MultiAudioSourceDescriptionPtr& d) const
{
    if (!d || (!d->srcTypeUID() && !d->srcTypeName()))
        return d;
    const auto handler = bestHandlerForDescription(d);
    if (!handler)
        return d;
    PLLog("\t\tbest handler is %s", qUtf8Printable(handler->sourceTypeName()));
    auto match = handler->bestDescriptionMatchForPartialDescription(d);
    return match ? match : d;
}

MultiAudioSourceDescriptionPtr MultiAudioSourceController::switchToAudioSourceWithDescription(const MultiAudioSourceDescriptionPtr& d)
{
    const auto chosen = bestHandlerForDescription(d);
    if (!chosen) {
        stopAllStreaming();
        return nullptr;
    }
    {
        std::lock_guard g(monitor_);
        // The others stop before the chosen one starts, so two do not stream at once. The chosen
        // handler is not stopped here; moving from one of its sources to another is left to its
        // beginStreamingFromSource.
        for (const auto& h : handlers_)
            if (h != chosen)
                h->stopStreaming();
    }
    return chosen->beginStreamingFromSource(d);
}

void MultiAudioSourceController::stopAllStreaming()
{
    std::lock_guard g(monitor_);
    for (const auto& h : handlers_)
        h->stopStreaming();
}

MultiAudioSourceDescriptionPtr MultiAudioSourceController::currentSource() const
{
    std::lock_guard g(monitor_);
    for (const auto& h : handlers_)
        if (h->isRunning())
            if (auto s = h->currentSource())
                return s;
    return nullptr;
}

MultiAudioSourceStatus MultiAudioSourceController::status() const
{
    std::lock_guard g(monitor_);
    for (const auto& h : handlers_)
        if (h->isRunning() && h->currentSource())
            return h->status();
    return MultiAudioSourceStatusIdle;
}

void MultiAudioSourceController::setInputTapBlock(MultiAudioSourceTapBlock block)
{
    // An empty block is stored as a null pointer, so the audio path needs a single test. A call
    // under way holds its own reference to the old block, which stays alive until that call ends.
    tap_.store(block ? std::make_shared<const MultiAudioSourceTapBlock>(std::move(block)) : nullptr);
}

void MultiAudioSourceController::audioSourceListChangedForHandler(MultiAudioSourceGenericHandler*)
{
    if (auto d = delegate())
        d->audioSourceListChangedForController(this);
}

void MultiAudioSourceController::audioSourceHandlerReceivedBuffer(MultiAudioSourceGenericHandler*, const std::shared_ptr<PLAudioPCMBuffer>& buffer,
                                                                  const PLAudioTime* time)
{
    // Without a delegate the tap gets the handler's buffer as it came; with one, the delegate's
    // result replaces it, null included.
    std::shared_ptr<PLAudioPCMBuffer> out = buffer;
    if (auto d = delegate())
        out = d->audioSourceControllerReceivedBuffer(this, buffer, time);
    if (auto tap = tap_.load())
        (*tap)(out, time);
}

void MultiAudioSourceController::audioSourceHandlerStatusChanged(MultiAudioSourceGenericHandler*, MultiAudioSourceStatus status)
{
    if (auto d = delegate())
        d->audioSourceControllerStatusChanged(this, status);
}
