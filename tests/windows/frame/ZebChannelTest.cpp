// ZebChannelTest.cpp — the channel message, typed indices, titles, sub-types and their spin box,
// kind changes with one index per kind, whole-row and pair changes, and ripple numbering.
#include "windows/frame/ZebChannel.h"

#include "msgkit/message/Message.h"
#include "msgkit/util/String.h"
#include "util/IControlChangeModifiersProvider.h"
#include "widgets/OrvLineEdit.h"
#include "windows/frame/ChannelRowTestSupport.h"
#include "windows/frame/ZebChannelView.h"
#include "windows/frame/ZebEightChannelView.h"

#include <QCoreApplication>
#include <QToolButton>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace msgkit {
namespace {

using msgkit_test::FieldOrder;
using msgkit_test::FrameHeldKeys;
using msgkit_test::TestRowSpec;

// Drives single channels and whole rows of eight cells, and checks the numbers they claim in index
// sets shared through the owner. A test builds a card, reaches a channel by row and cell, and
// changes it by direct calls or through the widgets of its view. It then reads back indices,
// sub-types, saved messages or claim counts. Because channels share the sets, a number taken by
// one cell alters what another can get, so the order of the steps matters. The row's views are
// shown before a test touches a view's widgets.
class ZebChannelTest : public msgkit_test::ChannelRowFixture {
 protected:
  // A value of -100 leaves the field out. It differs from -1, which is a real "no index" value, so
  // tests can tell a missing field from an empty one. The checks are EXPECT because ASSERT cannot
  // be used in a function that returns a value.
  static Message ChannelMessage(int32_t cdx, int32_t stp = -100, int32_t aix = -100) {
    Message m;
    EXPECT_EQ(m.AppendInt32("cdx", cdx), 0);
    if (stp != -100) EXPECT_EQ(m.AppendInt32("stp", stp), 0);
    if (aix != -100) EXPECT_EQ(m.AppendInt32("aix", aix), 0);
    return m;
  }
  // Copies the text into a std::string, since the local String is gone after the return.
  static std::string Report(ZebChannel* channel) {
    String text;
    channel->AppendReportText(text);
    return text.Cstr();
  }
  std::vector<int32_t> Indices(ZebEightChannelView* row) {
    std::vector<int32_t> indices;
    for (int32_t cell = 0; cell < 8; ++cell) indices.push_back(row->GetChannel(cell)->GetIndex());
    return indices;
  }
  std::vector<int32_t> SubTypes(ZebEightChannelView* row) {
    std::vector<int32_t> types;
    for (int32_t cell = 0; cell < 8; ++cell) types.push_back(row->GetChannel(cell)->GetSubType());
    return types;
  }
};

TEST_F(ZebChannelTest, WritesItsFieldsOnlyWhenTheyApply) {
  auto& card = MakeCard({{0, false}, {1, true}});
  ZebChannel* input = card.Row(0)->GetChannel(4);
  EXPECT_EQ(input->GetTitle(false).toStdString(), "13ai5");
  input->SetIndex(4);
  Message plain;
  ASSERT_EQ(input->SaveToMessage(plain), 0);
  // With no user title and no waiting index of another kind, just the index and the default title
  // are written.
  EXPECT_EQ(FieldOrder(plain), (std::vector<std::string>{"cdx", "ttl"}));
  String title;
  ASSERT_EQ(plain.ReadString("ttl", title), 0);
  EXPECT_STREQ(title.Cstr(), "13ai5");

  ZebChannel* output = card.Row(1)->GetChannel(0);
  // The surrounding spaces are there to be trimmed: "Lead Vox" is what the message must hold.
  output->ChannelLabelChanged(QStringLiteral("  Lead Vox "));
  output->SetSubType(1, true);  // to the aux set: the output index waits as "aix"
  // Back among the outputs, it is now the aux index that waits and is saved as "aix". The sub-type
  // is 0 again, yet "stp" is still written, unlike for the input above.
  output->SetSubType(0, true);
  Message full;
  ASSERT_EQ(output->SaveToMessage(full), 0);
  EXPECT_EQ(FieldOrder(full), (std::vector<std::string>{"cdx", "ttl", "utl", "stp", "aix"}));
  ASSERT_EQ(full.ReadString("utl", title), 0);
  EXPECT_STREQ(title.Cstr(), "Lead Vox");

  // Typing the default title back clears the user title.
  output->ChannelLabelChanged(output->GetTitle(true));
  EXPECT_TRUE(output->GetUserTitle().isEmpty());
}

TEST_F(ZebChannelTest, RestoresWithDefaultsAndNeverReadsTheSentTitle) {
  auto& card = MakeCard({{1, true}});
  ZebChannel* channel = card.Row(0)->GetChannel(2);
  // This has to come before the restore, which falls back on it when the message has no "stp".
  channel->SetDefaultSubType(4);
  Message m = ChannelMessage(7);
  ASSERT_EQ(m.AppendString("ttl", "Stale"), 0);
  channel->RestoreFromMessage(m);
  EXPECT_EQ(channel->GetIndex(), 7);
  EXPECT_EQ(channel->GetSubType(), 4);  // no "stp": the default sub-type
  // The title ends in the one-based cell position, 2 + 1 = 3, and not in the restored index 7.
  EXPECT_EQ(channel->GetTitle(false).toStdString(), "13ai3");

  struct Case {
    const char* name;
    int32_t cdx;
    int32_t index;
  };
  // Indices run from 0 to 399. Larger values are cut to 399, and anything negative becomes -1,
  // meaning no index, even at the limits of int32_t.
  const Case kCases[] = {{"AbovePastLast", 500, 399}, {"FarBelowNone", -7, -1}, {"LargestInt", INT32_MAX, 399},
                         {"SmallestInt", INT32_MIN, -1}};
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    // The waiting index is given as INT32_MAX in each pass, so it must be cut to 399 whatever
    // happens to the main index.
    channel->RestoreFromMessage(ChannelMessage(row.cdx, 0, INT32_MAX));
    EXPECT_EQ(channel->GetIndex(), row.index);
    EXPECT_EQ(channel->GetOtherKindIndex(), 399);
  }
  // The last pass left the waiting index at 399, so reading -1 here shows that a missing "aix"
  // clears the old value instead of keeping it.
  channel->RestoreFromMessage(Message());
  EXPECT_EQ(channel->GetIndex(), -1);
  EXPECT_EQ(channel->GetOtherKindIndex(), -1);
}

TEST_F(ZebChannelTest, TypedIndexIsClampedAndShownOneBased) {
  auto& card = MakeCard({{0, false}});
  ZebEightChannelView* row = card.Row(0);
  // The index field belongs to the view, so the views are shown before GetView() is used.
  row->ShowChannelViews(true);
  ZebChannel* channel = row->GetChannel(0);
  OrvLineEdit* field = channel->GetView()->GetIndexField();
  struct Case {
    const char* name;
    const char* typed;
    int32_t index;
    const char* shown;
  };
  // Typed numbers are one-based and stored zero-based: "12" is stored as 11. "401" would be 400,
  // is cut to 399 and shows as "400". "0" would be -1, which is no index and shows as an empty
  // field. The long digit run does not fit an integer type, yet must end at the last index and not
  // wrap.
  const Case kCases[] = {
      {"Plain", "12", 11, "12"},
      {"PastTheLast", "401", 399, "400"},
      {"Zero", "0", -1, ""},
      {"LettersOnly", "abc", -1, ""},
      {"Nothing", "", -1, ""},
      {"Spaces", "  7 ", 6, "7"},
      {"LongDigitRun", "99999999999999999999999", 399, "400"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The edit takes effect within setText(), including the rewrite of the field's own text, so
    // both can be read without running the event loop.
    field->setText(QString::fromLatin1(c.typed));
    EXPECT_EQ(channel->GetIndex(), c.index);
    EXPECT_EQ(field->text().toStdString(), c.shown);
  }
  EXPECT_GT(owner_.delayedRequests, 0);  // operator edits mark the configuration changed
}

TEST_F(ZebChannelTest, ReportsKindPrefixIndexAndTitle) {
  auto& card = MakeCard({{0, false}, {1, true}});
  ZebChannel* input = card.Row(0)->GetChannel(0);
  input->SetIndex(4);
  EXPECT_EQ(Report(input), "I5");
  ZebChannel* output = card.Row(1)->GetChannel(0);
  output->SetIndex(2);
  EXPECT_EQ(Report(output), "O3");
  // Passing false leaves the number alone: index 2 stays and is reported as 3. Passing true, as in
  // the kind-change test, also picks a number for the new kind.
  output->SetSubType(8, false);  // AFL L: kind 2, named by its sub-type
  output->ChannelLabelChanged(QStringLiteral("Cue"));
  EXPECT_EQ(Report(output), "AFL L3:\"Cue\"");
  ZebChannel* none = card.Row(0)->GetChannel(1);
  // This channel has no index, and -1 + 1 prints as 0.
  EXPECT_EQ(Report(none), "I0");
}

TEST(ZebChannelSubTypeTest, SpinBoxOffersOnlyChoosableSubTypes) {
  // The box is a widget and needs the application object. This is a plain TEST without the
  // fixture, so it asks for one itself.
  ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
  SubTypeSpinBox box;
  EXPECT_EQ(box.minimum(), 0);
  EXPECT_EQ(box.maximum(), 18);
  const std::pair<int32_t, const char*> kShown[] = {{0, "Output"}, {12, "PAFL R"}, {13, "AFL2 M"}, {18, "PAFL2R"}};
  for (const auto& [value, text] : kShown) {
    box.setValue(value);
    EXPECT_EQ(box.text().toStdString(), text);
    // Sub-types 13 and 14 have no place in the box, so the two numberings differ by two from there
    // on: value 12 is sub-type 12, 13 is 15 and 18 is 20.
    EXPECT_EQ(box.GetSubType(), value < 13 ? value : value + 2);
  }
  struct Case {
    const char* typed;
    QValidator::State state;
    int32_t value;
  };
  // Matching ignores case. The start of a name is Intermediate, so typing can go on, and
  // ValueOfText already gives it a value: "PAF" yields 10. Text that begins no offered name is
  // Invalid and yields -1.
  const Case kTyped[] = {
      {"afl2 m", QValidator::Acceptable, 13}, {"PAF", QValidator::Intermediate, 10},
      {"Loopback", QValidator::Invalid, -1},  {"Ambra", QValidator::Invalid, -1},
      {"pfl r", QValidator::Acceptable, 6},   {"xyz", QValidator::Invalid, -1},
  };
  for (const Case& c : kTyped) {
    SCOPED_TRACE(c.typed);
    QString text = QString::fromLatin1(c.typed);
    int pos = 0;
    // QAbstractSpinBox declares validate() public while QSpinBox makes it protected, so the call
    // goes through the base class. It is virtual and still reaches the box's own version.
    EXPECT_EQ(static_cast<QAbstractSpinBox&>(box).validate(text, pos), c.state);
    EXPECT_EQ(SubTypeSpinBox::ValueOfText(text, nullptr), c.value);
  }
  // A start value other than those being set, so that a box which wrongly followed 13 or 14 would
  // show it.
  box.setValue(5);
  box.SetSubType(13);
  box.SetSubType(14);
  EXPECT_EQ(box.value(), 5);  // loopback and room-acoustics channels leave the box alone
  // Sub-type 17 lies above the two skipped ones, so its box value is 17 - 2 = 15.
  box.SetSubType(17);
  EXPECT_EQ(box.value(), 15);
}

TEST_F(ZebChannelTest, KindChangesKeepOneIndexPerKind) {
  auto& card = MakeCard({{1, true}});
  ZebChannel* channel = card.Row(0)->GetChannel(0);
  ZebIndexSet* outputs = owner_.GetIndexSet(kIndexKindOutputs);
  ZebIndexSet* auxes = owner_.GetIndexSet(kIndexKindAuxes);
  channel->SetIndex(9);
  // No aux number is remembered yet, so the channel takes 0, the lowest free one. Its claim on
  // output 9 is released, but 9 is kept as the other-kind index and comes back on the return to
  // the outputs.
  channel->SetSubType(1, true);  // "Aux M"
  EXPECT_EQ(channel->GetIndexSet(), auxes);
  EXPECT_EQ(channel->GetIndex(), 0);
  EXPECT_EQ(channel->GetOtherKindIndex(), 9);
  EXPECT_EQ(outputs->GetClaimCount(9), 0);
  // The two indices change places: 9 is claimed again, and aux 0 becomes the remembered one that
  // is saved as "aix".
  channel->SetSubType(0, true);
  EXPECT_EQ(channel->GetIndexSet(), outputs);
  EXPECT_EQ(channel->GetIndex(), 9);
  EXPECT_EQ(channel->GetOtherKindIndex(), 0);
  Message saved;
  ASSERT_EQ(channel->SaveToMessage(saved), 0);
  int32_t aix = -1;
  ASSERT_EQ(saved.ReadInt32("aix", aix), 0);
  EXPECT_EQ(aix, 0);
  // The remembered aux index is taken by someone else meanwhile: the lowest free one instead.
  card.Row(0)->GetChannel(1)->SetSubType(1, false);
  card.Row(0)->GetChannel(1)->SetIndex(0);
  channel->SetSubType(1, true);
  EXPECT_EQ(channel->GetIndex(), 1);
}

TEST_F(ZebChannelTest, ControlChangesTheRowShiftChangesThePair) {
  auto& card = MakeCard({{1, true}});
  ZebEightChannelView* row = card.Row(0);
  for (int32_t cell = 0; cell < 8; ++cell) row->GetChannel(cell)->SetIndex(cell);
  row->ShowChannelViews(true);
  {
    // The keys count as held while this object lives, so the value must change inside the block.
    FrameHeldKeys ctrl(kModifierCtrl);
    row->GetChannel(3)->GetView()->GetSubTypeBox()->setValue(6);  // "PFL R"
  }
  EXPECT_EQ(SubTypes(row), (std::vector<int32_t>{5, 6, 5, 6, 5, 6, 5, 6}));
  // The numbers look unchanged but now come from the aux set. No cell remembered an aux number, so
  // the cells took the lowest free ones from left to right.
  EXPECT_EQ(Indices(row), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(row->GetChannel(0)->GetIndexSet(), owner_.GetIndexSet(kIndexKindAuxes));
  {
    FrameHeldKeys shift(kModifierShift);
    // Cells pair as 0 and 1, 2 and 3, and so on, so cell 5 changes cell 4 too. An "M" sub-type has
    // no left or right side, and both cells get the same 1.
    row->GetChannel(5)->GetView()->GetSubTypeBox()->setValue(1);  // "Aux M" on the second of a pair
  }
  EXPECT_EQ(SubTypes(row), (std::vector<int32_t>{5, 6, 5, 6, 1, 1, 5, 6}));
  {
    FrameHeldKeys shift(kModifierShift);
    row->GetChannel(0)->GetView()->GetSubTypeBox()->setValue(9);  // "AFL R": the pair takes L and R
  }
  EXPECT_EQ(SubTypes(row), (std::vector<int32_t>{8, 9, 5, 6, 1, 1, 5, 6}));
  row->GetChannel(7)->GetView()->GetSubTypeBox()->setValue(0);  // no keys: this cell only
  EXPECT_EQ(SubTypes(row), (std::vector<int32_t>{8, 9, 5, 6, 1, 1, 5, 0}));
  EXPECT_EQ(row->GetChannel(7)->GetIndexSet(), owner_.GetIndexSet(kIndexKindOutputs));
}

// Watches every claim of a set and keeps the largest count it ever saw.
class ClaimRecorder : public QObject {
 public:
  // Passing this as the context object ends the connection when the recorder is destroyed, before
  // the lambda could use a dead pointer. Sampling at each signal catches a double claim that
  // exists just in the middle of a row change and is gone by the end.
  explicit ClaimRecorder(ZebIndexSet* set) : set_(set) {
    connect(set, &ZebIndexSet::ValidIndexSetChanged, this, [this] {
      for (int32_t index : set_->GetClaimedIndices()) maxCount = std::max(maxCount, set_->GetClaimCount(index));
    });
  }
  int32_t maxCount = 0;

 private:
  ZebIndexSet* set_;
};

TEST_F(ZebChannelTest, RowChangeNeverClaimsOneIndexTwice) {
  auto& card = MakeCard({{1, true}});
  ZebEightChannelView* row = card.Row(0);
  // Cells 0 and 1 hold each other's numbers in the other kind: cell 0 is Aux M 6 and
  // remembers output 3; cell 1 is output 3 and remembers aux 6. Moving cell 0 first to the
  // outputs, into a number cell 1 still has to take back, is the collision to avoid.
  Message row0;
  // The arguments are index, sub-type and waiting index, so the two cells hold 6 and 3 crosswise.
  // Cells 2 to 7 get outputs 10 to 15 and no waiting index.
  ASSERT_EQ(row0.AppendMessageCopy("channel", ChannelMessage(6, 1, 3)), 0);
  ASSERT_EQ(row0.AppendMessageCopy("channel", ChannelMessage(3, 0, 6)), 0);
  for (int32_t cell = 2; cell < 8; ++cell) ASSERT_EQ(row0.AppendMessageCopy("channel", ChannelMessage(cell + 8, 0)), 0);
  row->RestoreFromMessage(row0, false);
  // The recorders are made after the restore, so they see the claims of the sub-type changes and
  // not those of the setup.
  ClaimRecorder outputs(owner_.GetIndexSet(kIndexKindOutputs));
  ClaimRecorder auxes(owner_.GetIndexSet(kIndexKindAuxes));
  row->SubTypeChangeAll(0);
  EXPECT_EQ(outputs.maxCount, 1);
  EXPECT_EQ(SubTypes(row), std::vector<int32_t>(8, 0));
  // Cell 1 was already an output and keeps 3. Cell 0 wanted 3, finds it claimed and takes the
  // lowest free output, 0, while its aux 6 becomes the remembered index.
  EXPECT_EQ(Indices(row), (std::vector<int32_t>{0, 3, 10, 11, 12, 13, 14, 15}));
  EXPECT_EQ(row->GetChannel(0)->GetOtherKindIndex(), 6);

  row->SubTypeChangeAll(6);  // to PFL L / PFL R: every cell moves
  EXPECT_EQ(auxes.maxCount, 1);
  EXPECT_EQ(outputs.maxCount, 1);
  EXPECT_EQ(SubTypes(row), (std::vector<int32_t>{5, 6, 5, 6, 5, 6, 5, 6}));
  // Cells 0 and 1 both remember aux 6. Cell 0 gets it, cell 1 takes 0, cells 2 to 6 take 1 to 5,
  // and cell 7 has to skip 6 and takes 7.
  EXPECT_EQ(Indices(row), (std::vector<int32_t>{6, 0, 1, 2, 3, 4, 5, 7}));
}

TEST_F(ZebChannelTest, RippleNumbersOnAcrossRowsUntilAnotherSet) {
  auto& card = MakeCard({{1, true}, {1, true}});
  ZebEightChannelView* first = card.Row(0);
  ZebEightChannelView* second = card.Row(1);
  // The first row gets 30 to 37 and the second 12 down to 5, so numbers the run is about to hand
  // out are still claimed further along.
  for (int32_t cell = 0; cell < 8; ++cell) {
    first->GetChannel(cell)->SetIndex(30 + cell);
    second->GetChannel(cell)->SetIndex(12 - cell);  // old claims in the way of the new numbers
  }
  second->GetChannel(6)->SetSubType(1, true);  // an aux channel ends the run
  // Cell 3 of the second row also holds 9 at this point. The run must replace that claim, or the
  // count check below would find two.
  first->GetChannel(2)->SetIndex(9);
  first->ShowChannelViews(true);
  first->GetChannel(2)->GetView()->GetRippleButton()->click();
  // Cells before the clicked one keep 30 and 31. The run gives 9 to 14 here and goes on with 15 in
  // the next row.
  EXPECT_EQ(Indices(first), (std::vector<int32_t>{30, 31, 9, 10, 11, 12, 13, 14}));
  const std::vector<int32_t> rest = Indices(second);
  EXPECT_EQ(std::vector<int32_t>(rest.begin(), rest.begin() + 6), (std::vector<int32_t>{15, 16, 17, 18, 19, 20}));
  EXPECT_EQ(second->GetChannel(7)->GetIndex(), 5);  // beyond the aux channel: untouched
  ZebIndexSet* outputs = owner_.GetIndexSet(kIndexKindOutputs);
  for (int32_t index = 9; index <= 20; ++index) EXPECT_EQ(outputs->GetClaimCount(index), 1) << index;

  // A channel without a number starts the run at the set's lowest free number.
  first->GetChannel(0)->SetIndex(-1);
  first->GetChannel(0)->Ripple();
  EXPECT_EQ(first->GetChannel(0)->GetIndex(), 0);
  // The run carries on past its starting cell, so cell 1 gives up 31 for 1.
  EXPECT_EQ(first->GetChannel(1)->GetIndex(), 1);
}

TEST_F(ZebChannelTest, RowFreeAndDuplicateIndexRepairs) {
  auto& card = MakeCard({{0, false}});
  ZebEightChannelView* row = card.Row(0);
  // Cells 0, 2 and 5 share 4, and three cells have no number, so both repairs have work to do.
  const int32_t given[8] = {4, -1, 4, 0, -1, 4, 2, -1};
  for (int32_t cell = 0; cell < 8; ++cell) row->GetChannel(cell)->SetIndex(given[cell]);
  row->ClearDuplicateIndices();
  EXPECT_EQ(Indices(row), (std::vector<int32_t>{-1, -1, -1, 0, -1, 4, 2, -1}));  // the last claimant keeps 4
  row->AssignFreeIndices();
  // With 0, 2 and 4 held, the five empty cells get 1, 3, 5, 6 and 7 from left to right, and
  // numbered cells stay as they are.
  EXPECT_EQ(Indices(row), (std::vector<int32_t>{1, 3, 5, 0, 6, 4, 2, 7}));
  row->SetRowDisabled(true);
  EXPECT_EQ(Indices(row), std::vector<int32_t>(8, -1));
  row->GetChannel(0)->SetIndex(3);
  EXPECT_EQ(row->GetChannel(0)->GetIndex(), -1);  // a disabled row holds no index
  // No cell has a number, yet -1 says nothing is lacking, because a disabled row needs none. Once
  // the row is enabled again, its empty cells count as unnumbered inputs.
  EXPECT_EQ(row->GetFirstUnnumberedKind(), -1);
  row->SetRowDisabled(false);
  EXPECT_EQ(row->GetFirstUnnumberedKind(), kIndexKindInputs);
}

}  // namespace
}  // namespace msgkit
