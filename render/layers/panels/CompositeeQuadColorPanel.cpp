/*
 * Fills the wells from the colour manager's dictionary and sends a picked colour back to it. A
 * refresh replaces the local copy first and then lets the base class show it, while a pick goes to
 * the manager first and reaches the copy only when accepted. The index of a well is its link to a
 * colour, so the wells and the manager's keys must keep the same order.
 */
#include "render/layers/panels/CompositeeQuadColorPanel.h"

#include "render/layers/CompositeeQuad.h"
#include "render/layers/CompositeeQuadColorManager.h"
#include "ui/controls/additions/ColorAdditions.h"

namespace {
// Well names, in the order of CompositeeQuadColorManager::colorKeys().
const char* const kWells[6] = {"vertexColorWell",   "inspVertexColorWell",   "overQuadColorWell",
                               "glVertexColorWell", "glInspVertexColorWell", "glOverQuadColorWell"};
} // namespace

CompositeeQuadColorPanel::CompositeeQuadColorPanel()
    : ThemeColorManager(&shown_, CompositeeQuadColorManager::kRedrawNotification,
                        {
                            {kWells[0], "Quad outline and corners", {"vertexColor"}, nullptr},
                            {kWells[1], "Selected corners", {"inspVertexColor"}, nullptr},
                            {kWells[2], "Quad under the pointer", {"overQuadColor"}, nullptr},
                            {kWells[3], "Output outline and corners", {"outputVertexColor"}, nullptr},
                            {kWells[4], "Output selected corners", {"outputInspVertexColor"}, nullptr},
                            {kWells[5], "Output quad under the pointer", {"outputOverQuadColor"}, nullptr},
                        },
                        {})
{
    view_->setObjectName(QStringLiteral("CompositeeQuadColorManager"));
    // During construction this call runs the class's own override, so the copy is filled before
    // the base shows it.
    pushColorsToUI();
}

CompositeeQuadColorPanel* CompositeeQuadColorPanel::mainInstance()
{
    static auto* panel = new CompositeeQuadColorPanel;
    return panel;
}

void CompositeeQuadColorPanel::pushColorsToUI()
{
    shown_ = CompositeeQuad::_compQuadColorDict();
    ThemeColorManager::pushColorsToUI();
}

void CompositeeQuadColorPanel::colorAttributeChanged(QObject* sender)
{
    const auto manager = CompositeeQuad::_compQuadColorManager();
    if (!view_ || !sender || !manager)
        return;
    for (qsizetype i = 0; i < wells_.size() && i < 6; ++i) {
        if (static_cast<QObject*>(wells_[i]) != sender)
            continue;
        // Index 4, for example, pairs glInspVertexColorWell with the key outputInspVertexColor.
        const QString key = CompositeeQuadColorManager::colorKeys().at(i);
        const QColor device = createDeviceColor(wells_[i]->color());
        // A refused colour, such as an invalid one, leaves the copy as it was.
        if (manager->setColorForKey(key, device))
            shown_.insert(key, device);
        return;
    }
}
