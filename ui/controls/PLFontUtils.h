#pragma once
// The list of installed font families that font menus are made from: built at first use, rebuilt
// whenever the application's font database changes, and handed out as copies, so a copy never
// changes under its holder and never sees a half-built list. Names beginning with "." are left
// out; the order ignores case.
//
// The menu model class lives above this folder, so the model copy is made by the caller's
// instantiation: PLFontUtils::createFontMenuRepCopy<PLMenuRep>() (any class with a static
// create() and addItemWithTitle(const QString&)).
//
// Threads: fontNames and the model copies on any thread; createFontMenuCopy, fontWithName and the
// rebuild on main.
#include <QFont>
#include <QStringList>

#include <memory>

class QMenu;

class PLFontUtils {
public:
    PLFontUtils() = delete;

    // A copy of the shared list; the list is built first when there is none.
    static QStringList fontNames();
    // Rebuilds the shared list from the font database (main thread).
    static void populateFontMenu();

    template <class MenuRep> static std::shared_ptr<MenuRep> createFontMenuRepCopy()
    {
        auto menu = MenuRep::create();
        for (const QString& name : fontNames())
            menu->addItemWithTitle(name);
        return menu;
    }
    // A new menu (the caller owns it) with one entry per font, carrying nothing else. Main thread.
    static QMenu* createFontMenuCopy();

    // The font of that family; a family that is not installed (or an empty name) gives the
    // application's default font. A size that is not a positive finite number keeps the font's.
    static QFont fontWithName(const QString& family, double pointSize = -1);

    // The order of the list: case-insensitive, names beginning with "." dropped.
    static QStringList sortedFontNames(const QStringList& families);
};
