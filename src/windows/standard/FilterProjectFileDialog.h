// FilterProjectFileDialog.h — the project file dialog with the custom project filter.
#pragma once

#ifndef Q_MOC_RUN
#include "msgkit/message/Message.h"
#include "windows/standard/ProjectFilter.h"
#endif

#include "qtsupport/OrvFileDialog.h"

class QCheckBox;
class QGridLayout;

namespace msgkit {

class OrvLineEdit;

/// A project file dialog with an options area: "Apply Custom Project Filter" (and, when
/// asked for, "Verify Reelix Subcues"). Checking the filter box shows a panel with one
/// row per kind of project object: a box (unchecked: none of that kind) and the ids to
/// take ("(all)" when none are given). Every showing starts with the filter off. The
/// boxes' Ctrl-click sets all rows, Shift-click also the paired row. GUI thread only.
class FilterProjectFileDialog : public OrvFileDialog {
  Q_OBJECT
 public:
  FilterProjectFileDialog(const QString& verb, bool withVerifyBox, const char* settingsName,
                          const QStringList& filters, int fileMode, QWidget* parent = nullptr);
  ~FilterProjectFileDialog() override;

  /// Keeps only the chosen objects (and what they depend on) of `projectData`; nothing
  /// while the filter is off.
  void ApplyProjectFilter(Message& projectData);

  [[nodiscard]] QCheckBox* ApplyFilterCheckBox() const { return applyFilter_; }
  /// Null without the verify box.
  [[nodiscard]] QCheckBox* VerifyCheckBox() const { return verify_; }
  /// The kind's box and id field (row order of kProjectFilterKindKeys); null before the
  /// filter was first shown.
  [[nodiscard]] QCheckBox* KindCheckBox(uint32_t row) const;
  [[nodiscard]] OrvLineEdit* KindLineEdit(uint32_t row) const;
  [[nodiscard]] QWidget* FilterPanel() const { return panel_; }

 public Q_SLOTS:
  void FilterAreaEnableToggled();
  void UpdateFilterStatus();
  void UserClickedCheckbox();
  void UpdateMinimumSize();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  [[nodiscard]] QGridLayout* OptionsGrid() const { return grid_; }

 private:
  void BuildFilterPanel();

  QWidget* options_ = nullptr;
  QGridLayout* grid_ = nullptr;
  QCheckBox* verify_ = nullptr;
  QCheckBox* applyFilter_ = nullptr;
  QWidget* panel_ = nullptr;
  QString verb_;
  QCheckBox* kindBoxes_[kNumProjectFilterKinds] = {};
  OrvLineEdit* kindEdits_[kNumProjectFilterKinds] = {};
};

}  // namespace msgkit
