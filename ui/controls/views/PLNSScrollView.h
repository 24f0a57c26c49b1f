#pragma once
// The scroll view of the panels: a plain scroll area that holds one document view (a settings
// panel) and resizes it with its width. Main thread only.
#include <QScrollArea>

class PLNSScrollView : public QScrollArea {
public:
    explicit PLNSScrollView(QWidget* parent = nullptr);

    // The scroll view takes the view (Qt parent); null removes the current one, which is handed
    // back to its caller unparented rather than deleted (its owner deletes it).
    void setDocumentView(QWidget* view);
    QWidget* documentView() const;
    QSize documentVisibleSize() const;
};
