/*
 * Gives the options host its default behaviour and links the options object to a shared inspector
 * pane. The host functions fetch the engine or the navigation anew on each call and do nothing
 * when it is absent; edits go through a CueListEditing made for that one call, and CSV work goes
 * to CueListCSV. The options object holds its host weakly, so it does not keep the host alive. Its
 * static functions forward to the one shared inspector, and setInspectedAndInspect turns a change
 * of its flag into one of those calls.
 */
#include "plugins/cues/CuesPluginOptions.h"

#include "control/routing/FloatNodeReceiver.h"
#include "control/routing/StringNodeReceiver.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLRunAlertPanel.h"
#include "plugins/cues/CueValueDataSourceInsp.h"
#include "plugins/cues/CuesPluginOptionsInsp.h"
#include "plugins/cues/CuesSharedInsp.h"
#include "plugins/cues/models/CueListCSV.h"
#include "plugins/cues/models/CueListEditing.h"
#include "plugins/cues/models/CueListNavigation.h"
#include "plugins/cues/models/CuesEngine.h"



// ---- the host's defaults

CuesOptionsHost::~CuesOptionsHost() = default;

// The old selection is cleared even when no source is found, so the inspector does not go on
// showing a source that is no longer selected.
void CuesOptionsHost::inspectCueValueDataSourceAtIndex(qsizetype index)
{
    const auto e = cuesEngine();
    const auto ds = e ? e->cuesDataSourcesArray().lockObjectAtIndex(index) : nullptr;
    CueValueDataSourceInspector::uninspectAllDataSources();
    if (ds)
        CueValueDataSourceInspector::inspectDataSource(ds);
}

// The row order is fixed here, and inspectNavReceiverAtIndex repeats its range 0 to 2; a new row
// needs both changed.
std::shared_ptr<PLNodeReceiver> CuesOptionsHost::navReceiverAtIndex(int row) const
{
    const auto nav = cuesNavigation();
    if (!nav)
        return nullptr;
    switch (row) {
    case 0: return nav->setByFloatReceiver();
    case 1: return nav->setByIndexReceiver();
    case 2: return nav->setByNameReceiver();
    default: return nullptr;
    }
}

// Both receiver kinds are cleared first because the rows share one selection: moving from a float
// receiver to a string one would otherwise leave the float one inspected.
void CuesOptionsHost::inspectNavReceiverAtIndex(qsizetype index)
{
    FloatNodeReceiver::uninspectAll();
    StringNodeReceiver::uninspectAll();
    // Tested before the narrowing to int: with a 64-bit index, 4294967296 would otherwise wrap to
    // 0 and pick the first row.
    if (index < 0 || index > 2)
        return;
    const auto receiver = navReceiverAtIndex(int(index));
    if (const auto f = std::dynamic_pointer_cast<FloatNodeReceiver>(receiver))
        FloatNodeReceiver::inspectThisObject(f);
    else if (const auto s = std::dynamic_pointer_cast<StringNodeReceiver>(receiver))
        StringNodeReceiver::inspectThisObject(s);
}

void CuesOptionsHost::deleteDataSource(const std::shared_ptr<CueValueDataSource>& ds, bool andDeleteAssociatedCues)
{
    if (const auto e = cuesEngine(); e && ds)
        CueListEditing(e).deleteDataSource(ds, andDeleteAssociatedCues);
}

void CuesOptionsHost::moveCueDataSource(qsizetype from, qsizetype to)
{
    if (const auto e = cuesEngine())
        CueListEditing(e).moveCueDataSourceFromIndex(from, to);
}

void CuesOptionsHost::cueValueDataSourceNameChanged(const std::shared_ptr<CueValueDataSource>& ds, const QString& oldName)
{
    if (const auto e = cuesEngine(); e && ds)
        e->cueValueDataSourceNameChanged(ds.get(), oldName);
}

// Reading and replacing are separate steps: the file is read into an import first, and applyImport
// runs only after the question is answered.
void CuesOptionsHost::importCuesFromTextFileAtPath(const QString& path)
{
    const auto e = cuesEngine();
    if (!e)
        return;
    PLError error;
    const auto import = CueListCSV::importCuesFromTextFileAtPath(*e, path, &error);
    // The alert shows the error's own description if it has one, else the general "no cues"
    // message.
    if (!import) {
        PLRunAlertPanel(CueListCSV::errorAlertTitle(),
                        error.userInfo.value(QStringLiteral("NSLocalizedDescription"), CueListCSV::noCuesMessage()).toString());
        return;
    }
    // Only the result 1000 applies the import; any other answer hands it to cancelImport.
    if (PLRunAlertPanel(CueListCSV::confirmTitle(), CueListCSV::confirmMessage(*import), CueListCSV::continueButton(),
                        CueListCSV::cancelButton()) == 1000)
        CueListCSV::applyImport(*e, *import);
    else
        CueListCSV::cancelImport(*import);
}

// Without an engine the result is false, the same as for a failed write.
bool CuesOptionsHost::writeCuesToTextFileAtPath(const QString& path)
{
    const auto e = cuesEngine();
    return e && CueListCSV::writeCuesToTextFileAtPath(*e, path);
}

// ---- the options object

CuesPluginOptions::CuesPluginOptions(std::weak_ptr<CuesOptionsHost> plugin) : plugin_(std::move(plugin)) {}

std::shared_ptr<CuesPluginOptionsInspector> CuesPluginOptions::optionsInspector()
{
    return CuesSharedInsp<CuesPluginOptionsInspector>::instance();
}

std::shared_ptr<InspectorPaneProtocol> CuesPluginOptions::inspectorInstance() const
{
    return optionsInspector();
}

void CuesPluginOptions::inspectThisObject(const std::shared_ptr<CuesPluginOptions>& object)
{
    if (const auto insp = object ? optionsInspector() : nullptr)
        insp->inspectThisObject(object);
}

void CuesPluginOptions::inspectThisObjectToo(const std::shared_ptr<CuesPluginOptions>& object)
{
    if (const auto insp = object ? optionsInspector() : nullptr)
        insp->inspectThisObjectToo(object);
}

// Unlike the inspecting calls, this passes false to instance() and accepts null, which means there
// is nothing to uninspect.
void CuesPluginOptions::uninspectThisObject(const std::shared_ptr<CuesPluginOptions>& object)
{
    if (const auto insp = object ? CuesSharedInsp<CuesPluginOptionsInspector>::instance(false) : nullptr)
        insp->uninspectThisObject(object);
}

void CuesPluginOptions::uninspectAll()
{
    if (const auto insp = CuesSharedInsp<CuesPluginOptionsInspector>::instance(false))
        insp->uninspectAll();
}

// Null when there is no inspector, when it has no first object, or when that object is of another
// type.
std::shared_ptr<CuesPluginOptions> CuesPluginOptions::firstInspectedObject()
{
    const auto insp = CuesSharedInsp<CuesPluginOptionsInspector>::instance(false);
    return insp ? std::dynamic_pointer_cast<CuesPluginOptions>(insp->firstInspectedObject()) : nullptr;
}

void CuesPluginOptions::setInspectedAndInspect(bool inspected)
{
    // The atomic exchange lets only the call that flips the flag go on: a second true in a row
    // finds true already stored and returns, even if two threads race.
    if (inspected_.exchange(inspected) == inspected)
        return;
    // shared_from_this() needs a shared_ptr to own this object already, so this must not be
    // reached from a constructor or destructor.
    if (inspected)
        inspectThisObject(shared_from_this());
    else
        uninspectThisObject(shared_from_this());
}
