// TransportRowTest.cpp — transport rows on a recording gateway: player points, displays, colours, GO, STOP, moves and the GO countdown.
#include "windows/cues/TransportRow.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/RecordingGateway.h"
#include "db/OrvCue.h"
#include "db/OrvCueEntry.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "widgets/DelayFaderWidget.h"
#include "widgets/OrvCheckBoxWidget.h"
#include "widgets/OrvChooserWidget.h"
#include "widgets/OrvPagerWidget.h"
#include "widgets/OrvTextWidget.h"
#include "windows/cues/TimeLeftButton.h"
#include "windows/cues/TransportTableWidget.h"
#include "windows/cues/TransportView.h"

#include <QLabel>
#include <QHeaderView>
#include <QImage>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace msgkit {
namespace {

using namespace component;

// Records the messages sent to the mixer besides the calls.
class TransportRecordingGateway : public testkit::RecordingGateway {
 public:
  // Kept apart from `calls`. TakeOnDeckWrites empties that list but not this one, so it holds the
  // messages of the whole test.
  std::vector<MessageRef> sent;
  int32_t SendMessageToServer(const MessageRef& message, IUpdateGatewaySubscriber*) override {
    sent.push_back(message);
    // Zero reports success to the caller, so the row acts as if the mixer had taken the message.
    return 0;
  }
};

// `last` is the highest player index, not a count: 2 gives players 0, 1 and 2.
ControlPointValue PlayersConfig(int16_t last) {
  ConfigRef config(new Config);
  IndexRangeSet set;
  EXPECT_EQ(set.AppendRange(IndexRange(0, last)), 0);
  EXPECT_EQ(config->PutSingleMapping(ControlPointAddress(kAutomation), set), 0);
  return ControlPointValue(config);
}

// Covers the points that end in kID and the player index. Points with another ending, such as
// kDuration or kEnable, are spelled out where they are used.
ControlPointAddress PlayerPoint(int16_t which, int16_t what, int16_t player) {
  return ControlPointAddress(kAutomation, which, what, kID, player);
}

// `id` names the entry within its list and `cueId` the cue it plays. Neither is the row: {7, 13}
// as the fourth entry sits in row 3.
struct TransportEntry {
  int32_t id;
  int32_t cueId;
  int32_t autoFollow = kAutoFollowNothing;
  bool enabled = true;
};

class TransportRowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    // Two gateways are passed in; the tests read writes, subscriptions and messages from gateway_
    // only.
    view_ = std::make_unique<TransportView>(nullptr, &host_, &gateway_, nullptr, nullptr, nullptr);
  }
  // The view holds pointers to both gateways, so it is destroyed while they still exist.
  void TearDown() override { view_.reset(); }
  // Players 0..last, shown.
  void Configure(int16_t last) {
    view_->show();
    view_->ControlPointValueUpdated(FrameConfigAddress(), PlayersConfig(last));
    // The pager starts with one row: show them all, once the view's first update is answered.
    view_->GetPagerWidget(true)->SetNumVisibleCells(last + 1);
    // The answer's key is "pg" and the view's current update serial, so it has to be built after
    // the calls above.
    const std::string key = "pg" + std::to_string(view_->GetUpdateSerial());
    view_->KeyedValuesReceived(String(key.c_str()), ControlPointAddressSetRef(), ControlPointValueSetRef());
    // Brings the strips up to date now, so that the count below and Row() can be used straight
    // away.
    view_->UpdateStrips();
    ASSERT_EQ(view_->GetNumStrips(), uint32_t(last + 1));
  }
  TransportRow* Row(uint32_t i) const { return view_->GetRow(i); }
  // Hands the value straight to the row, addressed to the row's own player, in place of a gateway
  // update.
  void Send(TransportRow* row, int16_t which, int16_t what, const ControlPointValue& value) {
    row->ControlPointValueUpdated(PlayerPoint(which, what, row->GetPlayerIndex()), value);
  }
  // Cue list 4 with the given entries (cue c named "Cue c"), then the list made active.
  void FeedList(TransportRow* row, const std::vector<TransportEntry>& entries, int32_t disabledCue = -1) {
    // The list is made active first, so the nodes that follow belong to the list the row already
    // shows.
    Send(row, kActive, kCueList, ControlPointValue(int32_t(4)));
    TransportTableWidget* table = row->GetTable();
    table->NodeUpdatesBegin();
    MessageRef root = GetMessageFromPool();
    ASSERT_EQ(root->AppendInt64("serverid", 77), 0);
    table->NodeDataUpdated(String("default"), root);
    int32_t position = 0;
    for (const TransportEntry& e : entries) {
      OrvCue cue;
      cue.SetName(String(("Cue " + std::to_string(e.cueId)).c_str()));
      // Only cue 11 has a comment, so the display test sees names both with and without the
      // bracketed part.
      if (e.cueId == 11) cue.SetComment(String("loud"));
      // The default of -1 matches none of the cue ids used here. This disables the cue; the flag
      // in TransportEntry disables the list entry instead.
      if (e.cueId == disabledCue) cue.ClearPermissionBit(kPermissionEnabled);
      MessageRef cueNode = GetMessageFromPool();
      ASSERT_EQ(cue.SaveToMessage(*cueNode), 0);
      table->NodeDataUpdated(String(("default/cues/" + std::to_string(e.cueId)).c_str()), cueNode);
      OrvCueEntry entry;
      entry.SetCueID(e.cueId);
      entry.SetAutoFollowID(e.autoFollow);
      if (!e.enabled) entry.ClearPermissionBit(kPermissionEnabled);
      MessageRef node = GetMessageFromPool();
      ASSERT_EQ(entry.SaveToMessage(*node), 0);
      const std::string name = "I" + std::to_string(e.id);
      // The index entry gives the row its place and the node after it the contents. Entry 7 in
      // fourth place is inserted at position 3 under the name "I7".
      table->IndexEntryInserted("default/cuelists/4", position++, name.c_str());
      table->NodeDataUpdated(String(("default/cuelists/4/" + name).c_str()), node);
    }
    table->NodeUpdatesDone();
    // Checks that every entry became a row, since the tests address rows by number. A failure
    // leaves only this helper.
    ASSERT_EQ(table->GetNumRows(), int32_t(entries.size()));
  }
  // Rows 0, 1 and 2 hold entries 1, 2 and 3, which play cues 10, 11 and 12.
  static std::vector<TransportEntry> ThreeEntries() { return {{1, 10}, {2, 11}, {3, 12}}; }
  // The Next CueEntry ID values written since the last call.
  std::vector<int32_t> TakeOnDeckWrites(int16_t player) {
    std::vector<int32_t> keys;
    for (const testkit::GatewayCall& call : gateway_.CallsOf("Set")) {
      if (call.addresses.size() == 1 && call.addresses[0] == PlayerPoint(kNext, kCueEntry, player)) {
        // -999 stands in for a missing value, so an empty write shows up as a wrong key and is not
        // skipped.
        keys.push_back(call.values.empty() ? -999 : call.values[0].GetInt32(-999));
      }
    }
    // Drops all recorded calls, not just the ones read. Tests therefore also call this just to
    // discard earlier writes.
    gateway_.calls.clear();
    return keys;
  }

  testkit::RecordingGateway host_;
  TransportRecordingGateway gateway_;
  std::unique_ptr<TransportView> view_;
};

TEST_F(TransportRowTest, EachRowFollowsTheFivePointsOfItsPlayer) {
  Configure(2);
  ASSERT_EQ(view_->GetNumStrips(), 3u);
  for (uint32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    TransportRow* row = Row(i);
    EXPECT_EQ(row->GetPlayerIndex(), int16_t(i));
    std::vector<ControlPointAddress> subscribed;
    for (const testkit::GatewayCall& call : gateway_.CallsOf("Subscribe")) {
      // Only subscriptions made by the row itself count; those of its child widgets have another
      // subscriber. The comparison below also fixes their order.
      if (call.subscriber == row) subscribed.insert(subscribed.end(), call.addresses.begin(), call.addresses.end());
    }
    const int16_t n = int16_t(i);
    EXPECT_EQ(subscribed, (std::vector<ControlPointAddress>{
                              PlayerPoint(kActive, kCueList, n), PlayerPoint(kActive, kCueEntry, n),
                              PlayerPoint(kNext, kCueEntry, n), PlayerPoint(kActive, kCue, n),
                              PlayerPoint(kStatus, kCueEntry, n)}));
    // The widgets inside the row must point at the same player as the row, here through their own
    // effective addresses.
    EXPECT_EQ(row->GetGoButton()->ComputeEffectiveAddress(true), ControlPointAddress(kAutomation, kActive, kDuration, n));
    EXPECT_EQ(row->GetTimeCodeSwitch()->ComputeEffectiveAddress(true),
              ControlPointAddress(kAutomation, kTimeCode, kEnable, n));
    EXPECT_EQ(row->GetChooser()->ComputeEffectiveAddress(true), PlayerPoint(kActive, kCueList, n));
  }
}

TEST_F(TransportRowTest, ValuesOfOtherPlayersOrTypesCountAsNone) {
  Configure(1);
  TransportRow* row = Row(1);
  FeedList(row, ThreeEntries());
  // A valid key is set first, so a value that is ignored (the key stays) can be told from one that
  // counts as none (the key becomes -1).
  Send(row, kNext, kCueEntry, ControlPointValue(MakeCueEntryKey(4, 2)));
  EXPECT_EQ(row->GetOnDeckKey(), MakeCueEntryKey(4, 2));
  // Player 0's value is not this row's.
  row->ControlPointValueUpdated(PlayerPoint(kNext, kCueEntry, 0), ControlPointValue(MakeCueEntryKey(4, 3)));
  EXPECT_EQ(row->GetOnDeckKey(), MakeCueEntryKey(4, 2));
  // A float is no entry key even on the right address, so the key falls to -1 and the display
  // empties.
  Send(row, kNext, kCueEntry, ControlPointValue(1.5f));
  EXPECT_EQ(row->GetOnDeckKey(), -1);
  EXPECT_EQ(row->GetOnDeckDisplay()->text(), QString());
}

TEST_F(TransportRowTest, DisplaysShowPrefixNameAndCommentOfTheKeysEntries) {
  Configure(0);
  TransportRow* row = Row(0);
  FeedList(row, ThreeEntries());
  struct Case {
    const char* name;
    int32_t flags;
    int32_t activeKey;
    int32_t activeCue;
    const char* activeText;
    const char* onDeckText;
  };
  // The kTransport constants are bit numbers, so they are shifted before use.
  const int32_t noPrefix = kTransportInitialDisplayFlags & ~(1 << kTransportShowIndexPrefixes);
  // The number in the prefix is the row counted from zero: entry 2 is in row 1 and shows as "#1:".
  // The fallback to a cue id has no row, hence no prefix.
  const Case cases[] = {
      {"entry of the list, with prefixes", kTransportInitialDisplayFlags, MakeCueEntryKey(4, 2), -1,
       "#1: Cue 11 [loud]", "#2: Cue 12"},
      {"without prefixes", noPrefix, MakeCueEntryKey(4, 1), -1, "Cue 10", "Cue 12"},
      {"a key of another list falls back to the cue id", kTransportInitialDisplayFlags, MakeCueEntryKey(5, 1), 12,
       "Cue 12", "#2: Cue 12"},
      {"no key and no cue", kTransportInitialDisplayFlags, -1, -1, "", "#2: Cue 12"},
  };
  // Sent once and kept for all cases, so the on-deck text changes only with the prefix flag.
  Send(row, kNext, kCueEntry, ControlPointValue(MakeCueEntryKey(4, 3)));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view_->SetDisplayFlags(c.flags);
    Send(row, kActive, kCue, ControlPointValue(c.activeCue));
    Send(row, kActive, kCueEntry, ControlPointValue(c.activeKey));
    EXPECT_EQ(row->GetActiveDisplay()->text().toStdString(), c.activeText);
    EXPECT_EQ(row->GetOnDeckDisplay()->text().toStdString(), c.onDeckText);
  }
  // Key (4, 3) leads through the list entry to cue 12.
  EXPECT_EQ(row->GetOnDeckCueId(), 12);
}

TEST_F(TransportRowTest, RowColoursTakeTheFirstRuleThatApplies) {
  Configure(0);
  TransportRow* row = Row(0);
  // Row 2 follows an auto-follow-next entry; row 4 plays a disabled cue, row 5 is disabled.
  FeedList(row, {{1, 10}, {2, 11}, {3, 12, kAutoFollowNextEntry}, {4, 13}, {5, 14}, {6, 15, kAutoFollowNothing, false}}, 14);
  const TransportColors& c = view_->GetColors();
  // Entry 1 is both active and on deck and entry 2 has the status, so rows 0 and 1 start with
  // different rules.
  Send(row, kActive, kCueEntry, ControlPointValue(MakeCueEntryKey(4, 1)));
  Send(row, kNext, kCueEntry, ControlPointValue(MakeCueEntryKey(4, 1)));
  Send(row, kStatus, kCueEntry, ControlPointValue(MakeCueEntryKey(4, 2)));
  TransportTableWidget* table = row->GetTable();
  // Reads the colour from the model rather than the screen, so nothing has to be painted.
  auto colour = [&](int32_t r) {
    return table->model()->data(table->model()->index(r, CueListEntryTableWidget::kColumnTrigger), Qt::BackgroundRole)
        .value<QColor>();
  };
  EXPECT_EQ(colour(0), BlendColors(c.active, c.onDeck, 0.5f)) << "active and on deck";
  EXPECT_EQ(colour(1), c.status) << "status";
  // Entry 3 is the one with auto-follow-next, yet its own row stays plain; the colour goes to the
  // row after it.
  EXPECT_EQ(colour(2), QApplication::palette().color(QPalette::Active, QPalette::Base)) << "plain";
  EXPECT_EQ(colour(3), c.autoFollow) << "after an auto-follow-next entry";
  EXPECT_EQ(colour(4), GetMarkedRowColor()) << "disabled cue";
  EXPECT_EQ(colour(5), GetMarkedRowColor()) << "disabled entry";
  // Status beats on deck, active beats status.
  Send(row, kNext, kCueEntry, ControlPointValue(MakeCueEntryKey(4, 2)));
  // Entry 1 is no longer on deck, so the blend gives way to the pure active colour. Entry 2 now
  // has status and on deck together, and status shows.
  EXPECT_EQ(colour(0), c.active);
  EXPECT_EQ(colour(1), c.status);
  // -1 takes the status away and uncovers the on-deck colour beneath it.
  Send(row, kStatus, kCueEntry, ControlPointValue(int32_t(-1)));
  EXPECT_EQ(colour(1), c.onDeck);
  Send(row, kActive, kCueEntry, ControlPointValue(MakeCueEntryKey(4, 4)));
  EXPECT_EQ(colour(3), c.active) << "active wins over the auto-follow colour";
  // The name after an auto-follow-next entry is indented by five blanks.
  const QModelIndex name = table->model()->index(3, CueListEntryTableWidget::kColumnCueName);
  EXPECT_EQ(table->model()->data(name, Qt::DisplayRole).toString(), QStringLiteral("     Cue 13"));
  // The entry that sets auto-follow-next is not indented itself, just as it is not coloured.
  EXPECT_EQ(table->model()->data(table->model()->index(2, CueListEntryTableWidget::kColumnCueName), Qt::DisplayRole)
                .toString(),
            QStringLiteral("Cue 12"));
}

// Pinned as numbers, because the other tests compare against the view's own colours and would pass
// with any set.
TEST_F(TransportRowTest, DarkAndLightSchemesHaveTheirOwnColours) {
  const TransportColors light = MakeTransportColors(false);
  const TransportColors dark = MakeTransportColors(true);
  EXPECT_EQ(light.active, QColor(100, 255, 100));
  EXPECT_EQ(light.onDeck, QColor(255, 255, 100));
  EXPECT_EQ(light.autoFollow, QColor(225, 225, 255));
  EXPECT_EQ(light.status, QColor(175, 255, 255));
  EXPECT_EQ(dark.active, QColor(30, 188, 29));
  EXPECT_EQ(dark.onDeck, QColor(173, 173, 26));
  EXPECT_EQ(dark.autoFollow, QColor(49, 72, 72));
  EXPECT_EQ(dark.status, QColor(95, 175, 175));
}

TEST_F(TransportRowTest, SinglePlayerMovesSetItsNextEntryWithinTheList) {
  Configure(2);
  TransportRow* row = Row(2);
  // The last entry has id 7, not 4, so a move that added one to the id instead of going by rows
  // would write the wrong key.
  FeedList(row, {{1, 10}, {2, 11}, {3, 12}, {7, 13}});
  struct Case {
    const char* name;
    int32_t onDeckKey;
    int32_t delta;
    std::vector<int32_t> writes;
  };
  // A step past either end writes nothing. Key (4, 9) belongs to this list but has no row, and a
  // step forward from it lands on the first row, while a key of another list, or none, gives no
  // write.
  const Case cases[] = {
      {"next from the first row", MakeCueEntryKey(4, 1), 1, {MakeCueEntryKey(4, 2)}},
      {"previous from the third row", MakeCueEntryKey(4, 3), -1, {MakeCueEntryKey(4, 2)}},
      {"next on the last row", MakeCueEntryKey(4, 7), 1, {}},
      {"previous on the first row", MakeCueEntryKey(4, 1), -1, {}},
      {"top from the third row", MakeCueEntryKey(4, 3), -kTransportMoveToEnd, {MakeCueEntryKey(4, 1)}},
      {"bottom from the first row", MakeCueEntryKey(4, 1), kTransportMoveToEnd, {MakeCueEntryKey(4, 7)}},
      {"an entry of another list", MakeCueEntryKey(5, 1), 1, {}},
      {"no entry on deck", -1, 1, {}},
      {"an entry of the list not in the table", MakeCueEntryKey(4, 9), 1, {MakeCueEntryKey(4, 1)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Sets the starting point for the case; writes recorded up to here are then dropped, so only
    // the move is counted.
    Send(row, kNext, kCueEntry, ControlPointValue(c.onDeckKey));
    (void)TakeOnDeckWrites(2);
    row->MoveBy(c.delta);
    EXPECT_EQ(TakeOnDeckWrites(2), c.writes);
    // With a single player the row writes the new key to the player's point itself and sends the
    // mixer no message.
    EXPECT_TRUE(gateway_.sent.empty()) << "a single player sends no move command";
  }
  // Each button moves as its key.
  Send(row, kNext, kCueEntry, ControlPointValue(MakeCueEntryKey(4, 2)));
  (void)TakeOnDeckWrites(2);
  // The recorded writes are not fed back to the row, so each click starts from entry 2 again: the
  // results are entries 1, 1 and 3.
  row->GetButton(1)->click();
  row->GetButton(2)->click();
  row->GetButton(3)->click();
  EXPECT_EQ(TakeOnDeckWrites(2), (std::vector<int32_t>{MakeCueEntryKey(4, 1), MakeCueEntryKey(4, 1),
                                                       MakeCueEntryKey(4, 3)}));
}

// After the last cue the player reports nothing on deck: the on-deck display is empty
// while the last cue shows as active, and Previous brings the last entry back on deck,
// Top the first; Next and Bottom have nowhere to go.
TEST_F(TransportRowTest, PastTheLastCueNothingIsOnDeckAndPreviousOrTopComeBack) {
  Configure(2);
  TransportRow* row = Row(2);
  FeedList(row, {{1, 10}, {2, 11}, {3, 12}, {7, 13}});
  // The active cue and entry stay set while the on-deck key is -1. That is what differs from the
  // "no entry on deck" case above, where nothing was active.
  Send(row, kActive, kCue, ControlPointValue(int32_t(13)));
  Send(row, kActive, kCueEntry, ControlPointValue(MakeCueEntryKey(4, 7)));
  Send(row, kNext, kCueEntry, ControlPointValue(int32_t(-1)));
  EXPECT_EQ(row->GetActiveDisplay()->text().toStdString(), "#3: Cue 13");
  EXPECT_EQ(row->GetOnDeckDisplay()->text().toStdString(), "");
  struct Case {
    const char* name;
    int32_t delta;
    std::vector<int32_t> writes;
  };
  // Previous gives entry 7, the active one, and not the entry before it.
  const Case cases[] = {
      {"previous", -1, {MakeCueEntryKey(4, 7)}},
      {"top", -kTransportMoveToEnd, {MakeCueEntryKey(4, 1)}},
      {"next", 1, {}},
      {"bottom", kTransportMoveToEnd, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    (void)TakeOnDeckWrites(2);
    // The on-deck key stays -1 through all cases, since the writes are only recorded; the cases do
    // not affect each other.
    row->MoveBy(c.delta);
    EXPECT_EQ(TakeOnDeckWrites(2), c.writes);
  }
}

TEST_F(TransportRowTest, GoAndStopNameThePlayerInOneRange) {
  Configure(2);
  TransportRow* row = Row(2);
  // Button 4 sends "ovt9" and button 0 sends "ovt8"; the codes below are listed in this click
  // order.
  row->GetButton(4)->click();
  row->GetButton(0)->click();
  ASSERT_EQ(gateway_.sent.size(), 2u);
  const uint32_t codes[] = {MakeTypeCode("ovt9"), MakeTypeCode("ovt8")};
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const Message& m = *gateway_.sent[i];
    EXPECT_EQ(m.what, codes[i]);
    EXPECT_EQ(m.CountFieldItems("irs"), 1u);
    int32_t range = 0;
    ASSERT_EQ(m.ReadInt32("irs", range), 0);
    // One 32-bit value packs two 16-bit player indexes, the two ends of the range. Player 2 alone
    // has 2 at both ends, which gives 0x00020002.
    EXPECT_EQ(range, 0x00020002);
    EXPECT_FALSE(m.HasField("delta"));
  }
}

TEST_F(TransportRowTest, ButtonsNeedAPlayerTheEnableBitAndThePrivilege) {
  Configure(1);
  struct Case {
    const char* name;
    int32_t flags;
    bool permitted;
    bool enabled;
  };
  const Case cases[] = {
      {"initial flags, permitted", kTransportInitialDisplayFlags, true, true},
      {"Enable Transport Controls off", kTransportInitialDisplayFlags & ~(1 << kTransportEnableControls), true, false},
      {"privilege 13 refused", kTransportInitialDisplayFlags, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The recording gateway asks this for permission; every address gets the same answer in a
    // given case.
    gateway_.permits = [&](const ControlPointAddress&) { return c.permitted; };
    view_->SetDisplayFlags(c.flags);
    // Makes the row ask for its permission again after the answer has changed.
    Row(1)->AccessPoliciesChanged();
    for (int32_t b = 0; b < 5; ++b) EXPECT_EQ(Row(1)->GetButton(b)->isEnabled(), c.enabled) << b;
    // The chooser and the time code switch follow the enable bit alone: in the refused case the
    // buttons are off, yet these two are not suppressed.
    const bool on = HasTransportBit(c.flags, kTransportEnableControls);
    EXPECT_EQ(Row(1)->GetChooser()->IsSuppressed(), !on);
    EXPECT_EQ(Row(1)->GetTimeCodeSwitch()->IsSuppressed(), !on);
  }
}

TEST_F(TransportRowTest, TimeCodeSwitchTextStandsOutOnItsGroundInBothSchemes) {
  struct Case {
    const char* name;
    bool dark;
    bool on;
  };
  const Case cases[] = {
      {"light, on", false, true}, {"light, off", false, false}, {"dark, on", true, true}, {"dark, off", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The scheme is set before the view is made, and the view is built anew for each case, so no
    // colours carry over from the previous one.
    ApplyColorScheme(c.dark);
    view_ = std::make_unique<TransportView>(nullptr, &host_, &gateway_, nullptr, nullptr, nullptr);
    Configure(0);
    OrvCheckBoxWidget* box = Row(0)->GetTimeCodeSwitch();
    // Uses the address the switch subscribed to, so the value is taken as its own.
    box->ControlPointValueUpdated(box->GetSubscribedAddress(), ControlPointValue(c.on));
    QCoreApplication::processEvents();
    const QImage image = box->grab().toImage();
    // The scan below leaves out the left quarter and four columns at the right, so a very narrow
    // image would have too little left to count.
    ASSERT_GT(image.width(), 40);
    // The ground right of the text, and the pixels of the text that stand out from it.
    const auto luma = [](QRgb rgb) { return (299 * qRed(rgb) + 587 * qGreen(rgb) + 114 * qBlue(rgb)) / 1000; };
    const QRgb ground = image.pixel(image.width() - 2, image.height() / 2);
    int strong = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = image.width() / 4; x < image.width() - 4; ++x) {
        strong += std::abs(luma(image.pixel(x, y)) - luma(ground)) > 90 ? 1 : 0;
      }
    }
    // Black text on the dark scheme's grey ground had no pixel this far from it.
    EXPECT_GE(strong, 20) << "ground " << QColor(ground).name().toStdString();
  }
  // The scheme applies to the whole application, so the light one is put back for the tests that
  // follow.
  ApplyColorScheme(false);
}

TEST_F(TransportRowTest, DisplayFlagsShowAndSizeTheRowsParts) {
  Configure(1);
  TransportRow* row = Row(0);
  struct Case {
    int32_t bit;
    // The checks use isHidden, which tells whether the part itself was hidden; isVisible would
    // also depend on its parents being shown.
    std::function<bool()> shown;
  };
  const Case cases[] = {
      {kTransportShowCueList, [&] { return !row->GetTable()->isHidden(); }},
      {kTransportShowTimeCode, [&] { return !row->GetTimeCodeGroup()->isHidden(); }},
      {kTransportShowActiveDisplay, [&] { return !row->GetActivePanel()->isHidden(); }},
      {kTransportShowOnDeckDisplay, [&] { return !row->GetOnDeckPanel()->isHidden(); }},
      {kTransportShowControls, [&] { return !row->GetTransportControls()->isHidden(); }},
      {kTransportShowCueListName, [&] { return !row->GetChooser()->isHidden(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bit);
    // Starts each case from the full set and then drops a single bit, so a part that vanishes does
    // so because of its own flag.
    view_->SetDisplayFlags(kTransportInitialDisplayFlags);
    EXPECT_TRUE(c.shown());
    view_->SetDisplayFlags(kTransportInitialDisplayFlags & ~(1 << c.bit));
    EXPECT_FALSE(c.shown());
  }
  // The group goes only when all three of its parts are off. In the loop above one part at a time
  // was hidden.
  const int32_t noControlsGroup = kTransportInitialDisplayFlags & ~((1 << kTransportShowTimeCode) |
                                                                     (1 << kTransportShowControls) |
                                                                     (1 << kTransportShowCueListName));
  view_->SetDisplayFlags(noControlsGroup);
  EXPECT_TRUE(row->GetControlsGroup()->isHidden());
  view_->SetDisplayFlags(kTransportInitialDisplayFlags);
  EXPECT_FALSE(row->GetControlsGroup()->isHidden());
  EXPECT_EQ(row->GetActiveDisplay()->font().pixelSize(), 40);
  EXPECT_EQ(row->GetOnDeckDisplay()->font().pixelSize(), 20);
  // The exclusive or flips both flags. The active display starts enlarged and the on-deck one does
  // not, so 40 and 20 pixels change places.
  view_->SetDisplayFlags(kTransportInitialDisplayFlags ^ (1 << kTransportEnlargeActiveDisplay) ^
                         (1 << kTransportEnlargeOnDeckDisplay));
  EXPECT_EQ(row->GetActiveDisplay()->font().pixelSize(), 20);
  EXPECT_EQ(row->GetOnDeckDisplay()->font().pixelSize(), 40);
}

TEST_F(TransportRowTest, ColouredDisplaysAndTheStatusHighlight) {
  Configure(0);
  TransportRow* row = Row(0);
  FeedList(row, ThreeEntries());
  const TransportColors& c = view_->GetColors();
  const QColor base = QApplication::palette().color(QPalette::Active, QPalette::Base);
  auto background = [](QWidget* w) { return w->palette().color(QPalette::Window); };
  // Without the colour flags the panel has the plain base colour.
  EXPECT_EQ(background(row->GetActivePanel()), base);
  view_->SetDisplayFlags(kTransportInitialDisplayFlags | (1 << kTransportColorActiveDisplay) |
                         (1 << kTransportColorOnDeckDisplay));
  // No active or on-deck key has been sent, so the flags alone are enough to colour the panels.
  EXPECT_EQ(background(row->GetActivePanel()), c.active);
  EXPECT_EQ(background(row->GetOnDeckPanel()), c.onDeck);
  // A status entry takes over the on-deck panel's colour for as long as it is set; -1 gives the
  // on-deck colour back.
  Send(row, kStatus, kCueEntry, ControlPointValue(MakeCueEntryKey(4, 1)));
  EXPECT_EQ(background(row->GetOnDeckPanel()), c.status);
  Send(row, kStatus, kCueEntry, ControlPointValue(int32_t(-1)));
  EXPECT_EQ(background(row->GetOnDeckPanel()), c.onDeck);
}

// The row takes its clock as a plain function, which cannot capture anything, so the time lives in
// a global. It counts microseconds: 200'000 is the fifth of a second.
uint64_t gTransportTestNow = 0;
uint64_t TransportTestClock() { return gTransportTestNow; }

TEST_F(TransportRowTest, DoubleClickPutsTheRowOnDeckAndHoldsTheScrollForAFifthOfASecond) {
  Configure(0);
  TransportRow* row = Row(0);
  std::vector<TransportEntry> many;
  // Entry i lands in row i - 1 and plays cue 100 + i, so row 40 is entry 41. A hundred rows leave
  // plenty to scroll.
  for (int32_t i = 1; i <= 100; ++i) many.push_back({i, 100 + i});
  FeedList(row, many);
  row->SetClock(&TransportTestClock);
  TransportTableWidget* table = row->GetTable();
  // About twelve rows fit, far fewer than the list has, so bringing row 50 into view needs
  // scrolling.
  table->setFixedHeight(12 * table->verticalHeader()->defaultSectionSize());
  QApplication::processEvents();  // lays the table out
  auto firstVisible = [&] { return table->rowAt(0); };
  gTransportTestNow = 1'000'000;
  row->TableRowDoubleClicked(table->model()->index(40, 0));
  EXPECT_EQ(TakeOnDeckWrites(0), std::vector<int32_t>{MakeCueEntryKey(4, 41)});
  const int32_t before = firstVisible();
  // This is the player's answer to the write. Without the hold it would scroll the row away from
  // under the pointer.
  Send(row, kNext, kCueEntry, ControlPointValue(MakeCueEntryKey(4, 41)));
  EXPECT_EQ(firstVisible(), before) << "no scrolling within 0.2 s of the double click";
  // Exactly 0.2 s later the hold has already ended.
  gTransportTestNow += 200'000;
  Send(row, kNext, kCueEntry, ControlPointValue(MakeCueEntryKey(4, 51)));
  // Entry 51 is row 50, and 50 - 2 = 48 comes out on top.
  EXPECT_EQ(firstVisible(), 48) << "the on-deck row with two rows above it";
  // Without the privilege a double click does nothing.
  gateway_.permits = [](const ControlPointAddress&) { return false; };
  // The earlier writes were already taken, and sending values to the row records none, so the
  // empty list speaks for this click alone.
  row->TableRowDoubleClicked(table->model()->index(3, 0));
  EXPECT_TRUE(TakeOnDeckWrites(0).empty());
}

TEST_F(TransportRowTest, StabShowsTheCachedTimeCodeAndSendsNothing) {
  Configure(0);
  TransportRow* row = Row(0);
  // With nothing in the cache the display stays unset and does not show a made-up zero.
  row->StabTimeCode();
  EXPECT_EQ(row->GetStabDisplay()->GetRawValue().GetType(), kValueTypeUnset) << "no time code known yet";
  // The shifted parts add up to 34628608. The test needs only that the display holds this same raw
  // value.
  const int32_t packed = int32_t((1u << 25) | (2u << 19) | (3u << 13) | (4u << 8));
  gateway_.SetKnownValue(ControlPointAddress(kTimeCode), ControlPointValue(packed));
  // Clears the record, so the last check covers only the second stab.
  gateway_.calls.clear();
  row->StabTimeCode();
  EXPECT_EQ(row->GetStabDisplay()->GetRawValue(), ControlPointValue(packed));
  EXPECT_TRUE(gateway_.CallsOf("Set").empty());
}

TEST_F(TransportRowTest, RowsTakeTheRestoredLayoutOfTheirPositionOrTheNearestLowerOne) {
  // Two saved layouts: row 0 hides the Trigger column, row 1 the Cue ID column.
  MessageRef state = GetMessageFromPool();
  // Each pass makes its own row and view, so the second layout does not inherit the hidden column
  // of the first.
  for (int32_t hidden : {CueListEntryTableWidget::kColumnTrigger, CueListEntryTableWidget::kColumnCueId}) {
    TransportView probe(nullptr, &host_, &gateway_, nullptr, nullptr, nullptr);
    TransportRow row(&probe, &host_, &gateway_, nullptr, nullptr, nullptr);
    row.GetTable()->SetColumnShown(hidden, false);
    MessageRef layout = GetMessageFromPool();
    ASSERT_EQ(row.SaveState(*layout), 0);
    // The layouts share one field name, and their order in it is the row they belong to.
    ASSERT_EQ(state->AppendMessage("tw_row", layout), 0);
  }
  // The state is restored before Configure gives the view its four rows, so the layouts must be
  // kept until those rows exist.
  view_->RestoreState(*state);
  Configure(3);
  ASSERT_EQ(view_->GetNumStrips(), 4u);
  // Rows 2 and 3 have no layout of their own and take that of row 1: Trigger shown, Cue ID hidden.
  const bool triggerShown[] = {false, true, true, true};
  for (uint32_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(!Row(i)->GetTable()->isColumnHidden(CueListEntryTableWidget::kColumnTrigger), triggerShown[i]);
    EXPECT_EQ(!Row(i)->GetTable()->isColumnHidden(CueListEntryTableWidget::kColumnCueId), i == 0);
  }
  MessageRef saved = GetMessageFromPool();
  ASSERT_EQ(view_->SaveState(*saved), 0);
  // Four layouts are saved, one for each row present, although only two were restored.
  EXPECT_EQ(saved->CountFieldItems("tw_row"), 4u);
}

TEST(TimeLeftButtonTest, GreenWidthIsComputedInSixtyFourBits) {
  struct Case {
    int32_t value, largest, width, green;
  };
  // The results fit width - value * width / (largest + 1), held between 0 and the width: for 1 of
  // 10 over 110 that is 110 - 110 / 11 = 100. The extra one leaves a little green even at the
  // largest value.
  const Case cases[] = {
      {10, 10, 110, 10},       {1, 10, 110, 100},       {0, 10, 110, 110}, {10, 0, 110, 0},
      {100000000, 100000000, 500, 1},  // value × width passes 2^31
      {2000000000, 2000000000, 1000, 1}, {-5, 10, 110, 110}, {20, 10, 110, 0}, {5, 10, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.value) + "/" + std::to_string(c.largest) + " over " + std::to_string(c.width));
    EXPECT_EQ(TimeLeftGreenWidth(c.value, c.largest, c.width), c.green);
  }
}

TEST(TimeLeftButtonTest, CountdownShowsTheValueOverAGrowingGreenPartAndGoAtZero) {
  ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
  testkit::RecordingGateway gateway;
  TimeLeftButton button(QStringLiteral("GO"), &gateway, nullptr, nullptr);
  button.SetOffsetAddress(0, ControlPointAddress());
  // Gives the green part room for ten separate steps; the loop below needs each width to be
  // greater than the last.
  button.resize(110, 30);
  button.show();
  const ControlPointAddress address = button.ComputeEffectiveAddress(true);
  // Below any real width, so the first comparison holds even if the green part starts at zero.
  int32_t lastGreen = -1;
  for (int32_t v = 10; v >= 1; --v) {
    SCOPED_TRACE(v);
    button.ControlPointValueUpdated(address, ControlPointValue(v));
    EXPECT_EQ(button.text(), QString::number(v));
    // The largest value is the highest one seen in this countdown, so it stays 10 while the value
    // falls.
    EXPECT_EQ(button.GetLargestValue(), 10);
    EXPECT_GT(button.GetGreenWidth(), lastGreen);
    lastGreen = button.GetGreenWidth();
  }
  // Zero ends the countdown: the label returns and the largest value is forgotten. Otherwise the 5
  // that comes next would be measured against 10.
  button.ControlPointValueUpdated(address, ControlPointValue(int32_t(0)));
  EXPECT_EQ(button.text(), QStringLiteral("GO"));
  EXPECT_EQ(button.GetLargestValue(), 0);
  button.ControlPointValueUpdated(address, ControlPointValue(int32_t(5)));
  EXPECT_EQ(button.GetLargestValue(), 5) << "a new countdown starts a new largest value";
  // A value of the wrong type ends the countdown too, even though 5 was still showing.
  button.ControlPointValueUpdated(address, ControlPointValue(1.5f));
  EXPECT_EQ(button.text(), QStringLiteral("GO"));
}

}  // namespace
}  // namespace msgkit
