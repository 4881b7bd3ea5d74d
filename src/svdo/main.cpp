// main.cpp — svdo: sends one command to a daemon of a frame or of Simframe and exits.
#include "platform/TestProgramWatch.h"
#include "svdo/SvdoMain.h"

int main(int argc, char** argv) {
  platform::EndWithTestProgram();
  return msgkit::SvdoMain(argc, argv);
}
