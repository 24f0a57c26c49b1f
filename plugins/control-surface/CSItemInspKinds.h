#pragma once
// The item panes of the control surface, one per kind (the text item has none: its text field's
// own inspector shows it):
// - "Ctl. Surf. Slider": range (a minimum only below the maximum, a maximum only above the
//   minimum; a refused or unreadable number shows the current range again), publishing
//   normalised on the send node and on OSCQuery.
// - "Ctl. Surf. Button": toggle or momentary, the mutex flag and group (toggles only).
// - "Ctl. Surf. Color Wheel": the RGB and HSV component nodes.
// - "Ctl. Surf. PopUp Button": the publish forms (index, one flag per entry, title) of the send
//   node and of OSCQuery; the label of the pop-up's element.
// - "Ctl. Surf. Position": width and height, normalised on the send nodes and on OSCQuery.
// - "Ctl. Surf. Multi-Button": toggle and mutex, columns and rows, the publish forms of the send
//   side and of OSCQuery.
// - "Ctl. Surf. Multi-Slider": columns and rows, range (as the slider pane), the fill level in the
//   range's units, publishing normalised on the cell nodes and on OSCQuery.
//
// Threads: as CSItemInsp.
#include "plugins/control-surface/CSItemInsp.h"
#include "plugins/control-surface/ColorPublishInsp.h"
#include "plugins/control-surface/models/CSColorElementHSV.h"

#include <QButtonGroup>

class CSSliderInspector : public CSItemInsp {
public:
    CSSliderInspector();
    QLineEdit* minRangeField() const { return minRangeField_.data(); }
    QLineEdit* maxRangeField() const { return maxRangeField_.data(); }
    QCheckBox* normalizeToggle() const { return normalizeToggle_.data(); }
    QCheckBox* normalizeOSCQToggle() const { return normalizeOSCQToggle_.data(); }
    void rangeFieldUsed(QObject* sender);
    void normalizeToggleUsed(QObject* sender);

protected:
    std::optional<LabelItem> _labelItem() const override;
    void _buildKindControls(QWidget* panel, QVBoxLayout* layout) override;
    void _refreshKind() override;

private:
    QPointer<QLineEdit> minRangeField_, maxRangeField_;
    QPointer<QCheckBox> normalizeToggle_, normalizeOSCQToggle_;
};

class CSButtonInspector : public CSItemInsp {
public:
    CSButtonInspector();
    QCheckBox* toggleButton() const { return toggleButton_.data(); }
    QCheckBox* mutexToggle() const { return mutexToggle_.data(); }
    QLineEdit* groupField() const { return groupField_.data(); }
    void toggleButtonUsed(QObject* sender);
    void textFieldUsed(QObject* sender);

protected:
    std::optional<LabelItem> _labelItem() const override;
    void _buildKindControls(QWidget* panel, QVBoxLayout* layout) override;
    void _refreshKind() override;

private:
    QPointer<QCheckBox> toggleButton_, mutexToggle_;
    QPointer<QLineEdit> groupField_;
};

class CSColorElementHSVInspector : public ColorPublishInsp<CSItemInsp, CSColorElementHSV> {
public:
    static constexpr const char* kInspectorName = "CSColorElementHSVInspector";
    CSColorElementHSVInspector();

protected:
    int _publishType(const CSColorElementHSV& element) const override;
    void _setPublishType(CSColorElementHSV& element, int type) const override;
};

class CSPopUpButtonInspector : public CSItemInsp {
public:
    CSPopUpButtonInspector();
    // Rows 0 index, 1 one flag per entry, 2 title.
    QButtonGroup* publishTypeMatrix() const { return publishTypeMatrix_.data(); }
    QButtonGroup* publishTypeOSCQMatrix() const { return publishTypeOSCQMatrix_.data(); }
    void publishTypeMatrixUsed(bool oscq);

protected:
    std::optional<LabelItem> _labelItem() const override;
    QString _itemKey() const override;
    void _buildKindControls(QWidget* panel, QVBoxLayout* layout) override;
    void _refreshKind() override;

private:
    QPointer<QButtonGroup> publishTypeMatrix_, publishTypeOSCQMatrix_;
};

class CSPositionElementInspector : public CSItemInsp {
public:
    static constexpr const char* kInspectorName = "CSPositionElementInspector";
    CSPositionElementInspector();
    QLineEdit* widthField() const { return widthField_.data(); }
    QLineEdit* heightField() const { return heightField_.data(); }
    QCheckBox* normalizeToggle() const { return normalizeToggle_.data(); }
    QCheckBox* normalizeOSCQToggle() const { return normalizeOSCQToggle_.data(); }
    void dimensionFieldUsed();
    void normalizeToggleUsed(QObject* sender);

protected:
    std::optional<LabelItem> _labelItem() const override;
    void _buildKindControls(QWidget* panel, QVBoxLayout* layout) override;
    void _refreshKind() override;

private:
    QPointer<QLineEdit> widthField_, heightField_;
    QPointer<QCheckBox> normalizeToggle_, normalizeOSCQToggle_;
};

class CSMultiButtonElementInspector : public CSItemInsp {
public:
    static constexpr const char* kInspectorName = "CSMultiButtonElementInspector";
    CSMultiButtonElementInspector();
    QCheckBox* toggleButton() const { return toggleButton_.data(); }
    QCheckBox* mutexButton() const { return mutexButton_.data(); }
    QLineEdit* colsField() const { return colsField_.data(); }
    QLineEdit* rowsField() const { return rowsField_.data(); }
    QButtonGroup* publishTypeMatrix() const { return publishTypeMatrix_.data(); }
    QButtonGroup* publishTypeOSCQMatrix() const { return publishTypeOSCQMatrix_.data(); }
    void otherUIItemUsed(QObject* sender);
    void publishTypeMatrixUsed(bool oscq);

protected:
    std::optional<LabelItem> _labelItem() const override;
    void _buildKindControls(QWidget* panel, QVBoxLayout* layout) override;
    void _refreshKind() override;

private:
    QPointer<QCheckBox> toggleButton_, mutexButton_;
    QPointer<QLineEdit> colsField_, rowsField_;
    QPointer<QButtonGroup> publishTypeMatrix_, publishTypeOSCQMatrix_;
};

class CSMultiSliderElementInspector : public CSItemInsp {
public:
    static constexpr const char* kInspectorName = "CSMultiSliderElementInspector";
    CSMultiSliderElementInspector();
    QLineEdit* colsField() const { return colsField_.data(); }
    QLineEdit* rowsField() const { return rowsField_.data(); }
    QLineEdit* minRangeField() const { return minRangeField_.data(); }
    QLineEdit* maxRangeField() const { return maxRangeField_.data(); }
    QLineEdit* fillValueField() const { return fillValueField_.data(); }
    QCheckBox* normalizeToggle() const { return normalizeToggle_.data(); }
    QCheckBox* normalizeOSCQToggle() const { return normalizeOSCQToggle_.data(); }
    void uiItemUsed(QObject* sender);

protected:
    std::optional<LabelItem> _labelItem() const override;
    void _buildKindControls(QWidget* panel, QVBoxLayout* layout) override;
    void _refreshKind() override;

private:
    QPointer<QLineEdit> colsField_, rowsField_, minRangeField_, maxRangeField_, fillValueField_;
    QPointer<QCheckBox> normalizeToggle_, normalizeOSCQToggle_;
};

class UIBuilderItem;

// The class-level inspection of any control-surface item (the surface inspector's table, a
// click): every control-surface item leaves its pane, then the item's own control, wheel or text
// field goes to its own inspector and the item to its kind's pane (the text item has none; a
// pop-up element shows its pop-up button).
void csInspectItem(const std::shared_ptr<UIBuilderItem>& item);

// Makes and registers the item panes and the expression pane with the inspector chain manager,
// once (main thread, with a widget application).
void registerCSItemInspectors();
