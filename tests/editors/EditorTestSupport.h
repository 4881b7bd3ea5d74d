// EditorTestSupport.h — the gateway pair the subcue editor tests drive, and a field-by-field Message matcher.
#pragma once

#include "automation/AutomationTestSupport.h"
#include "controlpoints/RecordingGateway.h"
#include "msgkit/message/Message.h"
#include "msgkit/util/String.h"
#include "msgkit/util/TypeCodes.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace msgkit::edtest {

/// One SetNodeData as the database gateway saw it.
struct NodeWrite {
  std::string path;
  MessageRef data;
  uint32_t flags = 0;
  std::string ownerKey;  // "-" for none
  std::string batchTitle;  // of the outermost batch open at the time, "-" outside one
};

/// The database gateway below an editor host: records every call (as the recording
/// gateway does), keeps each write's Message, owner key and batch title, answers the
/// policy question through `permits`, and delivers node updates, trees, replies,
/// connection and policy changes to the registered subscribers.
class EditorAutomationGateway : public autotest::RecordingAutomationGateway {
 public:
  std::vector<NodeWrite> writes;
  std::vector<std::string> titles;  // outermost batch titles, in order
  /// (privilege, index of the one-component address, or -1 without one) → permitted.
  std::function<bool(int32_t, int32_t)> permits = [](int32_t, int32_t) { return true; };

  void BeginBatch(const char* undoTitle) override {
    if (batchDepth == 0) {
      openTitle_ = undoTitle ? undoTitle : "-";
      titles.push_back(openTitle_);
    }
    RecordingAutomationGateway::BeginBatch(undoTitle);
  }
  [[nodiscard]] int32_t EndBatch() override {
    const int32_t r = RecordingAutomationGateway::EndBatch();
    if (batchDepth == 0) openTitle_ = "-";
    return r;
  }
  [[nodiscard]] int32_t SetNodeData(const String& path, const MessageRef& data, uint32_t flags, const char* position,
                                    const char* ownerKey) override {
    writes.push_back({Text(path), data, flags, ownerKey ? ownerKey : "-", openTitle_});
    return RecordingAutomationGateway::SetNodeData(path, data, flags, position, ownerKey);
  }
  [[nodiscard]] bool IsActionPermitted(int32_t action, const ControlPointAddress* address) const override {
    return permits(action, address != nullptr ? int32_t(uint16_t((*address)[0])) : -1);
  }

  /// The texts of the calls that start with `prefix`.
  [[nodiscard]] std::vector<std::string> CallsStartingWith(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& c : calls) {
      if (c.rfind(prefix, 0) == 0) out.push_back(c);
    }
    return out;
  }

  /// One incoming burst with one node (null `data`: removed) to every registered subscriber.
  void DeliverNode(const std::string& path, const MessageRef& data) {
    for (IAutomationSubscriber* s : Registered()) {
      s->NodeUpdatesBegin();
      s->NodeDataUpdated(String(path.c_str()), data);
      s->NodeUpdatesDone();
    }
  }
  void DeliverTree(const std::string& treeId, const MessageRef& tree) {
    for (IAutomationSubscriber* s : Registered()) s->NodeTreeReceived(String(treeId.c_str()), tree);
  }
  void DeliverReply(IUpdateGatewaySubscriber* to, const MessageRef& reply) { (void)to->HandleServerReply(reply); }
  /// Replaces the policy answer and tells every registered subscriber.
  void SetPermits(std::function<bool(int32_t, int32_t)> answer) {
    permits = std::move(answer);
    for (IAutomationSubscriber* s : Registered()) s->AccessPoliciesChanged();
  }

 private:
  static std::string Text(const String& s) { return std::string(s.Cstr(), s.Length()); }
  std::vector<IAutomationSubscriber*> Registered() const { return registered; }
  std::string openTitle_ = "-";
};

/// The control-point gateway below an editor: the recording gateway plus keyed requests,
/// a connection state, and delivery of keyed replies, connection and policy changes.
class EditorValueGateway : public testkit::RecordingGateway {
 public:
  bool connected = true;
  std::vector<std::string> keyedRequests;
  /// The addresses of each keyed request, in the same order.
  std::vector<std::vector<ControlPointAddress>> keyedAddresses;
  std::vector<std::string> cancelledKeys;
  /// What RequestKeyedValues answers.
  int32_t keyedResult = 0;

  [[nodiscard]] bool IsConnected() const override { return connected; }
  [[nodiscard]] int32_t RequestKeyedValues(const String& key, const ControlPointAddressSetRef& addresses, int32_t,
                                           IControlPointValueSubscriber*) override {
    keyedRequests.emplace_back(key.Cstr(), key.Length());
    std::vector<ControlPointAddress> list;
    AddressIteratorRef it;
    if (addresses && addresses->GetIterator(it) == 0 && it) {
      for (const ControlPointAddress* a = it->GetNextAddress(); a != nullptr; a = it->GetNextAddress()) list.push_back(*a);
    }
    keyedAddresses.push_back(list);
    return keyedResult;
  }
  [[nodiscard]] int32_t CancelKeyedValues(const String& key, IControlPointValueSubscriber*) override {
    cancelledKeys.emplace_back(key.Cstr(), key.Length());
    return 0;
  }
  void DeliverKeyed(const std::string& key, const ControlPointAddressSetRef& addresses,
                    const ControlPointValueSetRef& values) {
    for (IControlPointValueSubscriber* s : Live()) s->KeyedValuesReceived(String(key.c_str()), addresses, values);
  }
  void SetConnected(bool up) {
    connected = up;
    for (IControlPointValueSubscriber* s : Live()) s->GatewayConnectionChanged();
  }
  void PoliciesChanged() {
    for (IControlPointValueSubscriber* s : Live()) s->AccessPoliciesChanged();
  }

 private:
  std::vector<IControlPointValueSubscriber*> Live() const {
    std::vector<IControlPointValueSubscriber*> out;
    for (const auto& [s, wants] : registered) {
      (void)wants;
      bool gone = false;
      for (const IControlPointValueSubscriber* u : unregistered) gone = gone || u == s;
      if (!gone) out.push_back(const_cast<IControlPointValueSubscriber*>(s));
    }
    return out;
  }
};

/// Largest expansion the matcher inflates.
constexpr uLongf kMaxInflatedBytes = 64u << 20;

/// The Message a raw "_zlib" value holds: an 8-byte block header ("zlic", then the
/// flattened size, little-endian) and a zlib stream, inflated with zlib's uncompress.
/// Null when the bytes are not such a block.
inline MessageRef InflateZlibField(const Message& m) {
  const void* bytes = nullptr;
  uint32_t size = 0;
  if (m.LocateItemData("_zlib", kRawTypeCode, 0, bytes, &size) != 0 || size < 8) return MessageRef();
  const auto* b = static_cast<const uint8_t*>(bytes);
  const uint32_t magic = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  const uLongf expected = uLongf(b[4]) | uLongf(b[5]) << 8 | uLongf(b[6]) << 16 | uLongf(b[7]) << 24;
  if (magic != 0x7A6C6963u) return MessageRef();  // "zlic": a block that starts its stream
  if (expected == 0 || expected > kMaxInflatedBytes) return MessageRef();
  std::vector<uint8_t> out(expected);
  uLongf got = expected;
  const int rc = uncompress(out.data(), &got, b + 8, uLong(size - 8));
  // A sync-flushed stream has no final block: uncompress fills the buffer and reports Z_BUF_ERROR.
  if (!(rc == Z_OK || (rc == Z_BUF_ERROR && got == expected)) || got != expected) return MessageRef();
  MessageRef inflated = ObtainMessageFromPool(m.what);
  if (!inflated || inflated->Unflatten(out.data(), uint32_t(got)) != 0) return MessageRef();
  inflated->what = m.what;
  return inflated;
}

inline std::string FourCC(uint32_t code) {
  std::string s;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const char c = char((code >> shift) & 0xFF);
    s += (c >= 32 && c < 127) ? c : '.';
  }
  return s + "(" + std::to_string(code) + ")";
}

inline std::string PrintField(const Message& m, const String& name) {
  Message one;
  if (m.CopyFieldTo(name, one) != 0) return "<absent>";
  const String text = one.PrintToString(true, 0);
  return std::string(text.Cstr(), text.Length());
}

/// The first difference between `actual` and `expected` (what-code, field order, names,
/// types, counts, values; nested Messages compared the same way), "" when none. An
/// actual "_zlib" the expected Message lacks is inflated first.
inline std::string FirstDifference(const Message& actual, const Message& expected, const std::string& where = "") {
  if (actual.HasField("_zlib") && !expected.HasField("_zlib")) {
    const MessageRef inflated = InflateZlibField(actual);
    if (!inflated) return where + ": \"_zlib\" does not inflate";
    return FirstDifference(*inflated, expected, where + "(inflated)");
  }
  if (actual.what != expected.what) {
    return where + ": what-code " + FourCC(actual.what) + ", expected " + FourCC(expected.what);
  }
  MessageFieldIterator a = actual.IterateFieldNames();
  MessageFieldIterator e = expected.IterateFieldNames();
  for (uint32_t position = 0;; ++position) {
    const String* an = a.NextName();
    const String* en = e.NextName();
    if (an == nullptr && en == nullptr) return "";
    const std::string at = where + " field #" + std::to_string(position);
    if (an == nullptr) return at + ": missing, expected \"" + std::string(en->Cstr()) + "\"";
    if (en == nullptr) return at + ": extra field \"" + std::string(an->Cstr()) + "\"";
    if (!(*an == *en)) return at + ": \"" + std::string(an->Cstr()) + "\", expected \"" + std::string(en->Cstr()) + "\"";
    const std::string named = where + "." + std::string(an->Cstr());
    uint32_t at_ = 0, et = 0, ac = 0, ec = 0;
    (void)actual.DescribeField(*an, &at_, &ac, nullptr);
    (void)expected.DescribeField(*en, &et, &ec, nullptr);
    if (at_ != et) return named + ": type " + FourCC(at_) + ", expected " + FourCC(et);
    if (ac != ec) return named + ": " + std::to_string(ac) + " values, expected " + std::to_string(ec);
    if (at_ == kMessageTypeCode) {
      for (uint32_t i = 0; i < ac; ++i) {
        MessageRef am, em;
        (void)actual.ReadMessage(*an, i, am);
        (void)expected.ReadMessage(*en, i, em);
        if (!am || !em) {
          if (bool(am) != bool(em)) return named + "[" + std::to_string(i) + "]: null on one side";
          continue;
        }
        const std::string d = FirstDifference(*am, *em, named + "[" + std::to_string(i) + "]");
        if (!d.empty()) return d;
      }
      continue;
    }
    Message af, ef;
    (void)actual.CopyFieldTo(*an, af);
    (void)expected.CopyFieldTo(*en, ef);
    if (af != ef) return named + ": " + PrintField(actual, *an) + " expected " + PrintField(expected, *en);
  }
}

/// gtest form of FirstDifference.
inline ::testing::AssertionResult MessagesMatch(const Message& actual, const Message& expected) {
  const std::string d = FirstDifference(actual, expected, "message");
  if (d.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << d;
}

}  // namespace msgkit::edtest
