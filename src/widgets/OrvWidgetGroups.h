// OrvWidgetGroups.h — the containers that act as one widget group: a plain widget, a focusable frame and a group box.
#pragma once

#ifndef Q_MOC_RUN
#include "util/SimpleClipboardTarget.h"
#endif
#include "widgets/IWidgetGroup.h"

#include <QFrame>
#include <QGroupBox>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <utility>

namespace msgkit {

/// Fills the enabled text cells below `container`, lowest control-point address first,
/// with the clipboard text's tokens (split at , ; space | tab and line ends) as
/// unforced edits. -1 when not `enabled` or the clipboard holds no text; else 0.
[[nodiscard]] int32_t PasteTextIntoTextWidgets(bool enabled, QWidget* container);

/// The Edit-menu target of a frame or group box: copy and paste of the whole group,
/// and, when switched on, paste of plain text into its text cells.
class WidgetGroupClipboardTarget : public SimpleClipboardTarget {
 public:
  WidgetGroupClipboardTarget(const QString& name, QWidget* container, IWidgetGroup* group)
      : SimpleClipboardTarget(0, group, nullptr), name_(name), container_(container) {}

  void SetTextPasteEnabled(bool enabled) { textPaste_ = enabled; }
  [[nodiscard]] uint32_t GetEditOperationFlags(uint32_t& selectedItems, uint32_t& markedItems) override;
  /// The group's data first; then the clipboard text into the text cells.
  [[nodiscard]] int32_t Paste() override;
  /// The container's name ("Mixer Control Points").
  [[nodiscard]] String GetItemTypeName(bool plural) const override;

 private:
  QString name_;
  QWidget* container_;
  bool textPaste_ = false;
};

/// A plain widget that is a widget group. GUI thread only.
class OrvWidgetGroup : public QWidget, public IWidgetGroup {
  Q_OBJECT

 public:
  explicit OrvWidgetGroup(QWidget* parent = nullptr) : QWidget(parent), IWidgetGroup(this) {}

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
};

/// A Qt container that is a widget group and, focused by a click, the Edit menu's
/// target for its whole content, drawn with a blue focus frame `kFocusPenWidth` wide.
/// Made for QFrame and QGroupBox only. GUI thread only.
template <class QtContainer, int32_t kFocusPenWidth>
class FocusableWidgetGroup : public QtContainer, public IWidgetGroup, public WidgetGroupClipboardTarget {
 public:
  /// `name` names the content in the Edit menu; `containerArgs` build the container.
  template <class... ContainerArgs>
  explicit FocusableWidgetGroup(const QString& name, ContainerArgs&&... containerArgs)
      : QtContainer(std::forward<ContainerArgs>(containerArgs)...),
        IWidgetGroup(this),
        WidgetGroupClipboardTarget(name, this, this) {
    this->setFocusPolicy(Qt::ClickFocus);
  }

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
};

extern template class FocusableWidgetGroup<QFrame, 4>;
extern template class FocusableWidgetGroup<QGroupBox, 2>;

/// A boxed frame that is a focusable widget group.
class OrvWidgetFrame : public FocusableWidgetGroup<QFrame, 4> {
  Q_OBJECT

 public:
  explicit OrvWidgetFrame(const QString& name, QWidget* parent = nullptr);
};

/// A titled group box that is a focusable widget group named by its title.
class OrvWidgetGroupBox : public FocusableWidgetGroup<QGroupBox, 2> {
  Q_OBJECT

 public:
  explicit OrvWidgetGroupBox(const QString& title, QWidget* parent = nullptr);
};

/// One rectangle in light blue, `penWidth` wide, inside `widget`.
void DrawFocusFrame(int32_t penWidth, QWidget* widget);

}  // namespace msgkit
