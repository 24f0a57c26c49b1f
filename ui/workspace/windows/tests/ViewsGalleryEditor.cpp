#include "tests/ViewsGallery.h"

void addEditorViews(ViewsGallery& gallery)
{
    (void)gallery;
}
