// TransceiverConstants.h — command and result codes and field names exchanged by a transceiver thread and its owner.
#pragma once

#include "msgkit/util/TypeCodes.h"

#include <cstdint>

namespace msgkit {

// Commands from the owner to the internal thread.
constexpr uint32_t kTransceiverSendMessage = MakeTypeCode("mcc0");    // "mssg" to the selected sessions' clients
constexpr uint32_t kTransceiverAddSession = MakeTypeCode("mcc1");     // attach on a socket or connect out
constexpr uint32_t kTransceiverListen = MakeTypeCode("mcc2");         // install a factory on a port
constexpr uint32_t kTransceiverStopListening = MakeTypeCode("mcc3");  // uninstall the factory of a port
constexpr uint32_t kTransceiverSetRoutingPath = MakeTypeCode("mcc4");
constexpr uint32_t kTransceiverRequestDrain = MakeTypeCode("mcc5");
constexpr uint32_t kTransceiverSetInputPolicy = MakeTypeCode("mcc6");
constexpr uint32_t kTransceiverSetOutputPolicy = MakeTypeCode("mcc7");
constexpr uint32_t kTransceiverEndSessions = MakeTypeCode("mcc8");
constexpr uint32_t kTransceiverSetEncoding = MakeTypeCode("mcc9");
constexpr uint32_t kTransceiverCommandLast = MakeTypeCode("mcc:");  // reserved, never built

// Results from the internal thread to the owner.
constexpr uint32_t kTransceiverMessageReceived = MakeTypeCode("mcr0");
constexpr uint32_t kTransceiverSessionAccepted = MakeTypeCode("mcr1");
constexpr uint32_t kTransceiverSessionAttached = MakeTypeCode("mcr2");
constexpr uint32_t kTransceiverSessionConnected = MakeTypeCode("mcr3");
constexpr uint32_t kTransceiverSessionDisconnected = MakeTypeCode("mcr4");
constexpr uint32_t kTransceiverSessionDetached = MakeTypeCode("mcr5");
constexpr uint32_t kTransceiverFactoryAttached = MakeTypeCode("mcr6");
constexpr uint32_t kTransceiverFactoryDetached = MakeTypeCode("mcr7");
constexpr uint32_t kTransceiverOutputDrained = MakeTypeCode("mcr8");
constexpr uint32_t kTransceiverServerExited = MakeTypeCode("mcr9");
constexpr uint32_t kTransceiverResultLast = MakeTypeCode("mcr:");  // reserved, never built

// Field names of commands and results.
constexpr const char* kTransceiverFieldMessage = "mssg";
constexpr const char* kTransceiverFieldPath = "path";
constexpr const char* kTransceiverFieldSession = "sess";
constexpr const char* kTransceiverFieldSocket = "sock";
constexpr const char* kTransceiverFieldAddress = "addr";
constexpr const char* kTransceiverFieldHost = "host";
constexpr const char* kTransceiverFieldPort = "port";
constexpr const char* kTransceiverFieldExpandLocalhost = "expl";
constexpr const char* kTransceiverFieldFactory = "fact";
constexpr const char* kTransceiverFieldDrainTag = "dtag";
constexpr const char* kTransceiverFieldPolicy = "ptag";
constexpr const char* kTransceiverFieldEncoding = "enco";
constexpr const char* kTransceiverFieldSessionPath = "sfrm";

/// True for the codes reserved to the transceiver: "mcc0" to "mcc:" and "mcr0" to "mcr:".
[[nodiscard]] constexpr bool IsReservedTransceiverCode(uint32_t what) {
  return (what >= kTransceiverSendMessage && what <= kTransceiverCommandLast) ||
         (what >= kTransceiverMessageReceived && what <= kTransceiverResultLast);
}

}  // namespace msgkit
