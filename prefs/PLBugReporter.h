#pragma once
// The Help menu's "Report a Bug" panel: the performer's words, an e-mail address and, when the box
// is on, the current or a picked project, sent with the newest crash records, console logs and a
// description of the machine to the help desk (GrooveHQReporter). The upload runs on the
// client's thread; the panel hears of it on main. With no help desk set up, or when the upload
// fails, the report is kept in the support folder's "Bug Reports" and the panel says where.
// Main thread.
#include "prefs/models/GrooveHQReporter.h"

#include <QDialog>
#include <QPointer>

#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

class PLBugReporter final : public QDialog {
    Q_OBJECT
public:
    // The one panel, made at first use, sending through GrooveHQReporter::mainReporter().
    static PLBugReporter* shared();

    // Sends through a client of its own, made from the settings.
    explicit PLBugReporter(HelpDeskSettings settings, QWidget* parent = nullptr);
    // Sends through `reporter` (non-owning), which outlives the panel and its uploads.
    explicit PLBugReporter(GrooveHQReporter& reporter, QWidget* parent = nullptr);
    ~PLBugReporter() override;

    void beginBugReport();
    void includeBugReportProjectClicked();
    void browseBugReportProjectClicked();
    void submitBugReportClicked();
    void cancelBugReportClicked();
    // A picked project file, as the browse panel hands it over: refused over the size limit.
    bool pickProjectFile(const QString& path);

    QLineEdit* bugEmailField() const { return email_; }
    QPlainTextEdit* bugDescriptionField() const { return description_; }
    QCheckBox* includeProjectFileButton() const { return include_; }
    QLineEdit* projectFilePathField() const { return path_; }
    QLabel* statusField() const { return status_; }
    bool uploadInProgress() const { return uploadInProgress_; }

    // Where the compressed project is written before it travels (the temporary folder).
    void setArchiveFolderForTests(const QString& folder) { archiveFolder_ = folder; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void build();
    void submitBugReport();
    // The project's bytes: none when the box is off or no project could be had.
    std::optional<QByteArray> projectData(QString* stem);
    void showStatus(const QString& text, bool spinning);
    void uploadFailed(const QString& savedFolder);
    void uploadDelivered();
    void reportKept(const QString& savedFolder);
    void closePanel();

    std::unique_ptr<GrooveHQReporter> ownReporter_;
    GrooveHQReporter* reporter_;   // non-owning: ownReporter_, or one that outlives the panel
    QLineEdit* email_;
    QPlainTextEdit* description_;
    QCheckBox* include_;
    QLineEdit* path_;
    QPushButton* browse_;
    QLabel* status_;
    QProgressBar* spinner_;
    QLabel* privacy_;
    QString pickedProject_;
    QString archiveFolder_;
    bool uploadInProgress_ = false;
};
