// OpenProjectFileDialog.h — the project dialog for opening and merging, with its open options.
#pragma once

#include "windows/standard/FilterProjectFileDialog.h"

namespace msgkit {

/// A FilterProjectFileDialog for one existing project file ("projects" memory) with the
/// options "Load Project", "Send Configuration" (both checked), "Load Layout" and "Load
/// Port Settings" (enabled only while "Load Layout" is checked). GUI thread only.
class OpenProjectFileDialog : public FilterProjectFileDialog {
  Q_OBJECT
 public:
  OpenProjectFileDialog(const QString& verb, const QStringList& filters, QWidget* parent = nullptr);
  ~OpenProjectFileDialog() override;

  [[nodiscard]] QCheckBox* LoadProjectCheckBox() const { return loadProject_; }
  [[nodiscard]] QCheckBox* SendConfigurationCheckBox() const { return sendConfiguration_; }
  [[nodiscard]] QCheckBox* LoadLayoutCheckBox() const { return loadLayout_; }
  [[nodiscard]] QCheckBox* LoadPortsCheckBox() const { return loadPorts_; }
  /// Hides the four option boxes (a merge takes none of them).
  void HideOpenOptions();

 public Q_SLOTS:
  void UpdateLoadPortsCheckbox();

 private:
  QCheckBox* loadProject_ = nullptr;
  QCheckBox* sendConfiguration_ = nullptr;
  QCheckBox* loadPorts_ = nullptr;
  QCheckBox* loadLayout_ = nullptr;
};

}  // namespace msgkit
