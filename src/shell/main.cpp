// main.cpp — the Sonavo program: process set-up, standard options, then OrvMain.
#include "msgkit/message/Message.h"
#include "msgkit/system/SetupSystem.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/MiscUtilityFunctions.h"
#include "platform/TestProgramWatch.h"
#include "shell/blackbox/BlackBoxCollector.h"
#include "shell/OrvMain.h"

#include <cstring>

int main(int argc, char** argv) {
  platform::EndWithTestProgram();
  msgkit::CompleteSetupSystem setup;
  for (int i = 0; i + 2 < argc; ++i) {
    if (strcmp(argv[i], "_blackbox_") == 0) {
      // Nothing else runs in this mode.
      return msgkit::RunBlackBox(argv[i + 1], argv[i + 2], nullptr) == 0 ? 0 : 10;
    }
  }
  msgkit::Message options;
  if (msgkit::ParseArgumentsIntoMessage(argc, argv, options) == 0) {
    if (options.HasField("profile")) {
      (void)msgkit::WriteLogLine(msgkit::kLogWarning, "Note: Profile printing enabled!\n");
    }
    msgkit::ApplyStandardArguments(options);
  }
  return msgkit::OrvMain(argc, argv);
}
