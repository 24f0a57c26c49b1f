#pragma once
// A workspace inspector of which the process has one (a plugin kind's options pane): classSetUp
// makes it, builds its pane (Self::awakeFromNib) and registers it with the chain manager, once;
// sharedInspector answers it (null before). The pane is torn down by the subclass's destructor
// (_tearDownView) while its members still stand.
//
// Threads: classSetUp and the pane on main; sharedInspector from any thread (under the slot's
// lock, a leaf).
#include "ui/workspace/InspChainManager.h"
#include "ui/workspace/InspObject.h"
#include "ui/workspace/InspObjectView.h"

#include <QApplication>
#include <QCheckBox>
#include <QPointer>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <mutex>

// A row of a pane: its title and the object name of its control.
struct InspRow {
    const char* title;
    const char* name;
};

template <class Self>
class SharedInspector : public InspectorObject {
public:
    static void classSetUp()
    {
        std::shared_ptr<Self> made;
        {
            std::lock_guard g(slotLock());
            if (slot())
                return;
            made = slot() = std::make_shared<Self>();
        }
        made->awakeFromNib();
        InspectorChainManager::registerInspectorObject(made);
    }
    static std::shared_ptr<Self> sharedInspector()
    {
        std::lock_guard g(slotLock());
        return slot();
    }

protected:
    explicit SharedInspector(const char* name) : InspectorObject(QString::fromLatin1(name)) { setWorkspaceInspector(true); }

    // The pane to build, with a widget application and none built yet; else null.
    InspObjectView* _newView() const
    {
        if (objectView() || !qobject_cast<QApplication*>(QCoreApplication::instance()))
            return nullptr;
        return new InspObjectView;
    }
    // One check box a row (title, object name), added to `column` in order; a click calls
    // `used` with the row's index.
    template <class Box, int N>
    static void _addToggles(QWidget* view, QVBoxLayout* column, const InspRow (&rows)[N], Box (&boxes)[N],
                            const std::function<void(int)>& used)
    {
        for (int i = 0; i < N; ++i) {
            auto* box = new QCheckBox(QString::fromLatin1(rows[i].title), view);
            box->setObjectName(QString::fromLatin1(rows[i].name));
            QObject::connect(box, &QCheckBox::clicked, box, [used, i] { used(i); });
            column->addWidget(box);
            boxes[i] = box;
        }
    }
    // The control `which` of a row array; null out of range.
    template <class Control, int N>
    static auto _at(const QPointer<Control> (&controls)[N], int which) -> Control*
    {
        return which >= 0 && which < N ? controls[which].data() : nullptr;
    }
    // The first inspected object as a T, unless this or it is deleted.
    template <class T>
    std::shared_ptr<T> _inspectedLive() const
    {
        if (deleted())
            return nullptr;
        auto object = std::dynamic_pointer_cast<T>(firstInspectedObject());
        return object && !object->deleted() ? object : nullptr;
    }
    // "(name)" at the right of the pane's title.
    void _showOwnerName(const QString& name) const
    {
        if (InspObjectView* view = objectView())
            view->setRightJustifiedTitle(QStringLiteral("(%1)").arg(name));
    }
    void _tearDownView()
    {
        if (!QCoreApplication::instance())
            setObjectView(nullptr);
        prepareToBeDeleted();
        delete objectView();
    }

private:
    static std::mutex& slotLock()
    {
        static std::mutex m;
        return m;
    }
    static std::shared_ptr<Self>& slot()
    {
        static std::shared_ptr<Self> s;
        return s;
    }
};
