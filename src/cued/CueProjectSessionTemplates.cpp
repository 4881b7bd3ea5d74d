// CueProjectSessionTemplates.cpp — the project session as the host of script templates, and externals reprocessing.
#include "cued/CueProjectSession.h"

#include "cued/CueProjectPaths.h"
#include "cued/CueTemplateThread.h"
#include "editors/script/TemplateEngine.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/LogTextEscaping.h"
#include "msgkit/util/TypeCodes.h"

#include <cinttypes>
#include <cstdlib>
#include <cstring>

namespace msgkit {

namespace {

constexpr uint32_t kWidgetDisabled = 1;
constexpr uint32_t kWidgetHidden = 2;
constexpr uint32_t kWidgetTemporary = 4;
constexpr uint8_t kHostMaxFrame = 56;
constexpr uint8_t kHostAllFrames = 63;
constexpr int32_t kHostMaxPort = 5;
constexpr int32_t kHostChecksumValue = -999;
constexpr const char* kArgString = "_argString";
constexpr const char* kArgInt32 = "_argInt32";
constexpr const char* kWidgetValuePrefix = "py_";
constexpr const char* kEngineProgramName = "sv-project-merge";
// Forced reprocessing moves every reference to an id below this up by one.
constexpr uint32_t kForcedRemapCount = 100;

String FirstArgString(const Message& args) {
  String name;
  (void)args.ReadString(kArgString, 0, name);
  return name;
}

void ReturnInt(TemplateCallResult& result, int32_t value) { (void)result.value.AppendInt32("_result", value); }

// The control-console specifier of an old entry as one selector value; -1 when the
// command names no console kind.
int64_t ConvertedConsoleSpecifier(const String& command, int32_t typ, int32_t idx) {
  const String lower = command.LowerCaseCopy();
  const int64_t t = typ;
  const int64_t i = idx;
  if (lower.FindText("fader") >= 0) return t + i;
  if (lower.FindText("meter") >= 0) return (i >= 8 && t != 0x600 && t != 0x900) ? t + i + 248 : t + i;
  if (lower.FindText("transp") >= 0) {
    if (t == 0x5000) return i + i / 4 + 3073;
    if (t == 0x6000) return 5 * i + 3072;
    return t + i;
  }
  if (lower.FindText("editor") >= 0) return t + i;
  return -2;  // no kind: left alone
}

// The number after position `at` of `text` (as far as digits go).
long NumberAfter(const String& text, uint32_t at) { return strtol(text.Cstr() + at, nullptr, 10); }

}  // namespace

// ---------------------------------------------------------------------------------------
// Engine use

// The engine starts and stops on the template thread, behind the work already handed to
// it; the count of users belongs to the loop.
void CueProjectSession::AcquireScriptEngine() {
  if (scriptEngineUsers_++ > 0) return;
  RunOnTemplateThread([this] {
    if (SetupTemplateEngine(kEngineProgramName, true) != 0) {
      (void)WriteLogLine(kLogCritical, "CueProjectSession: the script engine could not be started\n");
    }
    templateCalls_.HoldActive(true);
  });
}

void CueProjectSession::ReleaseScriptEngine() {
  if (scriptEngineUsers_ <= 0) return;
  if (--scriptEngineUsers_ > 0) return;
  const auto stop = [this] {
    templateCalls_.HoldActive(false);
    (void)SetupTemplateEngine(nullptr, false);
  };
  // Work still under way (a load's externals) finishes first; the loop need not wait for it.
  CueTemplateResultsSession* results = templateWorkPending_.load() ? CueTemplateResultsSession::FindOrAdd(*this) : nullptr;
  if (results != nullptr) {
    results->Post(stop, [] {});
    return;
  }
  RunOnTemplateThread(stop);
}

// ---------------------------------------------------------------------------------------
// The template editor interface

void CueProjectSession::BeginTemplateCall(bool restricted) { templateCalls_.Begin(restricted); }

void CueProjectSession::EndTemplateCall(bool restricted) { templateCalls_.End(restricted); }

bool CueProjectSession::IsRestricted() const { return templateCalls_.IsRestricted(); }

void CueProjectSession::AddWidget(const Message& args, TemplateCallResult& result) {
  String name;
  if (args.ReadString("name", 0, name) != 0) return;  // nothing registered without a name
  int32_t temporary = 0;
  (void)args.ReadInt32("temporary", 0, temporary);
  if (templateWidgets_.PutValue(name, temporary != 0 ? kWidgetTemporary : 0) != 0) result.Fail(String());
}

void CueProjectSession::RemoveWidget(const Message& args, TemplateCallResult&) {
  (void)templateWidgets_.RemoveEntry(FirstArgString(args));  // absent names are ignored
}

void CueProjectSession::SetLabel(const Message&, TemplateCallResult&) {}
void CueProjectSession::ShowMessageBox(const Message&, TemplateCallResult&) {}

void CueProjectSession::SetValue(const Message& args, TemplateCallResult& result) {
  if (currentSysexEntry_ == nullptr) {
    result.Fail(String());
    return;
  }
  SysexEntry& entry = *currentSysexEntry_;
  const String name = FirstArgString(args);
  if (!templateWidgets_.ContainsKey(name)) {
    int32_t v = -1;
    (void)args.ReadInt32(kArgInt32, 0, v);
    if (name == "frame") {
      entry.SetFrame(v >= 0 && v <= kHostMaxFrame ? static_cast<uint8_t>(v) : kHostAllFrames);
    } else if (name == "wait") {
      entry.SetWaitTimeMillis(v >= 0 ? static_cast<uint32_t>(v) : 0);
    } else if (name == "port") {
      entry.SetPort(static_cast<uint8_t>(v < 0 ? 0 : (v > kHostMaxPort ? kHostMaxPort : v)));
    } else {
      result.Fail(String());
    }
    return;
  }
  Message copy(args);
  (void)copy.DeleteFieldItem(kArgString, 0);
  if (copy.CountFieldItems(kArgString) == 0) (void)copy.DeleteField(kArgString);  // -1 when already gone
  const String fieldName = String(kWidgetValuePrefix) + name;
  MessageFieldIterator it = copy.IterateFieldNames();
  const String* only = it.NextName();
  if (only == nullptr || it.NextName() != nullptr || copy.RenameField(*only, fieldName) != 0 ||
      copy.CopyFieldTo(fieldName, entry.GetTemplateState()) != 0) {
    result.Fail(String("Error saving value in SetValue() for widget ") + name);
  }
}

void CueProjectSession::GetValue(const Message& args, TemplateCallResult& result) {
  if (currentSysexEntry_ == nullptr) {
    result.Fail(String());
    return;
  }
  const SysexEntry& entry = *currentSysexEntry_;
  const String name = FirstArgString(args);
  if (templateWidgets_.ContainsKey(name)) {
    const String fieldName = String(kWidgetValuePrefix) + name;
    if (entry.GetTemplateState().CountFieldItems(fieldName) == 0 ||
        entry.GetTemplateState().CopyFieldTo(fieldName, result.value) != 0) {
      result.Fail(String("Couldn't retrieve value for widget ") + name);
    }
    return;
  }
  if (name == "checksum") {
    ReturnInt(result, kHostChecksumValue);
  } else if (name == "frame") {
    ReturnInt(result, entry.GetFrame());
  } else if (name == "wait") {
    ReturnInt(result, static_cast<int32_t>(entry.GetWaitTimeMillis()));
  } else if (name == "port") {
    ReturnInt(result, entry.GetPort());
  } else {
    result.Fail(String("Unknown widget ") + name);
  }
}

void CueProjectSession::SetWidgetFlag(const Message& args, TemplateCallResult& result, uint32_t bit) {
  uint32_t* flags = templateWidgets_.GetValuePointer(FirstArgString(args));
  if (flags == nullptr) {
    result.Fail(String());
    return;
  }
  int32_t on = 0;
  (void)args.ReadInt32(kArgInt32, 0, on);
  *flags = on != 0 ? (*flags & ~bit) : (*flags | bit);
}

void CueProjectSession::GetWidgetFlag(const Message& args, TemplateCallResult& result, uint32_t bit) const {
  const uint32_t* flags = templateWidgets_.GetValuePointer(FirstArgString(args));
  ReturnInt(result, flags != nullptr && (*flags & bit) == 0 ? 1 : 0);
}

void CueProjectSession::SetEnabled(const Message& args, TemplateCallResult& result) {
  SetWidgetFlag(args, result, kWidgetDisabled);
}
void CueProjectSession::GetEnabled(const Message& args, TemplateCallResult& result) {
  GetWidgetFlag(args, result, kWidgetDisabled);
}
void CueProjectSession::SetVisible(const Message& args, TemplateCallResult& result) {
  SetWidgetFlag(args, result, kWidgetHidden);
}
void CueProjectSession::GetVisible(const Message& args, TemplateCallResult& result) {
  GetWidgetFlag(args, result, kWidgetHidden);
}
void CueProjectSession::HasWidget(const Message& args, TemplateCallResult& result) {
  ReturnInt(result, templateWidgets_.ContainsKey(FirstArgString(args)) ? 1 : 0);
}

// ---------------------------------------------------------------------------------------
// Reprocessing

int32_t CueProjectSession::ForceReprocessSysexEntries(int32_t subcueId, SysexEntry& entry, bool forced) {
  WaitForTemplateWork();  // on the template thread itself: at once
  if (scriptEngineUsers_ == 0) {
    (void)WriteLogLine(kLogCritical,
                       "ReprocessSysexEntry:  Can't reprocess externals in subcue #%li, Python interpreter isn't "
                       "loaded!\n",
                       static_cast<long>(subcueId));
    return -1;
  }
  return ReprocessSysexEntryOfFormat(subcueId, entry, forced, loadingFormat_, remapTable_);
}

int32_t CueProjectSession::ReprocessSysexEntryOfFormat(int32_t subcueId, SysexEntry& entry, bool forced,
                                                       int32_t format, const Hashtable<String, String>* remap) {
  const SysexEntry before(entry);
  Hashtable<String, String> forcedTable;
  if (forced) {
    (void)WriteLogLine(kLogWarning, "Doing forced reprocessing of %s / %s (in subcue #%li)\n",
                       EscapeLogText(entry.GetType()).Cstr(), EscapeLogText(entry.GetCommand()).Cstr(),
                       static_cast<long>(subcueId));
    char from[32];
    char to[32];
    for (uint32_t i = 0; i < kForcedRemapCount; ++i) {
      for (const char* folder : {"subcues", "cues"}) {
        snprintf(from, sizeof(from), "%s/%lu", folder, static_cast<unsigned long>(i));
        snprintf(to, sizeof(to), "%s/%lu", folder, static_cast<unsigned long>(i + 1));
        (void)forcedTable.PutValue(String(from), String(to));
      }
    }
    remap = &forcedTable;
  }
  if (format < kCueProjectFormat && ConvertConsoleSpecifiers(subcueId, entry) != 0) return -1;
  SysexEntry working(entry);
  currentSysexEntry_ = &working;
  int32_t status = -1;
  RunOnTemplateThread([&] { status = ReprocessSysexEntry(subcueId, entry, working, remap); });
  currentSysexEntry_ = nullptr;
  templateWidgets_.Clear();
  if (status != 0 || working == before) return -1;
  entry = working;
  return 0;
}

bool CueProjectSession::ReprocessExternalsOffLoop(int32_t subcueId, const std::shared_ptr<SysexSubcueData>& data,
                                                  bool forced, std::function<void(uint32_t)> then) {
  if (scriptEngineUsers_ == 0 || !data) return false;  // the caller's own attempt logs the missing engine
  CueTemplateResultsSession* results = CueTemplateResultsSession::FindOrAdd(*this);
  if (results == nullptr) return false;
  ++pendingReprocessing_;
  templateWorkPending_.store(true);
  const int32_t format = loadingFormat_;  // the load is over by the time the thread runs it
  const auto replaced = std::make_shared<uint32_t>(0);
  const std::weak_ptr<bool> alive = aliveToken_;
  results->Post(
      [this, subcueId, data, forced, format, replaced] {
        Queue<SysexEntryRef>& entries = data->GetEntries();
        for (uint32_t i = entries.GetNumItems(); i-- > 0;) {
          if (entries[i] && ReprocessSysexEntryOfFormat(subcueId, *entries[i], forced, format, nullptr) == 0) {
            ++*replaced;
          }
        }
      },
      [this, alive, replaced, then = std::move(then)] {
        if (alive.expired()) return;
        --pendingReprocessing_;
        templateWorkPending_.store(pendingReprocessing_ > 0 || pendingMerge_ != nullptr);
        ++dispatchDepth_;
        then(*replaced);
        --dispatchDepth_;
        if (batchDepth_ == 0) FlushStamps();
        if (IsWaitingForTemplates()) return;
        TemplateWorkStored();
        RunWaitingCommands();
      });
  return true;
}

int32_t CueProjectSession::ConvertConsoleSpecifiers(int32_t subcueId, SysexEntry& entry) {
  Message& state = entry.GetTemplateState();
  Queue<String> bases;
  MessageFieldIterator it = state.IterateFieldNames(kInt32TypeCode);
  const String* name;
  while ((name = it.NextName()) != nullptr) {
    if (name->EndsWith("_typ")) (void)bases.AppendItem(name->GetRange(0, name->Length() - 4));
  }
  unsigned long converted = 0;
  for (uint32_t i = 0; i < bases.GetNumItems(); ++i) {
    int32_t typ = 0;
    int32_t idx = 0;
    if (state.ReadInt32(bases[i] + "_typ", 0, typ) != 0 || state.ReadInt32(bases[i] + "_idx", 0, idx) != 0) continue;
    const int64_t value = ConvertedConsoleSpecifier(entry.GetCommand(), typ, idx);
    if (value == -2) continue;
    if (value < 0 || value > INT32_MAX ||
        state.OverwriteInt32(true, bases[i] + "_sel", 0, static_cast<int32_t>(value)) != 0) {
      return -1;
    }
    ++converted;
    (void)state.DeleteField(bases[i] + "_typ");
    (void)state.DeleteField(bases[i] + "_idx");
  }
  if (converted > 0) {
    (void)WriteLogLine(kLogInfo, "Updated %lu Tactora control specifiers for external [%s] in subcue #%li\n", converted,
                       EscapeLogText(entry.GetCommand()).Cstr(), static_cast<long>(subcueId));
  }
  return 0;
}

int32_t CueProjectSession::ReprocessSysexEntry(int32_t subcueId, const SysexEntry& stored, SysexEntry& working,
                                               const Hashtable<String, String>* remap) {
  const String& command = working.GetCommand();
  const long id = static_cast<long>(subcueId);
  if (command.Length() == 0) return 0;
  const Message none;
  if (CallTemplateFunction(*this, command, "CreateGUI", none, false) != 0) {
    (void)WriteLogLine(kLogCritical,
                       "ReprocessSysexEntry:  Couldn't call CreateGUI() for template [%s] in subcue #%li.  (templates "
                       "folder or template file missing?)\n",
                       EscapeLogText(command).Cstr(), id);
    return -1;
  }
  if (CallTemplateFunction(*this, command, "SetGUIToDefaults", none, false) != 0) {
    (void)WriteLogLine(kLogCritical,
                       "ReprocessSysexEntry:  Couldn't call SetGUIToDefaults() for template [%s] in subcue #%li.\n",
                       EscapeLogText(command).Cstr(), id);
    return -1;
  }
  if (RestoreTemplateUserData(*this, command, working.GetTemplateState()) != 0) {
    (void)WriteLogLine(kLogError,
                       "ReprocessSysexEntry:  Call to RestoreUserData() Python function failed for command [%s] in "
                       "subcue #%li.\n",
                       EscapeLogText(command).Cstr(), id);
    return -1;
  }
  // The entry's own stored values win over the defaults and over what the restore wrote.
  MessageFieldIterator fields = stored.GetTemplateState().IterateFieldNames();
  const String* field;
  while ((field = fields.NextName()) != nullptr) (void)stored.GetTemplateState().CopyFieldTo(*field, working.GetTemplateState());
  if (remap != nullptr && TemplateHasFunction(command, "RemapReference")) {
    Hashtable<String, String>::Iterator pairs = remap->MakeIterator();
    const String* oldPath;
    String* newPath;
    while (pairs.GetNextKeyAndValue(oldPath, newPath) == 0) {
      const String oldText = NodePathToDisplayName(*oldPath).LowerCaseCopy();
      const String newText = NodePathToDisplayName(*newPath).LowerCaseCopy();
      const int32_t blank = oldText.LastIndexOfChar(' ');
      if (blank < 0 || static_cast<uint32_t>(blank) > newText.Length()) continue;
      String kind = oldText.GetRange(0, static_cast<uint32_t>(blank));
      (void)kind.ReplaceOccurrences(" ", "");
      Message args;
      if (args.AppendString("kind", kind) != 0 ||
          args.AppendInt32("old", static_cast<int32_t>(NumberAfter(oldText, static_cast<uint32_t>(blank) + 1))) != 0 ||
          args.AppendInt32("new", static_cast<int32_t>(NumberAfter(newText, static_cast<uint32_t>(blank) + 1))) != 0 ||
          CallTemplateFunction(*this, command, "RemapReference", args, false) != 0) {
        (void)WriteLogLine(kLogError,
                           "ReprocessSysexEntry:  Call to RemapReference() Python function failed for command [%s] in "
                           "subcue #%li\n",
                           EscapeLogText(command).Cstr(), id);
        return -1;
      }
    }
  }
  if (GenerateTemplateSysex(*this, working) != 0) {
    (void)WriteLogLine(kLogError,
                       "ReprocessSysexEntry:  Error regenerating external sysex for command [%s] in subcue #%li!\n",
                       EscapeLogText(command).Cstr(), id);
    return -1;
  }
  GenerateTemplateWarning(*this, working);
  if (SaveTemplateUserData(*this, command, working.GetTemplateState()) != 0) {
    (void)WriteLogLine(kLogError, "ReprocessSysexEntry:  Error saving user data for command [%s] in subcue #%li!\n",
                       EscapeLogText(command).Cstr(), id);
    return -1;
  }
  Message& state = working.GetTemplateState();
  if (state.OverwriteInt32(true, "frame", 0, working.GetFrame()) != 0 ||
      state.OverwriteInt32(true, "port", 0, working.GetPort()) != 0 ||
      state.OverwriteInt32(true, "wait", 0, static_cast<int32_t>(working.GetWaitTimeMillis())) != 0) {
    return -1;
  }
  Hashtable<String, uint32_t>::Iterator widgets = templateWidgets_.MakeIterator();
  const String* widget;
  uint32_t* flags;
  while (widgets.GetNextKeyAndValue(widget, flags) == 0) {
    if ((*flags & kWidgetTemporary) != 0) (void)state.DeleteField(String(kWidgetValuePrefix) + *widget);
  }
  return 0;
}

}  // namespace msgkit
