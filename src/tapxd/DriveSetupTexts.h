// DriveSetupTexts.h — byte counts as the drive dialogs show them.
#pragma once

#include <QString>

#include <cstdint>

namespace msgkit {

/// Whole megabytes (truncated) with thousands separators: "123,456,789MB".
[[nodiscard]] QString FormatMegabytesText(int64_t bytes);
/// "512 bytes" (also for negative counts), "1.5KB", "2.0MB", "3.00GB".
[[nodiscard]] QString FormatByteSize(int64_t bytes);

}  // namespace msgkit
