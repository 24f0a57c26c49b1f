#pragma once
// What the holders that fill a UI builder do alike with its items: a new render size handed to the
// elements that keep pixels, with every value item banged so that the next render pushes it, and
// finding a menu item of a pop-up. Any thread (the items guard themselves).
#include <QSizeF>

#include <functional>

class PLMenuItemRep;
class PopUpButtonUIObject;
class UIBuilder;

namespace HolderBuilderItems {

// Position and rectangle elements take the size; every item that has a value sends it again
// (bang). Momentary buttons stay quiet: a resize is no press.
void resizeAndBangItems(UIBuilder& builder, const QSizeF& size);
// The leaf index of the first menu item the test accepts; -1 when none.
qint64 indexOfMenuItem(const PopUpButtonUIObject& popUp, const std::function<bool(const PLMenuItemRep&)>& test);

} // namespace HolderBuilderItems
