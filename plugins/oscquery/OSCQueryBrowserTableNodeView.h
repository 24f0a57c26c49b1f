#pragma once
// The browser outline's cell of a node that has child nodes or several values: its name, type
// tags and description. It keeps the node weakly, so a node gone from the mirror leaves a cell
// that shows what it showed.
// Main thread only; valLock_ guards the held node.
#include <QWidget>

#include <memory>
#include <mutex>

class OSCNode;
class QLabel;

class OSCQueryBrowserTableNodeView : public QWidget {
    Q_OBJECT

public:
    explicit OSCQueryBrowserTableNodeView(QWidget* parent = nullptr);

    // Nothing for no node.
    void refreshWithNode(const std::shared_ptr<OSCNode>& node);
    std::shared_ptr<OSCNode> node() const;

    QLabel* nameField() const { return nameField_; }
    QLabel* typeTagStringField() const { return typeTagStringField_; }
    QLabel* oscDescField() const { return oscDescField_; }

private:
    mutable std::mutex valLock_;   // nodeHolder_
    std::weak_ptr<OSCNode> nodeHolder_;
    QLabel* nameField_ = nullptr;
    QLabel* typeTagStringField_ = nullptr;
    QLabel* oscDescField_ = nullptr;
};
