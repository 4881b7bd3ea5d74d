// FuzzSetup.h — process set-up shared by the fuzz targets.
#pragma once

#include "msgkit/system/SetupSystem.h"
#include "msgkit/util/Log.h"

#include <cstdlib>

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

}  // namespace msgkit_fuzz
