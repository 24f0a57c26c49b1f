#include "tests/ViewsGallery.h"

void addWorkspaceViews(ViewsGallery& gallery)
{
    (void)gallery;
}
