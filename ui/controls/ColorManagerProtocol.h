#pragma once
// What the theme preferences need of a colour editor: its panel to show, a call that fills the
// panel's controls from the colours, and the colour dictionary it edits (so the preferences save
// and revert the same dictionary the views read). Main thread only.
#include <QVariantMap>

class QWidget;

class ColorManagerProtocol {
public:
    virtual ~ColorManagerProtocol() = default;

    // The editor panel (non-owning: the manager owns it unless a window has taken it over).
    virtual QWidget* view() const = 0;
    // Every control shows its dictionary entry.
    virtual void pushColorsToUI() = 0;
    // The dictionary edited, or null when there is none (non-owning, class-wide).
    virtual QVariantMap* getRelevantColorDict() const = 0;
    virtual QVariantMap* colorDict() const = 0;
};
