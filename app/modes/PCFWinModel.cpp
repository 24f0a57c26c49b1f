/*
 * Keeps an ordered list of shared display models with a sizing mode, and converts both to and from
 * a snapshot. lock_ guards the list; readers take a copy of it through displayModels() and walk
 * that without the lock. The copy shares its models with the list, so a change to a model shows in
 * both. Adding a model either lengthens the list or passes its values to the model already held.
 */
#include "app/modes/PCFWinModel.h"

#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLSnapshotValue.h"

namespace {
const QString kDisplaysKey = QStringLiteral("displays");
const QString kSizingModeKey = QStringLiteral("sizingMode");
} // namespace

std::shared_ptr<PCFWinModel> PCFWinModel::create() { return std::make_shared<PCFWinModel>(); }

std::shared_ptr<PCFWinModel> PCFWinModel::createWithSnapshot(const QVariant& snapshot)
{
    if (snapshot.typeId() != QMetaType::QVariantMap)
        return nullptr;
    auto model = create();
    model->loadSnapshot(snapshot.toMap());
    return model;
}

QVariantMap PCFWinModel::createSnapshot() const
{
    QVariantList displays;
    // Entries are used without a null test because both ways into the list, setDisplayModels and
    // addDisplayModel, turn null away.
    for (const auto& d : displayModels())
        displays.append(d->createSnapshot());
    return {{kDisplaysKey, displays}, {kSizingModeKey, sizingMode()}};
}

void PCFWinModel::loadSnapshot(const QVariantMap& snapshot)
{
    QList<std::shared_ptr<PCFDisplayModel>> models;
    const QVariant displays = snapshot.value(kDisplaysKey);
    // A missing or wrong-typed list leaves models empty, so loading clears the old list. Entries
    // that are not dictionaries are left out, and the rest keep their order.
    if (displays.typeId() == QMetaType::QVariantList)
        for (const QVariant& entry : displays.toList())
            if (auto d = PCFDisplayModel::createWithSnapshot(entry))
                models.append(d);
    setDisplayModels(models);
    setSizingMode(PLSnapshotValue::integer(snapshot.value(kSizingModeKey)).value_or(0));
}

QString PCFWinModel::displayIndexesString() const
{
    QString text;
    const auto models = displayModels();
    for (qsizetype i = 0; i < models.size(); ++i)
        text += (i == 0 ? QString() : QStringLiteral(", ")) + models.at(i)->description();
    return text;
}

QString PCFWinModel::description() const { return QStringLiteral("<PCFWinModel [%1]>").arg(displayIndexesString()); }

QList<std::shared_ptr<PCFDisplayModel>> PCFWinModel::displayModels() const
{
    std::lock_guard g(lock_);
    return displayModels_;
}

void PCFWinModel::setDisplayModels(const QList<std::shared_ptr<PCFDisplayModel>>& models)
{
    QList<std::shared_ptr<PCFDisplayModel>> kept;
    for (const auto& m : models)
        if (m)
            kept.append(m);
    // The swap keeps the locked part short. kept is declared before the guard and so destroyed
    // after it, which releases the old models once the lock is free.
    std::lock_guard g(lock_);
    displayModels_.swap(kept);
}

std::shared_ptr<PCFDisplayModel> PCFWinModel::displayModelForDisplayIndex(qint64 index) const
{
    // The search goes by stored index, not by position, and the first match wins.
    for (const auto& d : displayModels())
        if (d->displayIndex() == index)
            return d;
    return nullptr;
}

bool PCFWinModel::containsDisplayIndex(qint64 index) const { return bool(displayModelForDisplayIndex(index)); }

void PCFWinModel::addDisplayModel(const std::shared_ptr<PCFDisplayModel>& model)
{
    if (!model)
        return;
    {
        std::lock_guard g(lock_);
        const qint64 count = displayModels_.size();
        // An index below the count is taken as already held and goes to updateDisplayModel. That
        // call stands outside this block because it takes lock_ again through displayModels().
        if (model->displayIndex() >= count) {
            // Fills the gap with disabled models so that position and index agree: with one model
            // held, adding index 3 appends pads 1 and 2 and then the model itself.
            for (qint64 i = count; i < model->displayIndex(); ++i) {
                auto pad = PCFDisplayModel::create();
                pad->setDisplayIndex(i);
                displayModels_.append(pad);
            }
            displayModels_.append(model);
            return;
        }
    }
    updateDisplayModel(model);
}

void PCFWinModel::updateDisplayModel(const std::shared_ptr<PCFDisplayModel>& model)
{
    if (!model)
        return;
    const auto target = displayModelForDisplayIndex(model->displayIndex());
    if (!target) {
        PLLog("******* ERR: unable to find display model to update in %s (%s)", "-[PCFWinModel updateDisplayModel:]",
              qPrintable(model->description()));
        return;
    }
    // The values are copied into the held model, so whoever shares that object sees the change,
    // and the model passed in does not join the list. If both are the same object there is nothing
    // to copy.
    if (target != model)
        target->loadSnapshot(model->createSnapshot());
}
