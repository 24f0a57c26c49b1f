#include "tests/ViewsGallery.h"

void addTableViews(ViewsGallery& gallery)
{
    (void)gallery;
}
