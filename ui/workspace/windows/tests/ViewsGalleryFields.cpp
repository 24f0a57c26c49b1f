#include "tests/ViewsGallery.h"

void addTextFields(ViewsGallery& gallery)
{
    (void)gallery;
}
