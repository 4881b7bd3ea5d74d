// OrvServerConfigDialogTest.cpp — the server list dialog: rows, order, accepting, and discovery on the wire.
#include "windows/standard/OrvServerConfigDialog.h"

#include "msgkit/util/NetworkUtilityFunctions.h"
#include "msgkit/util/TypeCodes.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/OrvMessageTransceiverThread.h"
#include "qtsupport/WindowTypes.h"
#include "support/PythonPeer.h"
#include "support/ScopedTemporaryFolder.h"
#include "e2e/SimframeInstanceSupport.h"
#include "windows/standard/FindServersUDPSession.h"
#include "windows/standard/OrvStandardWindow.h"
#include "zebcpxd/SimframeRoles.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <algorithm>
#include <string>
#include <vector>

namespace msgkit {
namespace {

// Checks the server list dialog from three sides: hand-built answer Messages passed straight to
// UDPMessageReceived, a Python responder answering on a UDP port, and a window that opens the
// dialog and takes the accepted list back. Most checks compare Rows(), the label and address of
// each row from top to bottom, so they cover the order as well as the content. The fixture makes
// its temporary folder before a test body builds a window, because a window reads the stored
// server list as it is constructed. On the wire the order matters too: the responder has to report
// READY before FindServers sends its request.
const std::string kResponderScript = std::string(SONAVO_SOURCE_DIR) + "/tests/windows/standard/discovery_responder.py";

class ServerListWindow : public OrvStandardWindow {
 public:
  ServerListWindow() : OrvStandardWindow(Queue<String>(), kAllWindowTypesAllowed) {}
  [[nodiscard]] uint32_t GetWindowType() const override { return MakeTypeCode("ovw@"); }
};

// A negative address, a null title or a negative instance leaves that field out of the answer. The
// address is an int64_t so that 0xC0A80009 stays positive (3232235529) and passes the test for a
// missing one; the cast to int32_t then keeps the same 32 bits.
MessageRef Answer(int64_t address, const char* title, int32_t instance = -1) {
  MessageRef m = GetMessageFromPool(MakeTypeCode("!Pc9"));
  if (address >= 0) EXPECT_EQ(m->AppendInt32("ip", static_cast<int32_t>(address)), 0);
  if (title != nullptr) EXPECT_EQ(m->AppendString("title", title), 0);
  if (instance >= 0) EXPECT_EQ(m->AppendInt32("instance", instance), 0);
  return m;
}

// Reads the rows in display order, so a comparison with an expected list also fails when the
// sorting is wrong.
std::vector<std::pair<std::string, std::string>> Rows(const OrvServerConfigDialog& dialog) {
  std::vector<std::pair<std::string, std::string>> rows;
  for (int i = 0; i < dialog.GetList()->topLevelItemCount(); i++) {
    const QTreeWidgetItem* item = dialog.GetList()->topLevelItem(i);
    rows.push_back({item->text(0).toStdString(), item->text(1).toStdString()});
  }
  return rows;
}

// A free UDP port on this host.
uint16_t FreeUdpPort() {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address{};
  // The port in the zeroed address stays 0, which asks the system to choose a free one;
  // getsockname then tells which it chose.
  address.sin_family = AF_INET;
  socklen_t length = sizeof(address);
  // Stays 0 when bind or getsockname fails, and the caller asserts that it is not 0.
  uint16_t port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  // The socket has to be closed before the number is handed out, or the responder could not bind
  // the same port.
  close(fd);
  return port;
}

class OrvServerConfigDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    ASSERT_EQ(home_.Create("sonavo-servers", "HOME"), 0);
  }
  msgkit_test::ScopedTemporaryFolder home_;
};

TEST_F(OrvServerConfigDialogTest, AnswersAddOneRowPerAddressNamedByTitle) {
  OrvServerConfigDialog dialog(nullptr);
  struct Row {
    const char* name;
    int64_t address;  // -1: no "ip"
    const char* title;
  };
  const Row answers[] = {
      {"ThisHost", 0x7F000001, "Simframe (Linux)"},
      {"Titled", 0xC0A80009, "Stage Left"},
      {"Untitled", 0x0A000005, nullptr},
      {"SameAddressAgain", 0xC0A80009, "Other Name"},
      {"NoAddress", -1, "Ghost"},
  };
  for (const Row& row : answers) dialog.UDPMessageReceived(Answer(row.address, row.title));
  // Shown in label order.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"localhost", "127.0.0.1"}, {"Server", "10.0.0.5"}, {"Stage Left", "192.168.0.9"}};
  // The order ignores case: "localhost" comes before "Server", while a comparison by character
  // code would put the capital S first.
  EXPECT_EQ(Rows(dialog), expected);
}

TEST_F(OrvServerConfigDialogTest, EachInstanceOfAHostIsARowOfItsOwnNamedByHostAndInstance) {
  OrvServerConfigDialog dialog(nullptr);
  struct Row {
    const char* name;
    int64_t address;
    const char* title;
    int32_t instance;  // -1: no "instance"
  };
  const Row answers[] = {
      {"ThisHostFirstInstance", 0x7F000001, "Simframe (Linux)", 0},
      {"ThisHostInstance3", 0x7F000001, "Simframe (Linux)", 3},
      {"ThisHostInstance21", 0x7F000001, "Simframe (Linux)", 21},
      {"ThisHostInstance3Again", 0x7F000001, "Simframe (Linux)", 3},
      {"OtherHostInstance2", 0xC0A80009, "Stage Left", 2},
      {"OtherHostWithoutInstance", 0xC0A80009, "Stage Left", -1},
  };
  for (const Row& row : answers) dialog.UDPMessageReceived(Answer(row.address, row.title, row.instance));
  // Labels sort as text, not by instance number: "(instance 21)" comes before "(instance 3)"
  // because '2' sorts before '3'.
  const std::vector<std::pair<std::string, std::string>> expected = {{"localhost", "127.0.0.1"},
                                                                     {"localhost (instance 21)", "127.0.0.1:21"},
                                                                     {"localhost (instance 3)", "127.0.0.1:3"},
                                                                     {"Stage Left", "192.168.0.9"},
                                                                     {"Stage Left (instance 2)", "192.168.0.9:2"}};
  EXPECT_EQ(Rows(dialog), expected);
}

TEST(FindServersUDPSessionTest, AnswersComeFromTheDiscoveryPortOfAnInstance) {
  struct Row {
    uint16_t port;
    int32_t instance;
  };
  // Instances lie 100 ports apart, counted from the base port: 24002 - 14002 = 10000, which is
  // instance 100. A port between two steps (14052, 14003) or below the base (13902) belongs to no
  // instance and gives -1.
  const Row rows[] = {{14002, 0},  {14102, 1},  {24002, 100}, {24102, -1} /* past the last instance */,
                      {14052, -1}, {13902, -1}, {14003, -1}};
  for (const Row& row : rows) EXPECT_EQ(DiscoveryInstanceOfPort(14002, row.port), row.instance) << row.port;
}

TEST_F(OrvServerConfigDialogTest, DiscoveryAsksEveryInstanceOfThisHostAndPickingOneConnectsToIt) {
  const simframe_instance::InstanceReservation reservation = simframe_instance::ReserveFreeInstance();
  const uint32_t instance = reservation.Instance();
  // Instance 0 would not do here: its row has no ":instance" suffix, and the address looked for
  // below has one.
  ASSERT_NE(instance, 0u);
  // A stand-in cue server of that instance, on its discovery port (its client port's number).
  msgkit_test::PythonPeer responder(kResponderScript, "answer", PortsForInstance(instance).cued);
  // A request sent before the responder has bound its port would be lost, since UDP does not
  // repeat it.
  ASSERT_TRUE(responder.WaitForLine("READY"));
  OrvMessageTransceiverThreadPool pool(msgkit_test::TestApplication());  // the connect attempt ends with the test
  // Declared after the pool and so destroyed before it; the window holds a pointer to the pool.
  ServerListWindow window;
  window.SetConnectionMaster(&pool);
  window.SetHostDaemonPort(1);
  window.ConfigureServers();
  OrvServerConfigDialog* dialog = window.GetServerConfigDialog();
  ASSERT_NE(dialog, nullptr);
  dialog->FindServers();  // on the default ports: instance 0's broadcast, then every instance of this host
  const QString host = QStringLiteral("127.0.0.1:%1").arg(instance);
  QTreeWidgetItem* found = nullptr;
  // Looks for the exact text in the address column, so rows from other servers that happen to
  // answer do no harm. The predicate leaves the matching item in found for the steps below.
  ASSERT_TRUE(msgkit_test::WaitForGui(
      [&] {
        const QList<QTreeWidgetItem*> rows = dialog->GetList()->findItems(host, Qt::MatchExactly, 1);
        found = rows.isEmpty() ? nullptr : rows.front();
        return found != nullptr;
      },
      10000))
      << responder.Output();
  EXPECT_EQ(found->text(0), QStringLiteral("localhost (instance %1)").arg(instance));
  // Connect works on the selection, so the row that was found has to be the one selected.
  dialog->GetList()->clearSelection();
  found->setSelected(true);
  dialog->Connect();
  // The instance suffix has to survive into the reconnect target; without it the window would aim
  // at instance 0.
  EXPECT_EQ(QString::fromUtf8(window.GetReconnectTarget().Cstr()), host);
  window.UserDisconnectFromServers();
}

TEST_F(OrvServerConfigDialogTest, AddressColumnSortsHostNamesFirstThenAddressesByValue) {
  OrvServerConfigDialog dialog(nullptr);
  Queue<OrvStandardWindow::ServerEntry> servers;
  for (const char* host : {"192.168.0.10", "stage-b", "192.168.0.9", "10.0.0.1", "Alpha", "2.0.0.1"}) {
    ASSERT_EQ(servers.AppendItem({QString("n") + host, String(host)}), 0);
  }
  dialog.SetServerList(servers);
  dialog.GetList()->sortByColumn(1, Qt::AscendingOrder);
  std::vector<std::string> hosts;
  for (const auto& row : Rows(dialog)) hosts.push_back(row.second);
  EXPECT_EQ(hosts, (std::vector<std::string>{"Alpha", "stage-b", "2.0.0.1", "10.0.0.1", "192.168.0.9",
                                             "192.168.0.10"}));
  dialog.GetList()->sortByColumn(0, Qt::AscendingOrder);  // labels, ignoring case
  EXPECT_EQ(Rows(dialog).front().first, "n10.0.0.1");
  EXPECT_EQ(Rows(dialog).back().first, "nstage-b");
}

TEST_F(OrvServerConfigDialogTest, AcceptingHandsTheListOnAndConnectPicksTheSelectedRow) {
  OrvMessageTransceiverThreadPool pool(msgkit_test::TestApplication());  // the connect attempt ends with the test
  ServerListWindow window;
  window.SetConnectionMaster(&pool);
  window.SetHostDaemonPort(1);
  Queue<OrvStandardWindow::ServerEntry> servers;
  ASSERT_EQ(servers.AppendItem({QString::fromUtf8("Bühne"), String("10.1.1.1:2")}), 0);
  // The window's list is set through its menu; ConfigureServers then fills the dialog from that
  // list.
  window.BuildServersMenu(servers);
  window.ConfigureServers();
  OrvServerConfigDialog* dialog = window.GetServerConfigDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(Rows(*dialog).size(), 1u);
  EXPECT_TRUE(dialog->GetDeleteButton()->isEnabled());  // the first row is selected
  EXPECT_TRUE(dialog->GetConnectButton()->isEnabled());
  // The second argument of the signal, read below with at(1), is the index of the row to connect
  // to, or -1 when the list is accepted without connecting.
  QSignalSpy accepted(dialog, &OrvServerConfigDialog::ServerListConfigured);

  // An unedited new row is kept as it is; closing the frame accepts without connecting.
  dialog->AddNewServer();
  dialog->close();
  ASSERT_EQ(accepted.count(), 1);
  // takeFirst also removes the recorded signal, so the later counts start again from 0.
  EXPECT_EQ(accepted.takeFirst().at(1).toInt(), -1);
  ASSERT_EQ(window.GetServerList().GetNumItems(), 2u);
  EXPECT_EQ(window.GetServerList()[0].label, QString::fromUtf8("Bühne"));
  EXPECT_STREQ(window.GetServerList()[0].host.Cstr(), "10.1.1.1:2");
  EXPECT_EQ(window.GetServerList()[1].label, "New Entry");
  EXPECT_STREQ(window.GetServerList()[1].host.Cstr(), "Enter IP Address Here");

  // Reopened: refilled from the window. Deleting needs a selection; Connect takes it.
  window.ConfigureServers();
  // The pointer from the first opening is used again, so closing the dialog must hide it and not
  // delete it.
  ASSERT_EQ(Rows(*dialog).size(), 2u);
  dialog->GetList()->clearSelection();
  EXPECT_FALSE(dialog->GetDeleteButton()->isEnabled());
  EXPECT_FALSE(dialog->GetConnectButton()->isEnabled());
  dialog->Connect();  // nothing selected: nothing happens
  EXPECT_EQ(accepted.count(), 0);
  dialog->GetList()->topLevelItem(1)->setSelected(true);
  dialog->Connect();
  ASSERT_EQ(accepted.count(), 1);
  EXPECT_EQ(accepted.takeFirst().at(1).toInt(), 1);
  // The placeholder text of the unedited row is used as the host just as it stands.
  EXPECT_STREQ(window.GetReconnectTarget().Cstr(), "Enter IP Address Here");
  window.UserDisconnectFromServers();
}

TEST_F(OrvServerConfigDialogTest, AcceptedListIsSavedInThePreferencesAndRestoredByAnotherWindow) {
  ServerListWindow window;
  Queue<OrvStandardWindow::ServerEntry> servers;
  ASSERT_EQ(servers.AppendItem({QString::fromUtf8("Bühne"), String("10.1.1.1:2")}), 0);
  ASSERT_EQ(servers.AppendItem({QString("Stage"), String("stage-a")}), 0);
  window.BuildServersMenu(servers);
  window.ConfigureServers();
  ASSERT_NE(window.GetServerConfigDialog(), nullptr);
  window.GetServerConfigDialog()->AddNewServer();
  window.GetServerConfigDialog()->Apply();

  // The first window is still alive here, so the list must have been written by Apply and not by
  // the window's destructor.
  ServerListWindow other;  // reads the preferences as it is made
  std::vector<std::pair<std::string, std::string>> restored;
  for (uint32_t i = 0; i < other.GetServerList().GetNumItems(); i++) {
    restored.push_back({other.GetServerList()[i].label.toStdString(), other.GetServerList()[i].host.Cstr()});
  }
  // Sorted here so that the test does not depend on the order in which the entries were stored.
  std::sort(restored.begin(), restored.end());
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"Bühne", "10.1.1.1:2"}, {"New Entry", "Enter IP Address Here"}, {"Stage", "stage-a"}};
  EXPECT_EQ(restored, expected);
}

TEST_F(OrvServerConfigDialogTest, DiscoveryFindsAServerOnThisHostOnceAndIgnoresOtherPorts) {
  const uint16_t port = FreeUdpPort();
  ASSERT_NE(port, 0);
  msgkit_test::PythonPeer responder(kResponderScript, "answer", port);
  ASSERT_TRUE(responder.WaitForLine("READY"));
  OrvServerConfigDialog dialog(nullptr);
  dialog.SetDiscoveryPort(port);
  dialog.FindServers();
  ASSERT_TRUE(dialog.IsDiscoveryRunning());
  ASSERT_TRUE(msgkit_test::WaitForGui([&] { return dialog.GetList()->topLevelItemCount() >= 1; }, 10000));
  dialog.FindServers();  // a second round: more answers, no new row
  // Wait for the second request to reach the responder and then for its answer to reach the
  // dialog. Without both waits, a single row could just mean that the second answer had not
  // arrived yet.
  ASSERT_TRUE(responder.WaitForLine("PING 2"));
  ASSERT_TRUE(msgkit_test::WaitForGui([&] { return dialog.GetNumAnswers() >= 2; }, 10000));
  const std::vector<std::pair<std::string, std::string>> expected = {{"localhost", "127.0.0.1"}};
  EXPECT_EQ(Rows(dialog), expected);
  dialog.Cancel();
  EXPECT_FALSE(dialog.IsDiscoveryRunning());
}

}  // namespace
}  // namespace msgkit
