// TapxDisplayWidgetTestSupport.h — the timeline widget on recording gateways, paged to deck 2 of unit 1, and deck data helpers.
#pragma once

#include "tapxd/TapxDisplayWidget.h"

#include "automation/AutomationTestSupport.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/Config.h"
#include "controlpoints/DoubleMapping.h"
#include "controlpoints/ListValueSet.h"
#include "controlpoints/ListAddressSet.h"
#include "controlpoints/RecordingGateway.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/ByteBuffer.h"
#include "msgkit/util/TypeCodes.h"
#include "msgkit/zlib/ZLibUtilityFunctions.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "qtsupport/OrvInputDialog.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QSignalSpy>
#include <QUrl>

#include <zlib.h>

#include <string>
#include <vector>
#include <memory>

namespace msgkit::tapxtest {


constexpr int16_t kUnit = 1;
constexpr int16_t kDeckIndex = 2;

/// Records the keyed requests too.
class KeyedRecordingGateway : public testkit::RecordingGateway {
 public:
  struct Request {
    std::string key;
    std::vector<ControlPointAddress> addresses;
  };
  std::vector<Request> requests;
  std::vector<std::string> cancelled;
  int32_t requestResult = 0;

  [[nodiscard]] int32_t RequestKeyedValues(const String& key, const ControlPointAddressSetRef& addresses, int32_t,
                                           IControlPointValueSubscriber*) override {
    Request r{key.Cstr(), {}};
    AddressIteratorRef it;
    if (addresses && addresses->GetIterator(it) == 0) {
      for (const ControlPointAddress* a = it->GetNextAddress(); a != nullptr; a = it->GetNextAddress()) {
        r.addresses.push_back(*a);
      }
    }
    requests.push_back(r);
    return requestResult;
  }
  [[nodiscard]] int32_t CancelKeyedValues(const String& key, IControlPointValueSubscriber*) override {
    cancelled.push_back(key.Cstr());
    return 0;
  }
};

inline ControlPointAddress DeckAt(int16_t kind) { return ControlPointAddress(component::kReelix, component::kDeck, kind, kUnit, kDeckIndex); }
inline ControlPointAddress TrackAt(int16_t kind, uint8_t t) {
  return ControlPointAddress(component::kReelix, component::kTrack, kind, kUnit, int16_t(128 * kDeckIndex + t));
}
inline ControlPointAddress TrackInfoAddress() { return ControlPointAddress(component::kReelix, component::kTrack, component::kPath, component::kLabel, kUnit); }

inline ReelixDeckEntryRef MakeEntry(const char* name, std::vector<int16_t> channels, int64_t playAt = 0,
                             int64_t length = 48000, uint8_t kind = 0) {
  ReelixDeckEntryRef e(NewObject<ReelixDeckEntry>());
  e->SetFileName(String(name));
  e->SetPlayAt(playAt);
  e->SetPlayLength(length);
  e->SetKind(kind);
  for (int16_t c : channels) (void)e->GetChannels().AppendItem(c);
  return e;
}

inline MessageRef SavedDeck(const ReelixDeckData& data) {
  MessageRef m = ObtainMessageFromPool();
  EXPECT_EQ(data.SaveToMessage(*m), 0);
  return m;
}

inline ControlPointValue DeckValue(const ReelixDeckData& data) {
  return ControlPointValue(CompressMessage(SavedDeck(data), 9, true));
}

/// The bytes of a compressed block as zlib itself inflates them: [magic][size] then one
/// zlib stream, which must announce the highest compression level. Empty on any mismatch.
inline std::vector<uint8_t> Inflated(const ByteBuffer& block) {
  constexpr uint32_t kHeader = 8;
  const uint8_t* z = block.GetBuffer();
  if (block.GetNumBytes() <= kHeader + 2) return {};
  EXPECT_EQ(z[kHeader] & 0x0f, 8) << "deflate";
  EXPECT_EQ(z[kHeader + 1] >> 6, 3) << "compression level 9";
  const uint32_t size = uint32_t(z[4]) | uint32_t(z[5]) << 8 | uint32_t(z[6]) << 16 | uint32_t(z[7]) << 24;
  std::vector<uint8_t> out(size);
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return {};
  stream.next_in = const_cast<uint8_t*>(z + kHeader);
  stream.avail_in = block.GetNumBytes() - kHeader;
  stream.next_out = out.data();
  stream.avail_out = size;
  const int result = inflate(&stream, Z_SYNC_FLUSH);
  const bool whole = (result == Z_OK || result == Z_STREAM_END) && stream.avail_out == 0;
  inflateEnd(&stream);
  return whole ? out : std::vector<uint8_t>{};
}

inline std::vector<uint8_t> FlattenedBytes(const Message& m) {
  std::vector<uint8_t> bytes(m.FlattenedSize());
  m.Flatten(bytes.data());
  return bytes;
}


/// A shown widget on deck (1, 2) whose calls are recorded; the calls of the set-up cleared.
class TimelineFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    widget = std::make_unique<TapxDisplayWidget>(&nodes, &gateway, nullptr, nullptr);
    widget->resize(600, 200);
    widget->show();
    widget->SetPageIndices(kUnit, kDeckIndex, 0);
    ASSERT_EQ(widget->GetSubscribedAddress(), DeckAt(component::kMedia));
    gateway.calls.clear();
    nodes.Clear();
  }
  void TearDown() override { widget.reset(); }

  void Deliver(const ReelixDeckData& data) { widget->ControlPointValueUpdated(DeckAt(component::kMedia), DeckValue(data)); }

  std::vector<testkit::GatewayCall> Sets() const { return gateway.CallsOf("Set"); }

  /// The deck data a recorded set carried, inflated as a peer would.
  static ReelixDeckData SentDeck(const testkit::GatewayCall& call) {
    ReelixDeckData out;
    EXPECT_EQ(call.values.size(), 1u);
    if (call.values.empty()) return out;
    const MessageRef plain = DecompressMessage(call.values[0].GetMessage());
    EXPECT_TRUE(plain);
    if (plain) EXPECT_EQ(out.SetFromMessage(*plain), 0);
    return out;
  }

  KeyedRecordingGateway gateway;
  autotest::RecordingAutomationGateway nodes;
  bool allowPosition = true;
  std::unique_ptr<TapxDisplayWidget> widget;
};

}  // namespace msgkit::tapxtest
