#include "ui/builder/UIBuilderSetUp.h"

#include "ui/builder/PopUpElementView.h"

#include <mutex>

namespace UIBuilderSetUp {

void classSetUp()
{
    static std::once_flag once;
    std::call_once(once, [] {
        registerPopUpElementViews();
    });
}

} // namespace UIBuilderSetUp
