// MessageTransceiverThreadTest.cpp — an owner thread drives a transceiver thread through commands and reads its results.
#include "msgkit/reflector/MessageTransceiverThread.h"

#include "ServerTestSupport.h"
#include "msgkit/reflector/AbstractSessionIOPolicy.h"
#include "msgkit/reflector/ReflectServer.h"
#include "msgkit/reflector/ThreadWorkerSession.h"
#include "msgkit/util/NetworkUtilityFunctions.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace msgkit {
namespace {

using test::kDeadline;
using test::TestClient;

// A name whose 64-character label no resolver accepts: the lookup fails before any
// query leaves the machine.
const std::string kUnresolvableHost = std::string(64, 'x') + ".invalid";

std::string CodeText(uint32_t code) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) text += static_cast<char>((code >> shift) & 0xFF);
  return text;
}

struct Result {
  uint32_t code = 0;
  MessageRef msg;
  String path;
  uint16_t port = 0;
};

/// Takes the next result, waiting on the owner's wake-up socket while the thread runs.
bool NextResult(MessageTransceiverThread& thread, Result& out) {
  const auto deadline = std::chrono::steady_clock::now() + kDeadline;
  for (;;) {
    if (thread.TakeNextResult(out.code, &out.msg, &out.path, &out.port) >= 0) return true;
    if (!thread.IsRunning()) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd entry{thread.OwnerWakeSocket(), POLLIN, 0};
    if (poll(&entry, 1, static_cast<int>(left.count())) <= 0) return false;
  }
}

/// The next result, which must have `code`.
Result Expect(MessageTransceiverThread& thread, uint32_t code) {
  Result r;
  EXPECT_TRUE(NextResult(thread, r)) << "no result, wanted " << CodeText(code);
  EXPECT_EQ(CodeText(r.code), CodeText(code));
  return r;
}

std::vector<std::string> SessionPaths(const Message& msg) {
  std::vector<std::string> paths;
  String path;
  for (uint32_t i = 0; msg.ReadString("sfrm", i, path) == 0; ++i) paths.emplace_back(path.Cstr());
  return paths;
}

MessageRef MakeMessage(uint32_t what) { return ObtainMessageFromPool(what); }

MessageRef MakeBigMessage(uint32_t what) {
  // Far more than a local socket buffers, so it stays queued until the peer reads.
  MessageRef msg = ObtainMessageFromPool(what);
  const std::string bulk(4 * 1024 * 1024, 'b');
  EXPECT_EQ(msg->AppendString("bulk", String(bulk.c_str())), 0);
  return msg;
}

constexpr uint32_t kPing = MakeTypeCode("ping");
constexpr uint32_t kPong = MakeTypeCode("pong");
constexpr uint32_t kUser = MakeTypeCode("user");
constexpr uint32_t kReply = MakeTypeCode("rply");

class MessageTransceiverThreadTest : public ::testing::Test {
 protected:
  /// A worker on one end of a socket pair; the client end goes to `client`. The path of
  /// the new session comes from its "mcr2".
  std::string AttachPairedWorker(TestClient& client) {
    int32_t ours = -1;
    int32_t theirs = -1;
    EXPECT_EQ(CreateConnectedSocketPair(&ours, &theirs, false), 0);
    client.Adopt(theirs);
    EXPECT_EQ(thread.AttachSocketSession(ours), 0);
    return Expect(thread, kTransceiverSessionAttached).path.Cstr();
  }

  MessageTransceiverThread thread;
};

TEST_F(MessageTransceiverThreadTest, AcceptedConnectionReportsEveryEventInOrder) {
  ASSERT_EQ(thread.ListenOnPort(0), 0);  // before the start: installed at once
  const Result listening = Expect(thread, kTransceiverFactoryAttached);
  ASSERT_NE(listening.port, 0);
  ASSERT_EQ(thread.StartThread(), 0);

  TestClient client;
  ASSERT_TRUE(client.Connect(listening.port));
  const std::string path = Expect(thread, kTransceiverSessionAccepted).path.Cstr();
  EXPECT_EQ(Expect(thread, kTransceiverSessionAttached).path.Cstr(), path);
  // "/<host>/<session id>"
  ASSERT_EQ(path.rfind('/'), path.find('/', 1));
  EXPECT_EQ(path[0], '/');

  ASSERT_TRUE(client.SendWhat(kPing));
  const Result received = Expect(thread, kTransceiverMessageReceived);
  EXPECT_EQ(received.path.Cstr(), path);
  ASSERT_TRUE(received.msg);
  EXPECT_EQ(CodeText(received.msg->what), "ping");

  ASSERT_EQ(thread.SendMessageToSessions(MakeMessage(kPong), path.c_str()), 0);
  const MessageRef answer = client.Receive();
  ASSERT_TRUE(answer);
  EXPECT_EQ(CodeText(answer->what), "pong");

  client.Close();
  EXPECT_EQ(Expect(thread, kTransceiverSessionDisconnected).path.Cstr(), path);
  EXPECT_EQ(Expect(thread, kTransceiverSessionDetached).path.Cstr(), path);

  // The factory goes after the supervisor: no "mcr7", the last result is "mcr9".
  thread.StopThread(true);
  Expect(thread, kTransceiverServerExited);
  Result none;
  EXPECT_FALSE(NextResult(thread, none)) << CodeText(none.code);
}

TEST_F(MessageTransceiverThreadTest, OutgoingConnectionReportsAttachedThenConnected) {
  uint16_t port = 0;
  const int32_t listener = CreateListeningSocket(0, 5, &port, kLoopbackIPAddress);
  ASSERT_GE(listener, 0);
  ASSERT_EQ(thread.StartThread(), 0);

  struct Row {
    const char* name;
    bool byName;
  };
  for (const Row& row : {Row{"ByAddress", false}, Row{"ByHostName", true}}) {
    SCOPED_TRACE(row.name);
    ASSERT_EQ(row.byName ? thread.ConnectByHostName("127.0.0.1", port) : thread.ConnectByAddress(kLoopbackIPAddress, port), 0);
    const std::string path = Expect(thread, kTransceiverSessionAttached).path.Cstr();
    EXPECT_EQ(Expect(thread, kTransceiverSessionConnected).path.Cstr(), path);
    const int32_t accepted = AcceptConnection(listener);
    EXPECT_GE(accepted, 0);
    CloseSocketDescriptor(accepted);
    EXPECT_EQ(Expect(thread, kTransceiverSessionDisconnected).path.Cstr(), path);
    EXPECT_EQ(Expect(thread, kTransceiverSessionDetached).path.Cstr(), path);
  }
  CloseSocketDescriptor(listener);
}

TEST_F(MessageTransceiverThreadTest, UnresolvableHostFailsAtOnceWhenStoppedAndReportsDisconnectWhenRunning) {
  EXPECT_EQ(thread.ConnectByHostName(kUnresolvableHost.c_str(), 80), -1);
  ASSERT_EQ(thread.StartThread(), 0);
  ASSERT_EQ(thread.ConnectByHostName(kUnresolvableHost.c_str(), 80), 0);
  const Result failed = Expect(thread, kTransceiverSessionDisconnected);
  EXPECT_EQ(failed.path.Length(), 0u);  // the session never attached
}

TEST_F(MessageTransceiverThreadTest, ConnectToAddressZeroWhileRunningYieldsNoResult) {
  ASSERT_EQ(thread.StartThread(), 0);
  ASSERT_EQ(thread.ConnectByAddress(0, 80), 0);
  ASSERT_EQ(thread.RequestDrainedReply(MakeMessage(kReply), "/nobody/*"), 0);
  const Result next = Expect(thread, kTransceiverOutputDrained);  // no "mcr4" before it
  ASSERT_TRUE(next.msg);
  EXPECT_EQ(CodeText(next.msg->what), "rply");
}

TEST_F(MessageTransceiverThreadTest, CommandsPostedBeforeTheStartRunRightAfterIt) {
  TestClient client;
  const std::string path = AttachPairedWorker(client);  // attached directly: "mcr2" is queued already
  ASSERT_EQ(thread.SendMessageToSessions(MakeMessage(kPong)), 0);
  ASSERT_EQ(thread.RequestDrainedReply(MakeMessage(kReply)), 0);
  ASSERT_EQ(thread.StartThread(), 0);

  const MessageRef first = client.Receive();
  ASSERT_TRUE(first);
  EXPECT_EQ(CodeText(first->what), "pong");
  Expect(thread, kTransceiverOutputDrained);
}

TEST_F(MessageTransceiverThreadTest, OwnerOperationsRefuseOrSkipWhatNeedsNoCommand) {
  EXPECT_EQ(thread.SendMessageToSessions(MessageRef()), -1);
  EXPECT_EQ(thread.StopListeningOnPort(1234), 0);  // no server yet
  EXPECT_EQ(thread.SetDefaultRoutingPath(String()), 0);
  EXPECT_EQ(thread.GetServer(), nullptr);  // none of these needed one
}

TEST_F(MessageTransceiverThreadTest, DrainReplyListsTheSelectedWorkersOrTheRequestPath) {
  TestClient first;
  TestClient second;
  ASSERT_EQ(thread.StartThread(), 0);
  const std::string path1 = AttachPairedWorker(first);
  const std::string path2 = AttachPairedWorker(second);

  struct Row {
    const char* name;
    const char* path;
    std::vector<std::string> expected;
  };
  const Row rows[] = {
      {"EveryWorker", nullptr, {path1, path2}},
      {"OneWorker", path2.c_str(), {path2}},
      {"NoWorkerMatches", "/nohost/*", {"/nohost/*"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_EQ(thread.RequestDrainedReply(MakeMessage(kReply), row.path), 0);
    // The whole result: "sfrm" holds one value per worker.
    MessageRef drained;
    ASSERT_GE(thread.WaitForThreadReply(drained, CurrentRunTimeMicros() + 10'000'000), 0);
    ASSERT_TRUE(drained);
    EXPECT_EQ(CodeText(drained->what), "mcr8");
    EXPECT_EQ(SessionPaths(*drained), row.expected);
    MessageRef reply;
    ASSERT_EQ(drained->ReadMessage("mssg", reply), 0);  // the caller's reply comes back
    EXPECT_EQ(CodeText(reply->what), "rply");
  }
}

TEST_F(MessageTransceiverThreadTest, DrainReplyWaitsUntilTheWorkerHasWrittenItsOutput) {
  TestClient client;
  ASSERT_EQ(thread.StartThread(), 0);
  const std::string path = AttachPairedWorker(client);

  ASSERT_EQ(thread.SendMessageToSessions(MakeBigMessage(kUser), path.c_str()), 0);
  ASSERT_EQ(thread.RequestDrainedReply(MakeMessage(kReply), path.c_str()), 0);
  // Answered at once (nobody matches), so it overtakes the held request.
  ASSERT_EQ(thread.RequestDrainedReply(MakeMessage(kPong), "/nohost/*"), 0);
  const Result early = Expect(thread, kTransceiverOutputDrained);
  ASSERT_TRUE(early.msg);
  EXPECT_EQ(CodeText(early.msg->what), "pong");

  const MessageRef bulk = client.Receive();
  ASSERT_TRUE(bulk);
  EXPECT_EQ(CodeText(bulk->what), "user");
  const Result late = Expect(thread, kTransceiverOutputDrained);
  ASSERT_TRUE(late.msg);
  EXPECT_EQ(CodeText(late.msg->what), "rply");
  EXPECT_EQ(late.path.Cstr(), path);
}

TEST_F(MessageTransceiverThreadTest, DrainReplyComesWhenTheSessionClosesBeforeWriting) {
  TestClient client;
  ASSERT_EQ(thread.StartThread(), 0);
  const std::string path = AttachPairedWorker(client);
  ASSERT_EQ(thread.SendMessageToSessions(MakeBigMessage(kUser), path.c_str()), 0);
  ASSERT_EQ(thread.RequestDrainedReply(MakeMessage(kReply), path.c_str()), 0);
  // Proves the request has been handled (and the tag is held) before the peer goes.
  ASSERT_EQ(thread.RequestDrainedReply(MakeMessage(kPong), "/nohost/*"), 0);
  Expect(thread, kTransceiverOutputDrained);

  client.Close();
  EXPECT_EQ(Expect(thread, kTransceiverSessionDisconnected).path.Cstr(), path);
  const Result drained = Expect(thread, kTransceiverOutputDrained);
  ASSERT_TRUE(drained.msg);
  EXPECT_EQ(CodeText(drained.msg->what), "rply");
  Expect(thread, kTransceiverSessionDetached);
}

TEST_F(MessageTransceiverThreadTest, DrainReplyWaitsForTheCallersOwnTagReference) {
  ASSERT_EQ(thread.StartThread(), 0);
  DrainTagRef tag(new DrainTag);
  ASSERT_EQ(thread.RequestDrainedReply(MakeMessage(kReply), "/nohost/*", tag), 0);
  ASSERT_EQ(thread.RequestDrainedReply(MakeMessage(kPong), "/nohost/*"), 0);
  const Result marker = Expect(thread, kTransceiverOutputDrained);  // both requests are handled now
  ASSERT_TRUE(marker.msg);
  EXPECT_EQ(CodeText(marker.msg->what), "pong");
  uint32_t code = 0;
  EXPECT_EQ(thread.TakeNextResult(code), -1);  // the caller still holds the first tag

  tag.ReleaseItem();  // the last reference goes on this thread: the reply is posted now
  MessageRef reply;
  ASSERT_GE(thread.TakeNextResult(code, &reply), 0);
  EXPECT_EQ(CodeText(code), "mcr8");
  ASSERT_TRUE(reply);
  EXPECT_EQ(CodeText(reply->what), "rply");
}

TEST_F(MessageTransceiverThreadTest, ResetDiscardsQueuesAndOutstandingDrainRequests) {
  TestClient client;
  ASSERT_EQ(thread.StartThread(), 0);
  const std::string path = AttachPairedWorker(client);
  ASSERT_EQ(thread.SendMessageToSessions(MakeBigMessage(kUser), path.c_str()), 0);
  const DrainTagRef tag(new DrainTag);
  ASSERT_EQ(thread.RequestDrainedReply(MakeMessage(kReply), path.c_str(), tag), 0);
  ASSERT_EQ(thread.RequestDrainedReply(MakeMessage(kPong), "/nohost/*"), 0);
  Expect(thread, kTransceiverOutputDrained);

  thread.Reset();
  Result none;
  EXPECT_FALSE(NextResult(thread, none)) << CodeText(none.code);  // "mcr9" and the rest discarded
  // The worker let go of the tag while the supervisor was gone: no reply, ever.
  EXPECT_EQ(tag->GetRefCount(), 1);
  EXPECT_FALSE(client.Receive());
}

TEST_F(MessageTransceiverThreadTest, ResetClosesTheSocketOfADiscardedAttachCommand) {
  ASSERT_EQ(thread.StartThread(), 0);
  thread.StopThread(false);  // the loop ends; commands behind the stop stay queued
  int32_t ours = -1;
  int32_t theirs = -1;
  ASSERT_EQ(CreateConnectedSocketPair(&ours, &theirs, true), 0);
  ASSERT_EQ(thread.AttachSocketSession(ours), 0);  // still counted as running: posted

  thread.Reset();
  uint8_t byte = 0;
  EXPECT_EQ(read(theirs, &byte, 1), 0);  // end of stream: the holder closed our end
  CloseSocketDescriptor(theirs);
}

TEST_F(MessageTransceiverThreadTest, CommandsBehindAStopWaitForTheNextStart) {
  ASSERT_EQ(thread.StartThread(), 0);
  thread.StopThread(false);
  ASSERT_EQ(thread.RequestDrainedReply(MakeMessage(kReply), "/later/*"), 0);
  ASSERT_EQ(thread.WaitForThreadExit(), 0);
  Expect(thread, kTransceiverServerExited);
  Result none;
  EXPECT_FALSE(NextResult(thread, none)) << CodeText(none.code);

  ASSERT_EQ(thread.StartThread(), 0);  // a new server and supervisor
  const Result drained = Expect(thread, kTransceiverOutputDrained);
  EXPECT_EQ(drained.path.Cstr(), std::string("/later/*"));
}

TEST_F(MessageTransceiverThreadTest, WorkersIgnoreReservedCodesAndPassOtherMessagesToTheirClients) {
  TestClient a;
  TestClient b;
  ASSERT_EQ(thread.StartThread(), 0);
  AttachPairedWorker(a);
  AttachPairedWorker(b);

  ASSERT_TRUE(a.SendWhat(kPing));  // "mcr0" reaches worker b too, which must ignore it
  Expect(thread, kTransceiverMessageReceived);
  ASSERT_EQ(thread.PostToThread(MakeMessage(kTransceiverCommandLast)), 0);  // "mcc:": reserved, ignored
  // Any other code is handled as the supervisor's own client's Message: sent to all.
  ASSERT_EQ(thread.PostToThread(MakeMessage(kUser)), 0);
  for (TestClient* client : {&a, &b}) {
    const MessageRef first = client->Receive();
    ASSERT_TRUE(first);
    EXPECT_EQ(CodeText(first->what), "user");
  }
}

TEST_F(MessageTransceiverThreadTest, EndSessionsDetachesTheMatchingWorker) {
  TestClient a;
  TestClient b;
  ASSERT_EQ(thread.StartThread(), 0);
  AttachPairedWorker(a);
  const std::string pathB = AttachPairedWorker(b);
  ASSERT_EQ(thread.EndSessions(pathB.c_str()), 0);
  EXPECT_EQ(Expect(thread, kTransceiverSessionDetached).path.Cstr(), pathB);
  EXPECT_TRUE(b.WaitForClose());
  ASSERT_EQ(thread.SendMessageToSessions(MakeMessage(kPong)), 0);
  const MessageRef stillThere = a.Receive();
  ASSERT_TRUE(stillThere);
  EXPECT_EQ(CodeText(stillThere->what), "pong");
}

TEST_F(MessageTransceiverThreadTest, DefaultRoutingPathSelectsSessionsForCommandsWithoutOne) {
  TestClient a;
  TestClient b;
  ASSERT_EQ(thread.StartThread(), 0);
  AttachPairedWorker(a);
  const std::string pathB = AttachPairedWorker(b);
  ASSERT_EQ(thread.SetDefaultRoutingPath(String(pathB.c_str())), 0);
  ASSERT_EQ(thread.SendMessageToSessions(MakeMessage(kUser)), 0);
  ASSERT_EQ(thread.SendMessageToSessions(MakeMessage(kPong), ""), 0);  // an explicit empty path: everyone
  const MessageRef toA = a.Receive();
  ASSERT_TRUE(toA);
  EXPECT_EQ(CodeText(toA->what), "pong");
  const MessageRef toB = b.Receive();
  ASSERT_TRUE(toB);
  EXPECT_EQ(CodeText(toB->what), "user");
}

TEST_F(MessageTransceiverThreadTest, EncodingCommandChangesTheFramesTheClientGets) {
  ASSERT_EQ(thread.StartThread(), 0);
  int32_t ours = -1;
  int32_t theirs = -1;
  ASSERT_EQ(CreateConnectedSocketPair(&ours, &theirs, true), 0);
  ASSERT_EQ(thread.AttachSocketSession(ours), 0);
  const std::string path = Expect(thread, kTransceiverSessionAttached).path.Cstr();
  ASSERT_EQ(thread.SetSessionEncoding(MakeTypeCode("Enc9"), path.c_str()), 0);
  MessageRef msg = MakeMessage(kUser);
  const std::string text(1000, 'a');  // compressible, and long enough to be compressed
  ASSERT_EQ(msg->AppendString("text", String(text.c_str())), 0);
  ASSERT_EQ(thread.SendMessageToSessions(msg, path.c_str()), 0);

  // Frame header: body size, then the encoding, both little-endian.
  uint8_t header[8];
  ASSERT_EQ(recv(theirs, header, sizeof(header), MSG_WAITALL), 8);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(header + 4), 4), "9cnE");
  CloseSocketDescriptor(theirs);
}

TEST_F(MessageTransceiverThreadTest, DestroyingARunningThreadStopsItFirst) {
  auto* running = new MessageTransceiverThread;
  ASSERT_EQ(running->ListenOnPort(0), 0);
  ASSERT_EQ(running->StartThread(), 0);
  delete running;  // must neither hang nor leave the internal thread behind
}

/// A worker whose first Message from its client keeps the internal thread inside this
/// session until the test lets it go.
class StallingWorker : public ThreadWorkerSession {
 public:
  void MessageReceivedFromGateway(const MessageRef& msg, void* userData) override {
    {
      std::unique_lock<std::mutex> lock(mutex);
      if (!stalled) {
        stalled = true;
        changed.notify_all();
        changed.wait(lock, [this] { return released; });
      }
    }
    ThreadWorkerSession::MessageReceivedFromGateway(msg, userData);
  }
  bool WaitUntilStalled() {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, kDeadline, [this] { return stalled; });
  }
  void Release() {
    const std::lock_guard<std::mutex> lock(mutex);
    released = true;
    changed.notify_all();
  }

  std::mutex mutex;
  std::condition_variable changed;
  bool stalled = false;
  bool released = false;
};

bool EventuallyTrue(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + kDeadline;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

TEST(MessageTransceiverThreadReadinessTest, UnreadInputShowsUntilTheInternalThreadHasServedIt) {
  MessageTransceiverThread owner;
  EXPECT_FALSE(owner.HasUnservedEvents());  // no server yet
  auto* worker = new StallingWorker;
  const AbstractReflectSessionRef workerRef(worker);
  int32_t ours = -1;
  int32_t theirs = -1;
  ASSERT_EQ(CreateConnectedSocketPair(&ours, &theirs, false), 0);
  TestClient client(theirs);
  ASSERT_EQ(owner.AttachSocketSession(ours, workerRef), 0);
  ASSERT_EQ(owner.StartThread(), 0);
  Expect(owner, kTransceiverSessionAttached);
  EXPECT_TRUE(EventuallyTrue([&] { return !owner.HasUnservedEvents(); }));  // idle in its wait

  ASSERT_TRUE(client.SendWhat(kPing));
  ASSERT_TRUE(worker->WaitUntilStalled());
  // Read off the socket, but held up in the session before it became a result.
  EXPECT_TRUE(owner.HasUnservedEvents());
  // Written while the internal thread is busy elsewhere: readable, not yet read.
  ASSERT_TRUE(client.SendWhat(kUser));
  EXPECT_TRUE(EventuallyTrue([&] { return owner.HasUnservedEvents(); }));
  EXPECT_TRUE(owner.HasUnservedEvents());  // still: nothing reads it meanwhile

  worker->Release();
  for (const uint32_t what : {kPing, kUser}) {
    const Result received = Expect(owner, kTransceiverMessageReceived);
    ASSERT_TRUE(received.msg);
    EXPECT_EQ(CodeText(received.msg->what), CodeText(what));
  }
  EXPECT_TRUE(EventuallyTrue([&] { return !owner.HasUnservedEvents(); }));

  owner.Reset();
  EXPECT_FALSE(owner.HasUnservedEvents());  // its server is gone
}

/// A thread whose owner says whether it is taking results right now; it records when
/// its bursts of results start and end.
class OwnerStateThread : public MessageTransceiverThread {
 public:
  bool IsOwnerTakingResults() const override { return taking; }
  bool taking = false;  // set before the start
  std::vector<bool> holdMarks;  // internal thread; read once it has stopped

 protected:
  void NoteHoldingResults(bool holding) override { holdMarks.push_back(holding); }
};

/// Lets its session read a fixed number of bytes in every pass, so that input already
/// waiting takes several passes to read.
class FixedChunkInputPolicy : public AbstractSessionIOPolicy {
 public:
  explicit FixedChunkInputPolicy(uint32_t bytes) : bytes_(bytes) {}
  void PolicyHolderAdded(PolicyHolder) override {}
  void PolicyHolderRemoved(PolicyHolder) override {}
  void BeginIO(uint64_t) override {}
  bool OkayToTransfer(PolicyHolder) override { return true; }
  uint32_t GetMaxTransferChunkSize(PolicyHolder) override { return bytes_; }
  void BytesTransferred(PolicyHolder, uint32_t) override {}
  void EndIO(uint64_t) override {}

 private:
  uint32_t bytes_;
};

TEST(MessageTransceiverThreadBatchTest, AnIdleOwnerGetsABurstWholeAndABusyOneGetsFullBatchesAtOnce) {
  constexpr int32_t kCount = 200;  // all written before the start
  struct Case {
    const char* name;
    bool taking;
    uint32_t bytesPerPass;  // 0: the whole burst in one pass
    std::vector<uint32_t> batchSizes;
  };
  const Case cases[] = {
      {"IdleOnePass", false, 0, {200}},  // one hand-over, one wake-up
      {"BusyOnePass", true, 0, {64, 64, 64, 8}},  // the owner starts while the pass reads on
      // A burst read over many passes: handing over at each pass's end woke an idle owner
      // once per pass; it waits for the first pass that brings nothing new.
      {"IdleManyPasses", false, 512, {200}},
      {"BusyManyPasses", true, 512, {64, 64, 64, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OwnerStateThread owner;
    owner.taking = c.taking;
    int32_t ours = -1;
    int32_t theirs = -1;
    ASSERT_EQ(CreateConnectedSocketPair(&ours, &theirs, false), 0);
    TestClient client(theirs);
    AbstractReflectSessionRef worker(owner.MakeWorkerSession());
    ASSERT_TRUE(worker);
    if (c.bytesPerPass > 0) worker->InstallInputPolicy(AbstractSessionIOPolicyRef(new FixedChunkInputPolicy(c.bytesPerPass)));
    ASSERT_EQ(owner.AttachSocketSession(ours, worker), 0);
    for (int32_t i = 0; i < kCount; ++i) {
      MessageRef msg = MakeMessage(kUser);
      ASSERT_EQ(msg->AppendInt32("n", i), 0);
      ASSERT_TRUE(client.Send(msg));
    }
    ASSERT_EQ(owner.StartThread(), 0);

    std::vector<uint32_t> sizes;
    int32_t next = 0;
    const TransceiverResultBatch* current = nullptr;
    TransceiverResultHolder holder;
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    while (next < kCount && std::chrono::steady_clock::now() < deadline) {
      const TransceiverResult* result = owner.TakeNextResultRecord(holder);
      if (result == nullptr) {
        pollfd entry{owner.OwnerWakeSocket(), POLLIN, 0};
        (void)poll(&entry, 1, 100);
        continue;
      }
      if (result->code != kTransceiverMessageReceived) continue;
      if (holder.batch.GetItem() != current) {
        current = holder.batch.GetItem();
        sizes.push_back(0);
      }
      ++sizes.back();
      int32_t n = -1;
      ASSERT_TRUE(result->message);
      EXPECT_EQ(result->message->ReadInt32("n", n), 0);
      EXPECT_EQ(n, next++);
    }
    EXPECT_EQ(sizes, c.batchSizes);
    owner.StopThread(true);
    // One burst, however many hand-overs: an owner waiting for its end is told once.
    EXPECT_EQ(owner.holdMarks, (std::vector<bool>{true, false}));
  }
}

}  // namespace
}  // namespace msgkit
