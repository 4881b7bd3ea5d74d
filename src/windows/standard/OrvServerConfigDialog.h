// OrvServerConfigDialog.h — the "Specify Servers" dialog: edit the server list and find servers by broadcast.
#pragma once

#ifndef Q_MOC_RUN
#include "msgkit/message/Message.h"
#include "msgkit/qtsupport/MessageMetaTypes.h"
#include "msgkit/util/Queue.h"
#include "msgkit/util/String.h"
#include "qtsupport/OrvListWidget.h"
#include "windows/standard/OrvStandardWindow.h"
#endif

#include <QDialog>

#include <cstdint>
#include <memory>

class QPushButton;

namespace msgkit {

class QMessageTransceiverThread;

/// A row of the server list: column 0 the label, column 1 the host text. Sorting by the
/// address column puts host names before dotted addresses, and addresses in numeric order.
class ServerConfigListItem : public OrvListItem {
 public:
  ServerConfigListItem(OrvListWidget* list, const QString& label, const QString& host);
  [[nodiscard]] OrvStandardWindow::ServerEntry GetServerEntry() const;
  bool operator<(const QTreeWidgetItem& other) const override;
};

/// Edits a window's server list: add, delete, edit in place, and "Find Available
/// Servers", which broadcasts '!Pc9' from its own I/O thread (and asks this host's other
/// instances) and adds a row per answering server address and instance. Accepting (also by closing the frame) hands the list on through
/// ServerListConfigured. Created once per window, child of it; GUI thread only.
class OrvServerConfigDialog : public QDialog {
  Q_OBJECT
 public:
  explicit OrvServerConfigDialog(QWidget* parent);
  ~OrvServerConfigDialog() override;

  /// Replaces the rows, selects the first.
  void SetServerList(const Queue<OrvStandardWindow::ServerEntry>& servers);
  /// The UDP port of instance 0 that discovery asks and accepts answers from (default
  /// 14002); instance n answers from this port + 100 × n.
  void SetDiscoveryPort(uint16_t port) { discoveryPort_ = port; }
  [[nodiscard]] OrvListWidget* GetList() const { return list_; }
  [[nodiscard]] QPushButton* GetDeleteButton() const { return deleteButton_; }
  [[nodiscard]] QPushButton* GetConnectButton() const { return connectButton_; }
  [[nodiscard]] bool IsDiscoveryRunning() const;
  /// Discovery answers taken so far, duplicates included.
  [[nodiscard]] uint32_t GetNumAnswers() const { return numAnswers_; }

 Q_SIGNALS:
  void ServerListConfigured(const msgkit::Queue<msgkit::OrvStandardWindow::ServerEntry>& servers, int selected);

 public Q_SLOTS:
  void AddNewServer();
  void FindServers();
  void RemoveSelectedServer();
  void Connect();
  void Apply() { Apply(-1); }
  void Cancel();
  void SelectionChanged();
  /// A discovery answer: a row per new address and instance ("localhost" for this host;
  /// instance n > 0 as "host:n", its name followed by "(instance n)").
  void UDPMessageReceived(const msgkit::MessageRef& message);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void Apply(int selected);
  void UpdateButtons();
  void StopDiscovery();

  OrvListWidget* list_;
  QPushButton* deleteButton_;
  QPushButton* connectButton_;
  std::unique_ptr<QMessageTransceiverThread> thread_;
  bool threadRunning_ = false;
  uint16_t discoveryPort_;
  uint32_t numAnswers_ = 0;
};

}  // namespace msgkit
