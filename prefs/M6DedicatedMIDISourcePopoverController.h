#pragma once
// The small window in which the MIDI pane creates a dedicated MIDI source or edits one: the
// source (type, channel, number, device or a typed path), its data source name and a note, with
// the key it makes, a status line and Listen, which fills the fields from the next control moved
// on a MIDI device. It changes nothing itself: Apply hands (key, name, note) to the apply handler,
// and the pane applies them and closes it. Main thread; the MIDI notifications are only read on
// their thread, the work is done on main.
#include "control/input/DedicatedMIDISourceForm.h"
#include "control/input/M5MIDIManager.h"
#include "platform/foundation/PLObserverToken.h"

#include <QWidget>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

class M6DedicatedMIDISourcePopoverController final : public QWidget {
    Q_OBJECT
public:
    explicit M6DedicatedMIDISourcePopoverController(M5MIDIManager::Ptr manager, QWidget* parent = nullptr);
    ~M6DedicatedMIDISourcePopoverController() override;

    void configureForCreate();
    void configureForSourceKey(const QString& key, const QString& publishedName);

    std::function<void(const QString& key, const QString& name, const QString& note)> applyHandler;
    std::function<void()> willListenHandler;

    bool listening() const { return listening_; }
    void stopListening();
    void listenPressed();
    void applyPressed();
    const DedicatedMIDISourceForm& form() const { return form_; }
    QString statusText() const;
    bool applyEnabled() const;

protected:
    void hideEvent(QHideEvent* event) override;   // the popover closing

private:
    void populateDevicePopUp();
    void showForm();       // controls from the form
    void takeControls();   // the form from the controls
    void updateModeVisibility();
    void updatePreview();
    void heardKey(const QString& key);
    void heardDedicated(const QString& name);

    M5MIDIManager::Ptr midi_;
    DedicatedMIDISourceForm form_;
    QLineEdit* nameField_;
    QLineEdit* noteField_;
    QComboBox* typePopUp_;
    QLabel* channelLabel_;
    QComboBox* channelPopUp_;
    QLabel* numberLabel_;
    QSpinBox* numberStepper_;   // field and stepper in one, 0-127 only
    QComboBox* devicePopUp_;
    QLineEdit* customField_;
    QLabel* rawPreviewField_;
    QLabel* statusField_;
    QPushButton* listenButton_;
    QPushButton* applyButton_;
    PLObserverToken detectObserver_, dedicatedObserver_;
    bool listening_ = false;
    bool filling_ = false;
};
