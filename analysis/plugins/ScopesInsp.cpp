/*
 * Builds the panel for a Scopes plugin's settings and carries values both ways between its
 * controls and the plugin's ScopesState. awakeFromNib lays out the controls from the static tables
 * below, whose row order must match the enums that index them. refresh copies the plugin's state
 * into the controls. The toggle, field, pop-up and slider actions go the other way: each takes a
 * copy of the state, changes the part its control stands for and hands the whole copy back through
 * setScopesState. The inspected plugin is looked up afresh each time and may be absent, in which
 * case an action does nothing.
 */
#include "analysis/plugins/ScopesInsp.h"

#include "analysis/plugins/Scopes.h"
#include "plugins/core/PLPluginInspLoadTemplateView.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/items/popup/PopUpButtonUIObject.h"
#include "ui/workspace/InspChainManager.h"
#include "ui/workspace/InspObjectView.h"
#include "ui/workspace/models/PLMenuItemRep.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontMetricsF>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>
#include <mutex>

namespace {

// Rows follow the Toggle enum, because awakeFromNib turns a row's index into a Toggle: row 6,
// "Colorize", arrives in toggleUsed as Toggle(6). The doubled ampersand is how Qt shows one
// literal ampersand in a check box label.
const InspRow kToggles[ScopesStateInspector::ToggleCount] = {
    {"Waveform / Parade", "enableParadeScope"},  {"Point Scope", "enablePointScope"},
    {"Vectorscope", "enableVectorScope"},        {"Video Preview", "enableVideoPreview"},
    {"All Scopes View && Tap", "enableAllScopes"}, {"Publish to Taps", "publishToTaps"},
    {"Colorize", "colorize"},                    {"Graticules in Preview", "showGraticuleInPrev"},
    {"Graticules in Taps", "showGraticuleInTaps"},
};
const InspRow kFields[ScopesStateInspector::FieldCount] = {
    {"Scope Width", "scopeRenderWidthField"},
    {"Scope Height", "scopeRenderHeightField"},
    {"All Scopes Width", "allScopesRenderWidthField"},
    {"All Scopes Height", "allScopesRenderHeightField"},
};
const InspRow kModes[ScopesStateInspector::ModeCount] = {
    {"Waveform Mode", "paradeScopeMode"}, {"Point Mode", "pointScopeMode"}, {"Vector Mode", "vectorScopeMode"}};
// Ranges in the value's own units.
struct SliderRow {
    const char* title;
    const char* name;
    double min, max;
};
// Rows follow the Slider enum. The limits become whole slider steps, so a point size of 1.0 to
// 32.0 is a slider from 100 to 3200.
const SliderRow kSliders[ScopesStateInspector::SliderCount] = {
    {"Waveform Gain", "paradeScopeGain", 0.0, 4.0},
    {"Point Size", "pointScopePointSize", 1.0, 32.0},
    {"Point Gain", "pointScopeGain", 0.0, 1.0},
    {"Vector Gain", "vectorScopeGain", 0.0, 1.0},
};

// Rounds instead of truncating, since 0.29 * 100 is slightly below 29 in binary and would
// otherwise show as 28. sliderUsed divides by the same constant to get back.
int sliderSteps(double v)
{
    return int(std::lround(v * ScopesStateInspector::kSliderSteps));
}

}

ScopesStateInspector::ScopesStateInspector() : SharedInspector(kInspectorName) {}

ScopesStateInspector::~ScopesStateInspector()
{
    _tearDownView();
}

// Without a view nothing is built and the control pointers stay null, which is why refresh and the
// actions test each control before using it.
void ScopesStateInspector::awakeFromNib()
{
    auto* view = _newView();
    if (!view)
        return;
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(8, 8, 8, 8);
    _addToggles(view, column, kToggles, toggles_, [this](int i) { toggleUsed(Toggle(i)); });
    auto* form = new QFormLayout;
    for (int i = 0; i < FieldCount; ++i) {
        auto* f = new QLineEdit(view);
        f->setObjectName(QString::fromLatin1(kFields[i].name));
        // Room for a five-digit size and the field's margins: a narrow inspector squeezes the
        // label column's neighbours first.
        f->setMinimumWidth(int(std::ceil(QFontMetricsF(f->font()).horizontalAdvance(QStringLiteral("00000")))) + 16);
        // The field is also the connection's context, so the lambda goes with the field. The index
        // is captured by value, as the loop variable is gone by the time it runs.
        QObject::connect(f, &QLineEdit::editingFinished, f, [this, i] { textFieldUsed(Field(i)); });
        form->addRow(QString::fromLatin1(kFields[i].title), f);
        fields_[i] = f;
    }
    // The position of a title is the number stored in the state: "Parade" is item 1, so choosing
    // it sets drawLayout to 1. Reordering titles changes what stored settings mean.
    const QStringList menus[ModeCount] = {{"Waveform", "Parade"}, {"YCbCr", "HSV"}, {"YCbCr", "HSV"}};
    for (int i = 0; i < ModeCount; ++i) {
        auto* b = new PLPopUpButton(view);
        b->setObjectName(QString::fromLatin1(kModes[i].name));
        b->setMinimumHeight(22);
        b->setPreventClickInspect(true);
        if (!b->myObject()) {
            popUpItems_[i] = PopUpButtonUIObject::create();
            popUpItems_[i]->addView(b);
        }
        // The represented object is the item's index, so selecting a value is selecting an index.
        for (int k = 0; k < menus[i].size(); ++k)
            b->addItemWithTitle(menus[i][k], k);
        b->setAction([this, i](const std::shared_ptr<MirxObject>&, const PLUISender&) { pubUsed(Mode(i)); });
        b->setTriggerOnMain(true);
        form->addRow(QString::fromLatin1(kModes[i].title), b);
        modes_[i] = b;
    }
    for (int i = 0; i < SliderCount; ++i) {
        auto* s = new QSlider(Qt::Horizontal, view);
        s->setObjectName(QString::fromLatin1(kSliders[i].name));
        // The range is set before valueChanged is connected. A new QSlider stands at 0, so a
        // minimum of 100 moves it at once, and with the connection already made that move would
        // count as an edit.
        s->setRange(sliderSteps(kSliders[i].min), sliderSteps(kSliders[i].max));
        QObject::connect(s, &QSlider::valueChanged, s, [this, i] { sliderUsed(Slider(i)); });
        form->addRow(QString::fromLatin1(kSliders[i].title), s);
        sliders_[i] = s;
    }
    column->addLayout(form);
    loadTemplateView_ = new PLPluginInspectorLoadTemplateView(view);
    loadTemplateView_->setClassName(QStringLiteral("Scopes"));
    column->addWidget(loadTemplateView_);
    view->adjustSize();
    setObjectView(view);
}

QCheckBox* ScopesStateInspector::toggle(Toggle which) const
{
    return _at(toggles_, which);
}
QLineEdit* ScopesStateInspector::field(Field which) const
{
    return _at(fields_, which);
}
PLPopUpButton* ScopesStateInspector::modePopUp(Mode which) const
{
    return _at(modes_, which);
}
QSlider* ScopesStateInspector::slider(Slider which) const
{
    return _at(sliders_, which);
}

// The result is a shared hold, so the plugin stays alive while the caller reads or changes its
// state.
std::shared_ptr<Scopes> ScopesStateInspector::inspectedScopes() const
{
    return _inspectedLive<Scopes>();
}

// The return value is what the base refresh reported; control updates made here do not alter it.
// All values come from one copy of the state, so the panel never mixes two versions.
bool ScopesStateInspector::refresh()
{
    if (deleted())
        return false;
    const bool changed = InspectorObject::refresh();
    const auto p = inspectedScopes();
    if (!p)
        return changed;
    _showOwnerName(p->pluginName());
    const ScopesState st = p->scopesState();
    // Same order as the Toggle enum. Colour has a flag in each of the three scope states, and the
    // check box shows the waveform's.
    const bool flags[ToggleCount] = {st.enableParadeScope,  st.enablePointScope, st.enableVectorScope,
                                     st.enableVideoPreview, st.enableAllScopes,  st.publishToTaps,
                                     st.paradeScopeState.colorize, st.showGraticuleInPrev, st.showGraticuleInTaps};
    for (int i = 0; i < ToggleCount; ++i)
        if (toggles_[i])
            toggles_[i]->setChecked(flags[i]);
    const double sizes[FieldCount] = {st.scopeRenderSize.width(), st.scopeRenderSize.height(),
                                      st.allScopesRenderSize.width(), st.allScopesRenderSize.height()};
    for (int i = 0; i < FieldCount; ++i) {
        // A field being typed into keeps what the performer typed.
        if (!fields_[i] || fields_[i]->hasFocus())
            continue;
        // Sizes are shown as whole pixels, with the fraction cut off, and a size that is not
        // finite shows as 0. The text is replaced only when it differs, since setText moves the
        // cursor.
        const QString text = QString::number(std::isfinite(sizes[i]) ? qint64(sizes[i]) : 0);
        if (fields_[i]->text() != text)
            fields_[i]->setText(text);
    }
    // These are used directly as item indexes, so a stored mode outside the menu leaves the
    // pop-up's selection as it was.
    const int modes[ModeCount] = {st.paradeScopeState.drawLayout, st.pointScopeState.plotMode,
                                  st.vectorScopeState.plotMode};
    for (int i = 0; i < ModeCount; ++i)
        if (modes_[i] && modes[i] >= 0 && modes[i] < modes_[i]->menuItemCount()
            && modes_[i]->selectedItemIndex() != modes[i])
            modes_[i]->selectItemAtIndex(modes[i], false);
    const double values[SliderCount] = {st.paradeScopeState.gain, st.pointScopeState.pointSize,
                                        st.pointScopeState.gain, st.vectorScopeState.gain};
    for (int i = 0; i < SliderCount; ++i) {
        if (!sliders_[i] || sliders_[i]->isSliderDown() || !std::isfinite(values[i]))
            continue;
        // Shown without acting: a value outside the range stays in the state.
        const QSignalBlocker quiet(sliders_[i].data());
        // A gain of 5.0 asks for step 500, which QSlider limits to 400. With signals blocked
        // sliderUsed does not run, so 4.0 is not written over the 5.0.
        sliders_[i]->setValue(sliderSteps(values[i]));
    }
    return changed;
}

// Works on a copy that already holds the other settings, so one click changes nothing but its own
// flag, or the three colour flags together.
void ScopesStateInspector::toggleUsed(Toggle which)
{
    const auto p = inspectedScopes();
    QCheckBox* box = toggle(which);
    if (!p || !box)
        return;
    const bool on = box->checkState() == Qt::Checked;
    ScopesState st = p->scopesState();
    switch (which) {
    case EnableParade: st.enableParadeScope = on; break;
    case EnablePoint: st.enablePointScope = on; break;
    case EnableVector: st.enableVectorScope = on; break;
    case EnableVideo: st.enableVideoPreview = on; break;
    case EnableAll: st.enableAllScopes = on; break;
    case PublishToTaps: st.publishToTaps = on; break;
    case Colorize:
        st.paradeScopeState.colorize = st.pointScopeState.colorize = st.vectorScopeState.colorize = on;
        break;
    case GratInPrev: st.showGraticuleInPrev = on; break;
    case GratInTaps: st.showGraticuleInTaps = on; break;
    default: return;
    }
    // The plugin brings its taps and view-mode pop-up in line with the new state.
    p->setScopesState(st);
}

// Accepts 1 to 16384 inclusive, with spaces around the number ignored. Text such as "abc" or "0.5"
// restores the stored size and leaves the plugin untouched.
void ScopesStateInspector::textFieldUsed(Field which)
{
    const auto p = inspectedScopes();
    QLineEdit* f = field(which);
    if (!p || !f)
        return;
    bool ok = false;
    const double v = f->text().trimmed().toDouble(&ok);
    ScopesState st = p->scopesState();
    // A reference into the local copy, so setting one side keeps the other. AllHeight, for
    // example, picks allScopesRenderSize and changes its height; the plugin sees it at
    // setScopesState.
    QSizeF& size = which == ScopeWidth || which == ScopeHeight ? st.scopeRenderSize : st.allScopesRenderSize;
    const bool width = which == ScopeWidth || which == AllWidth;
    // Below a pixel, or past what a texture can hold, no scope can be made: the field goes back.
    if (!ok || !std::isfinite(v) || v < 1 || v > 16384) {
        f->setText(QString::number(qint64(width ? size.width() : size.height())));
        return;
    }
    if (width)
        size.setWidth(v);
    else
        size.setHeight(v);
    p->setScopesState(st);
}

// Takes the number from the item's represented object, which awakeFromNib set to the item's index.
// With nothing selected, or an object that is no integer, the state is left alone.
void ScopesStateInspector::pubUsed(Mode which)
{
    const auto p = inspectedScopes();
    PLPopUpButton* b = modePopUp(which);
    const auto item = b ? b->selectedItem() : nullptr;
    if (!p || !item)
        return;
    bool ok = false;
    const int v = item->representedObject().toInt(&ok);
    if (!ok)
        return;
    ScopesState st = p->scopesState();
    switch (which) {
    case ParadeMode: st.paradeScopeState.drawLayout = v; break;
    case PointMode: st.pointScopeState.plotMode = v; break;
    case VectorMode: st.vectorScopeState.plotMode = v; break;
    default: return;
    }
    p->setScopesState(st);
}

// Runs on each valueChanged, so a drag updates the plugin continuously unless tracking is turned
// off. refresh leaves a slider alone while it is held down.
void ScopesStateInspector::sliderUsed(Slider which)
{
    const auto p = inspectedScopes();
    QSlider* s = slider(which);
    if (!p || !s)
        return;
    // kSliderSteps is a double, so the division keeps the fraction: step 29 gives 0.29.
    const double v = s->value() / kSliderSteps;
    ScopesState st = p->scopesState();
    switch (which) {
    case ParadeGain: st.paradeScopeState.gain = v; break;
    case PointSize: st.pointScopeState.pointSize = v; break;
    case PointGain: st.pointScopeState.gain = v; break;
    case VectorGain: st.vectorScopeState.gain = v; break;
    default: return;
    }
    p->setScopesState(st);
}
