/*
 * Keeps one table from box class to view maker and falls back to a plain ElementBoxView when the
 * look-up or the maker yields nothing.
 */
#include "ui/builder/ElementViewRegistry.h"

#include "ui/builder/ElementBoxView.h"
#include "ui/builder/models/ElementBox.h"
#include "ui/builder/models/UIBuilderClassTable.h"

namespace {
UIBuilderClassTable<ElementViewRegistry::Maker>& makers()
{
    // Made on first use, so a registration during static set-up finds it ready.
    static UIBuilderClassTable<ElementViewRegistry::Maker> table;
    return table;
}
} // namespace

void ElementViewRegistry::registerElementView(std::type_index boxClass, Maker maker)
{
    makers().set(boxClass, std::move(maker));
}

ElementBoxView* ElementViewRegistry::makeElementView(const std::shared_ptr<ElementBox>& box, QWidget* parent)
{
    if (!box)
        return nullptr;
    if (const Maker maker = makers().find(typeid(*box))) {
        if (ElementBoxView* view = maker(box, parent))
            return view;
    }
    return new ElementBoxView(box, parent);
}
