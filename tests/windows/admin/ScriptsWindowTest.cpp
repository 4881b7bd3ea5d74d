// ScriptsWindowTest.cpp — the script execution window: rows bound to their script slots, status colours, start and stop, commands, drops, header and paging.
#include "windows/admin/ScriptsWindow.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/IndexRangeSet.h"
#include "controlpoints/RecordingGateway.h"
#include "db/OrvDBObject.h"
#include "db/OrvKeyMapping.h"
#include "db/OrvSupportFileHeader.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/WindowTypes.h"
#include "widgets/DelayFaderWidget.h"
#include "widgets/OrvPagerWidget.h"
#include "widgets/OrvSetValueButtonWidget.h"
#include "windows/admin/ScriptsWindowRows.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace msgkit {
namespace {

using namespace component;
using testkit::GatewayCall;
using testkit::RecordingGateway;

ControlPointAddress ScriptPoint(int16_t what, int16_t n) { return ControlPointAddress(kScript, what, n); }

// Gives `view` script slots 0..last and lets it make its rows.
void GiveScriptSlots(OrvPageView* view, int16_t last) {
  ConfigRef config(new Config);
  IndexRangeSet set;
  ASSERT_EQ(set.AppendRange(IndexRange(0, last)), 0);
  ASSERT_EQ(config->PutSingleMapping(ControlPointAddress(kScript), set), 0);
  view->ControlPointValueUpdated(FrameConfigAddress(), ControlPointValue(config));
  const std::string key = "pg" + std::to_string(view->GetUpdateSerial());
  view->KeyedValuesReceived(String(key.c_str()), ControlPointAddressSetRef(), ControlPointValueSetRef());
  view->UpdateStrips();
  QApplication::processEvents();  // the header takes its example row from the event loop
}

class ScriptsViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    view_ = std::make_unique<ScriptsView>(&host_, &mixer_, nullptr);
    view_->resize(600, 400);
    view_->show();
    GiveScriptSlots(view_.get(), 31);
    ASSERT_EQ(view_->GetNumStrips(), 8u);  // no saved pager state: 8 rows
  }
  ScriptsRow* Row(uint32_t i) const { return view_->GetRow(i); }
  void GiveCommand(uint32_t row, const char* command) {
    Row(row)->GetCommandField()->ControlPointValueUpdated(ScriptPoint(kCommand, int16_t(row)),
                                                         ControlPointValue(command));
  }
  std::vector<GatewayCall> Sets() const { return mixer_.CallsOf("Set"); }

  RecordingGateway host_;
  RecordingGateway mixer_;
  std::unique_ptr<ScriptsView> view_;
};

TEST_F(ScriptsViewTest, RowNShowsScriptNAndItsStatusAndButtonsWaitForACommand) {
  for (uint32_t n = 0; n < view_->GetNumStrips(); ++n) {
    SCOPED_TRACE(n);
    ScriptsRow* row = Row(n);
    const int16_t slot = int16_t(n);
    EXPECT_EQ(row->GetCommandField()->GetSubscribedAddress(), ScriptPoint(kCommand, slot));
    EXPECT_EQ(row->GetCommentField()->GetSubscribedAddress(), ScriptPoint(kLabel, slot));
    auto* index = dynamic_cast<SingleAddressSubscriber*>(row->findChild<QWidget*>("stripsel"));
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(index->GetSubscribedAddress(), ScriptPoint(kSelect, slot));
    // No command yet: nothing to watch, start or stop.
    EXPECT_EQ(row->GetStatusLabel()->GetSubscribedAddress(), ControlPointAddress());
    EXPECT_EQ(row->GetStartButton()->GetSubscribedAddress(), ControlPointAddress());
    EXPECT_EQ(row->GetStopButton()->GetSubscribedAddress(), ControlPointAddress());
    EXPECT_TRUE(row->GetStatusLabel()->text().isEmpty());
    EXPECT_EQ(row->GetStatusLabel()->GetBackgroundColor(), QApplication::palette().color(QPalette::Disabled, QPalette::Base));
  }
  const std::vector<std::string> names = {"ssts", "scmd", "tplb", "slbl"};
  for (const std::string& name : names) EXPECT_NE(Row(0)->findChild<QWidget*>(QString::fromStdString(name)), nullptr) << name;

  // A command activates them; emptying it takes them off again.
  mixer_.calls.clear();
  QTest::mouseClick(Row(2)->GetStartButton(), Qt::LeftButton);
  EXPECT_TRUE(Sets().empty());
  GiveCommand(2, "play.py");
  EXPECT_EQ(Row(2)->GetStatusLabel()->GetSubscribedAddress(), ScriptPoint(kStatus, 2));
  EXPECT_EQ(Row(2)->GetStartButton()->GetSubscribedAddress(), ScriptPoint(kStatus, 2));
  EXPECT_EQ(Row(2)->GetStopButton()->GetSubscribedAddress(), ScriptPoint(kStatus, 2));
  EXPECT_EQ(Row(2)->GetStatusLabel()->text(), "Idle");
  EXPECT_EQ(Row(3)->GetStatusLabel()->GetSubscribedAddress(), ControlPointAddress());
  GiveCommand(2, "");
  EXPECT_EQ(Row(2)->GetStatusLabel()->GetSubscribedAddress(), ControlPointAddress());
  EXPECT_TRUE(Row(2)->GetStatusLabel()->text().isEmpty());
}

// A text in the status is why the script is not running (the mixer daemon's words: the
// file it could not open, the script's last line): "Failed", the text in the tool tip.
TEST_F(ScriptsViewTest, StatusShowsRunningRestartIdleOrFailedFramedInItsColourDarkened) {
  GiveCommand(1, "loop.py");
  ScriptStatusLabelWidget* label = Row(1)->GetStatusLabel();
  const struct {
    const char* name;
    ControlPointValue value;
    const char* text;
    QColor background;
    const char* failure;  // the reason the tool tip gives after "Failed: "
  } rows[] = {
      {"running", ControlPointValue(int32_t(1)), "Running", QColor(128, 255, 128), ""},
      {"restart", ControlPointValue(int32_t(2)), "Restart", QColor(Qt::yellow), ""},
      {"stopped", ControlPointValue(int32_t(0)), "Idle", QColor(255, 128, 128), ""},
      {"unknown number", ControlPointValue(int32_t(7)), "Idle", QColor(255, 128, 128), ""},
      {"not an int32", ControlPointValue(1.0f), "Idle", QColor(255, 128, 128), ""},
      {"a text", ControlPointValue("1"), "Failed", QColor(255, 80, 80), "1"},
      {"the file it could not open",
       ControlPointValue("python: can't open file '/opt/templates/loop.py': [Errno 2] No such file or directory"),
       "Failed", QColor(255, 80, 80),
       "python: can't open file '/opt/templates/loop.py': [Errno 2] No such file or directory"},
      {"blanks only", ControlPointValue("  "), "Idle", QColor(255, 128, 128), ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    label->ControlPointValueUpdated(ScriptPoint(kStatus, 1), row.value);
    EXPECT_EQ(label->text(), row.text);
    EXPECT_EQ(label->GetFailure(), row.failure);
    const QString tip = label->GetToolTipText(QPoint(1, 1));
    EXPECT_TRUE(tip.startsWith(label->OrvLabelWidget::GetToolTipText(QPoint(1, 1)))) << tip.toStdString();  // the address
    EXPECT_EQ(tip.contains("Failed: "), row.failure[0] != '\0') << tip.toStdString();
    EXPECT_TRUE(tip.endsWith(row.failure)) << tip.toStdString();
    EXPECT_EQ(label->GetBackgroundColor(), row.background);
    const QImage image = label->grab().toImage();
    ASSERT_GT(image.width(), 4);
    EXPECT_EQ(QColor(image.pixel(0, image.height() / 2)).rgb(), row.background.darker(150).rgb());
    EXPECT_EQ(QColor(image.pixel(2, 2)).rgb(), row.background.rgb());
  }
}

TEST_F(ScriptsViewTest, StartSetsOneStopZeroAndTypedCommandsGoOutTrimmedAsText) {
  GiveCommand(4, "x.py");
  mixer_.calls.clear();
  const struct {
    const char* name;
    OrvSetValueButtonWidget* button;
    int32_t sent;
  } buttons[] = {{"start", Row(4)->GetStartButton(), 1}, {"stop", Row(4)->GetStopButton(), 0}};
  for (const auto& b : buttons) {
    SCOPED_TRACE(b.name);
    mixer_.calls.clear();
    b.button->Clicked();
    const std::vector<GatewayCall> sets = Sets();
    ASSERT_EQ(sets.size(), 1u);
    ASSERT_EQ(sets[0].addresses.size(), 1u);
    EXPECT_EQ(sets[0].addresses[0], ScriptPoint(kStatus, 4));
    EXPECT_EQ(sets[0].values[0], ControlPointValue(b.sent));
  }
  const struct {
    const char* typed;
    const char* sent;
  } commands[] = {{"  run.py \t\r\n", "run.py"}, {"12", "12"}, {"a b.py", "a b.py"}};
  for (const auto& c : commands) {
    SCOPED_TRACE(c.typed);
    mixer_.calls.clear();
    Row(4)->GetCommandField()->SetEditTextAndCommit(QString::fromUtf8(c.typed), true);
    const std::vector<GatewayCall> sets = Sets();
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].addresses[0], ScriptPoint(kCommand, 4));
    EXPECT_EQ(sets[0].values[0], ControlPointValue(c.sent));
  }
  ControlPointValue number(int32_t(5));
  ASSERT_EQ(Row(4)->GetCommandField()->ClampToRange(number), 0);
  EXPECT_EQ(number, ControlPointValue("5"));
}

TEST_F(ScriptsViewTest, ADroppedSupportFileSetsTheCommandAndOtherObjectsAreRefused) {
  ScriptCommandTextWidget* command = Row(6)->GetCommandField();
  EXPECT_TRUE(command->HasAddressText(String("default/sfiles/")));
  EXPECT_FALSE(command->HasAddressText(String("default/kmaps/")));
  OrvSupportFileHeader file;
  file.SetName("show.py");
  OrvKeyMapping mapping;
  mapping.SetName("not a file");
  const struct {
    const char* name;
    const OrvDBObject* object;
    int32_t result;
  } drops[] = {{"support file", &file, 0}, {"key mapping", &mapping, -1}};
  for (const auto& drop : drops) {
    SCOPED_TRACE(drop.name);
    Hashtable<int32_t, const OrvDBObject*> objects;
    ASSERT_EQ(objects.PutValue(3, drop.object), 0);
    MessageRef drag = CreateDragMessage(objects);
    ASSERT_TRUE(drag);
    mixer_.calls.clear();
    EXPECT_EQ(command->RestoreFromMessage(*drag, 0), drop.result);
    const std::vector<GatewayCall> sets = Sets();
    if (drop.result != 0) {
      EXPECT_TRUE(sets.empty());
      continue;
    }
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].addresses[0], ScriptPoint(kCommand, 6));
    EXPECT_EQ(sets[0].values[0], ControlPointValue("show.py"));
    EXPECT_TRUE(command->HasCommand());
  }
}

TEST_F(ScriptsViewTest, StartAndStopButtonsShowTheirIcons) {
  GiveCommand(2, "loop.py");
  const struct {
    const char* name;
    OrvSetValueButtonWidget* button;
    QColor icon;  // the fill of the drawn triangle or square
  } buttons[] = {{"start", Row(2)->GetStartButton(), QColor(40, 170, 40)},
                 {"stop", Row(2)->GetStopButton(), QColor(190, 40, 40)}};
  for (const auto& b : buttons) {
    SCOPED_TRACE(b.name);
    b.button->ControlPointValueUpdated(ScriptPoint(kStatus, 2), ControlPointValue(int32_t(0)));  // idle
    QApplication::processEvents();
    ASSERT_TRUE(b.button->isEnabled());  // a disabled icon is drawn grey
    EXPECT_GE(b.button->width(), b.button->iconSize().width());
    const QImage image = b.button->grab().toImage();
    int filled = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) filled += QColor(image.pixel(x, y)) == b.icon ? 1 : 0;
    }
    EXPECT_GE(filled, 20);  // drawn text-only, the buttons were blank
  }
}

TEST_F(ScriptsViewTest, HeaderLabelsStandOverTheFirstRowsWidgetsAlsoAfterAResize) {
  ScriptsViewHeaderStrip* header = view_->GetHeader();
  ASSERT_NE(header, nullptr);
  ASSERT_EQ(header->GetExample(), Row(0));
  const char* const targets[4] = {"ssts", "scmd", "tplb", "slbl"};
  const char* const titles[4] = {"Status ", "Command ", "Transport ", "Comment "};
  for (const int width : {600, 900}) {
    SCOPED_TRACE(width);
    view_->resize(width, 400);
    QApplication::processEvents();
    for (int32_t i = 0; i < 4; ++i) {
      SCOPED_TRACE(targets[i]);
      QWidget* target = Row(0)->findChild<QWidget*>(targets[i]);
      QLabel* label = header->GetLabel(i);
      EXPECT_EQ(label->text(), titles[i]);
      EXPECT_EQ(label->mapToGlobal(QPoint(0, 0)).x(), target->mapToGlobal(QPoint(0, 0)).x());
      EXPECT_EQ(label->width(), target->width());
    }
  }
  EXPECT_GE(header->minimumHeight(), header->GetLabel(1)->sizeHint().height() + 5);
}

class ScriptsWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    window_ = std::make_unique<ScriptsWindow>(Queue<String>(), kAllWindowTypesAllowed);
  }
  std::unique_ptr<ScriptsWindow> window_;
};

TEST_F(ScriptsWindowTest, IsTypeOvwOPagedByF5AndF6FromAnywhereAndKeepsThePagerInItsState) {
  EXPECT_EQ(window_->GetWindowType(), MakeTypeCode("ovwO"));
  QSize size;
  window_->GetDefaultSize(size);
  EXPECT_EQ(size, QSize(500, 0));
  window_->show();
  GiveScriptSlots(window_->GetView(), 31);
  ASSERT_EQ(window_->GetView()->GetNumStrips(), 8u);
  QApplication::setActiveWindow(window_.get());
  QWidget* elsewhere = window_->GetView()->GetRow(3)->GetCommentField();
  const struct {
    int key;
    int32_t first;
  } keys[] = {{Qt::Key_F6, 8}, {Qt::Key_F6, 16}, {Qt::Key_F5, 8}};
  for (const auto& k : keys) {
    QKeyEvent press(QEvent::KeyPress, k.key, Qt::NoModifier);
    QApplication::sendEvent(elsewhere, &press);
    QApplication::processEvents();
    EXPECT_EQ(window_->GetView()->GetPrimaryFirstVisibleIndex(), k.first) << k.key;
    elsewhere = window_->GetView()->GetRow(0)->GetCommandField();
  }

  window_->SetSecondaryPageIndex(20);
  QApplication::processEvents();
  EXPECT_EQ(window_->GetView()->GetPrimaryFirstVisibleIndex(), 20);
  MessageRef state = GetMessageFromPool();
  ASSERT_EQ(window_->SaveState(*state), 0);
  EXPECT_TRUE(state->HasField(String("vpager")));
  auto restored = std::make_unique<ScriptsWindow>(Queue<String>(), kAllWindowTypesAllowed);
  uint32_t mode = 0;
  ASSERT_EQ(restored->RestoreState(*state, mode), 0);
  restored->show();
  GiveScriptSlots(restored->GetView(), 31);
  EXPECT_EQ(restored->GetView()->GetPrimaryFirstVisibleIndex(), 20);
}

TEST_F(ScriptsWindowTest, AnIndexAskedForBeforeTheConfigurationIsShownWhenItComes) {
  for (const bool shownFirst : {true, false}) {
    SCOPED_TRACE(shownFirst);
    window_ = std::make_unique<ScriptsWindow>(Queue<String>(), kAllWindowTypesAllowed);
    if (shownFirst) window_->show();
    window_->SetSecondaryPageIndex(12);
    window_->show();
    GiveScriptSlots(window_->GetView(), 31);
  EXPECT_EQ(window_->GetView()->GetPrimaryFirstVisibleIndex(), 12);
    ASSERT_GT(window_->GetView()->GetNumStrips(), 0u);
    EXPECT_EQ(window_->GetView()->GetRow(0)->GetCommandField()->GetSubscribedAddress(), ScriptPoint(kCommand, 12));
  }
}

}  // namespace
}  // namespace msgkit
