// OrvMain.cpp — start-up of the Sonavo program in its normal, host-daemon and child-window modes.
#include "shell/OrvMain.h"

#include "automation/AutomationQueryFilterFactory.h"
#include "controlpoints/AddressProtocolTranslator.h"
#include "controlpoints/FrameAddressProtocolTranslator.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/Queue.h"
#include "msgkit/util/String.h"
#include "qtsupport/HostDaemonSpawner.h"
#include "qtsupport/OrvApplication.h"
#include "qtsupport/OrvWindow.h"
#include "qtsupport/SettingsStore.h"
#include "qtsupport/WindowLaunch.h"
#include "qtsupport/WindowStartupMessage.h"
#include "ravozo/HostDaemon.h"
#include "shell/WindowFactory.h"
#include "windows/mixing/SignalTraceDialog.h"
#include "windows/standard/OrvStandardWindow.h"

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QMessageBox>
#include <QTimer>

#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace msgkit {

namespace {

constexpr uint32_t kLayoutWhat = 0x71677569;          // 'qgui'
constexpr uint32_t kProjectRequestWhat = 0x43726571;  // 'Creq'
constexpr char kDefaultLayoutFile[] = "Default.quilLayout";
// The running program's own file, whatever argv[0] says (a bare name, a symlink).
constexpr char kOwnExecutable[] = "/proc/self/exe";

// Table ids drawn from rand() must differ between processes started in the same
// microsecond, so the seed comes from the kernel, not the clock.
void SeedRandomGenerator() {
  unsigned int seed = 0;
  if (getrandom(&seed, sizeof(seed), 0) != ssize_t(sizeof(seed))) seed = unsigned(getpid()) ^ unsigned(time(nullptr));
  srand(seed);
}

// "console" asks for a console window; our output goes to the terminal already, so the
// word is only removed, keeping the order of the others.
void RemoveFirstConsoleArgument(int& argc, char** argv) {
  for (int i = 0; i < argc; ++i) {
    if (strcmp(argv[i], "console") != 0) continue;
    for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
    argv[--argc] = nullptr;
    return;
  }
}

bool ReadMultiProcessFlag() {
  Message prefs;
  bool enabled = false;
  if (LoadMessageFromRegistry("prefs", prefs) != 0) return false;
  return prefs.ReadBool("multiprocess_enabled", enabled) == 0 && enabled;
}

// Reads all of standard input, up to the start-up message limit. -1 when it cannot be
// read (nothing then opens from it); an oversized input is returned truncated and fails
// to decode.
int32_t ReadStandardInput(QByteArray& out) {
  char chunk[65536];
  while (true) {
    const ssize_t got = read(STDIN_FILENO, chunk, sizeof(chunk));
    if (got == 0) return 0;
    if (got < 0) {
      if (errno == EINTR) continue;
      return out.isEmpty() ? -1 : 0;
    }
    if (out.size() + got > qsizetype(kMaxWindowStartupBytes)) {
      (void)WriteLogLine(kLogError, "Window startup message exceeds %u bytes\n", unsigned(kMaxWindowStartupBytes));
      out.truncate(1);  // a flag byte alone never decodes
      return 0;
    }
    out.append(chunk, got);
  }
}

void ReportStartupError(const Queue<String>& args, uint32_t numBytes) {
  char text[128];
  (void)snprintf(text, sizeof(text), "Error parsing window startup message (%i bytes)", int(numBytes));
  (void)WriteLogLine(kLogError, "%s\n", text);
  if (QCoreApplication::instance() == nullptr) (void)CreateOrvApplication(args);
  // Nobody can dismiss a box on the off-screen platform (tests, scripted runs).
  if (QCoreApplication::instance() != nullptr && QGuiApplication::platformName() != QLatin1String("offscreen")) {
    (void)QMessageBox::critical(nullptr, QObject::tr("Startup Error"), QString::fromUtf8(text));
  }
}

// Child-window mode: 1 when a window or layout opened, 0 when nothing did, -1 (reported)
// when the start-up message does not decode.
int32_t OpenFromStandardInput(Queue<String>& args, bool multiProcess, uint32_t mask) {
  QByteArray bytes;
  if (ReadStandardInput(bytes) != 0) return 0;
  Message state;
  bool forceVisible = false;
  if (DecodeWindowStartupMessage(reinterpret_cast<const uint8_t*>(bytes.constData()), uint32_t(bytes.size()), state,
                                 forceVisible) != 0) {
    ReportStartupError(args, uint32_t(bytes.size()));
    return -1;
  }
  String last;
  (void)args.RemoveLastItem(last);  // "stdin": our windows and children must not see it
  if (CreateWindowFromMessage(args, state, mask, forceVisible) != nullptr) return 1;
  return OpenLayoutWindows(multiProcess, args, state, nullptr, true, forceVisible, mask) > 0 ? 1 : 0;
}

// Normal start with files: layouts open in argument order; the last project request goes
// to the first layout that opens a window.
bool OpenFilesFromArguments(const Queue<String>& args, bool multiProcess, uint32_t mask) {
  const char* projectRequest = nullptr;
  Message file;
  for (uint32_t i = 1; i < args.GetNumItems(); ++i) {
    if (LoadMessageFromFile(args[i].Cstr(), file) == 0 && file.what == kProjectRequestWhat) projectRequest = args[i].Cstr();
  }
  bool opened = false;
  for (uint32_t i = 1; i < args.GetNumItems(); ++i) {
    if (LoadMessageFromFile(args[i].Cstr(), file) != 0 || file.what != kLayoutWhat) continue;
    if (OpenLayoutWindows(multiProcess, args, file, opened ? nullptr : projectRequest, true, false, mask) > 0) {
      opened = true;
    }
  }
  return opened;
}

bool OpenDefaultLayout(const Queue<String>& args, bool multiProcess, uint32_t mask) {
  const QDir settings = GetSettingsFolder(QString(), false);
  if (!settings.exists()) return false;
  const QByteArray path = QFile::encodeName(settings.absoluteFilePath(QLatin1String(kDefaultLayoutFile)));
  Message layout;
  if (LoadMessageFromFile(path.constData(), layout) != 0 || layout.what != kLayoutWhat) return false;
  return OpenLayoutWindows(multiProcess, args, layout, nullptr, true, false, mask) > 0;
}

void OpenDefaultWindow(const Queue<String>& args, const WindowPermissions& permissions) {
  Message state;
  MakeDefaultWindowState(permissions, state);
  if (CreateWindowFromMessage(args, state, permissions.mask, true) != nullptr) return;
  if (CreateWindowFromMessage(args, Message(kMixerConfigurationWindowType), permissions.mask, true) != nullptr) return;
  (void)WriteLogLine(kLogCritical, "Error, couldn't create default window!\n");
}

int32_t RunHostDaemonMode(const Queue<String>& args) {
  const HostDaemonEndpoints endpoints = GetHostDaemonEndpoints();
  HostDaemonOptions options;
  options.servicePort = endpoints.servicePort;
  options.probePort = endpoints.probePort;
  options.noClientsDelayMicros = endpoints.noClientsDelayMicros;
  return RunHostDaemon(args[0], options);
}

int32_t RunEventLoop() {
  OrvApplication* app = GetOrvApplication();
  if (app == nullptr) return 0;
  // Completes the creator's own task once start-up is over, so a program whose windows
  // all failed, or that only started children, can still end.
  QTimer::singleShot(0, app, &OrvApplication::TaskCompleted);
  const int32_t result = QApplication::exec();
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (qobject_cast<OrvWindow*>(widget) != nullptr) delete widget;
  }
  delete app;
  return result;
}

}  // namespace

void MakeDefaultWindowState(const WindowPermissions& permissions, Message& out) {
  uint32_t type = permissions.defaultType;
  if (type == 0) {
    Message stored;
    type = LoadMessageFromRegistry("defaultwintype", stored) == 0 ? stored.what : kMixerConfigurationWindowType;
  }
  char key[32];
  (void)snprintf(key, sizeof(key), "wintype_%lu", static_cast<unsigned long>(type));
  out = Message(type);
  if (LoadMessageFromRegistry(key, out) == 0) {
    out.what = type;
    (void)out.DeleteField("ctitle");
    (void)out.DeleteField("desktop");
  } else {
    out = Message(type);
  }
  if (!out.HasField("server", kStringTypeCode)) {
    Message server;
    String name;
    if (LoadMessageFromRegistry("defaultserver", server) == 0 && server.ReadString("defaultserver", name) == 0) {
      (void)out.OverwriteString(true, "server", name);
    }
  }
  if (out.HasField("server", kStringTypeCode)) (void)out.OverwriteBool(true, "connected", 0, true);
}

int32_t OrvMain(int argc, char** argv) {
  SeedRandomGenerator();
  RemoveFirstConsoleArgument(argc, argv);

  const Zeb9AddressProtocolTranslator translator;
  SetAddressProtocolTranslator(&translator);
  if (InstallAutomationQueryFilterFactory() != 0) {
    (void)WriteLogLine(kLogError, "Couldn't install the query filter factory!\n");
  }
  SetWindowFactory(&CreateWindowOfType);
  SignalTraceDialog::InstallAsSignalPathOpener();
  SetCloseRequestHook(&OrvStandardWindow::CloseRequestHook);

  Queue<String> args;
  for (int i = 0; i < argc; ++i) (void)args.AppendItem(String(argv[i]));
  int32_t result = 0;
  if (args.GetNumItems() >= 2 && args[1].EqualsIgnoreCase("help")) {
    printf("Usage:  %s [layout_file] [...]\n", args.IsEmpty() ? "sonavo" : args[0].Cstr());
    result = kExitHelp;
  } else if (args.GetNumItems() >= 2 && args[args.GetNumItems() - 1] == "hostd") {
    result = RunHostDaemonMode(args);
  } else {
    const WindowPermissions permissions = ComputeWindowPermissions(args.IsEmpty() ? "" : args[0].Cstr());
    const bool multiProcess = ReadMultiProcessFlag();
    bool opened = false;
    int32_t fromInput = 0;
    if (args.GetNumItems() >= 2 && args[args.GetNumItems() - 1] == "stdin") {
      fromInput = OpenFromStandardInput(args, multiProcess, permissions.mask);
      opened = fromInput > 0;
    } else {
      SpawnHostDaemon(kOwnExecutable);
      if (args.GetNumItems() >= 2) opened = OpenFilesFromArguments(args, multiProcess, permissions.mask);
    }
    if (fromInput < 0) {
      delete GetOrvApplication();
      result = kExitStartupError;
    } else {
      if (!opened) opened = OpenDefaultLayout(args, multiProcess, permissions.mask);
      if (!opened) OpenDefaultWindow(args, permissions);
      result = RunEventLoop();
    }
  }
  SetAddressProtocolTranslator(nullptr);  // the translator lives on this frame
  return result;
}

}  // namespace msgkit
