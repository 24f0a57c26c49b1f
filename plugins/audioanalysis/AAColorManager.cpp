/*
 * Binds the theme editor's wells to entries of the colour dictionary that the audio analysis views
 * share. Each row of the two tables gives a path into that dictionary. The three filter rows begin
 * their path with "%1", which fillPathKey replaces according to the check box, so the same wells
 * serve two styles. Toggling the box pushes the colours to the wells again.
 */
#include "plugins/audioanalysis/AAColorManager.h"

#include "plugins/audioanalysis/AAFFTGLView.h"
#include "ui/controls/models/RedrawNotifications.h"

#include <QCheckBox>
#include <QGridLayout>

AAColorManager::AAColorManager(QVariantMap* colorDict)
    : ThemeColorManager(colorDict, RedrawNotifications::kAA,
                        {
                            {"waveBG", "Background", {"waveBG"}, nullptr},
                            {"waveColor", "Spectrum", {"waveColor"}, nullptr},
                            {"waveOutline", "Spectrum outline", {"waveOutline"}, nullptr},
                            {"peakBG", "Peak background", {"peakBG"}, nullptr},
                            {"peakColor", "Peak", {"peakColor"}, nullptr},
                            {"textColor", "Label text", {"textAttribs", "NSColor"}, nullptr},
                            {"textBgColor", "Label background", {"textAttribs", "BGColor"}, nullptr},
                            {"filterHandle", "Filter handle", {"%1", "filterHandle"}, nullptr},
                            {"filterCurve", "Filter curve", {"%1", "filterCurve"}, nullptr},
                            {"filterOutline", "Filter outline", {"%1", "filterOutline"}, nullptr},
                        },
                        {
                            {"textFont", "Label font", {"textAttribs", "NSFont"}, nullptr},
                        })
{
    view_->setObjectName(QStringLiteral("AAColorManager"));
    inspectedToggle_ = new QCheckBox(QStringLiteral("Selected filter"), view_);
    inspectedToggle_->setObjectName(QStringLiteral("inspectedToggle"));
    // The box is also the context object, so the connection ends when the box is destroyed.
    QObject::connect(inspectedToggle_, &QCheckBox::toggled, inspectedToggle_, [this] { stateChanged(); });
    grid()->addWidget(inspectedToggle_, nextRow(), 0, 1, 3);
}

AAColorManager* AAColorManager::mainInstance()
{
    // Made on the first call and never deleted, so the pointer stays valid until the program ends.
    static auto* manager = new AAColorManager(&AAFFTGLView::_aaColorDict());
    return manager;
}

void AAColorManager::stateChanged()
{
    pushColorsToUI();
}

QString AAColorManager::fillPathKey(const QString& key) const
{
    // The pointer is null until the constructor body makes the box; until then the key resolves to
    // the plain style. "%1" becomes "inspectedFilter" when the box is on.
    const bool inspected = inspectedToggle_ && inspectedToggle_->isChecked();
    return key.arg(inspected ? QStringLiteral("inspectedFilter") : QStringLiteral("filter"));
}
