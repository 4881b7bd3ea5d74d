// BandsViewTest.cpp — the band table of EQ columns: bands per channel, the band controls' addresses, captions, type chooser and sorting by a caption.
#include "windows/mixing/BandsView.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/DoubleMapping.h"
#include "controlpoints/RecordingGateway.h"
#include "qtsupport/GuiTestSupport.h"
#include "util/SingleAddressSubscriber.h"
#include "widgets/OrvComboBoxWidget.h"
#include "windows/mixing/EQColumn.h"
#include "windows/mixing/EQView.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace msgkit {
namespace {

using namespace component;
using testkit::RecordingGateway;

// Inputs 0..3: 0 and 1 with EQ bands 0..4, 2 and 3 with bands 0..2.
ControlPointValue InputsWithTwoBandCounts() {
  ConfigRef config(new Config);
  EXPECT_EQ(config->PutSingleMapping(ControlPointAddress(kInput), IndexRangeSet(IndexRange(0, 3))), 0);
  // The band ranges are stored per group of inputs, which is how one configuration can give inputs
  // 0 and 1 five bands and inputs 2 and 3 three.
  DoubleMappingRef bands(new DoubleMapping);
  EXPECT_EQ(bands->PutValue(IndexRangeSet(IndexRange(0, 1)), IndexRangeSet(IndexRange(0, 4))), 0);
  EXPECT_EQ(bands->PutValue(IndexRangeSet(IndexRange(2, 3)), IndexRangeSet(IndexRange(0, 2))), 0);
  EXPECT_EQ(config->PutDoubleMapping(ControlPointAddress(kInput, kEQ), bands), 0);
  return ControlPointValue(config);
}

// A gateway whose keyed requests fail at once, so no view waits for a mixer's answer.
class UnthrottledGateway : public RecordingGateway {
 public:
  int32_t RequestKeyedValues(const String&, const ControlPointAddressSetRef&, int32_t,
                             IControlPointValueSubscriber*) override {
    return -1;
  }
};

// Channel comes before band in the address, so BandAt(kQ, 1, 4) is the Q of input 1's fifth band.
ControlPointAddress BandAt(int16_t attribute, int16_t channel, int16_t band) {
  return ControlPointAddress(kInput, kEQ, attribute, channel, band);
}

// Runs a complete EQ view against a recording gateway. Open() builds and shows the view, and the
// small accessors below reach from a column down to a single band's controls.
class BandsViewTest : public ::testing::Test {
 protected:
  // Widgets cannot be created without a QApplication, so a missing one ends the test here.
  void SetUp() override { ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr); }

  // Shows an EQ view of the inputs with `known` values on the gateway.
  void Open(const std::vector<std::pair<ControlPointAddress, ControlPointValue>>& known = {}) {
    // The configuration and the known values are on the gateway before the view is constructed, so
    // the view can pick them up as it subscribes.
    gateway.SetKnownValue(ControlPointAddress(kSystem, kConfig), InputsWithTwoBandCounts());
    for (const auto& [address, value] : known) gateway.SetKnownValue(address, value);
    // The one gateway fills both gateway parameters of the view, so everything the view subscribes
    // to or writes meets in the same object.
    view = std::make_unique<EQView>(kInput, &gateway, &gateway);
    // Without saved settings the view shows its default eight columns.
    MessageRef noSettings = ObtainMessageFromPool(0);
    ASSERT_TRUE(noSettings);
    view->RestoreState(*noSettings);
    view->resize(3000, 900);
    view->show();
    // Four strips appear although eight columns are the default, because the configuration has
    // four inputs. The strip count is tested first, so column 3 is looked up once it exists; its
    // three bands show that the per-channel band counts have arrived too.
    ASSERT_TRUE(msgkit_test::WaitForGui([&] { return view->GetNumStrips() == 4 && NumBands(3) == 3; }, 5000))
        << Describe();
  }

  [[nodiscard]] BandsView* Bands(uint32_t column) const { return view->GetColumn(column)->GetBandsView(); }
  [[nodiscard]] uint32_t NumBands(uint32_t column) const {
    // A column that is not found counts as zero bands, which lets wait conditions poll this while
    // the view is still being built.
    EQColumn* c = view->GetColumn(column);
    return c != nullptr ? c->GetBandsView()->GetNumStrips() : 0;
  }
  [[nodiscard]] BandsColumn* BandColumn(uint32_t column, uint32_t band) const {
    // The cast gives null when the strip is missing or of another type. Callers dereference the
    // result directly, so they first need to know that the band exists.
    return qobject_cast<BandsColumn*>(Bands(column)->GetStrip(band));
  }
  [[nodiscard]] QList<QLabel*> Captions(uint32_t column) const {
    // Without a header strip the list is empty, so a caption comparison fails instead of crashing.
    auto* header = Bands(column)->findChild<BandsViewHeaderStrip*>();
    return header != nullptr ? header->findChildren<QLabel*>() : QList<QLabel*>{};
  }
  // "channel/bands" of every column, for failure messages.
  [[nodiscard]] std::string Describe() const {
    std::string text;
    for (uint32_t i = 0; i < view->GetNumStrips(); ++i) {
      text += std::to_string(Bands(i)->GetChannel()) + "/" + std::to_string(NumBands(i)) + " ";
    }
    return text;
  }
  [[nodiscard]] size_t NumSets() const { return gateway.CallsOf("Set").size(); }

  // Declared before the view, so it is destroyed after it: the view was given raw pointers to this
  // gateway and may still use them in its destructor.
  UnthrottledGateway gateway;
  std::unique_ptr<EQView> view;
};

TEST_F(BandsViewTest, EachChannelGetsItsConfiguredBandsAndPagingDropsTheSurplus) {
  Open();
  EXPECT_EQ(NumBands(0), 5u);
  EXPECT_EQ(NumBands(1), 5u);
  EXPECT_EQ(NumBands(2), 3u);
  // Paged on by one, the first column shows input 1 with as many bands: the same band
  // columns now edit input 1's bands.
  view->SetPrimaryFirstVisibleIndex(1);
  // The wait is on the channel, not on the band count, because inputs 0 and 1 both have five bands
  // and the count would already match before the page moved.
  ASSERT_TRUE(msgkit_test::WaitForGui([&] { return Bands(0)->GetChannel() == 1; }, 5000)) << Describe();
  ASSERT_EQ(NumBands(0), 5u);
  // The last band is looked at because a table that was rebound only in part would most likely
  // show it there.
  const auto* lastQ = dynamic_cast<const SingleAddressSubscriber*>(BandColumn(0, 4)->GetControl(kQ));
  ASSERT_NE(lastQ, nullptr);
  EXPECT_EQ(lastQ->GetSubscribedAddress(), BandAt(kQ, 1, 4));
  // Paged on by two, the first column shows input 2: its band table shrinks to three.
  view->SetPrimaryFirstVisibleIndex(2);
  // Both conditions are needed: the channel number alone may change before the two surplus band
  // columns are gone.
  ASSERT_TRUE(msgkit_test::WaitForGui([&] { return Bands(0)->GetChannel() == 2 && NumBands(0) == 3; }, 5000))
      << Bands(0)->GetChannel() << " " << NumBands(0);
  EXPECT_EQ(BandColumn(0, 2)->GetControl(kFrequency) != nullptr, true);
  const auto* q = dynamic_cast<const SingleAddressSubscriber*>(BandColumn(0, 2)->GetControl(kQ));
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->GetSubscribedAddress(), BandAt(kQ, 2, 2));
}

TEST_F(BandsViewTest, BandControlsEditTheirChannelsBand) {
  // The channel's EQ is set to on, so the bypass button, which shows the opposite, must end up
  // unchecked.
  Open({{ControlPointAddress(kInput, kEQ, kEnable, 1), ControlPointValue(true)}});
  for (const int16_t attribute : {kBandEnable, kLabel, kType, kLevel, kFrequency, kQ}) {
    SCOPED_TRACE(attribute);
    // The cast goes sideways from the widget to its subscriber base, which is where the bound
    // address can be read.
    const auto* control = dynamic_cast<const SingleAddressSubscriber*>(BandColumn(1, 3)->GetControl(attribute));
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->GetSubscribedAddress(), BandAt(attribute, 1, 3));
  }
  // The column's "Bypass All Bands" is checked while the channel's EQ is off.
  const auto* bypassAll = dynamic_cast<const SingleAddressSubscriber*>(view->GetColumn(1)->GetBypassAllBands());
  ASSERT_NE(bypassAll, nullptr);
  EXPECT_EQ(bypassAll->GetSubscribedAddress(), ControlPointAddress(kInput, kEQ, kEnable, 1));
  // The gateway holds true for the EQ enable, and the normalized value is false: the button
  // inverts it.
  EXPECT_EQ(bypassAll->GetNormalizedValue(), ControlPointValue(false));
}

TEST_F(BandsViewTest, CaptionsAndTypeChooserShowTheBandTable) {
  // Band 0 gets a type the chooser offers and band 1 gets one it does not, so both ways of showing
  // a type appear in one column.
  Open({{BandAt(kType, 0, 0), ControlPointValue(int32_t(9))}, {BandAt(kType, 0, 1), ControlPointValue(int32_t(5))}});
  std::vector<std::string> captions;
  for (const QLabel* label : Captions(0)) captions.push_back(label->text().toStdString());
  EXPECT_EQ(captions, (std::vector<std::string>{" ", "Label ", "Type ", "Gain ", "Freq ", "Q "}));

  auto* known = qobject_cast<OrvComboBoxWidget*>(BandColumn(0, 0)->GetTypeChooser());
  ASSERT_NE(known, nullptr);
  std::vector<std::string> items;
  for (int i = 0; i < known->count(); ++i) items.push_back(known->itemText(i).toStdString());
  EXPECT_EQ(items, (std::vector<std::string>{"Paramt", "LoShlf", "HiShlf", "Notch", "LoPass", "HiPass", "Band"}));
  // Type 9 selects the second item, so a type value is not the same thing as an item index and
  // must go through the chooser's own mapping.
  EXPECT_EQ(known->currentText().toStdString(), "LoShlf");
  // Type 5 is no offered type: no item, the chooser reads "???".
  auto* unknown = qobject_cast<OrvComboBoxWidget*>(BandColumn(0, 1)->GetTypeChooser());
  ASSERT_NE(unknown, nullptr);
  EXPECT_EQ(unknown->currentIndex(), -1);
  EXPECT_EQ(unknown->placeholderText().toStdString(), "???");
  // Captions count bands from one: band index 2 reads "#3".
  EXPECT_EQ(qobject_cast<QAbstractButton*>(BandColumn(0, 2)->GetBypassButton())->text().toStdString(), "Bypass #3");
}

// Input 2's three bands, all six settings known; band 0 at 1000 Hz before two at 100.
std::vector<std::pair<ControlPointAddress, ControlPointValue>> ThreeKnownBands() {
  std::vector<std::pair<ControlPointAddress, ControlPointValue>> known;
  const float frequencies[] = {1000.0f, 100.0f, 100.0f};
  // Level and Q differ from band to band (0, 1, 2 and 1, 2, 3), so after a sort they tell which
  // band a setting came from, even for the two bands that share 100 Hz.
  for (int16_t b = 0; b < 3; ++b) {
    known.push_back({BandAt(kBandEnable, 2, b), ControlPointValue(true)});
    known.push_back({BandAt(kLabel, 2, b), ControlPointValue(String(std::to_string(b).c_str()))});
    known.push_back({BandAt(kLevel, 2, b), ControlPointValue(float(b))});
    known.push_back({BandAt(kType, 2, b), ControlPointValue(int32_t(8))});
    known.push_back({BandAt(kFrequency, 2, b), ControlPointValue(frequencies[b])});
    known.push_back({BandAt(kQ, 2, b), ControlPointValue(1.0f + float(b))});
  }
  return known;
}

// sendEvent delivers the event before it returns, so a write made by the label's handler is
// already recorded when the caller goes on. No real pointer or event loop is involved.
void DoubleClickCaption(QLabel* label) {
  const QPointF at(2, 2);
  QMouseEvent event(QEvent::MouseButtonDblClick, at, label->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(label, &event);
}

// The text must match exactly, including the trailing space that the captions carry, as in "Freq
// ". Null means no such caption.
QLabel* CaptionNamed(const QList<QLabel*>& captions, const char* text) {
  for (QLabel* label : captions) {
    if (label->text() == QString::fromLatin1(text)) return label;
  }
  return nullptr;
}

TEST_F(BandsViewTest, DoubleClickedCaptionRewritesTheChannelsBandsInOneWrite) {
  Open(ThreeKnownBands());
  // Column 2 shows input 2 because the view has not been paged, and that is the channel whose
  // bands are all known.
  QLabel* freq = CaptionNamed(Captions(2), "Freq ");
  ASSERT_NE(freq, nullptr);
  DoubleClickCaption(freq);
  const std::vector<testkit::GatewayCall> sets = gateway.CallsOf("Set");
  ASSERT_EQ(sets.size(), 1u);
  // Three bands with six settings each make 18 addresses, all in a single write.
  ASSERT_EQ(sets[0].addresses.size(), 18u);
  std::vector<std::pair<ControlPointAddress, ControlPointValue>> written;
  // Addresses and values of a recorded call are parallel lists, so entry i of one belongs to entry
  // i of the other.
  for (size_t i = 0; i < sets[0].addresses.size(); ++i) written.push_back({sets[0].addresses[i], sets[0].values[i]});
  // An address that was not written gives an empty value, which makes the comparison below fail
  // rather than read out of bounds.
  const auto valueAt = [&](const ControlPointAddress& address) {
    for (const auto& [a, v] : written) {
      if (a == address) return v;
    }
    return ControlPointValue();
  };
  // The two 100 Hz bands keep their order ahead of band 0, which moves to band 2.
  EXPECT_EQ(valueAt(BandAt(kLevel, 2, 0)), ControlPointValue(1.0f));
  EXPECT_EQ(valueAt(BandAt(kLevel, 2, 1)), ControlPointValue(2.0f));
  EXPECT_EQ(valueAt(BandAt(kLevel, 2, 2)), ControlPointValue(0.0f));
  EXPECT_EQ(valueAt(BandAt(kFrequency, 2, 2)), ControlPointValue(1000.0f));
  EXPECT_EQ(valueAt(BandAt(kQ, 2, 2)), ControlPointValue(1.0f));
}

// A sort writes every band or none: a partial write would mix the bands' settings.
TEST_F(BandsViewTest, CaptionSendsNothingWhileAnyBandSettingIsUnknownOrRefused) {
  struct Row {
    const char* name;
    bool dropQ;
    bool denyQ;
  };
  // The row with the missing Q has to come first. Both rows share the gateway and nothing here
  // removes a known value, so after a row that supplies all 18 settings that Q would no longer be
  // unknown.
  const Row rows[] = {{"one band's Q not received yet", true, false},
                      {"one band's Q refused by a policy", false, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<std::pair<ControlPointAddress, ControlPointValue>> known = ThreeKnownBands();
    // Removes exactly one of the 18 entries, the Q of the middle band; the other 17 are known.
    if (row.dropQ) std::erase_if(known, [](const auto& entry) { return entry.first == BandAt(kQ, 2, 1); });
    // The flag is copied into the lambda because the gateway keeps the policy beyond this loop
    // pass, when row is gone. Each row replaces the policy of the row before.
    gateway.permits = [deny = row.denyQ](const ControlPointAddress& a) { return !(deny && a == BandAt(kQ, 2, 1)); };
    // The old view goes first, so that its last calls are cleared along with the rest and the next
    // view starts with an empty record.
    view.reset();
    gateway.calls.clear();
    Open(known);
    DoubleClickCaption(CaptionNamed(Captions(2), "Freq "));
    // One missing or refused setting stops all 18 writes, including those for the two bands that
    // are complete.
    EXPECT_EQ(NumSets(), 0u);
  }
}

}  // namespace
}  // namespace msgkit
