// ProgramInfo.h — the program's version, build information and application icon.
#pragma once

#include <QPixmap>

#include <cstdint>

namespace msgkit {

constexpr uint32_t kProgramVersionMajor = 4;
constexpr uint32_t kProgramVersionMinor = 6;
constexpr uint32_t kProgramVersionPatch = 1;

/// (major << 16) | (minor << 8) | patch.
[[nodiscard]] uint32_t GetProgramVersionCode();
[[nodiscard]] bool IsReleaseBuild();
/// "<prefix> v4.6.1 (Build #8819, Jan  2 2008)" (no blank for an empty prefix), in a
/// static buffer that the next call overwrites; GUI thread only.
[[nodiscard]] const char* GetVersionString(const char* prefix);
/// The build date as the version text shows it ("Jan  2 2008").
[[nodiscard]] const char* GetBuildDateText();
/// The application icon, made once on first use (needs an application object).
[[nodiscard]] QPixmap GetApplicationIcon();

}  // namespace msgkit
