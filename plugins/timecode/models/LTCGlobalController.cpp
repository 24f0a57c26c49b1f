/*
 * Finds or makes receivers under the list's lock, but does the slow or outward-calling work on
 * them (attaching, teardown, decoding) after letting it go. Lookup tries the read lock first and
 * takes the write lock only to add.
 */
#include "plugins/timecode/models/LTCGlobalController.h"

#include "plugins/timecode/models/LTCReceiver.h"

LTCGlobalController& LTCGlobalController::global()
{
    static LTCGlobalController* controller = new LTCGlobalController();   // lives to the end
    return *controller;
}

std::shared_ptr<LTCReceiver> LTCGlobalController::receiverForInputDeviceNamed(const QString& name, int32_t channel)
{
    if (name.isNull() || channel < 0)
        return nullptr;
    // Takes no lock itself; the caller must hold a guard on the list.
    auto find = [&] () -> std::shared_ptr<LTCReceiver> {
        for (const auto& r : ltcReceivers_.array())
            if (r->inputDeviceName() == name && r->targetAudioChannel() == channel)
                return r;
        return nullptr;
    };
    {
        auto g = ltcReceivers_.readGuard();
        if (auto r = find())
            return r;
    }
    std::shared_ptr<LTCReceiver> made;
    {
        auto g = ltcReceivers_.writeGuard();
        // Another thread may have added the pair between the two guards, so look again to avoid a
        // duplicate.
        if (auto r = find())
            return r;
        made = LTCReceiver::create();
        made->setTargetAudioChannel(channel);
        ltcReceivers_.addObject(made);
    }
    // Disabled until a delegate asks, so naming it attaches nothing yet.
    made->setInputDeviceByName(name);
    return made;
}

void LTCGlobalController::pruneReceivers()
{
    // Holds the last references past the guard, so destructors also run outside it.
    QList<std::shared_ptr<LTCReceiver>> unused;
    {
        auto g = ltcReceivers_.writeGuard();
        auto& a = ltcReceivers_.array();
        // Backwards, so that removeAt shifts only entries already visited.
        for (qsizetype i = a.size() - 1; i >= 0; --i) {
            if (a.at(i)->delegateCount() < 1) {
                unused.append(a.at(i));
                a.removeAt(i);
            }
        }
    }
    // Torn down outside the list's lock: the teardown lets go of the device.
    for (const auto& r : unused)
        r->prepareToBeDeleted();
}

void LTCGlobalController::processBufferQueues()
{
    // The copy keeps each receiver alive through its turn, even if it is pruned meanwhile.
    for (const auto& r : ltcReceivers_.lockCreateArrayCopy())
        r->processBufferQueue();
}

void LTCGlobalController::processBufferQueues(double now)
{
    // All receivers get the same time.
    for (const auto& r : ltcReceivers_.lockCreateArrayCopy())
        r->processBufferQueue(now);
}
