// TemplateEngineFolderTest.cpp — the script engine on template folders its tests write: scan, path, restart, calls.
#include "editors/script/TemplateEngine.h"

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "TemplateTestSupport.h"
#include "support/LogCapture.h"
#include "support/PythonPeer.h"
#include "support/ScopedTemporaryFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace msgkit::test {
namespace {

/// A templates folder of files the test writes, made the engine's folder for the test.
class OwnTemplatesFolder {
 public:
  // This only names the folder and does not start the engine. A test writes its files first and
  // then calls SetupTemplateEngine, so that the start finds them.
  OwnTemplatesFolder() : folder_("svtemplates-own") { SetTemplatesFolderPath(String(folder_.Path().c_str())); }
  // The body runs before folder_ is destroyed, so the engine stops while its files still exist.
  // The result is ignored because a test may have stopped the engine already or never started it.
  ~OwnTemplatesFolder() {
    (void)SetupTemplateEngine(nullptr, false);
    SetTemplatesFolderPath(String());
  }
  /// Writes `text` to `relative` (a folder of it made as needed).
  void Write(const std::string& relative, const std::string& text) const {
    const std::string path = folder_.Path() + "/" + relative;
    // The search always finds a slash, since one was just put after the folder path. For
    // "plain.txt" it is that slash, so mkdir meets the existing root and its failure is ignored.
    // Only the last folder level is made: "Dev/X.py" works, while "A/B/X.py" needs A to exist.
    const size_t slash = path.rfind('/');
    (void)mkdir(path.substr(0, slash).c_str(), 0700);
    // The unnamed stream closes at the end of the statement, so the text is on disk when Write
    // returns. An existing file is replaced, which the restart test relies on.
    std::ofstream(path) << text;
  }
  [[nodiscard]] std::string Path() const { return folder_.Path(); }

 private:
  msgkit_test::ScopedTemporaryFolder folder_;
};

// Keeps the table's own iteration order, so a comparison with the result also checks how the table
// is sorted.
std::vector<std::string> ListedNamesOf(const TemplateNameTable& table) {
  std::vector<std::string> names;
  TemplateNameTable::Iterator it = table.MakeIterator();
  const String* name;
  bool* value;
  while (it.GetNextKeyAndValue(name, value) == 0) names.push_back(name->Cstr());
  return names;
}

// The strings of the interpreter's list expression `expression`.
std::vector<std::string> PythonStringList(const char* expression) {
  // Both calls return borrowed references, so globals is not released here. The interpreter must
  // be running, that is, SetupTemplateEngine must have succeeded.
  PyObject* globals = PyModule_GetDict(PyImport_AddModule("__main__"));
  // Py_eval_input accepts a single expression and no statements, which is why callers write
  // __import__('sys') rather than import. The result is a new reference, released below.
  PyObject* list = PyRun_String(expression, Py_eval_input, globals, globals);
  std::vector<std::string> out;
  if (list == nullptr) {
    // Printing also clears the pending error, which would otherwise surface in a later, unrelated
    // Python call. The caller then sees an empty list.
    PyErr_Print();
    return out;
  }
  // The items are borrowed and their UTF-8 text belongs to the Python strings, so it is copied
  // into out before the list is released. The items must be strings, because PyUnicode_AsUTF8
  // returns null for other objects.
  for (Py_ssize_t i = 0; i < PyList_Size(list); ++i) out.push_back(PyUnicode_AsUTF8(PyList_GetItem(list, i)));
  Py_DECREF(list);
  return out;
}

/// Sets an environment variable for one scope, then puts the old state back.
class ScopedEnvironmentVariable {
 public:
  ScopedEnvironmentVariable(const char* name, const std::string& value) : name_(name) {
    // The old value is copied before setenv, which may invalidate the pointer that getenv
    // returned.
    const char* old = getenv(name);
    hadOld_ = old != nullptr;
    if (hadOld_) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnvironmentVariable() {
    // A variable that was unset is removed again rather than left empty, since programs can tell
    // the two apart.
    if (hadOld_) {
      setenv(name_, old_.c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  // Only the pointer is kept, so the name must outlive this object; the tests pass literals.
  const char* name_;
  bool hadOld_ = false;
  std::string old_;
};

// FROM is a placeholder for a number. Left in place it would still import, but GenerateSysex would
// raise NameError when called.
const char* const kSysexTemplate =
    "from sveditor import *\n"
    "def GenerateSysex():\n"
    "    return [FROM]\n";

// The search is case-sensitive, so it passes over the "from" of the import line. The number goes
// in as decimal: 0x21 gives "return [33]".
std::string SysexTemplateAnswering(int value) {
  std::string text = kSysexTemplate;
  text.replace(text.find("FROM"), 4, std::to_string(value));
  return text;
}

// Nearly every module written here answers its own number, so the generated byte tells which file
// was run. The names mix upper case, lower case and underscores to separate byte order from
// alphabetical order.
TEST(TemplateEngineFolderTest, ScanListsEachTemplateOnceSortedByBytesAndPathHoldsOnlyTemplateFolders) {
  OwnTemplatesFolder templates;
  templates.Write("_support/_version.txt", "4.6.1\n");
  templates.Write("Zeta/A_B.py", SysexTemplateAnswering(0x21));
  templates.Write("Zeta/A_B.pyc", "not read by the scan");
  templates.Write("Zeta/_hidden.py", SysexTemplateAnswering(1));
  templates.Write("Zeta/Old.pyo", "Python 3 never imports it");
  templates.Write("B/a_b.py", SysexTemplateAnswering(2));
  templates.Write("B/Z.py", SysexTemplateAnswering(3));
  templates.Write("B/Upper.py", SysexTemplateAnswering(4));
  templates.Write("a/lower.py", SysexTemplateAnswering(5));
  templates.Write("_shared/_x.py", "");
  templates.Write("plain.txt", "a file, not a category");
  // A stranger's module of a template's name: in the working folder and on PYTHONPATH.
  const msgkit_test::ScopedTemporaryFolder stranger("svtemplates-stranger");
  // With an empty path the files below would be written to the root of the file system.
  ASSERT_FALSE(stranger.Path().empty());
  { std::ofstream(stranger.Path() + "/A_B.py") << SysexTemplateAnswering(0x66); }
  { std::ofstream(stranger.Path() + "/svstranger.py") << "VALUE = 1\n"; }
  // The working folder belongs to the whole process, so it is remembered here and put back right
  // after the start.
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
  ASSERT_EQ(chdir(stranger.Path().c_str()), 0);
  const ScopedEnvironmentVariable pythonPath("PYTHONPATH", stranger.Path());
  // A start that read PYTHONHOME would stop at once for want of a standard library.
  const ScopedEnvironmentVariable pythonHome("PYTHONHOME", stranger.Path() + "/no-such-home");
  // The status is kept and checked only after the chdir back, so a failed start does not leave
  // later tests in the stranger's folder.
  const int32_t started = SetupTemplateEngine("sv-test", true);
  ASSERT_EQ(chdir(previous), 0);
  ASSERT_EQ(started, 0);

  std::vector<std::string> categories;
  std::vector<std::vector<std::string>> listed;
  TemplatesTable::Iterator it = GetTemplatesTable().MakeIterator();
  const String* category;
  TemplateNameTable* names;
  while (it.GetNextKeyAndValue(category, names) == 0) {
    categories.push_back(category->Cstr());
    listed.push_back(ListedNamesOf(*names));
  }
  // Byte order puts capitals before small letters: B is 42, Z is 5A and a is 61. Folders that
  // begin with an underscore and the plain file are not categories.
  EXPECT_EQ(categories, (std::vector<std::string>{"B", "Zeta", "a"}));
  // Underscores in file names are listed as blanks, so a_b.py becomes "a b". It comes after "Z",
  // where an order blind to case would put it first. A_B appears once although a .pyc lies beside
  // it, and neither _hidden nor Old is listed.
  EXPECT_EQ(listed, (std::vector<std::vector<std::string>>{{"Upper", "Z", "a b"}, {"A B"}, {"lower"}}));

  const std::string base = templates.Path() + "/";
  // The underscore is 5F, between Z and a, so _shared and _support stand between Zeta and a. Both
  // are on the path though they are not categories, and so is plain.txt, which is a file.
  const std::vector<std::string> folders = {base + "B",       base + "Zeta",    base + "_shared",
                                            base + "_support", base + "a", base + "plain.txt"};
  const std::vector<std::string> path = PythonStringList("__import__('sys').path");
  // Without this check the range taken below could run past the end of path.
  ASSERT_GE(path.size(), folders.size());
  EXPECT_EQ(std::vector<std::string>(path.begin(), path.begin() + folders.size()), folders);
  // Then only the standard library: no current folder, nothing from PYTHONPATH.
  for (size_t i = folders.size(); i < path.size(); ++i) {
    EXPECT_EQ(path[i].rfind("/usr/lib/python3", 0), 0u) << path[i];
  }
  // A prefix of /usr shows that the PYTHONHOME set above had no effect.
  EXPECT_EQ(PythonStringList("[__import__('sys').prefix]"), (std::vector<std::string>{"/usr"}));

  RecordingTemplateEditor editor;
  SysexEntry entry;
  entry.SetCommand(String("A B"));
  ASSERT_EQ(GenerateTemplateSysex(editor, entry), 0);
  EXPECT_EQ(BytesOf(entry), (std::vector<int>{0x21}));  // the template's, not the stranger's
  // This module exists only in the stranger's folder, so the import has to fail. It returns null
  // and leaves an import error pending, which is cleared below so that it does not reach later
  // calls.
  PyObject* strangerModule = PyImport_ImportModule("svstranger");
  EXPECT_EQ(strangerModule, nullptr);
  Py_XDECREF(strangerModule);
  PyErr_Clear();
}

// The module counts its own calls, so each byte is the base plus the number of calls since the
// import: 10 + 1 = 11, then 10 + 2 = 12 in hex. After the restart 40 + 1 = 41 is wanted; a counter
// that had survived would give 43, and the old module 13.
TEST(TemplateEngineFolderTest, RestartRunsTheEditedTemplateAndModuleStateLastsWithinARun) {
  OwnTemplatesFolder templates;
  const char* const counting =
      "from sveditor import *\n"
      "calls = 0\n"
      "def GenerateSysex():\n"
      "    global calls\n"
      "    calls += 1\n"
      "    return [BASE + calls]\n";
  std::string first = counting;
  // The base goes in as source text of equal length in both versions, so the two files differ in
  // content but not in size.
  first.replace(first.find("BASE"), 4, "0x10");
  templates.Write("Dev/Counter.py", first);
  RecordingTemplateEditor editor;
  SysexEntry entry;
  entry.SetCommand(String("Counter"));
  ASSERT_EQ(SetupTemplateEngine("sv-test", true), 0);
  ASSERT_EQ(GenerateTemplateSysex(editor, entry), 0);
  EXPECT_EQ(BytesOf(entry), (std::vector<int>{0x11}));
  ASSERT_EQ(GenerateTemplateSysex(editor, entry), 0);
  EXPECT_EQ(BytesOf(entry), (std::vector<int>{0x12}));
  // The engine is stopped before the file is rewritten, because Python keeps an imported module
  // for as long as the interpreter lives.
  ASSERT_EQ(SetupTemplateEngine(nullptr, false), 0);
  std::string second = counting;
  second.replace(second.find("BASE"), 4, "0x40");
  templates.Write("Dev/Counter.py", second);
  ASSERT_EQ(SetupTemplateEngine("sv-test", true), 0);
  ASSERT_EQ(GenerateTemplateSysex(editor, entry), 0);
  EXPECT_EQ(BytesOf(entry), (std::vector<int>{0x41}));  // new code, counting from the start again
  // Python by default judges a cached .pyc by the source's size and its time in whole seconds. The
  // two versions have the same size and may be written within one second, so a cache folder here
  // could bring the old code back.
  struct stat info;
  EXPECT_NE(stat((templates.Path() + "/Dev/__pycache__").c_str(), &info), 0);  // nothing written beside it
}

// The template keeps what it is told in module lists and reports it through its answers:
// GenerateHelp shows the chosen items and whether SetValue was refused, and GenerateSysex returns
// the number of restore calls as a byte. A test sets save from outside to choose what SaveUserData
// returns.
const char* const kDialogTemplate =
    "from sveditor import *\n"
    "chosen = []\n"
    "restored = []\n"
    "save = None\n"
    "def GenerateHelp():\n"
    "    try:\n"
    "        SetValue('w', 1)\n"
    "        changed = 'changed'\n"
    "    except RuntimeError:\n"
    "        changed = 'refused'\n"
    "    return 'help ' + changed + ' ' + repr(chosen)\n"
    "def MessageBoxItemChosen(title, text, button, index):\n"
    "    chosen.append((title, text, button, index))\n"
    "    SetValue('w', index)\n"
    "def GenerateWarning():\n"
    "    return ' \\t\\r\\n '\n"
    "def SaveUserData():\n"
    "    return save\n"
    "def RestoreUserData(value):\n"
    "    restored.append(value)\n"
    "def GenerateSysex():\n"
    "    return [len(restored)]\n";

TEST(TemplateEngineFolderTest, HelpMessageBoxAnswerWarningAndUserDataReachTheTemplate) {
  OwnTemplatesFolder templates;
  templates.Write("Dev/Dialog.py", kDialogTemplate);
  ASSERT_EQ(SetupTemplateEngine("sv-test", true), 0);
  RecordingTemplateEditor editor;
  const String name("Dialog");
  String help;
  ASSERT_EQ(GenerateTemplateHelp(editor, name, help), 0);
  EXPECT_STREQ(help.Cstr(), "help refused []");  // restricted: controls stay as they are
  EXPECT_EQ(editor.brackets, (std::vector<std::string>{"begin restricted", "end restricted"}));
  // The template stores the index in widget w, so the 1 read back below proves both that the call
  // arrived and that it could change a control.
  ASSERT_EQ(CallTemplateMessageBoxItemChosen(editor, name, String("Title"), String("Sure?"), String("No"), 1), 0);
  int32_t index = 0;
  ASSERT_EQ(editor.values.ReadInt32("w", 0, index), 0);  // unrestricted: it may change controls
  EXPECT_EQ(index, 1);
  // The same module is still loaded, so its list now shows the four arguments in their order.
  // SetValue is refused again, so the unrestricted call in between did not lift the restriction
  // for help.
  ASSERT_EQ(GenerateTemplateHelp(editor, name, help), 0);
  EXPECT_STREQ(help.Cstr(), "help refused [('Title', 'Sure?', 'No', 1)]");
  // A name that no template has gives -1 from both calls.
  EXPECT_EQ(GenerateTemplateHelp(editor, String("No Such"), help), -1);
  EXPECT_EQ(CallTemplateMessageBoxItemChosen(editor, String("No Such"), String(), String(), String(), 0), -1);

  SysexEntry entry;
  entry.SetCommand(name);
  // The old text makes the difference visible between a warning that was emptied and one that was
  // never written.
  entry.SetWarning(String("old"));
  GenerateTemplateWarning(editor, entry);
  EXPECT_STREQ(entry.GetWarning().Cstr(), "");  // blanks only

  // None removes the stored data; without it RestoreUserData is not called.
  Message userData;
  // The template's save is still None, so saving must drop this field and leave "other" alone. The
  // restore then succeeds without calling the template, which the byte 0 from GenerateSysex
  // confirms.
  ASSERT_EQ(userData.AppendInt32("__userData", 5), 0);
  ASSERT_EQ(userData.AppendInt32("other", 6), 0);
  ASSERT_EQ(SaveTemplateUserData(editor, name, userData), 0);
  EXPECT_FALSE(userData.HasField("__userData"));
  EXPECT_TRUE(userData.HasField("other"));
  EXPECT_EQ(RestoreTemplateUserData(editor, name, userData), 0);
  ASSERT_EQ(GenerateTemplateSysex(editor, entry), 0);
  EXPECT_EQ(BytesOf(entry), (std::vector<int>{0}));
  EXPECT_EQ(editor.depth, 0);
  EXPECT_EQ(GetActiveTemplateEditor(), nullptr);
}

// Each value is returned by SaveUserData in turn. A conversion that fails, even halfway through a
// list, must return -1, leave the stored data as it was and leave no Python error pending.
TEST(TemplateEngineFolderTest, UnconvertibleUserDataFailsTheSaveAndLeavesNoError) {
  OwnTemplatesFolder templates;
  templates.Write("Dev/Dialog.py", kDialogTemplate);
  ASSERT_EQ(SetupTemplateEngine("sv-test", true), 0);
  RecordingTemplateEditor editor;
  const struct {
    const char* value;
    int32_t status;
  } cases[] = {
      {"[1, [2, {'k': 'v'}]]", 0},
      {"2**64", -1},                              // past 64 bits
      {"(lambda l: (l.append(l), l)[1])([])", -1},  // a list holding itself
      {"[1, 2, 2**64]", -1},                        // fails after two items were converted
      {"{1, 2}", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    // The import yields the module the engine itself uses, so assigning to Dialog.save changes
    // what the template returns on the next save.
    ASSERT_EQ(PyRun_SimpleString((std::string("import Dialog\nDialog.save = ") + c.value).c_str()), 0);
    Message userData;
    // The old data is an int32, while a list is stored as a Message, so the field's type tells
    // which of the two is there after the save.
    ASSERT_EQ(userData.AppendInt32("__userData", 9), 0);
    EXPECT_EQ(SaveTemplateUserData(editor, String("Dialog"), userData), c.status);
    // A leftover error would be blamed on whatever Python call came next, here the one that sets
    // up the following case.
    EXPECT_EQ(PyErr_Occurred(), nullptr);
    // A failed save keeps what was stored; a good one replaces it.
    EXPECT_EQ(userData.HasField("__userData", kInt32TypeCode), c.status != 0);
    EXPECT_EQ(userData.HasField("__userData", kMessageTypeCode), c.status == 0);
  }
}

// What the template printed to its error stream during `calls`.
template <typename Calls>
std::string PythonStderrOf(Calls calls) {
  // Catches what is written through Python's sys.stderr, including printed exceptions. The real
  // stream is parked in one global of __main__, so these calls must not be nested: the inner one
  // would overwrite _saved.
  EXPECT_EQ(PyRun_SimpleString("import sys, io\n_saved = sys.stderr\nsys.stderr = io.StringIO()\n"), 0);
  calls();
  EXPECT_EQ(PyRun_SimpleString("_text = sys.stderr.getvalue()\nsys.stderr = _saved\n"), 0);
  PyObject* text = PyDict_GetItemString(PyModule_GetDict(PyImport_AddModule("__main__")), "_text");  // borrowed
  // The text is copied into the returned string while __main__ still holds the Python object.
  return text != nullptr ? PyUnicode_AsUTF8(text) : "";
}

TEST(TemplateEngineFolderTest, MalformedReferencesRaiseTheirErrorsAndKeepTheIdsBefore) {
  OwnTemplatesFolder templates;
  // The module answers only for the kind 'cue' and returns None for other kinds, so one assignment
  // to Refs.answer decides the case.
  templates.Write("Dev/Refs.py",
                  "from sveditor import *\n"
                  "answer = None\n"
                  "def GenerateSysex():\n"
                  "    return [1]\n"
                  "def GetReferences(kind):\n"
                  "    return answer if kind == 'cue' else None\n");
  ASSERT_EQ(SetupTemplateEngine("sv-test", true), 0);
  RecordingTemplateEditor editor;
  const struct {
    const char* answer;
    const char* error;  // printed; "" for none
    // The ids expected in the entry. Reading stops at a wrong item but keeps those before it: [4,
    // 'x', 5] leaves 4, and 5 is never reached. Negative and too large numbers are merely skipped,
    // so 3, -1, 7 leaves 3 and 7, and of the last case only 2**31 - 1 remains.
    std::vector<int32_t> cues;
  } cases[] = {
      {"[3, -1, 7]", "", {3, 7}},
      {"(3, 7)", "RuntimeError: GetReferences():  Return value was not a list!", {}},
      {"[4, 'x', 5]", "RuntimeError: GetReferences():  Returned list contained a non-integer value!", {4}},
      {"[2**40, 2**31, 2**31 - 1]", "", {0x7FFFFFFF}},  // past int32: passed over, never stored as -1
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    ASSERT_EQ(PyRun_SimpleString((std::string("import Refs\nRefs.answer = ") + c.answer).c_str()), 0);
    // A new entry for each case keeps ids of the case before out of the comparison.
    SysexEntry entry;
    entry.SetCommand(String("Refs"));
    // Starts at yes so that the no expected below can only come from the call.
    entry.SetTrackFromTopMode(SysexEntry::kTrackFromTopYes);
    // Generating still succeeds when GetReferences is wrong: the error is printed and the bytes
    // stand.
    const std::string printed = PythonStderrOf([&] { EXPECT_EQ(GenerateTemplateSysex(editor, entry), 0); });
    if (c.error[0] == '\0') {
      EXPECT_EQ(printed, "");
    } else {
      EXPECT_NE(printed.find(c.error), std::string::npos) << printed;
    }
    // The pointer is null when nothing is stored under "cue"; the loop below then does not run,
    // and got stays empty like an empty list.
    const Queue<int32_t>* cues = entry.GetReferences().GetValuePointer(String("cue"));
    std::vector<int32_t> got;
    for (uint32_t i = 0; cues != nullptr && i < cues->GetNumItems(); ++i) got.push_back((*cues)[i]);
    EXPECT_EQ(got, c.cues);
    EXPECT_EQ(entry.GetTrackFromTopMode(), SysexEntry::kTrackFromTopNo);  // no GetDefaultTrackFromTopMode
    EXPECT_EQ(PyErr_Occurred(), nullptr);
  }
}

// SystemExit from the template at import, in CreateGUI and in GenerateSysex: each call
// fails with a log line and the process goes on. Run in a child, where an exit that got
// through would end the test with the template's code.
TEST(TemplateEngineFolderTest, SystemExitFailsTheCallAndTheProcessLives) {
  OwnTemplatesFolder templates;
  templates.Write("Dev/Quits_At_Import.py", "import sys\nsys.exit(3)\n");
  // Fine is called after the failures to show that the module can still be used and can still add
  // a widget.
  templates.Write("Dev/Quits.py",
                  "import sys\nfrom sveditor import *\n"
                  "def CreateGUI():\n    sys.exit(4)\n"
                  "def GenerateSysex():\n    raise SystemExit('stop')\n"
                  "def Fine():\n    AddWidget(type='label', name='alive')\n");
  // The engine is started only in the child. PyErr_Print ends the process on a pending SystemExit,
  // so an exit that got through would show as the template's code, 3 or 4. The child's own codes
  // are 0 for success, 10 for a failed start and 11 for a failed check, which includes finding
  // exactly one SystemExit log line for each of the three failing calls.
  EXPECT_EXIT(
      {
        msgkit_test::LogCapture log(kLogError);
        if (SetupTemplateEngine("sv-test", true) != 0) _exit(10);
        RecordingTemplateEditor editor;
        SysexEntry entry;
        entry.SetCommand(String("Quits"));
        const Message none;
        const bool failed = CallTemplateFunction(editor, String("Quits At Import"), "CreateGUI", none, false) == -1 &&
                            CallTemplateFunction(editor, String("Quits"), "CreateGUI", Message(), false) == -1 &&
                            GenerateTemplateSysex(editor, entry) == -1;
        const bool alive = CallTemplateFunction(editor, String("Quits"), "Fine", Message(), false) == 0 &&
                           editor.widgets == std::vector<std::string>{"alive"};
        int logged = 0;
        for (const std::string& line : log.lines) logged += line.find("SystemExit") != std::string::npos ? 1 : 0;
        const bool clear = PyErr_Occurred() == nullptr && editor.depth == 0;
        (void)SetupTemplateEngine(nullptr, false);
        _exit(failed && alive && clear && logged == 3 ? 0 : 11);
      },
      ::testing::ExitedWithCode(0), "");
}

// Byte items of every kind, chosen by a seed: start bytes, placeholders, pairs of any
// value and group count, items across the 64-bit range, wide items and bools.
const char* const kMixedTemplate =
    "from sveditor import *\n"
    "def GenerateSysex():\n"
    "    state = [GetValue('seed') * 2654435761 + 1]\n"
    "    def pick(n):\n"  // a plain LCG: the same picks in the engine and in the oracle
    "        state[0] = (state[0] * 6364136223846793005 + 1442695040888963407) % 2**64\n"
    "        return (state[0] >> 11) % n\n"
    "    out = []\n"
    "    for _ in range(1 + pick(40)):\n"
    "        k = pick(6)\n"
    "        if k == 0: out.append(240)\n"
    "        elif k == 1: out.append(GetValue('checksum'))\n"
    "        elif k == 2: out.append([pick(2**53) * pick(2**11) - 2**63, pick(13) - 2])\n"
    "        elif k == 3: out.append(pick(2**53) * pick(2**11) - 2**63)\n"
    "        elif k == 4: out.append([496, 0x7F, True, 0, -999][pick(5)])\n"
    "        else: out.append(pick(256))\n"
    "    return out\n";

// A file that cannot be opened gives an empty text, not an error.
std::string ReadTestTemplateSource(const std::string& relative) {
  std::ifstream in(kTestTemplatesFolder + "/" + relative);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The project's templates run under plain python3 with a stub sveditor, whose peer
// encodes each answer from the protocol's rules: the engine must give the same bytes.
TEST(TemplateEngineFolderTest, GeneratedBytesMatchAPythonOracleOfEachTemplate) {
  // The jobs are written to a file and the oracle answers all of them in its own process before
  // the engine starts. The engine then runs the same jobs in the same order, and the answers are
  // compared as lines of text.
  OwnTemplatesFolder templates;
  for (const char* file : {"Devices/Answers.py", "Devices/Test_Device.py", "_support/svtest_helpers.py"}) {
    templates.Write(file, ReadTestTemplateSource(file));
  }
  templates.Write("Mixed/Mixed.py", kMixedTemplate);
  // One call of GenerateSysex: the widget values to set first and, for Answers, the case to choose
  // through its Choose function.
  struct Job {
    std::string templateName;
    std::vector<std::pair<std::string, int32_t>> values;
    std::string chosenCase;  // Answers only
  };
  std::vector<Job> jobs;
  for (const char* c : {"checksum", "two_checksums", "no_start", "wide_item", "pair", "negative_pair", "empty_pair",
                        "triple", "single", "tuple_item", "float_item", "tuple_answer", "none_answer", "max_item",
                        "huge_item", "long_pair", "self_list", "bool_items"}) {
    jobs.push_back({"Answers", {}, c});
  }
  const std::vector<std::pair<int32_t, int32_t>> deviceValues = {{300, 120}, {0, 0}, {16383, 127}, {5, 240}};
  for (const auto& [target, level] : deviceValues) {
    jobs.push_back({"Test Device", {{"target", target}, {"level", level}}, ""});
  }
  // The picks depend only on the seed, so a failing seed gives the same items on each run.
  for (int32_t seed = 0; seed < 60; ++seed) jobs.push_back({"Mixed", {{"seed", seed}}, ""});

  const std::string jobFile = templates.Path() + "/jobs.txt";
  {
    // The block closes the file before the oracle reads it. The first line is the templates
    // folder, then each job has a line of module, values and call, separated by tabs, such as
    // Test_Device, {'target': 300, 'level': 120, } and an empty call.
    std::ofstream out(jobFile);
    out << templates.Path() << "\n";
    for (const Job& job : jobs) {
      std::string module = job.templateName;
      // Turns the template's name back into its module name, as the oracle imports plain files:
      // "Test Device" becomes Test_Device.
      for (char& c : module) c = c == ' ' ? '_' : c;
      out << module << "\t{";
      for (const auto& [name, value] : job.values) out << "'" << name << "': " << value << ", ";
      out << "}\t" << (job.chosenCase.empty() ? "" : "Choose('" + job.chosenCase + "', 'one')") << "\n";
    }
  }
  msgkit_test::PythonPeer oracle(std::string(SONAVO_SOURCE_DIR) + "/tests/editors/script/sysex_oracle.py", jobFile, 0);
  ASSERT_TRUE(oracle.Started());
  ASSERT_EQ(oracle.Finish(), 0) << oracle.Output();
  std::vector<std::string> expected;
  std::stringstream lines(oracle.Output());
  for (std::string line; std::getline(lines, line);) expected.push_back(line);
  // The answers are matched by position, so a missing or extra line would shift the rest, and
  // expected[i] could run past the end.
  ASSERT_EQ(expected.size(), jobs.size()) << oracle.Output();

  ASSERT_EQ(SetupTemplateEngine("sv-test", true), 0);
  // One editor serves all jobs, so values set by earlier jobs stay in it; each job overwrites the
  // ones it names.
  RecordingTemplateEditor editor;
  for (size_t i = 0; i < jobs.size(); ++i) {
    const Job& job = jobs[i];
    SCOPED_TRACE(job.templateName + " " + job.chosenCase +
                 (job.values.empty() ? "" : " " + std::to_string(job.values[0].second)));
    for (const auto& [name, value] : job.values) {
      ASSERT_EQ(editor.values.OverwriteInt32(true, name.c_str(), 0, value), 0);
    }
    // Makes the same choice as the call in the job file, with the arguments passed by name.
    if (!job.chosenCase.empty()) {
      Message args;
      ASSERT_EQ(args.AppendString("case", String(job.chosenCase.c_str())), 0);
      ASSERT_EQ(args.AppendString("mode", String("one")), 0);
      ASSERT_EQ(CallTemplateFunction(editor, String("Answers"), "Choose", args, false), 0);
    }
    SysexEntry entry;
    entry.SetCommand(String(job.templateName.c_str()));
    // Built in the form of the oracle's lines: FAIL, or OK followed by the bytes, such as "OK F0
    // F7" for F0 and F7. A refused answer is therefore compared just like a generated one.
    std::string got = "FAIL";
    if (GenerateTemplateSysex(editor, entry) == 0) {
      got = "OK";
      for (int b : BytesOf(entry)) {
        // Room for a blank, two digits and the closing zero, which is enough for a value from 0 to
        // FF.
        char hex[4];
        snprintf(hex, sizeof(hex), " %02X", b);
        got += hex;
      }
    }
    EXPECT_EQ(got, expected[i]);
  }
}

TEST(TemplateEngineFolderTest, WithoutATemplatesFolderTheEngineRunsWithNoTemplatesAndItsModule) {
  // The parent is new and empty, so the templates folder named inside it cannot exist.
  const msgkit_test::ScopedTemporaryFolder parent("svtemplates-missing");
  ASSERT_FALSE(parent.Path().empty());
  const std::string missing = parent.Path() + "/templates";
  SetTemplatesFolderPath(String(missing.c_str()));
  const msgkit_test::LogCapture log(kLogDebug);  // whatever level the host gives these lines
  ASSERT_EQ(SetupTemplateEngine("sv-test", true), 0);
  EXPECT_EQ(GetTemplatesTable().GetNumItems(), 0u);
  // The second line only reads the attribute: a missing module or function would raise, and
  // PyRun_SimpleString would return -1.
  EXPECT_EQ(PyRun_SimpleString("import sveditor\nsveditor.GetValue\n"), 0);
  EXPECT_EQ(SetupTemplateEngine(nullptr, false), 0);
  // OwnTemplatesFolder is not used here, so the test stops the engine and resets the process-wide
  // path itself.
  SetTemplatesFolderPath(String());
  bool notFound = false;
  bool notOpened = false;
  for (const std::string& line : log.lines) {
    // Each message is looked for at the start of any captured line, so their order and other lines
    // between them do not matter.
    notFound = notFound || line.rfind("templates folder not found!", 0) == 0;
    notOpened = notOpened || line.rfind("Couldn't open templates folder [" + missing + "]!", 0) == 0;
  }
  EXPECT_TRUE(notFound);
  EXPECT_TRUE(notOpened);
}

}  // namespace
}  // namespace msgkit::test
