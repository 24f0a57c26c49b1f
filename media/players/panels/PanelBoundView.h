#pragma once
// A player panel's control: a view made in `parent` and shown by the item that owns its value
// (none when the item is missing), named for the tests that find it when a name is given.
// Main thread.
#include <QString>
#include <QWidget>

#include <memory>

template <class View, class Item>
View* panelBoundView(QWidget* parent, const std::shared_ptr<Item>& item, const char* name = nullptr)
{
    auto* view = new View(parent);
    if (name)
        view->setObjectName(QString::fromLatin1(name));
    if (item)
        item->addView(view);
    return view;
}
