// FakeModuleStreamFramer.cpp — cuts a software console module's TCP input into whole module packets.
#include "simframe/FakeModuleStreamFramer.h"

#include "msgkit/util/Log.h"

namespace msgkit {

bool FakeModuleStreamFramer::CheckHeader() {
  if (IsFakeModuleHeaderValid(buffer_)) return true;
  WriteLogLine(kLogError, "FakeModuleIOGateway:  Bad TK2 header!  %u %u %u\n", unsigned(buffer_[0] | buffer_[1] << 8),
               unsigned(buffer_[2] | buffer_[3] << 8), unsigned(buffer_[4] | buffer_[5] << 8));
  error_ = true;
  return false;
}

}  // namespace msgkit
