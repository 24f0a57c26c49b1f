/*
 * Raises the tables' flag ahead of the base class's work, so a refresh that follows an inspection
 * change finds it set. Calls that are turned away leave the flag as it was.
 */
#include "plugins/sequencing/StepSequencerInspBase.h"

void StepSequencerInspBase::setTablesNeedRefresh(bool needs)
{
    // Stored before the general refresh is asked for, so that refresh sees it. Passing false
    // withdraws no general request.
    tablesNeedRefresh_.store(needs);
    if (needs)
        setNeedsRefresh(true);
}

void StepSequencerInspBase::inspectThisObject(const std::shared_ptr<MirxObject>& object)
{
    if (!object || deleted())
        return;
    setTablesNeedRefresh(true);
    InspectorObject::inspectThisObject(object);
}

void StepSequencerInspBase::inspectThisObjectToo(const std::shared_ptr<MirxObject>& object)
{
    if (!object || deleted())
        return;
    setTablesNeedRefresh(true);
    InspectorObject::inspectThisObjectToo(object);
}

void StepSequencerInspBase::uninspectThisObject(const std::shared_ptr<MirxObject>& object)
{
    if (!object || deleted())
        return;
    setTablesNeedRefresh(true);
    InspectorObject::uninspectThisObject(object);
    // Comes after the base call, so an override can judge by what is still inspected.
    _didUninspect();
}

void StepSequencerInspBase::uninspectAll()
{
    if (deleted())
        return;
    setTablesNeedRefresh(true);
    InspectorObject::uninspectAll();
    _didUninspect();
}
