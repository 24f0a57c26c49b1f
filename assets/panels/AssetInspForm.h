#pragma once
// What every asset inspector's panel shows: the name and description fields (each handed on when
// an edit that changed it ends) and the Save, Save As, Revert and Close commands. Main thread.
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>

namespace AssetInspForm {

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
