// QMessageTransceiverThreadTest.cpp — results of a Qt transceiver thread arrive as signals of the thread and its handlers, in order.
#include "msgkit/qtsupport/QMessageTransceiverThread.h"

#include "QtTestSupport.h"
#include "msgkit/qtsupport/QMessageTransceiverHandler.h"
#include "msgkit/reflector/ServerTestSupport.h"
#include "msgkit/reflector/ThreadWorkerSession.h"
#include "msgkit/util/NetworkUtilityFunctions.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace msgkit {
namespace {

using test::HeldWakeThread;
using test::SignalRecorder;
using test::TestClient;
using test::WaitForQueuedResults;
using test::WaitUntil;

// The recorder prints these codes as their four characters, so the expected lines below contain
// "ping" and "rply".
constexpr uint32_t kHandlerPing = MakeTypeCode("ping");
constexpr uint32_t kHandlerReply = MakeTypeCode("rply");

/// A handler's session on one end of a socket pair; the test drives the other end.
struct PairedHandler {
  explicit PairedHandler(const char* name) : handler(nullptr, name) {}
  // Puts the handler on one end of a fresh socket pair and gives the other to the client first, so
  // the client already holds its end when the session starts. False means that the pair could not
  // be made or that the handler refused the session.
  bool Start(IMessageTransceiverMaster& master) {
    int32_t ours = -1;
    int32_t theirs = -1;
    if (CreateConnectedSocketPair(&ours, &theirs, false) != 0) return false;
    client.Adopt(theirs);
    return handler.StartSessionWithSocket(&master, ours) == 0;
  }
  QMessageTransceiverHandler handler;
  TestClient client;
};

TEST(QMessageTransceiverThreadTest, ThreadSignalsFollowTheResultsAndOpenBatchesOnlyForMessages) {
  QMessageTransceiverThread thread(nullptr, "io");
  EXPECT_EQ(thread.objectName().toStdString(), "io");
  SignalRecorder recorder;
  recorder.Watch(thread, "T");
  ASSERT_EQ(thread.ListenOnPort(0), 0);
  uint16_t port = 0;
  // Port 0 lets the system choose a free port, so the real number is known only from this signal.
  // The connection is made before the thread starts, so the signal cannot be missed.
  QObject::connect(&thread, &QMessageTransceiverThread::FactoryAttached, &thread, [&](quint16 p) { port = p; });
  ASSERT_EQ(thread.StartThread(), 0);
  ASSERT_TRUE(WaitUntil([&] { return port != 0; }));

  TestClient client;
  ASSERT_TRUE(client.Connect(port));
  // Six lines cover listening, accepting and attaching, two lines for each result. The third, at
  // index 2, is the Accepted line that carries the session path.
  ASSERT_TRUE(WaitUntil([&] { return recorder.lines.size() >= 6; }));
  ASSERT_EQ(recorder.lines[2].rfind("T Accepted /", 0), 0u) << recorder.lines[2];
  // "T Accepted " is 11 characters long, and the last space stands before the trailing number. For
  // "T Accepted /x/7 0" that space is at 15, so 15 - 11 = 4 characters are taken: "/x/7".
  const std::string path = recorder.lines[2].substr(11, recorder.lines[2].rfind(' ') - 11);
  ASSERT_TRUE(client.SendWhat(kHandlerPing));
  // Waiting for the batch to close before disconnecting keeps the disconnect result out of the
  // message's drain; otherwise its lines could land before "T End".
  ASSERT_TRUE(recorder.WaitFor("T End"));
  client.Close();
  ASSERT_TRUE(recorder.WaitFor("T Event mcr5"));
  thread.StopThread(true);
  ASSERT_TRUE(recorder.WaitFor("T Event mcr9"));

  // Each result gives its own signal first and the catch-all Event line straight after. Begin and
  // End surround the message alone; the attach, disconnect and exit results open no batch.
  const std::vector<std::string> expected = {
      "T FactoryAttached", "T Event mcr6",
      "T Accepted " + path + " 0", "T Event mcr1",  // "mcr1" carries no port
      "T Attached " + path, "T Event mcr2",
      "T Begin", "T Message ping " + path, "T Event mcr0", "T End",
      "T Disconnected " + path, "T Event mcr4",
      "T Detached " + path, "T Event mcr5",
      "T Exited", "T Event mcr9",
  };
  EXPECT_EQ(recorder.lines, expected);
}

TEST(QMessageTransceiverThreadTest, HandlersEndTheirBatchesInReverseOrderWithinOneDrain) {
  HeldWakeThread thread;
  ASSERT_EQ(thread.StartThread(), 0);
  PairedHandler a("A");
  PairedHandler b("B");
  SignalRecorder recorder;
  recorder.Watch(a.handler, "A");
  recorder.Watch(b.handler, "B");
  ASSERT_TRUE(a.Start(thread));
  ASSERT_TRUE(b.Start(thread));
  // A was started first, so B's last attach line is the one to wait for. The exact comparison
  // below then also shows that no Begin or End was recorded.
  ASSERT_TRUE(recorder.WaitFor("B Event mcr2"));
  // Attach drains carry no Message: no batch.
  EXPECT_EQ(recorder.lines, (std::vector<std::string>{"A Attached", "A Event mcr2", "B Attached", "B Event mcr2"}));

  recorder.Clear();
  recorder.Watch(thread, "T");
  thread.hold = true;  // let the results pile up, then drain them in one pass
  ASSERT_TRUE(a.client.SendWhat(kHandlerPing));
  // Waiting for the queue to grow by one after each send fixes the order A, B, A. The messages
  // travel over two sockets, so without these waits they could be queued in another order.
  ASSERT_TRUE(WaitForQueuedResults(thread, 1));
  ASSERT_TRUE(b.client.SendWhat(kHandlerPing));
  ASSERT_TRUE(WaitForQueuedResults(thread, 2));
  ASSERT_TRUE(a.client.SendWhat(kHandlerReply));
  ASSERT_TRUE(WaitForQueuedResults(thread, 3));
  thread.HandleQueuedIncomingEvents();

  std::vector<std::string> handlerAndBatchLines;
  for (const std::string& line : recorder.lines) {
    // The thread's per-message lines are left out so that the list shows only how the batches
    // nest; "T Begin" and "T End" stay in.
    if (line.rfind("T Message", 0) == 0 || line.rfind("T Event", 0) == 0) continue;
    handlerAndBatchLines.push_back(line);
  }
  // The thread's batch encloses those of the handlers. A opens first and B second, so B closes
  // first. A's second message falls into its open batch and gives no second "A Begin".
  const std::vector<std::string> expected = {
      "T Begin",
      "A Begin", "A Message ping", "A Event mcr0",
      "B Begin", "B Message ping", "B Event mcr0",
      "A Message rply", "A Event mcr0",  // A's batch is already open
      "B End", "A End",
      "T End",
  };
  EXPECT_EQ(handlerAndBatchLines, expected);
  thread.hold = false;
}

TEST(QMessageTransceiverThreadTest, HandlerGetsItsDrainReplyAndIsLeftDetachedWhenItsThreadGoes) {
  // Held by pointer so that the thread can be destroyed below while the handler lives on.
  auto thread = std::make_unique<QMessageTransceiverThread>();
  ASSERT_EQ(thread->StartThread(), 0);
  PairedHandler a("A");
  SignalRecorder recorder;
  recorder.Watch(a.handler, "A");
  ASSERT_TRUE(a.Start(*thread));
  EXPECT_EQ(a.handler.GetSessionPath().Cstr(), "/*/" + std::to_string(a.handler.GetSessionId()));

  // Nothing queued: answered as soon as the request is handled.
  ASSERT_EQ(a.handler.RequestDrainedSignal(ObtainMessageFromPool(kHandlerReply)), 0);
  EXPECT_TRUE(recorder.WaitFor("A Drained rply"));

  ASSERT_EQ(a.handler.SendMessageToSession(ObtainMessageFromPool(kHandlerPing)), 0);
  const MessageRef delivered = a.client.Receive();
  ASSERT_TRUE(delivered);
  EXPECT_EQ(delivered->what, kHandlerPing);

  thread.reset();
  EXPECT_FALSE(a.handler.IsAttached());
  // Losing the thread also clears the path, and both kinds of request then report -1 instead of
  // reaching for the old thread.
  EXPECT_EQ(a.handler.GetSessionPath().Length(), 0u);
  EXPECT_EQ(a.handler.SendMessageToSession(ObtainMessageFromPool(kHandlerPing)), -1);
  EXPECT_EQ(a.handler.RequestDrainedSignal(), -1);
}

/// Hands out one session made in advance, so a handler can be registered for it before
/// the connection is accepted.
class PresetFactory : public ThreadWorkerSessionFactory {
 public:
  explicit PresetFactory(const ThreadWorkerSessionRef& session) : session_(session) {}
  // Every call returns the same object, so the factory suits a test with a single connection. The
  // member keeps its own reference to the session.
  ThreadWorkerSession* CreateWorkerSession() override { return session_.GetItem(); }

 private:
  ThreadWorkerSessionRef session_;
};

TEST(QMessageTransceiverThreadTest, AcceptedResultReachesAHandlerOnlyAsInternalEvent) {
  QMessageTransceiverThread thread;
  QMessageTransceiverHandler handler;
  const ThreadWorkerSessionRef session(new ThreadWorkerSession);
  // The handler is registered before the thread listens or runs, so it is already in place when
  // the accept result for this session arrives.
  ASSERT_EQ(thread.AttachHandler(&thread, &handler, session), 0);
  SignalRecorder recorder;
  recorder.Watch(handler, "H");
  recorder.Watch(thread, "T");
  ASSERT_EQ(thread.ListenOnPort(0, ReflectSessionFactoryRef(new PresetFactory(session))), 0);
  uint16_t port = 0;
  QObject::connect(&thread, &QMessageTransceiverThread::FactoryAttached, &thread, [&](quint16 p) { port = p; });
  ASSERT_EQ(thread.StartThread(), 0);
  ASSERT_TRUE(WaitUntil([&] { return port != 0; }));

  TestClient client;
  ASSERT_TRUE(client.Connect(port));
  ASSERT_TRUE(recorder.WaitFor("H Event mcr2"));
  std::vector<std::string> handlerLines;
  for (const std::string& line : recorder.lines) {
    if (line[0] == 'H') handlerLines.push_back(line);
  }
  // "mcr1" comes without a named handler signal before it, whereas the attach result gives both
  // lines. The thread does report the accept by name, as checked next.
  EXPECT_EQ(handlerLines, (std::vector<std::string>{"H Event mcr1", "H Attached", "H Event mcr2"}));
  EXPECT_TRUE(recorder.Has("T Accepted " + std::string(session->SessionRootPath().Cstr()) + " 0"));
}

TEST(QMessageTransceiverThreadTest, HandlerDeletedByItsOwnSlotLeavesTheDrainIntact) {
  HeldWakeThread thread;
  ASSERT_EQ(thread.StartThread(), 0);
  auto a = std::make_unique<PairedHandler>("A");
  PairedHandler b("B");
  ASSERT_TRUE(a->Start(thread));
  ASSERT_TRUE(b.Start(thread));
  SignalRecorder recorder;
  recorder.Watch(b.handler, "B");
  ASSERT_TRUE(recorder.WaitFor("B Event mcr2"));
  recorder.Clear();
  // The slot destroys the handler that is emitting the signal, along with its client. The thread
  // serves as context object, so the connection does not depend on a receiver inside the deleted
  // pair.
  QObject::connect(&a->handler, &QMessageTransceiverHandler::MessageReceived, &thread,
                   [&](const MessageRef&) { a.reset(); });

  thread.hold = true;
  // The pointer stays valid for both sends because the slot that frees the pair runs only in the
  // held drain below.
  TestClient* clientA = &a->client;
  ASSERT_TRUE(clientA->SendWhat(kHandlerPing));
  ASSERT_TRUE(WaitForQueuedResults(thread, 1));
  ASSERT_TRUE(clientA->SendWhat(kHandlerPing));  // reaches no handler once A is gone
  ASSERT_TRUE(WaitForQueuedResults(thread, 2));
  // B's message is queued behind both of A's, so its complete batch shows that the drain went on
  // after A was deleted.
  ASSERT_TRUE(b.client.SendWhat(kHandlerPing));
  ASSERT_TRUE(WaitForQueuedResults(thread, 3));
  thread.HandleQueuedIncomingEvents();
  thread.hold = false;

  EXPECT_FALSE(a);
  EXPECT_EQ(recorder.lines, (std::vector<std::string>{"B Begin", "B Message ping", "B Event mcr0", "B End"}));
  EXPECT_EQ(thread.CountHandlers(), 1u);
}

// The catch-all signals of the thread and the handler, and the thread's own message
// signal, reach receivers connected after earlier drains found none, also when a slot
// connects one in the middle of a drain, and stop once they are disconnected.
TEST(QMessageTransceiverThreadTest, PerResultSignalsFollowConnectionsMadeBetweenResults) {
  HeldWakeThread thread;
  ASSERT_EQ(thread.StartThread(), 0);
  PairedHandler a("A");
  bool attached = false;
  // A plain flag is used here because a recorder would connect to the catch-all signals, and this
  // test needs the early drains to find no receiver for them.
  QObject::connect(&a.handler, &QMessageTransceiverHandler::SessionAttached, &thread, [&] { attached = true; });
  ASSERT_TRUE(a.Start(thread));
  ASSERT_TRUE(WaitUntil([&] { return attached; }));
  std::vector<std::string> heard;
  // Declared after the list, so it is destroyed first and its connections end before the list
  // their slots write to.
  QObject context;
  QMetaObject::Connection lateEvents;
  QObject::connect(&a.handler, &QMessageTransceiverHandler::MessageReceived, &context, [&](const MessageRef&) {
    heard.push_back("A message");
    // Only a message that finds the list empty connects the signal. In the first drain the second
    // message makes the size 3 and returns here, so there is no double connection. The last drain
    // starts from a cleared list and connects again, but no result follows to be heard.
    if (heard.size() != 1) return;
    lateEvents = QObject::connect(&thread, &QMessageTransceiverThread::InternalThreadEvent, &context,
                                  [&](quint32 code, const MessageRef&, const String&, quint16) {
                                    heard.push_back("T late " + test::CodeText(code));
                                  });
  });
  thread.hold = true;
  // The count restarts at 1 on each call because the previous drain emptied the queue.
  const auto drainPings = [&](uint32_t count) {
    for (uint32_t i = 1; i <= count; ++i) {
      ASSERT_TRUE(a.client.SendWhat(kHandlerPing));
      ASSERT_TRUE(WaitForQueuedResults(thread, i));
    }
    thread.HandleQueuedIncomingEvents();
  };
  drainPings(2);  // the first one's slot connects the thread's catch-all signal
  // A result's thread signals go out before its handler signals. The connection made in the first
  // message's handler slot is therefore too late for that result and hears only the second.
  EXPECT_EQ(heard, (std::vector<std::string>{"A message", "T late mcr0", "A message"}));

  heard.clear();
  const QMetaObject::Connection connections[] = {
      QObject::connect(&thread, &QMessageTransceiverThread::MessageReceived, &context,
                       [&](const MessageRef&, const String&) { heard.push_back("T message"); }),
      QObject::connect(&a.handler, &QMessageTransceiverHandler::InternalHandlerEvent, &context,
                       [&](quint32 code, const MessageRef&) { heard.push_back("A event " + test::CodeText(code)); }),
  };
  drainPings(1);
  // The full order for one message: the thread's own signal, its catch-all, then the handler's own
  // signal and its catch-all.
  EXPECT_EQ(heard, (std::vector<std::string>{"T message", "T late mcr0", "A message", "A event mcr0"}));

  heard.clear();
  for (const QMetaObject::Connection& c : connections) QObject::disconnect(c);
  QObject::disconnect(lateEvents);
  drainPings(1);
  EXPECT_EQ(heard, (std::vector<std::string>{"A message"}));
  thread.hold = false;
}

TEST(QMessageTransceiverThreadTest, ResetEndsListedBatchesAndDetachesEveryHandler) {
  QMessageTransceiverThread thread;
  ASSERT_EQ(thread.StartThread(), 0);
  PairedHandler a("A");
  ASSERT_TRUE(a.Start(thread));
  SignalRecorder recorder;
  recorder.Watch(a.handler, "A");
  ASSERT_TRUE(recorder.WaitFor("A Event mcr2"));
  // Reset from inside a drain, while A's batch is open.
  QObject::connect(&a.handler, &QMessageTransceiverHandler::MessageReceived, &thread,
                   [&](const MessageRef&) { thread.Reset(); });
  ASSERT_TRUE(a.client.SendWhat(kHandlerPing));
  ASSERT_TRUE(recorder.WaitFor("A End"));
  EXPECT_FALSE(a.handler.IsAttached());
  EXPECT_EQ(thread.CountHandlers(), 0u);
  // Exactly one End: the reset closes the open batch, and the drain it interrupted must not close
  // it again.
  EXPECT_EQ(std::count(recorder.lines.begin(), recorder.lines.end(), "A End"), 1);
}

TEST(QMessageTransceiverThreadTest, ResetInsideADrainDropsTheResultsAlreadyTaken) {
  HeldWakeThread thread;
  ASSERT_EQ(thread.StartThread(), 0);
  PairedHandler a("A");
  ASSERT_TRUE(a.Start(thread));
  SignalRecorder recorder;
  recorder.Watch(a.handler, "A");
  ASSERT_TRUE(recorder.WaitFor("A Event mcr2"));
  thread.hold = true;
  for (uint32_t i = 1; i <= 3; ++i) {
    ASSERT_TRUE(a.client.SendWhat(kHandlerPing));
    ASSERT_TRUE(WaitForQueuedResults(thread, i));
  }
  int messages = 0;
  // The slot runs at the first of three messages, so a count of 1 means the other two were never
  // emitted.
  QObject::connect(&thread, &QMessageTransceiverThread::MessageReceived, &thread, [&] {
    ++messages;
    thread.Reset();
  });
  // The drain takes all three at once; the reset discards the two not yet emitted.
  thread.HandleQueuedIncomingEvents();
  EXPECT_EQ(messages, 1);
  uint32_t code = 0;
  // An empty queue answers -1, which shows that the dropped results were not put back for a later
  // drain.
  EXPECT_EQ(thread.TakeNextResult(code), -1);
  thread.hold = false;
}

}  // namespace
}  // namespace msgkit
