// OrvWidgetGroups.cpp — the containers that act as one widget group: a plain widget, a focusable frame and a group box.
#include "widgets/OrvWidgetGroups.h"

#include "qtsupport/EditMenuHook.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "qtsupport/SV4DragDropHeader.h"
#include "widgets/OrvTextWidget.h"

#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>

#include <algorithm>
#include <vector>

namespace msgkit {
namespace {

// Gives container widgets group behaviour: drag and drop, a right-button values drag, focus with a
// visible frame, and paste. Drag events go through GroupDrag with a phase number and are accepted
// only when it reports success. Paste first tries the inherited clipboard operation and then falls
// back to spreading plain text over the text cells inside the container. The focusable containers
// share one template, instantiated at the end for a frame and a group box.
constexpr uint32_t kPasteFlag = 0x20;

bool AddressLess(const OrvTextWidget* a, const OrvTextWidget* b) {
  const ControlPointAddress& x = a->GetSubscribedAddress();
  const ControlPointAddress& y = b->GetSubscribedAddress();
  // Compares component by component, the first difference deciding. Equal addresses give false
  // both ways, as the sort requires.
  for (uint32_t i = 0; i < ControlPointAddress::kNumComponents; ++i) {
    if (x.GetComponent(i) != y.GetComponent(i)) return x.GetComponent(i) < y.GetComponent(i);
  }
  return false;
}

// The container events every group shares.
bool GroupDrag(int32_t phase, IWidgetGroup* group, const QMimeData* mime) {
  // Phase 0 is a drag entering, 1 a drop and 2 a drag leaving; a leave has no data, so mime is
  // null then.
  return HandleWidgetDragDrop(phase, group, mime, true);
}

bool GroupRightPress(IWidgetGroup* group, QMouseEvent* event, QWidget* container) {
  // True means the press is used up, whether or not StartValuesDrag began a drag.
  if (!IsRightMouseButton(event)) return false;
  (void)group->StartValuesDrag(event, container);
  return true;
}

}  // namespace

int32_t PasteTextIntoTextWidgets(bool enabled, QWidget* container) {
  if (!enabled) return -1;
  const QMimeData* mime = QApplication::clipboard()->mimeData(QClipboard::Clipboard);
  if (mime == nullptr || !mime->hasText()) return -1;
  std::vector<OrvTextWidget*> cells;
  for (OrvTextWidget* cell : container->findChildren<OrvTextWidget*>()) {
    // Disabled cells are dropped before the pairing, so they do not use up a token.
    if (cell->IsEnabled()) cells.push_back(cell);
  }
  // Address order, not layout order, decides which cell gets which token. Cells with equal
  // addresses keep the order findChildren gave them.
  std::stable_sort(cells.begin(), cells.end(), AddressLess);
  const QStringList tokens =
      mime->text().split(QRegularExpression(QStringLiteral("[,; |\\t\\r\\n]")), Qt::SkipEmptyParts);
  // Pairs until either list runs out: "-5, -10;0" gives three tokens, so with four cells the last
  // keeps its value. Empty fields are skipped, so "1,,2" fills the first two cells.
  for (size_t i = 0; i < cells.size() && i < size_t(tokens.size()); ++i) {
    cells[i]->SetEditTextAndCommit(tokens[qsizetype(i)], false);
  }
  return 0;
}

uint32_t WidgetGroupClipboardTarget::GetEditOperationFlags(uint32_t& selectedItems, uint32_t& markedItems) {
  uint32_t flags = SimpleClipboardTarget::GetEditOperationFlags(selectedItems, markedItems);
  // Offers paste without looking at the clipboard; whether there is text to use is found out in
  // Paste.
  if (textPaste_) flags |= kPasteFlag;
  return flags;
}

int32_t WidgetGroupClipboardTarget::Paste() {
  // A result of 0 means the paste is done. Any other result leads to the text fallback, which
  // returns -1 when text paste is off or the clipboard has no text.
  if (SimpleClipboardTarget::Paste() == 0) return 0;
  return PasteTextIntoTextWidgets(textPaste_, container_);
}

String WidgetGroupClipboardTarget::GetItemTypeName(bool plural) const {
  (void)plural;
  const QByteArray bytes = name_.toUtf8();
  return String(bytes.constData());
}

void DrawFocusFrame(int32_t penWidth, QWidget* widget) {
  QPainter painter(widget);
  painter.setPen(QPen(QColor(Qt::blue).lighter(130), penWidth));
  painter.setBrush(Qt::NoBrush);
  // Starting half a pen width in keeps the top and left strokes inside the widget: a pen of 4
  // starts at 2 and covers 0 to 4.
  painter.drawRect(QRect(QPoint(penWidth / 2, penWidth / 2), QPoint(widget->width() - 2, widget->height() - 2)));
}

void OrvWidgetGroup::dragEnterEvent(QDragEnterEvent* event) {
  // Qt delivers the later drop only if the enter event was accepted.
  if (GroupDrag(0, this, event->mimeData())) event->acceptProposedAction();
}
void OrvWidgetGroup::dragLeaveEvent(QDragLeaveEvent* event) {
  (void)event;
  (void)GroupDrag(2, this, nullptr);
}
void OrvWidgetGroup::dropEvent(QDropEvent* event) {
  if (GroupDrag(1, this, event->mimeData())) event->acceptProposedAction();
}
void OrvWidgetGroup::mousePressEvent(QMouseEvent* event) {
  if (!GroupRightPress(this, event, this)) QWidget::mousePressEvent(event);
}

template <class QtContainer, int32_t kFocusPenWidth>
void FocusableWidgetGroup<QtContainer, kFocusPenWidth>::dragEnterEvent(QDragEnterEvent* event) {
  if (GroupDrag(0, this, event->mimeData())) event->acceptProposedAction();
}

template <class QtContainer, int32_t kFocusPenWidth>
void FocusableWidgetGroup<QtContainer, kFocusPenWidth>::dragLeaveEvent(QDragLeaveEvent* event) {
  (void)event;
  (void)GroupDrag(2, this, nullptr);
}

template <class QtContainer, int32_t kFocusPenWidth>
void FocusableWidgetGroup<QtContainer, kFocusPenWidth>::dropEvent(QDropEvent* event) {
  if (GroupDrag(1, this, event->mimeData())) event->acceptProposedAction();
}

template <class QtContainer, int32_t kFocusPenWidth>
void FocusableWidgetGroup<QtContainer, kFocusPenWidth>::mousePressEvent(QMouseEvent* event) {
  if (GroupRightPress(this, event, this)) return;
  // Any press other than a right one takes the focus and is accepted, so it does not travel on to
  // the parent. OrvWidgetGroup hands such presses to QWidget instead.
  this->setFocus(Qt::OtherFocusReason);
  event->accept();
}

template <class QtContainer, int32_t kFocusPenWidth>
void FocusableWidgetGroup<QtContainer, kFocusPenWidth>::focusInEvent(QFocusEvent* event) {
  QtContainer::focusInEvent(event);
  this->update();
  // Comes after the base class has handled the focus change, so the edit menu follows the group
  // that now has the focus.
  UpdateEditMenuSlot(this);
}

template <class QtContainer, int32_t kFocusPenWidth>
void FocusableWidgetGroup<QtContainer, kFocusPenWidth>::focusOutEvent(QFocusEvent* event) {
  QtContainer::focusOutEvent(event);
  this->update();
}

template <class QtContainer, int32_t kFocusPenWidth>
void FocusableWidgetGroup<QtContainer, kFocusPenWidth>::paintEvent(QPaintEvent* event) {
  QtContainer::paintEvent(event);
  // Drawn after the container's own painting, so the frame lies on top. The update calls in the
  // two focus handlers make it appear and vanish.
  if (this->hasFocus()) DrawFocusFrame(kFocusPenWidth, this);
}

// The template's event handlers are defined in this source file, so another container type or pen
// width needs its own instantiation here to link.
template class FocusableWidgetGroup<QFrame, 4>;
template class FocusableWidgetGroup<QGroupBox, 2>;

OrvWidgetFrame::OrvWidgetFrame(const QString& name, QWidget* parent) : FocusableWidgetGroup(name, parent) {
  setFrameStyle(QFrame::Box);
}

OrvWidgetGroupBox::OrvWidgetGroupBox(const QString& title, QWidget* parent)
    : FocusableWidgetGroup(title, title, parent) {}

}  // namespace msgkit
