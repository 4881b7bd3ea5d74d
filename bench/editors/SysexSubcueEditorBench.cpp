// SysexSubcueEditorBench.cpp — one control change in a 20-control externals template through the editor and its host, beside the same engine calls alone.
#include "automation/AutomationTestSupport.h"
#include "db/SysexSubcueData.h"
#include "editors/OrvTemplateNumericRange.h"
#include "editors/SubcueEditorWidget.h"
#include "editors/SysexSubcueEditor.h"
#include "editors/script/IPythonTemplateEditor.h"
#include "editors/script/TemplateCallBracket.h"
#include "editors/script/TemplateEngine.h"
#include "msgkit/zlib/ZLibUtilityFunctions.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QSlider>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace msgkit {
namespace {

// Twenty controls of the kinds templates use most; every answer reads all of them.
constexpr const char* kTwentyControls = R"PY(from sveditor import *
NAMES = ['c%d' % i for i in range(20)]
updates = [0]

def CreateGUI():
    for i, name in enumerate(NAMES):
        kind = i % 4
        if kind == 0:
            AddWidget(type='range', name=name, label=name, min=0, max=127)
        elif kind == 1:
            AddWidget(type='menu', name=name, label=name, items='Off=0\nOn=1\nAuto=2')
        elif kind == 2:
            AddWidget(type='checkbox', name=name, label=name)
        else:
            AddWidget(type='label', name=name, label=name, text='-')

def SetGUIToDefaults():
    SetValue('c0', 64)

def GUIUpdated(name):
    updates[0] += 1

def GenerateSysex():
    return [0xF0, 0x7D] + [GetValue(n) & 0x7F for n in NAMES] + [GetValue('checksum'), 0xF7]

def GenerateWarning():
    return 'hot' if GetValue('c0') > 120 else ''

def GenerateHelp():
    return 'Twenty controls'

def SaveUserData():
    return {'first': GetValue('c0')}
)PY";

// Creates the application on the first call and returns the same one afterwards; it is not
// deleted. The platform is set before construction because Qt reads it there, and "offscreen" lets
// widgets run without a display. QApplication keeps referring to argc and argv, so they are static
// and not locals of the lambda.
QApplication* BenchApp() {
  static QApplication* const app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "SysexSubcueEditorBench";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
  }();
  return app;
}

/// A templates folder holding the one template, the engine's folder while it lives.
class BenchTemplates {
 public:
  BenchTemplates() {
    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/svtemplates-sysexbench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return;
    folder_ = pattern;
    (void)mkdir((folder_ + "/Bench").c_str(), 0700);
    (void)mkdir((folder_ + "/_support").c_str(), 0700);
    // The template's folder and file name match the type and command that OneEntrySubcue gives its
    // entry, with an underscore where the command has a space. Changing one side alone would leave
    // the entry without its template.
    ok_ = Write("/Bench/Twenty_Controls.py", kTwentyControls) == 0 && Write("/_support/_version.txt", "4.6.1\n") == 0;
    SetTemplatesFolderPath(String(folder_.c_str()));
  }
  // Takes the path back from the engine before the files go. rmdir removes only empty folders, so
  // the order is files, then subfolders, then the folder itself.
  ~BenchTemplates() {
    SetTemplatesFolderPath(String());
    (void)unlink((folder_ + "/Bench/Twenty_Controls.py").c_str());
    (void)unlink((folder_ + "/_support/_version.txt").c_str());
    (void)rmdir((folder_ + "/Bench").c_str());
    (void)rmdir((folder_ + "/_support").c_str());
    (void)rmdir(folder_.c_str());
  }
  [[nodiscard]] bool Ok() const { return ok_; }

 private:
  // Returns 0 only if both the write and the close succeed. Output is buffered, so a full disk may
  // show up only in fclose, which is evaluated first and thus also runs after a failed fputs.
  [[nodiscard]] int32_t Write(const char* relative, const char* text) const {
    FILE* file = fopen((folder_ + relative).c_str(), "w");
    if (file == nullptr) return -1;
    const bool written = fputs(text, file) >= 0;
    return fclose(file) == 0 && written ? 0 : -1;
  }

  std::string folder_;
  bool ok_ = false;
};

MessageRef OneEntrySubcue() {
  SysexSubcueData data;
  SysexEntryRef entry(new SysexEntry);
  entry->SetType(String("Bench"));
  entry->SetCommand(String("Twenty Controls"));
  if (data.GetEntries().AppendItem(entry) != 0) abort();
  MessageRef m = ObtainMessageFromPool(0);
  if (!m || data.SaveToMessage(*m) != 0) abort();
  // Marks the subcue kind, which lets the host pick the editor that the benchmark casts to. It is
  // set after the save so that the save cannot replace it.
  m->what = 1;
  return m;
}

// The whole path of one user change: the range reports it, the editor tells the template
// (GUIUpdated), regenerates the entry's bytes, warning and user data, stores the controls,
// refreshes the preview, and the host compresses the subcue and sets it into the gateway.
void BM_SysexSubcueEditor_ControlChange(benchmark::State& state) {
  BenchApp();
  // Declared before the host, so it is destroyed after it and the folder outlives the widgets. It
  // also has to exist before the data arrives, since the controls are built from the template.
  BenchTemplates templates;
  if (!templates.Ok()) return state.SkipWithError("templates folder not written");
  autotest::RecordingAutomationGateway gateway;
  SubcueEditorWidget host{5, &gateway, nullptr, nullptr};
  host.SetSubcueID(1, -1, -1);
  host.NodeDataUpdated("default/subcues/1/scd", CompressMessage(OneEntrySubcue(), 6, true));
  auto* editor = dynamic_cast<SysexSubcueEditor*>(host.GetCurrentEditor());
  if (editor == nullptr || editor->GetSingleSelectedItem() == nullptr) return state.SkipWithError("no editor");
  // The control's object name is the template's name for it with "py_" in front. c0 is the first
  // of the range controls, because 0 % 4 is 0, and so has a slider.
  auto* range = editor->GetTemplateWidget()->findChild<OrvTemplateNumericRange*>(QStringLiteral("py_c0"));
  if (range == nullptr) return state.SkipWithError("template controls not built");
  int32_t n = 0;
  for (auto _ : state) {
    // Gives 1 to 99, then 0, then 1 again. Neighbouring values always differ, which matters
    // because a slider set to the value it already has emits nothing. The first, 1, also differs
    // from the template's default of 64, and all stay below the 120 above which the template
    // warns.
    range->GetSlider()->setValue(++n % 100);
    state.PauseTiming();
    // Looked at right after setValue, so the change must reach the gateway before that call
    // returns. The records are cleared each pass, so this speaks for one change only; both steps
    // are kept out of the time.
    if (gateway.calls.empty()) state.SkipWithError("nothing set into the gateway");
    gateway.Clear();
    state.ResumeTiming();
  }
  // The template's list has 2 leading bytes, 20 control values, the checksum and a closing byte,
  // 24 items.
  state.counters["bytes"] = double(editor->GetSingleSelectedItem()->GetEntry().GetData().GetNumItems());
}
BENCHMARK(BM_SysexSubcueEditor_ControlChange)->Unit(benchmark::kMicrosecond);

/// Keeps the twenty values in a Message, the least a template editor can do.
class ValueTableEditor : public IPythonTemplateEditor {
 public:
  // Uses the same names as the template's NAMES, c0 to c19, each holding its own index. The
  // longest name takes 4 bytes with its terminator, so the buffer has room.
  ValueTableEditor() {
    for (int i = 0; i < 20; ++i) {
      char name[8];
      std::snprintf(name, sizeof(name), "c%d", i);
      (void)values_.AppendInt32(name, i);
    }
  }
  // The overrides with empty bodies add nothing to the result; of the control calls, GetValue
  // alone gives an answer.
  void AddWidget(const Message&, TemplateCallResult&) override {}
  void RemoveWidget(const Message&, TemplateCallResult&) override {}
  void SetLabel(const Message&, TemplateCallResult&) override {}
  void SetValue(const Message&, TemplateCallResult&) override {}
  // "c5" is answered with 5. "checksum" is not looked up and is answered with -999, which the
  // template puts into its list without the 0x7F mask it applies to the controls.
  void GetValue(const Message& args, TemplateCallResult& result) override {
    String name;
    int32_t value = -999;
    if (args.ReadString("_argString", 0, name) == 0 && name != "checksum") (void)values_.ReadInt32(name, 0, value);
    (void)result.value.AppendInt32("value", value);
  }
  void SetEnabled(const Message&, TemplateCallResult&) override {}
  void GetEnabled(const Message&, TemplateCallResult&) override {}
  void SetVisible(const Message&, TemplateCallResult&) override {}
  void GetVisible(const Message&, TemplateCallResult&) override {}
  void ShowMessageBox(const Message&, TemplateCallResult&) override {}
  void HasWidget(const Message&, TemplateCallResult&) override {}
  // The calls go to one bracket object, so IsRestricted answers from the state that the begin and
  // end calls left there.
  void BeginTemplateCall(bool restricted) override { bracket_.Begin(restricted); }
  void EndTemplateCall(bool restricted) override { bracket_.End(restricted); }
  [[nodiscard]] bool IsRestricted() const override { return bracket_.IsRestricted(); }

 private:
  Message values_;
  TemplateCallBracket bracket_{*this};
};

// The peer: the engine calls one change costs (GUIUpdated, GenerateSysex, GenerateWarning,
// SaveUserData, GenerateHelp), answered from a table instead of controls, without host.
void BM_SysexSubcueEditor_EngineCallsAlone(benchmark::State& state) {
  BenchTemplates templates;
  if (!templates.Ok()) return state.SkipWithError("templates folder not written");
  // Nothing else in this benchmark starts the engine. It is done after the templates folder is set
  // and before the loop, so starting it is not timed.
  if (SetupTemplateEngine("sv-sysex-editor", true) != 0) return state.SkipWithError("template engine did not start");
  ValueTableEditor editor;
  SysexEntry entry;
  entry.SetCommand(String("Twenty Controls"));
  const String name("Twenty Controls");
  // The same control that the benchmark above moves, so both report a change of c0 to the
  // template.
  const String widget("c0");
  for (auto _ : state) {
    (void)CallTemplateGUIUpdated(editor, name, &widget);
    if (GenerateTemplateSysex(editor, entry) != 0) {
      state.SkipWithError("GenerateSysex failed");
      break;
    }
    GenerateTemplateWarning(editor, entry);
    // A new message each pass, so user data from earlier passes does not collect in it.
    Message gui;
    (void)SaveTemplateUserData(editor, name, gui);
    String help;
    (void)GenerateTemplateHelp(editor, name, help);
    benchmark::DoNotOptimize(help.Length());
  }
  (void)SetupTemplateEngine(nullptr, false);
}
BENCHMARK(BM_SysexSubcueEditor_EngineCallsAlone)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace msgkit
