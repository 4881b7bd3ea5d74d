// LayoutFileDialog.h — the file dialog for opening and saving window layouts.
#pragma once

#include "qtsupport/OrvFileDialog.h"

class QCheckBox;

namespace msgkit {

/// Picks layout files ("layouts" memory, suffix ".quilLayout"). Made for opening it also
/// accepts project files (whose stored layout is wanted), several at once, and offers
/// "Load Port Settings"; otherwise it is a save dialog.
class LayoutFileDialog : public OrvFileDialog {
  Q_OBJECT
 public:
  LayoutFileDialog(bool forOpening, QWidget* parent = nullptr);
  ~LayoutFileDialog() override;

  /// The "Load Port Settings" box; null in a save dialog.
  [[nodiscard]] QCheckBox* LoadPortsCheckBox() const { return loadPorts_; }
  /// Whether the window's port settings are to come from the layout (false when saving).
  [[nodiscard]] bool LoadPortSettings() const;

 private:
  QCheckBox* loadPorts_ = nullptr;
};

}  // namespace msgkit
