// OrvSplitter.h — a splitter whose divider the user can turn and whose panes he can swap, saved with the window state.
#pragma once

#ifndef Q_MOC_RUN
#include "msgkit/message/Message.h"
#include "msgkit/util/String.h"
#endif

#include <QSplitter>

#include <cstdint>
#include <vector>

namespace msgkit {

/// A QSplitter with a context menu on its handles (turn the divider, swap the panes,
/// reset this or every splitter of the window) and pane sizes saved in the window
/// state under a prefix ("<prefix>", "<prefix>_uae", "<prefix>_uao"). A pane hidden at
/// save time is written with the size it was restored with. GUI thread only.
class OrvSplitter : public QSplitter {
  Q_OBJECT

 public:
  explicit OrvSplitter(Qt::Orientation orientation, QWidget* parent = nullptr);

  void SetOrientationSwapped(bool swapped);
  void SetPanesReversed(bool reversed);
  [[nodiscard]] bool IsOrientationSwapped() const { return orientationSwapped_; }
  [[nodiscard]] bool ArePanesReversed() const { return panesReversed_; }

  /// 0, or -1 when a field cannot be added.
  [[nodiscard]] int32_t SaveState(const String& prefix, Message& state) const;
  /// Missing fields leave sizes alone and read as false flags. Always 0.
  int32_t RestoreState(const String& prefix, const Message& state, bool keepFirstPaneOpen);
  /// Whether the window holds another splitter (the "Reset All" entry).
  [[nodiscard]] bool HasSiblingSplitters() const;

  bool eventFilter(QObject* object, QEvent* event) override;

 public Q_SLOTS:
  void ContextMenuItemChosen(int value1, int value2, int id);
  void ResetToDefaults();

 protected:
  QSplitterHandle* createHandle() override;

 private:
  void ShowContextMenu();

  bool orientationSwapped_ = false;
  bool panesReversed_ = false;
  std::vector<int32_t> restoredSizes_;
};

}  // namespace msgkit
