// OrvServerConfigDialog.cpp — the "Specify Servers" dialog: edit the server list and find servers by broadcast.
#include "windows/standard/OrvServerConfigDialog.h"

#include "msgkit/qtsupport/QMessageTransceiverThread.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "msgkit/util/TypeCodes.h"
#include "windows/standard/FindServersUDPSession.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QVBoxLayout>

#include <unistd.h>

namespace msgkit {
namespace {

// Lets the user edit a list of servers and fills in further rows from answers to a broadcast
// search. SetServerList loads the rows; accepting, connecting or closing the frame goes through
// Apply, which stops the search, reads the rows back and emits them with the row to connect to, or
// -1. The search runs on a transceiver thread that is created on first use and then kept; its
// answers arrive in UDPMessageReceived, which adds a row per new address. Each way out of the
// dialog stops the search.
constexpr int kLabelColumn = 0;
constexpr int kHostColumn = 1;
constexpr const char* kAnswerAddressField = "ip";
constexpr const char* kAnswerTitleField = "title";
constexpr const char* kAnswerInstanceField = "instance";

}  // namespace

// ---- ServerConfigListItem ----

ServerConfigListItem::ServerConfigListItem(OrvListWidget* list, const QString& label, const QString& host)
    : OrvListItem(list) {
  setText(kLabelColumn, label);
  setText(kHostColumn, host);
}

// The counterpart of SetServerList: the host goes back from the row's text to UTF-8, so edits made
// in the row are picked up.
OrvStandardWindow::ServerEntry ServerConfigListItem::GetServerEntry() const {
  return {text(kLabelColumn), String(text(kHostColumn).toUtf8().constData())};
}

bool ServerConfigListItem::operator<(const QTreeWidgetItem& other) const {
  // A row outside a tree has no sort column and is compared by label.
  const int column = treeWidget() != nullptr ? treeWidget()->sortColumn() : kLabelColumn;
  if (column == kLabelColumn) return text(kLabelColumn).compare(other.text(kLabelColumn), Qt::CaseInsensitive) < 0;
  if (column != kHostColumn) return false;
  const QByteArray mine = text(kHostColumn).toUtf8();
  const QByteArray theirs = other.text(kHostColumn).toUtf8();
  const bool mineDotted = LooksLikeDottedIPAddress(mine.constData());
  const bool theirsDotted = LooksLikeDottedIPAddress(theirs.constData());
  if (mineDotted != theirsDotted) return theirsDotted;  // host names first
  if (mineDotted) {
    return ParseDottedIPAddress(mine.trimmed().constData()) < ParseDottedIPAddress(theirs.trimmed().constData());
  }
  return String(mine.constData()).CompareIgnoreCase(String(theirs.constData())) < 0;
}

// ---- OrvServerConfigDialog ----

OrvServerConfigDialog::OrvServerConfigDialog(QWidget* parent)
    : QDialog(parent), discoveryPort_(kDiscoveryPort) {
  setWindowTitle(tr("Specify Servers"));  // the menu entry that opens it; else the title bar shows the program
  const QString labels[] = {tr("Server Name"), tr("Server Address")};
  const QString sizing[] = {QStringLiteral("My Nifty Server's Name"), QStringLiteral("255.255.255.255")};
  list_ = new OrvListWidget(false, 2, labels, sizing, this, nullptr);
  list_->header()->setSectionsMovable(false);
  list_->header()->setSectionResizeMode(QHeaderView::Stretch);
  auto* add = new QPushButton(tr("Add New Server"), this);
  auto* find = new QPushButton(tr("Find Available Servers"), this);
  deleteButton_ = new QPushButton(tr("Delete Selected Server"), this);
  connectButton_ = new QPushButton(tr("Connect to Selected Server"), this);
  auto* accept = new QPushButton(tr("Accept"), this);
  auto* cancel = new QPushButton(tr("Cancel"), this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(5, 5, 5, 5);
  column->setSpacing(5);
  auto* top = new QHBoxLayout();
  for (QPushButton* b : {add, find, deleteButton_}) top->addWidget(b);
  auto* bottom = new QHBoxLayout();
  for (QPushButton* b : {connectButton_, accept, cancel}) bottom->addWidget(b);
  column->addLayout(top);
  column->addWidget(list_, 1);
  column->addLayout(bottom);
  connect(add, &QPushButton::clicked, this, &OrvServerConfigDialog::AddNewServer);
  connect(find, &QPushButton::clicked, this, &OrvServerConfigDialog::FindServers);
  connect(deleteButton_, &QPushButton::clicked, this, &OrvServerConfigDialog::RemoveSelectedServer);
  connect(connectButton_, &QPushButton::clicked, this, &OrvServerConfigDialog::Connect);
  connect(accept, &QPushButton::clicked, this, [this] { Apply(-1); });
  connect(cancel, &QPushButton::clicked, this, &OrvServerConfigDialog::Cancel);
  connect(list_, &OrvListWidget::SelectionChanged, this, &OrvServerConfigDialog::SelectionChanged);
  // No row is selected yet, so both selection buttons start disabled.
  UpdateButtons();
}

OrvServerConfigDialog::~OrvServerConfigDialog() { StopDiscovery(); }

bool OrvServerConfigDialog::IsDiscoveryRunning() const { return threadRunning_; }

void OrvServerConfigDialog::SetServerList(const Queue<OrvStandardWindow::ServerEntry>& servers) {
  list_->clear();
  list_->BeginBatchUpdate();
  for (uint32_t i = 0; i < servers.GetNumItems(); i++) {
    new ServerConfigListItem(list_, servers[i].label, QString::fromUtf8(servers[i].host.Cstr()));
  }
  // Selecting the first row lets the user connect at once, since the connect button needs exactly
  // one selected row.
  if (list_->topLevelItemCount() > 0) list_->topLevelItem(0)->setSelected(true);
  (void)list_->EndBatchUpdate(false);
  UpdateButtons();
}

// Deleting works on one or more rows, connecting on exactly one. Methods that change the rows call
// this themselves as well as the selection signal.
void OrvServerConfigDialog::UpdateButtons() {
  const qsizetype selected = list_->selectedItems().size();
  deleteButton_->setEnabled(selected >= 1);
  connectButton_->setEnabled(selected == 1);
}

void OrvServerConfigDialog::SelectionChanged() { UpdateButtons(); }

void OrvServerConfigDialog::AddNewServer() {
  new ServerConfigListItem(list_, tr("New Entry"), tr("Enter IP Address Here"));
  UpdateButtons();
}

void OrvServerConfigDialog::RemoveSelectedServer() {
  list_->RemoveSelected();
  UpdateButtons();
}

void OrvServerConfigDialog::Connect() {
  const QList<QTreeWidgetItem*> selected = list_->selectedItems();
  if (selected.isEmpty()) return;
  int first = list_->topLevelItemCount();
  // Takes the topmost selected row: starting from the row count, rows 4 and 2 give 2.
  for (QTreeWidgetItem* item : selected) first = std::min(first, list_->indexOfTopLevelItem(item));
  Apply(first);
}

// `selected` is a row index that goes out with the list, and -1 asks for no connection. Rows are
// queued from top to bottom, in the order that index refers to.
void OrvServerConfigDialog::Apply(int selected) {
  StopDiscovery();
  // An editor still open in a row commits its text when it loses the focus, so this must come
  // before the rows are read.
  setFocus();
  Queue<OrvStandardWindow::ServerEntry> servers;
  for (int i = 0; i < list_->topLevelItemCount(); i++) {
    const auto* row = dynamic_cast<const ServerConfigListItem*>(list_->topLevelItem(i));
    if (row != nullptr) (void)servers.AppendItem(row->GetServerEntry());  // out of memory: fewer servers
  }
  Q_EMIT ServerListConfigured(servers, selected);
  hide();
}

// Emits nothing, so the receiver keeps its list. The edited rows stay in the widget until
// SetServerList replaces them.
void OrvServerConfigDialog::Cancel() {
  StopDiscovery();
  hide();
}

// The event is ignored because Apply hides the dialog itself.
void OrvServerConfigDialog::closeEvent(QCloseEvent* event) {
  // Closing the frame accepts the list without connecting.
  event->ignore();
  Apply(-1);
}

// May be called repeatedly or before any search. The thread object survives the reset, and with it
// the signal connection, for the next FindServers.
void OrvServerConfigDialog::StopDiscovery() {
  if (thread_) thread_->Reset();
  threadRunning_ = false;
}

// The first click sets up socket, session and thread; while they run, another click only sends a
// further '!Pc9' to the session.
void OrvServerConfigDialog::FindServers() {
  if (!threadRunning_) {
    if (!thread_) {
      thread_ = std::make_unique<QMessageTransceiverThread>();
      // Connected once, when the thread object is created; connecting on each search would handle
      // every answer several times.
      connect(thread_.get(), &QMessageTransceiverThread::MessageReceived, this,
              [this](const MessageRef& message, const String&) { UDPMessageReceived(message); });
    }
    const int32_t socket = OpenUDPSocket();
    if (socket < 0) return;
    // Port 0 lets the system pick a free local port. Until AttachSocketSession is called the
    // descriptor belongs to this method, so a failure here closes it.
    if (BindDatagramSocket(socket, 0) != 0 || SetUDPBroadcastEnabled(socket, true) != 0 ||
        SetSocketBlocking(socket, false) != 0) {
      ::close(socket);
      thread_->Reset();
      return;
    }
    AbstractReflectSessionRef session(NewObject<FindServersUDPSession>(discoveryPort_));
    if (!session || thread_->AttachSocketSession(socket, session) != 0) {  // the socket is closed either way
      (void)WriteLogLine(kLogError, "Error adding FindServers session!\n");
      thread_->Reset();
      return;
    }
    if (thread_->StartThread() != 0) {
      thread_->Reset();
      return;
    }
    // Set only after every step has succeeded, so a click after a failed start goes through the
    // whole setup again.
    threadRunning_ = true;
  }
  (void)thread_->SendMessageToSessions(GetMessageFromPool(MakeTypeCode("!Pc9")));  // -1 only without a Message
}

void OrvServerConfigDialog::UDPMessageReceived(const MessageRef& message) {
  int32_t address = 0;
  // A message without an address is no usable answer and is not counted either.
  if (!message || message->ReadInt32(kAnswerAddressField, address) != 0) return;
  // Counts answers, not rows: one that turns out to be a duplicate below is included.
  numAnswers_++;
  QString name;
  String title;
  // The loopback address is shown as "localhost" even when the answer carries a title.
  if (static_cast<uint32_t>(address) == kLoopbackIPAddress) {
    name = tr("localhost");
  } else if (message->ReadString(kAnswerTitleField, title) == 0) {
    name = QString::fromUtf8(title.Cstr());
  } else {
    name = tr("Server");
  }
  char dotted[16];
  FormatDottedIPAddress(static_cast<uint32_t>(address), dotted);
  QString host = QString::fromLatin1(dotted);
  // Instances of one host differ by their ports only: the server text names the instance,
  // so that picking the row connects to it, and the row's name says which it is.
  int32_t instance = 0;
  if (message->ReadInt32(kAnswerInstanceField, instance) != 0) instance = 0;
  if (instance > 0) {
    host += QStringLiteral(":%1").arg(instance);
    name = tr("%1 (instance %2)").arg(name).arg(instance);
  }
  for (int i = list_->topLevelItemCount() - 1; i >= 0; i--) {
    // Only the host text decides, so repeated answers add nothing and a row the user has renamed
    // keeps its name. The instance suffix is already part of `host`, which keeps instances on one
    // machine apart.
    if (list_->topLevelItem(i)->text(kHostColumn) == host) return;
  }
  new ServerConfigListItem(list_, name, host);
  UpdateButtons();
}

}  // namespace msgkit
