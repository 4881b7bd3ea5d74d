// NetworkTestDialog.cpp — the "Network Performance Test" window: settings, three statistics panels, Start and Stop.
#include "windows/admin/NetworkTestDialog.h"

#include "db/AccessPolicyTable.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "windows/admin/NetPerformanceGraph.h"
#include "windows/admin/TestNetworkSession.h"
#include "windows/standard/OrvStandardWindow.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <unistd.h>

#include <algorithm>

namespace msgkit {

namespace {

constexpr uint16_t kNetTestBasePort = 14005;
constexpr int32_t kNetTestPrivilege = static_cast<int32_t>(Privilege::kTestNetworkPerformance);

struct NetTestDuration {
  const char* text;
  uint64_t seconds;  // 0: no limit
};
constexpr NetTestDuration kNetTestDurations[NetworkTestDialog::kNumDurations] = {
    {"1 Second", 1},      {"5 Seconds", 5},     {"10 Seconds", 10},  {"30 Seconds", 30}, {"1 Minute", 60},
    {"5 Minutes", 300},   {"10 Minutes", 600},  {"30 Minutes", 1800}, {"1 Hour", 3600},  {"5 Hours", 18000},
    {"10 Hours", 36000},  {"1 Day", 86400},     {"1 Week", 604800},   {"Indefinite", 0},
};

const char* const kNetTotalsRows[NetworkTestDialog::kNumStatRows] = {
    "Testing Duration", "Percent Packet Loss", "Packets Sent",      "Replies Received", "Packets Lost",
    "Packets Corrupted", "Packets Reordered",  "Bytes Sent",        "Bytes Received"};
const char* const kNetAverageRows[NetworkTestDialog::kNumStatRows] = {
    "Averaging Period",  "Percent Packet Loss", "Packets Sent", "Replies Received", "Packets Lost",
    "Packets Corrupted", "Packets Reordered",   "Send Rate",    "Receive Rate"};

QSlider* MakeNetTestSlider(int minimum, int maximum, int value, QWidget* parent) {
  auto* slider = new QSlider(Qt::Horizontal, parent);
  slider->setRange(minimum, maximum);
  slider->setPageStep(1);
  slider->setTickInterval(1);
  slider->setTickPosition(QSlider::TicksBelow);
  slider->setValue(value);
  return slider;
}

}  // namespace

NetworkTestDialog::NetworkTestDialog(OrvStandardWindow* opener, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags),
      IAutomationSubscriber(opener != nullptr ? static_cast<IAutomationUpdateGateway*>(&opener->GetAutomationGateway())
                                              : GetDefaultAutomationUpdateGateway()),
      opener_(opener) {
  setWindowTitle(tr("Network Performance Test"));
  thread_ = new QMessageTransceiverThread(this);
  durationTimer_ = new QTimer(this);
  durationTimer_->setSingleShot(true);
  connect(durationTimer_, &QTimer::timeout, this, &NetworkTestDialog::StopTest);
  connect(thread_, &QMessageTransceiverThread::MessageReceived, this,
          [this](const MessageRef& msg, const String&) { StatsUpdateMessageReceived(msg); });

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(5, 5, 5, 5);
  layout->setSpacing(3);
  auto* warning = new QLabel(
      tr("This test will spam the server with ping packets to measure network performance and reliability.\n"
         "WARNING WARNING WARNING\n"
         "This test may significantly degrade network performance while it is running!\n"
         "Do not run this test under show conditions!\n"),
      this);
  warning->setAlignment(Qt::AlignCenter);
  warning->setWordWrap(true);
  layout->addWidget(warning);

  auto* statsRow = new QWidget(this);
  auto* statsLayout = new QHBoxLayout(statsRow);
  statsLayout->setContentsMargins(3, 3, 3, 3);
  statsLayout->setSpacing(3);
  statsLayout->addWidget(MakeStatsPanel(tr("1 Second Running Average"), false, panels_[0]));
  statsLayout->addWidget(MakeStatsPanel(tr("Cumulative Average"), false, panels_[1]));
  statsLayout->addWidget(MakeStatsPanel(tr("Totals"), true, panels_[2]));
  layout->addWidget(statsRow, 10);

  statusLabel_ = new QLabel(this);
  statusLabel_->setAlignment(Qt::AlignCenter);
  QFont statusFont = font();
  statusFont.setBold(true);
  if (statusFont.pixelSize() > 0) {
    statusFont.setPixelSize(statusFont.pixelSize() + 5);
  } else {
    statusFont.setPointSizeF(statusFont.pointSizeF() + 5.0 * 72.0 / std::max(logicalDpiY(), 1));
  }
  statusLabel_->setFont(statusFont);
  layout->addWidget(statusLabel_);

  settingsPanel_ = new QWidget(this);
  auto* grid = new QGridLayout(settingsPanel_);
  grid->setContentsMargins(5, 5, 5, 5);
  grid->setSpacing(5);
  durationSlider_ = MakeNetTestSlider(0, kNumDurations - 1, 4, settingsPanel_);
  sizeSlider_ = MakeNetTestSlider(1, 31, 31, settingsPanel_);
  rateSlider_ = MakeNetTestSlider(1, 30, 1, settingsPanel_);
  durationText_ = new QLabel(settingsPanel_);
  sizeText_ = new QLabel(settingsPanel_);
  rateText_ = new QLabel(settingsPanel_);
  const QFontMetrics metrics(font());
  durationText_->setMinimumWidth(metrics.horizontalAdvance(QStringLiteral("999 Minutes")) + 5);
  sizeText_->setMinimumWidth(metrics.horizontalAdvance(QStringLiteral("8888 Packets per Second")) + 5);
  rateText_->setMinimumWidth(metrics.horizontalAdvance(QStringLiteral("8888 Packets per Second")) + 5);
  const struct {
    const char* label;
    QSlider* slider;
    QLabel* text;
  } rows[] = {{"Test Duration", durationSlider_, durationText_},
              {"Packet Size", sizeSlider_, sizeText_},
              {"Packet Send Rate", rateSlider_, rateText_}};
  int row = 0;
  for (const auto& r : rows) {
    grid->addWidget(new QLabel(tr(r.label), settingsPanel_), row, 0);
    grid->addWidget(r.slider, row, 1);
    grid->addWidget(r.text, row, 2);
    connect(r.slider, &QSlider::valueChanged, this, &NetworkTestDialog::UpdateGUI);
    ++row;
  }
  grid->setColumnStretch(1, 1);
  layout->addWidget(settingsPanel_);

  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->setSpacing(8);
  startButton_ = new QPushButton(tr("Start Test"), this);
  stopButton_ = new QPushButton(tr("Stop Test"), this);
  connect(startButton_, &QPushButton::clicked, this, &NetworkTestDialog::StartTest);
  connect(stopButton_, &QPushButton::clicked, this, &NetworkTestDialog::StopTest);
  buttons->addWidget(startButton_);
  buttons->addWidget(stopButton_);
  layout->addLayout(buttons);

  UpdateGUI();
}

NetworkTestDialog::~NetworkTestDialog() {
  thread_->Reset();
  durationTimer_->stop();
}

QWidget* NetworkTestDialog::MakeStatsPanel(const QString& title, bool totals, Panel& out) {
  auto* box = new QGroupBox(title, this);
  box->setMinimumWidth(225);
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(5, 5, 5, 5);
  layout->setSpacing(5);
  auto* grid = new QGridLayout;
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(3);
  const char* const* names = totals ? kNetTotalsRows : kNetAverageRows;
  for (int i = 0; i < kNumStatRows; ++i) {
    out.names[i] = new QLabel(tr(names[i]), box);
    out.values[i] = new QLabel(box);
    out.names[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    out.values[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(out.names[i], i, 0);
    grid->addWidget(out.values[i], i, 1);
  }
  layout->addLayout(grid);
  out.graph = new NetPerformanceGraph(box);
  layout->addWidget(out.graph, 10);
  return box;
}

QString NetworkTestDialog::GetDurationText(int position) {
  if (position < 0 || position >= kNumDurations) return QStringLiteral("???");
  return tr(kNetTestDurations[position].text);
}

uint64_t NetworkTestDialog::GetDurationMicros(int position) {
  if (position < 0 || position >= kNumDurations || kNetTestDurations[position].seconds == 0) return kIndefiniteMicros;
  return kNetTestDurations[position].seconds * 1'000'000;
}

QString NetworkTestDialog::FormatByteCount(uint64_t bytes, bool perSecond) {
  QString text;
  if (bytes < 1024) {
    text = QStringLiteral("%1 bytes").arg(bytes);
  } else if (bytes < 1024ull * 1024) {
    text = QStringLiteral("%1kB").arg(static_cast<double>(bytes) / 1024.0, 0, 'f', 1);
  } else if (bytes < 1024ull * 1024 * 1024) {
    text = QStringLiteral("%1MB").arg(static_cast<double>(bytes) / (1024.0 * 1024.0), 0, 'f', 1);
  } else {
    text = QStringLiteral("%1GB").arg(static_cast<double>(bytes) / (1024.0 * 1024.0 * 1024.0), 0, 'f', 2);
  }
  if (perSecond) text += QStringLiteral("/sec");
  return text;
}

uint16_t NetworkTestDialog::ParseTargetPort(const QString& serverText, QString& outHost) {
  const qsizetype colon = serverText.indexOf(QLatin1Char(':'));
  outHost = colon < 0 ? serverText : serverText.left(colon);
  uint32_t instance = 0;
  if (colon >= 0) {
    bool ok = false;
    const qulonglong n = serverText.mid(colon + 1).toULongLong(&ok);
    if (ok) instance = static_cast<uint32_t>(std::min<qulonglong>(n, 100));
  }
  return static_cast<uint16_t>(kNetTestBasePort + 100 * instance);
}

QString NetworkTestDialog::GetServerText() const {
  if (opener_ == nullptr) return QString();
  return QString::fromUtf8(opener_->GetServerString(true).Cstr());
}

bool NetworkTestDialog::IsConnected() const {
  const IAutomationUpdateGateway* gateway = GetGateway();
  return gateway != nullptr && gateway->IsConnected();
}

void NetworkTestDialog::UpdateGUI() {
  durationText_->setText(GetDurationText(durationSlider_->value()));
  rateText_->setText(tr("%1 Packets per Second").arg(100 * rateSlider_->value()));
  sizeText_->setText(tr("%1 Bytes per Packet").arg(32 * sizeSlider_->value()));
  const QColor textColor = palette().color(QPalette::WindowText);
  if (!IsConnected()) {
    EndTest();
    settingsPanel_->setEnabled(false);
    startButton_->setEnabled(false);
    stopButton_->setEnabled(false);
    statusLabel_->setText(tr("Status: Not Connected"));
    SetWidgetForegroundColor(statusLabel_, textColor);
    return;
  }
  const bool permitted = opener_ == nullptr || opener_->IsActionPermitted(kNetTestPrivilege, nullptr);
  settingsPanel_->setEnabled(!running_);
  startButton_->setEnabled(!running_ && permitted);
  stopButton_->setEnabled(running_);
  if (running_) {
    statusLabel_->setText(tr("Status: ") + tr("TESTING %1 (%2 packets/sec, %3 bytes/packet)")
                                               .arg(GetServerText())
                                               .arg(100 * rateSlider_->value())
                                               .arg(32 * sizeSlider_->value()));
    SetWidgetForegroundColor(statusLabel_, Qt::red);
  } else {
    statusLabel_->setText(tr("Status: ") + (permitted ? tr("Idle") : tr("Idle (your access policies do not allow this test)")));
    SetWidgetForegroundColor(statusLabel_, textColor);
  }
}

void NetworkTestDialog::StartTest() {
  if (running_) return;
  if (opener_ != nullptr && !opener_->IsActionPermitted(kNetTestPrivilege, nullptr)) return;
  thread_->Reset();
  for (Panel& panel : panels_) {
    if (panel.graph->GetNumValues() > 0) panel.graph->Clear();
  }
  QString host;
  const uint16_t port = ParseTargetPort(GetServerText(), host);
  const QByteArray hostBytes = host.toUtf8();
  const uint32_t address = host.isEmpty() ? 0 : ResolveHostName(hostBytes.constData(), false);
  if (address == 0) {
    (void)WriteLogLine(kLogError, "Network test: cannot resolve the server host [%s]\n", hostBytes.constData());
    return;
  }
  const int32_t socket = OpenUDPSocket();
  if (socket < 0) return;  // logged by the socket layer
  if (BindDatagramSocket(socket, 0) != 0 || SetSocketBlocking(socket, false) != 0) {
    (void)WriteLogLine(kLogError, "Network test: cannot set up a UDP socket for %s port %u\n", hostBytes.constData(),
            static_cast<unsigned>(port));
    ::close(socket);
    return;
  }
  AbstractReflectSessionRef session(new (std::nothrow) TestNetworkSession(
      address, port, 32u * static_cast<uint32_t>(sizeSlider_->value()), 100u * static_cast<uint32_t>(rateSlider_->value())));
  if (!session) {
    ::close(socket);
    return;
  }
  // The socket passes to the thread even when the attach fails (it is closed then).
  if (thread_->AttachSocketSession(socket, session) != 0 || thread_->StartThread() != 0) {
    thread_->Reset();
    return;
  }
  running_ = true;
  const uint64_t length = GetDurationMicros(durationSlider_->value());
  if (length != kIndefiniteMicros) durationTimer_->start(static_cast<int>(std::min<uint64_t>(length / 1000, INT32_MAX)));
  UpdateGUI();
}

void NetworkTestDialog::EndTest() {
  running_ = false;
  durationTimer_->stop();
  thread_->Reset();
}

void NetworkTestDialog::StopTest() {
  if (!running_) return;
  EndTest();
  UpdateGUI();
}

void NetworkTestDialog::StatsUpdateMessageReceived(const MessageRef& msg) {
  if (!msg) return;
  const int index = msg->what == kNetTestRunningAverage ? 0 : (msg->what == kNetTestCumulativeAverage ? 1 : 2);
  const bool perSecond = index != 2;
  Panel& panel = panels_[index];
  const QColor textColor = palette().color(QPalette::WindowText);
  auto colour = [&](int row, bool red) {
    SetWidgetForegroundColor(panel.names[row], red ? QColor(Qt::red) : textColor);
    SetWidgetForegroundColor(panel.values[row], red ? QColor(Qt::red) : textColor);
  };
  const QString suffix = perSecond ? QStringLiteral("/sec") : QString();
  for (int row = 0; row < kNumStatRows; ++row) {
    int64_t raw = 0;
    if (msg->ReadInt64("stats", static_cast<uint32_t>(row), raw) != 0) continue;
    const uint64_t value = static_cast<uint64_t>(raw);
    switch (row) {
      case 0:
        panel.values[row]->setText(QString::asprintf("%.02fs", static_cast<double>(value) / 1'000'000.0));
        break;
      case 1: {
        const float fraction = static_cast<float>(value) / 10'000.0f;
        panel.values[row]->setText(QString::asprintf("%.02f%%", static_cast<double>(fraction) * 100.0));
        colour(row, value != 0);
        panel.graph->AddValue(fraction);
        break;
      }
      case 2:
      case 3:
        panel.values[row]->setText(QString::number(value) + suffix);
        colour(row, false);
        break;
      case 4:
      case 5:
      case 6:
        panel.values[row]->setText(QString::number(value) + suffix);
        colour(row, value != 0);
        break;
      default:
        panel.values[row]->setText(FormatByteCount(value, perSecond));
        break;
    }
  }
}

void NetworkTestDialog::GatewayConnectionChanged() {
  if (!IsConnected() && running_) EndTest();
  UpdateGUI();
}

void NetworkTestDialog::closeEvent(QCloseEvent* event) {
  if (running_) EndTest();
  UpdateGUI();
  QWidget::closeEvent(event);
}

}  // namespace msgkit
