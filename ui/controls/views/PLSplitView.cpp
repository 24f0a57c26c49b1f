/*
 * Empties the locked array of document views when the split is destroyed.
 */
#include "ui/controls/views/PLSplitView.h"

PLSplitView::~PLSplitView()
{
    documentViews_.lockRemoveAllObjects();
}
