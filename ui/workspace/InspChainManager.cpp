#include "ui/workspace/InspChainManager.h"

#include "platform/foundation/MainThread.h"

#include <QCoreApplication>
#include <QTimer>

InspectorChainManager& InspectorChainManager::mainManager()
{
    static InspectorChainManager* manager = new InspectorChainManager();   // lives with the process
    return *manager;
}

void InspectorChainManager::registerInspectorObject(const std::shared_ptr<InspectorObject>& inspector)
{
    if (!inspector)
        return;
    auto& m = mainManager();
    {
        std::lock_guard<std::mutex> lock(m.registryLock_);
        if (m.inspectors_.contains(inspector))
            return;
        m.inspectors_.append(inspector);
    }
    if (QCoreApplication::instance())
        runOnMain([] { mainManager()._startTimerIfNeeded(); }, true);
}

QList<std::shared_ptr<InspectorObject>> InspectorChainManager::registeredInspectors()
{
    auto& m = mainManager();
    std::lock_guard<std::mutex> lock(m.registryLock_);
    return m.inspectors_;
}

void InspectorChainManager::refreshInspectorsNow()
{
    for (const auto& i : registeredInspectors())
        if (i->needsRefresh())
            i->refresh();
}

void InspectorChainManager::inspectorRenderCallback()
{
    for (const auto& i : registeredInspectors())
        if (i->firstInspectedObject())
            i->setNeedsRefresh(true);
}

void InspectorChainManager::resizeChainViews()
{
    for (const auto& i : registeredInspectors())
        i->setNeedsRefresh(true);
}

void InspectorChainManager::recalculateChainViews()
{
    resizeChainViews();
}

void InspectorChainManager::_resetForTests()
{
    auto& m = mainManager();
    std::lock_guard<std::mutex> lock(m.registryLock_);
    m.inspectors_.clear();
}

void InspectorChainManager::_startTimerIfNeeded()
{
    if (timer_ || !QCoreApplication::instance())
        return;
    timer_ = new QTimer(QCoreApplication::instance());
    timer_->setInterval(1000 / 30);
    QObject::connect(timer_, &QTimer::timeout, [] { refreshInspectorsNow(); });
    timer_->start();
}
