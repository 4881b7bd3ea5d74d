// WidgetBenchSupport.h — what the widget benchmarks share: one offscreen application and a transmitter that only counts.
#pragma once

#include "CountingTransmitter.h"
#include "widgets/OrvPageView.h"

#include <QApplication>

#include <cstdlib>

namespace msgkit::widgetbench {

/// The process's application, made offscreen (unless the platform is set) on first use.
inline QApplication* App() {
  static int argc = 1;
  static char name[] = "widget-bench";
  static char* argv[] = {name, nullptr};
  static QApplication* const app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return new QApplication(argc, argv);
  }();
  return app;
}

using MemoryTransmitter = msgkit_bench::CountingTransmitter;

/// Holds a fixed paging state: `visible` cells from `first`; paging does nothing.
class FixedPager : public IPagerAxis {
 public:
  explicit FixedPager(uint32_t visible) : visible_(visible) {}
  int32_t GetFirstVisibleCellIndex() const override { return first; }
  uint32_t GetNumVisibleCells() const override { return visible_; }
  void SetIndexList(const Queue<int32_t>*) override {}
  void SetNumCells(uint32_t) override {}
  void ApplyRestoredState() override {}
  void SetFirstVisibleCellIndex(int32_t index) override { first = index; }
  bool Page(bool, Qt::KeyboardModifiers) override { return false; }
  int32_t SaveState(Message&) const override { return 0; }
  void RestoreState(const Message*) override {}
  int32_t first = 0;

 private:
  uint32_t visible_;
};

}  // namespace msgkit::widgetbench
