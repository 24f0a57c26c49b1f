/*
 * Edits the description and thumbnail of one bound template as a draft that reaches the file only
 * on saving. loadTemplate sets draft and baseline together; afterwards an image edit raises a
 * flag, while a text edit is found by comparing the field with the baseline. Edits end in
 * _updateControlStates, which works out the buttons from that state. The Save button and the
 * unsaved-changes guard share one commit routine, which reports success through a callback. Run
 * the guard before binding another template, because loadTemplate drops the draft without asking.
 */
#include "project/templates/windows/TemplateMetadataEditorController.h"

#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLLogBounded.h"
#include "platform/foundation/PLRunAlertPanel.h"
#include "project/templates/PluginTemplateManager.h"
#include "project/templates/WorkspaceTemplateManager.h"
#include "project/templates/windows/TemplateWindowController.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString pathOf(const QUrl& url)
{
    return url.isLocalFile() ? QDir::cleanPath(url.toLocalFile()) : QString();
}

} // namespace

TemplateMetadataEditorController::TemplateMetadataEditorController(TemplateWindowController* windowController, QWidget* parent)
    : QWidget(parent), windowController_(windowController)
{
    // Without this the widget would receive neither the drag nor the drop events handled at the
    // end.
    setAcceptDrops(true);
    imageWell_ = new QLabel(this);
    imageWell_->setObjectName(QStringLiteral("imageWell"));
    imageWell_->setFixedSize(200, 150);
    imageWell_->setAlignment(Qt::AlignCenter);
    imageWell_->setFrameShape(QFrame::StyledPanel);
    imageWell_->setToolTip(QStringLiteral("Drop or paste an image"));
    clearButton_ = new QPushButton(QStringLiteral("Clear"), this);
    loadButton_ = new QPushButton(QStringLiteral("Load Image…"), this);
    descriptionField_ = new QLineEdit(this);
    descriptionField_->setObjectName(QStringLiteral("descriptionField"));
    descriptionField_->setPlaceholderText(QStringLiteral("Enter Description"));
    saveButton_ = new QPushButton(QStringLiteral("Save"), this);
    cancelButton_ = new QPushButton(QStringLiteral("Cancel"), this);

    // The two inner layouts get their owner when addLayout hands them to the main layout.
    auto* thumbButtons = new QHBoxLayout;
    thumbButtons->addWidget(clearButton_);
    thumbButtons->addWidget(loadButton_);
    thumbButtons->addStretch();
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(cancelButton_);
    bottom->addWidget(saveButton_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(imageWell_);
    layout->addLayout(thumbButtons);
    layout->addWidget(new QLabel(QStringLiteral("Description"), this));
    layout->addWidget(descriptionField_);
    layout->addStretch();
    layout->addLayout(bottom);

    connect(clearButton_, &QPushButton::clicked, this, [this] { clearThumbnail(); });
    connect(loadButton_, &QPushButton::clicked, this, [this] { loadThumbnail(); });
    connect(saveButton_, &QPushButton::clicked, this, [this] { saveChanges(); });
    connect(cancelButton_, &QPushButton::clicked, this, [this] { cancelChanges(); });
    connect(descriptionField_, &QLineEdit::textChanged, this, [this] { controlTextDidChange(); });
    // Nothing is bound yet, so this disables all the editing controls until a template is loaded.
    _updateControlStates();
}

TemplateMetadataEditorController::~TemplateMetadataEditorController() = default;

// Location decides, not file permissions. The path is asked anew at each call, so no cached answer
// has to be kept up to date.
bool TemplateMetadataEditorController::boundTemplateIsEditable() const
{
    if (!bound_)
        return false;
    const QString path = bound_->path();
    if (path.isEmpty())
        return false;
    return pathHasRootDirPath(path, pathOf(WorkspaceTemplateManager::userLibraryWorkspaceTemplatesURL()))
           || pathHasRootDirPath(path, pathOf(PluginTemplateManager::userLibraryPluginTemplatesURL()));
}

// A template that can't be edited never counts as changed. The image is tracked by flag rather
// than compared, so choosing the same picture again is a change, whereas text typed and then
// restored to the baseline is not.
bool TemplateMetadataEditorController::hasUnsavedChanges() const
{
    if (!boundTemplateIsEditable())
        return false;
    if (thumbnailChanged_)
        return true;
    return descriptionField_->text() != baselineDescription_;
}

void TemplateMetadataEditorController::_updateControlStates()
{
    const bool editable = boundTemplateIsEditable();
    imageWell_->setEnabled(editable);
    descriptionField_->setReadOnly(!editable);
    descriptionField_->setEnabled(bound_ != nullptr);   // a system template's text can still be selected
    clearButton_->setEnabled(editable);
    loadButton_->setEnabled(editable);
    const bool dirty = editable && hasUnsavedChanges();
    saveButton_->setEnabled(dirty);
    cancelButton_->setEnabled(dirty);
}

// Scales only the displayed copy to fit the 200 by 150 well: an 800 by 300 image is shown at 200
// by 75. pendingThumbnail_ keeps the full size for saving.
void TemplateMetadataEditorController::showThumbnail(const QImage& image)
{
    if (image.isNull())
        imageWell_->clear();
    else
        imageWell_->setPixmap(QPixmap::fromImage(image).scaled(imageWell_->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

// Discards any draft. A null file is allowed and empties both the field and the image well.
void TemplateMetadataEditorController::loadTemplate(const std::shared_ptr<TemplateMetadataFile>& file)
{
    bound_ = file;
    baselineDescription_ = file ? file->templateDescription() : QString();
    pendingThumbnail_ = file ? file->templateThumbnail() : QImage();
    thumbnailChanged_ = false;
    // setText sends textChanged at once. The flag keeps that handler from refreshing the controls
    // halfway through, leaving one refresh at the end when all the state agrees.
    suppressDirtyTracking_ = true;
    descriptionField_->setText(baselineDescription_);
    showThumbnail(pendingThumbnail_);
    suppressDirtyTracking_ = false;
    _updateControlStates();
}

void TemplateMetadataEditorController::rebindAfterReloadToTemplate(const std::shared_ptr<TemplateMetadataFile>& file)
{
    // Must be asked before bound_ changes, since the answer depends on the old template. With
    // edits pending only the file object is swapped; field, image and baseline stay, so the edits
    // still count as unsaved if the new file is editable.
    if (hasUnsavedChanges()) {
        bound_ = file;
        _updateControlStates();
        return;
    }
    loadTemplate(file);
}

// Common entry for dropped and pasted images. The image becomes part of the draft only; the file
// is untouched until a commit.
void TemplateMetadataEditorController::thumbnailWellEdited(const QImage& image)
{
    if (suppressDirtyTracking_ || !boundTemplateIsEditable())
        return;
    pendingThumbnail_ = image;
    thumbnailChanged_ = true;
    showThumbnail(image);
    _updateControlStates();
}

void TemplateMetadataEditorController::clearThumbnail()
{
    if (!boundTemplateIsEditable())
        return;
    // A null image together with the raised flag means the thumbnail is to be removed; the commit
    // then passes empty image data.
    pendingThumbnail_ = QImage();
    thumbnailChanged_ = true;
    suppressDirtyTracking_ = true;
    showThumbnail(QImage());
    suppressDirtyTracking_ = false;
    _updateControlStates();
}

void TemplateMetadataEditorController::loadThumbnail()
{
    if (!boundTemplateIsEditable())
        return;
    std::optional<QString> chosen;
    // A chooser that has been set replaces the file dialog entirely. Either way, no choice or an
    // empty path leaves the draft as it was.
    if (imageChooser_) {
        chosen = imageChooser_(window());
    } else {
        // The filter is built from the formats Qt can read at run time: "png" and "jpg" would give
        // "Images (*.png *.jpg)".
        QStringList patterns;
        for (const QByteArray& format : QImageReader::supportedImageFormats())
            patterns.append(QStringLiteral("*.") + QString::fromLatin1(format));
        const QString filter = patterns.isEmpty() ? QString() : QStringLiteral("Images (%1)").arg(patterns.join(QLatin1Char(' ')));
        const QString picked = QFileDialog::getOpenFileName(window(), QStringLiteral("Choose an image to use as this template's thumbnail."),
                                                            QString(), filter);
        if (!picked.isEmpty())
            chosen = picked;
    }
    if (!chosen || chosen->isEmpty())
        return;
    QImageReader reader(*chosen);
    // Applies the orientation stored in the image's metadata; otherwise a photo taken with a
    // turned camera would appear, and be saved, on its side.
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    // An unreadable file is only logged, and the earlier draft image stays in place.
    if (image.isNull()) {
        PLLog("\t\terr: couldn't load an image from %s %s", PLLogBoundedPath(*chosen).constData(),
              "-[TemplateMetadataEditorController loadThumbnail:]");
        return;
    }
    pendingThumbnail_ = image;
    thumbnailChanged_ = true;
    suppressDirtyTracking_ = true;
    showThumbnail(image);
    suppressDirtyTracking_ = false;
    _updateControlStates();
}

// Nothing needs recording here, since the text is compared with the baseline whenever the controls
// are refreshed.
void TemplateMetadataEditorController::controlTextDidChange()
{
    if (suppressDirtyTracking_)
        return;
    _updateControlStates();
}

void TemplateMetadataEditorController::saveChanges()
{
    if (!boundTemplateIsEditable() || !hasUnsavedChanges())
        return;
    _commitChangesWithCompletion(nullptr);
}

void TemplateMetadataEditorController::cancelChanges()
{
    // Loading the bound template again resets the field, image and flag from the file object. The
    // argument is bound_ itself, so the assignment inside is a self-assignment, which shared_ptr
    // handles.
    loadTemplate(bound_);
}

// Runs to the end before returning and calls a non-empty completion exactly once on every path.
// The image is encoded before the file is asked to save, so an encoding failure writes nothing.
void TemplateMetadataEditorController::_commitChangesWithCompletion(const std::function<void(bool)>& completion)
{
    const auto done = [&](bool ok) {
        if (completion)
            completion(ok);
    };
    if (!bound_) {
        done(false);
        return;
    }
    const QString description = descriptionField_->text();
    QByteArray jpeg;
    if (!pendingThumbnail_.isNull()) {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        if (!pendingThumbnail_.save(&buffer, "JPEG", 85) || jpeg.isEmpty()) {
            _presentError(QStringLiteral("The selected image couldn't be encoded as a JPEG."));
            done(false);
            return;
        }
    }
    PLError error;
    if (!bound_->saveTemplateDescription(description, jpeg, &error)) {
        // A failed save may leave the error unfilled, in which case a general text is shown.
        const QString text = error.domain.isEmpty() && error.userInfo.isEmpty() ? QStringLiteral("Unknown error.")
                                                                               : error.localizedDescription();
        _presentError(text);
        done(false);
        return;
    }
    // The baseline moves only after a successful save. After a failure the draft still differs
    // from it, so Save stays enabled and the user can try again.
    baselineDescription_ = description;
    thumbnailChanged_ = false;
    _updateControlStates();
    done(true);
}

void TemplateMetadataEditorController::_presentError(const QString& text) const
{
    PLRunAlertPanel(QStringLiteral("Couldn’t save template metadata."), text, QStringLiteral("OK"));
}

// Passes true to the continuation when the caller may go on and false when it should stay, always
// before returning. Without unsaved changes it goes on at once and shows no dialog.
void TemplateMetadataEditorController::presentUnsavedGuardWithContinuation(const std::function<void(bool)>& continuation)
{
    if (!hasUnsavedChanges()) {
        if (continuation)
            continuation(true);
        return;
    }
    const QString name = bound_ ? bound_->name() : QString();
    const int answer = PLRunAlertPanel(
        QStringLiteral("Unsaved Changes"),
        QStringLiteral("Save your changes to the template “%1” before continuing?  Your changes will be lost if you don’t save them.").arg(name),
        QStringLiteral("Save"), QStringLiteral("Don’t Save"), QStringLiteral("Cancel"));
    if (answer == 1000) {
        // Capturing by reference works because the commit calls back before it returns. A failed
        // save passes false, so the caller stays on the template with the draft intact.
        _commitChangesWithCompletion([&](bool ok) {
            if (continuation)
                continuation(ok);
        });
    } else if (answer == 1001) {
        // The draft is dropped before the continuation runs, so code in it that checks for unsaved
        // changes finds none.
        loadTemplate(bound_);
        if (continuation)
            continuation(true);
    } else if (continuation) {
        continuation(false);
    }
}

void TemplateMetadataEditorController::dragEnterEvent(QDragEnterEvent* event)
{
    // Accepting here is what lets the drop arrive. Only the kind of data is checked; whether a URL
    // leads to a readable image is settled on dropping.
    if (boundTemplateIsEditable() && (event->mimeData()->hasImage() || event->mimeData()->hasUrls()))
        event->acceptProposedAction();
}

void TemplateMetadataEditorController::dropEvent(QDropEvent* event)
{
    const QMimeData* mime = event->mimeData();
    QImage image;
    // Image data carried by the drag takes precedence over URLs. Of several dropped files only the
    // first is tried, and if it doesn't decode the image stays null and the drop isn't accepted.
    if (mime->hasImage())
        image = qvariant_cast<QImage>(mime->imageData());
    else if (mime->hasUrls() && !mime->urls().isEmpty() && mime->urls().first().isLocalFile())
        image = QImage(mime->urls().first().toLocalFile());
    if (!image.isNull()) {
        thumbnailWellEdited(image);
        event->acceptProposedAction();
    }
}

void TemplateMetadataEditorController::keyPressEvent(QKeyEvent* event)
{
    // With the focus in the description field, paste is left to text handling. A clipboard without
    // an image also falls through to the base class.
    if (event->matches(QKeySequence::Paste) && !descriptionField_->hasFocus()) {
        const QImage image = QApplication::clipboard()->image();
        if (!image.isNull()) {
            thumbnailWellEdited(image);
            return;
        }
    }
    QWidget::keyPressEvent(event);
}
