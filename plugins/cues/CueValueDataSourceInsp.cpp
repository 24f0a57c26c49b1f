/*
 * Builds the two-tab panel for an inspected data source and keeps its visible tab up to date. The
 * static functions pass a data source to the shared inspector as the generic object type that the
 * base class works with. Each inspect or uninspect first raises an atomic flag and then lets the
 * base class change its list; refresh() sees the flag and reloads the tab that is showing. The
 * panel and both tab controllers come into being together in awakeFromNib(), and until then the
 * tab code has nothing to act on.
 */
#include "plugins/cues/CueValueDataSourceInsp.h"

#include "app/services/TheApplication.h"
#include "control/routing/DMXSender.h"
#include "control/routing/MIDISender.h"
#include "control/routing/OSCSender.h"
#include "control/routing/panels/DataProviderSenderController.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLLog.h"
#include "plugins/cues/CVDSInspValsController.h"
#include "plugins/cues/CuesSharedInsp.h"
#include "plugins/cues/models/CueValueDataSource.h"
#include "ui/controls/PLNSTabView.h"
#include "ui/workspace/InspObjectView.h"

#include <QApplication>
#include <QVBoxLayout>


namespace {
// A null data source gives null without a log line; only a non-null one that is not a MirxObject
// is reported. Callers need just one null test for both cases.
std::shared_ptr<MirxObject> asObject(const std::shared_ptr<CueValueDataSource>& ds)
{
    auto object = std::dynamic_pointer_cast<MirxObject>(ds);
    if (ds && !object)
        PLLog("\t\terr: %s, data source is not inspectable", "-[CueValueDataSource inspectThisObject:]");
    return object;
}
} // namespace

CueValueDataSourceInspector::CueValueDataSourceInspector() : InspectorObject(QStringLiteral("Cue Data Source Inspector"))
{
    setWorkspaceInspector(true);
}

CueValueDataSourceInspector::~CueValueDataSourceInspector()
{
    // Widgets cannot be used once the application object is gone, so the view is cleared before
    // prepareToBeDeleted() runs.
    if (!QCoreApplication::instance())
        setObjectView(nullptr);
    prepareToBeDeleted();
}

std::shared_ptr<CueValueDataSourceInspector> CueValueDataSourceInspector::sharedInstance()
{
    return CuesSharedInsp<CueValueDataSourceInspector>::instance();
}

void CueValueDataSourceInspector::inspectDataSource(const std::shared_ptr<CueValueDataSource>& ds)
{
    const auto object = asObject(ds);
    if (!object)
        return;
    TheApplication::uninspectLowLevelUIItems();
    TheApplication::uninspectNumFXChains();
    if (const auto insp = sharedInstance())
        insp->inspectThisObject(object);
}

void CueValueDataSourceInspector::uninspectDataSource(const std::shared_ptr<CueValueDataSource>& ds)
{
    const auto object = asObject(ds);
    if (!object)
        return;
    if (const auto insp = CuesSharedInsp<CueValueDataSourceInspector>::instance(false))
        insp->uninspectThisObject(object);
}

void CueValueDataSourceInspector::uninspectAllDataSources()
{
    if (const auto insp = CuesSharedInsp<CueValueDataSourceInspector>::instance(false))
        insp->uninspectAll();
}

void CueValueDataSourceInspector::awakeFromNib()
{
    // Builds at most once. Off the main thread, or under a plain QCoreApplication without widgets,
    // no panel is made, tabView_ stays null and tabViewElementChanged() returns early.
    if (objectView() || !isMainThread() || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    auto* panel = new InspObjectView;
    panel->setInspector(this);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(4, 20, 4, 4);
    tabView_ = new PLNSTabView(panel);
    tabView_->setObjectName(QStringLiteral("tabView"));
    valsController_ = std::make_unique<CVDSInspectorValsController>(*this);
    senderController_ = std::make_unique<DataProviderSenderController>(*this);
    tabView_->addTabViewItem(valsController_->page(), QStringLiteral("Values"), QStringLiteral("vals"));
    tabView_->addTabViewItem(senderController_->page(), QStringLiteral("Send"), QStringLiteral("send"));
    tabView_->setPreventClickInspect(true);
    // The action holds the inspector weakly, so the tab view inside the panel does not keep its
    // own inspector alive. If the lock fails, the cast of a null pointer stays null and the click
    // is ignored.
    std::weak_ptr<InspectorObject> weak = sharedInspector();
    tabView_->setAction([weak](PLNSTabView*) {
        if (const auto self = std::static_pointer_cast<CueValueDataSourceInspector>(weak.lock()))
            self->tabViewElementChanged();
    });
    layout->addWidget(tabView_);
    panel->resize(320, 300);
    setObjectView(panel);
}

std::shared_ptr<CueValueDataSource> CueValueDataSourceInspector::firstDataSource() const
{
    return std::dynamic_pointer_cast<CueValueDataSource>(firstInspectedObject());
}

bool CueValueDataSourceInspector::refresh()
{
    if (deleted())
        return false;
    const bool answer = InspectorObject::refresh();
    const auto objects = inspectedObjects();
    // The title is set only for exactly one inspected object that is a data source; with none or
    // several, the header keeps the title it had.
    if (objects.size() == 1)
        if (const auto ds = std::dynamic_pointer_cast<CueValueDataSource>(objects.constFirst()); ds && objectView())
            objectView()->setRightJustifiedTitle(ds->cueNodeName());
    // Never cleared: every refresh reloads the current tab.
    if (tablesNeedRefresh_.load())
        tabViewElementChanged();
    return answer;
}

void CueValueDataSourceInspector::tabViewElementChanged()
{
    if (!firstDataSource() || !tabView_)
        return;
    // Only the selected tab is reloaded. The other one catches up when it is chosen, because the
    // tab view's action ends here too.
    switch (tabView_->indexOfSelectedTabViewItem()) {
    case 0:
        if (valsController_)
            valsController_->refresh();
        break;
    case 1:
        if (senderController_) {
            // The order counts: the rows are reloaded first, then the latent selection is popped,
            // and the push to the inspector comes last so that it works from the new rows.
            senderController_->refresh();
            senderController_->popLatentTableSelectionIndex();
            senderController_->pushTableSelectionToInspector();
        }
        break;
    default: break;
    }
}

// The flag is stored before the refresh is asked for, so a refresh that starts at once on another
// thread already sees it. Passing false lowers the flag but does not withdraw a refresh already
// requested.
void CueValueDataSourceInspector::setTablesNeedRefresh(bool needs)
{
    tablesNeedRefresh_.store(needs);
    if (needs)
        setNeedsRefresh(true);
}

void CueValueDataSourceInspector::inspectThisObject(const std::shared_ptr<MirxObject>& object)
{
    if (!object || deleted())
        return;
    setTablesNeedRefresh(true);
    InspectorObject::inspectThisObject(object);
}

void CueValueDataSourceInspector::inspectThisObjectToo(const std::shared_ptr<MirxObject>& object)
{
    if (!object || deleted())
        return;
    setTablesNeedRefresh(true);
    InspectorObject::inspectThisObject(object);   // one data source at a time
}

// The MIDI, OSC and DMX inspections end for all senders, whichever data source leaves, since tab 1
// may have put one of its senders there.
void CueValueDataSourceInspector::uninspectThisObject(const std::shared_ptr<MirxObject>& object)
{
    if (!object || deleted())
        return;
    setTablesNeedRefresh(true);
    InspectorObject::uninspectThisObject(object);
    MIDISender::uninspectAll();
    OSCSender::uninspectAll();
    DMXSender::uninspectAll();
}

void CueValueDataSourceInspector::uninspectAll()
{
    if (deleted())
        return;
    setTablesNeedRefresh(true);
    InspectorObject::uninspectAll();
    MIDISender::uninspectAll();
    OSCSender::uninspectAll();
    DMXSender::uninspectAll();
}
