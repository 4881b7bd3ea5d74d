// TemplateTestSupport.h — a recording template editor and the test templates folder for the script engine tests.
#pragma once

#include "editors/script/IPythonTemplateEditor.h"
#include "editors/script/TemplateCallBracket.h"
#include "editors/script/TemplateEngine.h"
#include "msgkit/util/TypeCodes.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace msgkit::test {

const std::string kTestTemplatesFolder = std::string(SONAVO_SOURCE_DIR) + "/tests/editors/script/templates";

/// Keeps widget values by name in a Message and records every call, the call depth and
/// the restriction, the way a real editor answers the sveditor module.
class RecordingTemplateEditor : public IPythonTemplateEditor {
 public:
  void AddWidget(const Message& args, TemplateCallResult&) override {
    lastArgs = args;
    String name;
    // A call without a name is still recorded in calls but adds nothing to widgets.
    if (args.ReadString("name", 0, name) == 0) widgets.push_back(name.Cstr());
    calls.push_back("AddWidget");
  }
  void RemoveWidget(const Message&, TemplateCallResult&) override { calls.push_back("RemoveWidget"); }
  void SetLabel(const Message&, TemplateCallResult&) override { calls.push_back("SetLabel"); }
  // The widget name is item 0 of _argString, and the value is the first field left once that item
  // is removed. With "a" and "b" in _argString, "b" remains as the value for widget "a". If no
  // field is left, the call returns without failing and the stored value stays as it was.
  void SetValue(const Message& args, TemplateCallResult& result) override {
    calls.push_back("SetValue");
    lastArgs = args;
    String name;
    if (args.ReadString("_argString", 0, name) != 0) return result.Fail(String("no name"));
    Message copy(args);
    (void)copy.DeleteFieldItem("_argString", 0);
    MessageFieldIterator it = copy.IterateFieldNames();
    const String* field = it.NextName();
    if (field == nullptr) return;
    (void)values.DeleteField(name);
    // The field takes the widget's name before the copy, so values is keyed by widget and GetValue
    // can look it up directly.
    if (copy.RenameField(*field, name) != 0 || copy.CopyFieldTo(name, values) != 0) result.Fail(String("copy"));
  }
  void GetValue(const Message& args, TemplateCallResult& result) override {
    calls.push_back("GetValue");
    String name;
    (void)args.ReadString("_argString", 0, name);
    // This name is answered before values is consulted, so a stored "checksum" is never returned.
    if (name == "checksum") {
      (void)result.value.AppendInt32("v", -999);
      return;
    }
    if (values.CopyFieldTo(name, result.value) != 0) result.Fail(String("Couldn't retrieve value for widget ") + name);
  }
  void SetEnabled(const Message&, TemplateCallResult&) override { calls.push_back("SetEnabled"); }
  // The enabled, visible and has-widget queries give fixed answers and add nothing to calls.
  void GetEnabled(const Message&, TemplateCallResult& result) override { (void)result.value.AppendInt32("v", 1); }
  void SetVisible(const Message&, TemplateCallResult&) override { calls.push_back("SetVisible"); }
  void GetVisible(const Message&, TemplateCallResult& result) override { (void)result.value.AppendInt32("v", 1); }
  void ShowMessageBox(const Message&, TemplateCallResult&) override { calls.push_back("ShowMessageBox"); }
  void HasWidget(const Message&, TemplateCallResult& result) override { (void)result.value.AppendInt32("v", 0); }

  void BeginTemplateCall(bool restricted) override {
    bracket.Begin(restricted);
    // Read after the bracket has changed, so depth already counts this call.
    depth = static_cast<int32_t>(bracket.GetDepth());
    brackets.push_back(restricted ? "begin restricted" : "begin");
  }
  void EndTemplateCall(bool restricted) override {
    bracket.End(restricted);
    depth = static_cast<int32_t>(bracket.GetDepth());
    brackets.push_back(restricted ? "end restricted" : "end");
  }
  [[nodiscard]] bool IsRestricted() const override { return bracket.IsRestricted(); }

  Message values;
  Message lastArgs;
  std::vector<std::string> calls;
  std::vector<std::string> widgets;
  std::vector<std::string> brackets;
  int32_t depth = 0;
  // Declared last, so the members above are already constructed when the bracket receives this
  // editor.
  TemplateCallBracket bracket{*this};
};

/// The engine on the test templates folder for one test; stopped at the end.
class TemplateEngineFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder must be set before the engine starts on the next line.
    SetTemplatesFolderPath(String(kTestTemplatesFolder.c_str()));
    ASSERT_EQ(SetupTemplateEngine("sv-test", true), 0);
  }
  void TearDown() override {
    // EXPECT rather than ASSERT, so the folder path is reset even if stopping the engine fails.
    EXPECT_EQ(SetupTemplateEngine(nullptr, false), 0);
    SetTemplatesFolderPath(String());
  }
};

inline std::vector<int> BytesOf(const SysexEntry& entry) {
  std::vector<int> bytes;
  for (uint32_t i = 0; i < entry.GetData().GetNumItems(); ++i) bytes.push_back(entry.GetData()[i]);
  return bytes;
}

}  // namespace msgkit::test
