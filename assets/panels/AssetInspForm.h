#pragma once
// What every asset inspector's panel shows: the name and description fields (each handed on when
// an edit that changed it ends) and the Save, Save As, Revert and Close commands. Main thread.
#include "control/chains/ObjectChain.h"
#include "render/fx/panels/FXObjectView.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>

namespace AssetInspForm {

// A single-effect asset's one effect is set up in the chain shown, never removed or collapsed:
// its panel's delete cross and expand toggle are hidden. A chain without panels yet is left.
inline void lockSingleEffect(const ObjectChain& chain)
{
    ObjectChainObject::Ptr first;
    {
        const auto g = chain.itemArray().readGuard();
        if (!chain.itemArray().array().isEmpty())
            first = chain.itemArray().array().first();
    }
    ObjectChainObjectView* view = first ? ObjectChainObjectView::viewForObject(first.get()) : nullptr;
    if (!view)
        return;
    if (auto* fx = dynamic_cast<FXObjectView*>(view))
        if (auto* cross = fx->deleteSprite())
            cross->hidden = true;
    if (auto* toggle = view->expandToggleSprite())
        toggle->hidden = true;
    view->update();
}

struct Fields {
    QLineEdit* name = nullptr;
    QLineEdit* description = nullptr;
};

inline QLineEdit* editField(QWidget* view, const char* objectName, std::function<void(const QString&)> edited)
{
    auto* field = new QLineEdit(view);
    field->setObjectName(QString::fromLatin1(objectName));
    QObject::connect(field, &QLineEdit::editingFinished, field, [field, edited = std::move(edited)] {
        if (!field->isModified())
            return;
        field->setModified(false);
        edited(field->text());
    });
    return field;
}

// The "Name:" and "Description:" rows of `form`.
inline Fields addNameAndDescription(QWidget* view, QFormLayout* form, std::function<void(const QString&)> named,
                                    std::function<void(const QString&)> described)
{
    Fields f{editField(view, "assetName", std::move(named)), editField(view, "assetDescription", std::move(described))};
    form->addRow(QStringLiteral("Name:"), f.name);
    form->addRow(QStringLiteral("Description:"), f.description);
    return f;
}

struct Commands {
    std::function<void()> save, saveAs, revert, close;
};

// The four command buttons in a row at the end of `column`.
inline void addCommands(QWidget* view, QVBoxLayout* column, const Commands& commands)
{
    auto* row = new QHBoxLayout;
    const struct {
        const char* title;
        const char* name;
        const std::function<void()>& action;
    } buttons[] = {{"Save", "saveButton", commands.save},
                   {"Save As", "saveAsButton", commands.saveAs},
                   {"Revert", "revertButton", commands.revert},
                   {"Close", "closeButton", commands.close}};
    for (const auto& b : buttons) {
        auto* button = new QPushButton(QString::fromLatin1(b.title), view);
        button->setObjectName(QString::fromLatin1(b.name));
        button->setFocusPolicy(Qt::NoFocus);
        QObject::connect(button, &QPushButton::clicked, button, [action = b.action] {
            if (action)
                action();
        });
        row->addWidget(button);
    }
    column->addLayout(row);
}

} // namespace AssetInspForm
