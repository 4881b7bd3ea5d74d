// LaunchMarker.h — how a daemon asks the server window to start every stopped daemon of its instance.
#pragma once

namespace msgkit {

/// What a daemon prints on standard output (no line end) to ask the server window, which
/// reads the output of its children, to start every stopped daemon.
constexpr const char* kLaunchMarker = "^!LaunchCookie!^";

/// What the window's process does with a launch request of its own.
using LaunchMarkerHandler = void (*)();

/// Installs `handler` for this process (null: none). The server window installs one, so
/// its frame link tab's request starts the daemons instead of printing the marker.
void SetLaunchMarkerHandler(LaunchMarkerHandler handler);

/// Runs the installed handler; without one (a daemon process) writes the launch marker
/// to standard output and flushes it. Main thread only.
void AnnounceLaunchMarker();

}  // namespace msgkit
