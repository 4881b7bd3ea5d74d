// GuiTestSupport.h — the pinned look for GUI tests, and a widget that holds archivable values.
#pragma once

#include <QApplication>
#include <QColor>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <cmath>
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

/// WCAG contrast of two colours: 1 (the same) to 21 (black on white).
inline double ContrastRatio(const QColor& a, const QColor& b) {
  const auto luminance = [](const QColor& c) {
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
  };
  const double la = luminance(a);
  const double lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace msgkit_test
