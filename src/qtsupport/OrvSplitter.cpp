// OrvSplitter.cpp — a splitter whose divider the user can turn and whose panes he can swap, saved with the window state.
#include "qtsupport/OrvSplitter.h"

#include "qtsupport/OrvPopupMenu.h"

#include <QMouseEvent>
#include <QSplitterHandle>

#include <string>

namespace msgkit {
namespace {

// Turns right-clicks on the handles into a popup menu, whose answer arrives later and toggles the
// two flags orientationSwapped_ and panesReversed_. The setters act only when a flag changes, so
// the flags and the actual layout stay in step. Saving writes the pane sizes and the set flags;
// restoring applies the flags before the sizes and keeps the sizes in restoredSizes_, from which
// the next save fills in hidden panes.
constexpr int kHandleWidth = 6;

Qt::Orientation Other(Qt::Orientation o) { return o == Qt::Horizontal ? Qt::Vertical : Qt::Horizontal; }

String Suffixed(const String& prefix, const char* suffix) {
  String name(prefix);
  (void)name.AppendChars(suffix);  // out of memory: the field is looked up under the prefix
  return name;
}

}  // namespace

OrvSplitter::OrvSplitter(Qt::Orientation orientation, QWidget* parent) : QSplitter(orientation, parent) {
  setHandleWidth(kHandleWidth);
}

QSplitterHandle* OrvSplitter::createHandle() {
  QSplitterHandle* handle = QSplitter::createHandle();
  // The splitter sees the handle's events first, so eventFilter can catch the right button.
  handle->installEventFilter(this);
  QPalette palette = handle->palette();
  palette.setBrush(QPalette::Window, QBrush(QColor(Qt::blue).lighter(150), Qt::Dense5Pattern));
  handle->setPalette(palette);
  handle->setAutoFillBackground(true);
  return handle;
}

bool OrvSplitter::eventFilter(QObject* object, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
    for (int i = 0; i < count(); ++i) {
      if (handle(i) == object) {
        ShowContextMenu();
        return true;
      }
    }
  }
  return QSplitter::eventFilter(object, event);
}

bool OrvSplitter::HasSiblingSplitters() const {
  for (const OrvSplitter* other : window()->findChildren<OrvSplitter*>()) {
    if (other != this) return true;
  }
  return false;
}

void OrvSplitter::ShowContextMenu() {
  auto* menu = new OrvPopupMenu(true, this);  // deletes itself after its result
  connect(menu, &OrvPopupMenu::PopupMenuResult, this,
          [this](int value1, int value2, int id, QAction*) { ContextMenuItemChosen(value1, value2, id); });
  // Qt::Horizontal lays the panes side by side, so the divider between them is vertical.
  menu->AddItem(tr("Vertical Divider"), 0, true, orientation() == Qt::Horizontal);
  menu->AddItem(tr("Swap Pane Locations"), 1, true, panesReversed_);
  menu->addSeparator();
  menu->AddItem(tr("Reset this Splitter to Default Settings"), 2, orientationSwapped_ || panesReversed_);
  menu->AddItem(tr("Reset All Splitters to Default Settings"), 3, HasSiblingSplitters());
  menu->Go(0, 0, -1);
}

void OrvSplitter::ContextMenuItemChosen(int value1, int value2, int id) {
  (void)value1;
  (void)value2;
  switch (id) {
    case 0: SetOrientationSwapped(!orientationSwapped_); break;
    case 1: SetPanesReversed(!panesReversed_); break;
    case 2: ResetToDefaults(); break;
    case 3:
      for (OrvSplitter* splitter : window()->findChildren<OrvSplitter*>()) splitter->ResetToDefaults();
      // findChildren leaves out the window itself, so a splitter that is the window is reset here.
      if (window() == this) ResetToDefaults();
      break;
    default: break;
  }
}

void OrvSplitter::SetOrientationSwapped(bool swapped) {
  // Other() toggles, so a repeated call with the same value would turn the divider back.
  if (swapped == orientationSwapped_) return;
  orientationSwapped_ = swapped;
  setOrientation(Other(orientation()));
}

void OrvSplitter::SetPanesReversed(bool reversed) {
  if (reversed == panesReversed_) return;
  panesReversed_ = reversed;
  std::vector<QWidget*> panes;
  // Going backwards keeps the remaining indices valid while panes leave the splitter: A, B, C is
  // collected as C, B, A and added in that order.
  for (int i = count() - 1; i >= 0; --i) {
    QWidget* pane = widget(i);
    pane->setParent(nullptr);
    panes.push_back(pane);
  }
  for (QWidget* pane : panes) addWidget(pane);
}

void OrvSplitter::ResetToDefaults() {
  if (orientationSwapped_) {
    orientationSwapped_ = false;
    setOrientation(Other(orientation()));
  }
  SetPanesReversed(false);
}

int32_t OrvSplitter::SaveState(const String& prefix, Message& state) const {
  QList<int> sizes = this->sizes();
  const size_t n = std::min(size_t(sizes.size()), restoredSizes_.size());
  for (size_t b = 0; b < n; ++b) {
    const QWidget* pane = widget(int(b));
    // Only hidden panes without a size are filled in; a visible pane dragged shut keeps its 0.
    if (pane == nullptr || !pane->isHidden() || sizes[qsizetype(b)] > 0) continue;
    int64_t sum = 0;
    for (int s : sizes) sum += s;
    sizes[qsizetype(b)] = restoredSizes_[b];
    bool paid = false;
    // The last pane larger than the filled-in size pays for it: 0, 300, 500 with 200 restored
    // becomes 200, 300, 300.
    for (qsizetype k = sizes.size() - 1; k >= 0 && !paid; --k) {
      if (sizes[k] > sizes[qsizetype(b)] && k != qsizetype(b)) {
        sizes[k] -= sizes[qsizetype(b)];
        paid = true;
      }
    }
    // No pane can pay, so all share the old total: 0, 150, 150 with 200 restored becomes 100, 100,
    // 100.
    if (!paid) {
      for (int& s : sizes) s = int(sum / sizes.size());
    }
  }
  for (int s : sizes) {
    if (state.AppendInt32(prefix, s) != 0) return -1;
  }
  if (orientationSwapped_ && state.AppendBool(Suffixed(prefix, "_uae"), true) != 0) return -1;
  if (panesReversed_ && state.AppendBool(Suffixed(prefix, "_uao"), true) != 0) return -1;
  return 0;
}

int32_t OrvSplitter::RestoreState(const String& prefix, const Message& state, bool keepFirstPaneOpen) {
  bool swapped = false;
  if (state.ReadBool(Suffixed(prefix, "_uae"), swapped) != 0) swapped = false;
  SetOrientationSwapped(swapped);
  bool reversed = false;
  if (state.ReadBool(Suffixed(prefix, "_uao"), reversed) != 0) reversed = false;
  // Reversing re-adds the panes, and setSizes goes by position, so this comes before the sizes.
  SetPanesReversed(reversed);
  std::vector<int32_t> sizes;
  int32_t size = 0;
  while (state.ReadInt32(prefix, uint32_t(sizes.size()), size) == 0) sizes.push_back(size);
  if (sizes.empty()) return 0;
  // setSizes collapses a pane given 0; with 1 it opens at its minimum size at least.
  if (keepFirstPaneOpen && sizes[0] <= 0) sizes[0] = 1;
  setSizes(QList<int>(sizes.begin(), sizes.end()));
  restoredSizes_ = sizes;
  return 0;
}

}  // namespace msgkit
