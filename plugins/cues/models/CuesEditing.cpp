/*
 * Makes and removes the cues and data sources in the engine's lists and keeps the order of steps
 * that each needs. New objects join a list and get the engine as delegate; removed ones leave
 * their list first and are torn down afterwards. Adding or removing cues does not resort, so a
 * batch ends with one resortAndFilterCuesArray, as in resetToDefault; removing a data source
 * resorts by itself.
 */
#include "plugins/cues/models/CuesEditing.h"

#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCNode.h"
#include "plugins/cues/models/CueTypes.h"
#include "plugins/cues/models/CuesEngine.h"
#include "plugins/cues/models/CuesEngineNotifications.h"
#include "plugins/cues/models/CuesListSettings.h"

#include <QHash>

#include <cmath>

CuesEditing::CuePtr CuesEditing::createCueAtTime(double time)
{
    if (engine_.deleted())
        return nullptr;
    auto cue = CueValue::createAtStartTime(std::isfinite(time) ? time : 0);
    addCue(cue);
    return cue;
}

void CuesEditing::addCue(const CuePtr& cue)
{
    if (!cue || engine_.deleted())
        return;
    cue->setUIItemDescription(engine_.pluginName());
    // shared_from_this needs a shared owner, so cues cannot be added from the engine's
    // constructor.
    const auto delegate = std::static_pointer_cast<CueValueDelegateProtocol>(engine_.shared_from_this());
    cue->setDelegate(delegate);
    for (const CuePtr& sub : cue->subCues())
        sub->setDelegate(delegate);
    engine_.cuesArray().lockAddObject(cue);
}

void CuesEditing::removeCuesWithoutResort(const QList<CuePtr>& cues)
{
    for (const CuePtr& c : cues) {
        if (!c)
            continue;
        // A sub-cue is held by its group and not by the engine's list, so it has to be taken out
        // there.
        if (const auto parent = c->parentCue())
            parent->removeSubCue(c);
        else
            engine_.cuesArray().lockRemoveIdenticalPtr(c);
        c->prepareToBeDeleted();
    }
}

void CuesEditing::removeAllCues()
{
    const auto all = engine_.cuesArray().lockCreateArrayCopy();
    engine_.cuesArray().lockRemoveAllObjects();
    engine_.sortedFilteredCuesArray().lockRemoveAllObjects();
    for (const CuePtr& c : all)
        c->prepareToBeDeleted();
}

CuesEditing::DataSourcePtr CuesEditing::createDataSourceOfType(std::int64_t type, const QString& baseName)
{
    if (engine_.deleted())
        return nullptr;
    const QString name = engine_.nextUniqueDataSourceNameForBaseString(baseName, type);
    const QString address = QStringLiteral("/%1/%2").arg(engine_.pluginName(), name);
    const auto node = OSCAddressSpace::mainAddressSpace()->findNodeForAddress(address, true);
    auto ds = CueValueDataSource::createWithNode(node, type);
    if (!ds)
        return nullptr;
    if (wallClock_)
        ds->setWallClock(wallClock_);
    engine_.cuesDataSourcesArray().lockAddObject(ds);
    ds->setDelegate(std::static_pointer_cast<CueValueDataSourceDelegateProtocol>(engine_.shared_from_this()));
    ds->setColorMode(settings_.colorMode());
    if (!engine_.loadingPreset())
        engine_.notifier().post(CuesEngineNotifications::DataSourcesChanged);
    engine_.notifier().refreshInspector();
    return ds;
}

void CuesEditing::removeDataSource(const DataSourcePtr& ds)
{
    // The result of the removal doubles as a check: a source that is not in the list, or was
    // removed before, is left alone.
    if (!ds || !engine_.cuesDataSourcesArray().lockRemoveIdenticalPtr(ds))
        return;
    ds->prepareToBeDeleted();
    engine_.notifier().post(CuesEngineNotifications::DataSourcesChanged);
    engine_.resortAndFilterCuesArray();
}

void CuesEditing::validateCueValues()
{
    if (engine_.deleted())
        return;
    const double u = settings_.timeStep();
    QHash<QString, double> lastSeen;
    // Relies on the list being sorted by start time, since each cue is compared only with the last
    // one of the same target.
    for (const CuePtr& c : engine_.cuesArray().lockCreateArrayCopy()) {
        const QString target = c->targetName();
        if (target.isEmpty())
            continue;
        const QString key = CuesEngine::targetKey(target);
        double s = c->startTime();
        const double p = lastSeen.value(key, -1e9);
        // Compares whole steps. With u = 0.1, cues at 1.00 and 1.02 both round to step 10, so the
        // second moves to 1.12; a third at 1.12 then shares step 11 and moves to 1.22.
        if (std::round(s / u) == std::round(p / u)) {
            s += u;
            c->justSetStartTime(s);
        }
        lastSeen.insert(key, s);
    }
}

void CuesEditing::resetToDefault()
{
    if (engine_.deleted())
        return;
    const auto ds = createDataSourceOfType(CueTypes::Float, QString());
    if (ds)
        ds->setFadeCurve(1);
    const QString target = ds ? ds->cueNodeName() : QStringLiteral("Float 1");
    const double times[] = {0, 15, 30, 45, 60};
    const float values[] = {0, 0.25f, 0.5f, 0.75f, 1.0f};
    for (int i = 0; i < 5; ++i) {
        const CuePtr c = CueValue::createAtStartTime(times[i]);
        c->setTargetName(target);
        c->setType(CueTypes::Float);
        if (i > 0)
            c->setNumberValue(values[i]);
        // Added only once it is filled in: without a delegate the setters above reach no engine,
        // which would otherwise resort on a reported change.
        addCue(c);
    }
    engine_.resortAndFilterCuesArray();
}
