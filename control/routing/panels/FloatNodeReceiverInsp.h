#pragma once
// The one shared inspector of decimal receivers, the slider kind's too ("Decimal Data Receiver"):
// source, learning by kind, the number rules (normalised, MIDI max-out note, endless encoders and
// their step, invert, scale, the value-effect chain and its editor, duplicates, the closeness
// filter, the "$VAL" expression) and the echo controls. A page per source kind holds the rules of
// that kind (0 OSC, 1 MIDI, 2 other and DMX, 3 blank for mixed kinds or a mixed enable state).
// Threads: as the base.
#include "control/routing/panels/PLNodeReceiverInsp.h"
#include "ui/controls/PLNSTabView.h"

class FloatNodeReceiver;

class FloatNodeReceiverInspector : public PLNodeReceiverInspector {
public:
    static constexpr const char* kClassName = "FloatNodeReceiverInspector";
    static const QString kMixed;   // "MIXED"

    FloatNodeReceiverInspector();
    ~FloatNodeReceiverInspector() override;

    bool refresh() override;
    void setUIItemDescription(const QString& description) override;
    // "Not Endless", then one item per endless mode of the receivers (item k + 1 is mode k).
    static QStringList endlessTitles();

    // ---- actions
    void normalizedToggleUsed(QCheckBox* sender);
    void maxOutButtonUsed();
    void endlessPopUpButtonUsed(PLPopUpButton* sender);
    void endlessFieldUsed(PLNSTextField* sender);
    void exprItemUsed(QObject* sender);
    void invertButtonUsed();
    void scaleButtonUsed();
    void numFXToggleUsed();
    void editNumFXUsed();
    void skipDuplicatesButtonUsed();
    void ignoreIfCloseButtonUsed();
    void ignoreDeltaFieldUsed();

    // ---- controls
    PLNSTabView* nodeTypeTabView() const { return nodeTypeTabView_; }
    QCheckBox* normalizedToggle() const { return normalizedToggle_; }
    QCheckBox* normalizedToggle2() const { return normalizedToggle2_; }
    PLNSTextField* oscListItemField() const { return listItemField(); }
    PLPopUpButton* endlessOSCPopUpButton() const { return endlessOSCPopUpButton_; }
    PLNSTextField* endlessOSCDeltaField() const { return endlessOSCDeltaField_; }
    QCheckBox* maxOutButton() const { return maxOutButton_; }
    PLPopUpButton* endlessMIDIPopUpButton() const { return endlessMIDIPopUpButton_; }
    PLNSTextField* endlessMIDIDeltaField() const { return endlessMIDIDeltaField_; }
    QCheckBox* exprButton() const { return exprButton_; }
    PLNSTextField* exprField() const { return exprField_; }
    QCheckBox* invertButton() const { return invertButton_; }
    QCheckBox* scaleButton() const { return scaleButton_; }
    QCheckBox* numFXToggle() const { return numFXToggle_; }
    PLButton* editNumFX() const { return editNumFX_; }
    QCheckBox* skipDuplicatesButton() const { return skipDuplicatesButton_; }
    QCheckBox* ignoreIfCloseButton() const { return ignoreIfCloseButton_; }
    PLNSTextField* ignoreDeltaField() const { return ignoreDeltaField_; }

protected:
    QWidget* makePanel() override;

private:
    void _setFlag(const QString& name, QCheckBox* box, bool (FloatNodeReceiver::*get)() const, void (FloatNodeReceiver::*set)(bool));
    // The number of a step or distance field, or null after logging why not.
    std::optional<double> _typedNumber(const char* method, PLNSTextField* field) const;
    static void _showEndless(PLPopUpButton* button, const Merged<bool>& flag, const Merged<std::int32_t>& mode);
    static void _showNumber(PLNSTextField* field, const Merged<double>& value);

    QPointer<PLNSTabView> nodeTypeTabView_;
    QPointer<QCheckBox> normalizedToggle_;
    QPointer<QCheckBox> normalizedToggle2_;
    QPointer<PLPopUpButton> endlessOSCPopUpButton_;
    QPointer<PLNSTextField> endlessOSCDeltaField_;
    QPointer<QCheckBox> maxOutButton_;
    QPointer<PLPopUpButton> endlessMIDIPopUpButton_;
    QPointer<PLNSTextField> endlessMIDIDeltaField_;
    QPointer<QCheckBox> exprButton_;
    QPointer<PLNSTextField> exprField_;
    QPointer<QCheckBox> invertButton_;
    QPointer<QCheckBox> scaleButton_;
    QPointer<QCheckBox> numFXToggle_;
    QPointer<PLButton> editNumFX_;
    QPointer<QCheckBox> skipDuplicatesButton_;
    QPointer<QCheckBox> ignoreIfCloseButton_;
    QPointer<PLNSTextField> ignoreDeltaField_;
};
