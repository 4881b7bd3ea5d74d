// BusOutputMatrixView.h — the bus-to-output matrix: a strip per bus, a cell per output, showing levels, wait times or fade times.
#pragma once

#include "windows/mixing/MatrixView.h"

#include <QAction>

#include <cstdint>
#include <functional>

class QMenu;

namespace msgkit {

class IControlPointAddressSet;
class OrvTextWidget;

/// What the matrix cells show.
enum class MatrixMode : int32_t { kLevels = 0, kWaits = 1, kFades = 2 };

/// Cell (b, o) is bound to (Bus, Output, Level, b, o), or to its WaitTime or FadeTime
/// form. Offers clearing the whole matrix or the shown part and setting the diagonal;
/// every write leaves out addresses the value gateway does not permit. The cell font is
/// refitted once, 250 ms after the last change of size or cell count. The mode is kept
/// in the window state ("matmode"). GUI thread only.
class BusOutputMatrixView : public MatrixView {
  Q_OBJECT

 public:
  /// `hostGateway` carries selection and paging, `valueGateway` the matrix values.
  BusOutputMatrixView(IControlPointValueUpdateGateway* hostGateway, IControlPointValueUpdateGateway* valueGateway,
                      QWidget* parent = nullptr);

  OrvPageStrip* CreateStrip(QWidget* container) override;
  MatrixHeaderStrip* CreateHeaderStrip(QWidget* container) override;
  /// The view's mode menu, made on the first call (owned by the view).
  QMenu* CreateModeMenu();
  /// A new menu of the matrix operations, owned by `parent`.
  QMenu* CreateEditMenu(QWidget* parent);

  void SetMode(int32_t mode);
  [[nodiscard]] int32_t GetMode() const { return mode_; }
  [[nodiscard]] int32_t SaveState(Message& message) const override;
  void RestoreState(const Message& message) override;

  /// Binds, colours and formats `cell` for `mode`.
  static void SetUpCell(OrvTextWidget* cell, int32_t mode);
  /// For tests: the run-time clock the font refit reads (µs).
  void SetClock(std::function<uint64_t()> clock) { clock_ = std::move(clock); }
  /// µs on the run-time clock; all bits set: none.
  [[nodiscard]] uint64_t GetResizeCheckDeadline() const { return resizeDeadlineMicros_; }
  [[nodiscard]] bool IsResizeCheckTimerPending() const { return resizeTimerPending_; }

  static constexpr uint64_t kNoDeadline = ~uint64_t(0);

 Q_SIGNALS:
  void ModeChanged();

 public Q_SLOTS:
  void InvalidateCellFontSize();
  void DoCellResizeCheck();
  void DoCellResizeCheckTimer();
  void ClearBusOutputMatrix();
  void ClearDisplayedRegion();
  void SetDiagonal();
  void SetDiagonalBusesOutputs();
  void ShowLevels() { SetMode(0); }
  void ShowWaits() { SetMode(1); }
  void ShowFades() { SetMode(2); }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void RefreshMode();
  void ApplyMatrix(bool diagonal, bool displayedOnly, int32_t mode);
  /// Sends `value` to every address of `addresses` the value gateway lets us write.
  void SetPermittedValues(const IControlPointAddressSet& addresses, const ControlPointValue& value);
  [[nodiscard]] IControlPointValueUpdateGateway* ValueGateway() const;
  [[nodiscard]] OrvTextWidget* FirstCell() const;
  [[nodiscard]] uint64_t Now() const;

  int32_t mode_ = 0;
  QMenu* modeMenu_ = nullptr;
  QAction* modeActions_[3] = {nullptr, nullptr, nullptr};
  uint64_t resizeDeadlineMicros_ = kNoDeadline;
  bool resizeTimerPending_ = false;
  std::function<uint64_t()> clock_;
};

}  // namespace msgkit
