#pragma once
// The theme editor of the sticky notes (colour-manager tag 14 of the theme preferences): the text
// colour, the background colour and the font (name and size) of the "textAttribs" of
// StickyPlugin's colour dictionary. Every change posts "PLRedrawStickyNotification". Without
// "textAttribs" it neither shows nor stores anything. Main thread only.
#include "ui/workspace/inspectors/ThemeColorManager.h"

class StickyColorManager : public ThemeColorManager {
public:
    explicit StickyColorManager(QVariantMap* colorDict);
};
