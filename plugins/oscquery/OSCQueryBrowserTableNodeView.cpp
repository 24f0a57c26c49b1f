/*
 * Builds the three labels of a node's row with shared helpers and fills them from the node, which
 * it holds weakly.
 */
#include "plugins/oscquery/OSCQueryBrowserTableNodeView.h"

#include "plugins/oscquery/OSCQueryBrowserCells.h"
#include "platform/osc/OSCNode.h"

#include <QHBoxLayout>
#include <QLabel>

namespace OSCQueryBrowserCells {

QLabel* makeField(QWidget* parent, const char* name, int stretch, QHBoxLayout* row)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setTextInteractionFlags(Qt::NoTextInteraction);
    row->addWidget(l, stretch);
    return l;
}

QString quoted(const QString& text)
{
    // An empty text stays empty, so a node without a description shows no bare pair of quotes.
    return text.isEmpty() ? QString() : QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace OSCQueryBrowserCells

OSCQueryBrowserTableNodeView::OSCQueryBrowserTableNodeView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("OSCQueryBrowserTableNodeView"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(2, 0, 2, 0);
    nameField_ = OSCQueryBrowserCells::makeField(this, "nameField", 3, row);
    typeTagStringField_ = OSCQueryBrowserCells::makeField(this, "typeTagStringField", 1, row);
    oscDescField_ = OSCQueryBrowserCells::makeField(this, "oscDescField", 3, row);
}

void OSCQueryBrowserTableNodeView::refreshWithNode(const std::shared_ptr<OSCNode>& node)
{
    if (!node)
        return;
    {
        // The lock covers just the holder; the labels are set after it is released, from the
        // caller's strong reference.
        std::lock_guard g(valLock_);
        nodeHolder_ = node;
    }
    nameField_->setText(QStringLiteral("/") + node->nodeName());
    typeTagStringField_->setText(node->typeTagString());
    oscDescField_->setText(OSCQueryBrowserCells::quoted(node->oscDescription()));
}

std::shared_ptr<OSCNode> OSCQueryBrowserTableNodeView::node() const
{
    std::lock_guard g(valLock_);
    // Gives a strong reference, or null once the node has been destroyed, so test the result
    // before use.
    return nodeHolder_.lock();
}
