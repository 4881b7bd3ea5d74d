// SimframeWindowMain.cpp — the server program's window role: instance choice, the tabs with their command lines, the run.
#include "simframe/SimframeWindowMain.h"

#include "msgkit/message/Message.h"
#include "msgkit/system/SetupSystem.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/MiscUtilityFunctions.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "qtsupport/SV4Style.h"
#include "simframe/CuedDaemonControlWidget.h"
#include "simframe/DaemonControlWidget.h"
#include "simframe/FakeZebWindow.h"
#include "simframe/ZebTCPComdDaemonControlWidget.h"
#include "zeb9/subsys/LinkDriver.h"
#include "zebcpxd/SimframeRoles.h"
#include "zebcpxd/ZebcpxdMain.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

namespace msgkit {

namespace {

// Settles which instance this process is, warns when that instance's ports already answer, builds
// the window with one tab per daemon and runs the event loop. Each tab gets the role words that
// startall would use, plus the shared memory key, so both address the same instance. Stop signals
// become bytes on a socket pair, which the event loop reads to shut the window down in ordinary
// code. After the loop ends, the notifier, the window and the instance's memory area go in that
// order.
constexpr int32_t kLaunchCancelledExitCode = 5;

// SIGTERM and SIGINT reach the event loop through this pair, so the window stops its
// daemons (instead of leaving them running) and quits.
int signalPair[2] = {-1, -1};

// Runs in signal context, where little beyond write() is allowed; no Qt call, logging or
// allocation belongs here. The byte's value does not matter, because the reader throws it away.
void NoteStopSignal(int) {
  const char byte = 1;
  (void)!write(signalPair[1], &byte, 1);  // a full pipe already holds a wake-up
}

void CatchStopSignals() {
  // Non-blocking matters at both ends: the handler must not hang on a full buffer, and the
  // draining read must end once the buffer is empty. Close-on-exec keeps the descriptors out of
  // programs started from this process.
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalPair) != 0) {
    WriteLogLine(kLogError, "Couldn't make the window's signal pair (%s)\n", strerror(errno));
    // Without the pair the handlers are not installed, and both signals keep the disposition they
    // had.
    return;
  }
  struct sigaction action {};
  action.sa_handler = &NoteStopSignal;
  sigemptyset(&action.sa_mask);
  // System calls that can be restarted carry on after the handler instead of failing with EINTR.
  action.sa_flags = SA_RESTART;
  (void)sigaction(SIGTERM, &action, nullptr);
  (void)sigaction(SIGINT, &action, nullptr);
}

// Asks whether to go on beside what looks like a running instance; false: cancelled.
bool ConfirmLaunchBesideRunningInstance(const QString& name, uint32_t instance) {
  // Help shows its text and then asks again; any other answer leaves the loop.
  for (;;) {
    QMessageBox box(QMessageBox::Warning, QCoreApplication::translate("simframe", "%1 warning").arg(name),
                    QCoreApplication::translate(
                        "simframe",
                        "It appears that an instance of Simframe with ID %1 is already running on your system!  "
                        "Multiple instances of Simframe with same ID are not supported, and will not work properly.  "
                        "Are you sure you want to launch %2 now?")
                        .arg(instance)
                        .arg(name));
    QPushButton* launch = box.addButton(QCoreApplication::translate("simframe", "Launch %1 anyway").arg(name),
                                        QMessageBox::AcceptRole);
    QPushButton* help = box.addButton(QCoreApplication::translate("simframe", "Help"), QMessageBox::HelpRole);
    QPushButton* cancel = box.addButton(QMessageBox::Cancel);
    // Return and Escape both cancel, so launching beside another instance takes a deliberate
    // choice.
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    (void)box.exec();
    if (box.clickedButton() == launch) return true;
    if (box.clickedButton() != help) return false;
    QMessageBox info(QMessageBox::Information, QCoreApplication::translate("simframe", "%1 info").arg(name),
                     QCoreApplication::translate(
                         "simframe",
                         "Each instance of Simframe running on a given machine must have a unique ID number, so that "
                         "it won't be confused with the other instances of Simframe.\n\nBy default, Simframe always "
                         "uses ID 0.  If you want to run more than one copy of Simframe at a time on a machine, "
                         "you'll need to duplicate the Simframe executable and rename the copies so that each copy "
                         "has a different ID specified in its name.\n\nFor example, you might rename your copies "
                         "Simframe_ID1, Simframe_ID2, and Simframe_ID3 in Sonavo, you can specify which instance to "
                         "connect to by adding a colon and the ID to the end of the IP address in the 'Server "
                         "Hostname' column of the 'Specify Servers' dialog.\n\nFor example, 127.0.0.1:5 would "
                         "connect you to the Simframe instance with ID=5 on 127.0.0.1."));
    info.addButton(QCoreApplication::translate("simframe", "Okay"), QMessageBox::AcceptRole);
    (void)info.exec();
  }
}

}  // namespace

SimframeTabCommands MakeSimframeTabCommands(uint32_t instance) {
  const String shmem = String("shmem=") + InstanceKey(instance);
  // A tab runs its role exactly as startall does, so both reach the same instance.
  const auto command = [&](const char* role) {
    Queue<String> words;
    // A failed role leaves its own command empty, without even the shmem word; the other tabs keep
    // theirs.
    if (AppendRoleStartWords(role, instance, &words) != 0) return String();  // logged
    String line;
    // Each word is followed by a space, so the shared memory word can be joined straight on: words
    // `a` and `b` give `a b shmem=<key>`.
    for (uint32_t i = 0; i < words.GetNumItems(); ++i) line = line + words[i] + " ";
    return line + shmem;
  };
  SimframeTabCommands commands;
  commands.cued = command("cued");
  commands.ravozo = command("ravozo");
  commands.zarudoduvo = command("zarudoduvo");
  commands.tkd = command("tkd");
  commands.webServer = command("filewebserve");
  return commands;
}

int32_t CheckForRunningInstance(const QString& name, uint32_t instance) {
  const InstancePorts ports = PortsForInstance(instance);
  // One answering port is enough to ask, as a single daemon may have outlived its window. The
  // probes stop at the first answer.
  if (!engine::ProbeLocalPort(ports.frameLink) && !engine::ProbeLocalPort(ports.ravozo) &&
      !engine::ProbeLocalPort(ports.cued)) {
    return 0;
  }
  return ConfirmLaunchBesideRunningInstance(name, instance) ? 0 : kLaunchCancelledExitCode;
}

FakeZebWindow* MakeSimframeWindow(const QString& displayName, uint32_t instance, const String& programPath,
                                  const String& autoConnectText) {
  const String key = InstanceKey(instance);
  const InstancePorts ports = PortsForInstance(instance);
  const SimframeTabCommands commands = MakeSimframeTabCommands(instance);
  auto* window = new FakeZebWindow(displayName, key, programPath, instance);
  auto tr = [](const char* text) { return QCoreApplication::translate("simframe", text); };
  window->AddDaemonTab(tr("Project Database"), new CuedDaemonControlWidget(commands.cued, ports.cued, instance, nullptr),
                       true);
  window->AddDaemonTab(tr("Mixer Control"), new RavozoDaemonControlWidget(commands.ravozo, nullptr), true);
  window->AddDaemonTab(tr("DSP Simulator"), new BasicDaemonControlWidget(commands.zarudoduvo, 4, nullptr), true);
  auto* link = new ZebTCPComdDaemonControlWidget(autoConnectText, String("shmem=") + key,
                                                 static_cast<uint16_t>(instance), ports.frameLink, nullptr);
  // Connected before AddDaemonTab restores the tab's settings: a saved `allowremote` can flip the
  // mode during that call, and both slots must hear of it. The title slot is connected first and
  // so runs first.
  QObject::connect(link, &ZebTCPComdDaemonControlWidget::PrivateModeChanged, window, &FakeZebWindow::UpdateWindowTitle);
  QObject::connect(link, &ZebTCPComdDaemonControlWidget::PrivateModeChanged, window, &FakeZebWindow::PublicModeChanged);
  // The tab went private in its own constructor, before anything could be connected to it, so the
  // title is set by hand once.
  window->UpdateWindowTitle(link->IsPrivate());
  window->AddDaemonTab(tr("HSB Simulator"), link, true);
  // The one tab whose daemon is not started along with the window.
  window->AddDaemonTab(tr("Tactora"), new TactoraDaemonControlWidget(static_cast<int32_t>(instance), commands.tkd, nullptr),
                       false);
  window->AddDaemonTab(tr("Web Server"), new BasicDaemonControlWidget(commands.webServer, -1, nullptr), true);
  return window;
}

void ApplySimframeWindowLook(QApplication* application) {
  // Without the program's style a check box had no visible outline in the dark scheme.
  InstallSV4Style(application);
  ApplyColorScheme();  // the operator's light or dark scheme, as Sonavo shows it
}

int32_t SimframeWindowMain(int32_t argc, char** argv) {
  // Declared first and so destroyed last, after every object below that may rely on it.
  const CompleteSetupSystem setup;
  Message args;
  (void)ParseArgumentsIntoMessage(argc, argv, args);  // a word that does not parse is left out
  String id;
  const bool hasId = args.ReadString("id", id) == 0;
  ApplyStandardArguments(args);
  // Constructed after the parsing, because Qt removes the options it recognises from argc and
  // argv, but before the first message box, which needs it.
  QApplication app(argc, argv);
  ApplySimframeWindowLook(&app);

  const InstanceChoice choice = ChooseInstance(argc > 0 ? argv[0] : "", hasId ? id.Cstr() : nullptr);
  if (choice.instance != 0) {
    WriteLogLine(kLogWarning, "Running Simframe as instance #%lu\n", static_cast<unsigned long>(choice.instance));
  }
  const QString name = QString::fromUtf8(choice.displayName.Cstr());
  // Asked before the window is built, so cancelling returns before this process has started any
  // daemon.
  if (const int32_t cancelled = CheckForRunningInstance(name, choice.instance); cancelled != 0) return cancelled;

  String autoConnect;
  // With no `host` word the display name itself is the auto-connect text, so a name that holds a
  // dotted address makes the link tab switch to it.
  if (args.ReadString("host", autoConnect) != 0) autoConnect = choice.displayName;
  if (autoConnect.Length() > 0 && args.HasField("force")) autoConnect = autoConnect + "_FORCE";
  const String key = InstanceKey(choice.instance);
  std::unique_ptr<FakeZebWindow> window(
      MakeSimframeWindow(name, choice.instance, String(QCoreApplication::applicationFilePath().toUtf8().constData()),
                         autoConnect));
  // A signal that arrives before the notifier below exists is not lost; its byte waits in the pair
  // until the event loop runs.
  CatchStopSignals();
  std::unique_ptr<QSocketNotifier> stopNotifier;
  if (signalPair[0] >= 0) {
    stopNotifier = std::make_unique<QSocketNotifier>(signalPair[0], QSocketNotifier::Read);
    QObject::connect(stopNotifier.get(), &QSocketNotifier::activated, window.get(), [&window]() {
      char bytes[16];
      // Drained completely, as the notifier fires again while bytes remain; several signals in
      // quick succession can thus end in one shutdown call.
      while (read(signalPair[0], bytes, sizeof(bytes)) > 0) {
      }
      window->ShutDownNow();
    });
  }
  window->show();
  const int32_t result = app.exec();
  // The notifier's handler uses the window, so the notifier goes first.
  stopNotifier.reset();
  // Destroyed while the application object still exists, as widgets need it, and before the
  // instance's memory area is removed.
  window.reset();
  (void)RemoveInstanceMemoryArea(key);  // held elsewhere: the next start goes on from it
  return result;
}

}  // namespace msgkit
