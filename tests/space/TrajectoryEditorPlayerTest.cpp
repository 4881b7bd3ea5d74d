// TrajectoryEditorPlayerTest.cpp — the trajectory editor following a bus's trajectory player through the real mixer daemon and cue server.
#include "space/TrajectoryEditorWidget.h"

#include "cued/CueServerProcessSupport.h"
#include "space/SpaceTestApplication.h"
#include "space/TrajectoryEditorTestSupport.h"
#include "widgets/AxisLabelsWidget.h"
#include "widgets/MixerChainTestSupport.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace msgkit {
namespace {

using msgkit_test::WaitUntilTrue;

class TrajectoryEditorPlayerTest : public cued_process_test::CueServerProcessFixture {
 protected:
  void SetUp() override {
    CueServerProcessFixture::SetUp();
    StartAll();
    ASSERT_TRUE(msgkit_test::ConnectChain(connection_, pool_, chain_, cuePort_, connected_)) << cued_->Output();
    mixer_ = std::make_unique<msgkit_test::MixerChain>();
    ASSERT_TRUE(mixer_->Started()) << mixer_->Output();
    ASSERT_EQ(mixer_->connection.SendMessageToSession(msgkit_test::DaemonConfig({{0, 8, 0}})), 0);
  }

  OrvMessageTransceiverThreadPool pool_{msgkit_test::TestApplication()};
  bool connected_ = false;
  OrvMessageTransceiverHandler connection_;
  msgkit_test::HandlerTransmitter transmitter_{connection_};
  CompleteAutomationUpdateGateway chain_{nullptr, false, true, &transmitter_, 1};
  std::unique_ptr<msgkit_test::MixerChain> mixer_;
};

// The bus page's share of the editor: axis strips, scroll bar, view and edit combo boxes.
struct TestBusPage {
  TestBusPage(IAutomationUpdateGateway* automation, IControlPointValueUpdateGateway* controlPoints) {
    auto* rows = new QVBoxLayout(&page);
    auto* plot = new QHBoxLayout();
    editor = new TrajectoryEditorWidget(automation, controlPoints, nullptr, &page);
    values = new AxisLabelsWidget(editor, false, 1, &page);
    times = new AxisLabelsWidget(editor, true, 0, &page);
    bar = editor->CreateScrollBar(&page);
    viewModes = new QComboBox(&page);
    viewModes->setObjectName("smb_vm");
    editModes = new QComboBox(&page);
    editModes->setObjectName("smb_em");
    for (int i = 0; i < 3; ++i) {
      viewModes->addItem(QStringLiteral("Show ") + TrajectoryEditorWidget::GetViewModeName(i, true));
      editModes->addItem(TrajectoryEditorWidget::GetEditModeName(i));
    }
    QObject::connect(viewModes, &QComboBox::activated, editor, &TrajectoryEditorWidget::SetViewModeInt);
    // Each view has its own widest value label: the strip measures again.
    QObject::connect(viewModes, &QComboBox::activated, values, [this] { values->SetLabelProvider(editor); });
    QObject::connect(editModes, &QComboBox::activated, editor, &TrajectoryEditorWidget::SetEditModeInt);
    QObject::connect(values, &AxisLabelsWidget::Clicked, editor, &TrajectoryEditorWidget::GrabFocus);
    QObject::connect(times, &AxisLabelsWidget::Clicked, editor, &TrajectoryEditorWidget::GrabFocus);
    plot->addWidget(values);
    plot->addWidget(editor, 1);
    rows->addLayout(plot, 1);
    rows->addWidget(times);
    rows->addWidget(bar);
    rows->addWidget(viewModes);
    rows->addWidget(editModes);
    page.resize(520, 320);
    page.show();
  }
  QWidget page;
  TrajectoryEditorWidget* editor = nullptr;
  AxisLabelsWidget* values = nullptr;
  AxisLabelsWidget* times = nullptr;
  TrajectoryEditorWidgetScrollBar* bar = nullptr;
  QComboBox* viewModes = nullptr;
  QComboBox* editModes = nullptr;
};

bool Heard(msgkit_test::MixerChain& mixer, const std::string& line) {
  return WaitUntilTrue([&] { return mixer.Output().find(line) != std::string::npos; });
}

TEST_F(TrajectoryEditorPlayerTest, FollowsThePlayersTrajectoryPositionAndLiveValue) {
  // The project's trajectory, as the server names it.
  struct Probe : IAutomationSubscriber {
    using IAutomationSubscriber::IAutomationSubscriber;
    void NodeDataUpdated(const String& path, const MessageRef& data) override {
      if (data) paths.push_back(path.Cstr());
    }
    std::vector<std::string> paths;
  } probe(&chain_);
  ASSERT_EQ(chain_.SubscribeToNodes(String("default/traj/*"), ConstQueryFilterRef(), &probe, false), 0);
  ASSERT_TRUE(WaitUntilTrue([&] { return !probe.paths.empty(); })) << cued_->Output();
  const int32_t id = atoi(probe.paths[0].c_str() + strlen("default/traj/"));

  int focused = 0;  // outlives the page, whose editor reports focus changes to it
  TestBusPage bus(&chain_, &mixer_->chain);
  TrajectoryEditorWidget& editor = *bus.editor;
  // Shown, the editor subscribes the bus's player ID, position and live level.
  ASSERT_TRUE(Heard(*mixer_, "SUB 56 3.2.0.0 3.6.0.0 3.13.0.0")) << mixer_->Output();
  EXPECT_EQ(bus.viewModes->itemText(1), QStringLiteral("Show Pans"));
  EXPECT_EQ(bus.editModes->itemText(2), QStringLiteral("Drag to Adjust Either"));

  // The player reports its trajectory (the frame counts ids from 1): the editor loads it.
  ASSERT_TRUE(mixer_->FrameOrder("report 3.2.0.0=" + std::to_string(id + 1)));
  ASSERT_TRUE(WaitUntilTrue([&] { return editor.GetTrajectoryId() == id && editor.IsTrajectoryLoaded(); }))
      << editor.GetTrajectoryId() << "\n" << mixer_->Output() << cued_->Output();
  // The frame counts the position in ticks of 1/9.375 ms, plus one.
  ASSERT_TRUE(mixer_->FrameOrder("report 3.6.0.0=23439 3.13.0.0=10000"));
  ASSERT_TRUE(WaitUntilTrue([&] { return editor.GetPlayheadMillis() == 2500; })) << editor.GetPlayheadMillis();
  ASSERT_TRUE(WaitUntilTrue([&] { return editor.GetLiveModeValue() == 1.0f; })) << editor.GetLiveModeValue();

  // The pan view follows the live pan instead of the level.
  bus.viewModes->setCurrentIndex(1);
  Q_EMIT bus.viewModes->activated(1);
  EXPECT_EQ(editor.GetViewMode(), 1);
  ASSERT_TRUE(Heard(*mixer_, "SUB 56 3.11.0.0")) << mixer_->Output();
  EXPECT_TRUE(Heard(*mixer_, "UNSUB 56 3.13.0.0")) << mixer_->Output();

  // A press in the top strip scrubs: the position goes to the player as whole ms.
  const QPoint strip(editor.width() / 2, 5);
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(strip), editor.mapToGlobal(QPointF(strip)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&editor, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(strip), editor.mapToGlobal(QPointF(strip)),
                      Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(&editor, &release);
  EXPECT_EQ(editor.GetPlayheadMillis(), 5000);
  EXPECT_TRUE(Heard(*mixer_, " 3.6.0.0=i46876")) << mixer_->Output();

  // Another trajectory id drops everything and starts over.
  ASSERT_TRUE(mixer_->FrameOrder("report 3.2.0.0=" + std::to_string(id + 8)));
  ASSERT_TRUE(WaitUntilTrue([&] { return editor.GetTrajectoryId() == id + 7; })) << mixer_->Output();
  EXPECT_FALSE(editor.IsTrajectoryLoaded());
  EXPECT_TRUE(editor.GetNodeOrder().empty());

  // A click on an axis strip takes the focus for the editor.
  editor.clearFocus();
  focused = 0;
  QObject::connect(&editor, &TrajectoryEditorWidget::FocusStateChanged, &editor, [&](bool in) { focused += in; });
  QMouseEvent click(QEvent::MouseButtonPress, QPointF(2, 2), bus.times->mapToGlobal(QPointF(2, 2)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(bus.times, &click);
  EXPECT_GE(focused, 1);
}

}  // namespace
}  // namespace msgkit
