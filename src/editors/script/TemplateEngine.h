// TemplateEngine.h — the embedded Python that runs script templates: start, folder scan, calls and generated entry data.
#pragma once

#include "db/SysexEntry.h"
#include "editors/script/IPythonTemplateEditor.h"
#include "msgkit/message/Message.h"
#include "msgkit/util/Hashtable.h"
#include "msgkit/util/String.h"

#include <cstdint>

namespace msgkit {

/// Category (sub-folder) → display names of its templates (value always true); both
/// levels sorted by byte order.
using TemplateNameTable = Hashtable<String, bool>;
using TemplatesTable = Hashtable<String, TemplateNameTable>;

/// The version of the template set this program expects (4.6.1).
constexpr uint32_t kTemplateProgramVersionCode = 0x40601;
/// The value that stands for a checksum byte in a template's byte list.
constexpr int64_t kTemplateChecksumPlaceholder = -999;
/// The most bytes one template answer may generate; a longer list is refused.
constexpr uint32_t kMaxTemplateSysexBytes = 1u << 20;

/// The templates folder: the one set here, or "templates" beside the executable when
/// none is set (empty restores that). Takes effect at the next start.
void SetTemplatesFolderPath(const String& folder);
[[nodiscard]] String GetTemplatesFolderPath();

/// Starts (`start` true, with `programName` as the interpreter's program name and only
/// argument) or stops (`start` false) the engine. Starting scans the templates folder,
/// registers sveditor and starts Debian's Python 3 with the template folders first on
/// the module search path, then the standard library; never the current folder, the
/// environment or the user's site folder. Stopping ends the interpreter and empties the
/// table. -1 when the interpreter cannot start. Loop or GUI thread only (one thread).
[[nodiscard]] int32_t SetupTemplateEngine(const char* programName, bool start);
[[nodiscard]] bool IsTemplateEngineRunning();

/// Longest time one template call (with the calls it makes) may run by default.
constexpr uint64_t kDefaultTemplateCallLimitMicros = 10'000'000;
/// Sets that limit (0 restores the default). A call past it gets TemplateTimeLimit (a
/// BaseException), again every 100 ms while it goes on, fails, and is logged as an error.
void SetTemplateCallLimitMicros(uint64_t micros);
[[nodiscard]] uint64_t GetTemplateCallLimitMicros();

/// 0 when "_support/_version.txt" of the templates folder names this program's version;
/// -1 otherwise (logged at level 1 when `log`).
[[nodiscard]] int32_t CheckTemplatesFolderVersion(bool log);
/// "v" followed by major.minor.patch of a 0xMMmmpp code.
[[nodiscard]] String VersionCodeToString(uint32_t code);

[[nodiscard]] const TemplatesTable& GetTemplatesTable();
/// The folders the scan put in front of the module search path, in order.
[[nodiscard]] const Queue<String>& GetTemplateSearchFolders();
/// True when the scan listed a template of that display name.
[[nodiscard]] bool IsKnownTemplate(const String& displayName);

/// True when the template was found by the scan, imports and defines `functionName`.
[[nodiscard]] bool TemplateHasFunction(const String& templateName, const char* functionName);
/// Calls `functionName` of the template with the values of `positionalArgs` as its
/// arguments (fields in order, each field's values in order), between the editor's
/// BeginTemplateCall and EndTemplateCall with `restricted`. Only templates the scan
/// found are imported; no text is ever evaluated. 0, or -1 (logged) when the template
/// is unknown, does not import, lacks the function or the call raises (a SystemExit
/// ends the call, not the process).
[[nodiscard]] int32_t CallTemplateFunction(IPythonTemplateEditor& editor, const String& templateName,
                                           const char* functionName, const Message& positionalArgs, bool restricted);
/// Regenerates the entry's bytes from its template's GenerateSysex (restricted),
/// with checksums resolved, its default track-from-top mode unless chosen by the user,
/// and its "subcue" and "cue" references. 0 when bytes were stored, else -1.
[[nodiscard]] int32_t GenerateTemplateSysex(IPythonTemplateEditor& editor, SysexEntry& entry);
/// Sets the entry's warning from GenerateWarning (restricted): trimmed text or empty.
void GenerateTemplateWarning(IPythonTemplateEditor& editor, SysexEntry& entry);
/// The help text of GenerateHelp (restricted); -1 (help empty) when the template has no
/// such function, it raised or answered no text.
[[nodiscard]] int32_t GenerateTemplateHelp(IPythonTemplateEditor& editor, const String& templateName, String& help);
/// Tells the template's MessageBoxItemChosen (unrestricted) which button of the box it
/// opened was chosen: title, text and button as str, then the button's index. -1 when
/// the function is missing or raised.
[[nodiscard]] int32_t CallTemplateMessageBoxItemChosen(IPythonTemplateEditor& editor, const String& templateName,
                                                       const String& title, const String& text, const String& button,
                                                       int32_t buttonIndex);
/// Tells the template's GUIUpdated (unrestricted) which control changed: its name, or
/// None for the whole GUI when `widgetName` is null. -1 when the function is missing
/// (nothing logged) or raised (printed and logged).
[[nodiscard]] int32_t CallTemplateGUIUpdated(IPythonTemplateEditor& editor, const String& templateName,
                                             const String* widgetName);
/// Stores SaveUserData's answer (restricted) as "__userData" of `userData`. 0 or -1.
[[nodiscard]] int32_t SaveTemplateUserData(IPythonTemplateEditor& editor, const String& templateName,
                                           Message& userData);
/// Calls RestoreUserData with "__userData" of `userData` (unrestricted), when both exist.
/// 0, or -1 when the template raised.
[[nodiscard]] int32_t RestoreTemplateUserData(IPythonTemplateEditor& editor, const String& templateName,
                                              const Message& userData);

}  // namespace msgkit
