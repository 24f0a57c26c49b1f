#pragma once
// The control-surface colour family ("controlSurfaceViewColorDict" of the theme): the expression
// editor's font ("NSFont") and its eight colours (text background and text, the line-number
// gutter's background and numbers, the four word styles). The editor is the colour-theme
// editor's page 7; every change posts "PLRedrawControlSurfaceViewNotification", on which open
// expression editors re-read the dictionary. A font name that names no font leaves "NSFont" as it
// was.
//
// Main thread only.
#include "ui/workspace/inspectors/ThemeColorManager.h"

class ControlSurfaceViewColorManager : public ThemeColorManager {
public:
    // The class-wide dictionary: the defaults (CSInspRules::defaultColorDict), overlaid with the
    // default theme's entry and the stored theme's ("colors"), made at first use.
    static QVariantMap& _controlSurfaceViewColorDict();
    static ControlSurfaceViewColorManager* _controlSurfaceViewColorManager();

    explicit ControlSurfaceViewColorManager(QVariantMap* colorDict);
    // The font sits at the top of this family's dictionary (the common editor stores fonts in a
    // text-attribute map only).
    void fontAttributeChanged(QObject* sender) override;
};
