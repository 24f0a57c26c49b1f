/*
 * Sets up the control tick's queue and the canvas seams that lead to it, and on destruction lets
 * the ticks end before the value-effect passes they queued.
 */
#include "shell/ControlTick.h"

#include "app/canvas/CanvasSeams.h"
#include "control/routing/NumFXChainManager.h"
#include "platform/foundation/SerialQueue.h"
#include "plugins/timing/ClockPlugin.h"

#include <chrono>
#include <thread>

ControlTick::ControlTick() : queue_(std::make_shared<SerialQueue>(QStringLiteral("DSProc")))
{
    NumFXChainManager::initialize();
    const std::weak_ptr<SerialQueue> weak = queue_;
    CanvasSeams::controlTickQueue.set([weak] { return weak.lock(); });
    CanvasSeams::controlTick.set(&ControlTick::tick);
}

ControlTick::~ControlTick()
{
    // The canvas may hold the queue for a moment while it schedules; its last owner joins it.
    const std::weak_ptr<SerialQueue> weak = queue_;
    queue_.reset();
    // At most 1000 sleeps of 1 ms, about a second, so an owner that keeps the queue cannot block
    // the destructor for good.
    for (int i = 0; i < 1000 && !weak.expired(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    NumFXChainManager::numFXQueue().sync([] {});
}

void ControlTick::tick()
{
    ClockPlugin::startEvaluatingClocks();
}
