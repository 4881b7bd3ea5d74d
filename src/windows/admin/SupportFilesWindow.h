// SupportFilesWindow.h — window type 'ovwN': the project's support files table and its "&Files" menu.
#pragma once

#include "windows/standard/OrvStandardWindow.h"

#include <QSize>

#include <cstdint>

class QMenu;

namespace msgkit {

class SupportFileHeadersTableWidget;

/// Frames the support files table, which does all the work on the files, and offers its
/// menu as the window's "&Files" menu, usable only while the cue server is connected.
/// Owned by the application; GUI thread only.
class SupportFilesWindow : public OrvStandardWindow {
  Q_OBJECT
 public:
  SupportFilesWindow(const Queue<String>& args, uint32_t permissionMask, QWidget* parent = nullptr);

  /// The standard window's keys, then the table's layout as "tablelayout"; -1 on any failure.
  [[nodiscard]] int32_t SaveState(Message& out) const override;
  /// Without "tablelayout" the table keeps the columns it set up; -1 only when the
  /// standard window's part fails.
  [[nodiscard]] int32_t RestoreState(const Message& state, uint32_t& outWindowMode) override;
  [[nodiscard]] uint32_t GetWindowType() const override;
  /// The table's columns shown by default, its scroll bar and a margin; 300 high.
  void GetDefaultSize(QSize& out) const override;
  bool HandleApplicationEvent(QObject* watched, QEvent* event) override;

  [[nodiscard]] SupportFileHeadersTableWidget* GetFilesTable() const { return table_; }
  [[nodiscard]] QMenu* GetFilesMenu() const { return filesMenu_; }

 public Q_SLOTS:
  void UpdateWindowStatus() override;

 private:
  SupportFileHeadersTableWidget* table_ = nullptr;
  QMenu* filesMenu_ = nullptr;
};

}  // namespace msgkit
