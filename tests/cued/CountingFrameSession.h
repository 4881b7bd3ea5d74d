// CountingFrameSession.h — a frame session whose frame operations only count, for benchmarks and fuzz
// targets that measure or check the session's own handling.
#pragma once

#include "cued/Zeb9CueProjectSession.h"

#include <cstdint>

namespace msgkit {

class CountingFrameSession : public Zeb9CueProjectSession {
 public:
  using Zeb9CueProjectSession::Zeb9CueProjectSession;
  uint64_t calls = 0;

  void SendVersionToDSP(uint8_t) override { ++calls; }
  void SendProjectHeader() override { ++calls; }
  void SendTrajectoryCreated(int32_t, const MessageRef&) override { ++calls; }
  void SendTrajectoryChanged(int32_t, const MessageRef&) override { ++calls; }
  void SendTrajectoryCleared(int32_t) override { ++calls; }
  void SendTrajectoryNode(int32_t, int32_t, int32_t, const MessageRef&) override { ++calls; }
  void SendTrajectoryIndexChanged(int32_t, int32_t, int32_t, const MessageRef&) override { ++calls; }
  void SendPanoscapeMapCreated(int32_t, const MessageRef&) override { ++calls; }
  void SendPanoscapeMapChanged(int32_t, const MessageRef&) override { ++calls; }
  void SendPanoscapeNodeCreated(int32_t, int32_t, const MessageRef&) override { ++calls; }
  void SendPanoscapeNodeChanged(int32_t, int32_t, const MessageRef&) override { ++calls; }
  void SendPanoscapeLinkChanged(int32_t, int32_t, int32_t, const MessageRef&) override { ++calls; }
  void SendPanoscapeTrisetChanged(int32_t, int32_t, const MessageRef&) override { ++calls; }
  void SendCueListCreated(int32_t, const MessageRef&) override { ++calls; }
  void SendCueListChanged(int32_t, const MessageRef&) override { ++calls; }
  void SendCueListEntryChanged(int32_t, int32_t, const MessageRef&) override { ++calls; }
  void SendCueListIndexChanged(int32_t, int32_t, char, int32_t, const MessageRef&) override { ++calls; }
  void SendCueCreated(int32_t, const MessageRef&) override { ++calls; }
  void SendCueChanged(int32_t, const MessageRef&) override { ++calls; }
  void SendCueEntryChanged(int32_t, int32_t, const MessageRef&) override { ++calls; }
  void SendSubcueData(int32_t, const MessageRef&) override { ++calls; }
  void SendSubcueName(int32_t, const MessageRef&) override { ++calls; }
  void UploadBootScript(const MessageRef&) override { ++calls; }
  void SendProjectSignature(uint8_t, uint32_t, int32_t) override { ++calls; }
  void SendMessageToDSP(uint8_t, const MessageRef&) override { ++calls; }
  void GreetNewDSP(uint8_t) override { ++calls; }
  int32_t ComputeProjectSignature() override { return 0; }
  void SendTrackFromTopDone(int32_t, int32_t, int32_t, int32_t) override { ++calls; }
};

}  // namespace msgkit
