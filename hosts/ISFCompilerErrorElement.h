#pragma once
// The item an ISF holder's panel shows instead of the inputs when the shader does not compile:
// a box titled "ISF Error" with a warning button whose click reveals the compiler's log file of
// the shader (named after the shader, with "txt", in the cache's error-log folder) in the file
// manager, and the message of why the shader failed (the header's refusal or the compiler's log).
// A model the settings view draws; the reveal runs on main.
// Any thread: the fields sit behind one small lock.
#include <QRectF>
#include <QString>

#include <atomic>
#include <mutex>

class ISFCompilerErrorElement {
public:
    static constexpr const char* kKey = "kUIBuilderISFCompilerErrorElementKey";
    static constexpr double kHeight = 50.0;
    static constexpr double kButtonSide = 27.0;
    static constexpr const char* kToolTip =
        "There was a problem compiling this ISF- Click the yellow warning triangle to view the log.";

    QString key() const { return QString::fromLatin1(kKey); }
    QString title() const;
    void setTitle(const QString& title);
    QString failedAssetURL() const;
    void setFailedAssetURL(const QString& path);
    QString errorMessage() const;
    void setErrorMessage(const QString& message);

    // The warning button's frame inside the box's content bounds: a 27 x 27 square, centred.
    static QRectF buttonFrameInBounds(const QRectF& bounds);
    // The log file the button reveals; empty without a failed shader.
    QString logFileToReveal() const;
    // Reveals the log file's folder in the file manager (on main); false without a log path.
    bool buttonClicked();

    void prepareToBeDeleted() { deleted_.store(true); }
    bool deleted() const { return deleted_.load(); }

private:
    std::atomic<bool> deleted_{false};
    mutable std::mutex lock_;   // title_, failedAssetURL_, errorMessage_
    QString title_;
    QString failedAssetURL_;
    QString errorMessage_;
};
