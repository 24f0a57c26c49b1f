#pragma once
// The font menu of the builder's font-menu elements (UIBuilderSeams::fontMenuWithSearch): a copy
// of the installed fonts' menu with a search field and a separator at its top. While the menu is
// open, a typed text leaves only the fonts whose names match it, best match first (equal matches
// by name); an empty text brings every font back. Choosing a font selects it in the element's
// pop-up, with output.
// Main thread (menus are built and searched there); the pop-up is held weakly.
#include <QString>

#include <memory>

class PLMenuItemSearch;
class PLMenuRep;
class PopUpButtonUIObject;

namespace UIBuilderFontMenu {
// Sets the seam.
void install();
std::shared_ptr<PLMenuRep> createFontMenuWithSearch(const std::weak_ptr<PopUpButtonUIObject>& popUp);
// The search handler: fills the live menu that holds `item` with what `text` matches.
void showMatches(PLMenuItemSearch* item, const QString& text, const std::weak_ptr<PopUpButtonUIObject>& popUp);
} // namespace UIBuilderFontMenu
