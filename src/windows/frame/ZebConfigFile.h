// ZebConfigFile.h — ".quilMixerConfig" files: the configuration message, compressed.
#pragma once

#include <QString>

#include <cstdint>

namespace msgkit {

class Message;

/// What-code of a configuration message.
constexpr uint32_t kConfigMessageWhat = 0x6F767435;  // 'ovt5'
/// zlib level of configuration files.
constexpr int32_t kConfigFileLevel = 9;

/// `chosen` with ".quilMixerConfig" appended unless it ends so.
[[nodiscard]] QString MakeConfigFileName(const QString& chosen);

/// Reads the configuration file `path` (compressed or plain, expanded size bounded) into
/// `out`. -1 with `error` "Couldn't open configuration file <path>" when it cannot be read,
/// or "File <path> is not a valid configuration file" when it holds another message;
/// `out` is untouched on failure.
[[nodiscard]] int32_t LoadConfigFile(const QString& path, Message& out, QString& error);

/// Writes `config` to `path` at level 9; the old file stays whole until the new one is
/// complete. -1 with `error` "Couldn't save configuration file to <path>".
[[nodiscard]] int32_t SaveConfigFile(const QString& path, const Message& config, QString& error);

/// The Save entry's text: "Save Configuration File to <name>" ("&" doubled) for a known file,
/// else "Save Configuration File...".
[[nodiscard]] QString MakeSaveConfigEntryText(const QString& path);

}  // namespace msgkit
