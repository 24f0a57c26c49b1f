#include "tests/ViewsGallery.h"

void addCellViews(ViewsGallery& gallery)
{
    (void)gallery;
}
