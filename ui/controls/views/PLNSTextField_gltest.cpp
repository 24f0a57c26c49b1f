#include "ui/controls/views/PLNSScrollView.h"
#include "ui/controls/views/PLNSTextField.h"

#include <QLabel>
#include <QPointer>
#include <gtest/gtest.h>

TEST(PLNSTextField, TheActionRunsOncePerChangeAndNumbersAreFinite)
{
    PLNSTextField field;
    int actions = 0;
    field.setAction([&](PLNSTextField* sender) {
        EXPECT_EQ(sender, &field);
        ++actions;
    });
    field.setStringValue("1920");
    emit field.editingFinished();   // set from code: nothing changed by the user
    EXPECT_EQ(actions, 0);
    field.setText("1280");
    emit field.editingFinished();
    emit field.editingFinished();   // return, then leaving the field
    EXPECT_EQ(actions, 1);
    EXPECT_DOUBLE_EQ(field.doubleValue(), 1280);

    const struct {
        const char* text;
        double value;
    } cases[] = {{" 2.5 ", 2.5}, {"nan", 0}, {"inf", 0}, {"1e999", 0}, {"wide", 0}, {"", 0}};
    for (const auto& c : cases) {
        field.setText(c.text);
        EXPECT_EQ(field.doubleValue(), c.value) << c.text;
    }
    field.setDoubleValue(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(field.stringValue(), "");
}

TEST(PLNSScrollView, TheDocumentViewIsHandedBackNotDeleted)
{
    PLNSScrollView scroll;
    auto* panel = new QLabel("settings");
    scroll.setDocumentView(panel);
    EXPECT_EQ(scroll.documentView(), panel);
    scroll.setDocumentView(nullptr);
    EXPECT_EQ(scroll.documentView(), nullptr);
    QPointer<QLabel> alive(panel);
    EXPECT_TRUE(alive);
    EXPECT_EQ(panel->parent(), nullptr);
    delete panel;   // its owner's to delete
}
