#pragma once
// The editor of the window theme (ThemeColorStore::windowColorDict): the "unlocked" entry, or the
// "locked" one while the "locked" check box is on (switching re-shows the values). Family
// notification "PLRedrawWindowsNotification"; the background and label entries also post the
// labels' redraw, the table entries the tables'. Main thread only.
#include "ui/workspace/inspectors/ThemeColorManager.h"

class QCheckBox;

class ModularWindowColorManager : public ThemeColorManager {
public:
    explicit ModularWindowColorManager(QVariantMap* colorDict);
    static ModularWindowColorManager* mainInstance();

    QStringList relevantPath() const override;
    // The check box's action: shows the values of the entry now chosen.
    void stateChanged(QObject* sender);

private:
    QCheckBox* locked_ = nullptr;   // child of the panel
};
