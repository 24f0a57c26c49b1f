/*
 * Runs the inspector panel for a step-sequencer track, from its shared instance to its two tabs
 * and check box. inspectTrack() wraps the track in a target and hands that to the shared instance,
 * and the track is told through the target whether it is inspected. Notifications only mark the
 * tables; the reload happens in refresh() or on a change of tab. classSetUp() has to run first,
 * since until then sharedInstance() is null and the static calls do nothing.
 */
#include "plugins/sequencing/StepSequencerTrackInsp.h"

#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "plugins/sequencing/StepSequencerTIColReceiversController.h"
#include "plugins/sequencing/models/StepSequencerNotifications.h"
#include "plugins/sequencing/models/StepSequencerTrack.h"
#include "ui/workspace/InspObjectView.h"

#include <QApplication>
#include <QCheckBox>
#include <QTableWidget>
#include <QTabWidget>
#include <QVBoxLayout>

std::shared_ptr<InspectorPaneProtocol> StepSequencerTrackInspTarget::inspectorInstance() const
{
    return StepSequencerTrackInsp::sharedInstance();
}

void StepSequencerTrackInspTarget::setInspected(bool inspected)
{
    // The target keeps its own flag even when its track is gone and there is nobody to tell.
    inspected_.store(inspected);
    if (const auto t = track())
        t->setInspected(inspected);
}

// ---------------------------------------------------------------- class level

void StepSequencerTrackInsp::classSetUp() { _sharedInstance<StepSequencerTrackInsp>(true); }

std::shared_ptr<StepSequencerTrackInsp> StepSequencerTrackInsp::sharedInstance()
{
    return _sharedInstance<StepSequencerTrackInsp>(false);
}

void StepSequencerTrackInsp::inspectTrack(const std::shared_ptr<StepSequencerTrack>& track)
{
    const auto insp = sharedInstance();
    if (!insp || !track)
        return;
    // Compares tracks, not targets, because each call would make a new target. Asking again for
    // the track already shown therefore leaves the tables alone.
    if (const auto now = insp->track(); now == track)
        return;
    const auto target = std::make_shared<StepSequencerTrackInspTarget>(track);
    insp->inspectThisObject(target);
    insp->current_ = target;
}

void StepSequencerTrackInsp::uninspectAllTracks()
{
    if (const auto insp = sharedInstance())
        insp->uninspectAll();
}

// ---------------------------------------------------------------- life

StepSequencerTrackInsp::StepSequencerTrackInsp() : StepSequencerInspBase(QStringLiteral("Step Sequencer Track"))
{
    setWorkspaceInspector(true);
}

StepSequencerTrackInsp::~StepSequencerTrackInsp()
{
    // Widgets cannot be used once the application object is gone, so in that case the panel is
    // dropped before the rest of the teardown.
    if (!QCoreApplication::instance())
        setObjectView(nullptr);
    prepareToBeDeleted();
}

void StepSequencerTrackInsp::awakeFromNib()
{
    // Builds the panel once, and only on the main thread of a program with a QApplication.
    // Otherwise the inspector exists without widgets, which is why other methods test them for
    // null.
    if (objectView() || !isMainThread() || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    auto* panel = new InspObjectView;
    panel->setInspector(this);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(4, 20, 4, 4);
    tabView_ = new QTabWidget(panel);
    tabView_->setObjectName(QStringLiteral("tabView"));
    steps_ = std::make_unique<StepSequencerTIColReceiversController>(this, tabView_);
    tabView_->addTab(steps_->view(), QStringLiteral("Step Receivers"));
    valuesTable_ = new QTableWidget(0, 1, tabView_);
    valuesTable_->setObjectName(QStringLiteral("valuesTable"));
    tabView_->addTab(valuesTable_, QStringLiteral("Values"));
    // Connected after the tabs are added, because adding the first one changes the current tab and
    // would start a refresh in the middle of building.
    QObject::connect(tabView_.data(), &QTabWidget::currentChanged, panel, [this](int) { tabViewElementChanged(); });
    column->addWidget(tabView_, 1);
    publishNormalized_ = new QCheckBox(QStringLiteral("Publish normalized values"), panel);
    publishNormalized_->setObjectName(QStringLiteral("publishNormalizedButton"));
    // Uses clicked, which setChecked() does not emit, so refresh() can set the box without writing
    // back to the track.
    QObject::connect(publishNormalized_.data(), &QCheckBox::clicked, panel, [this] { publishNormalizedButtonUsed(); });
    column->addWidget(publishNormalized_);
    panel->resize(320, 320);
    setObjectView(panel);
    // The track asks for its tables when it becomes inspected or its receivers change.
    refreshToken_ = PLObserverToken(NotificationCenter::defaultCenter().addMainThreadObserver(
        StepSequencerNotifications::TrackTablesNeedRefresh, nullptr, [this](const PLNotification&) {
            // The handler does not look at which track posted, so a notice from another track
            // costs at most an extra reload.
            if (!deleted())
                setTablesNeedRefresh(true);
        }));
}

// ---------------------------------------------------------------- inspection

std::shared_ptr<StepSequencerTrack> StepSequencerTrackInsp::track() const
{
    // Null when nothing is inspected, when the first object is not a track target, or when the
    // target's track is gone.
    const auto t = std::dynamic_pointer_cast<StepSequencerTrackInspTarget>(firstInspectedObject());
    return t ? t->track() : nullptr;
}

void StepSequencerTrackInsp::_objectInspectedChanged(const std::shared_ptr<MirxObject>& object, bool inspected)
{
    if (const auto t = std::dynamic_pointer_cast<StepSequencerTrackInspTarget>(object))
        t->setInspected(inspected);
}

void StepSequencerTrackInsp::_didUninspect()
{
    // If another track is still inspected after one is removed, current_ is kept.
    if (!track())
        current_.reset();
}

bool StepSequencerTrackInsp::refresh()
{
    if (deleted())
        return false;
    const bool changed = InspectorObject::refresh();
    const auto t = track();
    if (t && objectView())
        objectView()->setRightJustifiedTitle(QStringLiteral("(%1)").arg(t->nodeName()));
    // Only tested here; tabViewElementChanged() lowers the flag. The check box is brought up to
    // date along with the tables, and not on other refreshes.
    if (tablesNeedRefresh()) {
        tabViewElementChanged();
        if (t && publishNormalized_)
            publishNormalized_->setChecked(t->publishNormalizedValues());
    }
    return changed;
}

void StepSequencerTrackInsp::tabViewElementChanged()
{
    // Lowered before the reload, so a request from another thread that arrives while the table
    // fills is kept for the next refresh.
    _takeTablesNeedRefresh();
    // Index 0 is the receivers' tab, by the order of the addTab() calls in awakeFromNib().
    if (tabView_ && tabView_->currentIndex() == 0)
        steps_->refresh();
}

void StepSequencerTrackInsp::publishNormalizedButtonUsed()
{
    // By the time clicked arrives the box already has its new state, so that state is written as
    // it stands.
    if (const auto t = track(); t && publishNormalized_)
        t->setPublishNormalizedValues(publishNormalized_->isChecked());
}
