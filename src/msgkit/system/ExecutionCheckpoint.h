// ExecutionCheckpoint.h — hook through which running code records where it is.
#pragma once

#include <cstdint>

namespace msgkit {

/// Receives one checkpoint value: 0x2E2E0000 | the source line of the step just reached.
using ExecutionCheckpointRecorder = void (*)(uint32_t checkpoint);

/// Installs the recorder (null removes it). The server program installs one that writes
/// into its daemon's checkpoint ring; other programs record nothing. Install it before any
/// server loop runs. Any layer (server loop, gateways, data I/O, daemons) records through
/// MSGKIT_EXECUTION_CHECKPOINT().
void SetExecutionCheckpointRecorder(ExecutionCheckpointRecorder recorder);

namespace internal {
void RecordExecutionCheckpoint(uint32_t line);
}  // namespace internal

}  // namespace msgkit

#define MSGKIT_EXECUTION_CHECKPOINT() ::msgkit::internal::RecordExecutionCheckpoint(__LINE__)
