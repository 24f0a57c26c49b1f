#pragma once
// The themed-views gallery: one window holding the themed tables and outlines, text and search
// fields, text views and the code editor, bottom bars and split views, each under a name, themed by
// the window theme (the window is its own window-level format supplier). Not part of the
// application: tests drive it from outside with xdotool and read what it prints.
//
// What it prints on stdout, one line each, flushed at once:
//   "geom NAME X Y W H"    the screen rectangle of every named view, once the window is shown and
//                          again after every "geom" line on stdin;
//   "event NAME TEXT..."   what a view told its delegate or owner (a section's own words);
//   "key ADDRESS VALUE"    a message of the key router ("/Key/Up 1" for a key down, 0 for up);
//   "ready"                after the first geometry lines.
// Lines on stdin: "geom" (print the geometry again), "learn 1" / "learn 0" (hardware-learn mode),
// "quit".
//
// Main thread only.
#include "ui/controls/theme/WinFormatSupplierView.h"

#include <QMap>
#include <QString>
#include <QStringList>

class QGridLayout;

class ViewsGallery : public WinFormatSupplierView {
public:
    explicit ViewsGallery(QWidget* parent = nullptr);
    ~ViewsGallery() override;

    // Adds a view under `name` (unique) with a caption, in the next row of the section's column.
    void add(const QString& section, const QString& name, QWidget* view);
    QWidget* view(const QString& name) const { return views_.value(name); }
    QStringList viewNames() const { return order_; }

    // "event NAME TEXT".
    static void event(const QString& name, const QString& text);
    // Prints a whole line.
    static void print(const QString& line);
    void printGeometry() const;

private:
    QGridLayout* grid_ = nullptr;
    QMap<QString, int> sectionColumns_;
    QMap<int, int> columnRows_;
    QMap<QString, QWidget*> views_;
    QStringList order_;
};

// The sections, one file each.
void addTableViews(ViewsGallery& gallery);       // tables, outlines, scroll views
void addCellViews(ViewsGallery& gallery);        // text-and-image, check-button and colour-well cells
void addTextFields(ViewsGallery& gallery);       // text, search and label fields
void addEditorViews(ViewsGallery& gallery);      // text views and the code editor
void addWorkspaceViews(ViewsGallery& gallery);   // bottom bars, split views, utility views
