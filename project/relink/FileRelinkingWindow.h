#pragma once
// The relinking window's widgets: the status line with its spinner, the status filter and search
// field over the outline of clips, "Also relink related files" and "Relink All". Closing it ends a
// run that asks questions (its panels are sheets on it). Made and used on the main thread.
#include <QPointer>
#include <QWidget>

#include <memory>

class FileRelinkingCommands;
class PLNSOutlineView;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

class FileRelinkingWindow : public QWidget {
public:
    explicit FileRelinkingWindow(std::weak_ptr<FileRelinkingCommands> commands);

    void setStatus(const QString& text, bool spinning);
    void showSpinner();
    QCheckBox* relinkedRelatedFilesButton() const { return relinkedRelatedFilesButton_; }
    PLNSOutlineView* outlineView() const { return outlineView_; }
    QComboBox* statusFilterButton() const { return statusFilterButton_; }
    QLineEdit* searchField() const { return searchField_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::weak_ptr<FileRelinkingCommands> commands_;
    QPointer<QWidget> spinner_;
    QPointer<QLabel> statusField_;
    QPointer<QCheckBox> relinkedRelatedFilesButton_;
    QPointer<PLNSOutlineView> outlineView_;
    QPointer<QComboBox> statusFilterButton_;
    QPointer<QLineEdit> searchField_;
};
