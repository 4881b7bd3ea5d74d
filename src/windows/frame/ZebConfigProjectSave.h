// ZebConfigProjectSave.h — putting the displayed configuration into a project being saved.
#pragma once

#include "msgkit/message/Message.h"

#include <cstdint>
#include <functional>

namespace msgkit {

/// The operator's answer when the project's stored configuration differs from the displayed one.
enum class ZebProjectConfigChoice : uint8_t { kSaveStored = 0, kSaveDisplayed = 1, kCancel = 2 };

/// The configuration as it is stored in the cue server and in projects: compressed at level 6.
[[nodiscard]] MessageRef CompressConfigMessage(const Message& config);

/// Puts `current` (the displayed configuration) into `project` as "data" of "config" of
/// "kids". When the project already holds a configuration that is missing its data or
/// differs, `ask` decides: keep the stored one, replace it by the displayed one, or cancel
/// (-1, the project save stops). `displayedSaved` turns true when the displayed one replaced
/// the stored one on the operator's word.
[[nodiscard]] int32_t PrepareProjectConfig(Message& project, const Message& current,
                                           const std::function<ZebProjectConfigChoice()>& ask, bool& displayedSaved);

}  // namespace msgkit
