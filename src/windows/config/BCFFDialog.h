// BCFFDialog.h — the frame's power-up instructions ("bootscript"): whether and how it starts
// a show by itself, after which delay, with which cue and cue list.
#pragma once

#ifndef Q_MOC_RUN
#include "automation/IAutomationSubscriber.h"
#include "msgkit/message/Message.h"
#endif

#include <QWidget>

#include <cstdint>

class QCheckBox;
class QPushButton;

namespace msgkit {

class OrvComboBox;
class OrvLineEdit;

/// Shows and edits the cue server's "bootscript" node; saving writes it back and, for the
/// two auto-start choices, asks the cue server to store the project in the frame's flash.
/// GUI thread only.
class BCFFDialog : public QWidget, public IAutomationSubscriber {
  Q_OBJECT

 public:
  /// A null gateway: the process's default one. Subscribes to "bootscript" at once.
  BCFFDialog(IAutomationUpdateGateway* gateway, QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
  ~BCFFDialog() override;

  void NodeDataUpdated(const String& path, const MessageRef& data) override;
  void GatewayConnectionChanged() override { UpdateGUI(); }

  /// The stored "action" of the start box's current choice (0, 2, or 1 for no auto start).
  [[nodiscard]] int32_t GetAction() const;
  [[nodiscard]] OrvComboBox* GetStartBox() const { return startBox_; }
  [[nodiscard]] OrvLineEdit* GetDelayField() const { return delayField_; }
  [[nodiscard]] OrvLineEdit* GetCueField() const { return cueField_; }
  [[nodiscard]] OrvLineEdit* GetCueListField() const { return cueListField_; }
  [[nodiscard]] OrvLineEdit* GetMessageField() const { return messageField_; }
  [[nodiscard]] QCheckBox* GetAutoStartBox() const { return autoStartBox_; }
  [[nodiscard]] QPushButton* GetSaveButton() const { return saveButton_; }
  [[nodiscard]] QPushButton* GetCancelButton() const { return cancelButton_; }

 public Q_SLOTS:
  /// Normalises the number fields and enables what the choice and the connection allow.
  void UpdateGUI();
  /// Writes the node, then sends the choice's flash command.
  void SendBCFF();

 private:
  OrvComboBox* startBox_ = nullptr;
  OrvLineEdit* delayField_ = nullptr;
  OrvLineEdit* cueField_ = nullptr;
  OrvLineEdit* cueListField_ = nullptr;
  OrvLineEdit* messageField_ = nullptr;
  QCheckBox* autoStartBox_ = nullptr;
  QPushButton* saveButton_ = nullptr;
  QPushButton* cancelButton_ = nullptr;
};

}  // namespace msgkit
