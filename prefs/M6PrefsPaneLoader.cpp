/*
 * Turns the list of sidebar rows into pane widgets, working out a making order that can differ
 * from the sidebar order. Each pane is made, hidden and woken before the next one is made, so
 * settings applied by an earlier pane are in place for the later ones.
 */
#include "prefs/M6PrefsPaneLoader.h"

#include "prefs/M6PrefsPaneController.h"

#include <QVBoxLayout>

#include <algorithm>
#include <numeric>

namespace {

// Shown for a row whose pane is not built yet.
class M6PrefsPlaceholderPane final : public M6PrefsPaneController {
public:
    M6PrefsPlaceholderPane(const M6PrefsPaneRow& row, QWidget* parent) : M6PrefsPaneController(QString(), parent)
    {
        setIdentity(row.title, row.shortTitle, row.thumbnail);
        setMinimumSize(400, 200);
    }
    bool canRestoreDefaults() const override { return false; }
};

} // namespace

M6PrefsPaneLoader::M6PrefsPaneLoader(QWidget* parent)
{
    loadStandardPrefsPanes(parent);
}

M6PrefsPaneLoader::~M6PrefsPaneLoader() = default;

M6PrefsPaneController* M6PrefsPaneLoader::placeholderPane(const M6PrefsPaneRow& row, QWidget* parent)
{
    return new M6PrefsPlaceholderPane(row, parent);
}

void M6PrefsPaneLoader::loadStandardPrefsPanes(QWidget* parent)
{
    const std::vector<M6PrefsPaneRow> rows = M6PrefsStandardPaneRows();
    panes_.assign(rows.size(), nullptr);
    // Group rows first of their group, then the group's panes by their making order.
    std::vector<size_t> order(rows.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::vector<int> group(rows.size(), 0);
    int g = -1;
    // A row without `make` opens a new group: group, pane, pane, group, pane is numbered 0, 0, 0,
    // 1, 1. Panes ahead of the first group row would get -1 and be made first.
    for (size_t i = 0; i < rows.size(); ++i) {
        if (!rows[i].make)
            ++g;
        group[i] = g;
    }
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if (group[a] != group[b])
            return group[a] < group[b];
        const bool ga = !rows[a].make, gb = !rows[b].make;
        if (ga != gb)
            return ga;
        return rows[a].makeOrder < rows[b].makeOrder;
    });
    for (size_t i : order) {
        const M6PrefsPaneRow& row = rows[i];
        M6PrefsPaneController* pane = nullptr;
        if (!row.make) {
            pane = new M6PrefsPaneController(row.title, parent);
            pane->setIsGroup(true);
        } else {
            pane = row.make(parent);
            if (!pane)
                pane = placeholderPane(row, parent);
        }
        // An explicit hide keeps the pane from appearing along with its parent.
        pane->hide();
        pane->awakeFromNib();
        // Stored under the row's own index, so panesArray keeps the sidebar order whatever the
        // making order was.
        panes_[i] = pane;
    }
}
