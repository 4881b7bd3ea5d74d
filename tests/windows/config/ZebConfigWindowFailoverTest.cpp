// ZebConfigWindowFailoverTest.cpp — the failover command written to the frame link daemon of
// a reserved instance, and the boxes that report how it went.
#include "windows/config/ZebConfigWindow.h"

#include "e2e/SimframeInstanceSupport.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/OrvMessageTransceiverThread.h"
#include "support/ScopedTemporaryFolder.h"
#include "qtsupport/OrvInputDialog.h"
#include "util/SettingsStore.h"
#include "windows/config/FrameLinkCommand.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QMessageBox>

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// A resolver that takes its time, as a dead name server does: this program's look-ups of
// kSlowFrameName wait until the test lets them go (10 s at most, so a caller that waits
// on the GUI thread ends the test instead of hanging it), then find 127.0.0.1. Every
// other name goes to the system's resolver.
constexpr char kSlowFrameName[] = "slow-frame.test";

// Shared by the test and the threads that look names up; the fields are read and written with
// `mutex` held. `waiting` counts the look-ups now held back, and `released` lets them go on.
struct SlowResolverState {
  std::mutex mutex;
  std::condition_variable changed;
  bool released = false;
  int waiting = 0;
  bool askedOnGuiThread = false;
  pthread_t guiThread{};
};

// Built on first use, so a look-up made while other static objects are still being constructed
// finds it ready.
SlowResolverState& SlowResolver() {
  static SlowResolverState state;
  return state;
}

}  // namespace

// Defined with C linkage and the system's signature, so the program's calls bind to this function
// ahead of the C library's.
extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** result) {
  using Real = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
  // RTLD_NEXT finds the next definition after this one, the C library's; a plain call by name
  // would come back here without end. The search is made once.
  static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "getaddrinfo"));
  if (real == nullptr) return EAI_SYSTEM;
  // A null node is legal for getaddrinfo, and strcmp must not see it, so it is tested first.
  if (node == nullptr || strcmp(node, kSlowFrameName) != 0) return real(node, service, hints, result);
  SlowResolverState& state = SlowResolver();
  {
    // wait_for gives the mutex up while it sleeps, which is what lets the test read `waiting` and
    // set `released` meanwhile. If `released` is already true, it returns at once.
    std::unique_lock<std::mutex> lock(state.mutex);
    if (pthread_equal(pthread_self(), state.guiThread)) state.askedOnGuiThread = true;
    ++state.waiting;
    state.changed.notify_all();
    (void)state.changed.wait_for(lock, std::chrono::seconds(10), [&] { return state.released; });
    --state.waiting;
  }
  // Runs after the lock's scope has closed, so the real look-up holds nobody up. It is reached
  // after a release and after the ten seconds alike.
  return real("127.0.0.1", service, hints, result);
}

namespace msgkit {
namespace {

using msgkit_test::WaitForGui;

// Gives each test a window and a reserved instance, whose number determines the frame link port.
// Nothing listens on that port until a test calls Listen(), so the tests of failure simply leave
// that call out.
class ZebConfigWindowFailoverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    ASSERT_EQ(home_.Create("sonavo-failover", "HOME"), 0);
    reservation_ = simframe_instance::ReserveFreeInstance();
    ASSERT_NE(reservation_.Instance(), 0u);
    port_ = PortsForInstance(reservation_.Instance()).frameLink;
    window_ = std::make_unique<ZebConfigWindow>(Queue<String>(), 0xFFFFFFFFu);
    window_->SetHostDaemonPort(1);  // nobody there
    window_->SetConnectionMaster(&pool_);
    window_->InitializeWindow();
  }
  void TearDown() override {
    // TearDown also runs when SetUp stopped at a failed assertion, so the window may be null and
    // the listener still -1.
    if (window_) window_->DisconnectFromServers();
    window_.reset();
    if (listener_ >= 0) close(listener_);
  }
  // Everything one peer wrote until it closed its end.
  std::vector<uint8_t> ReadPeer() {
    // Blocks until somebody connects, so the tests call it only after the box that reports success
    // has appeared.
    const int peer = accept(listener_, nullptr, nullptr);
    EXPECT_GE(peer, 0);
    std::vector<uint8_t> got;
    uint8_t buffer[64];
    for (;;) {
      pollfd wait{peer, POLLIN, 0};
      // Gives up after 20 seconds of silence. Otherwise reading goes on to the end of the stream,
      // so surplus bytes after the command would show up in the comparison.
      if (poll(&wait, 1, 20000) != 1) break;
      const ssize_t n = read(peer, buffer, sizeof(buffer));
      if (n <= 0) break;
      got.insert(got.end(), buffer, buffer + n);
    }
    close(peer);
    return got;
  }
  void Listen() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Lets the bind succeed while connections of an earlier test on this port are still in
    // TIME_WAIT.
    const int on = 1;
    (void)setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port_);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    // The kernel completes connections into this queue before accept() is called, so the window
    // can connect and write while the test's only thread is turning the event loop.
    ASSERT_EQ(listen(listener_, 2), 0);
  }
  // The boxes titled `title`, by text.
  std::vector<QString> Boxes(const QString& title) const {
    std::vector<QString> texts;
    for (QMessageBox* box : window_->findChildren<QMessageBox*>()) {
      if (box->windowTitle() == title) texts.push_back(box->text());
    }
    return texts;
  }
  // The number after the colon is the instance, not a port; the window has to work out the port
  // from it, and the tests compare that with port_.
  String Server() const { return String(("127.0.0.1:" + std::to_string(reservation_.Instance())).c_str()); }

  msgkit_test::ScopedTemporaryFolder home_;
  simframe_instance::InstanceReservation reservation_;
  uint16_t port_ = 0;
  int listener_ = -1;
  OrvMessageTransceiverThreadPool pool_{msgkit_test::TestApplication()};
  std::unique_ptr<ZebConfigWindow> window_;
};

TEST_F(ZebConfigWindowFailoverTest, WritesTheCommandToTheInstancesFrameLinkPort) {
  // An assertion that fails inside Listen() only leaves Listen(); this wrapper ends the test as
  // well.
  ASSERT_NO_FATAL_FAILURE(Listen());
  window_->SendFailoverCommand(Server());
  ASSERT_TRUE(WaitForGui([&] { return !Boxes("Failover Command Sent").empty(); }));
  EXPECT_EQ(Boxes("Failover Command Sent")[0],
            "The force-communications-failover message was successfully sent to 127.0.0.1");
  EXPECT_EQ(ReadPeer(), std::vector<uint8_t>(kForceFailoverCommand.begin(), kForceFailoverCommand.end()));
  EXPECT_TRUE(Boxes("Force Failover Error").empty());
}

TEST_F(ZebConfigWindowFailoverTest, ClosedPortIsReportedWithHostAndPort) {
  // Without Listen() the connection is refused. The expected text names the derived port, not the
  // instance that was passed in.
  window_->SendFailoverCommand(Server());
  ASSERT_TRUE(WaitForGui([&] { return !Boxes("Force Failover Error").empty(); }));
  EXPECT_EQ(Boxes("Force Failover Error")[0],
            QString("Error, couldn't connect to zebtcpcomd at 127.0.0.1:%1!").arg(port_));
  EXPECT_TRUE(Boxes("Failover Command Sent").empty());
}

TEST_F(ZebConfigWindowFailoverTest, MigrationSendsItsCommandRemembersTheAddressAndOffersItNextTime) {
  ASSERT_NO_FATAL_FAILURE(Listen());
  const QString address = QString::fromUtf8(Server().Cstr());
  // The blanks around the address must be trimmed: the message and the server in use below are
  // compared with the bare address.
  window_->ForceDaemonMigrationComplete(1, "  " + address + " ");
  ASSERT_TRUE(WaitForGui([&] { return !Boxes("Daemons Migrated").empty(); }));
  EXPECT_EQ(Boxes("Daemons Migrated")[0], "The daemon-migration message was successfully sent to " + address);
  EXPECT_EQ(ReadPeer(), std::vector<uint8_t>(kDaemonMigrationCommand.begin(), kDaemonMigrationCommand.end()));
  EXPECT_STREQ(window_->GetServerInUse().Cstr(), Server().Cstr()) << "the window moves to the new address";

  window_->ForceDaemonMigration();
  OrvInputDialog* dialog = nullptr;
  for (OrvInputDialog* d : window_->findChildren<OrvInputDialog*>()) dialog = d;
  ASSERT_NE(dialog, nullptr);
  ASSERT_NE(dialog->findChild<QLineEdit*>(), nullptr);
  EXPECT_EQ(dialog->findChild<QLineEdit*>()->text(), address);
  dialog->reject();  // Cancel sends nothing
  QCoreApplication::processEvents();
  pollfd wait{listener_, POLLIN, 0};
  // A zero timeout only looks: a result of 0 means no connection is queued. ReadPeer() already
  // took the first one, so anything here would come from the cancelled dialog.
  EXPECT_EQ(poll(&wait, 1, 0), 0);
}

TEST_F(ZebConfigWindowFailoverTest, FailedMigrationKeepsTheOldAddressAndServer) {
  window_->ForceDaemonMigrationComplete(1, QString::fromUtf8(Server().Cstr()));
  ASSERT_TRUE(WaitForGui([&] { return !Boxes("Daemons Migration Failed").empty(); }));
  EXPECT_EQ(Boxes("Daemons Migration Failed")[0],
            QString("Couldn't connect to %1 to send the daemon-migration message!").arg(Server().Cstr()));
  Message settings;
  // Nonzero means nothing was loaded under this name, so the failed attempt stored no address.
  EXPECT_NE(LoadMessageFromRegistry("daemon_migration", settings), 0);
  EXPECT_EQ(window_->GetServerInUse().Length(), 0u);
}

// The failover and the migration name their frame link host as the user typed it: a
// name is resolved off the GUI thread, so a resolver that hangs never freezes the windows.
TEST_F(ZebConfigWindowFailoverTest, ASlowResolverNeverHoldsUpTheWindows) {
  ASSERT_NO_FATAL_FAILURE(Listen());
  SlowResolverState& resolver = SlowResolver();
  {
    // Set before the command is sent, because the look-up compares its own thread with guiThread.
    // The state is static and outlives a test, so the flags are cleared for a repeated run.
    const std::lock_guard<std::mutex> lock(resolver.mutex);
    resolver.released = false;
    resolver.askedOnGuiThread = false;
    resolver.guiThread = pthread_self();
  }
  const std::string server = std::string(kSlowFrameName) + ":" + std::to_string(reservation_.Instance());
  window_->SendFailoverCommand(String(server.c_str()));
  // The event loop turns while the look-up waits.
  EXPECT_TRUE(WaitForGui([&] {
    const std::lock_guard<std::mutex> lock(resolver.mutex);
    return resolver.waiting > 0;
  })) << "no look-up waited while the window went on";
  {
    const std::lock_guard<std::mutex> lock(resolver.mutex);
    // The look-up sets this flag before it raises `waiting`, under one lock, so a count above zero
    // means the answer is already in.
    EXPECT_FALSE(resolver.askedOnGuiThread) << "the GUI thread resolved the name itself";
    // Changed under the mutex, so that a look-up between testing the flag and falling asleep
    // cannot miss the notification.
    resolver.released = true;
  }
  resolver.changed.notify_all();
  ASSERT_TRUE(WaitForGui([&] { return !Boxes("Failover Command Sent").empty(); }));
  EXPECT_EQ(ReadPeer(), std::vector<uint8_t>(kForceFailoverCommand.begin(), kForceFailoverCommand.end()));
}

}  // namespace
}  // namespace msgkit
