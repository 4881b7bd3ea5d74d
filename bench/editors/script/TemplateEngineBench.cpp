// TemplateEngineBench.cpp — a template's byte list through the engine beside the bare Python call that makes it.
#include "editors/script/TemplateEngine.h"

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "editors/script/IPythonTemplateEditor.h"
#include "editors/script/TemplateCallBracket.h"

#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace msgkit {
namespace {

// GenerateSysex builds a fresh list of 64 items each call: start byte, a widget value
// and 60 data items, a checksum placeholder, end byte; two values come through the
// module, as in a real template. Both benchmarks call it.
constexpr const char* kBenchTemplate =
    "from sveditor import *\n"
    "DATA = list(range(60))\n"
    "def GenerateSysex():\n"
    "    return [0xF0, GetValue('offset')] + DATA + [GetValue('checksum'), 0xF7]\n";

/// Answers GetValue as the externals editor does for the checksum and a plain value.
class BenchEditor : public IPythonTemplateEditor {
 public:
  void AddWidget(const Message&, TemplateCallResult&) override {}
  void RemoveWidget(const Message&, TemplateCallResult&) override {}
  void SetLabel(const Message&, TemplateCallResult&) override {}
  void SetValue(const Message&, TemplateCallResult&) override {}
  void GetValue(const Message& args, TemplateCallResult& result) override {
    String name;
    (void)args.ReadString("_argString", 0, name);
    (void)result.value.AppendInt32("v", name == "checksum" ? -999 : 1);
  }
  void SetEnabled(const Message&, TemplateCallResult&) override {}
  void GetEnabled(const Message&, TemplateCallResult&) override {}
  void SetVisible(const Message&, TemplateCallResult&) override {}
  void GetVisible(const Message&, TemplateCallResult&) override {}
  void ShowMessageBox(const Message&, TemplateCallResult&) override {}
  void HasWidget(const Message&, TemplateCallResult&) override {}
  void BeginTemplateCall(bool restricted) override { bracket_.Begin(restricted); }
  void EndTemplateCall(bool restricted) override { bracket_.End(restricted); }
  [[nodiscard]] bool IsRestricted() const override { return bracket_.IsRestricted(); }

 private:
  TemplateCallBracket bracket_{*this};
};

/// The engine on a one-template folder for the life of the benchmark.
class BenchEngine {
 public:
  BenchEngine() {
    char pattern[] = "/tmp/svtemplates-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return;
    folder_ = pattern;
    (void)mkdir((folder_ + "/Bench").c_str(), 0700);
    (void)mkdir((folder_ + "/_support").c_str(), 0700);
    if (Write("/Bench/Bench_Device.py", kBenchTemplate) != 0 || Write("/_support/_version.txt", "4.6.1\n") != 0) return;
    SetTemplatesFolderPath(String(folder_.c_str()));
    ok_ = SetupTemplateEngine("sv-bench", true) == 0;
  }
  ~BenchEngine() {
    (void)SetupTemplateEngine(nullptr, false);
    SetTemplatesFolderPath(String());
    (void)unlink((folder_ + "/Bench/Bench_Device.py").c_str());
    (void)unlink((folder_ + "/_support/_version.txt").c_str());
    (void)rmdir((folder_ + "/Bench").c_str());
    (void)rmdir((folder_ + "/_support").c_str());
    (void)rmdir(folder_.c_str());
  }
  [[nodiscard]] bool Ok() const { return ok_; }

 private:
  [[nodiscard]] int32_t Write(const char* relative, const char* text) const {
    FILE* file = fopen((folder_ + relative).c_str(), "w");
    if (file == nullptr) return -1;
    const bool written = fputs(text, file) >= 0;
    return fclose(file) == 0 && written ? 0 : -1;
  }

  std::string folder_;
  bool ok_ = false;
};

// Bracket, GenerateSysex, the (absent) mode and references look-ups, parse, checksum and
// the entry's bytes: what the editor pays each time an entry's bytes are regenerated.
void BM_TemplateEngine_GenerateSysex(benchmark::State& state) {
  BenchEngine engine;
  if (!engine.Ok()) return state.SkipWithError("template engine did not start");
  BenchEditor editor;
  SysexEntry entry;
  entry.SetCommand(String("Bench Device"));
  for (auto _ : state) {
    if (GenerateTemplateSysex(editor, entry) != 0) return state.SkipWithError("GenerateSysex failed");
    benchmark::DoNotOptimize(entry.GetData().GetNumItems());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TemplateEngine_GenerateSysex)->Unit(benchmark::kMicrosecond);

// The peer: the same function called with PyObject_Call inside an open bracket (its
// GetValue calls need an editor), the answer only released.
void BM_TemplateEngine_PlainPyObjectCall(benchmark::State& state) {
  BenchEngine engine;
  if (!engine.Ok()) return state.SkipWithError("template engine did not start");
  BenchEditor editor;
  PyObject* module = PyImport_ImportModule("Bench_Device");
  PyObject* function = module != nullptr ? PyObject_GetAttrString(module, "GenerateSysex") : nullptr;
  PyObject* noArgs = PyTuple_New(0);
  if (function == nullptr || noArgs == nullptr) {
    PyErr_Clear();
    Py_XDECREF(module);
    Py_XDECREF(noArgs);
    return state.SkipWithError("GenerateSysex not found");
  }
  editor.BeginTemplateCall(true);
  for (auto _ : state) {
    PyObject* answer = PyObject_Call(function, noArgs, nullptr);
    if (answer == nullptr) {
      PyErr_Clear();
      state.SkipWithError("GenerateSysex raised");
      break;
    }
    benchmark::DoNotOptimize(PyList_GET_SIZE(answer));
    Py_DECREF(answer);
  }
  editor.EndTemplateCall(true);
  Py_DECREF(noArgs);
  Py_DECREF(function);
  Py_DECREF(module);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TemplateEngine_PlainPyObjectCall)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace msgkit
