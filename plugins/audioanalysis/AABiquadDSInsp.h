#pragma once
// "Bandpass Filter Inspector": the workspace inspector of one band filter of an Audio Analysis
// plugin, shown while its row is selected in the plugin's filter list. A four-row table of the
// filter's Frequency, Width, Gain and Smoothing: the value (typed values are clamped), whether
// the parameter follows its receiver, and the receiver's source address, whose image opens the
// address chooser. The detect button starts learning of the chosen kind on the selected row's
// receiver; one row is always selected, and its receiver is shown in the receivers' pane.
// The filter (a model object) is inspected through an AABiquadDSInspectable that holds it weakly.
//
// Threads: main.
#include "platform/foundation/MirxObject.h"
#include "platform/foundation/PLObserverToken.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/workspace/InspObject.h"
#include "ui/workspace/models/InspObjectProtocol.h"
#include "ui/workspace/SharedInsp.h"

#include <QPoint>
#include <QPointer>
#include <QTableWidget>

#include <memory>

class AABiquadDS;

class AABiquadDSInspectable : public MirxObject, public InspectableObjectProtocol {
public:
    explicit AABiquadDSInspectable(const std::shared_ptr<AABiquadDS>& filter) : filter_(filter) {}
    QString description() const override { return QStringLiteral("<AABiquadDS>"); }
    std::shared_ptr<AABiquadDS> filter() const { return filter_.lock(); }

    std::shared_ptr<InspectorPaneProtocol> inspectorInstance() const override;
    void setInspected(bool inspected) override;
    bool inspected() const override;
    QString inspClassName() const override { return QStringLiteral("AABiquadDS"); }

private:
    std::weak_ptr<AABiquadDS> filter_;
};

class AABiquadDSInspector : public SharedInspector<AABiquadDSInspector> {
public:
    static constexpr const char* kInspectorName = "Bandpass Filter Inspector";
    // Row, name, clamp of a typed value.
    struct Row {
        const char* name;
        double min, max;
    };
    static const Row kRows[4];

    AABiquadDSInspector();
    ~AABiquadDSInspector() override;
    QString className() const override { return QStringLiteral("AABiquadDSInspector"); }

    // Shows that filter alone; null shows none.
    static void inspectFilter(const std::shared_ptr<AABiquadDS>& filter);
    static std::shared_ptr<AABiquadDS> inspectedFilter();

    void awakeFromNib();
    bool refresh() override;
    QTableWidget* settingsTable() const { return settingsTable_.data(); }
    PLButton* detectButton() const { return detectButton_.data(); }
    PLPopUpButton* detectKindButton() const { return detectKindButton_.data(); }
    // A typed cell: the value clamped and set, the enabled flag, or the source (which enables).
    void cellEdited(int row, int column);
    // The selected row, -1 for none.
    int selectedRow() const;
    // The selected row's receiver alone in the receivers' pane; none without a row.
    void pushTableSelection();
    // The address chooser of the selected row at a global point.
    void openContextualMenuAt(const QPoint& globalPosition);
    // A chosen address for the selected row's receiver; null for "Clear Receiver".
    void oscNodeChosen(const QString& address);
    // Starts the detect that the kind pop-up names on the selected row's receiver.
    void detectButtonUsed();
    void setUIItemDescription(const QString& description) override;

private:
    QPointer<QTableWidget> settingsTable_;
    QPointer<PLButton> detectButton_;
    QPointer<PLPopUpButton> detectKindButton_;
    PLObserverToken learnObserver_;
    int latentTableSelectionIndex_ = 0;
    bool reloading_ = false;
    bool receiverPushPending_ = false;   // the selected row's receiver is to be shown at the next refresh
    // The inspector holds what it inspects weakly: the wrapper of the shown filter lives here.
    std::shared_ptr<AABiquadDSInspectable> current_;
};
