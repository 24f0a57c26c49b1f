#pragma once
// The media-bin page of the theme editor: colour wells and the title font group bound to the keys
// of the media-bin colour dictionary (MediaBrowserTriggerView::_mediaBrowserColorDict). Every
// change is written at once and posts "PLRedrawMBNotification" with no object, on which the grids
// re-lay out and redraw. The controls carry the names of the colour manager's fields ("bgColor",
// "lineColor", ..., "titleText", "titleTextFont", "titleTextFontSize", "titleTextFontSizeLabel").
//
// Main thread only. One class-wide instance (mainInstance), never freed; other instances (tests)
// edit a dictionary of their own, non-owning, which must outlive the manager.
#include "ui/workspace/inspectors/ThemeColorManager.h"

class MBColorManager : public ThemeColorManager {
public:
    explicit MBColorManager(QVariantMap* colorDict);
    static MBColorManager* mainInstance();

    // The title colour goes into "titleFontAttribs", made empty first when missing.
    void colorAttributeChanged(QObject* sender) override;
};
