/*
 * Passes inspection calls for media pages on to the inspector registered under one fixed name. The
 * inspector is looked up afresh on every call and not kept here, so a change of registration takes
 * effect at the next call.
 */
#include "media/library/PLMediaPageInspFeed.h"

#include "app/services/ApplicationSeams.h"
#include "ui/workspace/models/InspSeams.h"

namespace {
std::shared_ptr<InspectorPaneProtocol> pageInspector()
{
    return InspectionSeams::inspectorNamed(QStringLiteral("MediaPageInspector")).value_or(nullptr);
}
} // namespace

void PLMediaPageInspFeed::inspectThisObject(const PLFilePtr& page)
{
    // Runs before the page and the inspector are checked, so a null page still ends the inspection
    // of media nodes.
    ApplicationSeams::uninspectAll.runEach({QStringLiteral("PLFile")});
    if (const auto inspector = pageInspector(); inspector && page)
        inspector->inspectThisObject(page);
}

void PLMediaPageInspFeed::inspectThisObjectToo(const PLFilePtr& page)
{
    ApplicationSeams::uninspectAll.runEach({QStringLiteral("PLFile")});
    if (const auto inspector = pageInspector(); inspector && page)
        inspector->inspectThisObjectToo(page);
}

void PLMediaPageInspFeed::uninspectThisObject(const PLFilePtr& page)
{
    if (const auto inspector = pageInspector(); inspector && page)
        inspector->uninspectThisObject(page);
}

void PLMediaPageInspFeed::uninspectAll()
{
    if (const auto inspector = pageInspector())
        inspector->uninspectAll();
}
