// main.cpp — svdo: sends one command to a daemon of a frame or of Simframe and exits.
#include "svdo/SvdoMain.h"

int main(int argc, char** argv) { return msgkit::SvdoMain(argc, argv); }
