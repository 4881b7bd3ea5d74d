// TemplateEngine.cpp — embedded Python 3 for script templates: start and stop, folder scan, version check, calls.
#include "editors/script/TemplateEngine.h"

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "editors/script/PythonMessageConversion.h"
#include "editors/script/SveditorModule.h"
#include "editors/script/TemplateCallWatchdog.h"
#include "msgkit/system/TimeUtility.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/TypeCodes.h"

#include <dirent.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace msgkit {

namespace {

constexpr const char* kUserDataField = "__userData";
constexpr uint32_t kVersionLineBytes = 512;
constexpr int64_t kSysexStartByte = 240;
// A byte list deeper than this, or one holding itself, is refused rather than followed.
constexpr uint32_t kMaxSysexListNesting = 64;

String templatesFolderOverride;
TemplatesTable templatesTable;
Queue<String> templateSearchFolders;
bool engineRunning = false;
uint64_t callLimitMicros = kDefaultTemplateCallLimitMicros;
uint32_t callDepth = 0;  // template calls in progress, the outermost one timed
TemplateCallWatchdog watchdog;

/// Owns one Python reference; releases it when it goes.
struct PyRef {
  PyObject* object = nullptr;
  explicit PyRef(PyObject* o = nullptr) : object(o) {}
  ~PyRef() { Py_XDECREF(object); }
  PyRef(const PyRef&) = delete;
  PyRef& operator=(const PyRef&) = delete;
  PyObject* get() const { return object; }
  explicit operator bool() const { return object != nullptr; }
};

/// Brackets a template call on its editor for its lifetime.
class TemplateCallScope {
 public:
  TemplateCallScope(IPythonTemplateEditor& editor, bool restricted) : editor_(editor), restricted_(restricted) {
    editor_.BeginTemplateCall(restricted_);
  }
  ~TemplateCallScope() { editor_.EndTemplateCall(restricted_); }
  TemplateCallScope(const TemplateCallScope&) = delete;
  TemplateCallScope& operator=(const TemplateCallScope&) = delete;

 private:
  IPythonTemplateEditor& editor_;
  bool restricted_;
};

// Prints the pending error's traceback; a SystemExit only ends the call (printing it
// would end the whole process), so it is logged and cleared instead.
void ReportPendingError() {
  if (PyErr_Occurred() == nullptr) return;
  if (PyErr_ExceptionMatches(PyExc_SystemExit)) {
    PyErr_Clear();
    (void)WriteLogLine(kLogError, "A template raised SystemExit; the call failed and the program goes on\n");
    return;
  }
  PyErr_Print();
}

// A module name a template file may have: letters, digits and "_", not starting with a digit.
bool IsStrictModuleName(const String& name) {
  if (name.Length() == 0 || (name.Cstr()[0] >= '0' && name.Cstr()[0] <= '9')) return false;
  for (const char* c = name.Cstr(); *c != '\0'; ++c) {
    const bool ok = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') || *c == '_';
    if (!ok) return false;
  }
  return true;
}

String ModuleNameOf(const String& displayName) {
  String name = displayName;
  (void)name.ReplaceCharacter(' ', '_');
  return name;
}

// ".pyo" is not listed: Python 3 never imports it, so such a template could not run.
bool HasTemplateSuffix(const char* name, String& stem) {
  const char* dot = strrchr(name, '.');
  if (dot == nullptr || (strcmp(dot, ".py") != 0 && strcmp(dot, ".pyc") != 0)) return false;
  stem = String(name).GetRange(0, static_cast<uint32_t>(dot - name));
  return true;
}

/// Closes a directory listing.
struct DirCloser {
  void operator()(DIR* dir) const { (void)closedir(dir); }
};

void ScanCategory(const String& folder, const char* category) {
  std::unique_ptr<DIR, DirCloser> dir(opendir(folder.Cstr()));
  if (!dir) return;  // a plain file: no category
  struct dirent* entry;
  while ((entry = readdir(dir.get())) != nullptr) {
    String stem;
    if (entry->d_name[0] == '_' || entry->d_name[0] == '.' || !HasTemplateSuffix(entry->d_name, stem)) continue;
    // Only names that import as written: a template is found by its module name alone.
    if (!IsStrictModuleName(stem)) continue;
    String display = stem;
    (void)display.ReplaceCharacter('_', ' ');
    TemplateNameTable* names = templatesTable.GetValuePointer(String(category));
    if (names == nullptr) {
      if (templatesTable.PutValue(String(category), TemplateNameTable()) != 0) return;
      names = templatesTable.GetValuePointer(String(category));
    }
    if (names != nullptr && names->PutValue(display, true) == 0) names->SortByKey(CompareStrings);
  }
}

// Lists the folder's entries onto the search path (sorted, so the order is the same on
// every machine) and its category folders into the templates table. -1 when the
// folder cannot be listed.
int32_t ScanTemplatesFolder(const String& folder) {
  std::unique_ptr<DIR, DirCloser> dir(opendir(folder.Cstr()));
  if (!dir) return -1;
  Queue<String> names;
  struct dirent* entry;
  while ((entry = readdir(dir.get())) != nullptr) {
    if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
    (void)names.AppendItem(String(entry->d_name));
  }
  names.SortRange(CompareStrings);
  for (uint32_t i = 0; i < names.GetNumItems(); ++i) {
    const String path = folder + "/" + names[i];
    (void)templateSearchFolders.AppendItem(path);
    if (!names[i].StartsWithChar('_')) ScanCategory(path, names[i].Cstr());
  }
  templatesTable.SortByKey(CompareStrings);
  return 0;
}

// Puts the scanned folders in front of sys.path.
int32_t PrependSearchFolders() {
  PyObject* path = PySys_GetObject("path");  // borrowed
  if (path == nullptr || !PyList_Check(path)) return -1;
  for (uint32_t i = templateSearchFolders.GetNumItems(); i-- > 0;) {
    PyRef entry(PyUnicode_DecodeFSDefault(templateSearchFolders[i].Cstr()));
    if (!entry || PyList_Insert(path, 0, entry.get()) != 0) return -1;
  }
  return 0;
}

int32_t StartInterpreter(const char* programName) {
  if (RegisterSveditorModule() != 0) return -1;
  PyConfig config;
  PyConfig_InitIsolatedConfig(&config);
  // Templates are project data: neither the environment, the user's site folder, the
  // current folder nor installed site packages decide what they import.
  config.site_import = 0;
  config.safe_path = 1;
  config.install_signal_handlers = 0;  // the daemon's own handlers stay
  config.write_bytecode = 0;           // nothing is written into the templates folder
  config.parse_argv = 0;
  char* argv[] = {const_cast<char*>(programName)};
  PyStatus status = PyConfig_SetBytesString(&config, &config.program_name, programName);
  if (!PyStatus_Exception(status)) status = PyConfig_SetBytesArgv(&config, 1, argv);
  if (!PyStatus_Exception(status)) status = Py_InitializeFromConfig(&config);
  PyConfig_Clear(&config);
  if (PyStatus_Exception(status)) {
    (void)WriteLogLine(kLogCritical, "Can't start the template interpreter: %s\n",
                       status.err_msg != nullptr ? status.err_msg : "unknown error");
    return -1;
  }
  if (PrependSearchFolders() != 0) {
    PyErr_Clear();
    (void)WriteLogLine(kLogCritical, "Can't set the template module search path\n");
    (void)Py_FinalizeEx();
    return -1;
  }
  return 0;
}

// The template's module, as a new reference: the one this interpreter imported before
// (module state lasts for the engine's run), else imported now. Null (error reported
// and cleared) when the template was not found by the scan or does not import.
PyObject* GetTemplateModule(const String& templateName, bool logImportFailure) {
  const String moduleName = ModuleNameOf(templateName);
  if (!engineRunning || !IsKnownTemplate(templateName)) {
    if (logImportFailure) {
      (void)WriteLogLine(kLogCritical, "CallTemplateFunction:  Error importing module %s\n", moduleName.Cstr());
    }
    return nullptr;
  }
  PyRef name(PyUnicode_FromString(moduleName.Cstr()));
  PyObject* module = name ? PyImport_GetModule(name.get()) : nullptr;
  if (module == nullptr && PyErr_Occurred() == nullptr) module = PyImport_Import(name.get());
  if (module == nullptr) {
    if (logImportFailure) {
      (void)WriteLogLine(kLogCritical, "CallTemplateFunction:  Error importing module %s\n", moduleName.Cstr());
    }
    ReportPendingError();
    PyErr_Clear();
  }
  return module;
}

// The module's callable `functionName` as a new reference, or null (no error left).
// Read from the module's own names: a template that lacks a function raises nothing.
PyObject* GetModuleFunction(PyObject* module, const char* functionName) {
  PyObject* names = PyModule_GetDict(module);  // borrowed
  PyObject* function = names != nullptr ? PyDict_GetItemString(names, functionName) : nullptr;  // borrowed
  if (function == nullptr || !PyCallable_Check(function)) return nullptr;
  Py_INCREF(function);
  return function;
}

// The template's function, as a new reference; null (error cleared) when the template
// was not found by the scan, does not import or has no such callable.
PyObject* GetTemplateFunction(const String& templateName, const char* functionName, bool logImportFailure) {
  PyRef module(GetTemplateModule(templateName, logImportFailure));
  return module ? GetModuleFunction(module.get(), functionName) : nullptr;
}

// Calls `function` with `args` (may be null for none); the answer, or null with the
// error reported.
PyObject* CallFunctionObject(PyObject* function, PyObject* args) {
  PyErr_Clear();
  if (callDepth++ == 0) watchdog.Arm(callLimitMicros);
  PyObject* answer = args != nullptr ? PyObject_CallObject(function, args) : PyObject_CallNoArgs(function);
  if (--callDepth == 0 && watchdog.Disarm()) {
    (void)WriteLogLine(kLogError, "A template call ran past the limit of %" PRIu64 " ms and was stopped\n",
                       callLimitMicros / 1000);
    if (answer != nullptr) {
      // It ended on its own just as it was stopped: a stopped call fails all the same.
      Py_DECREF(answer);
      answer = nullptr;
      PyErr_SetString(PyExc_TimeoutError, "template call time limit");
    }
  }
  if (answer == nullptr) ReportPendingError();
  return answer;
}

// The positional argument tuple from the values of `args`, fields in order.
PyObject* ArgumentTuple(const Message& args) {
  PyRef list(PyList_New(0));
  if (!list) return nullptr;
  MessageFieldIterator it = args.IterateFieldNames();
  const String* name;
  while ((name = it.NextName()) != nullptr) {
    const uint32_t count = args.CountFieldItems(*name);
    for (uint32_t i = 0; i < count; ++i) {
      PyRef value(MessageFieldToPythonObject(args, *name, i));
      if (!value || PyList_Append(list.get(), value.get()) != 0) return nullptr;
    }
  }
  return PyList_AsTuple(list.get());
}

// The call as it would be written, for log lines only.
String CallText(const char* functionName, const Message& args) {
  String text = String(functionName) + "(";
  bool first = true;
  MessageFieldIterator it = args.IterateFieldNames();
  const String* name;
  while ((name = it.NextName()) != nullptr) {
    for (uint32_t i = 0; i < args.CountFieldItems(*name); ++i) {
      if (!first) (void)text.AppendChar(',');
      first = false;
      String s;
      int32_t n = 0;
      if (args.ReadString(*name, i, s) == 0) {
        (void)text.AppendString(String("\"") + s + "\"");
      } else if (args.ReadInt32(*name, i, n) == 0) {
        char number[16];
        snprintf(number, sizeof(number), "%" PRIi32, n);
        (void)text.AppendChars(number);
      } else {
        (void)text.AppendChar('?');
      }
    }
  }
  return text + ")";
}

int32_t RefuseSysexLength();

// Appends the items of a byte-list answer; -1 for a malformed answer: the sub-list
// error, an item past 64 bits, too deep a list and too many bytes raise, other kinds
// fail silently.
int32_t ParseTemplateSysexList(PyObject* answer, Queue<int64_t>& items, uint32_t depth) {
  if (!PyList_Check(answer)) return -1;
  if (depth >= kMaxSysexListNesting) {
    PyErr_Format(PyExc_RuntimeError, "Template sysex list nested deeper than %u levels!", kMaxSysexListNesting);
    return -1;
  }
  const Py_ssize_t count = PyList_GET_SIZE(answer);
  // Room for one item per element at once; the list already holds that many.
  if (static_cast<uint64_t>(count) <= kMaxTemplateSysexBytes - items.GetNumItems() &&
      items.EnsureCapacity(items.GetNumItems() + static_cast<uint32_t>(count)) != 0) {
    return -1;
  }
  for (Py_ssize_t i = 0; i < count; ++i) {
    PyObject* element = PyList_GET_ITEM(answer, i);
    if (PyList_Check(element)) {
      Queue<int64_t> pair;
      if (ParseTemplateSysexList(element, pair, depth + 1) != 0) return -1;
      if (pair.GetNumItems() != 2) {
        PyErr_SetString(PyExc_RuntimeError, "Template sysex sublist wasn't of the form [value, numBytes]!");
        return -1;
      }
      uint64_t value = static_cast<uint64_t>(pair[0]);
      const int32_t groups = static_cast<int32_t>(static_cast<uint32_t>(pair[1]));
      // A group count is the template's claim: [[1, 2**31 - 1]] must not allocate 16 GiB.
      if (groups > 0 && static_cast<uint64_t>(groups) > kMaxTemplateSysexBytes - items.GetNumItems()) {
        return RefuseSysexLength();
      }
      for (int32_t g = 0; g < groups; ++g) {
        if (items.AppendItem(static_cast<int64_t>(value & 0x7F)) != 0) return -1;
        value >>= 7;
      }
      continue;
    }
    if (!PyLong_Check(element)) return -1;
    // Past 64 bits the item fails with OverflowError: its -1 would be stored as 7F.
    const long long number = PyLong_AsLongLong(element);
    if (number == -1 && PyErr_Occurred() != nullptr) return -1;
    if (items.GetNumItems() >= kMaxTemplateSysexBytes) return RefuseSysexLength();
    if (items.AppendItem(static_cast<int64_t>(number)) != 0) return -1;
  }
  return 0;
}

int32_t RefuseSysexLength() {
  PyErr_Format(PyExc_RuntimeError, "Template sysex list is longer than %u bytes!", kMaxTemplateSysexBytes);
  return -1;
}

// A Py_BuildValue converter ("O&"): a String as str.
PyObject* TextArgument(void* text) {
  const String& s = *static_cast<const String*>(text);
  return PyUnicode_DecodeUTF8(s.Cstr(), static_cast<Py_ssize_t>(s.Length()), "surrogateescape");
}

void ResolveChecksums(Queue<int64_t>& items) {
  for (uint32_t i = 0; i < items.GetNumItems(); ++i) {
    if (items[i] != kTemplateChecksumPlaceholder) continue;
    uint32_t start = i;
    while (start > 0 && items[start - 1] != kSysexStartByte) --start;
    uint32_t sum = 0;
    for (uint32_t j = start; j < i; ++j) sum += static_cast<uint8_t>(items[j]);
    items[i] = static_cast<int64_t>((0u - (sum & 0xFF)) & 0x7F);
  }
}

void CollectTemplateReferences(PyObject* getReferences, SysexEntry& entry, const char* kind) {
  PyRef kindText(PyUnicode_FromString(kind));
  PyRef args(kindText ? PyTuple_Pack(1, kindText.get()) : nullptr);
  PyRef answer(args ? CallFunctionObject(getReferences, args.get()) : nullptr);
  if (answer && answer.get() != Py_None) {
    if (!PyList_Check(answer.get())) {
      PyErr_SetString(PyExc_RuntimeError, "GetReferences():  Return value was not a list!");
    } else {
      for (Py_ssize_t i = 0; i < PyList_GET_SIZE(answer.get()); ++i) {
        PyObject* element = PyList_GET_ITEM(answer.get(), i);
        if (!PyLong_Check(element)) {
          PyErr_SetString(PyExc_RuntimeError, "GetReferences():  Returned list contained a non-integer value!");
          break;
        }
        const long id = PyLong_AsLong(element);
        if (id == -1 && PyErr_Occurred() != nullptr) {
          PyErr_Clear();
          continue;
        }
        if (id < 0 || id > INT32_MAX) continue;
        SysexEntry::ReferenceTable& refs = entry.GetReferences();
        Queue<int32_t>* ids = refs.GetValuePointer(String(kind));
        if (ids == nullptr && refs.PutValue(String(kind), Queue<int32_t>()) == 0) ids = refs.GetValuePointer(String(kind));
        if (ids != nullptr) (void)ids->AppendItem(static_cast<int32_t>(id));
      }
    }
  }
  ReportPendingError();
  PyErr_Clear();
}

}  // namespace

void SetTemplatesFolderPath(const String& folder) { templatesFolderOverride = folder; }

String GetTemplatesFolderPath() {
  if (templatesFolderOverride.Length() > 0) return templatesFolderOverride;
  String executableFolder;
  if (LookupStandardFolder(kFolderExecutable, executableFolder) != 0) return String("templates");
  return executableFolder + "templates";
}

int32_t SetupTemplateEngine(const char* programName, bool start) {
  if (!start) {
    if (!engineRunning) return 0;
    PyErr_Clear();
    watchdog.Stop();
    (void)Py_FinalizeEx();
    engineRunning = false;
    templatesTable.Clear();
    templateSearchFolders.RemoveAllItems();
    return 0;
  }
  if (engineRunning) return 0;
  (void)CheckTemplatesFolderVersion(true);  // a wrong version is only reported
  templatesTable.Clear();
  templateSearchFolders.RemoveAllItems();
  // The templates folder is optional: without it there are simply no templates.
  if (ScanTemplatesFolder(GetTemplatesFolderPath()) != 0) {
    (void)WriteLogLine(kLogDebug, "templates folder not found!\n");
  }
  if (StartInterpreter(programName != nullptr ? programName : "sveditor") != 0) {
    templatesTable.Clear();
    templateSearchFolders.RemoveAllItems();
    return -1;
  }
  watchdog.Start();
  engineRunning = true;
  return 0;
}

void SetTemplateCallLimitMicros(uint64_t micros) {
  callLimitMicros = micros > 0 ? micros : kDefaultTemplateCallLimitMicros;
}

uint64_t GetTemplateCallLimitMicros() { return callLimitMicros; }

bool IsTemplateEngineRunning() { return engineRunning; }

String VersionCodeToString(uint32_t code) {
  char text[32];
  snprintf(text, sizeof(text), "v%i.%i.%i", static_cast<int>((code >> 16) & 0xFF), static_cast<int>((code >> 8) & 0xFF),
           static_cast<int>(code & 0xFF));
  return String(text);
}

int32_t CheckTemplatesFolderVersion(bool log) {
  const String folder = GetTemplatesFolderPath();
  std::unique_ptr<DIR, DirCloser> dir(opendir(folder.Cstr()));
  if (!dir) {
    if (log) (void)WriteLogLine(kLogDebug, "Couldn't open templates folder [%s]!\n", folder.Cstr());  // optional
    return -1;
  }
  const String path = folder + (folder.EndsWith("/") ? "" : "/") + "_support/_version.txt";
  std::unique_ptr<FILE, int (*)(FILE*)> file(fopen(path.Cstr(), "r"), fclose);
  if (!file) {
    if (log) (void)WriteLogLine(kLogCritical, "Templates version file [%s] not found!\n", path.Cstr());
    return -1;
  }
  char line[kVersionLineBytes] = {0};
  if (fgets(line, sizeof(line), file.get()) == nullptr) line[0] = '\0';
  uint32_t parts[3] = {0, 0, 0};
  const char* cursor = line;
  for (uint32_t i = 0; i < 3 && cursor != nullptr; ++i) {
    // strtoll, not atoi: a number too long for an int is no undefined behaviour.
    parts[i] = static_cast<uint32_t>(strtoll(cursor, nullptr, 10)) & 0xFF;
    cursor = strchr(cursor, '.');
    if (cursor != nullptr) ++cursor;
  }
  const uint32_t code = (parts[0] << 16) | (parts[1] << 8) | parts[2];
  if (code == kTemplateProgramVersionCode) return 0;
  if (log) {
    (void)WriteLogLine(kLogCritical, "Templates folder is the wrong version:  expected %s, found %s in [%s]\n",
                       VersionCodeToString(kTemplateProgramVersionCode).Cstr(), String(line).TrimmedCopy().Cstr(),
                       path.Cstr());
  }
  return -1;
}

const TemplatesTable& GetTemplatesTable() { return templatesTable; }
const Queue<String>& GetTemplateSearchFolders() { return templateSearchFolders; }

bool IsKnownTemplate(const String& displayName) {
  TemplatesTable::Iterator it = templatesTable.MakeIterator();
  const String* category;
  TemplateNameTable* names;
  while (it.GetNextKeyAndValue(category, names) == 0) {
    if (names->ContainsKey(displayName)) return true;
  }
  return false;
}

bool TemplateHasFunction(const String& templateName, const char* functionName) {
  PyRef function(GetTemplateFunction(templateName, functionName, false));
  return static_cast<bool>(function);
}

int32_t CallTemplateFunction(IPythonTemplateEditor& editor, const String& templateName, const char* functionName,
                             const Message& positionalArgs, bool restricted) {
  TemplateCallScope scope(editor, restricted);
  PyRef function(GetTemplateFunction(templateName, functionName, true));
  if (!function) {
    if (IsKnownTemplate(templateName) && engineRunning) {
      (void)WriteLogLine(kLogCritical, "CallTemplateFunction:  Error calling function %s\n",
                         CallText(functionName, positionalArgs).Cstr());
    }
    return -1;
  }
  PyRef args(ArgumentTuple(positionalArgs));
  PyRef answer(args ? CallFunctionObject(function.get(), args.get()) : nullptr);
  if (!answer) {
    ReportPendingError();
    (void)WriteLogLine(kLogCritical, "CallTemplateFunction:  Error calling function %s\n",
                       CallText(functionName, positionalArgs).Cstr());
    PyErr_Clear();
    return -1;
  }
  PyErr_Clear();
  return 0;
}

int32_t GenerateTemplateSysex(IPythonTemplateEditor& editor, SysexEntry& entry) {
  if (entry.GetCommand().Length() == 0) return -1;
  PyRef module(GetTemplateModule(entry.GetCommand(), false));
  PyRef function(module ? GetModuleFunction(module.get(), "GenerateSysex") : nullptr);
  if (!function) {
    (void)WriteLogLine(kLogError, "[%s].GenerateSysex() not found!\n", entry.GetCommand().Cstr());
    return -1;
  }
  PyRef answer;
  PyRef mode;
  {
    TemplateCallScope scope(editor, true);
    answer.object = CallFunctionObject(function.get(), nullptr);
    if (answer) {
      PyRef modeFunction(GetModuleFunction(module.get(), "GetDefaultTrackFromTopMode"));
      if (modeFunction) mode.object = CallFunctionObject(modeFunction.get(), nullptr);
      PyErr_Clear();
      entry.GetReferences().Clear();
      PyRef references(GetModuleFunction(module.get(), "GetReferences"));
      if (references) {
        CollectTemplateReferences(references.get(), entry, "subcue");
        CollectTemplateReferences(references.get(), entry, "cue");
      }
    }
  }
  if (!answer || answer.get() == Py_None) return -1;
  Queue<int64_t> items;
  if (ParseTemplateSysexList(answer.get(), items, 0) != 0) {
    ReportPendingError();
    PyErr_Clear();
    return -1;
  }
  Queue<uint8_t>& data = entry.GetData();
  if (data.EnsureCapacity(items.GetNumItems()) != 0) return -1;
  ResolveChecksums(items);
  data.RemoveAllItems();
  for (uint32_t i = 0; i < items.GetNumItems(); ++i) (void)data.AppendItem(static_cast<uint8_t>(items[i]));
  if (!entry.IsTrackFromTopSetByUser()) {
    entry.SetTrackFromTopMode(SysexEntry::kTrackFromTopNo);
    entry.SetTrackFromTopKey(String());
    if (mode && PyUnicode_Check(mode.get())) {
      const char* key = PyUnicode_AsUTF8(mode.get());
      entry.SetTrackFromTopMode(SysexEntry::kTrackFromTopByKey);
      entry.SetTrackFromTopKey(String(key != nullptr ? key : ""));
      PyErr_Clear();
    } else if (mode && PyLong_Check(mode.get()) && PyObject_IsTrue(mode.get()) == 1) {
      entry.SetTrackFromTopMode(SysexEntry::kTrackFromTopYes);
    }
  }
  return 0;
}

void GenerateTemplateWarning(IPythonTemplateEditor& editor, SysexEntry& entry) {
  entry.SetWarning(String());
  PyRef function(GetTemplateFunction(entry.GetCommand(), "GenerateWarning", false));
  if (!function) return;
  PyRef answer;
  {
    TemplateCallScope scope(editor, true);
    answer.object = CallFunctionObject(function.get(), nullptr);
  }
  if (!answer || !PyUnicode_Check(answer.get())) return;
  const char* text = PyUnicode_AsUTF8(answer.get());
  if (text == nullptr) {
    PyErr_Clear();
    return;
  }
  entry.SetWarning(String(text).TrimmedCopy());
}

int32_t GenerateTemplateHelp(IPythonTemplateEditor& editor, const String& templateName, String& help) {
  help = String();
  PyRef function(GetTemplateFunction(templateName, "GenerateHelp", false));
  if (!function) return -1;
  PyRef answer;
  {
    TemplateCallScope scope(editor, true);
    answer.object = CallFunctionObject(function.get(), nullptr);
  }
  if (!answer || !PyUnicode_Check(answer.get())) return -1;
  const char* text = PyUnicode_AsUTF8(answer.get());
  if (text == nullptr) {
    ReportPendingError();
    return -1;
  }
  help = String(text);
  return 0;
}

int32_t CallTemplateMessageBoxItemChosen(IPythonTemplateEditor& editor, const String& templateName,
                                         const String& title, const String& text, const String& button,
                                         int32_t buttonIndex) {
  PyRef function(GetTemplateFunction(templateName, "MessageBoxItemChosen", false));
  if (!function) return -1;
  // The texts came from the template or the user: bytes that are no UTF-8 pass as
  // surrogates instead of failing the call.
  PyRef args(Py_BuildValue("(O&O&O&i)", &TextArgument, const_cast<String*>(&title), &TextArgument,
                           const_cast<String*>(&text), &TextArgument, const_cast<String*>(&button), buttonIndex));
  if (!args) {
    ReportPendingError();
    return -1;
  }
  TemplateCallScope scope(editor, false);
  PyRef answer(CallFunctionObject(function.get(), args.get()));
  return answer ? 0 : -1;
}

int32_t CallTemplateGUIUpdated(IPythonTemplateEditor& editor, const String& templateName, const String* widgetName) {
  PyRef function(GetTemplateFunction(templateName, "GUIUpdated", false));
  if (!function) return -1;
  PyRef args(widgetName != nullptr
                 ? Py_BuildValue("(O&)", &TextArgument, const_cast<String*>(widgetName))
                 : Py_BuildValue("(O)", Py_None));
  if (!args) {
    ReportPendingError();
    return -1;
  }
  TemplateCallScope scope(editor, false);
  PyRef answer(CallFunctionObject(function.get(), args.get()));
  if (!answer) {
    (void)WriteLogLine(kLogCritical, "CallTemplateFunction:  Error calling function GUIUpdated(%s)\n",
                       widgetName != nullptr ? widgetName->Cstr() : "None");
  }
  PyErr_Clear();
  return answer ? 0 : -1;
}

int32_t SaveTemplateUserData(IPythonTemplateEditor& editor, const String& templateName, Message& userData) {
  PyRef function(GetTemplateFunction(templateName, "SaveUserData", false));
  if (!function) return 0;
  PyRef answer;
  {
    TemplateCallScope scope(editor, true);
    answer.object = CallFunctionObject(function.get(), nullptr);
  }
  if (!answer) return -1;  // reported by the call
  // Converted aside first: an answer that fails part-way leaves the stored data as it was.
  Message converted;
  if (PythonObjectToMessageField(String(kUserDataField), answer.get(), converted) != 0) {
    ReportPendingError();
    return -1;
  }
  (void)userData.DeleteField(kUserDataField);  // -1 when there was none
  if (converted.HasField(kUserDataField) && converted.ShareFieldWith(String(kUserDataField), userData) != 0) return -1;
  return 0;
}

int32_t RestoreTemplateUserData(IPythonTemplateEditor& editor, const String& templateName, const Message& userData) {
  if (!userData.HasField(kUserDataField)) return 0;
  PyRef value(MessageFieldToPythonObject(userData, String(kUserDataField), 0));
  if (!value) {
    ReportPendingError();
    return 0;
  }
  PyRef function(GetTemplateFunction(templateName, "RestoreUserData", false));
  if (!function) return 0;
  PyRef args(PyTuple_Pack(1, value.get()));
  if (!args) return -1;
  TemplateCallScope scope(editor, false);
  PyRef answer(CallFunctionObject(function.get(), args.get()));
  return answer ? 0 : -1;
}

}  // namespace msgkit
