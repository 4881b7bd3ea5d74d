// SimframeWindowMain.h — the server program's window role: instance choice, the tabs with their command lines, the run.
#pragma once

#include "msgkit/util/String.h"

#include <QString>

class QApplication;

#include <cstdint>

namespace msgkit {

class FakeZebWindow;

/// The command line of each tab of instance `instance`: the words startall runs the role
/// with, then "shmem=<key>", in tab order.
struct SimframeTabCommands {
  String cued;
  String ravozo;
  String zarudoduvo;
  String tkd;
  String webServer;
};
[[nodiscard]] SimframeTabCommands MakeSimframeTabCommands(uint32_t instance);

/// Beside what looks like a running instance `instance` (its frame link, mixer or cue
/// port answers on this machine) asks whether to launch anyway: 0 to go on (also when
/// nothing answers), 5 when the operator cancels, the program's exit code then.
[[nodiscard]] int32_t CheckForRunningInstance(const QString& name, uint32_t instance);

/// Builds the window of instance `instance` with its six tabs (the program `programPath`
/// runs every daemon); `autoConnectText` goes to the frame link tab. The caller owns it.
[[nodiscard]] FakeZebWindow* MakeSimframeWindow(const QString& displayName, uint32_t instance,
                                                const String& programPath, const String& autoConnectText);

/// The look of the window role: the program's style, as Sonavo's windows have it, in the
/// operator's light or dark scheme.
void ApplySimframeWindowLook(QApplication* application);

/// The window role of the server program; the exit code (5 when the operator cancels
/// the launch beside a running instance).
[[nodiscard]] int32_t SimframeWindowMain(int32_t argc, char** argv);

}  // namespace msgkit
