#pragma once
// The theme panel of the quad colours: six colour wells, one per key of the quad colour dictionary
// ("vertexColor", "inspVertexColor", "overQuadColor" for the editors, "outputVertexColor",
// "outputInspVertexColor", "outputOverQuadColor" for the marks drawn on the output). A picked
// colour goes into the quad class's colour manager (CompositeeQuad::_compQuadColorManager), which
// posts "PLRedrawCompQuadNotification", so every quad editor and layout editor redraws.
// Main thread only. The wells show a copy of the manager's colours, taken by pushColorsToUI.
#include "ui/workspace/inspectors/ThemeColorManager.h"

class CompositeeQuadColorPanel : public ThemeColorManager {
public:
    CompositeeQuadColorPanel();
    static CompositeeQuadColorPanel* mainInstance();

    // Re-reads the manager's colours, then shows them.
    void pushColorsToUI() override;
    // A well that is none of the six changes nothing.
    void colorAttributeChanged(QObject* sender) override;

private:
    QVariantMap shown_;   // what the wells show, ThemeColorManager's dictionary
};
