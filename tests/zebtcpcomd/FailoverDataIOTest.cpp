// FailoverDataIOTest.cpp — redundant links: which link is used, how a failure moves on, and who is told.
#include "zebtcpcomd/FailoverDataIO.h"

#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/Log.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using msgkit::DataIO;
using msgkit::DataIORef;
using msgkit::FailoverDataIO;
using msgkit::FailoverDataIORef;

// A link whose answers the test sets; it counts what reaches it.
class FakeLink : public DataIO {
 public:
  explicit FakeLink(int32_t socket) : socket_(socket) {}
  int32_t Read(uint8_t* buffer, uint32_t size) override {
    ++reads;
    if (readResult > 0 && size > 0) buffer[0] = uint8_t(socket_);
    return readResult;
  }
  int32_t Write(const uint8_t*, uint32_t size) override {
    ++writes;
    return writeResult < 0 ? writeResult : int32_t(size);
  }
  int32_t Seek(int64_t, int32_t) override { return seekResult; }
  int64_t Position() const override { return 7; }
  void FlushPendingOutput() override { ++flushes; }
  void CloseStream() override {}
  int32_t SelectSocket() const override { return socket_; }

  int32_t readResult = 1;
  int32_t writeResult = 0;
  int32_t seekResult = 0;
  int reads = 0;
  int writes = 0;
  int flushes = 0;

 private:
  int32_t socket_;
};

using FakeLinkRef = msgkit::Ref<FakeLink>;

FakeLinkRef MakeLink(int32_t socket) { return FakeLinkRef(msgkit::NewObject<FakeLink>(socket)); }

class CountingTarget : public msgkit::IFailoverNotifyTarget {
 public:
  void DataIOFailover(FailoverDataIO& io) override { childrenLeft.push_back(io.GetNumChildren()); }
  std::vector<uint32_t> childrenLeft;
};

FailoverDataIORef MakeFailover(const std::vector<FakeLinkRef>& links) {
  FailoverDataIORef io(msgkit::NewObject<FailoverDataIO>(FailoverDataIO::kUpstreamFailoverLogLevel));
  for (const FakeLinkRef& link : links) EXPECT_EQ(io->AddChild(link), 0);
  return io;
}

TEST(FailoverDataIOTest, UsesTheFirstLinkWhileItWorks) {
  const FakeLinkRef first = MakeLink(11);
  const FakeLinkRef second = MakeLink(12);
  const FailoverDataIORef io = MakeFailover({first, second});
  uint8_t byte = 0;
  EXPECT_EQ(io->Read(&byte, 1), 1);
  EXPECT_EQ(byte, 11);
  EXPECT_EQ(io->Write(&byte, 1), 1);
  io->FlushPendingOutput();
  EXPECT_EQ(io->SelectSocket(), 11);
  EXPECT_EQ(io->Position(), 7);
  EXPECT_EQ(second->reads + second->writes + second->flushes, 0);
}

// Each way the current link can fail moves the call to the next link within the same call.
struct FailureCase {
  const char* name;
  void (*breakLink)(FakeLink&);
  int32_t (*call)(DataIO&);
};
const FailureCase kFailures[] = {
    {"ReadError", [](FakeLink& l) { l.readResult = -1; },
     [](DataIO& io) { uint8_t b = 0; return io.Read(&b, 1) == 1 && b == 12 ? 0 : -1; }},
    {"WriteError", [](FakeLink& l) { l.writeResult = -1; },
     [](DataIO& io) { uint8_t b = 0; return io.Write(&b, 1) == 1 ? 0 : -1; }},
    {"SeekError", [](FakeLink& l) { l.seekResult = -1; }, [](DataIO& io) { return io.Seek(0, DataIO::kSeekSet); }},
};

TEST(FailoverDataIOTest, FailingCallMovesToTheNextLinkAndTellsTheTarget) {
  for (const FailureCase& row : kFailures) {
    SCOPED_TRACE(row.name);
    const FakeLinkRef first = MakeLink(11);
    const FailoverDataIORef io = MakeFailover({first, MakeLink(12)});
    CountingTarget target;
    io->SetNotifyTarget(&target);
    row.breakLink(*first);
    msgkit_test::LogCapture log(msgkit::kLogCritical);
    EXPECT_EQ(row.call(*io), 0);
    EXPECT_EQ(io->SelectSocket(), 12);
    EXPECT_EQ(target.childrenLeft, std::vector<uint32_t>{1});
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], "FailoverDataIO:  Child IO errored out, failing over to next child (1 children left)!");
  }
}

TEST(FailoverDataIOTest, LastLinkFailingReportsErrorToCaller) {
  const FakeLinkRef only = MakeLink(11);
  only->readResult = -1;
  const FailoverDataIORef io = MakeFailover({only});
  CountingTarget target;
  io->SetNotifyTarget(&target);
  msgkit_test::LogCapture log(msgkit::kLogCritical);
  uint8_t byte = 0;
  EXPECT_EQ(io->Read(&byte, 1), -1);
  EXPECT_EQ(target.childrenLeft, std::vector<uint32_t>{0});
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0], "FailoverDataIO:  Child IO errored out, no backup children left!");

  // Without links every query answers "none" and nothing is called.
  EXPECT_EQ(io->Read(&byte, 1), -1);
  EXPECT_EQ(io->Write(&byte, 1), -1);
  EXPECT_EQ(io->Seek(0, DataIO::kSeekSet), -1);
  EXPECT_EQ(io->Position(), -1);
  EXPECT_EQ(io->SelectSocket(), -1);
  EXPECT_FALSE(io->HasHeldOutput());
  io->FlushPendingOutput();
  io->WriteHeldOutput();
  EXPECT_EQ(only->reads, 1);
}

TEST(FailoverDataIOTest, FailureLogUsesTheConfiguredLevel) {
  const FakeLinkRef first = MakeLink(1);
  first->writeResult = -1;
  FailoverDataIORef io(msgkit::NewObject<FailoverDataIO>(msgkit::kLogWarning));
  ASSERT_EQ(io->AddChild(first), 0);
  ASSERT_EQ(io->AddChild(MakeLink(2)), 0);
  msgkit_test::LogCapture critical(msgkit::kLogError);
  msgkit_test::LogCapture warnings(msgkit::kLogWarning);
  uint8_t byte = 0;
  EXPECT_EQ(io->Write(&byte, 1), 1);
  EXPECT_TRUE(critical.lines.empty());
  EXPECT_EQ(warnings.lines.size(), 1u);
}

TEST(FailoverDataIOTest, CloseStreamReleasesEveryLink) {
  const FakeLinkRef first = MakeLink(1);
  const FailoverDataIORef io = MakeFailover({first, MakeLink(2)});
  EXPECT_EQ(first->GetRefCount(), 2);
  io->CloseStream();
  EXPECT_EQ(io->GetNumChildren(), 0u);
  EXPECT_EQ(first->GetRefCount(), 1);
}

TEST(FailoverDataIOTest, AddUpstreamLinkCombinesLinksInOrder) {
  const FakeLinkRef a = MakeLink(1);
  const FakeLinkRef b = MakeLink(2);
  const FakeLinkRef c = MakeLink(3);
  DataIORef combined;

  msgkit::AddUpstreamLink(DataIORef(), combined);
  EXPECT_FALSE(combined) << "no link: nothing";

  msgkit::AddUpstreamLink(a, combined);
  EXPECT_EQ(combined.GetItem(), a.GetItem()) << "a single link is used directly";

  msgkit::AddUpstreamLink(b, combined);
  const FailoverDataIO* failover = dynamic_cast<FailoverDataIO*>(combined.GetItem());
  ASSERT_NE(failover, nullptr);
  EXPECT_EQ(failover->GetFailoverLogLevel(), msgkit::kLogCritical);

  msgkit::AddUpstreamLink(c, combined);
  ASSERT_EQ(combined.GetItem(), failover) << "a third link joins the same failover";
  ASSERT_EQ(failover->GetNumChildren(), 3u);
  EXPECT_EQ(failover->GetChildren()[0].GetItem(), a.GetItem());
  EXPECT_EQ(failover->GetChildren()[1].GetItem(), b.GetItem());
  EXPECT_EQ(failover->GetChildren()[2].GetItem(), c.GetItem());
}

TEST(FailoverDataIOTest, AddUpstreamLinkKeepsThePlainLinkWhenMemoryRunsOut) {
  const FakeLinkRef a = MakeLink(1);
  const FakeLinkRef b = MakeLink(2);
  DataIORef combined = a;
  msgkit_test::LogCapture log(msgkit::kLogCritical);
  {
    msgkit_test::FailureGuard failNext(1);
    msgkit::AddUpstreamLink(b, combined);
  }
  EXPECT_EQ(combined.GetItem(), a.GetItem());
  ASSERT_FALSE(log.lines.empty());
  EXPECT_NE(log.lines[0].find("ERROR--OUT OF MEMORY!"), std::string::npos);
}

}  // namespace
