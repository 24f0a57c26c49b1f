#pragma once
// The theme editor of the audio analysis views' colours (AAFFTGLView::_aaColorDict): wells for
// "waveBG", "waveColor", "waveOutline", "peakBG", "peakColor", the labels' text and background
// colours and font ("textAttribs"), and the handle, curve and outline colours of the filters:
// those of "inspectedFilter" while the "inspectedToggle" box is on, else those of "filter".
// Every change posts "PLRedrawAANotification". Main thread only.
#include "ui/workspace/inspectors/ThemeColorManager.h"

class QCheckBox;

class AAColorManager : public ThemeColorManager {
public:
    explicit AAColorManager(QVariantMap* colorDict);
    // The one editor of the shared dictionary.
    static AAColorManager* mainInstance();

    // The toggle: re-show the filter wells.
    void stateChanged();

protected:
    QString fillPathKey(const QString& key) const override;

private:
    QCheckBox* inspectedToggle_ = nullptr;
};
