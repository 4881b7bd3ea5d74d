// MixerProtocol.h — what-codes and field names of the mixer protocol that the server side adds.
#pragma once

#include "automation/NetworkControlPointValueUpdateGateway.h"
#include "controlpoints/ControlPointSetUtilities.h"
#include "msgkit/message/Message.h"

#include <cstdint>

namespace msgkit {

// The client side's codes ("ovt1" .. "ovtF", "ovr1", "ovr2") and the fields "a", "v",
// "k", "flags", "minv" and "maxv" come from the network gateway's header; these are the
// rest of the protocol.
constexpr uint32_t kMixerNoOperationCode = MakeTypeCode("ovt0");
/// A Message that carries ready-made sysex data for the frame ("d" items; "vb" raw).
constexpr uint32_t kMixerSendSysexDataCode = MakeTypeCode("ovt6");
constexpr uint32_t kMixerRecallNoticesOnCode = MakeTypeCode("ovt;");
constexpr uint32_t kMixerRecallNoticesOffCode = MakeTypeCode("ovt<");
constexpr uint32_t kMixerLogLevelCode = MakeTypeCode("ovt>");
constexpr uint32_t kMixerLogRecorderCode = MakeTypeCode("ovtM");
constexpr uint32_t kMixerSetVirtualValuesCode = MakeTypeCode("ovtO");
constexpr uint32_t kMixerLastRequestCode = MakeTypeCode("ovtX");
constexpr uint32_t kMixerSubcuesRecalledCode = MakeTypeCode("ovr3");
constexpr uint32_t kMixerCuesRecalledCode = MakeTypeCode("ovr4");
constexpr uint32_t kMixerLogLinesCode = MakeTypeCode("ovr5");
/// Server-internal notices between sessions and factories; never on the wire.
constexpr uint32_t kMixerInternalFirstCode = MakeTypeCode("mix0");
constexpr uint32_t kMixerLastClientLeftCode = MakeTypeCode("mix1");
constexpr uint32_t kMixerClientAttachedCode = MakeTypeCode("mix2");
constexpr uint32_t kMixerInternalLastCode = MakeTypeCode("mix3");

constexpr const char* kMixerLogLevelField = "loglevel";
constexpr const char* kMixerLogMessageField = "logmessage";
constexpr const char* kMixerRecorderHostField = "host";
constexpr const char* kMixerRecorderPortField = "port";
constexpr const char* kMixerServerIdParameter = "serverid";

/// Log source id of lines the mixer servers forward.
constexpr int32_t kMixerLogSource = -2;

/// "ovt0" .. "ovtX": a request code of the protocol.
[[nodiscard]] constexpr bool IsMixerRequestCode(uint32_t what) {
  return what >= kMixerNoOperationCode && what <= kMixerLastRequestCode;
}
/// "mix0" .. "mix3".
[[nodiscard]] constexpr bool IsMixerInternalCode(uint32_t what) {
  return what >= kMixerInternalFirstCode && what <= kMixerInternalLastCode;
}

}  // namespace msgkit
