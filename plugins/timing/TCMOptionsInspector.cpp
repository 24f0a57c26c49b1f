/*
 * Ties the panel's widgets to the first inspected mixer options. The inspect and uninspect
 * overrides mark a refresh and then hand on to InspectorObject; refresh() copies the options'
 * values into the widgets, while textFieldUsed() and fadeAudioToggleUsed() carry edits the other
 * way. The options are looked up on each call through firstOptions(), so no pointer to them is
 * kept here and each caller tests for null.
 */
#include "plugins/timing/TCMOptionsInspector.h"

#include "platform/foundation/PLLog.h"
#include "plugins/timing/TCMOptionsController.h"
#include "plugins/timing/TwoChannelMixer.h"
#include "ui/controls/PLSliderControl.h"
#include "ui/workspace/InspObjectView.h"

#include <QApplication>
#include <QFormLayout>
#include <QLocale>
#include <QVBoxLayout>

#include <cmath>

TCMOptionsInspector::TCMOptionsInspector() : InspectorObject(QString::fromLatin1(kInspectorName))
{
    setWorkspaceInspector(true);
}

TCMOptionsInspector::~TCMOptionsInspector()
{
    // The class-wide one dies at process exit, after the application: its pane is left alone.
    if (!QCoreApplication::instance())
        setObjectView(nullptr);
    prepareToBeDeleted();
    delete objectView();   // owned here until a window adopts it
}

void TCMOptionsInspector::awakeFromNib()
{
    // A second call keeps the panel already built. The cast also fails for a plain
    // QCoreApplication, under which Qt widgets can't be made.
    if (objectView() || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    auto* view = new InspObjectView;
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(8, 8, 8, 8);
    auto* form = new QFormLayout;
    fadeDurationField_ = new PLNSTextField(view);
    fadeDurationField_->setAccessibleName(QStringLiteral("Max Fade Duration"));
    fadeDurationField_->setAction([this](PLNSTextField*) { textFieldUsed(); });
    form->addRow(QStringLiteral("Max Fade Duration (s)"), fadeDurationField_);
    fadeAudioToggle_ = new QCheckBox(QStringLiteral("Fade Audio"), view);
    // clicked, unlike toggled, isn't emitted by setChecked(), so refresh() can set the box without
    // writing the value back to the options.
    QObject::connect(fadeAudioToggle_, &QCheckBox::clicked, fadeAudioToggle_, [this] { fadeAudioToggleUsed(); });
    form->addRow(QString(), fadeAudioToggle_);
    column->addLayout(form);
    // The fade-time slider of the inspected options sits here.
    sliderHost_ = new QWidget(view);
    sliderHost_->setMinimumHeight(40);
    column->addWidget(sliderHost_);
    loadTemplateView_ = new PLPluginInspectorLoadTemplateView(view);
    loadTemplateView_->setClassName(QStringLiteral("TwoChannelMixer"));
    column->addWidget(loadTemplateView_);
    view->adjustSize();
    setObjectView(view);
}

std::shared_ptr<TCMOptionsController> TCMOptionsInspector::firstOptions() const
{
    // Null both when nothing is inspected and when the first object is of another type.
    return std::dynamic_pointer_cast<TCMOptionsController>(firstInspectedObject());
}

bool TCMOptionsInspector::refresh()
{
    if (deleted())
        return false;
    const bool changed = InspectorObject::refresh();
    const auto o = firstOptions();
    if (!o)
        return changed;
    // A focused field is left alone so that a refresh can't overwrite half-typed text. Four
    // decimals are shown: 1.5 appears as 1.5000 in an English locale.
    if (fadeDurationField_ && !fadeDurationField_->hasFocus())
        fadeDurationField_->setStringValue(QLocale().toString(o->maxFadeDuration(), 'f', std::max(1, 4)));
    const auto mixer = o->tcm();
    if (InspObjectView* view = objectView())
        view->setRightJustifiedTitle(QStringLiteral("(%1)").arg(mixer ? mixer->pluginName() : QString()));
    // The slider is laid out only while it sits in this panel's host. A host 300 wide gives a
    // slider 260 wide; below 80 the width stays at 40.
    if (PLSliderControl* s = o->fadeTimeSlider(); s && sliderHost_ && s->parentWidget() == sliderHost_)
        s->setGeometry(20, 0, std::max(40, sliderHost_->width() - 40), 30);
    waveformViewNeedsRefresh_.store(false);
    if (fadeAudioToggle_)
        fadeAudioToggle_->setChecked(o->audioFlag());
    return changed;
}

void TCMOptionsInspector::inspectThisObject(const std::shared_ptr<MirxObject>& object)
{
    if (!object || deleted())
        return;
    setWaveformViewNeedsRefresh(true);
    InspectorObject::inspectThisObject(object);
}

void TCMOptionsInspector::inspectThisObjectToo(const std::shared_ptr<MirxObject>& object)
{
    if (!object || deleted())
        return;
    setWaveformViewNeedsRefresh(true);
    InspectorObject::inspectThisObjectToo(object);
}

void TCMOptionsInspector::uninspectThisObject(const std::shared_ptr<MirxObject>& object)
{
    if (!object || deleted())
        return;
    setWaveformViewNeedsRefresh(true);
    InspectorObject::uninspectThisObject(object);
}

void TCMOptionsInspector::uninspectAll()
{
    if (deleted())
        return;
    setWaveformViewNeedsRefresh(true);
    InspectorObject::uninspectAll();
}

void TCMOptionsInspector::setWaveformViewNeedsRefresh(bool needs)
{
    // Passing false only lowers the flag; it doesn't withdraw a refresh already asked for.
    waveformViewNeedsRefresh_.store(needs);
    if (needs)
        setNeedsRefresh(true);
}

void TCMOptionsInspector::textFieldUsed()
{
    const auto o = firstOptions();
    if (!o || !fadeDurationField_)
        return;
    const QString text = fadeDurationField_->stringValue().trimmed();
    bool ok = false;
    // Under a German locale "2,5" is read here, while "2.5" fails and is read by the C locale
    // below.
    double v = QLocale().toDouble(text, &ok);
    if (!ok)
        v = QLocale::c().toDouble(text, &ok);
    // Qt can parse "inf" and "nan" as numbers, hence the separate test for a finite value.
    if (!ok || !std::isfinite(v)) {
        PLLog("\t\terr: %s, couldnt parse string %s, bailing", "-[TCMOptionsInspector textFieldUsed:]", qPrintable(text));
        // The refresh puts the stored duration back in place of the rejected text once the field
        // has lost focus.
        setNeedsRefresh(true);
        return;
    }
    o->setMaxFadeDuration(v);
    setNeedsRefresh(true);
}

void TCMOptionsInspector::fadeAudioToggleUsed()
{
    if (const auto o = firstOptions(); o && fadeAudioToggle_)
        o->setAudioFlag(fadeAudioToggle_->isChecked());
}

double TCMOptionsInspector::timeForWaveform() const
{
    const auto o = firstOptions();
    const auto mixer = o ? o->tcm() : nullptr;
    // -1 lies outside the crossfader's 0..1, so it can't be taken for a position; options without
    // a mixer give it too.
    return mixer ? mixer->crossfadeValue() : -1.0;
}
