// OrvFileDialog.cpp — per-name memory, hot folder buttons, recent choices and the overwrite check.
#include "qtsupport/OrvFileDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QSplitter>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>

#include <algorithm>
#include <set>

#include "msgkit/system/TimeUtility.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "qtsupport/OrvMessageBox.h"
#include "qtsupport/OrvPopupMenu.h"
#include "util/SettingsStore.h"

namespace msgkit {

namespace {

// A pair: every path kept in recent_, hotFolders_ and the settings is a byte string, and
// DecodePath turns it back for the toolkit.
std::string EncodePath(const QString& path) { return QFile::encodeName(path).toStdString(); }
QString DecodePath(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

// A path without a slash comes back whole, and one that ends in a slash gives an empty name:
// "/a/b" gives "b", "/a/b/" gives "".
std::string AfterLastSlash(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Gives folders one spelling, so that they can be compared as plain strings: "/a" becomes "/a/",
// while "/" stays as it is. Empty stays empty, because an empty folder marks an unassigned button.
std::string WithTrailingSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

QString Quoted(const QString& text) { return QLatin1Char('"') + text + QLatin1Char('"'); }

// The indices here must keep the order of kKinds in DefaultHotFolder, which supplies the folder
// that goes with each label.
QString DefaultHotLabel(int32_t index) {
  switch (index) {
    case 0: return QCoreApplication::translate("OrvFileDialog", "Home");
    case 1: return QCoreApplication::translate("OrvFileDialog", "Desktop");
    case 2: {
      const QStringList args = QCoreApplication::arguments();
      if (args.isEmpty()) return QCoreApplication::translate("OrvFileDialog", "Program");
      const QString& arg0 = args.first();
      // Without a slash lastIndexOf gives -1, so mid(0) keeps the whole argument; "/opt/bin/prog"
      // gives "prog".
      return arg0.mid(arg0.lastIndexOf(QLatin1Char('/')) + 1);
    }
    case 3: return QCoreApplication::translate("OrvFileDialog", "Root");
    default: return QCoreApplication::translate("OrvFileDialog", "Unassigned");
  }
}

/// The default folder of a button in the dialog's own form, or empty.
std::string DefaultHotFolder(int32_t index) {
  // Entry i belongs to label i of DefaultHotLabel. Buttons from index 4 on have no default folder,
  // and the empty result makes ResetHotButton show them as unassigned.
  static constexpr uint32_t kKinds[] = {kFolderHome, kFolderDesktop, kFolderExecutable, kFolderHomeDrive};
  if (index < 0 || index >= 4) return {};
  String folder;
  if (LookupStandardFolder(kKinds[index], folder) != 0) return {};
  // Goes through an absolute path and the trailing slash because the result is compared as a
  // string with hotFolders_, which SetHotButton stores with the same slash.
  return WithTrailingSlash(EncodePath(QDir(QString::fromUtf8(folder.Cstr())).absolutePath()));
}

// The pixmaps are drawn on the first call and then shared by all rows. That first call must come
// after the application object exists, since QPixmap needs it.
const QIcon& RemoveIcon() {
  static const QIcon icon = [] {
    auto draw = [](const QColor& colour) {
      QPixmap pixmap(12, 9);
      pixmap.fill(Qt::transparent);
      QPainter painter(&pixmap);
      for (int row = 0; row < 5; ++row) {
        // Each row is two pixels wider than the one above and centred in the 12: row 0 is 2 wide
        // at x 5, row 4 is 10 wide at x 1. Together they form a triangle above the bar drawn at y
        // 7.
        const int width = 2 * (row + 1);
        painter.fillRect((12 - width) / 2, row, width, 1, colour);
      }
      painter.fillRect(1, 7, 10, 2, colour);
      return pixmap;
    };
    QIcon made;
    made.addPixmap(draw(QColor(0x70, 0x70, 0x70)), QIcon::Normal);
    // The pale version is used while the row is selected, where the grey one would be hard to see
    // on the highlight.
    made.addPixmap(draw(QColor(0xFF, 0xFF, 0x90)), QIcon::Selected);
    return made;
  }();
  return icon;
}

// Widens the dialog's list of places to its longest entry (the home folder's name, a mount),
// which the dialog's own first layout cuts off behind a scroll bar. Up to half the width.
void FitPlacesToTheirNames(QFileDialog* dialog) {
  // These are the object names inside the toolkit's own form. If either is absent, or the list is
  // not the splitter's first pane, the layout is left alone.
  auto* places = dialog->findChild<QListView*>(QStringLiteral("sidebar"));
  auto* splitter = dialog->findChild<QSplitter*>(QStringLiteral("splitter"));
  if (places == nullptr || splitter == nullptr || splitter->count() < 2 || splitter->widget(0) != places) return;
  // The scroll bar's width is counted even when none is shown, so the longest name still fits
  // beside one.
  const int needed = places->sizeHintForColumn(0) + 2 * places->frameWidth() +
                     places->verticalScrollBar()->sizeHint().width();
  QList<int> sizes = splitter->sizes();
  int total = 0;
  for (int size : sizes) total += size;
  if (total <= 0 || sizes[0] >= needed) return;
  // The second pane gives up exactly what the list gains, so the total stays the same. With a
  // total of 600, a need of 350 and a list of 120, the list grows to 300 and the neighbour loses
  // 180.
  const int grown = std::min(needed, total / 2);
  sizes[1] -= grown - sizes[0];
  sizes[0] = grown;
  splitter->setSizes(sizes);
}

// The detail view starts "Date Modified" narrower than a date and elides it in the middle
// ("20 Dec…:42:00"): widen the column to its widest text (never narrower than it is).
void FitDatesToTheirColumn(QFileDialog* dialog) {
  constexpr int kDateColumn = 3;
  auto* details = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
  if (details == nullptr || details->model() == nullptr || details->model()->columnCount() <= kDateColumn) return;
  QHeaderView* header = details->header();
  const QAbstractItemView* view = details;  // the tree view keeps its column hint protected
  // Takes the wider of the cell texts and the header's own title, so neither is elided.
  const int needed = std::max(view->sizeHintForColumn(kDateColumn), header->sectionSizeHint(kDateColumn));
  if (header->sectionSize(kDateColumn) < needed) header->resizeSection(kDateColumn, needed);
}

}  // namespace

// --- hot button and recent row ---

OrvFileDialogHotButton::OrvFileDialogHotButton(QWidget* parent) : QPushButton(parent) { setCheckable(true); }

// A right press stops here and never reaches QPushButton, so it neither presses nor toggles the
// button; OrvFileDialog opens the assignment menu on the signal instead. Other buttons take the
// normal path to clicked().
void OrvFileDialogHotButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    event->accept();
    Q_EMIT RightButtonClicked();
    return;
  }
  QPushButton::mousePressEvent(event);
}

RecentFileTreeWidgetItem::RecentFileTreeWidgetItem(QTreeWidget* tree, int32_t position,
                                                   const std::vector<std::string>& files)
    : QTreeWidgetItem(tree) {
  // Position 0 shows Ctrl+1, position 1 Ctrl+2 and so on. This must agree with eventFilter, which
  // turns the digit back into a row by subtracting Key_1.
  setText(0, QKeySequence(Qt::CTRL | static_cast<Qt::Key>(Qt::Key_1 + position)).toString(QKeySequence::NativeText));
  QStringList names;
  // Walks the entry from its end, so the sorted paths "/a/x" and "/a/y" are shown as "y, x".
  for (auto it = files.rbegin(); it != files.rend(); ++it) names.append(DecodePath(AfterLastSlash(*it)));
  setText(1, names.join(QStringLiteral(", ")));
  setIcon(2, RemoveIcon());
}

// --- construction ---

OrvFileDialog::OrvFileDialog(const String& name, const QString& filter, int fileMode, QWidget* parent)
    : QFileDialog(parent), settingsKey_(String("dir_") + name) {
  // A null filter adds nothing, which leaves the "Any File" entry that SetUp appends as the only
  // one.
  QStringList filters;
  if (!filter.isNull()) filters.append(filter);
  SetUp(filters, fileMode);
}

OrvFileDialog::OrvFileDialog(const String& name, const QStringList& filters, int fileMode, QWidget* parent)
    : QFileDialog(parent), settingsKey_(String("dir_") + name) {
  SetUp(filters, fileMode);
}

// Once this destructor has run, a hide done by the base class no longer reaches our hideEvent, so
// the filter is removed here too. Removing one that is not installed does no harm.
OrvFileDialog::~OrvFileDialog() { qApp->removeEventFilter(this); }

// Shared by both constructors. The order matters: the non-native form must exist before its child
// widgets are searched for, and the panel's widgets must exist before RereadDir fills them.
void OrvFileDialog::SetUp(const QStringList& givenFilters, int fileMode) {
  QStringList filters = givenFilters;
  filters.append(tr("Any File") + QStringLiteral(" (*)"));
  // The toolkit's own widgets exist only in its non-native form.
  setOption(QFileDialog::DontUseNativeDialog, true);
  // eventFilter takes the time for its repeated-digit test from this function and not from the
  // system directly.
  clock_ = [] { return CurrentRunTimeMicros(); };

  // Only the first editable combo box is connected; the loop ends there. Several of these signals
  // can fire for one user action, which is harmless because CheckForDirectoryChangeAsync folds
  // them into one check.
  for (QComboBox* box : findChildren<QComboBox*>()) {
    if (!box->isEditable()) continue;
    if (QLineEdit* edit = box->lineEdit()) {
      connect(edit, &QLineEdit::returnPressed, this, &OrvFileDialog::CheckForDirectoryChangeAsync);
      connect(edit, &QLineEdit::textChanged, this, &OrvFileDialog::CheckForDirectoryChangeAsync);
    }
    connect(box, &QComboBox::currentIndexChanged, this, &OrvFileDialog::CheckForDirectoryChangeAsync);
    break;
  }
  // textEdited fires for typing but not for text set by the program, so selectFile calls do not
  // come back through this connection.
  for (QLineEdit* edit : findChildren<QLineEdit*>())
    connect(edit, &QLineEdit::textEdited, this, &OrvFileDialog::CheckForDirectoryChangeAsync);
  connect(this, &QFileDialog::directoryEntered, this, &OrvFileDialog::CheckForDirectoryChangeAsync);

  setViewMode(QFileDialog::Detail);
  // Only mode 0 saves. An unknown mode also ends up with AnyFile in the switch below, but as an
  // open dialog and so without the overwrite check.
  saveMode_ = fileMode == 0;
  if (saveMode_) setAcceptMode(QFileDialog::AcceptSave);
  // CheckForOverwrite asks the question itself; without this option the user would be asked twice.
  setOption(QFileDialog::DontConfirmOverwrite, true);
  setNameFilters(filters);
  switch (fileMode) {
    case 1: setFileMode(QFileDialog::ExistingFile); break;
    case 2: setFileMode(QFileDialog::Directory); break;
    case 3: setFileMode(QFileDialog::ExistingFiles); break;
    case 4:
      setFileMode(QFileDialog::Directory);
      setOption(QFileDialog::ShowDirsOnly, true);
      break;
    default: setFileMode(QFileDialog::AnyFile); break;
  }

  // The toolkit's filesSelected is only a proposal. CheckForOverwrite decides whether it becomes
  // our own FilesSelected, which is the signal that reports a final choice.
  connect(this, &QFileDialog::filesSelected, this, &OrvFileDialog::CheckForOverwrite);
  connect(this, &OrvFileDialog::SelectedFilesChanged, this, &OrvFileDialog::HandleSelectedFilesChanged);
  connect(this, &OrvFileDialog::CurrentDirectoryChanged, this, &OrvFileDialog::UpdateHotButtons);
  connect(this, &QDialog::accepted, this, &OrvFileDialog::AcceptedAux);
  // Dates arrive as the toolkit reads a folder, after the view was laid out.
  if (auto* files = findChild<QFileSystemModel*>()) {
    connect(files, &QFileSystemModel::directoryLoaded, this, [this] { FitDatesToTheirColumn(this); });
  }

  panel_ = new QWidget(this);
  panel_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  QVBoxLayout* panelLayout = NewVBoxLayout(panel_, 0, 5);
  auto* row = new QWidget(panel_);
  QHBoxLayout* rowLayout = NewHBoxLayout(row, 0, 5);
  for (int32_t i = 0; i < kNumHotButtons; ++i) {
    hotButtons_[i] = new OrvFileDialogHotButton(row);
    rowLayout->addWidget(hotButtons_[i]);
    connect(hotButtons_[i], &QPushButton::clicked, this, &OrvFileDialog::HotButtonToggled);
    connect(hotButtons_[i], &OrvFileDialogHotButton::RightButtonClicked, this, &OrvFileDialog::HotButtonRightClicked);
  }
  panelLayout->addWidget(row);

  recentList_ = new QTreeWidget(panel_);
  recentList_->setUniformRowHeights(true);
  recentList_->setSortingEnabled(false);
  recentList_->setRootIsDecorated(false);
  recentList_->setColumnCount(3);
  recentList_->setHeaderLabels({tr("Hotkey"), tr("Recent Files"), QString()});
  recentList_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  QHeaderView* header = recentList_->header();
  header->setSectionsMovable(false);
  header->setSectionsClickable(false);
  header->setStretchLastSection(false);
  header->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  header->setSectionResizeMode(1, QHeaderView::Stretch);
  header->setSectionResizeMode(2, QHeaderView::ResizeToContents);
  {
    // A temporary row is added just to measure its height, and deleted before the list is used.
    // When the view reports no height yet, the font height plus 4 stands in.
    auto* probe = new RecentFileTreeWidgetItem(recentList_, 0, {"x"});
    const int rowHeight = recentList_->visualItemRect(probe).height() > 0
                              ? recentList_->visualItemRect(probe).height()
                              : recentList_->fontMetrics().height() + 4;
    delete probe;
    // Reserves room for a full list from the start, so the dialog does not change height as
    // entries come and go. Each row counts one pixel extra: a 17 pixel row takes 18.
    recentList_->setFixedHeight(header->sizeHint().height() + kMaxRecentEntries * (rowHeight + 1));
  }
  panelLayout->addWidget(recentList_);
  connect(recentList_, &QTreeWidget::itemSelectionChanged, this, &OrvFileDialog::RecentFileSelectionChanged);
  connect(recentList_, &QTreeWidget::itemClicked, this, &OrvFileDialog::ItemClicked);
  connect(recentList_, &QTreeWidget::itemDoubleClicked, this, &OrvFileDialog::RecentFileActivated);

  AddFileDialogExtraWidget(this, panel_, Qt::Alignment());

  Message record;
  if (LoadMessageFromRegistry(settingsKey_.Cstr(), record) == 0)
    (void)RestoreGeometryFromMessage(this, record, nullptr, true);
  resize(sizeHint());
  // Must come last: it fills recentList_ and the hot buttons, and then points the dialog at the
  // remembered folder and files.
  RereadDir();
}

QSize OrvFileDialog::sizeHint() const {
  // The base hint knows nothing of the panel's needs, so its height is added, plus 200 pixels of
  // width. The null test covers a call made before SetUp has created the panel.
  const QSize base = QFileDialog::sizeHint();
  return {base.width() + 200, base.height() + (panel_ != nullptr ? panel_->sizeHint().height() : 0)};
}

// An index out of range gives null here, and an empty folder in HotButtonFolder, which is also
// what an unassigned button gives.
OrvFileDialogHotButton* OrvFileDialog::HotButton(int32_t index) const {
  return index >= 0 && index < kNumHotButtons ? hotButtons_[index] : nullptr;
}

std::string OrvFileDialog::HotButtonFolder(int32_t index) const {
  return index >= 0 && index < kNumHotButtons ? hotFolders_[index] : std::string();
}

void OrvFileDialog::SelectFile(const QString& name) {
  selectFile(name);
  UpdateHotButtons();
}

// --- events ---

void OrvFileDialog::paintEvent(QPaintEvent* event) {
  QFileDialog::paintEvent(event);
  AfterDialogPaintHook(this);
}

void OrvFileDialog::showEvent(QShowEvent* event) {
  QFileDialog::showEvent(event);
  // Both fits need real pane and column widths, so they follow the base class's show handling.
  FitPlacesToTheirNames(this);
  FitDatesToTheirColumn(this);
  const bool folderMode = fileMode() == QFileDialog::Directory;
  recentList_->setVisible(!folderMode);
  // The filter sits on the application, so it sees keys whichever child has the focus. It is
  // installed only between show and hide; hideEvent is the counterpart.
  qApp->installEventFilter(this);
  // Checked at once and not through the timer, so the hot buttons and the recent list already
  // match the folder when the dialog appears.
  CheckForDirectoryChange();
}

void OrvFileDialog::hideEvent(QHideEvent* event) {
  qApp->removeEventFilter(this);
  // The name field's completion list is a window of its own: after a name typed with it
  // open was accepted, it stayed on screen over the window below and took its next click.
  for (QCompleter* completer : findChildren<QCompleter*>()) {
    if (completer->popup() != nullptr) completer->popup()->hide();
  }
  QFileDialog::hideEvent(event);
}

void OrvFileDialog::reject() {
  // Cancelled comes only from here. ChooseFinal closes with done(0), which does not call reject(),
  // so a choice is not reported as a cancel as well.
  QFileDialog::reject();
  Q_EMIT Cancelled();
}

void OrvFileDialog::accept() {
  // The toolkit reports the files (filesSelected) before accepted(); one check per acceptance.
  filesReportedDuringAccept_ = false;
  keepOpenAfterAccept_ = false;
  inAccept_ = true;
  // filesSelected and accepted fire inside this call, so CheckForOverwrite and AcceptedAux run
  // before it returns and leave their findings in the flags. For a save over an existing file the
  // question opens, the toolkit then hides the dialog, and the next step shows it again.
  QFileDialog::accept();
  inAccept_ = false;
  // The toolkit hides the dialog after reporting; a pending question keeps it open.
  if (keepOpenAfterAccept_) (void)ShowAndRaiseWindow(this);
  keepOpenAfterAccept_ = false;
}

bool OrvFileDialog::eventFilter(QObject* watched, QEvent* event) {
  // The application's key presses for other windows come through here too; isActiveWindow leaves
  // those untouched.
  if (event->type() == QEvent::KeyPress && isActiveWindow()) {
    auto* key = static_cast<QKeyEvent*>(event);
    const int code = key->key();
    // Ctrl+1 to Ctrl+6 map to rows 0 to 5. The key is consumed even when that row does not exist,
    // so it has no other effect in the dialog.
    if ((key->modifiers() & Qt::ControlModifier) != 0 && code >= Qt::Key_1 && code <= Qt::Key_6) {
      QTreeWidgetItem* item = recentList_->topLevelItem(code - Qt::Key_1);
      if (item != nullptr) {
        recentList_->clearSelection();
        item->setSelected(true);
        // NoUpdate moves only the current item; the selection was already set by the two calls
        // before it.
        recentList_->setCurrentItem(item, 1, QItemSelectionModel::NoUpdate);
        recentList_->setFocus();
        const uint64_t now = clock_();
        // The first press selects the row, and a second press of the same digit within
        // kRepeatKeyMicros chooses it. Comparing items means that Ctrl+1 followed by Ctrl+2 is not
        // a repeat.
        const bool repeated = item->isSelected() && item == lastDigitKeyItem_ && now - lastDigitKeyTime_ <= kRepeatKeyMicros;
        lastDigitKeyTime_ = now;
        lastDigitKeyItem_ = item;
        // EntryFiles returns a copy, which matters because a choice rebuilds the list and deletes
        // the items. Nothing after this call may use item.
        if (repeated) CheckForOverwrite(EntryFiles(recentList_->indexOfTopLevelItem(item)));
      }
      return true;
    }
    if (code == Qt::Key_Return || code == Qt::Key_Enter) {
      int32_t lowest = -1;
      // Despite its name, the variable ends as the largest row number, the selected row furthest
      // down: rows 1 and 3 give 3. It stays at -1 when nothing is selected, and Enter then goes on
      // to the toolkit as usual.
      for (QTreeWidgetItem* item : recentList_->selectedItems())
        lowest = std::max(lowest, static_cast<int32_t>(recentList_->indexOfTopLevelItem(item)));
      if (lowest >= 0) {
        CheckForOverwrite(EntryFiles(lowest));
        return true;
      }
    }
  }
  return QFileDialog::eventFilter(watched, event);
}

// --- deferred directory check ---

void OrvFileDialog::CheckForDirectoryChangeAsync() {
  // Any number of calls before the timer fires lead to one check. The zero delay puts it after the
  // current event, when the toolkit has finished changing its folder and file name.
  if (checkScheduled_) return;
  checkScheduled_ = true;
  QTimer::singleShot(0, this, &OrvFileDialog::CheckForDirectoryChange);
}

void OrvFileDialog::CheckForDirectoryChange() {
  // Cleared first, so a signal raised by this very check can schedule another one.
  checkScheduled_ = false;
  const QDir folder = directory();
  if (folder.absolutePath() != currentDir_.absolutePath()) {
    // Stored before the signal because UpdateHotButtons, connected to it, reads currentDir_. The
    // same holds for lastSelection_ and HandleSelectedFilesChanged below.
    currentDir_ = folder;
    Q_EMIT CurrentDirectoryChanged(currentDir_);
  }
  const QStringList files = selectedFiles();
  if (files != lastSelection_) {
    lastSelection_ = files;
    Q_EMIT SelectedFilesChanged();
  }
  // Also runs when nothing has changed, so the highlight is brought back in line with the files. A
  // second run straight after the signal gives the same result.
  HandleSelectedFilesChanged();
}

// --- selection and the recent list ---

QStringList OrvFileDialog::EntryFiles(int32_t row) const {
  QStringList files;
  // A row of -1, which the tree gives for an unknown item, yields an empty list.
  if (row < 0 || row >= static_cast<int32_t>(recent_.size())) return files;
  for (const std::string& path : recent_[static_cast<size_t>(row)]) files.append(DecodePath(path));
  return files;
}

void OrvFileDialog::HandleSelectedFilesChanged() {
  // The two counters keep the dialog and the recent list from driving each other in a loop. This
  // one is raised while the list sets the dialog's files; treeUpdateCount_, raised below, makes
  // RecentFileSelectionChanged ignore the highlight changes made here.
  if (selectionUpdateCount_ != 0) return;
  ++treeUpdateCount_;
  std::vector<std::string> wanted;
  for (const QString& file : lastSelection_) wanted.push_back(file.toUtf8().toStdString());
  // Stored entries are sorted, so the selection must be too before whole entries are compared. The
  // order in which the user picked the files then makes no difference.
  std::sort(wanted.begin(), wanted.end());
  recentList_->clearSelection();
  // Counts down from the newest entry. The test before the decrement keeps the unsigned index from
  // wrapping: size 3 visits 2, 1, 0, and an empty list visits nothing.
  for (size_t i = recent_.size(); i-- > 0;) {
    if (recent_[i] == wanted) {
      if (QTreeWidgetItem* item = recentList_->topLevelItem(static_cast<int>(i))) item->setSelected(true);
      break;
    }
  }
  --treeUpdateCount_;
}

void OrvFileDialog::RecentFileSelectionChanged() {
  if (treeUpdateCount_ != 0) return;
  // The set sorts the paths and drops duplicates when several selected rows share a file.
  std::set<std::string> gathered;
  for (int row = recentList_->topLevelItemCount(); row-- > 0;) {
    if (!recentList_->topLevelItem(row)->isSelected() || row >= static_cast<int>(recent_.size())) continue;
    for (const std::string& path : recent_[static_cast<size_t>(row)]) gathered.insert(path);
  }
  ++selectionUpdateCount_;
  // Clears the name field first, so it stays empty when no row is selected or the folder no longer
  // exists.
  selectFile(QString());
  if (!gathered.empty()) {
    const std::string& first = *gathered.begin();
    const size_t slash = first.rfind('/');
    const QString folder = DecodePath(slash == std::string::npos ? std::string() : first.substr(0, slash));
    QStringList names;
    for (const std::string& path : gathered) {
      const QString name = DecodePath(AfterLastSlash(path));
      // Several names are quoted and joined by spaces, the form the toolkit's name field takes:
      // "/a/x" and "/a/y" become "x" "y". A single name goes in bare.
      names.append(gathered.size() > 1 ? Quoted(name) : name);
    }
    if (QDir(folder).exists()) {
      // The folder must be set first, since the names passed to selectFile carry no path of their
      // own.
      setDirectory(folder);
      selectFile(names.join(QLatin1Char(' ')));
    }
  }
  --selectionUpdateCount_;
  UpdateHotButtons();
}

void OrvFileDialog::ItemClicked(QTreeWidgetItem* item, int column) {
  // Column 2 holds the remove icon; clicks elsewhere only select.
  if (column != 2) return;
  const int row = recentList_->indexOfTopLevelItem(item);
  if (row < 0 || row >= static_cast<int>(recent_.size())) return;
  recent_.erase(recent_.begin() + row);
  if (item == lastDigitKeyItem_) lastDigitKeyItem_ = nullptr;
  // Rebuilding renumbers the hotkeys: with three entries, removing the second turns the third from
  // Ctrl+3 into Ctrl+2. It also deletes item, so the row is read and the pointer compared
  // beforehand.
  RebuildRecentList();
  SaveRecent();
}

void OrvFileDialog::RecentFileActivated(QTreeWidgetItem* item, int column) {
  // A double click on the remove icon must not also choose the file.
  if (column == 2) return;
  CheckForOverwrite(EntryFiles(recentList_->indexOfTopLevelItem(item)));
}

void OrvFileDialog::RebuildRecentList() {
  ++treeUpdateCount_;
  // clear() deletes the items, and the remembered pointer would otherwise dangle or match a new
  // item at the same address.
  lastDigitKeyItem_ = nullptr;
  recentList_->clear();
  for (size_t i = 0; i < recent_.size(); ++i)
    new RecentFileTreeWidgetItem(recentList_, static_cast<int32_t>(i), recent_[i]);
  --treeUpdateCount_;
}

// --- choosing ---

void OrvFileDialog::AcceptedAux() {
  // Covers a save whose accepted() arrives without a filesSelected before it. When the files were
  // already reported, the check has been made and is not repeated. Open modes need nothing here.
  if (saveMode_ && !filesReportedDuringAccept_) CheckForOverwrite(selectedFiles());
  filesReportedDuringAccept_ = false;
}

void OrvFileDialog::ChooseFinal(const QStringList& files) {
  // Saved before the signal and before the dialog closes, so the geometry is that of the open
  // window. The result code 0 equals QDialog::Rejected; callers must therefore tell a choice by
  // FilesSelected, not by the value of exec().
  SaveSettingsToRegistry(files);
  Q_EMIT FilesSelected(files);
  done(0);
}

void OrvFileDialog::CheckForOverwrite(const QStringList& files) {
  // Tells AcceptedAux that this acceptance has been dealt with. Calls from the recent list come
  // outside accept() and leave the flag alone.
  if (inAccept_) filesReportedDuringAccept_ = true;
  if (!saveMode_) {
    ChooseFinal(files);
    return;
  }
  QString existing;
  QString notWritable;
  int32_t numExisting = 0;
  for (const QString& file : files) {
    const QFileInfo info(file);
    // Files that do not exist yet need no question. Each one that does exist is listed on its own
    // line, and is listed a second time if it can't be written.
    if (!info.exists()) continue;
    ++numExisting;
    existing += QLatin1Char('\n') + file;
    if (!info.isWritable()) notWritable += QLatin1Char('\n') + file;
  }
  if (numExisting == 0) {
    ChooseFinal(files);
    return;
  }
  (void)ShowAndRaiseWindow(this);
  // The toolkit hides the dialog when its accept() finishes; this makes accept() bring it back
  // under the message box.
  if (inAccept_) keepOpenAfterAccept_ = true;
  // One file that can't be written stops the whole choice: the message is shown, no question
  // follows and the dialog stays open.
  if (!notWritable.isEmpty()) {
    ShowMessageBoxNonModal(tr("Can't write to file"), tr("Unable to write to the following file(s):\n\n%1").arg(notWritable),
                           QMessageBox::Critical, this);
    return;
  }
  // The question does not block, so the files travel with it as its context. The answer then
  // applies to the files that were asked about, even if the selection has changed meanwhile.
  MessageRef context = ObtainMessageFromPool(0);
  if (!context) return;
  for (const QString& file : files) {
    if (context->AppendString("files", String(file.toUtf8().constData())) != 0) return;
  }
  const QString text =
      numExisting == 1
          ? tr("The file\n%1\n\nalready exists.\n\nAre you sure you want to replace it?").arg(existing)
          : tr("The following files already exist:\n%1\n\nAre you sure you want to replace them?").arg(existing);
  auto* box = new OrvMessageBox(true, tr("File Overwrite Check"), text, QMessageBox::Question,
                                QMessageBox::Ok | 0x100, QMessageBox::Cancel | 0x200, 0, this,
                                Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
  connect(box, &OrvMessageBox::OptionChosen, this,
          [this](int result, const MessageRef& answerContext, int, int) { OverwriteCheckResults(result, answerContext); });
  box->Go(0, 0, context);
}

void OrvFileDialog::OverwriteCheckResults(int answer, const MessageRef& context) {
  // Any answer but Ok leaves the dialog open with nothing chosen.
  if (answer != QMessageBox::Ok || !context) return;
  QStringList files;
  String file;
  // Reading stops at the first index that has no string, which is the end of the list.
  for (uint32_t i = 0; context->ReadString("files", i, file) == 0; ++i) files.append(QString::fromUtf8(file.Cstr()));
  ChooseFinal(files);
}

// --- settings ---

void OrvFileDialog::SaveSettingsToRegistry(const QStringList& files) {
  std::vector<std::string> entry;
  const std::string suffix = EncodePath(QString::fromUtf8(defaultSuffix.Cstr()));
  for (const QString& file : files) {
    std::string path = EncodePath(file);
    // With a suffix of ".txt", "/a/b" is stored as "/a/b.txt" and "/a/b.txt" stays as it is. The
    // length test comes first because the subtraction would wrap for a path shorter than the
    // suffix.
    if (path.size() < suffix.size() || path.compare(path.size() - suffix.size(), suffix.size(), suffix) != 0) path += suffix;
    entry.push_back(std::move(path));
  }
  // HandleSelectedFilesChanged and the duplicate test below compare whole entries, and both rely
  // on this order.
  std::sort(entry.begin(), entry.end());
  // A known entry keeps its place, so its hotkey does not change. A new one goes to the end, after
  // the oldest have been dropped from the front to make room.
  if (std::find(recent_.begin(), recent_.end(), entry) == recent_.end()) {
    while (recent_.size() >= static_cast<size_t>(kMaxRecentEntries)) recent_.erase(recent_.begin());
    recent_.push_back(entry);
  }
  RebuildRecentList();
  SaveRecent();
  SaveHot();

  Message record;
  // This record holds the geometry and the last chosen paths, which RereadDir reads back. If it
  // can't be completed it is not written, while the recent list and the buttons have already been
  // saved.
  if (SaveGeometryToMessage(this, record) != 0) return;
  for (const std::string& path : entry) {
    if (record.AppendString("path", String(path.c_str())) != 0) return;
  }
  (void)SaveMessageToRegistry(settingsKey_.Cstr(), record);
}

void OrvFileDialog::SaveRecent() const {
  Message record;
  for (const auto& entry : recent_) {
    if (entry.empty()) continue;
    // Each entry becomes a message of its own, so the files of one choice stay together when they
    // are read back.
    MessageRef sub = ObtainMessageFromPool(0);
    if (!sub) return;
    for (const std::string& path : entry) {
      if (sub->AppendString("recent", String(path.c_str())) != 0) return;
    }
    if (record.AppendMessage("recent", sub) != 0) return;
  }
  (void)SaveMessageToRegistry((settingsKey_ + "_recent").Cstr(), record);
}

void OrvFileDialog::LoadRecent() {
  recent_.clear();
  Message record;
  if (LoadMessageFromRegistry((settingsKey_ + "_recent").Cstr(), record) == 0) {
    MessageRef sub;
    // Reads no more than kMaxRecentEntries entries, whatever the record holds. A failed load
    // leaves the list empty.
    for (uint32_t i = 0; i < static_cast<uint32_t>(kMaxRecentEntries) && record.ReadMessage("recent", i, sub) == 0; ++i) {
      std::vector<std::string> entry;
      String path;
      for (uint32_t j = 0; sub && sub->ReadString("recent", j, path) == 0; ++j) entry.emplace_back(path.Cstr());
      recent_.push_back(std::move(entry));
    }
  }
  RebuildRecentList();
}

// The index is not checked here; callers must pass 0 to kNumHotButtons - 1. Label and folder are
// set together, and an empty folder also greys the text.
void OrvFileDialog::SetHotButton(int32_t index, const QString& label, const std::string& folder) {
  OrvFileDialogHotButton* button = hotButtons_[index];
  button->setText(label);
  if (folder.empty()) {
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, Qt::lightGray);
    button->setPalette(palette);
  } else {
    // An empty palette drops the grey set earlier and lets the button inherit its colours again.
    button->setPalette(QPalette());
  }
  hotFolders_[index] = WithTrailingSlash(folder);
}

void OrvFileDialog::ResetHotButton(int32_t index) {
  const std::string folder = DefaultHotFolder(index);
  if (folder.empty())
    SetHotButton(index, tr("Unassigned"), {});
  else
    SetHotButton(index, DefaultHotLabel(index), folder);
}

void OrvFileDialog::LoadHot() {
  Message record;
  // Clearing after a failed load makes each lookup below fail, so all buttons get their defaults.
  if (LoadMessageFromRegistry((settingsKey_ + "_hot").Cstr(), record) != 0) record.ClearFields();
  for (int32_t i = 0; i < kNumHotButtons; ++i) {
    String label;
    String folder;
    // Label i and folder i belong to the same button. If either is absent, the button is reset as
    // a whole.
    if (record.ReadString("hotlab", static_cast<uint32_t>(i), label) == 0 &&
        record.ReadString("hotloc", static_cast<uint32_t>(i), folder) == 0)
      SetHotButton(i, QString::fromUtf8(label.Cstr()), folder.Cstr());
    else
      ResetHotButton(i);
  }
  UpdateHotButtons();
}

void OrvFileDialog::SaveHot() const {
  Message record;
  for (int32_t i = 0; i < kNumHotButtons; ++i) {
    if (record.AppendString("hotlab", String(hotButtons_[i]->text().toUtf8().constData())) != 0) return;
  }
  // The empty folders of unassigned buttons are written too; leaving one out would shift every
  // later folder onto the wrong button.
  for (int32_t i = 0; i < kNumHotButtons; ++i) {
    if (record.AppendString("hotloc", String(hotFolders_[i].c_str())) != 0) return;
  }
  (void)SaveMessageToRegistry((settingsKey_ + "_hot").Cstr(), record);
}

void OrvFileDialog::RereadDir() {
  LoadRecent();
  LoadHot();
  Message record;
  QString selection;
  bool folderSet = false;
  if (LoadMessageFromRegistry(settingsKey_.Cstr(), record) == 0) {
    String path;
    for (uint32_t i = 0; record.ReadString("path", i, path) == 0; ++i) {
      const std::string text = path.Cstr();
      const QString file = DecodePath(text);
      // The first remembered file that still exists decides the folder. Its name is added to the
      // selection whether it exists or not, so a name typed for saving is kept.
      if (!folderSet && QFileInfo::exists(file)) {
        setDirectory(QFileInfo(file).absolutePath());
        folderSet = true;
      }
      const QString name = DecodePath(AfterLastSlash(text));
      if (selection.isEmpty() && i == 0) {
        selection = name;
      } else {
        // The first name is quoted only once a second one turns up: x alone stays x, and x with y
        // becomes "x" "y".
        if (!selection.startsWith(QLatin1Char('"'))) selection = Quoted(selection);
        selection += QLatin1Char(' ') + Quoted(name);
      }
    }
  }
  if (selection.isEmpty())
    setDirectory(QDir::homePath());
  else
    selectFile(selection);
}

// --- hot buttons ---

int32_t OrvFileDialog::IndexOfHotButton(QObject* button) const {
  for (int32_t i = 0; i < kNumHotButtons; ++i)
    if (hotButtons_[i] == button) return i;
  return -1;
}

void OrvFileDialog::UpdateHotButtons() {
  const bool absolute = currentDir_.isAbsolute();
  // Brought into the form SetHotButton stores, so "/a" in the dialog matches "/a/" on a button.
  // Two buttons with the same folder are both shown as checked.
  const std::string current = WithTrailingSlash(EncodePath(currentDir_.absolutePath()));
  for (int32_t i = 0; i < kNumHotButtons; ++i)
    hotButtons_[i]->setChecked(absolute && !hotFolders_[i].empty() && hotFolders_[i] == current);
}

void OrvFileDialog::HotButtonToggled() {
  const int32_t index = IndexOfHotButton(sender());
  // The click has already toggled the button. Clicking the button of the current folder unchecks
  // it, so nothing is entered and UpdateHotButtons at the end checks it again.
  if (index >= 0 && hotButtons_[index]->isChecked()) {
    const std::string& folder = hotFolders_[index];
    if (!folder.empty()) {
      const QDir dir(DecodePath(folder));
      if (dir.exists() && dir.isReadable()) {
        setDirectory(dir);
        // Updates currentDir_ at once, because UpdateHotButtons below compares against it.
        CheckForDirectoryChange();
      } else {
        ShowMessageBoxNonModal(tr("Unknown Directory"),
                               tr("The Directory\n\n%1\n\ndoes not exist, or is not readable.\n\nTo reassign this button to "
                                  "the current directory,\nright-click on the button.")
                                   .arg(dir.absolutePath()),
                               QMessageBox::Critical, this);
      }
    } else {
      ShowMessageBoxNonModal(tr("Unassigned Button"),
                             tr("This button does not currently have a directory\nassociated with it.\n\nTo assign this "
                                "button to the current directory,\nright-click on the button."),
                             QMessageBox::Information, this);
    }
  }
  // Also takes back the check mark when the folder could not be entered or the button has none.
  UpdateHotButtons();
}

void OrvFileDialog::HotButtonRightClicked() {
  // sender() is only valid while the slot runs, so the index is handed to the menu, which returns
  // it to PopupMenuResult with the chosen id.
  const int32_t index = IndexOfHotButton(sender());
  if (index < 0) return;
  auto* menu = new OrvPopupMenu(true, this, SLOT(PopupMenuResult(int, int, int)), hotButtons_[index]);
  const bool hasFolder = !hotFolders_[index].empty();
  const QString name = GetDirectoryDisplayName(currentDir_, tr("(Unknown Folder)"));
  menu->AddItem((hasFolder ? tr("Reassign Button to ") : tr("Assign Button to ")) + name, 0,
                currentDir_.exists() && currentDir_.isAbsolute());
  menu->addSeparator();
  // Offered only when it would change something. Both sides carry the trailing slash, so the
  // strings compare directly.
  menu->AddItem(tr("Reset Button to %1").arg(DefaultHotLabel(index)), 1, hotFolders_[index] != DefaultHotFolder(index));
  menu->AddItem(tr("Unassign Button"), 2, hasFolder);
  menu->Go(0, index);
}

void OrvFileDialog::PopupMenuResult(int first, int index, int id) {
  (void)first;
  if (id < 0 || index < 0 || index >= kNumHotButtons) return;
  if (id == 0 && currentDir_.exists()) {
    QString label = GetDirectoryDisplayName(currentDir_, QString());
    // Each button gets an equal share of the panel's minimum width, less 16 pixels. A longer label
    // loses one character at a time until it fits together with the ellipsis, and in the extreme
    // only the ellipsis is left.
    const int limit = panel_->minimumSizeHint().width() / kNumHotButtons - 16;
    const QFontMetrics metrics(hotButtons_[index]->font());
    if (metrics.horizontalAdvance(label) > limit) {
      const QString ellipsis = GetSymbolText(11, fontMetrics());
      while (!label.isEmpty() && metrics.horizontalAdvance(label + ellipsis) > limit) label.chop(1);
      label += ellipsis;
    }
    SetHotButton(index, label, currentDir_.absolutePath().toUtf8().toStdString());
  } else if (id == 1) {
    ResetHotButton(index);
  } else {
    SetHotButton(index, tr("Unassigned"), {});
  }
  UpdateHotButtons();
  // Saved at once, so the assignment lasts even if the dialog is then cancelled.
  SaveHot();
}

// --- free functions ---

void AddFileDialogExtraWidget(QFileDialog* dialog, QWidget* widget, Qt::Alignment alignment) {
  // Does nothing when the dialog has no grid layout. Otherwise the widget gets a new last row
  // across all columns, and the layout makes it a child of the dialog.
  auto* grid = qobject_cast<QGridLayout*>(dialog->layout());
  if (grid == nullptr) return;
  // Read before the widget is added: a grid of 4 rows, 0 to 3, gives row 4. Stretch 0 leaves spare
  // height to the rows that ask for it.
  const int row = grid->rowCount();
  grid->addWidget(widget, row, 0, 1, grid->columnCount(), alignment);
  grid->setRowStretch(row, 0);
  grid->setRowMinimumHeight(row, 0);
}

void AddFileDialogSideWidget(QFileDialog* dialog, QWidget* widget, Qt::Alignment alignment) {
  auto* grid = qobject_cast<QGridLayout*>(dialog->layout());
  if (grid == nullptr) return;
  // The same scheme turned sideways: a new last column over all rows. The order of calls matters
  // when both helpers are used, since each spans only the rows or columns present at that moment.
  const int column = grid->columnCount();
  grid->addWidget(widget, 0, column, grid->rowCount(), 1, alignment);
  grid->setColumnStretch(column, 0);
  grid->setColumnMinimumWidth(column, 0);
}

QString GetDirectoryDisplayName(const QDir& folder, const QString& fallback) {
  if (!folder.exists()) return fallback;
  const QString name = folder.dirName();
  // The root folder has no name of its own, so it is shown as "Root"; "/data/music" gives "music".
  return name.isEmpty() || folder.isRoot() ? QStringLiteral("Root") : name;
}

}  // namespace msgkit
