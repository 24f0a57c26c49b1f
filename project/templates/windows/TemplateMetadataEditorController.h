#pragma once
// The editor pane of the templates window: the description and the thumbnail of the selected
// template file, editable for templates in the user's folders only. Edits stay in the pane until
// saved or cancelled; a guard asks before they would be lost.
//
// Threads: main.
#include "project/templates/TemplateFile.h"

#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class TemplateWindowController;

class TemplateMetadataEditorController : public QWidget {
    Q_OBJECT
public:
    // Chooses an image file for the thumbnail; nothing for Cancel.
    using ImageChooser = std::function<std::optional<QString>(QWidget* parent)>;

    explicit TemplateMetadataEditorController(TemplateWindowController* windowController, QWidget* parent = nullptr);
    ~TemplateMetadataEditorController() override;

    void loadTemplate(const std::shared_ptr<TemplateMetadataFile>& file);
    void rebindAfterReloadToTemplate(const std::shared_ptr<TemplateMetadataFile>& file);
    bool hasUnsavedChanges() const;
    // Calls `proceed(true)` when there is nothing to lose or the edits were saved or dropped.
    void presentUnsavedGuardWithContinuation(const std::function<void(bool proceed)>& continuation);

    // The well took a dropped or pasted image.
    void thumbnailWellEdited(const QImage& image);
    void clearThumbnail();
    void loadThumbnail();
    void controlTextDidChange();
    void saveChanges();
    void cancelChanges();

    std::shared_ptr<TemplateMetadataFile> boundTemplate() const { return bound_; }
    bool boundTemplateIsEditable() const;
    void setImageChooser(ImageChooser chooser) { imageChooser_ = std::move(chooser); }

    QLabel* imageWell() const { return imageWell_; }
    QLineEdit* descriptionField() const { return descriptionField_; }
    QPushButton* clearThumbnailButton() const { return clearButton_; }
    QPushButton* loadThumbnailButton() const { return loadButton_; }
    QPushButton* saveButton() const { return saveButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }
    QImage pendingThumbnail() const { return pendingThumbnail_; }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void _updateControlStates();
    void _commitChangesWithCompletion(const std::function<void(bool)>& completion);
    void _presentError(const QString& text) const;
    void showThumbnail(const QImage& image);

    TemplateWindowController* windowController_;
    std::shared_ptr<TemplateMetadataFile> bound_;
    QString baselineDescription_;
    QImage pendingThumbnail_;
    bool thumbnailChanged_ = false;
    bool suppressDirtyTracking_ = false;
    ImageChooser imageChooser_;

    QLabel* imageWell_ = nullptr;
    QPushButton* clearButton_ = nullptr;
    QPushButton* loadButton_ = nullptr;
    QLineEdit* descriptionField_ = nullptr;
    QPushButton* saveButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
};
