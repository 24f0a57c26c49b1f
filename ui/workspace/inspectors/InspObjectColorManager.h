#pragma once
// The editor of the inspector theme (ThemeColorStore::inspectorObjectColorDict): panel colours,
// title and label fonts, and the table colours and font. Family notification
// "PLRedrawInspectorsNotification"; the fill and label entries also post the labels' redraw, the
// table entries the tables'. Main thread only.
#include "ui/workspace/inspectors/ThemeColorManager.h"

class InspectorObjectColorManager : public ThemeColorManager {
public:
    explicit InspectorObjectColorManager(QVariantMap* colorDict);
    // The class-wide editor of the class-wide dictionary, made on first use, never freed.
    static InspectorObjectColorManager* mainInstance();
};
