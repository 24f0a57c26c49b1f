#pragma once
// What the inspectors of one asset of a library share (composition modes, video and value effect
// chains, text and image styles): the one registered inspector, the library it edits (its own or
// the main one), the pane's frame (name and description rows, the kind's rows, the four
// commands), the refusal of an empty or taken name, the description edit, and Revert as Close
// then inspect again.
//
// Self: the inspector, with inspectedAsset, inspectAsset, closeButtonUsed and the field handlers.
// Library: the asset library, with mainInstance and assetNameInUse. Main thread only.
#include "assets/panels/AssetInspForm.h"
#include "ui/workspace/InspChainManager.h"
#include "ui/workspace/InspObject.h"
#include "ui/workspace/InspObjectView.h"

#include <QApplication>
#include <QFormLayout>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include <functional>
#include <memory>

template <class Self, class Library>
class AssetRefInsp : public InspectorObject {
public:
    // The one inspector, made and registered on first use.
    static std::shared_ptr<Self> mainInspector()
    {
        static const std::shared_ptr<Self> instance = [] {
            auto made = std::make_shared<Self>();
            InspectorChainManager::registerInspectorObject(made);
            return made;
        }();
        return instance;
    }

    void setLibrary(Library* library) { library_ = library; }
    Library* library() const { return library_ ? library_ : Library::mainInstance().get(); }
    void setClearSelection(std::function<void()> clear) { clearSelection_ = std::move(clear); }

    // A deletable asset takes the description (an empty one only where takesEmptyDescription_
    // says so); the library is saved.
    void descriptionFieldUsed(const QString& text)
    {
        const auto asset = self().inspectedAsset();
        if (!asset || !asset->deletable() || (text.isEmpty() && !takesEmptyDescription_))
            return;
        asset->setFxDescription(text);
        if (auto* lib = library())
            lib->saveLib();
    }
    // Close, then the same asset inspected again.
    void revertButtonUsed()
    {
        const auto asset = self().inspectedAsset();
        if (!asset)
            return;
        self().closeButtonUsed();
        self().inspectAsset(asset);
    }

    QLineEdit* nameField() const { return name_; }
    QLineEdit* descriptionField() const { return description_; }

protected:
    using InspectorObject::InspectorObject;

    // With a widget application: the pane named `objectName`. `early` makes what must come before
    // the fields in the pane (null: nothing); `rows` adds the kind's form rows and column widgets
    // below the name and description. False (nothing made) without a widget application.
    bool _buildView(const char* objectName, const std::function<void(QWidget* view)>& early,
                    const std::function<void(QWidget* view, QFormLayout* form, QVBoxLayout* column)>& rows)
    {
        if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
            return false;
        auto* view = new InspObjectView;
        view->setObjectName(QString::fromLatin1(objectName));
        if (early)
            early(view);
        auto* column = new QVBoxLayout(view);
        column->setContentsMargins(8, 4, 8, 4);
        auto* form = new QFormLayout;
        column->addLayout(form);
        const auto fields = AssetInspForm::addNameAndDescription(
            view, form, [this](const QString& text) { self().selectedItemNameUsed(text); },
            [this](const QString& text) { descriptionFieldUsed(text); });
        name_ = fields.name;
        description_ = fields.description;
        rows(view, form, column);
        AssetInspForm::addCommands(view, column,
                                   {[this] { self().saveButtonUsed(); }, [this] { self().saveAsButtonUsed(); },
                                    [this] { revertButtonUsed(); }, [this] { self().closeButtonUsed(); }});
        view->adjustSize();
        setObjectView(view);
        return true;
    }
    // From the subclass's destructor, while its members still stand.
    void _deleteView()
    {
        if (!QCoreApplication::instance())
            setObjectView(nullptr);   // the process is ending: the window owns the panel
        delete objectView();
    }
    // A name edit the asset may not take: none to edit, not deletable, empty or in use (its own
    // name among them), which shows the asset's name again.
    template <class AssetPtr>
    bool _nameRefused(const AssetPtr& asset, const QString& name)
    {
        auto* lib = library();
        if (!asset || !lib || !asset->deletable())
            return true;
        if (name.isEmpty() || lib->assetNameInUse(name)) {
            if (name_)
                name_->setText(asset->name());
            return true;
        }
        return false;
    }
    void _clearSelection()
    {
        if (clearSelection_)
            clearSelection_();
    }

    QPointer<QLineEdit> name_;
    QPointer<QLineEdit> description_;
    bool takesEmptyDescription_ = false;

private:
    Self& self() { return static_cast<Self&>(*this); }

    Library* library_ = nullptr;
    std::function<void()> clearSelection_;
};
