// ZebCPXCardTest.cpp — controller cards: parts by type, the message and its defaults, the
// playback unit ID, address and login validation, the send mark, and the return rows.
#include "windows/frame/ZebCPXCard.h"

#include "msgkit/message/Message.h"
#include "msgkit/util/String.h"
#include "widgets/OrvLineEdit.h"
#include "windows/frame/FrameConfigTestSupport.h"
#include "windows/frame/ZebCardTypes.h"
#include "windows/frame/ZebConfigDisplay.h"
#include "windows/frame/ZebPlugInConfigList.h"
#include "windows/frame/ZebSlot.h"

#include <QCheckBox>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace msgkit {
namespace {

using msgkit_test::FieldOrder;

// Index of the first hardware slot in GetSlots(). Restore adds its zero-based hardware slot to it,
// so hardware slot 3 is entry 7.
constexpr int32_t kCPXHardware1 = 4;
// Background expected on a field whose text is invalid or incomplete, or whose ID another card
// holds.
constexpr QColor kCPXLightRed(255, 230, 230);

// Builds controller cards by restoring messages into the slots of a real frame. Call Frame first:
// it creates the frame that Restore works on. The card pointers stay owned by the frame, so they
// must not be used after another call to Frame.
class ZebCPXCardTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr); }
  // The default password is static and outlives a test. Left set, it would fill the password field
  // that the playback test expects to be empty.
  void TearDown() override { ZebCPXCard::SetDefaultDrivePassword(QString()); }
  ZebFrame& Frame(int32_t index) {
    frame_ = std::make_unique<ZebFrame>(nullptr, &owner_, index, QStringLiteral("Frame %1").arg(index + 1));
    Message empty;
    frame_->RestoreFromMessage(empty, false);
    return *frame_;
  }
  // Wraps the card in a "card" field, the form a slot restores from. With resolve true a clashing
  // playback ID is replaced by a free one; with false it is kept. Returns null when the slot ends
  // up without a ZebCPXCard.
  ZebCPXCard* Restore(int32_t hardwareSlot, const Message& card, bool resolve) {
    Message entry;
    EXPECT_EQ(entry.AppendMessageCopy("card", card), 0);
    ZebSlot* slot = frame_->GetSlots()[kCPXHardware1 + hardwareSlot];
    slot->RestoreFromMessage(entry, resolve);
    return dynamic_cast<ZebCPXCard*>(slot->GetCard());
  }
  // Holds nothing but the type, so that every other setting of the card has to come from its
  // defaults.
  static Message TypeOnly(int32_t type) {
    Message card;
    EXPECT_EQ(card.AppendInt32("cardType", type), 0);
    return card;
  }
  // Gives a missing field a text of its own, so that it cannot be taken for an empty string.
  static std::string Str(const Message& m, const char* name) {
    String text;
    return m.ReadString(name, text) == 0 ? std::string(text.Cstr()) : std::string("<absent>");
  }

  // Declared before frame_, so it is destroyed after it: the frame's slots and cards can still
  // reach the index sets while they go.
  msgkit_test::FakeConfigOwner owner_;
  std::unique_ptr<ZebFrame> frame_;
};

TEST_F(ZebCPXCardTest, WithoutPlaybackOnlyTheNetworkSettings) {
  Frame(0);
  ZebCPXCard* card = Restore(0, TypeOnly(16), false);
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->GetCardName().toStdString(), "Corvane");
  EXPECT_EQ(card->GetIDField(), nullptr);
  EXPECT_EQ(card->GetUserField(), nullptr);
  EXPECT_TRUE(card->GetRows().isEmpty());
  EXPECT_EQ(card->GetFirstUnnumberedKind(), -1);
  Message saved;
  ASSERT_EQ(card->SaveToMessage(saved, nullptr), 0);
  // Compares names and order, so a field added, dropped or moved fails here. The login fields of a
  // playback card must not appear.
  EXPECT_EQ(FieldOrder(saved),
            (std::vector<std::string>{"cardType", "forceremote", "ip", "gateway", "netmask", "defaultchantype"}));
  EXPECT_EQ(Str(saved, "ip"), "192.168.0.101");
  EXPECT_EQ(Str(saved, "gateway"), "192.168.0.1");
  EXPECT_EQ(Str(saved, "netmask"), "255.255.255.0");
}

TEST_F(ZebCPXCardTest, PlaybackCardTakesItsFramesDefaultsAndAFreeID) {
  Frame(2);
  ZebCPXCard* card = Restore(0, TypeOnly(17), false);
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->GetCardName().toStdString(), "Corvane with Reelix");
  EXPECT_EQ(card->GetRows().size(), 2);
  // The last number of the address and the playback ID both follow the frame: index 2 gives 103
  // and ID 3, as index 0 gives 101 in the test above.
  EXPECT_EQ(card->GetIPField()->text().toStdString(), "192.168.0.103");
  EXPECT_EQ(card->GetIDField()->text().toStdString(), "3");
  EXPECT_EQ(card->GetUserField()->text().toStdString(), "user");
  // No built-in password: empty, masked, and the login fields off until asked for.
  EXPECT_TRUE(card->GetPasswordField()->text().isEmpty());
  EXPECT_EQ(card->GetPasswordField()->echoMode(), QLineEdit::Password);
  EXPECT_FALSE(card->GetPasswordField()->isEnabled());
  String report;
  card->AppendReportText(report);
  EXPECT_NE(std::string(report.Cstr()).find("\n   Reelix ID3"), std::string::npos);

  // Another card holding 2: a resolving restore takes the lowest ID nobody else holds.
  ZebCPXCard* second = Restore(1, TypeOnly(31), true);
  EXPECT_EQ(second->GetIDField()->text().toStdString(), "1");
  // Without resolving, this card keeps 3 although the first card has it, and the colour reports
  // the clash.
  ZebCPXCard* third = Restore(2, TypeOnly(31), false);
  EXPECT_EQ(third->GetIDField()->text().toStdString(), "3");  // kept, and shown as a duplicate
  EXPECT_EQ(third->GetIDField()->palette().color(QPalette::Base), kCPXLightRed);

  struct Typed {
    const char* text;
    const char* shown;
  };
  // Typed IDs are clamped to 1 to 64, and an empty text counts as 1. Clamping does not look for a
  // free ID: "0" becomes 1 although the second card already holds 1.
  for (const Typed& t : {Typed{"5", "5"}, Typed{"0", "1"}, Typed{"", "1"}, Typed{"100", "64"}, Typed{"-7", "1"}}) {
    SCOPED_TRACE(t.text);
    card->GetIDField()->setText(QString::fromLatin1(t.text));
    // QLineEdit's setText clears the modified flag, so it is set by hand to make the text look
    // typed before the update runs.
    card->GetIDField()->setModified(true);
    card->GetIDField()->TextUpdatedAux();
    EXPECT_EQ(card->GetIDField()->text().toStdString(), t.shown);
  }
}

TEST_F(ZebCPXCardTest, LoginIsSavedButThePasswordOnlyFromTheInstallation) {
  Frame(0);
  // Has to precede Restore, because the card takes the default password over while it is being
  // built.
  ZebCPXCard::SetDefaultDrivePassword(QStringLiteral("fromsetup"));
  ZebCPXCard* card = Restore(0, TypeOnly(31), false);
  EXPECT_EQ(card->GetPasswordField()->text().toStdString(), "fromsetup");
  card->GetLoginBox()->setChecked(true);
  EXPECT_TRUE(card->GetPasswordField()->isEnabled());
  card->GetPasswordField()->setText(QStringLiteral("pw9"));
  Message saved;
  ASSERT_EQ(card->SaveToMessage(saved, nullptr), 0);
  const std::vector<std::string> fields = FieldOrder(saved);
  // The login fields come last in the message, in this order.
  EXPECT_EQ(std::vector<std::string>(fields.end() - 3, fields.end()),
            (std::vector<std::string>{"requirelogin", "login", "passwd"}));
  EXPECT_EQ(Str(saved, "passwd"), "pw9");
  String report;
  card->AppendReportText(report);
  // The typed password goes into the saved message but must stay out of the report text.
  EXPECT_EQ(std::string(report.Cstr()).find("pw9"), std::string::npos);
}

// The IP field takes one address or two joined by a colon, where the second may be empty; the
// gateway field takes a single address. Too few numbers is Intermediate, since more typing can
// complete it. A colon in the gateway is Invalid at once, since nothing typed after it could help.
TEST_F(ZebCPXCardTest, AddressesTakeOnlyTheDaemonsForms) {
  Frame(0);
  ZebCPXCard* card = Restore(0, TypeOnly(16), false);
  struct Case {
    const char* text;
    QValidator::State ip;
    QValidator::State gateway;
  };
  const Case kCases[] = {
      {"10.0.0.1", QValidator::Acceptable, QValidator::Acceptable},
      {"10.0.0.1:10.0.0.2", QValidator::Acceptable, QValidator::Invalid},
      {"10.0.0.1:", QValidator::Acceptable, QValidator::Invalid},
      {"10.0.0", QValidator::Intermediate, QValidator::Intermediate},
      {"10.0.0.1:10.0", QValidator::Intermediate, QValidator::Invalid},
      {"10.0.0.256", QValidator::Invalid, QValidator::Invalid},
      {"10.0.0.1:x", QValidator::Invalid, QValidator::Invalid},
      {"10..0.1", QValidator::Invalid, QValidator::Invalid},
      {"1.2.3.4.5", QValidator::Invalid, QValidator::Invalid},
      {"host.example", QValidator::Invalid, QValidator::Invalid},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    QString text = QString::fromLatin1(c.text);
    // validate takes the text and the position by reference, so each case works on its own local
    // copies.
    int pos = 0;
    EXPECT_EQ(card->GetIPField()->validator()->validate(text, pos), c.ip);
    EXPECT_EQ(card->GetGatewayField()->validator()->validate(text, pos), c.gateway);
  }
  // A stored bad text loads, light red; one starting with "<" is not written at all.
  Message stored = TypeOnly(16);
  ASSERT_EQ(stored.AppendString("ip", "10.0.0.1:x"), 0);
  // Three numbers are merely Intermediate, yet the field turns red too: the colour marks whatever
  // is not Acceptable.
  ASSERT_EQ(stored.AppendString("netmask", "255.255.0"), 0);
  card = Restore(0, stored, false);
  EXPECT_EQ(card->GetIPField()->text().toStdString(), "10.0.0.1:x");
  EXPECT_EQ(card->GetIPField()->palette().color(QPalette::Base), kCPXLightRed);
  EXPECT_EQ(card->GetNetmaskField()->palette().color(QPalette::Base), kCPXLightRed);
  EXPECT_NE(card->GetGatewayField()->palette().color(QPalette::Base), kCPXLightRed);
  card->GetIPField()->setText(QStringLiteral("<none>"));
  Message saved;
  ASSERT_EQ(card->SaveToMessage(saved, nullptr), 0);
  EXPECT_FALSE(saved.HasField("ip"));
  // The saved message has no "ip", so this restore falls back to the default address of frame 0.
  card = Restore(0, saved, false);
  EXPECT_EQ(card->GetIPField()->text().toStdString(), "192.168.0.101");
}

TEST_F(ZebCPXCardTest, SendMarkNamesTheFrameAndTheHardwareSlot) {
  Frame(0);
  ZebCPXCard* card = Restore(0, TypeOnly(16), false);
  Message side;
  // The card's own message is thrown away, as the check concerns the side message alone. The
  // temporary lives until the full statement ends, so the reference stays valid during the call.
  ASSERT_EQ(card->SaveToMessage(*std::make_unique<Message>(), &side), 0);
  EXPECT_EQ(side.GetNumFields(), 0u);  // not checked: no mark
  card->GetSendBox()->setChecked(true);
  Message toFile;
  // Saving with a null side message has to work even while the box is checked; the mark is then
  // simply not written.
  ASSERT_EQ(card->SaveToMessage(toFile, nullptr), 0);
  ASSERT_EQ(card->SaveToMessage(toFile, &side), 0);
  // The name ends in the frame index and the hardware slot, both counted from zero, so the fourth
  // slot below gives 0-3.
  EXPECT_EQ(FieldOrder(side), (std::vector<std::string>{"cpx-send-0-0"}));
  ZebCPXCard* fourth = Restore(3, TypeOnly(16), false);
  fourth->GetSendBox()->setChecked(true);
  Message other;
  ASSERT_EQ(fourth->SaveToMessage(toFile, &other), 0);
  EXPECT_EQ(FieldOrder(other), (std::vector<std::string>{"cpx-send-0-3"}));
}

// Follows one return row through three plug-in choices and the "remotemode" each one saves: meter
// alone gives 4, adding eq gives 2, and nothing checked gives 1.
TEST_F(ZebCPXCardTest, ReturnRowsRouteByTheirPlugIns) {
  Frame(0);
  ZebCPXCard* card = Restore(0, TypeOnly(31), false);
  auto* row = static_cast<ZebCPXEightChannelView*>(card->GetRows()[0]);
  // Restored without "plugins": meters are on by default.
  EXPECT_EQ(row->GetPlugIns()->GetFlags(), 0x100);
  EXPECT_TRUE(row->IsExecuteOnEnabled());
  Message saved;
  ASSERT_EQ(row->SaveToMessage(saved, nullptr), 0);
  int32_t value = 0;
  ASSERT_EQ(saved.ReadInt32("remotemode", value), 0);
  EXPECT_EQ(value, 4);
  MessageRef entry;
  ASSERT_EQ(saved.ReadMessage("dspplugins", 0, entry), 0);
  ASSERT_EQ(entry->ReadInt32("param", 0, value), 0);
  // The saved value has the 0x100 that GetFlags reports plus a further 0x10 bit that GetFlags does
  // not show.
  EXPECT_EQ(value, 0x110);
  int32_t inputs = 0;
  int32_t remote = 0;
  row->CountChannels(inputs, remote);
  EXPECT_EQ(inputs, 8);
  // Metering alone does not make the row's eight channels count as remote.
  EXPECT_EQ(remote, 0);

  row->GetPlugIns()->SetItemChecked(QStringLiteral("eq"), true);
  Message processed;
  ASSERT_EQ(row->SaveToMessage(processed, nullptr), 0);
  ASSERT_EQ(processed.ReadInt32("remotemode", value), 0);
  EXPECT_EQ(value, 2);
  row->CountChannels(inputs, remote);
  // remote was 0 going in, so 8 is what this call contributed: with eq on, all channels of the row
  // count as remote.
  EXPECT_EQ(remote, 8);

  row->GetPlugIns()->SetItemChecked(QStringLiteral("eq"), false);
  row->GetPlugIns()->SetItemChecked(QStringLiteral("meter"), false);
  // With no plug-in left the row has nothing to run on a DSP: the choice is disabled, no
  // "dspplugins" is saved and the load estimate is 0.
  EXPECT_FALSE(row->IsExecuteOnEnabled());
  Message plain;
  ASSERT_EQ(row->SaveToMessage(plain, nullptr), 0);
  ASSERT_EQ(plain.ReadInt32("remotemode", value), 0);
  EXPECT_EQ(value, 1);
  EXPECT_FALSE(plain.HasField("dspplugins"));
  EXPECT_EQ(row->GetDSPLoadEstimate(row->GetExecuteOnDSP()), 0);
}

// The limit is 15 characters: "fifteenletters1" has exactly 15 and passes, "sixteenletters12" has
// 16 and fails. An empty text is Acceptable.
TEST(SambaValidatorTest, ShortNamesWithoutBlanksQuotesOrEquals) {
  ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
  struct Case {
    const char* text;
    QValidator::State state;
  };
  const Case kCases[] = {
      {"operator", QValidator::Acceptable}, {"", QValidator::Acceptable},
      {"two words", QValidator::Invalid},   {"a=b", QValidator::Invalid},
      {"say\"hi", QValidator::Invalid},     {"fifteenletters1", QValidator::Acceptable},
      {"sixteenletters12", QValidator::Invalid},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    QString text = QString::fromLatin1(c.text);
    int pos = 0;
    EXPECT_EQ(SambaValidator::Get()->validate(text, pos), c.state);
  }
  QString pasted = QStringLiteral("my name=\"x\"");
  // fixup removes the refused characters instead of rejecting the text: the blank, the equals sign
  // and both quotes go, leaving "mynamex".
  SambaValidator::Get()->fixup(pasted);
  EXPECT_EQ(pasted.toStdString(), "mynamex");
}

}  // namespace
}  // namespace msgkit
