#pragma once
// The application's web view, over QTextBrowser (no web engine here): made on the main thread
// only (create answers null elsewhere, with a log line), torn down once (prepareToBeDeleted, or
// the destructor when nobody prepared it).
#include <QRectF>
#include <QSizeF>
#include <QTextBrowser>

#include <atomic>

class PLWebView : public QTextBrowser {
public:
    // Null off the main thread.
    static PLWebView* create(QWidget* parent = nullptr);
    ~PLWebView() override;

    bool deleted() const { return deleted_.load(); }
    // Detaches its signal receivers, leaves its parent and hides; once.
    virtual void prepareToBeDeleted();

    // The document's size, 320 × 240 without a document.
    QSizeF getPageSize() const;
    // The visible part of the document in its coordinates; the zero rectangle without one.
    QRectF documentVisibleRect() const;
    void scrollDocumentViewToPoint(const QPointF& point);

protected:
    explicit PLWebView(QWidget* parent);

private:
    bool hasDocument() const;

    std::atomic<bool> deleted_{false};
};
