#pragma once
// The controls of an ISF holder's panel: one row per item (slider, momentary or toggle button,
// pop-up, colour, 2D position; taps and audio inputs as a label), or, when the shader failed,
// the compile-error element's title, its warning button and the error text. Every control writes
// through the panel's set operations, so the holder pushes only what changed; the rows show the
// panel's current values and the view sizes itself to them.
// Main thread only. The panel reports changes from any thread; the view applies them on main,
// rebuilding the rows when the items changed and re-reading the values otherwise.
#include "hosts/ISFHolderPanel.h"

#include <QHash>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class PLButton;
class PLPopUpButton;
class PLSliderControl;

class ISFHolderPanelView : public QWidget {
public:
    // The failed shader's message, asked on main whenever the error element is shown.
    using ErrorTextSource = std::function<QString()>;

    explicit ISFHolderPanelView(std::shared_ptr<ISFHolderPanel> panel, ErrorTextSource errorText = {},
                                QWidget* parent = nullptr);
    ~ISFHolderPanelView() override;

    const std::shared_ptr<ISFHolderPanel>& panel() const { return panel_; }

    // The keys of the rows, in panel order; empty while the error is shown.
    QStringList shownKeys() const;
    // The row of a key (its controls are children), or null.
    QWidget* rowForKey(const QString& key) const;
    // The sliders of a row in order (slider; x, y; x, y, w, h; r, g, b, a), its button, its pop-up.
    QList<PLSliderControl*> slidersForKey(const QString& key) const { return rows_.value(key).sliders; }
    PLButton* buttonForKey(const QString& key) const { return rows_.value(key).button; }
    PLPopUpButton* popUpForKey(const QString& key) const { return rows_.value(key).popUp; }
    bool showsError() const { return errorRow_ != nullptr; }
    // The error element's title and message as shown; empty without an error.
    QString shownErrorText() const;

    // Applies at once what the panel reported (it arrives queued otherwise).
    void applyPendingChanges();

private:
    struct Row {
        ISFPanelItem::Kind kind;
        QWidget* widget = nullptr;
        QList<PLSliderControl*> sliders;   // slider: 1; position: x, y; colour: r, g, b, a
        PLButton* button = nullptr;
        PLPopUpButton* popUp = nullptr;
        QList<qint64> tags;                // pop-up menu tags, in menu order
        QLabel* swatch = nullptr;
        bool pixels = false;               // position without a range
    };

    void _apply(int bits);
    void _rebuild();
    void _showValues();
    void _addRow(const ISFPanelItem& item);

    const std::shared_ptr<ISFHolderPanel> panel_;
    const ErrorTextSource errorText_;
    std::shared_ptr<HolderChangeRelay> relay_;
    qint64 observerToken_ = 0;
    QStringList keys_;
    QHash<QString, Row> rows_;
    QWidget* errorRow_ = nullptr;
    QLabel* errorLabel_ = nullptr;
};
