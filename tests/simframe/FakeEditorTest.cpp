// FakeEditorTest.cpp — the software editor module: its control id table, ids it has no control for, the IP buttons, and button, knob and fader traffic.
#include "simframe/FakeEditor.h"

#include "simframe/ModuleLayoutTestSupport.h"

#include <gtest/gtest.h>

namespace msgkit {
namespace {

using module_layout_test::ControlAt;
using module_layout_test::ControlRow;
using module_layout_test::PacketBytes;
using EditorWithDaemon = module_layout_test::ModuleWithDaemon<FakeEditor>;

TEST(FakeEditorTest, EveryControlAnswersToItsIdOfTheTable) {
  (void)msgkit_test::TestApplication();
  FakeEditor editor;
  editor.show();
  EXPECT_EQ(editor.GetModuleKind(), 3);
  EXPECT_EQ(editor.GetSecondIdentityByte(), 1);
  EXPECT_STREQ(editor.GetModuleTypeName(), "editor");
  const ControlRow kRows[] = {
      // Left column.
      {"TopLCD", 0x1003, "lcd"},
      {"ScaleText", 0x1013, "text"},
      {"ScaleKnob", 0x1015, "knob"},
      {"Polarity", 0x101F, "color", "polarity"},
      {"CopyA", 0x1020, "color", "A"},
      {"CopyEdit", 0x1022, "color", "EDIT"},
      {"CopyTrim", 0x1023, "color", "  "},
      {"PasteAuxMatrix", 0x1032, "color", "  "},
      {"PasteB", 0x1034, "color", "B"},
      {"DynamicsMeter", 0x1039, "meter"},
      {"DynamicsPrePost", 0x1036, "color", "pre/post eq"},
      {"DynamicsLCD", 0x1009, "lcd"},
      {"DynamicsKnob", 0x101C, "knob"},
      {"DelayLCD", 0x100A, "lcd"},
      {"DelayFade", 0x101E, "knob"},
      {"SecondRowLast", 0x1012, "lcd"},
      {"EqInOut", 0x111E, "color", "in/out"},
      {"Band6Type", 0x1105, "lcd"},
      {"Band6Bandwidth", 0x1111, "knob"},
      {"Band1Frequency", 0x1106, "lcd"},
      {"Band6Gain", 0x111D, "knob"},
      // Middle column.
      {"BusView", 0x1400, "mono", "VIEW"},
      {"EditBusAssigns", 0x1401, "color", "Edit bus assigns"},
      {"BusKnob", 0x1410, "knob"},
      {"BusText", 0x120F, "text"},
      {"BusButton", 0x121F, "color", "  "},
      {"PanMeter", 0x1225, "meter"},
      {"SoloInPlace", 0x1221, "color", "solo\nin\nplace"},
      {"MainBar", 0x1226, "barmeter"},
      {"FaderLCD", 0x1300, "lcd"},
      {"Fader", 0x1500, "fader"},
      {"PFL", 0x1223, "mono", "PFL/AFL"},
      {"VGroupKnob", 0x1342, "knob"},
      {"LevelFade", 0x1344, "knob"},
      // Right column.
      {"MainText", 0x1420, "text"},
      {"AltLCD", 0x1306, "lcd"},
      {"MainKnob", 0x1411, "knob"},
      {"LockAlt", 0x140C, "color", "lock alt\nselection"},
      {"SystemLevel", 0x140B, "color", "system level"},
      {"SoloClearAll", 0x140E, "color", "solo clear all"},
      {"PageLCD", 0x1304, "lcd"},
      {"PageDown", 0x1333, "color", "down"},
      {"Send1Edit", 0x1310, "color", "edit"},
      {"Send16Meter", 0x138F, "meter"},
      {"Send16PP", 0x1377, "color", "pp"},
      {"Send16Mute", 0x132F, "color", "mute"},
      {"Send15Pan", 0x137F, "color", "pan"},
      {"Send16Knob", 0x1354, "knob"},
      {"SendsLevelFade", 0x1358, "knob"},
      {"PrePost", 0x1334, "color", "pre/post"},
      {"ClearAllPFL", 0x1337, "color", "clear all\nPFL/AFL"},
      {"ListenBar", 0x1391, "barmeter"},
      {"ListenMute", 0x133A, "mono", "mute"},
      // Ids with no control.
      {"BelowTheSendPPKeys", 0x1360, "none"},
      {"LastBelowTheSendPPKeys", 0x1367, "none"},
      {"NoEditorControl", 0x1600, "none"},
  };
  module_layout_test::ExpectControls(editor, kRows, std::size(kRows));

  // 270 controls with an id, each under an id of its own; the phones knob has none.
  uint32_t withId = 0;
  for (uint32_t id = 0x1000; id <= 0x1600; ++id) withId += editor.GetSubscriberOf(uint16_t(id)) != nullptr ? 1 : 0;
  EXPECT_EQ(withId, 270u);
  EXPECT_EQ(editor.findChildren<FakeKnobWidget*>().size(), 57);
  // Send rows alternate white and dark grey knobs; the scale knob is coarse with push.
  EXPECT_EQ(ControlAt<FakeKnobWidget>(editor, 0x1345)->GetKnobColor(), QColor(Qt::white));
  EXPECT_EQ(ControlAt<FakeKnobWidget>(editor, 0x1346)->GetKnobColor(), QColor(Qt::darkGray));
  EXPECT_FALSE(ControlAt<FakeKnobWidget>(editor, 0x1015)->IsFine());
  EXPECT_TRUE(ControlAt<FakeKnobWidget>(editor, 0x1016)->IsFine());
  // Send meters are thin bars across their row, not blocks as high as it.
  EXPECT_GE(ControlAt<QWidget>(editor, 0x1380)->width(), 225);
  EXPECT_LE(ControlAt<QWidget>(editor, 0x1380)->height(), 10);
  EXPECT_GE(ControlAt<QWidget>(editor, 0x1380)->height(), 5);
  // Three columns, left to right.
  const auto x = [&editor](uint16_t id) { return ControlAt<QWidget>(editor, id)->mapTo(&editor, QPoint(0, 0)).x(); };
  EXPECT_LT(x(0x1105), x(0x1500));
  EXPECT_LT(x(0x1500), x(0x1310));
}

TEST(FakeEditorTest, BandTypeLCDsOfBandsOneToFourAreTheIPButtons) {
  EditorWithDaemon peer;
  ASSERT_TRUE(peer.SetUp());
  module_layout_test::ExpectIPButtons(peer, {0x1100, 0x1101, 0x1102, 0x1103}, 0x1104);
}

TEST(FakeEditorTest, DaemonValuesReachTheirControlsAndControlsReportToTheDaemon) {
  EditorWithDaemon peer;
  ASSERT_TRUE(peer.SetUp());
  ASSERT_TRUE(peer.Connect());
  // LED 1 for EDIT (0x1022), LED 0x55 for 0x1600 and 0x1360, which have no control; then identify.
  peer.Send({0xEF, 0xBE, 0x01, 0x00, 0x13, 0x00,  //
             0x03, 0x01, 0x22, 0x10, 0x01,        //
             0x03, 0x01, 0x00, 0x16, 0x55,        //
             0x03, 0x01, 0x60, 0x13, 0x55,        //
             0x01, 0x00, 0x00, 0x00});
  const PacketBytes identity = {0xEF, 0xBE, 0x01, 0x00, 0x08, 0x00, 0x00, 0x04, 0x01, 0x00, 0x03, 0x01, 0x02, 0x01};
  ASSERT_TRUE(EditorWithDaemon::EndsWith(peer.ReceiveUntil(identity), identity));
  EXPECT_EQ(ControlAt<FakeButtonWidget>(peer.module, 0x1022)->GetCurrentColor(), QColor(150, 100, 100));

  // The phones knob turns without a word; the gain knob of band 1 (fine) sends +3.
  FakeKnobWidget* phones = nullptr;
  for (FakeKnobWidget* knob : peer.module.findChildren<FakeKnobWidget*>()) {
    if (knob->GetSubscribedAddress() == ControlPointAddress()) phones = knob;
  }
  ASSERT_NE(phones, nullptr);
  for (FakeKnobWidget* knob : {phones, ControlAt<FakeKnobWidget>(peer.module, 0x1118)}) {
    ASSERT_NE(knob, nullptr);
    module_layout_test::Mouse(knob, QEvent::MouseButtonPress, 2, 5, Qt::LeftButton);
    module_layout_test::Mouse(knob, QEvent::MouseMove, 5, 5, Qt::LeftButton);
    knob->Timeout();
    module_layout_test::Mouse(knob, QEvent::MouseButtonRelease, 5, 5, Qt::LeftButton);
  }
  const PacketBytes turn = module_layout_test::Report(4, 0x1118, {0x03});
  EXPECT_EQ(peer.ReceiveUntil(turn), turn);

  // The fader 0x1500: touched, its position, released.
  auto* fader = ControlAt<FakeFaderWidget>(peer.module, FakeEditor::kFaderId);
  ASSERT_NE(fader, nullptr);
  const int thumb = fader->GetThumbPosition(fader->height());
  module_layout_test::Mouse(fader, QEvent::MouseButtonPress, fader->width() / 2, thumb, Qt::LeftButton);
  module_layout_test::Mouse(fader, QEvent::MouseMove, fader->width() / 2, -50, Qt::LeftButton);
  module_layout_test::Mouse(fader, QEvent::MouseButtonRelease, fader->width() / 2, -50, Qt::LeftButton);
  const PacketBytes touched = module_layout_test::Report(3, 0x1500, {0x01});
  const PacketBytes top = module_layout_test::Report(2, 0x1500, {0xE8, 0x03});
  const PacketBytes released = module_layout_test::Report(3, 0x1500, {0x00});
  const PacketBytes got = peer.ReceiveUntil(released);
  ASSERT_GE(got.size(), touched.size() + top.size() + released.size());
  EXPECT_EQ(PacketBytes(got.begin(), got.begin() + touched.size()), touched);
  EXPECT_EQ(PacketBytes(got.end() - released.size() - top.size(), got.end() - released.size()), top);
  EXPECT_TRUE(EditorWithDaemon::EndsWith(got, released));
}

}  // namespace
}  // namespace msgkit
