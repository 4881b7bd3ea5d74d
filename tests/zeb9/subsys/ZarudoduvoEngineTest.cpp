// ZarudoduvoEngineTest.cpp — the simulator program in-process: options, short message lengths, routing by target, link input to
// replies, and the idle wait that replaces ticks while nothing is due.
#include "zeb9/subsys/ZarudoduvoMain.h"

#include "zeb9/casl/CaslSubsystem.h"
#include "zeb9/casl/FaderBank.h"
#include "zeb9/casl/MixerCore.h"
#include "zeb9/subsys/EngineTestSupport.h"
#include "zeb9/subsys/PortOutputBudget.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>
#include <string>
#include <vector>

namespace {

using engine_test::Bytes;
using msgkit::engine::ZarudoduvoOptions;

ZarudoduvoOptions Parse(std::vector<const char*> words) {
  words.insert(words.begin(), "zarudoduvo");
  ZarudoduvoOptions options;
  msgkit::engine::ParseZarudoduvoOptions(int32_t(words.size()), words.data(), &options);
  return options;
}

TEST(ZarudoduvoOptionsTest, ReadsEachCommandLine) {
  struct Row {
    const char* name;
    std::vector<const char*> words;
    std::string host;
    uint16_t connectPort;
    bool accept;
    uint16_t acceptPort;
    int32_t dsp;
    int32_t fakeId;
  };
  const Row rows[] = {
      {"NoArguments", {}, "127.0.0.1", 2980, false, 2981, 57, 56},
      {"HostPortAndId", {"host=10.0.0.5:3080", "id=3"}, "10.0.0.5", 3080, false, 2981, 3, 2},
      {"PortZeroKeeps2980", {"host=x:0"}, "x", 2980, false, 2981, 57, 56},
      {"AcceptAlone", {"accept"}, "127.0.0.1", 2980, true, 2981, 57, 56},
      {"AcceptWithPort", {"accept=3100", "fakeid=9"}, "127.0.0.1", 2980, true, 3100, 57, 9},
      {"AcceptZeroKeeps2981", {"accept=0"}, "127.0.0.1", 2980, true, 2981, 57, 56},
      {"OtherWordsIgnored", {"zarudoduvo", "daemon", "shmem=Simframe-3"}, "127.0.0.1", 2980, false, 2981, 57, 56},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const ZarudoduvoOptions o = Parse(row.words);
    EXPECT_EQ(std::string(o.host.Cstr()), row.host);
    EXPECT_EQ(o.connectPort, row.connectPort);
    EXPECT_EQ(o.acceptMode, row.accept);
    EXPECT_EQ(o.acceptPort, row.acceptPort);
    EXPECT_EQ(o.dspNumber, row.dsp);
    EXPECT_EQ(o.fakeId, row.fakeId);
    EXPECT_FALSE(o.isPublic);
    EXPECT_FALSE(o.remoteShutdown);
  }
  const ZarudoduvoOptions opened = Parse({"public", "remoteshutdown", "shutdownword=Wq3zP8"});
  EXPECT_TRUE(opened.isPublic);
  EXPECT_TRUE(opened.remoteShutdown);
  EXPECT_EQ(std::string(opened.shutdownWord.Cstr()), "Wq3zP8");
}

TEST(ZarudoduvoOptionsTest, ShortMessageLengthsByStatus) {
  const std::pair<uint8_t, uint32_t> rows[] = {{0x80, 3}, {0xBF, 3}, {0xC0, 2}, {0xDF, 2}, {0xE0, 3}, {0xEF, 3},
                                               {0xF1, 2}, {0xF2, 3}, {0xF3, 2}, {0xF4, 0}, {0xF5, 0}, {0xF7, 0},
                                               {0xFD, 0}, {0xF6, 1}, {0xF8, 1}, {0xFC, 1}, {0xFE, 1}, {0xFF, 1}};
  for (const auto& [status, length] : rows) EXPECT_EQ(msgkit::engine::ShortMessageLength(status), length) << int(status);
}

// A subsystem on class 42 that counts what is delivered to this card.
struct DeliveryProbe {
  msgkit::engine::SubsystemRecord head;
  int delivered = 0;
  static int32_t OnSysex(msgkit::engine::SubsystemRecord* record, msgkit::engine::MIDISubSystemManager*,
                         const msgkit::engine::MIDISysEx*) {
    ++reinterpret_cast<DeliveryProbe*>(record)->delivered;
    return 0;
  }
};

// The engine in accept mode on a free port, with the test as its peer on the link.
class ZarudoduvoEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ZarudoduvoOptions options;
    options.acceptMode = true;
    options.acceptPort = frame_link_test::ServerPort();
    // A wait that missed its input would hold a tick for a minute, far past any test's patience.
    options.idleWaitMillis = 60'000;
    ASSERT_EQ(engine.Init(options), nullptr);
    peer = msgkit::engine::EmulatorSocketConnect("127.0.0.1", options.acceptPort);
    ASSERT_GE(peer, 0);
    ASSERT_TRUE(engine.Link()->Connected());
    probe.head.sysex = &DeliveryProbe::OnSysex;
    probe.head.firstClass = probe.head.lastClass = 42;
    ASSERT_TRUE(engine.Manager().RegisterSubsystem(&probe.head, "PROBE"));
    (void)engine.Manager().EnableSubsystem(42, 1);
  }
  void TearDown() override {
    if (peer >= 0) close(peer);
  }
  // The frames the peer receives within a short settle (the engine writes synchronously).
  std::vector<Bytes> PeerFrames() {
    std::vector<Bytes> frames;
    frame_link_test::SysexAssembler assembler;
    uint8_t chunk[4096];
    pollfd entry{peer, POLLIN, 0};
    while (poll(&entry, 1, 200) > 0) {
      const ssize_t got = recv(peer, chunk, sizeof(chunk), 0);
      if (got <= 0) break;
      for (ssize_t i = 0; i < got; ++i) {
        Bytes frame;
        if (assembler.Take(chunk[i], &frame)) frames.push_back(frame);
      }
    }
    return frames;
  }

  void SendToEngine(const Bytes& payload) {
    const Bytes framed = engine_test::Framed(payload);
    ASSERT_EQ(send(peer, framed.data(), framed.size(), 0), ssize_t(framed.size()));
  }
  // Ticks until the peer has received a frame starting with `prefix` (at most `maxTicks`);
  // the ticks it took, or -1.
  int TicksUntilPeerSees(const Bytes& prefix, int maxTicks) {
    for (int tick = 1; tick <= maxTicks; ++tick) {
      engine.Tick();
      uint8_t chunk[4096];
      pollfd entry{peer, POLLIN, 0};
      while (poll(&entry, 1, 0) > 0) {
        const ssize_t got = recv(peer, chunk, sizeof(chunk), 0);
        if (got <= 0) return -1;
        for (ssize_t i = 0; i < got; ++i) {
          Bytes frame;
          if (assembler_.Take(chunk[i], &frame) && frame_link_test::StartsWith(frame, prefix)) found_ = true;
        }
      }
      if (found_) {
        found_ = false;
        return tick;
      }
    }
    return -1;
  }
  // Ticks until the engine has begun waiting idle (at most `maxTicks`); the wait then ends at once.
  bool TickUntilIdle(int maxTicks) {
    engine.SetIdleWaitMillis(0);
    const uint64_t before = engine.IdleWaits();
    for (int tick = 0; tick < maxTicks && engine.IdleWaits() == before; ++tick) engine.Tick();
    engine.SetIdleWaitMillis(60'000);
    return engine.IdleWaits() > before;
  }

  msgkit::engine::ZarudoduvoEngine engine;
  frame_link_test::SysexAssembler assembler_;
  bool found_ = false;
  DeliveryProbe probe;
  int peer = -1;
};

TEST_F(ZarudoduvoEngineTest, RoutesEachTargetToTheLinkTheCardOrBoth) {
  struct Row {
    const char* name;
    int32_t target;
    bool link;
    bool local;
  };
  const Row rows[] = {{"Reply62", 62, true, false},  {"Card57", 57, true, false},  {"Card58", 58, true, false},
                      {"Card61", 61, true, false},   {"Both60", 60, true, true},   {"All63", 63, true, true},
                      {"This59", 59, false, true},   {"Own56", 56, false, true},   {"Other5", 5, false, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Bytes framed = engine_test::Framed({0x1F, 0x7E, 42, 0x3F, 0x01, 0x00});
    msgkit::engine::MIDISysEx sysex;
    engine_test::Fill(&sysex, framed);
    const int before = probe.delivered;
    (void)msgkit::engine::EmulatorRouteMidiOutput(row.target, sysex.Data(), &sysex, -1);
    EXPECT_EQ(probe.delivered - before, row.local ? 1 : 0);
    engine.Link()->Flush();
    const std::vector<Bytes> frames = PeerFrames();
    EXPECT_EQ(frames.size(), row.link ? 1u : 0u);  // accept mode sends no hello
  }
}

TEST_F(ZarudoduvoEngineTest, ShortMessagesWithoutALengthWriteNothing) {
  for (uint8_t status : {0xF4, 0xF7}) {
    const uint8_t message[3] = {status, 0, 0};
    EXPECT_EQ(msgkit::engine::EmulatorLinkSend(engine.Link(), nullptr, message), 0);
  }
  const uint8_t noteOn[3] = {0x90, 0x3C, 0x40};
  EXPECT_EQ(msgkit::engine::EmulatorLinkSend(engine.Link(), nullptr, noteOn), 3);
  engine.Link()->Flush();
  uint8_t got[8] = {};
  EXPECT_EQ(recv(peer, got, sizeof(got), 0), 3);
  EXPECT_EQ(Bytes(got, got + 3), (Bytes{0x90, 0x3C, 0x40}));
}

TEST_F(ZarudoduvoEngineTest, LinkInputSplitAnywhereIsAnsweredOnce) {
  // A status request cut between two reads, behind a stray byte the parser must skip.
  const Bytes request = engine_test::Framed({0x1F, 0x7E, 0x00, 0x3F, 0x21, 0x00});
  Bytes stream{0x33};
  stream.insert(stream.end(), request.begin(), request.end());
  engine.ParseLinkInput(stream.data(), 4);
  engine.ParseLinkInput(stream.data() + 4, uint32_t(stream.size() - 4));
  engine.Link()->Flush();
  const std::vector<Bytes> frames = PeerFrames();
  int replies = 0;
  for (const Bytes& f : frames) replies += frame_link_test::StartsWith(f, {0x1F, 0x7E, 0x00, 0x3E, 0x38, 0x21}) ? 1 : 0;
  EXPECT_EQ(replies, 1);
}

TEST_F(ZarudoduvoEngineTest, HelloAnnouncesClientType13ForTheDevice) {
  engine.SendLinkHello();
  engine.Link()->Flush();
  uint8_t got[16] = {};
  ASSERT_EQ(recv(peer, got, sizeof(got), 0), 11);
  EXPECT_EQ(Bytes(got, got + 11), (Bytes{0xF0, 0x1F, 0x7E, 0x30, 0x3F, 0x00, 0x0D, 0x38, 0x00, 0x2F, 0xF7}));
}

TEST_F(ZarudoduvoEngineTest, WorkRunsAtMostOncePer40MsAndEveryHundredthSkipIsLogged) {
  const uint64_t start = 1'000'000'000;  // explicit run times: no clock in the test
  engine.RunTickWork(start);              // the first tick's work runs
  EXPECT_EQ(engine.SuppressedTicks(), 0u);
  for (uint64_t i = 1; i <= 100; ++i) engine.RunTickWork(start + 39'999);  // re-entered within 40 ms
  EXPECT_EQ(engine.SuppressedTicks(), 100u);
  EXPECT_EQ(engine_test::CountLinesContaining("&wWarning, INITMAIN_Tick() has been suppressed 100 times!"), 1);
  engine.RunTickWork(start + 40'000);  // 40 ms on: runs again
  EXPECT_EQ(engine.SuppressedTicks(), 100u);
  // The frame time follows the clock at the work's run time.
  EXPECT_EQ(engine.FrameTime(), engine.Clock().Now(start + 40'000));
}

// The link's budget (115200 bit/s, 50 ms: 720 bytes) fills as reports are charged to it;
// each tick's work drains it by the time since the last work, so reports go on.
TEST_F(ZarudoduvoEngineTest, TickWorkDrainsTheLinkBudgetByTheElapsedTime) {
  using msgkit::engine::PortOutputBudget;
  PortOutputBudget::Reset();
  const uint64_t start = 2'000'000'000;
  engine.RunTickWork(start);
  PortOutputBudget::AddBytes(1, 1'000);  // 280 bytes over the limit
  EXPECT_FALSE(PortOutputBudget::HasRoom(1));
  engine.RunTickWork(start + 10'000);  // suppressed: no time is counted twice
  EXPECT_FALSE(PortOutputBudget::HasRoom(1));
  engine.RunTickWork(start + 40'000);  // 40 ms drain 576 bytes
  EXPECT_TRUE(PortOutputBudget::HasRoom(1));
  PortOutputBudget::AddBytes(1, 700);  // 424 + 700: over again
  EXPECT_FALSE(PortOutputBudget::HasRoom(1));
  engine.RunTickWork(start + 80'000);
  EXPECT_TRUE(PortOutputBudget::HasRoom(1));
  PortOutputBudget::Reset();
}

TEST_F(ZarudoduvoEngineTest, ClockReplyOfACardRebasesTheFrameClock) {
  // A class-20 reply from card 5: 12345 ticks as five 7-bit bytes (39 60 00 00 00) from byte 6.
  const Bytes reply = engine_test::Framed({0x1F, 0x7E, 0x14, 0x3E, 0x05, 0x39, 0x60, 0x00, 0x00, 0x00});
  engine.ParseLinkInput(reply.data(), uint32_t(reply.size()));
  EXPECT_EQ(engine.Clock().BaseTicks(), 12345u);
  engine.Link()->Flush();
  EXPECT_TRUE(PeerFrames().empty());  // consumed, not passed on
}

// Class 16 command 0: 10 inputs, 1 player, 3 buses, 1 bus assign, no metas, manual level
// 760, 4 outputs, 5 aux outputs (two 7-bit bytes each, from byte 6).
Bytes MixerConfiguration() {
  Bytes b{0x1F, 0x7E, 0x10, 0x3F, 0x00};
  Bytes words(34, 0x00);
  const std::pair<size_t, int> fields[] = {{10, 10}, {12, 1}, {14, 3}, {16, 1}, {32, 760}, {34, 4}, {36, 5}};
  for (const auto& [at, value] : fields) {
    words[at - 6] = uint8_t(value & 0x7F);
    words[at - 5] = uint8_t(value >> 7);
  }
  b.insert(b.end(), words.begin(), words.end());
  return b;
}

// SV4 on input 2's level (parameter 14): subscribe, and a set that reports to subscribers.
const Bytes kSubscribeInput2{0x1F, 0x7E, 0x31, 0x3F, 0x00, 0x00, 0x00, 0x0E, 0x02, 0x00, 0x00, 0x00, 0x00, 0x7F};
Bytes SetInput2To(uint8_t value) {
  return {0x1F, 0x7E, 0x31, 0x3F, 0x03, 0x02, 0x00, 0x0E, 0x02, 0x00, 0x00, 0x00, 0x00, 0x02, 0x01, 0x00, value, 0x7F};
}
const Bytes kInput2Report{0x1F, 0x7E, 0x31, 0x3E, 0x38, 0x30, 0x00, 0x0E, 0x02, 0x00, 0x00, 0x00};

// The engine with its real mixer core behind CASLSUB.
class ZarudoduvoIdleTest : public ZarudoduvoEngineTest {
 protected:
  void SetUp() override {
    msgkit::engine::SetCaslRegistrar(&msgkit::engine::RegisterCaslSubsystem);
    ZarudoduvoEngineTest::SetUp();
  }
  void TearDown() override {
    ZarudoduvoEngineTest::TearDown();
    msgkit::engine::SetCaslRegistrar(nullptr);
  }
};

TEST_F(ZarudoduvoIdleTest, AnIdleEngineWaitsForInputAndReportsASetValueAsATickingOneWould) {
  SendToEngine(MixerConfiguration());
  SendToEngine(kSubscribeInput2);
  ASSERT_GT(TicksUntilPeerSees(kInput2Report, 10), 0);  // the forced first report
  EXPECT_EQ(engine.IdleWaits(), 0u);
  // Nothing moves: after its quiet ticks the engine waits for the link instead of ticking.
  ASSERT_TRUE(TickUntilIdle(msgkit::engine::kQuietTicksBeforeIdle + 10));
  EXPECT_FALSE(engine.HasWorkDue());
  for (const uint8_t value : {17, 18}) {
    SCOPED_TRACE(int(value));
    const auto sent = std::chrono::steady_clock::now();
    // Sent once the engine has begun its (minute-long) wait, which the input must end.
    const uint64_t waits = engine.IdleWaits();
    std::thread sender([&] {
      while (engine.IdleWaits() == waits && std::chrono::steady_clock::now() - sent < std::chrono::seconds(30)) {
        std::this_thread::yield();
      }
      const Bytes framed = engine_test::Framed(SetInput2To(value));
      EXPECT_EQ(send(peer, framed.data(), framed.size(), 0), ssize_t(framed.size()));
    });
    // The wait ends on the input; one tick's work later the subscriber hears the value.
    Bytes report = kInput2Report;
    report.insert(report.end(), {0x00, 0x02, 0x01, 0x00, value});
    const int ticks = TicksUntilPeerSees(report, 5);
    sender.join();
    EXPECT_GT(ticks, 0);
    EXPECT_LE(ticks, 3);
    EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(30));  // not the minute-long wait
    // The input keeps it ticking for a while; then it waits again.
    ASSERT_TRUE(TickUntilIdle(msgkit::engine::kQuietTicksBeforeIdle + 10));
  }
}

// Each kind of pending work keeps the engine ticking; with it done or gone, it may wait.
TEST_F(ZarudoduvoIdleTest, PendingWorkOfEachKindKeepsTheEngineTicking) {
  using msgkit::engine::GetMixerCore;
  SendToEngine(MixerConfiguration());
  ASSERT_TRUE(TickUntilIdle(msgkit::engine::kQuietTicksBeforeIdle + 10));
  struct Row {
    const char* name;
    std::function<void()> start;
    bool dueAfterOneTick;  // work that outlasts the tick that first handles it
  };
  const Row rows[] = {
      {"LinkInputNotYetWorkedOn",
       [this] {
         const Bytes status = engine_test::Framed({0x1F, 0x7E, 0x00, 0x3F, 0x21, 0x00});
         engine.ParseLinkInput(status.data(), uint32_t(status.size()));
       },
       false},
      {"InputLevelFading", [] { GetMixerCore().Faders(14)->SetRamped(2, 500.0f, 0, 20, -1); }, true},
      {"PannerRamping", [] { GetMixerCore().Pans()->SetRamped(1, 200.0f, 0, 20, -1); }, true},
      {"RunningTimeCodeHeldBeforeItStops",
       [this] {
         Bytes quarterFrames;
         for (int i = 0; i < 16; ++i) quarterFrames.insert(quarterFrames.end(), {0xF1, uint8_t((i % 8) << 4)});
         engine.ParseLinkInput(quarterFrames.data(), uint32_t(quarterFrames.size()));
       },
       true},
      {"LinkBacklogDraining", [] { msgkit::engine::PortOutputBudget::AddBytes(1, 5'000); }, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_FALSE(engine.HasWorkDue());
    row.start();
    EXPECT_TRUE(engine.HasWorkDue());
    engine.SetIdleWaitMillis(0);
    engine.Tick();
    EXPECT_EQ(engine.HasWorkDue(), row.dueAfterOneTick);
    // It runs its course at the usual tick and the engine then waits again.
    EXPECT_TRUE(TickUntilIdle(400));
    EXPECT_FALSE(engine.HasWorkDue());
  }
}

}  // namespace

