#include "io/video-in/ProjVideoInputs.h"

std::shared_ptr<ProjVideoInputs> ProjVideoInputs::mainInstance()
{
    static const std::shared_ptr<ProjVideoInputs> instance = std::make_shared<ProjVideoInputs>();
    return instance;
}

QVariantMap ProjVideoInputs::createSnapshot() const
{
    std::lock_guard g(lock_);
    return kept_;
}

void ProjVideoInputs::loadSnapshot(const QVariantMap& snapshot)
{
    std::lock_guard g(lock_);
    kept_ = snapshot;
}

void ProjVideoInputs::newProject()
{
    std::lock_guard g(lock_);
    kept_.clear();
}
