#pragma once
// The inspectors of one preset of a button or a slider: what the preset holds, one summary line
// per part, and a column of check boxes choosing which parts a recall restores (the preset's
// update flag). The rows' bits follow the table below, not the bit order, for sliders.
// Threads: inspect and uninspect from any thread; refresh and the check boxes on main.
#include "ui/workspace/InspObject.h"
#include "ui/controls/views/PLNSButton.h"
#include "ui/controls/views/PLNSTextField.h"
#include <functional>

#include <QList>
#include <QPointer>

#include <memory>
#include <optional>

class PLUIObjectPreset;

class ItemPresetInspector : public InspectorObject {
public:
    struct Row {
        qint32 bit;
        QString label;
        // The preset's summary of the part (null: shows empty).
        std::function<std::optional<QString>(const PLUIObjectPreset&)> summary;
    };

    QString className() const override { return kindName_; }
    bool refresh() override;
    QWidget* inspectorView() const override;

    // Rebuilt from the check boxes: each checked row's bit, every other bit 0.
    void matrixUsed();
    // The flag the check boxes stand for, and the boxes set from a flag.
    qint32 flagFromMatrix() const;
    QList<PLNSButton*> presetRestoreMatrix() const;
    QList<PLNSTextField*> summaryFields() const;
    const QList<Row>& rows() const { return rows_; }

protected:
    ItemPresetInspector(const QString& kindName, const QString& name, QList<Row> rows);
    virtual std::optional<qint32> presetUpdateFlagOf(const PLUIObjectPreset& preset) const = 0;
    virtual void setPresetUpdateFlagOf(PLUIObjectPreset& preset, qint32 flag) const = 0;

private:
    void _buildView() const;
    std::shared_ptr<PLUIObjectPreset> _preset() const;

    const QString kindName_;
    const QList<Row> rows_;
    std::shared_ptr<char> life_ = std::make_shared<char>(0);
    mutable QPointer<QWidget> view_;
    mutable QList<QPointer<PLNSButton>> matrix_;
    mutable QList<QPointer<PLNSTextField>> fields_;
};

class ButtonPresetInspector : public ItemPresetInspector {
public:
    ButtonPresetInspector();

protected:
    std::optional<qint32> presetUpdateFlagOf(const PLUIObjectPreset& preset) const override;
    void setPresetUpdateFlagOf(PLUIObjectPreset& preset, qint32 flag) const override;
};

class SliderPresetInspector : public ItemPresetInspector {
public:
    SliderPresetInspector();

protected:
    std::optional<qint32> presetUpdateFlagOf(const PLUIObjectPreset& preset) const override;
    void setPresetUpdateFlagOf(PLUIObjectPreset& preset, qint32 flag) const override;
};
