// GuiTestSupport.h — the pinned look for GUI tests, and a widget that holds archivable values.
#pragma once

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <string>
#include <vector>

#include "QtTestApplication.h"
#include "controlpoints/IArchivableControlPointValueHolder.h"
#include "qtsupport/SV4Style.h"

namespace msgkit_test {

/// The test application with SV4Style, its palette and the program font at 11 px, so
/// results do not depend on the desktop.
inline msgkit::OrvApplication* PinnedTestApplication() {
  msgkit::OrvApplication* app = TestApplication();
  if (app != nullptr && qobject_cast<msgkit::SV4Style*>(QApplication::style()) == nullptr) {
    msgkit::InstallSV4Style(app);
    msgkit::SetProgramFont(11);
  }
  return app;
}

/// Runs the event loop until `done()` holds or `timeoutMs` passed; whether it holds. The QTRY_ macros report
/// to QTest's own log and return quietly inside a GoogleTest body, so GUI tests wait with this instead.
template <typename Pred>
bool WaitForGui(Pred done, int timeoutMs = 20000) {
  for (int waited = 0; waited < timeoutMs && !done(); waited += 10) QTest::qWait(10);
  return done();
}

/// A widget that archives one int32 "v" under its key text, and records restores (with
/// their flags) and drop highlights.
class HolderWidget : public QWidget, public msgkit::IArchivableControlPointValueHolder {
 public:
  HolderWidget(const char* key, int32_t value, QWidget* parent = nullptr) : QWidget(parent), key_(key), value_(value) {}

  [[nodiscard]] int32_t SaveToMessage(msgkit::Message& archive, uint32_t flags) const override {
    (void)flags;
    if (failSave) return -1;
    return archive.AppendInt32("v", value_);
  }
  [[nodiscard]] int32_t RestoreFromMessage(const msgkit::Message& archive, uint32_t flags) override {
    ++restores;
    lastRestoreFlags = flags;
    return archive.ReadInt32("v", value_);
  }
  [[nodiscard]] msgkit::String GetArchiveKey() const override { return key_; }
  [[nodiscard]] msgkit::String GetDescription() const override { return key_; }
  void SetDropHighlight(msgkit::IArchivableControlPointValueHolder* target) override { highlighted = target; }

  [[nodiscard]] int32_t Value() const { return value_; }
  void SetValue(int32_t value) { value_ = value; }

  bool failSave = false;
  int restores = 0;
  uint32_t lastRestoreFlags = 0xFFFFFFFFu;
  msgkit::IArchivableControlPointValueHolder* highlighted = nullptr;

 private:
  msgkit::String key_;
  int32_t value_;
};

}  // namespace msgkit_test
