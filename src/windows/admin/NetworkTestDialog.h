// NetworkTestDialog.h — the "Network Performance Test" window: settings, three statistics panels, Start and Stop.
#pragma once

#ifndef Q_MOC_RUN
#include "automation/IAutomationSubscriber.h"
#include "msgkit/message/Message.h"
#include "msgkit/qtsupport/QMessageTransceiverThread.h"
#endif

#include <QWidget>

#include <array>
#include <cstdint>

class QCloseEvent;
class QLabel;
class QPushButton;
class QSlider;
class QTimer;

namespace msgkit {

class NetPerformanceGraph;
class OrvStandardWindow;

/// Floods the opening window's server with pings from a session on its own I/O thread and
/// shows what comes back. Runs only while the opener's cue connection is up and its access
/// policies allow the test; losing the connection stops it. GUI thread only; hidden, not
/// destroyed, when closed.
class NetworkTestDialog : public QWidget, public IAutomationSubscriber {
  Q_OBJECT

 public:
  static constexpr int kNumDurations = 14;
  static constexpr int kNumStatRows = 9;
  static constexpr uint64_t kIndefiniteMicros = ~uint64_t{0};

  NetworkTestDialog(OrvStandardWindow* opener, QWidget* parent, Qt::WindowFlags flags);
  ~NetworkTestDialog() override;

  /// The duration slider position's text; "???" out of range.
  [[nodiscard]] static QString GetDurationText(int position);
  /// The position's length in microseconds; kIndefiniteMicros for "Indefinite" and out of range.
  [[nodiscard]] static uint64_t GetDurationMicros(int position);
  /// "1000 bytes", "2.0kB", "2.8MB", "1.00GB"; `perSecond` appends "/sec".
  [[nodiscard]] static QString FormatByteCount(uint64_t bytes, bool perSecond);
  /// The UDP port of a server text "host[:N]": 14005 + 100 × min(N, 100); the host goes to `outHost`.
  [[nodiscard]] static uint16_t ParseTargetPort(const QString& serverText, QString& outHost);

  [[nodiscard]] bool IsTestRunning() const { return running_; }
  [[nodiscard]] QPushButton* GetStartButton() const { return startButton_; }
  [[nodiscard]] QPushButton* GetStopButton() const { return stopButton_; }
  [[nodiscard]] QLabel* GetStatusLabel() const { return statusLabel_; }
  [[nodiscard]] QSlider* GetDurationSlider() const { return durationSlider_; }
  [[nodiscard]] QSlider* GetSizeSlider() const { return sizeSlider_; }
  [[nodiscard]] QSlider* GetRateSlider() const { return rateSlider_; }
  [[nodiscard]] QWidget* GetSettingsPanel() const { return settingsPanel_; }
  [[nodiscard]] QTimer* GetDurationTimer() const { return durationTimer_; }
  /// Panel 0 the running average, 1 the cumulative average, 2 the totals.
  [[nodiscard]] QLabel* GetValueLabel(int panel, int row) const { return panels_[panel].values[row]; }
  [[nodiscard]] QLabel* GetNameLabel(int panel, int row) const { return panels_[panel].names[row]; }
  [[nodiscard]] NetPerformanceGraph* GetGraph(int panel) const { return panels_[panel].graph; }

  void GatewayConnectionChanged() override;
  /// The opener's policies may now allow or forbid the test.
  void AccessPoliciesChanged() override { UpdateGUI(); }

 public Q_SLOTS:
  void StartTest();
  void StopTest();
  void StatsUpdateMessageReceived(const msgkit::MessageRef& msg);
  void UpdateGUI();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  struct Panel {
    std::array<QLabel*, kNumStatRows> names{};
    std::array<QLabel*, kNumStatRows> values{};
    NetPerformanceGraph* graph = nullptr;
  };
  [[nodiscard]] QWidget* MakeStatsPanel(const QString& title, bool totals, Panel& out);
  [[nodiscard]] bool IsConnected() const;
  [[nodiscard]] QString GetServerText() const;
  void EndTest();

  OrvStandardWindow* opener_;
  QMessageTransceiverThread* thread_ = nullptr;
  QTimer* durationTimer_ = nullptr;
  QLabel* statusLabel_ = nullptr;
  QWidget* settingsPanel_ = nullptr;
  QSlider* durationSlider_ = nullptr;
  QSlider* sizeSlider_ = nullptr;
  QSlider* rateSlider_ = nullptr;
  QLabel* durationText_ = nullptr;
  QLabel* sizeText_ = nullptr;
  QLabel* rateText_ = nullptr;
  QPushButton* startButton_ = nullptr;
  QPushButton* stopButton_ = nullptr;
  std::array<Panel, 3> panels_{};
  bool running_ = false;
};

}  // namespace msgkit
