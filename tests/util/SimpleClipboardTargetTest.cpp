// SimpleClipboardTargetTest.cpp — copying one control's value and pasting it onto another through the clipboard.
#include "util/SimpleClipboardTarget.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/RecordingGateway.h"
#include "util/IDragDropClipboard.h"
#include "util/SingleAddressSubscriber.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace msgkit {
namespace {

using namespace component;
using testkit::RecordingGateway;

// The application clipboard, with the drop rule for the holder itself (no containing
// widgets): data fits when it has a payload and the holder takes its key.
class FakeClipboard : public IDragDropClipboard {
 public:
  FakeClipboard() { SetDragDropClipboard(this); }
  ~FakeClipboard() override { SetDragDropClipboard(nullptr); }
  [[nodiscard]] int32_t PutDragDataOnClipboard(const String& k, const Message& p, const String& t) override {
    key = k;
    payload = p;
    text = t;
    has = true;
    return 0;
  }
  [[nodiscard]] bool HasDragData() const override { return has; }
  [[nodiscard]] bool DragDataFits(const IArchivableControlPointValueHolder& holder) const override {
    return has && payload.GetNumFields() > 0 && holder.HasAddressText(key);
  }
  [[nodiscard]] bool DropDragDataOnHolder(IArchivableControlPointValueHolder& holder) override {
    if (!DragDataFits(holder)) return false;
    (void)holder.RestoreFromMessage(payload, kArchiveFlagPaste);
    return true;
  }
  String key, text;
  Message payload;
  bool has = false;
};

// A fader: a level control with the archive key "s12".
class Fader : public SingleAddressSubscriber {
 public:
  Fader(RecordingGateway* gateway, int16_t channel, int32_t keyNumber = 12)
      : SingleAddressSubscriber(gateway, nullptr, 0, false), keyNumber_(keyNumber) {
    SetBaseAddress(ControlPointAddress(kInput, kLevel, channel));
  }
  [[nodiscard]] int32_t GetArchiveKeyNumber() const override { return keyNumber_; }

 private:
  int32_t keyNumber_;
};

class SimpleClipboardTargetTest : public ::testing::Test {
 protected:
  uint32_t Flags(SimpleClipboardTarget& target) {
    uint32_t selected = 7, marked = 7;
    const uint32_t flags = target.GetEditOperationFlags(selected, marked);
    EXPECT_EQ(selected, 0u);
    EXPECT_EQ(marked, 0u);
    return flags;
  }

  RecordingGateway gateway;
  FakeClipboard clipboard;
};

TEST_F(SimpleClipboardTargetTest, WithoutHolderNothingIsPossible) {
  SimpleClipboardTarget target(3, nullptr, nullptr);
  EXPECT_EQ(target.GetOwner(), 3);
  EXPECT_EQ(Flags(target), 0u);
  EXPECT_EQ(target.Copy(), -1);
  EXPECT_EQ(target.Paste(), -1);
}

TEST_F(SimpleClipboardTargetTest, CopiesAFaderAndPastesItOntoAFaderOfTheSameKey) {
  gateway.SetKnownValue(ControlPointAddress(kInput, kLevel, 2), ControlPointValue(0.75f));
  Fader source(&gateway, 2);
  SimpleClipboardTarget copyFrom(0, &source, &source);
  EXPECT_EQ(Flags(copyFrom) & kEditCopy, kEditCopy);
  ASSERT_EQ(copyFrom.Copy(), 0);
  EXPECT_STREQ(clipboard.key.Cstr(), "s12");
  EXPECT_EQ(clipboard.payload.what, MakeTypeCode("sv4v"));
  EXPECT_NE(std::string(clipboard.text.Cstr()).find("3"), std::string::npos);  // one-based channel 3

  Fader destination(&gateway, 6);
  SimpleClipboardTarget pasteTo(0, &destination, &destination);
  EXPECT_EQ(Flags(pasteTo) & kEditPaste, kEditPaste);
  gateway.calls.clear();
  ASSERT_EQ(pasteTo.Paste(), 0);
  const auto sets = gateway.CallsOf("Set");
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_EQ(sets[0].addresses, std::vector<ControlPointAddress>{ControlPointAddress(kInput, kLevel, 6)});
  EXPECT_EQ(sets[0].values, std::vector<ControlPointValue>{ControlPointValue(0.75f)});
}

TEST_F(SimpleClipboardTargetTest, PasteIsNotOfferedToAnotherKindOfControl) {
  Fader source(&gateway, 2);
  SimpleClipboardTarget copyFrom(0, &source, &source);
  ASSERT_EQ(copyFrom.Copy(), 0);
  Fader knob(&gateway, 6, 4);  // "s4"
  SimpleClipboardTarget pasteTo(0, &knob, &knob);
  EXPECT_EQ(Flags(pasteTo) & kEditPaste, 0u);
  gateway.calls.clear();
  EXPECT_EQ(pasteTo.Paste(), -1);
  EXPECT_TRUE(gateway.CallsOf("Set").empty());
}

TEST_F(SimpleClipboardTargetTest, ControlWithoutAddressOffersNoCopyAndDisabledOneNoPaste) {
  Fader source(&gateway, 2);
  SimpleClipboardTarget copyFrom(0, &source, &source);
  ASSERT_EQ(copyFrom.Copy(), 0);

  Fader unpaged(&gateway, 0);
  unpaged.SetBaseAddress(ControlPointAddress());
  SimpleClipboardTarget noAddress(0, &unpaged, &unpaged);
  EXPECT_EQ(Flags(noAddress) & kEditCopy, 0u);

  gateway.permits = [](const ControlPointAddress&) { return false; };
  Fader locked(&gateway, 5);
  SimpleClipboardTarget disabled(0, &locked, &locked);
  EXPECT_FALSE(locked.IsEnabled());
  EXPECT_EQ(Flags(disabled), kEditCopy);
}

TEST_F(SimpleClipboardTargetTest, CutCopiesAndThenFails) {
  Fader source(&gateway, 2);
  SimpleClipboardTarget target(0, &source, &source);
  EXPECT_EQ(target.Cut(), -1);
  EXPECT_TRUE(clipboard.has);
  EXPECT_EQ(target.Delete(true), -1);
  EXPECT_EQ(target.New(), -1);
  EXPECT_EQ(target.Duplicate(), -1);
  EXPECT_EQ(target.SelectAll(), -1);
  EXPECT_EQ(target.Select(), -1);
  EXPECT_EQ(target.LockItems(), -1);
  EXPECT_EQ(target.FilterCPsItems(), -1);
  EXPECT_STREQ(target.GetItemTypeName(false).Cstr(), "Control Point Value");
}

TEST_F(SimpleClipboardTargetTest, WithoutApplicationClipboardCopyAndPasteFail) {
  SetDragDropClipboard(nullptr);
  Fader source(&gateway, 2);
  SimpleClipboardTarget target(0, &source, &source);
  EXPECT_EQ(target.Copy(), -1);
  EXPECT_EQ(target.Paste(), -1);
  EXPECT_EQ(Flags(target), kEditCopy);
}

}  // namespace
}  // namespace msgkit
