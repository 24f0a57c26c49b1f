#include "ui/builder/ElementViewRegistry.h"

#include "ui/builder/ElementBoxView.h"
#include "ui/builder/models/ElementBox.h"

#include <mutex>
#include <unordered_map>

namespace {
struct Table {
    std::mutex lock;
    std::unordered_map<std::type_index, ElementViewRegistry::Maker> makers;
};

Table& table()
{
    static Table instance;
    return instance;
}
} // namespace

void ElementViewRegistry::registerElementView(std::type_index boxClass, Maker maker)
{
    Table& t = table();
    const std::lock_guard guard(t.lock);
    if (maker)
        t.makers.insert_or_assign(boxClass, std::move(maker));
    else
        t.makers.erase(boxClass);
}

ElementBoxView* ElementViewRegistry::makeElementView(const std::shared_ptr<ElementBox>& box, QWidget* parent)
{
    if (!box)
        return nullptr;
    Maker maker;
    {
        Table& t = table();
        const std::lock_guard guard(t.lock);
        const auto found = t.makers.find(std::type_index(typeid(*box)));
        if (found != t.makers.end())
            maker = found->second;
    }
    if (maker) {
        if (ElementBoxView* view = maker(box, parent))
            return view;
    }
    return new ElementBoxView(box, parent);
}
