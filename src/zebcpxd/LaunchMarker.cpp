// LaunchMarker.cpp — how a daemon asks the server window to start every stopped daemon of its instance.
#include "zebcpxd/LaunchMarker.h"

#include <cstdio>

namespace msgkit {

namespace {

LaunchMarkerHandler launchMarkerHandler = nullptr;

}  // namespace

void SetLaunchMarkerHandler(LaunchMarkerHandler handler) { launchMarkerHandler = handler; }

void AnnounceLaunchMarker() {
  if (launchMarkerHandler != nullptr) {
    launchMarkerHandler();
    return;
  }
  // Our output is a pipe to the window, which buffers fully: flush at once.
  fputs(kLaunchMarker, stdout);
  fflush(stdout);
}

}  // namespace msgkit
