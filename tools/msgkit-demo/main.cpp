// main.cpp — msgkit-demo: shows what the messaging library offers so far.
#include "msgkit/system/SetupSystem.h"
#include "msgkit/util/Log.h"

int main() {
  msgkit::CompleteSetupSystem setup;
  msgkit::WriteLogLine(msgkit::kLogInfo, "msgkit-demo: set-up, clocks and logging work\n");
  return 0;
}
