// OrvCustomUtilityButtonEditor.h — the dialog that sets up one custom utility button live, with Accept and Cancel.
#pragma once

#ifndef Q_MOC_RUN
#include "msgkit/message/Message.h"
#endif

#include <QDialog>

namespace msgkit {

class OrvColorPane;
class OrvComboBox;
class OrvCustomUtilityButtonWidget;
class OrvLineEdit;

/// Edits a custom utility button (its parent) live: every finished field is checked,
/// shown back in canonical form (ids 0..16383, players 1..127, known value texts only)
/// and written into the button at once. Accept (or Return) closes; Cancel (or Escape)
/// puts back the settings the button had when the dialog opened. GUI thread only.
class OrvCustomUtilityButtonEditor : public QDialog {
  Q_OBJECT

 public:
  OrvCustomUtilityButtonEditor(OrvCustomUtilityButtonWidget* button, Qt::WindowFlags flags = Qt::Dialog);

  // The fields, for the window that embeds the editor and for tests.
  OrvLineEdit* labelEdits[2];
  OrvComboBox* actionCombos[2];
  OrvComboBox* itemTypeCombos[2];
  OrvLineEdit* itemIdEdits[2];
  QWidget* playerLabels[2];
  OrvLineEdit* playerEdits[2];
  OrvLineEdit* valuesEdits[2];
  OrvColorPane* colorPanes[2];
  OrvLineEdit* addressEdit;
  OrvComboBox* activeWhenCombo;
  OrvComboBox* comparisonCombo;
  OrvLineEdit* matchEdit;
  OrvLineEdit* keyEdit;

 public Q_SLOTS:
  /// Checks every field and, with `apply`, writes them into the button.
  void UpdateEditorGUI(bool apply = true);
  void Accept();
  void Cancel();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  OrvCustomUtilityButtonWidget* button_;
  MessageRef savedSettings_;
  QWidget* acceptButton_ = nullptr;
};

}  // namespace msgkit
