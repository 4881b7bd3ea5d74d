// FuzzSetup.h — process set-up shared by the fuzz targets.
#pragma once

#include "msgkit/message/Message.h"
#include "msgkit/system/SetupSystem.h"
#include "msgkit/util/Log.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace msgkit_fuzz {

/// Builds the process set-up object (destroyed at exit, so the object pools are emptied
/// before the final leak check) and silences logging: refusals of bad input are the
/// normal path here and would only slow the fuzzer down.
inline void StartFuzzProcess() {
  static msgkit::CompleteSetupSystem* setup = nullptr;
  if (setup != nullptr) return;
  setup = new msgkit::CompleteSetupSystem();
  atexit([] { delete setup; });
  msgkit::ChangeConsoleLogLevel(msgkit::kLogNone);
  msgkit::ChangeFileLogLevel(msgkit::kLogNone);
}

/// The flattened bytes of what `SaveToMessage` archives of `object`; empty when the
/// archive fails.
template <class T>
std::vector<uint8_t> ArchivedBytes(const T& object) {
  msgkit::Message archive;
  if (object.SaveToMessage(archive) != 0) return {};
  std::vector<uint8_t> bytes(archive.FlattenedSize());
  archive.Flatten(bytes.data());
  return bytes;
}

}  // namespace msgkit_fuzz
