// VirtualDiskBrowser.cpp — the read-only tree view of a virtual disk and the dialog that remembers its layout.
#include "tapxd/VirtualDiskBrowser.h"

#include "msgkit/system/TimeUtility.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "qtsupport/OrvPopupMenu.h"
#include "tapxd/VirtualDiskModel.h"
#include "util/SettingsStore.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace msgkit {

namespace {

// Shows a virtual disk as a sortable tree and keeps its column layout and window geometry under a
// settings key. Header signals and menu choices make the browser emit LayoutChanged, on which the
// dialog sets a deadline one second ahead and, if none was pending, starts a timer. When the timer
// fires, FlushStateToRegistry saves, or waits again if the deadline has moved on. A nonzero
// flushDeadline_ thus stands for changes not yet saved, which the dialog's destructor writes at
// once.
constexpr uint64_t kLayoutFlushMicros = 1000000;
// The same second in the timer's unit. Keep both equal: a shorter timer would fire before the
// deadline and only start another wait.
constexpr int kLayoutFlushMillis = 1000;

}  // namespace

QuilDiskBrowser::QuilDiskBrowser(int32_t driveIndex, const Message& driveMessage, QWidget* parent)
    : QTreeView(parent),
      model_(new QuilDiskModel(driveIndex, driveMessage, this)),
      proxy_(new QuilDiskSortProxyModel(this)) {
  proxy_->setSourceModel(model_);
  setModel(proxy_);
  // Installed on the application, so eventFilter sees the events of all its objects and must pass
  // on whatever does not concern the header.
  qApp->installEventFilter(this);
  setDragDropMode(QAbstractItemView::DragOnly);
  setDragEnabled(true);
  setSortingEnabled(true);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setAllColumnsShowFocus(true);
  expandAll();
  QHeaderView* head = header();
  head->setSectionResizeMode(0, QHeaderView::Stretch);
  head->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  head->setSectionResizeMode(2, QHeaderView::ResizeToContents);
  head->setStretchLastSection(false);
  // Connected after the setup above, which therefore reports no changes. Widening the view does
  // report one, since column 0 stretches with it.
  connect(head, &QHeaderView::sectionMoved, this, &QuilDiskBrowser::LayoutChanged);
  connect(head, &QHeaderView::sectionResized, this, &QuilDiskBrowser::LayoutChanged);
  connect(head, &QHeaderView::sectionClicked, this, &QuilDiskBrowser::LayoutChanged);
}

QuilDiskBrowser::~QuilDiskBrowser() {
  // The application object may already be gone when the widget is destroyed.
  if (qApp != nullptr) qApp->removeEventFilter(this);
}

QSize QuilDiskBrowser::sizeHint() const {
  const QSize base = QTreeView::sizeHint();
  return QSize(std::max(base.width(), fontMetrics().averageCharWidth() * 80), base.height());
}

bool QuilDiskBrowser::eventFilter(QObject* watched, QEvent* event) {
  QHeaderView* head = header();
  if (event->type() == QEvent::ContextMenu && (watched == head || watched == head->viewport())) {
    const auto* menuEvent = static_cast<QContextMenuEvent*>(event);
    (void)OpenHeaderMenu(head->logicalIndexAt(menuEvent->pos()));
    return true;
  }
  return QTreeView::eventFilter(watched, event);
}

QMenu* QuilDiskBrowser::OpenHeaderMenu(int section) {
  const bool lengthsShown = !isColumnHidden(1);
  const bool channelsShown = !isColumnHidden(2);
  bool reordered = false;
  // Any column away from its own number counts: in the order 0, 2, 1 column 1 sits at position 2.
  for (int i = 0; i < model_->columnCount(); ++i) reordered = reordered || header()->visualIndex(i) != i;
  auto* menu = new OrvPopupMenu(true, this, SLOT(DisplayMenuItemChosen(int, int, int)), this);
  // The ids 1 and 2 are the column numbers themselves, which DisplayMenuItemChosen toggles
  // directly; the other ids start at 6000 to stay clear of them.
  menu->AddItem(tr("Show File Lengths"), 1, true, lengthsShown);
  menu->AddItem(tr("Show Channel Counts"), 2, true, channelsShown);
  menu->addSeparator();
  menu->AddItem(tr("Show All Extra Columns"), kShowAllExtraColumnsId, !lengthsShown || !channelsShown);
  menu->AddItem(tr("Hide All Extra Columns"), kHideAllExtraColumnsId, lengthsShown || channelsShown);
  menu->addSeparator();
  menu->AddItem(tr("Reset Column Ordering"), kResetColumnOrderingId, reordered);
  menu->Go(0, 0, section);
  return menu;
}

void QuilDiskBrowser::DisplayMenuItemChosen(int, int, int id) {
  switch (id) {
    case kShowAllExtraColumnsId:
    case kHideAllExtraColumnsId:
      setColumnHidden(1, id == kHideAllExtraColumnsId);
      setColumnHidden(2, id == kHideAllExtraColumnsId);
      break;
    case kResetColumnOrderingId:
      // Ascending, so positions below i are already right and stay so: 2, 0, 1 becomes 0, 2, 1 and
      // then 0, 1, 2.
      for (int i = 0; i < model_->columnCount(); ++i) header()->moveSection(header()->visualIndex(i), i);
      break;
    default:
      // Column 0 holds the names: it stays.
      if (id > 0 && id < model_->columnCount()) setColumnHidden(id, !isColumnHidden(id));
      break;
  }
  Q_EMIT LayoutChanged();
}

int32_t QuilDiskBrowser::SaveState(Message& message) const {
  const QHeaderView* head = header();
  if (head->sortIndicatorSection() >= 0 && message.AppendInt32("quil_sc", head->sortIndicatorSection()) != 0) {
    return -1;
  }
  if (message.AppendInt32("quil_so", head->sortIndicatorOrder() == Qt::DescendingOrder ? 1 : 0) != 0) return -1;
  const int columns = model_->columnCount();
  for (int i = 0; i < columns; ++i) {
    // The value's index in the field is the column number and the value its position; RestoreState
    // relies on this.
    if (message.AppendInt32("quil_cp", head->visualIndex(i)) != 0) return -1;
  }
  for (int i = 0; i < columns; ++i) {
    if (message.AppendBool("quil_colhid", isColumnHidden(i)) != 0) return -1;
  }
  return 0;
}

int32_t QuilDiskBrowser::RestoreState(const Message& message) {
  QHeaderView* head = header();
  const int columns = model_->columnCount();
  // Moved to the front by descending saved position, each column ends at its own.
  std::vector<std::pair<int32_t, int>> positions;
  int32_t position = 0;
  for (int i = 0; i < columns && message.ReadInt32("quil_cp", uint32_t(i), position) == 0; ++i) {
    positions.emplace_back(position, i);
  }
  // With saved positions 0, 2, 1, column 1 moves to the front first, then column 2, then column 0,
  // which gives the order 0, 2, 1.
  std::stable_sort(positions.begin(), positions.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (const auto& [saved, column] : positions) head->moveSection(head->visualIndex(column), 0);
  int32_t sortColumn = 0;
  int32_t sortOrder = 0;
  if (message.ReadInt32("quil_sc", sortColumn) != 0) sortColumn = 0;
  if (message.ReadInt32("quil_so", sortOrder) != 0) sortOrder = 0;
  // A saved column number that this model does not have is ignored.
  if (sortColumn >= 0 && sortColumn < columns) {
    sortByColumn(sortColumn, sortOrder == 1 ? Qt::DescendingOrder : Qt::AscendingOrder);
  }
  // Starts at 1, so the names stay visible whatever was saved. A missing value means shown.
  for (int i = 1; i < columns; ++i) {
    bool hidden = false;
    if (message.ReadBool("quil_colhid", uint32_t(i), hidden) != 0) hidden = false;
    setColumnHidden(i, hidden);
  }
  return 0;
}

QuilDiskBrowserDialog::QuilDiskBrowserDialog(const String& settingsKey, int32_t driveIndex,
                                             const Message& driveMessage, QWidget* parent)
    : QDialog(parent, Qt::Dialog),
      settingsKey_(settingsKey),
      browser_(new QuilDiskBrowser(driveIndex, driveMessage, this)),
      clock_([] { return CurrentRunTimeMicros(); }) {
  QVBoxLayout* layout = NewVBoxLayout(this, 1, -1);
  layout->addWidget(browser_);
  // Connected before the restore below, whose header changes may therefore start the timer;
  // clearing the deadline at the end makes that timer do nothing.
  connect(browser_, &QuilDiskBrowser::LayoutChanged, this, &QuilDiskBrowserDialog::LayoutChanged);
  Message saved;
  if (LoadMessageFromRegistry(settingsKey_.Cstr(), saved) != 0 || browser_->RestoreState(saved) != 0 ||
      RestoreGeometryFromMessage(this, saved, nullptr, true) != 0) {
    resize(sizeHint().width(), 400);
  }
  // Placing the dialog is not a change of the operator's.
  flushDeadline_ = 0;
}

QuilDiskBrowserDialog::~QuilDiskBrowserDialog() {
  // The browser is a child widget, deleted only after this body, so its state can still be read.
  if (flushDeadline_ != 0) SaveNow();
}

void QuilDiskBrowserDialog::LayoutChanged() {
  // At most one timer runs for a pending deadline; further changes only move the deadline. After
  // changes at 0 and 0.6 seconds the timer at 1.0 finds the deadline at 1.6 and waits until about
  // 2.0.
  if (flushDeadline_ == 0) QTimer::singleShot(kLayoutFlushMillis, this, &QuilDiskBrowserDialog::FlushStateToRegistry);
  flushDeadline_ = clock_() + kLayoutFlushMicros;
}

void QuilDiskBrowserDialog::FlushStateToRegistry() {
  if (flushDeadline_ == 0) return;
  if (clock_() < flushDeadline_) {
    // A later change pushed the save back.
    flushDeadline_ = 0;
    // Starts a new timer only because the deadline was just set to zero; otherwise nothing would
    // fire again.
    LayoutChanged();
    return;
  }
  SaveNow();
}

void QuilDiskBrowserDialog::SaveNow() {
  flushDeadline_ = 0;
  Message state;
  // Written only when both parts were gathered, so a partial state never replaces the stored one.
  if (browser_->SaveState(state) == 0 && SaveGeometryToMessage(this, state) == 0) {
    (void)SaveMessageToRegistry(settingsKey_.Cstr(), state);
  }
}

void QuilDiskBrowserDialog::moveEvent(QMoveEvent* event) {
  QDialog::moveEvent(event);
  LayoutChanged();
}

void QuilDiskBrowserDialog::paintEvent(QPaintEvent* event) {
  QDialog::paintEvent(event);
  AfterDialogPaintHook(this);
}

}  // namespace msgkit
