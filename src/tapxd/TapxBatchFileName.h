// TapxBatchFileName.h — the file name a playback unit is asked to write a track's batch file under.
#pragma once

#include <QString>

#include <cstdint>

namespace msgkit {

inline constexpr const char* kBatchFileExtension = ".bat";

/// The name proposed for a track's batch file: its label with the extension added unless
/// it already ends with it.
[[nodiscard]] QString ProposeBatchFileName(const QString& trackLabel, const QString& extension);

/// The path sent for the entered `text`: trimmed, the extension added unless present, and
/// put into the folder of `trackName` when it names no folder itself. -1 (with `reason`
/// saying why) for an empty text and for one the unit must not be sent: an absolute path,
/// a backslash or a ".." component.
[[nodiscard]] int32_t CompleteBatchFileName(const QString& text, const QString& trackName, const QString& extension,
                                            QString& path, QString& reason);

}  // namespace msgkit
