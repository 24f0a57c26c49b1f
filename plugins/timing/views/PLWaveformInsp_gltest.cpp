#include "plugins/timing/views/PLWaveformInsp.h"

#include "platform/testing/PLLogCapture.h"
#include "plugins/timing/models/PLWaveform.h"
#include "plugins/timing/models/PLWaveformNode.h"
#include "ui/workspace/InspChainManager.h"

#include <gtest/gtest.h>

#include <QApplication>

namespace {

struct Inspected {
    std::shared_ptr<PLWaveformInspector> insp;
    std::shared_ptr<PLWaveform> curve = PLWaveform::create();

    explicit Inspected(std::initializer_list<QPointF> points)
    {
        PLWaveformInspector::classSetUp();
        insp = PLWaveformInspector::mainInspector();
        for (const QPointF& p : points)
            curve->addNodeAtPoint(p);
        curve->sortPointsArray();
        PLWaveform::inspectThisObject(curve);
        refresh();
    }
    ~Inspected() { PLWaveform::uninspectAll(); }
    void refresh()
    {
        QApplication::processEvents();   // the deferred reselection and removal
        insp->setTablesNeedRefresh(true);
        insp->refresh();
    }
    std::shared_ptr<PLWaveformNode> node(int i) const { return curve->pointsArray().lockCreateArrayCopy().at(i); }
};

} // namespace

TEST(PLWaveformInspector, EditsCellsAndKeepsTheEditedNodeSelected)
{
    Inspected t({{0, 0}, {0.5, 0.5}, {1, 1}});
    ASSERT_TRUE(t.insp->tableView());
    EXPECT_EQ(t.insp->tableView()->rowCount(), 3);
    EXPECT_EQ(t.insp->objectValue(PLWaveformInspector::YPosColumn, 1).toFloat(), 0.5f);

    // Moving the middle node past the last keeps it selected, at its new row.
    t.insp->tableView()->selectRow(1);
    const auto middle = t.node(1);
    t.insp->setObjectValue(QStringLiteral("1.5"), PLWaveformInspector::XPosColumn, 1);
    t.refresh();
    EXPECT_EQ(t.node(2), middle);
    EXPECT_EQ(t.insp->selectedRow(), 2);

    // A text that is no number moves the node to x 0.
    t.insp->setObjectValue(QStringLiteral("abc"), PLWaveformInspector::XPosColumn, 2);
    t.refresh();
    EXPECT_EQ(middle->point().x(), 0.0);

    // Changing the kind replaces the expression by the default, also when the kind stays 8.
    middle->setWaveformType(PLWaveformNode::kExpression);
    middle->setExprString(QStringLiteral("$TIME * 2"));
    t.insp->setObjectValue(QStringLiteral("8"), PLWaveformInspector::TypeColumn, int(t.curve->indexOfNode(middle)));
    EXPECT_EQ(middle->exprString(), QString::fromLatin1(PLWaveformNode::kDefaultExpression));

    // Control point on and its offset.
    const int row = int(t.curve->indexOfNode(middle));
    t.insp->setObjectValue(true, PLWaveformInspector::UseControlPointColumn, row);
    t.insp->setObjectValue(QStringLiteral("0.25"), PLWaveformInspector::ControlPointYColumn, row);
    EXPECT_TRUE(middle->useControlPoint());
    EXPECT_DOUBLE_EQ(middle->controlPoint().y(), 0.25);
}

TEST(PLWaveformInspector, LockedCurvesRefuseEveryEdit)
{
    Inspected t({{0, 0}, {1, 1}});
    t.curve->setLocked(true);
    t.refresh();
    EXPECT_TRUE(t.insp->lockField()->isVisibleTo(t.insp->lockField()->parentWidget()));
    PLLogCapture log;
    t.insp->setObjectValue(QStringLiteral("0.5"), PLWaveformInspector::YPosColumn, 0);
    t.insp->addNodeButtonUsed();
    t.insp->tableView()->selectRow(0);
    t.insp->removeSelectedNodeButtonUsed();
    t.insp->autospaceButton()->setChecked(true);
    t.insp->autoSpaceButtonUsed();
    t.refresh();
    EXPECT_EQ(t.node(0)->point(), QPointF(0, 0));
    EXPECT_EQ(t.curve->pointsArray().lockCount(), 2);
    EXPECT_FALSE(t.curve->autospace());
    EXPECT_TRUE(log.has("attempted to adjust parameter of locked waveform"));
    EXPECT_TRUE(log.has("attempted to add node to locked waveform"));
    EXPECT_TRUE(log.has("attempted to remove node from locked waveform"));
    EXPECT_TRUE(log.has("attempted to change auto-space on locked waveform"));
}

TEST(PLWaveformInspector, AddRemoveAndAutospace)
{
    Inspected t({{0, 0}, {1, 1}});
    // Autospace off: the new node is appended at (1, 0.5) and selected.
    t.insp->addNodeButtonUsed();
    t.refresh();
    ASSERT_EQ(t.curve->pointsArray().lockCount(), 3);
    EXPECT_EQ(t.node(2)->point(), QPointF(1, 0.5));
    EXPECT_EQ(t.insp->selectedRow(), 2);
    // Remove the selected one (deferred to main).
    t.insp->removeSelectedNodeButtonUsed();
    t.refresh();
    EXPECT_EQ(t.curve->pointsArray().lockCount(), 2);
    // Autospace on respaces; the added node becomes the last at x 1.
    t.insp->autospaceButton()->setChecked(true);
    t.insp->autoSpaceButtonUsed();
    t.insp->addNodeButtonUsed();
    t.refresh();
    ASSERT_EQ(t.curve->pointsArray().lockCount(), 3);
    EXPECT_DOUBLE_EQ(t.node(1)->point().x(), 0.5);
    EXPECT_DOUBLE_EQ(t.node(2)->point().x(), 1.0);
    // Autospace off leaves the nodes where they are.
    t.insp->autospaceButton()->setChecked(false);
    t.insp->autoSpaceButtonUsed();
    EXPECT_FALSE(t.curve->autospace());
    EXPECT_DOUBLE_EQ(t.node(1)->point().x(), 0.5);
}

TEST(PLWaveformInspector, ExpressionFieldChecksBeforeStoring)
{
    Inspected t({{0, 0}, {1, 1}});
    // No row selected: "-" and disabled.
    t.insp->tableView()->clearSelection();
    t.insp->tableViewSelectionDidChange();
    EXPECT_FALSE(t.insp->exprField()->isEnabled());
    EXPECT_EQ(t.insp->exprField()->text(), QStringLiteral("-"));

    t.node(0)->setWaveformType(PLWaveformNode::kExpression);
    t.refresh();
    t.insp->tableView()->selectRow(0);
    t.insp->tableViewSelectionDidChange();
    ASSERT_TRUE(t.insp->exprField()->isEnabled());
    EXPECT_EQ(t.insp->exprField()->text(), QString::fromLatin1(PLWaveformNode::kDefaultExpression));

    PLLogCapture log;
    for (const char* bad : {"1 +", "$FOO * 2"}) {
        t.insp->exprField()->setText(QString::fromLatin1(bad));
        t.insp->exprItemUsed();
        EXPECT_EQ(t.node(0)->exprString(), QString::fromLatin1(PLWaveformNode::kDefaultExpression)) << bad;
    }
    EXPECT_EQ(log.count("err: -[PLWaveformInspector exprItemUsed:]"), 2);
    t.insp->exprField()->setText(QStringLiteral("$TIME * 0.5 + $Y"));
    t.insp->exprItemUsed();
    EXPECT_EQ(t.node(0)->exprString(), QStringLiteral("$TIME * 0.5 + $Y"));
    EXPECT_DOUBLE_EQ(t.curve->evaluateAtTime(0.5), 0.25);
}
