#include "plugins/sequencing/StepSequencerControllerInsp.h"

#include "platform/foundation/MainThread.h"
#include "plugins/core/PLPluginInspLoadTemplateView.h"
#include "plugins/sequencing/StepSequencer.h"
#include "plugins/sequencing/StepSequencerCIOptionsController.h"
#include "plugins/sequencing/StepSequencerCIStepsController.h"
#include "plugins/sequencing/StepSequencerCITracksController.h"
#include "plugins/sequencing/StepSequencerTrackInsp.h"
#include "plugins/sequencing/models/StepSequencerController.h"
#include "ui/workspace/InspChainManager.h"
#include "ui/workspace/InspObjectView.h"

#include <QApplication>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
// Lives for the process: controllers may outlive main().
std::shared_ptr<StepSequencerControllerInsp>& shared()
{
    static auto* inspector = new std::shared_ptr<StepSequencerControllerInsp>();
    return *inspector;
}
std::mutex& sharedLock()
{
    static auto* m = new std::mutex;
    return *m;
}
} // namespace

// ---------------------------------------------------------------- the inspected object

StepSequencerControllerInspTarget::StepSequencerControllerInspTarget(const std::weak_ptr<StepSequencer>& plugin,
                                                                     const std::weak_ptr<StepSequencerController>& controller)
    : plugin_(plugin), controller_(controller)
{
}

std::shared_ptr<InspectorPaneProtocol> StepSequencerControllerInspTarget::inspectorInstance() const
{
    return StepSequencerControllerInsp::sharedInstance();
}

void StepSequencerControllerInspTarget::setInspected(bool inspected)
{
    inspected_.store(inspected);
    if (const auto c = controller())
        c->setInspected(inspected);
}

// ---------------------------------------------------------------- class level

void StepSequencerControllerInsp::classSetUp()
{
    std::shared_ptr<StepSequencerControllerInsp> made;
    {
        std::lock_guard lock(sharedLock());
        if (shared())
            return;
        shared() = std::make_shared<StepSequencerControllerInsp>();
        made = shared();
    }
    made->awakeFromNib();
    InspectorChainManager::registerInspectorObject(made);
}

std::shared_ptr<StepSequencerControllerInsp> StepSequencerControllerInsp::sharedInstance()
{
    std::lock_guard lock(sharedLock());
    return shared();
}

void StepSequencerControllerInsp::inspectThisObject(const std::shared_ptr<StepSequencerControllerInspTarget>& target)
{
    if (const auto insp = sharedInstance(); insp && target)
        insp->inspectThisObject(std::static_pointer_cast<MirxObject>(target));
}

void StepSequencerControllerInsp::uninspectThisObject(const std::shared_ptr<StepSequencerControllerInspTarget>& target)
{
    if (const auto insp = sharedInstance(); insp && target)
        insp->uninspectThisObject(std::static_pointer_cast<MirxObject>(target));
}

// ---------------------------------------------------------------- life

StepSequencerControllerInsp::StepSequencerControllerInsp() : InspectorObject(QStringLiteral("Step Sequencer Controls"))
{
    setWorkspaceInspector(true);
}

StepSequencerControllerInsp::~StepSequencerControllerInsp()
{
    if (!QCoreApplication::instance())
        setObjectView(nullptr);
    prepareToBeDeleted();
}

void StepSequencerControllerInsp::awakeFromNib()
{
    if (objectView() || !isMainThread() || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    auto* panel = new InspObjectView;
    panel->setInspector(this);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(4, 20, 4, 4);
    tabView_ = new QTabWidget(panel);
    tabView_->setObjectName(QStringLiteral("tabView"));
    tracks_ = std::make_unique<StepSequencerCITracksController>(this, tabView_);
    steps_ = std::make_unique<StepSequencerCIStepsController>(this, tabView_);
    options_ = std::make_unique<StepSequencerCIOptionsController>(this, tabView_);
    tabView_->addTab(tracks_->view(), QStringLiteral("Tracks"));
    tabView_->addTab(steps_->view(), QStringLiteral("Steps"));
    tabView_->addTab(options_->view(), QStringLiteral("Options"));
    QObject::connect(tabView_.data(), &QTabWidget::currentChanged, panel, [this](int) { tabViewElementChanged(); });
    column->addWidget(tabView_, 1);
    auto* templateView = new PLPluginInspectorLoadTemplateView(panel);
    templateView->setClassName(QStringLiteral("StepSequencer"));
    loadTemplateView_ = templateView;
    column->addWidget(templateView);
    panel->resize(340, 380);
    setObjectView(panel);
}

// ---------------------------------------------------------------- inspection

std::shared_ptr<StepSequencerControllerInspTarget> StepSequencerControllerInsp::target() const
{
    return std::dynamic_pointer_cast<StepSequencerControllerInspTarget>(firstInspectedObject());
}

std::shared_ptr<StepSequencerController> StepSequencerControllerInsp::controller() const
{
    const auto t = target();
    return t ? t->controller() : nullptr;
}

void StepSequencerControllerInsp::_objectInspectedChanged(const std::shared_ptr<MirxObject>& object, bool inspected)
{
    if (const auto t = std::dynamic_pointer_cast<StepSequencerControllerInspTarget>(object))
        t->setInspected(inspected);
}

void StepSequencerControllerInsp::setTablesNeedRefresh(bool needs)
{
    tablesNeedRefresh_.store(needs);
    if (needs)
        setNeedsRefresh(true);
}

void StepSequencerControllerInsp::inspectThisObject(const std::shared_ptr<MirxObject>& object)
{
    if (!object || deleted())
        return;
    setTablesNeedRefresh(true);
    InspectorObject::inspectThisObject(object);
}

void StepSequencerControllerInsp::inspectThisObjectToo(const std::shared_ptr<MirxObject>& object)
{
    if (!object || deleted())
        return;
    setTablesNeedRefresh(true);
    InspectorObject::inspectThisObjectToo(object);
}

void StepSequencerControllerInsp::uninspectThisObject(const std::shared_ptr<MirxObject>& object)
{
    if (!object || deleted())
        return;
    setTablesNeedRefresh(true);
    InspectorObject::uninspectThisObject(object);
    StepSequencerTrackInsp::uninspectAllTracks();
}

void StepSequencerControllerInsp::uninspectAll()
{
    if (deleted())
        return;
    setTablesNeedRefresh(true);
    InspectorObject::uninspectAll();
    StepSequencerTrackInsp::uninspectAllTracks();
}

bool StepSequencerControllerInsp::refresh()
{
    if (deleted())
        return false;
    const bool changed = InspectorObject::refresh();
    const auto t = target();
    const auto plugin = t ? t->plugin() : nullptr;
    if (plugin && objectView())
        objectView()->setRightJustifiedTitle(QStringLiteral("(%1)").arg(plugin->pluginName()));
    if (tablesNeedRefresh_.load())
        tabViewElementChanged();
    return changed;
}

void StepSequencerControllerInsp::tabViewElementChanged()
{
    tablesNeedRefresh_.store(false);
    if (!tabView_)
        return;
    switch (tabView_->currentIndex()) {
    case TracksTab:
        tracks_->refresh();
        break;
    case StepsTab:
        StepSequencerTrackInsp::uninspectAllTracks();
        steps_->refresh();
        break;
    case OptionsTab:
        StepSequencerTrackInsp::uninspectAllTracks();
        options_->refresh();
        break;
    default:
        break;
    }
}
