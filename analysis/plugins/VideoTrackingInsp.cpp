/*
 * Builds the settings panel and carries values both ways between its widgets and the inspected
 * plugin's VideoTrackingState. Row tables and two field-lookup functions, indexed by the
 * inspector's enums, tie each control to its setting. An edit copies the plugin's state, changes
 * one field and hands the whole copy back through setState. Refresh goes the other way, and must
 * show values without the sliders reporting them as edits. Controls exist once awakeFromNib has
 * run; refresh and the actions check for missing ones.
 */
#include "analysis/plugins/VideoTrackingInsp.h"

#include "analysis/plugins/VideoTracking.h"
#include "plugins/core/PLPluginInspLoadTemplateView.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/items/popup/PopUpButtonUIObject.h"
#include "ui/workspace/InspChainManager.h"
#include "ui/workspace/InspObjectView.h"
#include "ui/workspace/models/PLMenuItemRep.h"

#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>
#include <mutex>

namespace {

using Insp = VideoTrackingStateInspector;

// Row order must match the Toggle enum, because the row's index is cast to a Toggle when the box
// is used. The third row writes humanDetectFullBody, so a checked box means whole body, whatever
// its object name suggests.
const InspRow kToggles[Insp::ToggleCount] = {
    {"Minimum Latency", "minimumLatencyToggle"},
    {"Detect Persons", "humanDetectToggle"},
    {"Whole Body", "humanDetectTorsoOnlyToggle"},
    {"Person Preview Tap", "humanDetectShowPreview"},
    {"Detect Faces", "faceDetectToggle"},
    {"Face Preview Tap", "faceDetectShowPreview"},
    {"Detect Hands", "handDetectToggle"},
    {"Hand Preview Tap", "handDetectShowPreview"},
    {"Person Mask", "humanMaskToggle"},
    {"Attention Saliency", "attentionSaliencyToggle"},
    {"Objectness Saliency", "objectSaliencyToggle"},
};
// Both limits are inclusive and in the setting's own units: the slider's position is stored
// unscaled.
struct SliderRow {
    const char* title;
    const char* name;
    int min, max;
};
// These limits bound what the slider can show and enter, not what the settings may hold. Hand
// Count starts at 1, so turning hands off is left to the Detect Hands toggle.
const SliderRow kSliders[Insp::SliderCount] = {
    {"Person Stickiness", "humanDetectStickinessSlider", 0, 60},
    {"Face Stickiness", "faceDetectStickinessSlider", 0, 60},
    {"Hand Count", "handDetectHandCountSlider", 1, 8},
};
const InspRow kPopUps[Insp::PopUpCount] = {{"Hand Mode", "handChiralityPUB"}, {"Mask Quality", "humanMaskQualityPUB"}};

// The pointer leads into the state passed in, so callers use a local copy and write it back with
// setState. Refresh dereferences the result unchecked, so a new Toggle needs its case here as well
// as its table row.
bool* toggleField(VideoTrackingState& s, Insp::Toggle which)
{
    switch (which) {
    case Insp::MinimumLatency: return &s.minimumLatency;
    case Insp::HumanDetect: return &s.humanDetectEnabled;
    case Insp::HumanFullBody: return &s.humanDetectFullBody;
    case Insp::HumanPreview: return &s.humanDetectShowPreview;
    case Insp::FaceDetect: return &s.faceDetectEnabled;
    case Insp::FacePreview: return &s.faceDetectShowPreview;
    case Insp::HandDetect: return &s.handDetectEnabled;
    case Insp::HandPreview: return &s.handDetectShowPreview;
    case Insp::HumanMask: return &s.humanMaskEnabled;
    case Insp::AttentionSaliency: return &s.attentionSaliencyMaskEnabled;
    case Insp::ObjectSaliency: return &s.objectSaliencyMaskEnabled;
    default: return nullptr;
    }
}

// Follows toggleField's pattern; the three settings share one type, which lets a single action
// serve every slider.
int32_t* sliderField(VideoTrackingState& s, Insp::Slider which)
{
    switch (which) {
    case Insp::HumanStickiness: return &s.humanDetectStickiness;
    case Insp::FaceStickiness: return &s.faceDetectStickiness;
    case Insp::HandCount: return &s.handDetectMaxCount;
    default: return nullptr;
    }
}

}

VideoTrackingStateInspector::VideoTrackingStateInspector() : SharedInspector(kInspectorName) {}

VideoTrackingStateInspector::~VideoTrackingStateInspector()
{
    // Called here because this class's members are still alive; by the time the base destructor
    // runs they are gone.
    _tearDownView();
}

void VideoTrackingStateInspector::awakeFromNib()
{
    auto* view = _newView();
    if (!view)
        return;
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(8, 8, 8, 8);
    _addToggles(view, column, kToggles, toggles_, [this](int i) { toggleUsed(Toggle(i)); });
    auto* form = new QFormLayout;
    for (int i = 0; i < SliderCount; ++i) {
        auto* s = new QSlider(Qt::Horizontal, view);
        s->setObjectName(QString::fromLatin1(kSliders[i].name));
        s->setRange(kSliders[i].min, kSliders[i].max);
        s->setPageStep(1);
        // Connected after setRange on purpose: a new slider stands at 0, so the range 1 to 8 moves
        // it to 1 and emits valueChanged, which would otherwise count as an edit.
        QObject::connect(s, &QSlider::valueChanged, s, [this, i](int v) { sliderUsed(Slider(i), v); });
        form->addRow(QString::fromLatin1(kSliders[i].title), s);
        sliders_[i] = s;
    }
    handCountField_ = new QLabel(view);
    handCountField_->setObjectName(QStringLiteral("handDetectCountField"));
    form->addRow(QStringLiteral("Hands"), handCountField_);
    const QStringList menus[PopUpCount] = {{"All", "Left", "Right", "Pairs"}, {"Accurate", "Balanced", "Fast"}};
    for (int i = 0; i < PopUpCount; ++i) {
        auto* b = new PLPopUpButton(view);
        b->setObjectName(QString::fromLatin1(kPopUps[i].name));
        b->setMinimumHeight(22);
        b->setPreventClickInspect(true);
        if (!b->myObject()) {
            popUpItems_[i] = PopUpButtonUIObject::create();
            popUpItems_[i]->addView(b);
        }
        // The represented object is the item's index, so selecting a value is selecting an index.
        for (int k = 0; k < menus[i].size(); ++k)
            b->addItemWithTitle(menus[i][k], k);
        b->setAction([this, i](const std::shared_ptr<MirxObject>&, const PLUISender&) { pubUsed(PopUp(i)); });
        // The action reads widgets and calls setState, which belongs to the main thread.
        b->setTriggerOnMain(true);
        form->addRow(QString::fromLatin1(kPopUps[i].title), b);
        popUps_[i] = b;
    }
    column->addLayout(form);
    loadTemplateView_ = new PLPluginInspectorLoadTemplateView(view);
    loadTemplateView_->setClassName(QStringLiteral("VideoTracking"));
    column->addWidget(loadTemplateView_);
    view->adjustSize();
    setObjectView(view);
}

QCheckBox* VideoTrackingStateInspector::toggle(Toggle which) const
{
    return _at(toggles_, which);
}
QSlider* VideoTrackingStateInspector::slider(Slider which) const
{
    return _at(sliders_, which);
}
PLPopUpButton* VideoTrackingStateInspector::popUp(PopUp which) const
{
    return _at(popUps_, which);
}

// Null is an ordinary answer, and each caller returns early on it.
std::shared_ptr<VideoTracking> VideoTrackingStateInspector::inspectedPlugin() const
{
    return _inspectedLive<VideoTracking>();
}

// The result is the base class's alone; bringing the widgets up to date here does not turn it
// true.
bool VideoTrackingStateInspector::refresh()
{
    if (deleted())
        return false;
    const bool changed = InspectorObject::refresh();
    const auto p = inspectedPlugin();
    if (!p)
        return changed;
    _showOwnerName(p->pluginName());
    VideoTrackingState s = p->state();
    for (int i = 0; i < ToggleCount; ++i)
        if (toggles_[i])
            toggles_[i]->setChecked(*toggleField(s, Toggle(i)));
    for (int i = 0; i < SliderCount; ++i) {
        // A slider held by the user is left alone, so a refresh cannot pull the handle away in
        // mid-drag.
        if (!sliders_[i] || sliders_[i]->isSliderDown())
            continue;
        // Shown without acting; a value beyond the range stays in the settings.
        const QSignalBlocker quiet(sliders_[i].data());
        // A stored stickiness of 90 shows as 60; with signals blocked, that 60 is not written back
        // over the 90.
        sliders_[i]->setValue(*sliderField(s, Slider(i)));
    }
    // Taken from the settings, not the slider: a stored count of 12 reads "12" while the handle
    // stands at 8.
    const QString count = QString::number(s.handDetectMaxCount);
    if (handCountField_ && handCountField_->text() != count)
        handCountField_->setText(count);
    // The quality is unsigned 64-bit, so it is capped before becoming signed. A capped 1000 still
    // lies beyond the three menu items, so the check below rejects it and the menu keeps its
    // choice.
    const qint64 picks[PopUpCount] = {s.handDetectChirality, qint64(std::min<uint64_t>(s.humanMaskQuality, 1000))};
    for (int i = 0; i < PopUpCount; ++i)
        if (popUps_[i] && picks[i] >= 0 && picks[i] < popUps_[i]->menuItemCount()
            && popUps_[i]->selectedItemIndex() != picks[i])
            popUps_[i]->selectItemAtIndex(picks[i], false);
    return changed;
}

// Reads the box itself and changes one field of a fresh copy, so the other settings survive.
void VideoTrackingStateInspector::toggleUsed(Toggle which)
{
    const auto p = inspectedPlugin();
    QCheckBox* box = toggle(which);
    if (!p || !box)
        return;
    VideoTrackingState s = p->state();
    bool* f = toggleField(s, which);
    if (!f)
        return;
    *f = box->checkState() == Qt::Checked;
    p->setState(s);   // then refreshBackend
}

// NaN and infinity are dropped because converting them to an integer is undefined. The clamp is to
// the int32_t range, not the slider's: 3e9 becomes 2147483647.
void VideoTrackingStateInspector::sliderUsed(Slider which, double value)
{
    const auto p = inspectedPlugin();
    if (!p || !std::isfinite(value))
        return;
    VideoTrackingState s = p->state();
    int32_t* f = sliderField(s, which);
    if (!f)
        return;
    *f = int32_t(std::clamp(std::round(value), -2147483648.0, 2147483647.0));
    p->setState(s);
    if (which == HandCount && handCountField_)
        handCountField_->setText(QString::number(s.handDetectMaxCount));
}

// Uses the item's represented index: "Pairs" stores 3, "Fast" stores 2. A negative index is
// refused before the cast to unsigned, where -1 would become a huge quality.
void VideoTrackingStateInspector::pubUsed(PopUp which)
{
    const auto p = inspectedPlugin();
    PLPopUpButton* b = popUp(which);
    const auto item = b ? b->selectedItem() : nullptr;
    if (!p || !item)
        return;
    bool ok = false;
    const int v = item->representedObject().toInt(&ok);
    if (!ok || v < 0)
        return;
    VideoTrackingState s = p->state();
    if (which == HandChirality)
        s.handDetectChirality = v;
    else if (which == MaskQuality)
        s.humanMaskQuality = uint64_t(v);
    else
        return;
    p->setState(s);
}
