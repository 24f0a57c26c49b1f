#include "browser/inspectors/FilesTab.h"

std::shared_ptr<ProjFiles> ProjFiles::mainInstance()
{
    return nullptr;
}

void ProjFiles::deselectBrowserTableView() {}
