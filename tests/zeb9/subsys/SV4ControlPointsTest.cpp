// SV4ControlPointsTest.cpp — control-point items: parse errors, carried values, get runs, subscriptions and updates.
#include "zeb9/subsys/SV4TestSupport.h"

#include "zebtcpcomd/FrameLinkTestSupport.h"

namespace {

using namespace sv4_test;
using engine_test::CountLinesContaining;

constexpr uint8_t kSubscribe = 0;
constexpr uint8_t kSetValues = 3;
constexpr uint8_t kGetValues = 4;
constexpr uint8_t kIncrement = 17;
constexpr uint8_t kDecrement = 18;
constexpr uint8_t kUpdate = 48;
constexpr uint8_t kGetResult = 49;
// 20 ms in clock units, which makes 38000 units per millisecond.
constexpr uint32_t kInterval = 760000;

using SV4ControlPointsTest = SV4Fixture;

TEST_F(SV4ControlPointsTest, SubscribeAnswersAtOnceForcedThenReportsChangesAfterTwentyMilliseconds) {
  table.values[Key(0, 14, 3, 0)].number = 760;
  ASSERT_EQ(Sv4(kSubscribe, Cat({{0}, Addr(0, 14, 3, 0), {kEnd}})), 0);
  // An item is six address bytes, a flag byte and the value: tag 2, a two-byte count and 7-bit
  // digits, lowest first. 760 = 5 * 128 + 120 gives 0x78 0x05. The flag 0x40 marks the forced
  // first report; the later one for 800 = 6 * 128 + 32 carries 0x00.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].first, 57);
  EXPECT_EQ(sent[0].second, Answer(kUpdate, {0, 14, 3, 0, 0, 0, 0x40, 2, 2, 0, 0x78, 0x05})) << frame_link_test::Hex(sent[0].second);

  // Written straight into the table, past the set command, so that the tick has to find the change
  // by reading the value.
  table.values[Key(0, 14, 3, 0)].number = 800;
  SetClock(1000 + kInterval);  // exactly 20 ms: not yet
  Tick();
  EXPECT_EQ(sent.size(), 1u);
  SetClock(1000 + kInterval + 1);
  Tick();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].second, Answer(kUpdate, {0, 14, 3, 0, 0, 0, 0x00, 2, 2, 0, 0x20, 0x06})) << frame_link_test::Hex(sent[1].second);
  // Unchanged values are not reported again.
  SetClock(1000 + 3 * kInterval);
  Tick();
  EXPECT_EQ(sent.size(), 2u);
}

TEST_F(SV4ControlPointsTest, ReportsAFailedReadAsAllOnesAndZeroWithoutDigits) {
  table.unreadable[Key(0, 3, 0, 0)] = true;
  ASSERT_EQ(Sv4(kSubscribe, Cat({{0}, Addr(0, 3, 0, 0), {kEnd}, Addr(0, 14, 1, 0), {kEnd}})), 0);
  ASSERT_EQ(sent.size(), 1u);
  // All ones need five digits: four of 7 bits and 0x0F for the last 4, 32 bits together. Zero is
  // sent with a digit count of 0 and no digits.
  EXPECT_EQ(sent[0].second, Answer(kUpdate, Cat({{0, 3, 0, 0, 0, 0, 0x40, 2, 5, 0, 0x7F, 0x7F, 0x7F, 0x7F, 0x0F},
                                                 {0, 14, 1, 0, 0, 0, 0x40, 2, 0, 0}})))
      << frame_link_test::Hex(sent[0].second);
}

TEST_F(SV4ControlPointsTest, SetKeepsSubscribersQuietUnlessFlagOneAsksForAReport) {
  ASSERT_EQ(Sv4(kSubscribe, Cat({{0}, Addr(0, 14, 2, 0), {kEnd}})), 0);
  sent.clear();
  // A plain set also updates what the subscription last knew, so a later tick finds no difference.
  // The first data byte holds the flags; 2 in the second set is flag one, which leaves the
  // difference to be reported.
  ASSERT_EQ(Sv4(kSetValues, Cat({{0}, Addr(0, 14, 2, 0), Num({16}), {kEnd}})), 0);
  EXPECT_EQ(table.values[Key(0, 14, 2, 0)].number, 16u);
  SetClock(1000 + 2 * kInterval);
  Tick();
  EXPECT_TRUE(sent.empty());  // the setter knows the value already
  ASSERT_EQ(Sv4(kSetValues, Cat({{2}, Addr(0, 14, 2, 0), Num({17}), {kEnd}})), 0);
  SetClock(1000 + 4 * kInterval);
  Tick();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].second, Answer(kUpdate, {0, 14, 2, 0, 0, 0, 0x00, 2, 1, 0, 17}));
}

// The value is carried from item to item within one command, so the order of the items decides
// what a later one without a value writes.
TEST_F(SV4ControlPointsTest, ItemsWithoutValueReuseTheValueBefore) {
  ASSERT_EQ(Sv4(kSetValues, Cat({{0}, Addr(0, 1, 1, 0), Num({5}), {kEnd}, Addr(0, 2, 1, 0), {kEnd}})), 0);
  EXPECT_EQ(table.values[Key(0, 1, 1, 0)].number, 5u);
  EXPECT_EQ(table.values[Key(0, 2, 1, 0)].number, 5u);
  // A text item sets the text; a 64-bit or message item drops the value to 0.
  ASSERT_EQ(Sv4(kSetValues, Cat({{0}, Addr(0, 1, 2, 0), Text("Kick"), {kEnd}, Addr(0, 1, 3, 0), {3, 2, 0, 1, 1},
                                 {kEnd}, Addr(0, 1, 4, 0), {4, 0, 0, 1, 0, 0, 0, 0, 0x33}, {kEnd}})),
            0);
  EXPECT_EQ(table.values[Key(0, 1, 2, 0)].text, "Kick");
  EXPECT_EQ(table.values[Key(0, 1, 3, 0)].number, 0u);
  // The text "Kick" of the item before must be gone too, not just replaced by a number.
  EXPECT_FALSE(table.values[Key(0, 1, 3, 0)].hasText);
  EXPECT_EQ(table.values[Key(0, 1, 4, 0)].number, 0u);
}

TEST_F(SV4ControlPointsTest, RangesVisitKindParameterAndIndicesInNestedOrder) {
  ASSERT_EQ(Sv4(kSetValues, Cat({{0}, Addr(0, 7, 1, 4), Addr(0, 8, 2, 5), Num({1}), {kEnd}})), 0);
  // Two parameters, two first indices and two second indices make 8 addresses, with the last index
  // running fastest.
  const uint32_t expected[] = {Key(0, 7, 1, 4), Key(0, 7, 1, 5), Key(0, 7, 2, 4), Key(0, 7, 2, 5),
                               Key(0, 8, 1, 4), Key(0, 8, 1, 5), Key(0, 8, 2, 4), Key(0, 8, 2, 5)};
  ASSERT_EQ(table.sets.size(), 8u);
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(table.sets[i].key, expected[i]) << i;
  // An inverted range names nothing; a third address replaces the second.
  table.sets.clear();
  ASSERT_EQ(Sv4(kSetValues, Cat({{0}, Addr(0, 7, 3, 0), Addr(0, 7, 2, 0), {kEnd}})), 0);
  EXPECT_TRUE(table.sets.empty());
  // The range is 3 to 4 and gives 2 sets; had the second address stayed in force, 3 to 9 would
  // have given 7.
  ASSERT_EQ(Sv4(kSetValues, Cat({{0}, Addr(0, 7, 3, 0), Addr(0, 7, 9, 0), Addr(0, 7, 4, 0), {kEnd}})), 0);
  EXPECT_EQ(table.sets.size(), 2u);
}

TEST_F(SV4ControlPointsTest, RefusesRangesAboveTheAddressLimitSubscribeIncluded) {
  sv4->SetMaxRangeAddresses(4);
  // A range over the limit is refused whole and not cut to 4, and the command still answers 0, so
  // the log line is the sign of it. The next range, 0 to 3, meets the limit exactly and is taken.
  ASSERT_EQ(Sv4(kSubscribe, Cat({{0}, Addr(0, 14, 0, 0), Addr(0, 14, 7, 0), {kEnd}})), 0);
  EXPECT_EQ(sv4->SubscriptionCount(), 0u);
  EXPECT_EQ(CountLinesContaining("range of 8 addresses refused (limit 4)"), 1);
  ASSERT_EQ(Sv4(kSubscribe, Cat({{0}, Addr(0, 14, 0, 0), Addr(0, 14, 3, 0), {kEnd}})), 0);
  EXPECT_EQ(sv4->SubscriptionCount(), 4u);
  // The default limit refuses a range of every parameter over 1024 channels.
  sv4->SetMaxRangeAddresses(msgkit::engine::kDefaultMaxRangeAddresses);
  // 128 parameters times 1024 channels are 131072 addresses.
  ASSERT_EQ(Sv4(kSetValues, Cat({{0}, Addr(0, 0, 0, 0), Addr(0, 127, 1023, 0), {kEnd}})), 0);
  EXPECT_TRUE(table.sets.empty());
}

TEST_F(SV4ControlPointsTest, AdjustAddsWrappingAndSubtractsDownToZero) {
  table.values[Key(0, 14, 1, 0)].number = 10;
  table.values[Key(0, 14, 2, 0)].number = 0xFFFFFFFF;
  table.unreadable[Key(0, 14, 3, 0)] = true;
  // 10 - 20 would wrap below zero and is held at 0, while 0xFFFFFFFF + 2 in the increment wraps to
  // 1. The second item carries the 20 on but cannot be read, so there is no base to adjust and
  // nothing is set.
  ASSERT_EQ(Sv4(kDecrement, Cat({{0}, Addr(0, 14, 1, 0), Num({20}), {kEnd}, Addr(0, 14, 3, 0), {kEnd}})), 0);
  EXPECT_EQ(table.values[Key(0, 14, 1, 0)].number, 0u);
  ASSERT_EQ(Sv4(kIncrement, Cat({{0}, Addr(0, 14, 2, 0), Num({2}), {kEnd}})), 0);
  EXPECT_EQ(table.values[Key(0, 14, 2, 0)].number, 1u);
  EXPECT_EQ(table.sets.size(), 2u);  // the unreadable address was left alone
}

TEST_F(SV4ControlPointsTest, SkipsIsolatedAddressesOnlyWithFlagOne) {
  table.isolated[Key(0, 14, 3, 0)] = true;
  ASSERT_EQ(Sv4(kSetValues, Cat({{1}, Addr(0, 14, 3, 0), Num({9}), {kEnd}})), 0);
  EXPECT_TRUE(table.sets.empty());
  ASSERT_EQ(Sv4(kSetValues, Cat({{0}, Addr(0, 14, 3, 0), Num({9}), {kEnd}})), 0);
  EXPECT_EQ(table.sets.size(), 1u);
}

TEST_F(SV4ControlPointsTest, RampedSetPassesWaitAndFade) {
  // Flag byte 4 announces two times in front of the items, each as two 7-bit digits with the low
  // one first: 10, 0 is a wait of 10, and 0x14, 1 is 20 + 128 = 148 for the fade.
  ASSERT_EQ(Sv4(kSetValues, Cat({{4, 10, 0, 0x14, 1}, Addr(0, 14, 3, 0), Num({5}), {kEnd}})), 0);
  ASSERT_EQ(table.sets.size(), 1u);
  EXPECT_EQ(table.sets[0].wait, 10);
  EXPECT_EQ(table.sets[0].fade, 148);
}

TEST_F(SV4ControlPointsTest, GetCollapsesEqualNeighboursIntoRuns) {
  for (uint16_t i = 0; i < 8; ++i) table.values[Key(0, 20, 1, i)].number = 9;
  // The two bytes after the flags are the request id, which the answer repeats so that the asker
  // can match it.
  const Bytes request = Cat({{0, 5, 0}, Addr(0, 20, 1, 0), Addr(0, 20, 1, 7), {kEnd}});
  ASSERT_EQ(Sv4(kGetValues, request), 0);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].second, Answer(kGetResult, Cat({{5, 0}, Addr(0, 20, 1, 0), Addr(0, 20, 1, 7), {2, 1, 0, 9}})))
      << frame_link_test::Hex(sent[0].second);

  // One different value in the middle splits the answer into 0 to 2, 3 alone and 4 to 7. A run of
  // one address is sent without a second address, and the 9 is sent twice because values are
  // compared with their neighbours.
  table.values[Key(0, 20, 1, 3)].number = 4;
  ASSERT_EQ(Sv4(kGetValues, request), 0);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].second, Answer(kGetResult, Cat({{5, 0}, Addr(0, 20, 1, 0), Addr(0, 20, 1, 2), {2, 1, 0, 9},
                                                     Addr(0, 20, 1, 3), {2, 1, 0, 4}, Addr(0, 20, 1, 4),
                                                     Addr(0, 20, 1, 7), {2, 1, 0, 9}})))
      << frame_link_test::Hex(sent[1].second);
  EXPECT_TRUE(sv4->PriorityToggle());  // a get was served last
}

// A text goes out with tag 1, a two-byte length and its characters.
TEST_F(SV4ControlPointsTest, GetAnswersTextsAloneAndEmptyRequestsWithTheHeader) {
  table.values[Key(0, 1, 2, 0)] = {3, true, "abc"};
  ASSERT_EQ(Sv4(kGetValues, Cat({{0, 7, 0}, Addr(0, 1, 2, 0), {kEnd}})), 0);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].second, Answer(kGetResult, Cat({{7, 0}, Addr(0, 1, 2, 0), {1, 3, 0, 'a', 'b', 'c'}})));
  // No end-of-item tag: only the header and the request id.
  ASSERT_EQ(Sv4(kGetValues, Cat({{0, 8, 0}, Addr(0, 1, 2, 0)})), 0);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].second, Answer(kGetResult, {8, 0}));
}

TEST_F(SV4ControlPointsTest, SplitsUpdatesIntoMessagesOfAtMost512Bytes) {
  Bytes items{0};
  for (uint16_t i = 0; i < 100; ++i) {
    // 0x3FFF0 has 18 bits and needs three 7-bit digits. With 9 bytes around the items, (512 - 9) /
    // 13 leaves room for 38, so 100 items go out as 38, 38 and 24.
    table.values[Key(0, 14, i, 0)].number = 0x3FFF0;  // three digits: 13-byte items
    const Bytes a = Addr(0, 14, i, 0);
    items.insert(items.end(), a.begin(), a.end());
    items.push_back(kEnd);
  }
  ASSERT_EQ(Sv4(kSubscribe, items), 0);
  size_t reported = 0;
  for (const auto& s : sent) {
    EXPECT_LE(s.second.size(), 512u);
    reported += (s.second.size() - 9) / 13;
  }
  EXPECT_EQ(sent.size(), 3u);
  EXPECT_EQ(reported, 100u);
  // Nothing a subscribe sends is charged to the link.
  EXPECT_EQ(msgkit::engine::PortOutputBudget::Backlog(1), 0u);
}

TEST_F(SV4ControlPointsTest, TickStopsReportingWhileTheLinkBudgetIsSpent) {
  ASSERT_EQ(Sv4(kSubscribe, Cat({{0}, Addr(0, 14, 1, 0), {kEnd}})), 0);
  sent.clear();
  table.values[Key(0, 14, 1, 0)].number = 5;
  SetClock(1000 + 2 * kInterval);
  msgkit::engine::PortOutputBudget::AddBytes(1, 100000);
  Tick();
  EXPECT_TRUE(sent.empty());
  // The clock stays where it was, so the second tick shows that the change held back by the budget
  // was kept for later and not lost.
  msgkit::engine::PortOutputBudget::Drain(100000);
  Tick();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(msgkit::engine::PortOutputBudget::Backlog(1), sent[0].second.size());  // charged in full
}

TEST_F(SV4ControlPointsTest, GetsWaitWhileTheLinkIsSpentUpToABound) {
  msgkit::engine::PortOutputBudget::AddBytes(1, 1000000);
  // The requests past the bound also answer 0; the asker learns nothing from the result, and each
  // dropped one leaves a log line.
  for (uint32_t i = 0; i < msgkit::engine::kMaxPendingGets + 5; ++i) {
    ASSERT_EQ(Sv4(kGetValues, Cat({{0, 1, 0}, Addr(0, 14, 1, 0), {kEnd}})), 0);
  }
  EXPECT_TRUE(sent.empty());
  EXPECT_EQ(sv4->PendingGetCount(), msgkit::engine::kMaxPendingGets);
  EXPECT_EQ(CountLinesContaining("get request dropped"), 5);
  // Each tick serves one request regardless of the budget.
  Tick();
  EXPECT_EQ(sv4->PendingGetCount(), msgkit::engine::kMaxPendingGets - 1);
  EXPECT_EQ(sent.size(), 1u);
}

TEST_F(SV4ControlPointsTest, UnsubscribeRemovesOneAndUnsubscribeAllEmptiesTheTable) {
  ASSERT_EQ(Sv4(kSubscribe, Cat({{0}, Addr(0, 14, 1, 0), Addr(0, 14, 3, 0), {kEnd}})), 0);
  EXPECT_EQ(sv4->SubscriptionCount(), 3u);
  // The second item names key 0, which has no subscription; it takes nothing away, so 3 becomes 2.
  ASSERT_EQ(Sv4(1, Cat({{0}, Addr(0, 14, 2, 0), {kEnd}, Addr(0, 0, 0, 0), {kEnd}})), 0);
  EXPECT_EQ(sv4->SubscriptionCount(), 2u);
  EXPECT_EQ(msgkit::engine::GetSubscriptionCount(), 2u);
  ASSERT_EQ(Sv4(2, {}), 0);
  EXPECT_EQ(sv4->SubscriptionCount(), 0u);
  // Key 0 and kind 5 are never subscribed.
  ASSERT_EQ(Sv4(kSubscribe, Cat({{0}, Addr(0, 0, 0, 0), {kEnd}, Addr(5, 1, 1, 1), {kEnd}})), 0);
  EXPECT_EQ(sv4->SubscriptionCount(), 0u);
}

TEST_F(SV4ControlPointsTest, LogsEachTruncatedFieldByItsLetterThenTheEndError) {
  struct Row {
    const char* name;
    Bytes items;
    char letter;
  };
  // The letter tells which read ran out of bytes. A header cut short and a body cut short have
  // different letters: in NumberCountCut the count itself is incomplete, in NumberDigitsCut the
  // count says 5 and one digit follows.
  const Row rows[] = {
      {"AddressCut", {0, 14, 3}, 'A'},
      {"NumberDigitsCut", {2, 5, 0, 1}, 'B'},
      {"NumberCountCut", {2, 3}, 'C'},
      {"TextCut", {1, 10, 0, 'a', 'b'}, 'D'},
      {"TextLengthCut", {1, 5}, 'E'},
      {"Int64Cut", {3, 4, 0, 1}, 'F'},
      {"Int64CountCut", {3}, 'G'},
      {"MessageCut", {4, 0, 0, 9, 0, 0, 0, 0, 1}, 'H'},
      {"MessageHeaderCut", {4, 0, 0, 1}, 'I'},
      {"StampCut", {126, 1, 2}, 'J'},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A new log for each row, since the K line comes with every one of them and would add up
    // otherwise.
    engine_test::ScopedLogStorage fresh;
    ASSERT_EQ(Sv4(kSetValues, Cat({{0}, row.items})), 0);
    const std::string letter = std::string("code=3 tag=") + row.letter;
    EXPECT_EQ(CountLinesContaining(letter), 1);
    EXPECT_EQ(CountLinesContaining("code=3 tag=K"), 1);
  }
  engine_test::ScopedLogStorage fresh;
  // An unknown tag stops the parse with its own message and without the K line that follows a
  // truncated field.
  ASSERT_EQ(Sv4(kSetValues, {0, 5, 1}), 0);
  EXPECT_EQ(CountLinesContaining("ParseCP:  Error, Unknown tag 5 (bufptr=7/9)"), 1);
  EXPECT_EQ(CountLinesContaining("tag=K"), 0);
  EXPECT_TRUE(table.sets.empty());
}

TEST_F(SV4ControlPointsTest, ItemsBeforeAParseErrorStayApplied) {
  // Each item is carried out when its end tag is reached, before the next is parsed. The text that
  // claims 40 characters fails afterwards, and the set before it is not undone, so a command with
  // an error can be half applied.
  ASSERT_EQ(Sv4(kSetValues, Cat({{0}, Addr(0, 14, 1, 0), Num({3}), {kEnd}, {1, 40, 0}})), 0);
  EXPECT_EQ(table.values[Key(0, 14, 1, 0)].number, 3u);
}

TEST_F(SV4ControlPointsTest, PacksKeysFieldByField) {
  // The fields are 3 bits of kind, 7 of parameter and 11 for each index, 32 in all, so the largest
  // values fill the key with ones. The next three checks give the shifts: 29, 22 and 11.
  EXPECT_EQ(Key(7, 127, 2047, 2047), 0xFFFFFFFFu);
  EXPECT_EQ(Key(1, 0, 0, 0), 0x20000000u);
  EXPECT_EQ(Key(0, 1, 0, 0), 0x00400000u);
  EXPECT_EQ(Key(0, 0, 1, 0), 0x00000800u);
  EXPECT_EQ(Key(0, 0, 0, 2048), 0u);  // masked to 11 bits
  // 0xE0000801 read back: the top three bits give kind 7, 0x800 is index1 = 1 and the lowest bit
  // is index2 = 1.
  const msgkit::EngineAddress a = msgkit::engine::UnpackEngineKey(0xE0000801u);
  EXPECT_EQ(a.kind, 7);
  EXPECT_EQ(a.index1, 1);
  EXPECT_EQ(a.index2, 1);
}

}  // namespace
