// FrameMixerTestSupport.h — a frame mixer session without a frame, for tests of what the frame mixer session adds.
#pragma once

#include "ravozo/Zeb9MixerSession.h"

#include <cstdint>

namespace msgkit {
namespace test {

/// Every frame operation does nothing and succeeds; sets store local values (reported),
/// the other value operations and the subscription commands do nothing. Tests override
/// what they watch.
class StubFrameMixer : public Zeb9MixerSession {
 public:
  // The second base argument is fixed at 0; the name, program path and sender are passed on as
  // given.
  StubFrameMixer(const String& name, const String& programPath, ISysexSender* sender)
      : Zeb9MixerSession(name, 0, programPath, sender) {}

  void StopCueListPlayers(const IndexRangeSet&) override {}
  void GoCueListPlayers(const IndexRangeSet&) override {}
  void MoveCueListPlayers(const IndexRangeSet&, int32_t) override {}
  void EndFades(bool) override {}
  void StopAllCueListPlayers(const IndexRangeSet&) override {}
  void SendSysexSubcue(const SysexSubcueData&) override {}
  int32_t FormatDrive(int32_t, int32_t) override { return 0; }
  int32_t RepairDrive(int32_t, int32_t) override { return 0; }
  void BackUpDrive(int32_t, int32_t, int32_t) override {}
  void RequestDriveStatus(int32_t) override {}
  void SetDrivesMounted(int32_t, bool) override {}
  int32_t CreateVirtualDriveFile(int32_t, int32_t, int32_t) override { return 0; }
  // Unlike SetControlPointValues below, this stores nothing, so a test that reads local values
  // after this call sees no change.
  int32_t SetControlPointValuesWithParameters(const IControlPointAddressSet&, const IControlPointValueSet&, float,
                                              float) override {
    return 0;
  }
  void SendConfigToFrames(bool, const MessageRef&) override {}
  int32_t SaveConfigToFlash() override { return 0; }
  // Reports success without ever calling the subscriber; a test that waits for a reply has to
  // override this.
  int32_t SendMessageToServer(const MessageRef&, IUpdateGatewaySubscriber*) override { return 0; }
  int32_t SetControlPointValues(const IControlPointAddressSet& addresses, const IControlPointValueSet& values,
                                IControlPointValueSubscriber*, int32_t) override {
    // The result of the local store is returned, so a failure there reaches the caller. The
    // subscriber and the last argument are ignored.
    return SetLocalValues(addresses, values, true);
  }
  // No adjustment is worked out and neither optional value set is looked at; local values keep
  // what they had.
  int32_t AdjustControlPointValues(const IControlPointAddressSet&, const IControlPointValueSet&,
                                   const IControlPointValueSet*, const IControlPointValueSet*,
                                   IControlPointValueSubscriber*) override {
    return 0;
  }
  // Accepts the request but delivers no answer, so a keyed request against this stub stays
  // unanswered unless a test overrides it.
  int32_t RequestKeyedValues(const String&, const ControlPointAddressSetRef&, int32_t,
                             IControlPointValueSubscriber*) override {
    return 0;
  }
  // Returns 0 for any key, even one that was never requested.
  int32_t CancelKeyedValues(const String&, IControlPointValueSubscriber*) override { return 0; }
  int32_t CopyControlPointValues(const ControlPointAddressSetRef&, const ControlPointAddressSetRef&) override {
    return 0;
  }

 protected:
  // Returns 0 so that the calling session code sees each command as sent. The override stays
  // protected; a test that wants to watch subscriptions overrides it in a further subclass.
  int32_t SendSubscriptionCommand(uint8_t, uint32_t, const IControlPointAddressSet&, int32_t) override { return 0; }
};

}  // namespace test
}  // namespace msgkit
