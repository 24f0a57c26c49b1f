#pragma once
// The default page list made anew for a test: "Page 1" and two more, empty. Null without a page
// controller. Main thread.
#include "media/library/PLFile.h"
#include "media/library/PLPageController.h"

#include <memory>

inline std::shared_ptr<PLPageController> threeEmptyPages()
{
    PLFile::initialize();
    const auto pages = PLPageController::defaultController();
    if (!pages)
        return nullptr;
    pages->removeAllPages();   // leaves "Page 1"
    while (pages->contentsCount() < 3)
        pages->addNewEmptyPage();
    return pages;
}
