// VirtualDiskBrowser.h — the read-only tree view of a virtual disk and the dialog that remembers its layout.
#pragma once

#ifndef Q_MOC_RUN
#include "msgkit/message/Message.h"
#include "msgkit/util/String.h"
#endif

#include <QDialog>
#include <QTreeView>

#include <cstdint>
#include <functional>

namespace msgkit {

class QuilDiskModel;
class QuilDiskSortProxyModel;

/// Header menu ids beside the column numbers 1 and 2.
inline constexpr int kShowAllExtraColumnsId = 6000;
inline constexpr int kHideAllExtraColumnsId = 6001;
inline constexpr int kResetColumnOrderingId = 6002;

/// A sortable, drag-only tree of one drive's folders and files. A context menu on its
/// header shows, hides and reorders the length and channel columns.
class QuilDiskBrowser : public QTreeView {
  Q_OBJECT
 public:
  QuilDiskBrowser(int32_t driveIndex, const Message& driveMessage, QWidget* parent = nullptr);
  ~QuilDiskBrowser() override;

  /// Appends "quil_sc" (when sorted), "quil_so", "quil_cp" and "quil_colhid" per column. 0 or -1.
  [[nodiscard]] int32_t SaveState(Message& message) const;
  /// Column order, sorting and hidden extra columns from SaveState's fields. Returns 0.
  int32_t RestoreState(const Message& message);

  [[nodiscard]] QuilDiskModel* GetDiskModel() const { return model_; }
  [[nodiscard]] QuilDiskSortProxyModel* GetSortModel() const { return proxy_; }
  /// Fills and opens the header menu with `section`'s item pre-selected; returns it (for tests).
  QMenu* OpenHeaderMenu(int section);
  /// Wide enough for long file names beside the length and channel columns.
  [[nodiscard]] QSize sizeHint() const override;

 Q_SIGNALS:
  void LayoutChanged();

 public Q_SLOTS:
  void DisplayMenuItemChosen(int value1, int value2, int id);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QuilDiskModel* model_;
  QuilDiskSortProxyModel* proxy_;
};

/// The browser in a dialog whose column layout and geometry live under a settings key,
/// saved at most once per second of quiet and once more when it closes.
class QuilDiskBrowserDialog : public QDialog {
  Q_OBJECT
 public:
  QuilDiskBrowserDialog(const String& settingsKey, int32_t driveIndex, const Message& driveMessage,
                        QWidget* parent = nullptr);
  ~QuilDiskBrowserDialog() override;

  [[nodiscard]] QuilDiskBrowser* GetBrowser() const { return browser_; }
  /// Replaces the run-time clock (microseconds) the debounce reads.
  void SetClock(std::function<uint64_t()> clock) { clock_ = std::move(clock); }
  [[nodiscard]] bool IsFlushScheduled() const { return flushDeadline_ != 0; }

 public Q_SLOTS:
  void LayoutChanged();
  void FlushStateToRegistry();

 protected:
  void moveEvent(QMoveEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void SaveNow();

  String settingsKey_;
  QuilDiskBrowser* browser_;
  uint64_t flushDeadline_ = 0;
  std::function<uint64_t()> clock_;
};

}  // namespace msgkit
