// FaketkMain.h — the server program's console module role: one software module window per process.
#pragma once

#include "simframe/FakeModule.h"

#include <cstdint>
#include <memory>

namespace msgkit {

/// The module window for a lower-cased type, chosen by its first letter (f fader pack,
/// m meter, t transporter, e editor); anything else, logged, is a fader pack.
[[nodiscard]] std::unique_ptr<FakeModule> MakeFakeModule(const char* lowerType);

/// The "faketk" role: "type=", "ip=", "id=", "alias=", "closefds=" (unused) and
/// "public". The event loop's result, or 5 when the module's port cannot be bound.
[[nodiscard]] int32_t FaketkMain(int32_t argc, char** argv);

}  // namespace msgkit
