// CuedDaemonControlWidget.h — the project database tab: moves project files into and out of the running cue server.
#pragma once

#include "simframe/DaemonControlWidget.h"

#ifndef Q_MOC_RUN
#include "msgkit/message/Message.h"
#endif

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

class QLabel;
class QPushButton;

namespace msgkit {

class OrvFileDialog;
class QMessageTransceiverThread;

/// What-codes of the project exchange with the cue server.
constexpr uint32_t kProjectFileCode = 0x7170726Au;    // 'qprj': a project file's top Message
constexpr uint32_t kProjectRequestCode = 0x4375654Bu;  // 'CueK': send me the project
constexpr uint32_t kProjectReplyCode = 0x43726571u;    // 'Creq': the project, in answer to 'CueK'
constexpr uint32_t kProjectLoadCode = 0x4375654Au;     // 'CueJ': take this project

/// The instance's operator login ('CuLg' with "token"), which the cue server takes as
/// every privilege; null when the token cannot be had (logged with its path).
[[nodiscard]] MessageRef MakeOperatorLogin(uint32_t instance);

class CuedDaemonControlWidget : public BasicDaemonControlWidget {
  Q_OBJECT
 public:
  CuedDaemonControlWidget(const String& commandLine, uint16_t cuedPort, uint32_t instance, QWidget* parent);
  ~CuedDaemonControlWidget() override;

  [[nodiscard]] QPushButton* OpenButton() const { return openButton_; }
  [[nodiscard]] QPushButton* SaveButton() const { return saveButton_; }
  [[nodiscard]] QPushButton* CancelButton() const { return cancelButton_; }
  [[nodiscard]] QLabel* OperationLabel() const { return operationLabel_; }
  [[nodiscard]] OrvFileDialog* OpenDialog() const { return openDialog_; }
  [[nodiscard]] OrvFileDialog* SaveDialog() const { return saveDialog_; }

 public Q_SLOTS:
  void UpdateState() override;
  void OpenProjectLoadRequester();
  void LoadProject(const QStringList& files);
  void OpenProjectSaveRequester();
  void SaveProject(const QStringList& files);
  void CancelOperation();
  void MTTDisconnected();
  void MTTMessageReceived(const msgkit::MessageRef& message);

 private:
  enum : int32_t { kNoOperation = 0, kSaving = 1, kLoading = 2 };
  [[nodiscard]] int32_t SendToServer(const MessageRef& first);
  void ShowError(const QString& text);

  QPushButton* openButton_ = nullptr;
  QPushButton* saveButton_ = nullptr;
  OrvFileDialog* openDialog_ = nullptr;
  OrvFileDialog* saveDialog_ = nullptr;
  QPushButton* cancelButton_ = nullptr;
  QLabel* operationLabel_ = nullptr;
  std::unique_ptr<QMessageTransceiverThread> thread_;
  QString path_;
  int32_t operation_ = kNoOperation;
  bool pending_ = false;
  uint16_t cuedPort_;
  uint32_t instance_;
};

}  // namespace msgkit
