#pragma once
// A sheet on a window asking for the name of a file to write into a known folder with a known
// extension: the extension beside the name field, the typed name cleaned into a base name, a
// warning (and a "Replace" button) while the name is taken. The handler gets (1, path) on save
// and (0, null) on cancel or when the sheet cannot be shown, exactly once; the path always lies
// directly in the target folder. The caller keeps nothing: open sheets are held by the class.
// Main thread only; the list of open sheets is guarded by a lock.
#include <QDialog>
#include <QPointer>
#include <QString>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

class PLFilenamePromptSheet : public QDialog {
public:
    using Completion = std::function<void(int response, const QString& path)>;

    static void presentOnWindow(QWidget* window, const QString& title, const QString& message,
                                const QString& initialFilename, const QString& extension, const QString& targetDir,
                                Completion completionHandler);
    // The sheets shown now.
    static QList<PLFilenamePromptSheet*> openSheets();

    QString targetDir() const { return targetDir_; }
    QString extension() const { return extension_; }
    QString pendingFinalPath() const { return pendingFinalPath_; }
    bool pendingCollision() const { return pendingCollision_; }

    QLabel* titleField() const { return titleField_; }
    QLabel* messageField() const { return messageField_; }
    QLineEdit* filenameField() const { return filenameField_; }
    QLabel* extensionLabel() const { return extensionLabel_; }
    QLabel* collisionWarningField() const { return collisionWarningField_; }
    QPushButton* saveButton() const { return saveButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }

    void saveButtonUsed();
    void cancelButtonUsed();
    void controlTextDidChange();

    QString _normalizedBasenameFromField() const;
    void _recomputePendingState();

    void reject() override;

protected:
    ~PLFilenamePromptSheet() override;

private:
    PLFilenamePromptSheet(QWidget* host, const QString& targetDir, const QString& extension, const QString& title,
                          const QString& message, const QString& initialBasename, Completion completion);
    void windowDidLoad();
    void _dismissWithResponse(int response, const QString& finalPath);

    QString targetDir_;
    QString extension_;
    QString titleText_;
    QString messageText_;
    QString initialBasename_;
    QPointer<QWidget> hostWindow_;
    Completion completion_;
    QString pendingFinalPath_;
    bool pendingCollision_ = false;

    QLabel* titleField_ = nullptr;
    QLabel* messageField_ = nullptr;
    QLineEdit* filenameField_ = nullptr;
    QLabel* extensionLabel_ = nullptr;
    QLabel* collisionWarningField_ = nullptr;
    QPushButton* saveButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
};
