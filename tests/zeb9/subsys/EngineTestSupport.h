// EngineTestSupport.h — shared fixtures of the frame engine tests: log capture, captured link output, a registered card.
#pragma once

#include "zeb9/subsys/EngineLog.h"
#include "zeb9/subsys/Extsub.h"
#include "zeb9/subsys/IOPoints.h"
#include "zeb9/subsys/MIDISubSystemManager.h"
#include "zeb9/subsys/MIDISysEx.h"
#include "zeb9/subsys/SV4Subsystem.h"
#include "zeb9/subsys/SystemSubsystems.h"
#include "zebtcpcomd/FrameLinkTestSupport.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace engine_test {

using Bytes = std::vector<uint8_t>;
using msgkit::engine::MIDISysEx;

/// A whole frame sysex (F0, payload, checksum, F7), checksum computed by the independent helper.
inline Bytes Framed(const Bytes& payload) { return frame_link_test::Frame(payload); }

/// The parts one after another.
inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

inline void Fill(MIDISysEx* sysex, const Bytes& bytes) {
  sysex->Clear();
  for (uint8_t b : bytes) (void)sysex->AppendUncounted(b);
}

inline Bytes BytesOf(const MIDISysEx& sysex) { return Bytes(sysex.Data(), sysex.Data() + sysex.Length()); }

/// The lines of the debug storage, oldest first.
inline std::vector<std::string> StoredLines() {
  std::vector<std::string> lines;
  msgkit::engine::ForEachStoredLine(
      [](void* context, uint8_t, const char* text) { static_cast<std::vector<std::string>*>(context)->push_back(text); },
      &lines);
  return lines;
}

inline int CountLinesContaining(const std::string& text) {
  int n = 0;
  for (const std::string& line : StoredLines()) n += line.find(text) != std::string::npos ? 1 : 0;
  return n;
}

/// Debug storage without a link: log lines are stored (and printed) only.
class ScopedLogStorage {
 public:
  ScopedLogStorage() { EXPECT_TRUE(msgkit::engine::CreateDebugStorage(nullptr, nullptr)); }
  ~ScopedLogStorage() { msgkit::engine::DestroyDebugStorage(); }
};

/// Everything the card writes to its link, one entry per write.
struct LinkCapture {
  std::vector<Bytes> writes;

  static int32_t Output(void* target, const MIDISysEx* sysex, const uint8_t* message) {
    auto* self = static_cast<LinkCapture*>(target);
    if (message != nullptr && message[0] != 0xF0) {
      self->writes.push_back(Bytes(message, message + 3));
      return 3;
    }
    if (sysex == nullptr || sysex->Length() == 0) return 0;
    self->writes.push_back(BytesOf(*sysex));
    return int32_t(sysex->Length());
  }
  /// Writes whose bytes after F0 start with `prefix`.
  [[nodiscard]] std::vector<Bytes> Starting(const Bytes& prefix) const {
    std::vector<Bytes> found;
    for (const Bytes& w : writes) {
      if (w.size() > prefix.size() && std::equal(prefix.begin(), prefix.end(), w.begin() + 1)) found.push_back(w);
    }
    return found;
  }
};

/// A simulated card as the program builds it (device 56 unless a test sets `device`, every subsystem registered and
/// enabled), writing to a capture instead of a link.
class CardFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(points.Init(device));
    manager.Setup(device, &link, &LinkCapture::Output, nullptr);
    ASSERT_TRUE(msgkit::engine::RegisterSyssub(&manager));
    ASSERT_TRUE(msgkit::engine::RegisterCaslPlaceholder(&manager));
    ASSERT_TRUE(msgkit::engine::RegisterExtsub(&manager, &points));
    ASSERT_TRUE(msgkit::engine::RegisterDspsub(&manager, &points));
    ASSERT_TRUE(msgkit::engine::InitSV4Subsystem(&manager));
    for (int32_t c : {0, 16, 37, 125, 49}) (void)manager.EnableSubsystem(c, 1);
  }
  void TearDown() override { msgkit::engine::ReleaseSystemSubsystems(); }

  /// Dispatches a framed sysex as link input; the result code.
  int32_t Send(const Bytes& framed) {
    Fill(&input, framed);
    return manager.DispatchMidiMessage(&input, input.Data(), -1, msgkit::engine::kLinkMarkerLocal);
  }
  int32_t SendPayload(const Bytes& payload) { return Send(Framed(payload)); }

  int32_t device = 56;  // the card's device number, also its frame number
  msgkit::engine::IOPoints points;
  msgkit::engine::MIDISubSystemManager manager;
  LinkCapture link;
  MIDISysEx input;
};

}  // namespace engine_test
