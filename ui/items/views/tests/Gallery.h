#pragma once
// The control gallery: one window holding every control in every state it can show, bound to the
// real UI items and themed by the window theme (the window is its own window-level format
// supplier). For screenshot tests and for eyes; not part of the application.
//
// The items answer no theme dictionary of their own yet, so the controls fall back on the palette
// for what the supplier does not give; the gallery fills that palette from the theme colour
// dictionaries, so every pixel it shows comes from ThemeColorStore.
//
// Main thread only. UIItemsSetUp::classSetUp() and UIItemViewsSetUp::setUp() run in the constructor.
#include "ui/controls/theme/WinFormatSupplierView.h"

#include <QColor>
#include <QMap>
#include <QPalette>
#include <QString>
#include <QStringList>

class QGridLayout;

class Gallery : public WinFormatSupplierView {
public:
    explicit Gallery(QWidget* parent = nullptr);
    ~Gallery() override;

    // The control shown under `name` (the names are the row captions, e.g. "slider mid"), or null.
    QWidget* control(const QString& name) const { return controls_.value(name); }
    QStringList controlNames() const { return order_; }

    // The palette the gallery gives its controls: button and highlight roles from the unselected,
    // unsynced button theme, window and text roles from the window theme. Same in every group.
    static QPalette themePalette();
    // The colours of the sprite views (level view theme) and of the atlas label (table theme).
    static QColor spriteBackground();
    static QColor spriteFill();
    static QColor labelBackground();
    static QColor labelText();

private:
    void add(const QString& name, QWidget* control);

    QGridLayout* grid_ = nullptr;
    QMap<QString, QWidget*> controls_;
    QStringList order_;
};
