#pragma once
// The ordered sidebar rows (group rows and panes), made once at launch. Making a pane runs its
// awakeFromNib, so the order of making is the order in which panes apply their settings.
// Main thread only.
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class M6PrefsPaneController;

// One sidebar row as the loader makes it. `make` is null for a group row. The rows are listed in
// M6PrefsStandardPanes.cpp; a pane that is not built yet shows an empty pane with its titles.
struct M6PrefsPaneRow {
    QString title;
    QString shortTitle;
    QString thumbnail;   // an image name under resources/prefs, or "symbol:<name>"
    std::function<M6PrefsPaneController*(QWidget* parent)> make;
    // Rows are made in list order, except that a row with a lower `makeOrder` in the same group
    // is made first (the Outputs group makes Advanced Rendering before Recording).
    int makeOrder = 0;
};

// The 25 rows in sidebar order.
std::vector<M6PrefsPaneRow> M6PrefsStandardPaneRows();

class M6PrefsPaneLoader {
public:
    // Makes every row as a child of `parent` (hidden), in the making order.
    explicit M6PrefsPaneLoader(QWidget* parent);
    ~M6PrefsPaneLoader();

    const std::vector<M6PrefsPaneController*>& panesArray() const { return panes_; }

    // A pane for a row whose pane is not built yet: its titles, no settings.
    static M6PrefsPaneController* placeholderPane(const M6PrefsPaneRow& row, QWidget* parent);

private:
    void loadStandardPrefsPanes(QWidget* parent);
    std::vector<M6PrefsPaneController*> panes_;   // children of the parent
};
