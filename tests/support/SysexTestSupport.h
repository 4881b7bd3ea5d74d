// SysexTestSupport.h — shared shorthands of the sysex tests: a writer's bytes, target sets from ids.
#pragma once

#include "support/SysexWriter.h"
#include "support/TargetDSPSet.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace msgkit::sysextest {

// The bytes a writer holds so far.
inline std::vector<uint8_t> BytesOf(const SysexWriter& writer) {
  return std::vector<uint8_t>(writer.GetData(), writer.GetData() + writer.GetLength());
}

// A target set holding exactly `ids`.
inline TargetDSPSet SetOf(std::initializer_list<uint8_t> ids) {
  TargetDSPSet set;
  for (uint8_t id : ids) set.SetDSP(id, true);
  return set;
}

}  // namespace msgkit::sysextest
