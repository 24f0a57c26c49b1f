#pragma once
// The controls of a Core Image filter holder's panel: one row per item (pop-up, slider, toggle,
// position, rectangle, colour, string, font; taps as a label). Every control writes through the
// holder's setUIItemValue, which refuses what does not fit, and the holder pushes only what
// changed; the rows show the holder's current values and the view sizes itself to them.
// Main thread only. The holder reports changes from any thread; the view applies them on main,
// rebuilding the rows when the filter changed and re-reading the values otherwise.
#include "hosts/CIFilterHolder.h"

#include <QHash>
#include <QWidget>

#include <memory>

class QLabel;
class PLButton;
class PLNSTextField;
class PLPopUpButton;
class PLSliderControl;

class CIFilterHolderView : public QWidget {
public:
    explicit CIFilterHolderView(std::shared_ptr<CIFilterHolder> holder, QWidget* parent = nullptr);
    ~CIFilterHolderView() override;

    const std::shared_ptr<CIFilterHolder>& holder() const { return holder_; }
    // The keys of the rows, in panel order.
    QStringList shownKeys() const { return keys_; }
    // The row of a key (its controls are children), or null.
    QWidget* rowForKey(const QString& key) const;
    // The sliders of a row in order (slider; x, y; x, y, w, h; r, g, b, a), its button, its pop-up.
    QList<PLSliderControl*> slidersForKey(const QString& key) const { return rows_.value(key).sliders; }
    PLButton* buttonForKey(const QString& key) const { return rows_.value(key).button; }
    PLPopUpButton* popUpForKey(const QString& key) const { return rows_.value(key).popUp; }
    // Applies at once what the holder reported (it arrives queued otherwise).
    void applyPendingChanges();

private:
    struct Row {
        CIFilterHolder::ItemKind kind;
        QWidget* widget = nullptr;
        QList<PLSliderControl*> sliders;   // slider: 1; position: x, y; rectangle: x, y, w, h; colour: r, g, b, a
        PLButton* button = nullptr;
        PLPopUpButton* popUp = nullptr;
        QVariantList choices;              // pop-up values, or font names
        PLNSTextField* field = nullptr;
        QLabel* swatch = nullptr;
    };

    void _apply(int bits);
    void _rebuild();
    void _showValues();
    void _addRow(const QString& key);

    const std::shared_ptr<CIFilterHolder> holder_;
    std::shared_ptr<HolderChangeRelay> relay_;
    qint64 observerToken_ = 0;
    QStringList keys_;
    QHash<QString, Row> rows_;
};
