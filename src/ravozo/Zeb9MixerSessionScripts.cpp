// Zeb9MixerSessionScripts.cpp — background scripts of the frame mixer session.
#include "ravozo/Zeb9MixerSession.h"

#include "controlpoints/BlockAddressSet.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/SingleValueSet.h"
#include "msgkit/dataio/ChildProcessDataIO.h"
#include "msgkit/iogateway/PlainTextMessageIOGateway.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/LogTextEscaping.h"
#include "msgkit/util/MiscUtilityFunctions.h"
#include "msgkit/util/OutOfMemory.h"
#include "msgkit/util/Queue.h"
#include "msgkit/util/TypeCodes.h"
#include "platform/PrivateFolder.h"
#include "platform/UniqueDescriptor.h"
#include "ravozo/ScriptExecutionSession.h"
#include "util/OrvUtilityFunctions.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace msgkit {

namespace {

constexpr uint32_t kUserCommandCode = MakeTypeCode("ovr6");
constexpr const char* kUserCommandField = "ucmd";
// Where named scripts are looked for, below the templates folder, in this order.
constexpr const char* const kScriptFolders[] = {"", "_support/", "_quil/", "_msgkit/", "_scripts/", "_python/"};
constexpr const char* const kScriptSuffixes[] = {".py", ".pyo", ".pyc"};
// Inline scripts go to a folder of their own inside the user's private folder: nobody
// else can read or replace them, and the named-script search never looks there.
constexpr const char* kInlineScriptFolder = "/inline-scripts";
constexpr const char* kInlineScriptTemplate = "/__inline_python_XXXXXX.py";
constexpr int32_t kInlineScriptSuffixLength = 3;  // ".py"

ControlPointAddress ScriptAddress(int16_t kind, int32_t slot) {
  return ControlPointAddress(component::kScript, kind, static_cast<int16_t>(slot));
}

// A regular file that this process can open for reading.
bool IsReadableFile(const String& path) {
  const platform::UniqueDescriptor fd(open(path.Cstr(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.IsValid()) return false;
  struct stat info;
  return fstat(fd.Get(), &info) == 0 && S_ISREG(info.st_mode);
}

// The real path of `path` (symlinks, "." and ".." resolved); empty when it does not exist.
String RealPath(const String& path) {
  char resolved[PATH_MAX];
  return realpath(path.Cstr(), resolved) != nullptr ? String(resolved) : String();
}


// A backslash makes the next character literal.
String RemoveBackslashEscapes(const String& text) {
  String out;
  for (uint32_t i = 0; i < text.Length(); ++i) {
    char c = text.Cstr()[i];
    if (c == '\\' && i + 1 < text.Length()) c = text.Cstr()[++i];
    if (out.AppendChar(c) != 0) return String();
  }
  return out;
}

// Two capital letters per byte: "A" plus the low four bits, then "A" plus the high four.
int32_t EncodeNibbleLetters(const String& code, String& out) {
  out = "";
  for (uint32_t i = 0; i < code.Length(); ++i) {
    const uint8_t byte = static_cast<uint8_t>(code.Cstr()[i]);
    if (out.AppendChar(static_cast<char>('A' + (byte & 0x0F))) != 0 ||
        out.AppendChar(static_cast<char>('A' + (byte >> 4))) != 0) {
      return -1;
    }
  }
  return 0;
}

// The program the child runs: the configured path when it is absolute (quotes around it
// dropped), else this very executable — a daemon has changed its folder by then, so a
// relative path would name nothing.
String ChildProgramPath(const String& configured) {
  String path = configured;
  if (path.Length() >= 2 && path.StartsWithChar('"') && path.EndsWithCharacter('"')) {
    path = path.GetRange(1, path.Length() - 1);
  }
  if (path.StartsWithChar('/')) return path;
  char self[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
  if (length <= 0) return path;
  self[length] = '\0';
  return String(self);
}

// Writes all of `code` to `fd`; 0 or -1 (errno).
int32_t WriteAll(int fd, const String& code) {
  const char* bytes = code.Cstr();
  size_t left = code.Length();
  while (left > 0) {
    const ssize_t written = write(fd, bytes, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return -1;
    bytes += written;
    left -= static_cast<size_t>(written);
  }
  return 0;
}

}  // namespace

int32_t Zeb9MixerSession::RunScriptCommand(int16_t type, const String& text) {
  switch (type) {
    case kScriptCommandPythonUnderscore: return SendUserCommand("python_*", text);
    case kScriptCommandBPython: return SendUserCommand("bpython", text);
    case kScriptCommandAnyPython: return SendUserCommand("*python*", text);
    case kScriptCommandRunText: break;
    default: {
      char pattern[32];
      snprintf(pattern, sizeof(pattern), "python_%u", static_cast<unsigned>(static_cast<uint16_t>(type)));
      return SendUserCommand(pattern, text);
    }
  }
  // Script text arrives from the frame and the network: running it is running arbitrary
  // code, so it needs an explicit setting.
  if (!AreInlineScriptsEnabled()) {
    (void)WriteLogLine(kLogWarning, "Refusing inline script text (%lu bytes): inline scripts are off.\n",
                       static_cast<unsigned long>(text.Length()));
    return -1;
  }
  if (!text.StartsWith("PYTHONARGS")) return RunBackgroundScript(String(), String(), text);

  const int32_t lineFeed = text.IndexOfChar('\n');
  const int32_t carriageReturn = text.IndexOfChar('\r');
  uint32_t lineEnd = text.Length();
  if (lineFeed >= 0) lineEnd = static_cast<uint32_t>(lineFeed);
  if (carriageReturn >= 0 && static_cast<uint32_t>(carriageReturn) < lineEnd) lineEnd = static_cast<uint32_t>(carriageReturn);
  const String firstLine = text.GetRange(0, lineEnd).TrimmedCopy();
  const String code = text.Substring(lineEnd).TrimmedCopy();
  Message args;
  if (ParseArgumentLine(firstLine, args) != 0) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return -1;
  }
  String fileName;
  String arguments;
  (void)args.ReadString("supportfile", fileName);  // absent: the code runs as an inline script
  (void)args.ReadString("args", arguments);        // absent: no arguments
  return RunBackgroundScript(RemoveBackslashEscapes(fileName), RemoveBackslashEscapes(arguments), code);
}

int32_t Zeb9MixerSession::SendUserCommand(const String& pattern, const String& text) {
  const MessageRef msg = ObtainMessageFromPool(kUserCommandCode);
  if (!msg || msg->AppendString(kUserCommandField, text) != 0) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return -1;
  }
  return SendToSessionsMatchingPath(msg, pattern, ConstQueryFilterRef(), false);
}

void Zeb9MixerSession::ResetScriptControlPoints() {
  const int32_t slots = GetNumScriptSlots();
  if (slots <= 0) return;
  const int32_t last = slots - 1;
  struct Kind {
    int16_t component;
    ControlPointValue value;
  };
  const Kind kinds[] = {{component::kStatus, ControlPointValue(int32_t(0))},
                        {component::kCommand, ControlPointValue("")},
                        {component::kLabel, ControlPointValue("")}};
  for (const Kind& kind : kinds) {
    const BlockAddressSet block(ScriptAddress(kind.component, 0), ScriptAddress(kind.component, last));
    const SingleValueSet values(kind.value, static_cast<uint32_t>(slots));
    (void)SetLocalValues(block, values, true);  // a failed store is logged where it failed
  }
}

void Zeb9MixerSession::ScriptControlPointChanged(const ControlPointAddress& address, const ControlPointValue& value) {
  if (GetLocalSetDepth() > 0) {
    // Held until the outermost change ends, so a Command and a Status set together start
    // the script once, with the new command.
    if (pendingScriptChanges_.PutValue(address, value) != 0) MSGKIT_WARN_OUT_OF_MEMORY;
    return;
  }
  const int32_t slot = address[2];
  if (address[0] != component::kScript || slot < 0) return;
  if (address[1] == component::kCommand) {
    const ControlPointValue* status = GetLocalValue(ScriptAddress(component::kStatus, slot));
    const int32_t state = status != nullptr ? status->GetInt32(0) : 0;
    SetScriptState(slot, String(value.GetString()), state);
  } else if (address[1] == component::kStatus) {
    const ControlPointValue* command = GetLocalValue(ScriptAddress(component::kCommand, slot));
    const String text(command != nullptr ? command->GetString() : "");
    SetScriptState(slot, text, value.GetInt32(0));
  }
}

void Zeb9MixerSession::LocalChangesDone() {
  if (pendingScriptChanges_.IsEmpty()) return;
  // Taken out first: starting or stopping a script changes Script Status again, and those
  // changes collect (and are handled) on their own.
  Hashtable<ControlPointAddress, ControlPointValue> pending;
  pending.SwapContents(pendingScriptChanges_);
  Queue<ControlPointAddress> order;
  for (HashtableIterator<ControlPointAddress, ControlPointValue> it(pending); it.HasMoreEntries();) {
    const ControlPointAddress* address = it.NextKey();
    if (address != nullptr && order.AppendItem(*address) != 0) return;  // logged by the queue
  }
  for (uint32_t i = 0; i < order.GetNumItems(); ++i) {
    const ControlPointAddress& address = order[i];
    const ControlPointValue* found = pending.GetValuePointer(address);
    if (found == nullptr) continue;  // taken as the partner of an earlier change
    const ControlPointValue value(*found);
    const bool isCommand = address[0] == component::kScript && address[1] == component::kCommand;
    const bool isStatus = address[0] == component::kScript && address[1] == component::kStatus;
    if ((isCommand || isStatus) && address[2] >= 0) {
      ControlPointAddress partner(address);
      partner[1] = isCommand ? component::kStatus : component::kCommand;
      ControlPointValue partnerValue;
      if (pending.RemoveEntry(partner, &partnerValue) == 0) {
        const ControlPointValue& command = isCommand ? value : partnerValue;
        const ControlPointValue& status = isCommand ? partnerValue : value;
        SetScriptState(address[2], String(command.GetString()), status.GetInt32(0));
        continue;
      }
    }
    ScriptControlPointChanged(address, value);
  }
}

void Zeb9MixerSession::SetScriptState(int32_t executionIndex, const String& command, int32_t state) {
  // Any admitted client can write Script Status n: a slot the configuration does not
  // provide would start one more child process per number it names. Stopping stays
  // allowed, so a script left running in a slot that a new configuration dropped can
  // still be ended.
  if (state != 0 && executionIndex >= GetNumScriptSlots()) {
    (void)WriteLogLine(kLogError, "Refusing to start a script in slot %li: the configuration has %li script slots\n",
                       static_cast<long>(executionIndex), static_cast<long>(GetNumScriptSlots()));
    if (executionIndex <= INT16_MAX) {
      (void)SetLocalValueAt(ScriptAddress(component::kStatus, executionIndex), ControlPointValue(int32_t(0)));
    }
    return;
  }
  if (state == 1) {
    // The Status 1 that a script reports as it attaches: that script is the one running.
    // Taking it for a request would restart the script from inside its own start.
    if (scriptAttachDepth_ > 0) return;
    const ScriptExecutionSession* running = FindScriptSession(executionIndex);
    if (running != nullptr && running->GetCommand() == command) return;
    state = 2;
  }
  if (state == 2) {
    String failure;
    if (StartScriptProcess(executionIndex, command, String(), String(), &failure) != 0 && executionIndex >= 0 &&
        executionIndex <= INT16_MAX) {
      // The slot shows why it is not running: the window's status says so to the user.
      (void)SetLocalValueAt(ScriptAddress(component::kStatus, executionIndex),
                            failure.Length() > 0 ? ControlPointValue(failure) : ControlPointValue(int32_t(0)));
    }
    return;
  }
  (void)StartScriptProcess(executionIndex, String(), String(), String());  // stops the slot; fails by design
}

int32_t Zeb9MixerSession::RunBackgroundScript(const String& fileName, const String& arguments, const String& code) {
  int32_t result = -1;
  if (fileName.Length() > 0) {
    result = StartScriptProcess(-1, fileName + " " + arguments, code, String());
  } else {
    String path;
    if (WriteInlineScript(code, path) == 0) {
      const String name = path.SubstringAfterLast("/");
      result = StartScriptProcess(-1, name + " " + arguments, String(), path);
      if (result != 0) (void)unlink(path.Cstr());
    }
  }
  if (result != 0) {
    (void)WriteLogLine(
        kLogError, "Error, couldn't run background python script (fileName=[%s] args=[%s] scriptLen=%lu)\n",
        EscapeLogText(fileName).Cstr(), EscapeLogText(arguments).Cstr(), static_cast<unsigned long>(code.Length()));
  }
  return result;
}

int32_t Zeb9MixerSession::WriteInlineScript(const String& code, String& outPath) const {
  char folder[PATH_MAX];
  if (platform::PrivateUserFolder(folder, sizeof(folder)) != 0 ||
      strlen(folder) + strlen(kInlineScriptFolder) + strlen(kInlineScriptTemplate) >= sizeof(folder)) {
    (void)WriteLogLine(kLogError, "No private folder for inline scripts: %s\n", strerror(errno));
    return -1;
  }
  strcat(folder, kInlineScriptFolder);
  if (platform::EnsurePrivateFolder(folder) != 0) {
    (void)WriteLogLine(kLogError, "Can't use inline script folder [%s]: %s\n", folder, strerror(errno));
    return -1;
  }
  char path[PATH_MAX];
  if (snprintf(path, sizeof(path), "%s%s", folder, kInlineScriptTemplate) >= static_cast<int>(sizeof(path))) {
    return -1;  // checked above; keeps the compiler's length analysis quiet
  }
  // mkstemps: an unguessable name, created exclusively with mode 0600.
  const platform::UniqueDescriptor fd(mkostemps(path, kInlineScriptSuffixLength, O_CLOEXEC));
  if (!fd.IsValid()) {
    (void)WriteLogLine(kLogError, "Can't create inline script file in [%s]: %s\n", folder, strerror(errno));
    return -1;
  }
  if (WriteAll(fd.Get(), code) != 0) {
    (void)WriteLogLine(kLogError, "Can't write inline script file [%s]: %s\n", path, strerror(errno));
    (void)unlink(path);
    return -1;
  }
  outPath = path;
  return 0;
}

ScriptExecutionSession* Zeb9MixerSession::FindScriptSession(int32_t index) const {
  if (index < 0 || !IsAttachedToServer()) return nullptr;
  SessionTable::Iterator it = GetSessions();
  const char* const* id;
  AbstractReflectSessionRef* session;
  while (it.GetNextKeyAndValue(id, session) == 0) {
    auto* script = dynamic_cast<ScriptExecutionSession*>(session->GetItem());
    if (script != nullptr && script->GetExecutionIndex() == index && script->GetOwnerId() == SessionIdText()) {
      return script;
    }
  }
  return nullptr;
}

int32_t Zeb9MixerSession::ResolveScriptPath(const String& name, String& outPath, String& outFailure) const {
  String templates = scriptTemplatesFolder_.Length() > 0 ? scriptTemplatesFolder_ : GetTemplatesFolder();
  if (!templates.EndsWithCharacter('/')) templates = templates + "/";
  String wanted = name;
  (void)wanted.ReplaceCharacter('\\', '/');  // scripts written for the original frame use backslashes
  const bool plain = !wanted.StartsWithChar('/') && wanted.IndexOfChar('/') < 0 && wanted != ".." && wanted != ".";

  String found;
  const uint32_t numFolders = wanted.StartsWithChar('/') ? 1 : sizeof(kScriptFolders) / sizeof(kScriptFolders[0]);
  for (uint32_t f = 0; f < numFolders && found.Length() == 0; ++f) {
    const String base = wanted.StartsWithChar('/') ? wanted : templates + kScriptFolders[f] + wanted;
    if (IsReadableFile(base)) {
      found = base;
      break;
    }
    for (const char* suffix : kScriptSuffixes) {
      if (wanted.EndsWith(suffix)) continue;
      const String candidate = base + suffix;
      if (IsReadableFile(candidate)) {
        found = candidate;
        break;
      }
    }
  }
  if (found.Length() == 0) {
    // A plain name found nowhere still runs from the templates folder, so the
    // interpreter's own complaint reaches the log; anything else cannot be checked.
    if (plain && wanted.Length() > 0) {
      outPath = templates + wanted;
      return 0;
    }
    outFailure = String("Script [") + EscapeLogText(name) + "] not found in the templates folder [" + templates + "]";
    (void)WriteLogLine(kLogError, "Refusing to run script [%s]: not found in the templates folder [%s]\n",
                       EscapeLogText(name).Cstr(), templates.Cstr());
    return -1;
  }
  // Only files that really lie inside the templates folder may run: "..", absolute paths
  // and symlinks must not reach the rest of the system.
  const String real = RealPath(found);
  String realTemplates = RealPath(templates);
  if (realTemplates.Length() > 0 && !realTemplates.EndsWithCharacter('/')) realTemplates = realTemplates + "/";
  if (real.Length() == 0 || realTemplates.Length() == 0 || !real.StartsWith(realTemplates)) {
    outFailure = String("Script [") + EscapeLogText(name) + "] lies outside the templates folder [" + templates + "]";
    (void)WriteLogLine(kLogError, "Refusing to run script [%s]: it lies outside the templates folder [%s]\n",
                       EscapeLogText(name).Cstr(), templates.Cstr());
    return -1;
  }
  outPath = real;
  return 0;
}

int32_t Zeb9MixerSession::StartScriptProcess(int32_t executionIndex, const String& command, const String& code,
                                             const String& temporaryFile, String* outFailure) {
  if (ScriptExecutionSession* running = FindScriptSession(executionIndex)) {
    const AbstractReflectSessionRef keep(running);  // the status change below may end it
    running->ReportEnded();
    const AbstractMessageIOGatewayRef& gateway = running->GetGateway();
    if (gateway && gateway->GetDataIO()) gateway->GetDataIO()->CloseStream();  // kills and reaps the child
    running->EndSession();
  }
  String trimmed = command.TrimmedCopy();
  if (trimmed.Length() == 0) return -1;  // an empty command only stops the slot

  const int32_t blank = trimmed.IndexOfChar(' ');
  const String scriptName = blank >= 0 ? trimmed.GetRange(0, static_cast<uint32_t>(blank)) : trimmed;
  const String arguments = blank >= 0 ? trimmed.Substring(static_cast<uint32_t>(blank)) : String();

  String failure;
  auto fail = [&]() {
    (void)WriteLogLine(kLogError, "Error adding ScriptSession %li (cmd=%s)\n", static_cast<long>(executionIndex),
                       EscapeLogText(command).Cstr());
    if (outFailure != nullptr) {
      *outFailure = failure.Length() > 0 ? failure : String("Couldn't start script [") + EscapeLogText(command) + "]";
    }
    return -1;
  };
  // A script written for this run is its own trusted path; a named one must be found.
  String scriptPath = temporaryFile;
  if (scriptPath.Length() == 0 && ResolveScriptPath(scriptName, scriptPath, failure) != 0) return fail();

  Queue<String> words;
  char indexWord[40];
  snprintf(indexWord, sizeof(indexWord), "execution_index=%i", static_cast<int>(executionIndex));
  if (words.AppendItem(ChildProgramPath(GetProgramPath())) != 0 || words.AppendItem(String("python")) != 0 ||
      words.AppendItem(scriptPath) != 0 || SplitCommandLine(arguments.Cstr(), words) != 0) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return fail();
  }
  if (code.Length() > 0) {
    String letters;
    if (EncodeNibbleLetters(code, letters) != 0 || words.AppendItem(String("python_code=") + letters) != 0) {
      (void)WriteLogLine(kLogError, "Error nybbleizing injectable Python code!\n");
    }
  }
  if (words.AppendItem(String(indexWord)) != 0) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return fail();
  }
  std::unique_ptr<const char*[]> argv(NewArray<const char*>(words.GetNumItems() + 1));
  ScriptExecutionSession* made = NewObject<ScriptExecutionSession>(String(SessionIdText()), command, executionIndex);
  const AbstractReflectSessionRef session(made);
  PlainTextMessageIOGateway* madeGateway = NewObject<PlainTextMessageIOGateway>();
  const AbstractMessageIOGatewayRef gateway(madeGateway);
  ChildProcessDataIO* madeIO = NewObject<ChildProcessDataIO>(false);
  const DataIORef dataIO(madeIO);
  if (!argv || made == nullptr || madeGateway == nullptr || madeIO == nullptr) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return fail();
  }
  for (uint32_t i = 0; i < words.GetNumItems(); ++i) argv[i] = words[i].Cstr();
  argv[words.GetNumItems()] = nullptr;
  if (madeIO->LaunchChildProcess(static_cast<int32_t>(words.GetNumItems()), argv.get()) != 0) return fail();
  gateway->ReplaceDataIO(dataIO);
  session->InstallGateway(gateway);
  ++scriptAttachDepth_;
  const int32_t added = AddSessionWithSocket(session, dataIO->SelectSocket());
  --scriptAttachDepth_;
  if (added != 0) return fail();
  if (temporaryFile.Length() > 0) made->SetTemporaryFile(temporaryFile);
  return 0;
}

}  // namespace msgkit
