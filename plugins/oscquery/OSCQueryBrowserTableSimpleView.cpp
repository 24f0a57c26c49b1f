/*
 * Adds a row of labels to the value cell and fills it at each refresh. The base class's refresh
 * runs first and sets up the editors; the name, description and type tag are then read from the
 * same reference, value list and server. A missing server or node leaves the description empty,
 * while the other two labels are still filled.
 */
#include "plugins/oscquery/OSCQueryBrowserTableSimpleView.h"

#include "control/input/M5OSCQueryServer.h"
#include "plugins/oscquery/OSCQueryBrowserCells.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

OSCQueryBrowserTableSimpleView::OSCQueryBrowserTableSimpleView(QWidget* parent) : OSCQueryBrowserTableValueView(parent)
{
    setObjectName(QStringLiteral("OSCQueryBrowserTableSimpleView"));
    auto* labels = new QHBoxLayout();
    nameField_ = OSCQueryBrowserCells::makeField(this, "nameField", 3, labels);
    typeTagStringField_ = OSCQueryBrowserCells::makeField(this, "typeTagStringField", 1, labels);
    oscDescField_ = OSCQueryBrowserCells::makeField(this, "oscDescField", 3, labels);
    // The base constructor has already put the editor row into the column, so index 0 places the
    // labels above it.
    column_->insertLayout(0, labels);
}

void OSCQueryBrowserTableSimpleView::refreshWithValueRef(const M5OSCNodeValueRef::Ptr& valRef,
                                                         const M5OSCNodeValue::Ptr& value,
                                                         const std::shared_ptr<M5OSCQueryServer>& server)
{
    if (!valRef || !value)
        return;
    OSCQueryBrowserTableValueView::refreshWithValueRef(valRef, value, server);
    const QString address = valRef->address();
    // The text after the last slash is the name: "/mixer/gain" shows "/gain", and the root "/"
    // shows "/".
    nameField_->setText(QStringLiteral("/") + address.section(QLatin1Char('/'), -1));
    QString description;
    if (server && server->addressSpace())
        if (const auto node = server->addressSpace()->findNodeForAddress(address, false))
            description = node->oscDescription();
    oscDescField_->setText(OSCQueryBrowserCells::quoted(description));
    typeTagStringField_->setText(OSCValue::typeTagStringForType(value->valTypeForIndex(valRef->index())));
}
