/*
 * Fills two seams with the panels' static functions, so code calling a seam needs no panel header.
 */
#include "app/panels/AppPanelsSetUp.h"

#include "app/canvas/CanvasSeams.h"
#include "app/panels/PLBackgroundNoticePanel.h"
#include "app/panels/ShaderWarmUpPanel.h"
#include "app/services/ApplicationSeams.h"

void setUpAppPanels()
{
    ApplicationSeams::presentNoticeWindow.set(&PLBackgroundNoticePanel::present);
    CanvasSeams::beginShaderWarmUpSheet.set(&ShaderWarmUpPanel::makeSheet);
}
