// The designer's canvas over a layout: moves, resizes and captions change the design and nothing else;
// what leaves a section or what the validator refuses leaves the design as it was and says why; the
// keyboard and the mouse drive the same operations.
#include "programs/layouteditor/designerscene.h"

#include <gtest/gtest.h>

#include <QGraphicsView>
#include <QSignalSpy>
#include <QTest>

#include "platform/reporting/layoutloader.h"
#include "programs/layouteditor/layoutdesigner.h"

namespace layoutsmith {
namespace {

class DesignerSceneTest : public ::testing::Test {
 protected:
  const reporting::ReportLayout original = reporting::LayoutLoader::loadFile(QStringLiteral(VL_REPORT_LAYOUTS "/PatientLong.rpx"));
  DesignerScene scene;

  void SetUp() override { scene.setDesign(original); }

  // The original with one control replaced as `change` says.
  reporting::ReportLayout expected(const QString& name, const std::function<void(reporting::LayoutControl&)>& change) const {
    reporting::ReportLayout layout = original;
    for (auto& section : layout.sections)
      for (auto& control : section.controls)
        if (control.name == name) change(control);
    return layout;
  }
};

// Each case must be accepted, which the scene reports as an empty string. It must change only the
// named control, as `change` describes, and emit designChanged exactly once.
TEST_F(DesignerSceneTest, MovesResizesAndCaptionsChangeThatControlOnly) {
  const struct {
    const char* what;
    std::function<QString(DesignerScene&)> act;
    const char* control;
    std::function<void(reporting::LayoutControl&)> change;
  } cases[] = {
      {"move a text box", [](DesignerScene& s) { return s.moveControl(QStringLiteral("txtIdentifier"), 45, 2.5); }, "txtIdentifier",
       [](reporting::LayoutControl& c) { c.x = 45, c.y = 2.5; }},
      {"move a line, both ends", [](DesignerScene& s) { return s.moveControl(QStringLiteral("linColumns"), 0, 33); }, "linColumns",
       [](reporting::LayoutControl& c) { c.y = 33, c.y2 = 33; }},
      {"resize a label", [](DesignerScene& s) { return s.resizeControl(QStringLiteral("Label7"), 35, 6); }, "Label7",
       [](reporting::LayoutControl& c) { c.width = 35, c.height = 6; }},
      {"shorten a line", [](DesignerScene& s) { return s.resizeControl(QStringLiteral("linHeader"), 150, 0); }, "linHeader",
       [](reporting::LayoutControl& c) { c.x2 = 150; }},
      {"caption", [](DesignerScene& s) { return s.setCaption(QStringLiteral("Label7"), QStringLiteral("PATIENT NAME")); }, "Label7",
       [](reporting::LayoutControl& c) { c.caption = QStringLiteral("PATIENT NAME"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The design is reset before each case, so one case's change never carries into the next.
    scene.setDesign(original);
    QSignalSpy changed(&scene, &DesignerScene::designChanged);
    // An empty reason means the scene accepted the change.
    EXPECT_EQ(c.act(scene), QString());
    // A line moves both of its ends: y and y2 both become 33. Shortening a line through
    // resizeControl changes only its x2 end.
    EXPECT_EQ(scene.design(), expected(QLatin1String(c.control), c.change));
    // Exactly one designChanged signal is expected per accepted operation.
    EXPECT_EQ(changed.count(), 1);
  }
}

// Each refusal must return a reason and emit refused exactly once with that same reason. It must
// leave the design equal to the original.
TEST_F(DesignerSceneTest, AChangeThatCannotBeMadeLeavesTheDesignAndSaysWhy) {
  const struct {
    const char* what;
    std::function<QString(DesignerScene&)> act;
    const char* reason;
  } cases[] = {
      {"past the right edge", [](DesignerScene& s) { return s.moveControl(QStringLiteral("txtName"), 45, 19); },
       "txtName would leave its section PageHeader (180 x 34 mm)"},
      {"below its section", [](DesignerScene& s) { return s.moveControl(QStringLiteral("txtCPS"), 155, 1); },
       "txtCPS would leave its section Detail (180 x 5 mm)"},
      {"too wide", [](DesignerScene& s) { return s.resizeControl(QStringLiteral("Label7"), 200, 5); },
       "Label7 would reach beyond its section PageHeader"},
      {"to nothing", [](DesignerScene& s) { return s.resizeControl(QStringLiteral("Label7"), 0, 5); },
       "Label7 cannot be made smaller than 0.5 mm"},
      {"caption of a text box", [](DesignerScene& s) { return s.setCaption(QStringLiteral("txtName"), QStringLiteral("x")); },
       "txtName is not a label"},
      {"unknown control", [](DesignerScene& s) { return s.deleteControl(QStringLiteral("lblNothing")); },
       "the layout has no control lblNothing"},
      {"refused", [](DesignerScene& s) { return s.deleteControl(QStringLiteral("lblDate")); }, "kept: lblDate"},
  };
  // The validator refuses only the deletion of lblDate. The other reasons in the table come from
  // the scene's own checks on sections, sizes, control kinds and names.
  scene.setValidator([](DesignerScene::Change change, const reporting::LayoutSection&, const reporting::LayoutControl& control) {
    return change == DesignerScene::Change::Delete && control.name == u"lblDate" ? QStringLiteral("kept: lblDate") : QString();
  });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QSignalSpy refused(&scene, &DesignerScene::refused);
    const QString reason = c.act(scene);
    // The reason is matched with startsWith, so the scene may add more text after the expected
    // start.
    EXPECT_TRUE(reason.startsWith(QLatin1String(c.reason))) << reason.toStdString();
    ASSERT_EQ(refused.count(), 1);
    EXPECT_EQ(refused.at(0).at(0).toString(), reason);
    // A refused change leaves the design as it was, so these cases need no reset between them.
    EXPECT_EQ(scene.design(), original);
  }
  // The validator still lets other deletions through: linHeader is removed, and looking it up
  // afterwards gives nullptr.
  EXPECT_EQ(scene.deleteControl(QStringLiteral("linHeader")), QString());
  EXPECT_EQ(scene.control(QStringLiteral("linHeader")), nullptr);
}

// The keyboard reaches the scene through a real, shown view, so the keys go through the same
// operations as the scene's methods.
TEST_F(DesignerSceneTest, ArrowKeysMoveShiftArrowsResizeAndDeleteDeletesTheSelectedControl) {
  QGraphicsView view(&scene);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  // The keys act on the selected control, so Label7 is selected before any key is sent.
  scene.selectControl(QStringLiteral("Label7"));
  ASSERT_EQ(scene.selectedControl(), QStringLiteral("Label7"));
  QTest::keyClick(view.viewport(), Qt::Key_Right);
  QTest::keyClick(view.viewport(), Qt::Key_Down);
  QTest::keyClick(view.viewport(), Qt::Key_Left, Qt::ShiftModifier);
  // One Right and one Down move Label7, and one Shift+Left narrows it. The expected x, y and width
  // are its values after those three keys.
  EXPECT_EQ(scene.design(), expected(QStringLiteral("Label7"), [](reporting::LayoutControl& c) {
              c.x = 0.5, c.y = 19.5, c.width = 39.5;
            }));
  // Delete removes the selected control, Label7, from the design.
  QTest::keyClick(view.viewport(), Qt::Key_Delete);
  EXPECT_EQ(scene.control(QStringLiteral("Label7")), nullptr);
}

TEST_F(DesignerSceneTest, DraggingAControlMovesItAndDraggingItsCornerResizesIt) {
  QGraphicsView view(&scene);
  view.resize(900, 700);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  // The drag presses at the start, sends one move with the left button held and releases at the
  // end. The move is built by hand so that its buttons include Qt::LeftButton.
  auto drag = [&](QPointF from, QPointF by) {
    const QPoint start = view.mapFromScene(from);
    const QPoint end = view.mapFromScene(from + by);
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, start);
    QMouseEvent move(QEvent::MouseMove, end, view.viewport()->mapToGlobal(end), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view.viewport(), &move);
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, end);
  };
  // k converts millimetres into scene units, the units controlRect and mapFromScene use.
  constexpr double k = DesignerScene::kPixelsPerMm;
  // 10 mm right and 1 mm down, from the middle of the label (into free space).
  drag(scene.controlRect(QStringLiteral("Label31")).center(), QPointF(10 * k, 1 * k));
  const reporting::LayoutControl* moved = scene.control(QStringLiteral("Label31"));
  ASSERT_TRUE(moved);
  // After moving 10 mm right and 1 mm down, Label31 is expected at x 10 and y 23.
  EXPECT_EQ(moved->x, 10);
  EXPECT_EQ(moved->y, 23);
  // The bottom right corner 5 mm further right: 5 mm wider.
  const QRectF box = scene.controlRect(QStringLiteral("Label31"));
  // The press starts 3 scene units inside the bottom right corner, so it lands on the control's
  // corner rather than outside it.
  drag(box.bottomRight() - QPointF(3, 3), QPointF(5 * k, 0));
  // A horizontal corner drag changes only the width: it becomes 45 while the height stays 5.
  EXPECT_EQ(scene.control(QStringLiteral("Label31"))->width, 45);
  EXPECT_EQ(scene.control(QStringLiteral("Label31"))->height, 5);
}

}  // namespace
}  // namespace layoutsmith
