#pragma once
// The dedicated-source half of the MIDI and the OSC pane: a search field, the table (name, source,
// note and, for MIDI, an edit column), "Detect New" with its status, the add and remove buttons
// and the gear menu (import, export, clear all). The pane decides what the add button and the
// edit column do. Detection listens on the input thread for the manager's detect notification,
// keeps only keys not yet dedicated, and dedicates them on main. Main thread.
#include "platform/foundation/PLObserverToken.h"
#include "prefs/models/PrefsDedicatedSources.h"

#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;

class M6DedicatedSourcesBox final : public QWidget {
    Q_OBJECT
public:
    M6DedicatedSourcesBox(PrefsDedicatedSources::Kind kind, std::shared_ptr<M5DedicatedSourcesOwner> owner,
                          QWidget* parent = nullptr);
    ~M6DedicatedSourcesBox() override;

    PrefsDedicatedSources& model() { return model_; }
    QTableWidget* table() const { return table_; }
    QPushButton* addButton() const { return addButton_; }

    // The add button (sender: the button); unset, the OSC way: a "/new source" row, edited at once.
    std::function<void(QWidget* sender)> addHandler;
    // A click in the edit column (MIDI): the row and its cell.
    std::function<void(const PrefsDedicatedSources::Row& row, QWidget* anchor, const QRect& cell)> editHandler;

    void refresh();
    void clearSearch();
    void settleOpenCellEdit();    // commits what is typed
    void discardOpenCellEdit();
    void startDetecting();
    void stopDetecting();
    void createNewPressed();      // "Detect New"
    void addDedicatedPressed();
    void deleteSelectedPressed();
    void sprocketPressed();
    void clearAllDedicatedPressed();
    void importCSVPressed();
    void exportCSVPressed();
    void importFromPath(const QString& path);

protected:
    void hideEvent(QHideEvent* event) override;

private:
    int nameColumn() const { return 0; }
    int sourceColumn() const { return 1; }
    int noteColumn() const { return 2; }
    int editColumn() const { return 3; }
    void cellEdited(QTableWidgetItem* item);
    void updateDetectUI();
    void updateRemoveButton();
    void detected(const QString& key);
    void presentCSVAlert(const QString& message, const QString& info);

    PrefsDedicatedSources model_;
    QList<PrefsDedicatedSources::Row> rows_;
    QLineEdit* search_;
    QTableWidget* table_;
    QPushButton* detectButton_;
    QLabel* detectStatus_;
    QPushButton* addButton_;
    QPushButton* removeButton_;
    QPushButton* sprocket_;
    PLObserverToken detectObserver_;
    bool reloading_ = false;
};
