#pragma once
// The editor of the object-chain theme colours (ObjectChainObjectView::_objectChainColorDict()):
// ten colour wells, three font-name fields, three size sliders and three size labels. Each
// change writes its dictionary entry, posts the entry's extra notification (labels or tables
// elsewhere redraw) and then "PLRedrawObjectChainsNotification" (every chain panel re-reads the
// dictionary), both with the editor as their object. The controls carry their entry's name as
// objectName ("titleBar", "labelTextFont", "tableTextFontSize", "titleBarTextFontSizeLabel", ...).
// A size label shows the font that was stored, 0 when none was.
//
// Main thread only. One class-wide instance (mainInstance), never freed; it edits the class-wide
// dictionary. Other instances (tests) may edit a dictionary of their own, non-owning, which must
// outlive the manager; null means no dictionary, and then changes store and post nothing.
#include "ui/workspace/inspectors/ThemeColorManager.h"

class ObjectChainColorManager : public ThemeColorManager {
public:
    // Edits `colorDict` (non-owning, may be null).
    explicit ObjectChainColorManager(QVariantMap* colorDict);

    // The class-wide editor of the class-wide dictionary, made on first use.
    static ObjectChainColorManager* mainInstance();
};
