#include "ui/items/views/ItemInspControls.h"

#include "control/routing/panels/CellInspSupport.h"

namespace ItemInsp {

LearnControls makeLearnControls(QWidget* page, std::weak_ptr<void> life, std::function<void()> detectUsed, std::function<void(int kind)> kindUsed)
{
    LearnControls c;
    c.detectButton = new PLButton(page);
    c.detectButton->setTitle(QStringLiteral("Learn"));
    c.detectButton->setButtonType(1);
    c.kindButton = new PLPopUpButton(page);
    c.kindButton->addItemsWithTitles(CellInsp::detectKindTitles());
    c.styleButton = new PLPopUpButton(page);
    c.styleButton->addItemsWithTitles({QStringLiteral("Single"), QStringLiteral("Continuous"), QStringLiteral("Range")});
    for (PLUIObjectControl* control : std::initializer_list<PLUIObjectControl*>{c.detectButton, c.kindButton, c.styleButton})
        control->setPreventClickInspect(true);
    c.kindButton->selectItemAtIndex(DetectKindAll, false);
    c.styleButton->selectItemAtIndex(DetectStyleContinuous, false);
    c.detectButton->setAction(CellInsp::mainAction(life, std::move(detectUsed)));
    QPointer<PLPopUpButton> kind = c.kindButton;
    c.kindButton->setAction(CellInsp::mainAction(life, [kind, kindUsed = std::move(kindUsed)] {
        if (kind && kindUsed)
            kindUsed(int(kind->indexOfSelectedItem()));
    }));
    return c;
}

void describeLearnControls(const LearnControls& c, const QString& d)
{
    if (c.detectButton)
        c.detectButton->setUIItemDescription(d);
    if (c.kindButton)
        c.kindButton->setUIItemDescription(QStringLiteral("%1 -> Detect Kind").arg(d));
    if (c.styleButton)
        c.styleButton->setUIItemDescription(QStringLiteral("%1 -> Detect Style").arg(d));
}

} // namespace ItemInsp
