/*
 * Runs the builder's class set-up on the first call to classSetUp, registering the element views,
 * making the builder inspector and installing the font menu; later calls do nothing.
 */
#include "ui/builder/UIBuilderSetUp.h"

#include "ui/builder/ColorElementViews.h"
#include "ui/builder/FileElementView.h"
#include "ui/builder/ISFCompilerErrorElementView.h"
#include "ui/builder/PopUpElementView.h"
#include "ui/builder/PositionElementView.h"
#include "ui/builder/RectangleElementView.h"
#include "ui/builder/UIBuilderFontMenu.h"
#include "ui/builder/StringElementView.h"
#include "ui/builder/UIBuilderInsp.h"

#include <mutex>

namespace UIBuilderSetUp {

void classSetUp()
{
    static std::once_flag once;
    // A second thread waits here until the first has finished. Nothing called inside may call
    // classSetUp again, as that would deadlock on the same flag.
    std::call_once(once, [] {
        registerPopUpElementViews();
        registerColorElementViews();
        registerISFCompilerErrorElementViews();
        registerPositionElementViews();
        registerRectangleElementViews();
        registerStringElementViews();
        registerFileElementViews();
        UIBuilderInspector::makeInspectorInstance();
        UIBuilderFontMenu::install();
    });
}

} // namespace UIBuilderSetUp
