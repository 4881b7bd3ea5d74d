// FaketkMain.cpp — the server program's console module role: one software module window per process.
#include "simframe/FaketkMain.h"

#include "msgkit/message/Message.h"
#include "msgkit/system/SetupSystem.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/MiscUtilityFunctions.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "simframe/FakeEditor.h"
#include "simframe/FakeFaderPack.h"
#include "simframe/FakeMeterModule.h"
#include "simframe/FakeTransporter.h"
#include "simframe/LCDCharacter.h"

#include <QApplication>

#include <cstdlib>
#include <cstring>

namespace msgkit {

namespace {

// Runs one software console module as its own process: the command line picks the module type, its
// network identity is set up, and the window is shown only once that has worked. The event loop
// then runs until the last window closes. Teardown has a fixed order of window, LCD pixmap cache
// and application object, because pixmaps must not outlive the toolkit.
constexpr int32_t kNetworkingFailedExitCode = 5;

bool HasPrefix(const String& text, const char* prefix) { return strncmp(text.Cstr(), prefix, strlen(prefix)) == 0; }

String ReadText(const Message& args, const char* name) {
  String value;
  (void)args.ReadString(name, value);  // absent: empty
  return value;
}

// Leading decimal digits, the higher bits dropped (70000 is 4464); anything else 0.
uint16_t ParseInstanceId(const String& text) { return uint16_t(strtoull(text.Cstr(), nullptr, 10)); }

}  // namespace

// The match is case-sensitive and looks at the first letter alone, so the caller lower-cases the
// type first: `Meter` becomes `meter` and gives the meter module, while `x1` is logged and becomes
// a fader pack.
std::unique_ptr<FakeModule> MakeFakeModule(const char* lowerType) {
  const String type(lowerType);
  if (HasPrefix(type, "f")) return std::make_unique<FakeFaderPack>();
  if (HasPrefix(type, "m")) return std::make_unique<FakeMeterModule>();
  if (HasPrefix(type, "t")) return std::make_unique<FakeTransporter>();
  if (HasPrefix(type, "e")) return std::make_unique<FakeEditor>();
  if (type.Length() > 0) {
    WriteLogLine(kLogWarning, "Unknown module type [%s], assuming fader pack\n", type.Cstr());
  } else {
    WriteLogLine(kLogWarning, "Module type not specified, defaulting to fader pack\n");
  }
  return std::make_unique<FakeFaderPack>();
}

int32_t FaketkMain(int32_t argc, char** argv) {
  const CompleteSetupSystem setup;
  Message args;
  (void)ParseArgumentsIntoMessage(argc, argv, args);  // a word that does not parse is left out
  ApplyStandardArguments(args);
  // Qt takes the options it knows out of argc and argv, so the arguments are parsed before this.
  QApplication app(argc, argv);
  ApplyColorScheme();
  QObject::connect(&app, &QGuiApplication::lastWindowClosed, &app, &QCoreApplication::quit);

  const String type = ReadText(args, "type").LowerCaseCopy();
  const String ipText = ReadText(args, "ip");
  const uint32_t address = ipText.Length() > 0 ? ParseDottedIPAddress(ipText.Cstr()) : 0;
  const uint16_t id = ParseInstanceId(ReadText(args, "id"));
  std::unique_ptr<FakeModule> window = MakeFakeModule(type.Cstr());
  if (window->SetUpNetworking(id, address, ReadText(args, "alias"), args.HasField("public")) != 0) {
    char dotted[64];
    FormatDottedIPAddress(address, dotted);
    WriteLogLine(kLogCritical, "Unable to set up networking for module (type %s, instance %u, address %s)\n", type.Cstr(),
                 unsigned{id}, dotted);
    return kNetworkingFailedExitCode;
  }
  // The window is as large as its packed controls and no larger.
  const QSize packed = window->minimumSizeHint();
  // An empty hint used as the maximum would squash the window to nothing, so it is skipped.
  if (!packed.isEmpty()) window->setMaximumSize(packed);
  window->showNormal();
  window->raise();
  window->activateWindow();
  const int32_t result = app.exec();
  // Destroyed before the cache is cleared, since a later paint could put pixmaps back into it.
  window.reset();
  ClearLCDCharacterCache();  // before the application object goes
  return result;
}

}  // namespace msgkit
