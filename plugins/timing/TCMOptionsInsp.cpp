/*
 * Shows and edits the first inspected options object and draws its mixer's two fade curves. Edits
 * in the panel go straight to the options, while changes from elsewhere only set marks that the
 * next refresh turns into updated widgets. The curve view pulls its curves and time line from this
 * object as its data source, and the curves report edits back through waveformDidChange.
 * awakeFromNib has to run before there is a panel; without one the widget pointers are null and
 * the methods skip them.
 */
#include "plugins/timing/TCMOptionsInsp.h"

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
    // The view holds this object as its data source, so the link is cut before the object goes
    // away and the view can ask it again.
    if (waveformView_)
        waveformView_->setDataSource(static_cast<WaveformViewDataSourceProtocol*>(nullptr));
    // The class-wide one dies at process exit, after the application: its pane is left alone.
    if (!QCoreApplication::instance())
        setObjectView(nullptr);
    prepareToBeDeleted();
    delete objectView();   // owned here until a window adopts it
}

void TCMOptionsInspector::awakeFromNib()
{
    // A second call finds the panel and leaves it as it is. The cast also turns away a plain core
    // application, since widgets need a QApplication.
    if (objectView() || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    auto* view = new InspObjectView;
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(8, 8, 8, 8);
    waveformView_ = new PLWaveformView(view);
    waveformView_->setObjectName(QStringLiteral("waveformView"));
    waveformView_->setDataSource(static_cast<WaveformViewDataSourceProtocol*>(this));
    waveformView_->setMinimumSize(240, 160);
    column->addWidget(waveformView_, 1);
    auto* form = new QFormLayout;
    fadeDurationField_ = new PLNSTextField(view);
    fadeDurationField_->setAccessibleName(QStringLiteral("Max Fade Duration"));
    fadeDurationField_->setAction([this](PLNSTextField*) { textFieldUsed(); });
    form->addRow(QStringLiteral("Max Fade Duration (s)"), fadeDurationField_);
    fadeAudioToggle_ = new QCheckBox(QStringLiteral("Fade Audio"), view);
    // Listens to clicked, not toggled: refresh calls setChecked, which emits toggled but not
    // clicked, so showing the stored flag does not write it back.
    QObject::connect(fadeAudioToggle_, &QCheckBox::clicked, fadeAudioToggle_, [this] { fadeAudioToggleUsed(); });
    form->addRow(QString(), fadeAudioToggle_);
    column->addLayout(form);
    // The fade-time slider of the inspected options sits here.
    sliderHost_ = new QWidget(view);
    // Leaves room for the slider, which is placed at a height of 30.
    sliderHost_->setMinimumHeight(40);
    column->addWidget(sliderHost_);
    loadTemplateView_ = new PLPluginInspectorLoadTemplateView(view);
    loadTemplateView_->setClassName(QStringLiteral("TwoChannelMixer"));
    column->addWidget(loadTemplateView_);
    view->adjustSize();
    setObjectView(view);
    waveformView_->reloadData();
}

namespace {
// Seconds as the locale writes them, with at least one fraction digit ("10.0", "2.5").
QString fadeTimeText(double seconds)
{
    QString text = QLocale().toString(seconds, 'f', 4);
    const QChar point = QLocale().decimalPoint().front();
    // Drops trailing zeros while more than one digit follows the decimal point. "10.0000" has its
    // point at index 2 and shrinks from 7 characters to 4, where 2 < 4 - 2 fails, leaving "10.0";
    // "2.5000" stops at "2.5" because its last digit is no zero.
    while (text.endsWith(QLatin1Char('0')) && text.indexOf(point) >= 0 && text.indexOf(point) < text.size() - 2)
        text.chop(1);
    return text;
}
} // namespace

std::shared_ptr<TCMOptionsController> TCMOptionsInspector::firstOptions() const
{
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
    // While the user is typing, the field is left alone; otherwise a refresh would overwrite the
    // unfinished number.
    if (fadeDurationField_ && !fadeDurationField_->hasFocus())
        fadeDurationField_->setStringValue(fadeTimeText(o->maxFadeDuration()));
    const auto mixer = o->tcm();
    if (InspObjectView* view = objectView())
        view->setRightJustifiedTitle(QStringLiteral("(%1)").arg(mixer ? mixer->pluginName() : QString()));
    // Fits the slider to the panel's present width, but only while it sits in this host, since
    // setInspected may have taken it out. The sizes match those used there.
    if (PLSliderControl* s = o->fadeTimeSlider(); s && sliderHost_ && s->parentWidget() == sliderHost_)
        s->setGeometry(20, 0, std::max(40, sliderHost_->width() - 40), 30);
    // The mark is read and cleared in one step before the reload, so an edit that arrives during
    // the reload sets it again and is drawn by the next refresh.
    if (waveformViewNeedsRefresh_.exchange(false) && waveformView_)
        waveformView_->reloadData();
    if (fadeAudioToggle_)
        fadeAudioToggle_->setChecked(o->audioFlag());
    return changed;
}

namespace {
// The curves of the options' mixer tell the one inspector of their edits.
void hearCurvesOf(const std::shared_ptr<MirxObject>& object)
{
    const auto o = std::dynamic_pointer_cast<TCMOptionsController>(object);
    const auto mixer = o ? o->tcm() : nullptr;
    // The delegate is the class-wide inspector, not the one whose method was called; before
    // classSetUp there is none and the curves are left as they are.
    const auto insp = TCMOptionsController::sharedInspector();
    if (!mixer || !insp)
        return;
    for (const auto& curve : {mixer->leftFadeCurve(), mixer->rightFadeCurve()})
        if (curve)
            curve->setDelegate(std::static_pointer_cast<WaveformDelegateProtocol>(insp));
}
} // namespace

void TCMOptionsInspector::inspectThisObject(const std::shared_ptr<MirxObject>& object)
{
    if (!object || deleted())
        return;
    hearCurvesOf(object);
    setWaveformViewNeedsRefresh(true);
    InspectorObject::inspectThisObject(object);
}

void TCMOptionsInspector::inspectThisObjectToo(const std::shared_ptr<MirxObject>& object)
{
    if (!object || deleted())
        return;
    // The panel shows only the first object, but the curves of the others are connected too, so
    // their edits are already reported if one of them becomes first.
    hearCurvesOf(object);
    setWaveformViewNeedsRefresh(true);
    InspectorObject::inspectThisObjectToo(object);
}

void TCMOptionsInspector::uninspectThisObject(const std::shared_ptr<MirxObject>& object)
{
    if (!object || deleted())
        return;
    // Removing an object can make another one first, whose curves then have to be drawn.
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
    // Stored before the refresh is requested, so a refresh started by that request finds the mark.
    // Passing false clears the mark and requests nothing.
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
    // The locale's form is tried first, then the plain one: under a German locale "2,5" is read
    // here and "2.5" by the second attempt.
    double v = QLocale().toDouble(text, &ok);
    if (!ok)
        v = QLocale::c().toDouble(text, &ok);
    if (!ok || !std::isfinite(v)) {
        PLLog("\t\terr: %s, couldnt parse string %s, bailing", "-[TCMOptionsInspector textFieldUsed:]", qPrintable(text));
        // Asks for the stored maximum to be written back over the unreadable text.
        setNeedsRefresh(true);
        return;
    }
    // Zero and negative numbers parse but are ignored by the options; the refresh below then
    // brings the valid maximum back into the field.
    o->setMaxFadeDuration(v);
    setNeedsRefresh(true);
}

void TCMOptionsInspector::fadeAudioToggleUsed()
{
    if (const auto o = firstOptions(); o && fadeAudioToggle_)
        o->setAudioFlag(fadeAudioToggle_->isChecked());
}

QList<std::shared_ptr<PLWaveform>> TCMOptionsInspector::waveformsForView(QWidget*)
{
    const auto o = firstOptions();
    const auto mixer = o ? o->tcm() : nullptr;
    if (!mixer || !mixer->leftFadeCurve() || !mixer->rightFadeCurve())
        return {};
    return {mixer->leftFadeCurve(), mixer->rightFadeCurve()};
}

void TCMOptionsInspector::waveformDidChange(PLWaveform*)
{
    // Only marks, so it can be called off the main thread. The curve's identity is not needed
    // because the view reloads both.
    setWaveformViewNeedsRefresh(true);
}

double TCMOptionsInspector::timeForWaveform(QWidget*)
{
    const auto o = firstOptions();
    const auto mixer = o ? o->tcm() : nullptr;
    // Options hold their mixer weakly, so -1 also results when they are still inspected but the
    // mixer is gone.
    return mixer ? mixer->crossfadeValue() : -1.0;
}
