/*
 * Shows one step sequencer's controller in a panel of three tabs. A target object pairs the plugin
 * with its controller through weak pointers, and the tabs reach the controller through the first
 * inspected target on each use, so it can turn null between two calls. awakeFromNib() builds the
 * panel and the tab controllers; until then they are null. After that refresh() updates the title
 * and, when the tables are marked, redraws the current tab alone.
 */
#include "plugins/sequencing/StepSequencerControllerInsp.h"

#include "platform/foundation/MainThread.h"
#include "plugins/core/PLPluginInspLoadTemplateView.h"
#include "plugins/sequencing/StepSequencer.h"
#include "plugins/sequencing/StepSequencerCIOptionsController.h"
#include "plugins/sequencing/StepSequencerCIStepsController.h"
#include "plugins/sequencing/StepSequencerCITracksController.h"
#include "plugins/sequencing/StepSequencerTrackInsp.h"
#include "plugins/sequencing/models/StepSequencerController.h"
#include "ui/workspace/InspObjectView.h"

#include <QApplication>
#include <QTabWidget>
#include <QVBoxLayout>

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
    // The target's own flag is set even when the controller is already gone; it is atomic, so
    // inspected() can be read from another thread.
    inspected_.store(inspected);
    if (const auto c = controller())
        c->setInspected(inspected);
}

// ---------------------------------------------------------------- class level

void StepSequencerControllerInsp::classSetUp() { _sharedInstance<StepSequencerControllerInsp>(true); }

// Passes false where classSetUp() passes true, so classSetUp() has to come first; callers test the
// result for null.
std::shared_ptr<StepSequencerControllerInsp> StepSequencerControllerInsp::sharedInstance()
{
    return _sharedInstance<StepSequencerControllerInsp>(false);
}

void StepSequencerControllerInsp::inspectThisObject(const std::shared_ptr<StepSequencerControllerInspTarget>& target)
{
    // Naming the base class and casting to MirxObject sends the call to the base's method instead
    // of back into this static function.
    if (const auto insp = sharedInstance(); insp && target)
        insp->StepSequencerInspBase::inspectThisObject(std::static_pointer_cast<MirxObject>(target));
}

void StepSequencerControllerInsp::uninspectThisObject(const std::shared_ptr<StepSequencerControllerInspTarget>& target)
{
    if (const auto insp = sharedInstance(); insp && target)
        insp->StepSequencerInspBase::uninspectThisObject(std::static_pointer_cast<MirxObject>(target));
}

// ---------------------------------------------------------------- life

StepSequencerControllerInsp::StepSequencerControllerInsp() : StepSequencerInspBase(QStringLiteral("Step Sequencer Controls"))
{
    setWorkspaceInspector(true);
}

// Defined here because the header only forward-declares the tab controllers, and unique_ptr needs
// their full types to delete them.
StepSequencerControllerInsp::~StepSequencerControllerInsp()
{
    // Widgets need a living application object, so once that is gone the panel pointer is cleared
    // before prepareToBeDeleted() runs.
    if (!QCoreApplication::instance())
        setObjectView(nullptr);
    prepareToBeDeleted();
}

void StepSequencerControllerInsp::awakeFromNib()
{
    // Builds the panel once, on the main thread, and only under a QApplication, since a core
    // application cannot have widgets. In any other case it returns with the tabs still unset.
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
    // The tabs must be added in the order of the Tab enum, because tabViewElementChanged()
    // compares the current index with it.
    tabView_->addTab(tracks_->view(), QStringLiteral("Tracks"));
    tabView_->addTab(steps_->view(), QStringLiteral("Steps"));
    tabView_->addTab(options_->view(), QStringLiteral("Options"));
    // Connected after the tabs are added: adding the first one changes the current index, which
    // would otherwise trigger a refresh while the panel is half built.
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

// Null when nothing is inspected or the controller has been freed. The returned shared pointer
// keeps the controller alive while the caller works with it.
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

void StepSequencerControllerInsp::_didUninspect()
{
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
    if (tablesNeedRefresh())
        tabViewElementChanged();
    // The result is the base's alone; a redraw of the tables does not affect it.
    return changed;
}

void StepSequencerControllerInsp::tabViewElementChanged()
{
    // The mark is taken before the redraw, so one set by another thread during the redraw stays
    // for the next refresh.
    _takeTablesNeedRefresh();
    if (!tabView_)
        return;
    switch (tabView_->currentIndex()) {
    case TracksTab:
        tracks_->refresh();
        break;
    case StepsTab:
        // Nothing has to be saved when the track is let go: on return to the tracks tab, its
        // refresh() selects the viewed track and inspects it again.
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
