// QueryHardwareDialog.h — lists the frames that report their hardware while it is shown,
// for the configuration window to adopt.
#pragma once

#ifndef Q_MOC_RUN
#include "automation/IAutomationSubscriber.h"
#include "msgkit/message/Message.h"
#endif

#include <QWidget>

#include <cstdint>
#include <map>

class QLabel;
class QPushButton;

namespace msgkit {

/// Asks the cue server for the frames' hardware reports ("Cue^") exactly while shown and
/// stops them ("Cue_") when hidden. Reports survive hiding and are dropped at the next
/// showing. GUI thread only.
class QueryHardwareDialog : public QWidget, public IAutomationSubscriber {
  Q_OBJECT

 public:
  /// A null gateway: the process's default one.
  QueryHardwareDialog(IAutomationUpdateGateway* gateway, QWidget* parent = nullptr,
                      Qt::WindowFlags flags = Qt::WindowFlags());
  ~QueryHardwareDialog() override;

  /// A "Cre{" report: stored under its int8 "frame" (0-31), replacing an earlier one of
  /// that frame; without a usable frame number it is ignored.
  void HandleFrameReport(const MessageRef& report);
  /// The last report of each frame, by frame number.
  [[nodiscard]] const std::map<uint8_t, MessageRef>& GetFrameReports() const { return reports_; }
  [[nodiscard]] QLabel* GetFrameListLabel() const { return frameList_; }
  [[nodiscard]] QPushButton* GetUseButton() const { return useButton_; }
  [[nodiscard]] QPushButton* GetCancelButton() const { return cancelButton_; }
  /// The reported frames, numbered from 1, ascending, separated by ", ".
  void UpdateFrameList();

 Q_SIGNALS:
  void UseConfig();

 public Q_SLOTS:
  /// Drops the collected reports and asks for new ones.
  void StartQuery();
  void StopQuery();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void SendCommand(uint32_t code);

  std::map<uint8_t, MessageRef> reports_;
  QLabel* frameList_ = nullptr;
  QPushButton* useButton_ = nullptr;
  QPushButton* cancelButton_ = nullptr;
};

}  // namespace msgkit
