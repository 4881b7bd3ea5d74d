// OrvFileDialog.h — the program's one file dialog: remembers folder, choices and folder buttons per name.
#pragma once

#ifndef Q_MOC_RUN
#include "msgkit/message/Message.h"
#include "msgkit/qtsupport/MessageMetaTypes.h"
#include "msgkit/util/String.h"
#endif

#include <QDir>
#include <QFileDialog>
#include <QPushButton>
#include <QStringList>
#include <QTreeWidgetItem>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QTreeWidget;

namespace msgkit {

/// A checkable folder button that reports a right-button press instead of pressing.
class OrvFileDialogHotButton : public QPushButton {
  Q_OBJECT
 public:
  explicit OrvFileDialogHotButton(QWidget* parent = nullptr);

 Q_SIGNALS:
  void RightButtonClicked();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
};

/// One row of the recent list: hot key, file names (last path first), remove icon.
class RecentFileTreeWidgetItem : public QTreeWidgetItem {
 public:
  RecentFileTreeWidgetItem(QTreeWidget* tree, int32_t position, const std::vector<std::string>& files);
};

/// The non-native file dialog every window uses. A dialog named N keeps its position and
/// last choice under "dir_N", its five most recent choices under "dir_N_recent" and its
/// five folder buttons under "dir_N_hot". Non-modal: callers run RereadDir() before each
/// showing and hear FilesSelected (then the dialog closes) or Cancelled. In save mode
/// (file mode 0) existing files are confirmed with a non-modal question first.
/// File modes: 0 any file (save), 1 one existing file, 2 a folder, 3 several existing
/// files, 4 a folder only.
class OrvFileDialog : public QFileDialog {
  Q_OBJECT
 public:
  static constexpr int32_t kNumHotButtons = 5;
  static constexpr int32_t kMaxRecentEntries = 5;
  /// Longest gap between two equal Ctrl+digit keys that chooses the entry.
  static constexpr uint64_t kRepeatKeyMicros = 250000;

  OrvFileDialog(const String& name, const QString& filter, int fileMode, QWidget* parent = nullptr);
  OrvFileDialog(const String& name, const QStringList& filters, int fileMode, QWidget* parent = nullptr);
  ~OrvFileDialog() override;

  void SelectFile(const QString& name);
  [[nodiscard]] const String& SettingsKey() const { return settingsKey_; }
  /// Recent entries, oldest first; each the sorted full paths chosen together.
  [[nodiscard]] const std::vector<std::vector<std::string>>& RecentEntries() const { return recent_; }
  [[nodiscard]] QTreeWidget* RecentList() const { return recentList_; }
  [[nodiscard]] OrvFileDialogHotButton* HotButton(int32_t index) const;
  /// The folder of button `index` ("/"-terminated, empty when unassigned).
  [[nodiscard]] std::string HotButtonFolder(int32_t index) const;
  /// Replaces the monotonic clock (microseconds) the repeat-key check reads.
  void SetClock(std::function<uint64_t()> clock) { clock_ = std::move(clock); }

  /// Appended to every remembered file that lacks it (FilesSelected carries the files as chosen).
  String defaultSuffix;

  [[nodiscard]] QSize sizeHint() const override;

 Q_SIGNALS:
  void Cancelled();
  void CurrentDirectoryChanged(const QDir& folder);
  void SelectedFilesChanged();
  void FilesSelected(const QStringList& files);

 public Q_SLOTS:
  void RereadDir();
  void SaveSettingsToRegistry(const QStringList& files);
  void RecentFileActivated(QTreeWidgetItem* item, int column);
  void RecentFileSelectionChanged();
  void ItemClicked(QTreeWidgetItem* item, int column);
  void HotButtonToggled();
  void HotButtonRightClicked();
  void PopupMenuResult(int first, int index, int id);
  void UpdateHotButtons();
  void AcceptedAux();
  void HandleSelectedFilesChanged();
  void OverwriteCheckResults(int answer, const msgkit::MessageRef& context);
  void CheckForOverwrite(const QStringList& files);
  void CheckForDirectoryChange();
  void CheckForDirectoryChangeAsync();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 public:
  void reject() override;
  void accept() override;

 private:
  void SetUp(const QStringList& filters, int fileMode);
  void ChooseFinal(const QStringList& files);
  void RebuildRecentList();
  void SaveRecent() const;
  void LoadRecent();
  void SaveHot() const;
  void LoadHot();
  void SetHotButton(int32_t index, const QString& label, const std::string& folder);
  void ResetHotButton(int32_t index);
  [[nodiscard]] QStringList EntryFiles(int32_t row) const;
  [[nodiscard]] int32_t IndexOfHotButton(QObject* button) const;

  String settingsKey_;
  OrvFileDialogHotButton* hotButtons_[kNumHotButtons] = {};
  std::string hotFolders_[kNumHotButtons];
  QDir currentDir_;
  QStringList lastSelection_;
  QWidget* panel_ = nullptr;
  QTreeWidget* recentList_ = nullptr;
  std::vector<std::vector<std::string>> recent_;
  int32_t treeUpdateCount_ = 0;
  int32_t selectionUpdateCount_ = 0;
  uint64_t lastDigitKeyTime_ = 0;
  QTreeWidgetItem* lastDigitKeyItem_ = nullptr;
  bool checkScheduled_ = false;
  bool saveMode_ = false;
  bool inAccept_ = false;
  bool filesReportedDuringAccept_ = false;
  bool keepOpenAfterAccept_ = false;
  std::function<uint64_t()> clock_;
};

/// Appends `widget` as a new last row (all columns) of the dialog's grid layout.
void AddFileDialogExtraWidget(QFileDialog* dialog, QWidget* widget, Qt::Alignment alignment);
/// Appends `widget` as a new last column (all rows) of the dialog's grid layout.
void AddFileDialogSideWidget(QFileDialog* dialog, QWidget* widget, Qt::Alignment alignment);
/// The folder's own name ("Root" for a file-system root), or `fallback` when it does not exist.
[[nodiscard]] QString GetDirectoryDisplayName(const QDir& folder, const QString& fallback);

}  // namespace msgkit
