// ExecutionCheckpoint.h — the server loop's name for the foundation's checkpoint hook.
#pragma once

// The hook lives in the foundation so that gateways, data I/O and the sysex toolkit can
// record checkpoints too; this header keeps the server framework's include path working.
#include "msgkit/system/ExecutionCheckpoint.h"
