#pragma once
// The element an ISF host's builder shows instead of the inputs when the shader does not compile:
// a box titled "ISF Error" with a warning button whose click reveals the compiler's log file of
// the shader (named after the shader, with "txt", in the cache's error-log folder) in the file
// manager, and the message of why the shader failed (the header's refusal or the compiler's log).
// Made only by the builder (createISFCompilerErrorElement); no delegate. The view draws the button
// (buttonFrameInBounds) and calls buttonClicked; the reveal runs on main.
// Snapshot: the box's keys only.
//
// Threads: any thread. The failed path and the message sit behind one small leaf lock.
#include "ui/builder/models/ElementBox.h"

#include <QRectF>
#include <QString>

#include <memory>
#include <mutex>

class ISFCompilerErrorElement : public ElementBox {
public:
    static constexpr double kButtonSide = 27.0;
    static constexpr const char* kToolTip =
        "There was a problem compiling this ISF- Click the yellow warning triangle to view the log.";

    static std::shared_ptr<ISFCompilerErrorElement> create(const QRectF& frame = QRectF());
    QString description() const override;
    double defaultStackedHeight() const override { return 50; }

    QString failedAssetURL() const;
    void setFailedAssetURL(const QString& path);
    QString errorMessage() const;
    void setErrorMessage(const QString& message);

    // The warning button's frame inside the box's content bounds: a 27 x 27 square, centred.
    static QRectF buttonFrameInBounds(const QRectF& bounds);
    // The log file the button reveals; empty without a failed shader.
    QString logFileToReveal() const;
    // Reveals the log file's folder in the file manager (on main); false without a log path or
    // once deleted.
    bool buttonClicked();

protected:
    using ElementBox::ElementBox;

private:
    mutable std::mutex lock_;   // a leaf: failedAssetURL_, errorMessage_
    QString failedAssetURL_;
    QString errorMessage_;
};
