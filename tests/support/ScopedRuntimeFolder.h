// ScopedRuntimeFolder.h — a private XDG_RUNTIME_DIR for the servers a test starts, removed afterwards.
#pragma once

#include "support/ScopedTemporaryFolder.h"

namespace cued_process_test {

// A private runtime folder of the test's own (XDG_RUNTIME_DIR), so the servers it starts
// keep their instance files, the operator token among them, apart from every other
// test's; removed after everything else.
class ScopedRuntimeFolder : public msgkit_test::ScopedTemporaryFolder {
 public:
  ScopedRuntimeFolder() : ScopedTemporaryFolder("cued-run", "XDG_RUNTIME_DIR") {}
};

}  // namespace cued_process_test
