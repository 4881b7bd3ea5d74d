// RS232DataIOTest.cpp — serial streams over pseudo-terminals: bytes both ways, line settings, hang-up, bad ports, port listing.
#include "msgkit/dataio/RS232DataIO.h"

#include "msgkit/system/TimeUtility.h"
#include "msgkit/util/AllocationFailure.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace msgkit {
namespace {

constexpr uint64_t kSerialDeadlineMicros = 10'000'000;

// The "frame" side: the master of a pseudo-terminal whose other side the stream opens by
// its path, like a serial device.
class PseudoTerminal {
 public:
  PseudoTerminal() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    EXPECT_GE(master_, 0);
    if (master_ < 0) return;
    EXPECT_EQ(grantpt(master_), 0);
    EXPECT_EQ(unlockpt(master_), 0);
    char name[128];
    EXPECT_EQ(ptsname_r(master_, name, sizeof(name)), 0);
    path_ = name;
    EXPECT_EQ(fcntl(master_, F_SETFL, O_NONBLOCK), 0);
  }
  ~PseudoTerminal() { CloseMaster(); }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  const char* Path() const { return path_.c_str(); }
  int Master() const { return master_; }
  void CloseMaster() {
    if (master_ >= 0) (void)close(master_);
    master_ = -1;
  }

  void WriteAll(const std::string& bytes) {
    size_t done = 0;
    const uint64_t deadline = CurrentRunTimeMicros() + kSerialDeadlineMicros;
    while (done < bytes.size() && CurrentRunTimeMicros() < deadline) {
      pollfd entry{master_, POLLOUT, 0};
      (void)poll(&entry, 1, 100);
      const ssize_t written = write(master_, bytes.data() + done, bytes.size() - done);
      if (written > 0) done += size_t(written);
    }
    EXPECT_EQ(done, bytes.size());
  }

  // What the stream wrote to the line, once `wanted` bytes came or the deadline passed.
  std::string ReadAtLeast(size_t wanted) {
    std::string out;
    const uint64_t deadline = CurrentRunTimeMicros() + kSerialDeadlineMicros;
    while (out.size() < wanted && CurrentRunTimeMicros() < deadline) {
      pollfd entry{master_, POLLIN, 0};
      (void)poll(&entry, 1, 100);
      char buffer[4096];
      const ssize_t got = read(master_, buffer, sizeof(buffer));
      if (got > 0) out.append(buffer, size_t(got));
    }
    return out;
  }

 private:
  int master_ = -1;
  std::string path_;
};

Ref<RS232DataIO> Opened(const char* path, uint32_t baudRate, bool blocking) {
  Ref<RS232DataIO> io(NewObject<RS232DataIO>(path, baudRate, blocking));
  EXPECT_TRUE(io);
  return io;
}

// Reads from the stream until `wanted` bytes came, the stream ended or the deadline
// passed. `*sawEnd` tells whether a read returned -1.
std::string ReadFromStream(RS232DataIO& io, size_t wanted, bool* sawEnd) {
  std::string out;
  *sawEnd = false;
  const uint64_t deadline = CurrentRunTimeMicros() + kSerialDeadlineMicros;
  while (out.size() < wanted && CurrentRunTimeMicros() < deadline) {
    if (io.SelectSocket() >= 0) {
      pollfd entry{io.SelectSocket(), POLLIN, 0};
      (void)poll(&entry, 1, 100);
    } else {
      (void)sched_yield();  // blocking mode reads return at once: nothing to wait on
    }
    uint8_t buffer[4096];
    const int32_t got = io.Read(buffer, sizeof(buffer));
    if (got < 0) {
      *sawEnd = true;
      break;
    }
    out.append(reinterpret_cast<char*>(buffer), size_t(got));
  }
  return out;
}

void WriteToStream(RS232DataIO& io, const std::string& bytes) {
  size_t done = 0;
  const uint64_t deadline = CurrentRunTimeMicros() + kSerialDeadlineMicros;
  while (done < bytes.size() && CurrentRunTimeMicros() < deadline) {
    if (io.SelectSocket() >= 0) {
      pollfd entry{io.SelectSocket(), POLLOUT, 0};
      (void)poll(&entry, 1, 100);
    }
    const int32_t written = io.Write(reinterpret_cast<const uint8_t*>(bytes.data() + done),
                                     uint32_t(bytes.size() - done));
    ASSERT_GE(written, 0);
    done += size_t(written);
  }
  EXPECT_EQ(done, bytes.size());
}

// Every byte value (so line-control characters such as XON, XOFF, ^C, CR and LF must
// pass untouched), repeated past several 1024-byte pieces.
std::string EveryByteValue(size_t length) {
  std::string bytes;
  for (size_t i = 0; i < length; ++i) bytes.push_back(char(uint8_t(i * 7 + 3)));
  return bytes;
}

struct ModeRow {
  const char* name;
  bool blocking;
};
const ModeRow kModes[] = {{"SocketPairMode", false}, {"BlockingMode", true}};

TEST(RS232DataIOTest, CarriesEveryByteValueBothWays) {
  for (const ModeRow& mode : kModes) {
    SCOPED_TRACE(mode.name);
    PseudoTerminal line;
    Ref<RS232DataIO> io = Opened(line.Path(), RS232DataIO::kDefaultBaudRate, mode.blocking);
    ASSERT_TRUE(io && io->IsPortOpen());
    EXPECT_EQ(io->SelectSocket() >= 0, !mode.blocking);

    const std::string toStream = EveryByteValue(5000);
    line.WriteAll(toStream);
    bool sawEnd = false;
    EXPECT_EQ(ReadFromStream(*io, toStream.size(), &sawEnd), toStream);
    EXPECT_FALSE(sawEnd);

    const std::string toLine = EveryByteValue(3000).substr(17) + std::string("\x11\x13\r\n\x03\x00", 6);
    WriteToStream(*io, toLine);
    EXPECT_EQ(line.ReadAtLeast(toLine.size()), toLine);
  }
}

TEST(RS232DataIOTest, ReadReturnsZeroWhileNothingHasArrived) {
  for (const ModeRow& mode : kModes) {
    SCOPED_TRACE(mode.name);
    PseudoTerminal line;
    Ref<RS232DataIO> io = Opened(line.Path(), RS232DataIO::kDefaultBaudRate, mode.blocking);
    ASSERT_TRUE(io && io->IsPortOpen());
    uint8_t buffer[16];
    EXPECT_EQ(io->Read(buffer, sizeof(buffer)), 0);
    if (!mode.blocking) {
      pollfd entry{io->SelectSocket(), POLLIN, 0};
      EXPECT_EQ(poll(&entry, 1, 0), 0);  // nothing to wake the owner's loop for
    }
  }
}

TEST(RS232DataIOTest, PeerHangUpDeliversLastBytesThenEndOfStream) {
  for (const ModeRow& mode : kModes) {
    SCOPED_TRACE(mode.name);
    PseudoTerminal line;
    Ref<RS232DataIO> io = Opened(line.Path(), RS232DataIO::kDefaultBaudRate, mode.blocking);
    ASSERT_TRUE(io && io->IsPortOpen());
    line.WriteAll("bye");
    bool sawEnd = false;
    EXPECT_EQ(ReadFromStream(*io, 3, &sawEnd), "bye");
    line.CloseMaster();
    EXPECT_EQ(ReadFromStream(*io, 1, &sawEnd), "");
    EXPECT_TRUE(sawEnd);
    uint8_t byte = 0;
    EXPECT_EQ(io->Read(&byte, 1), -1);  // stays at the end
  }
}

TEST(RS232DataIOTest, BytesWrittenBeforeHangUpStillReachTheOwner) {
  PseudoTerminal line;
  Ref<RS232DataIO> io = Opened(line.Path(), RS232DataIO::kDefaultBaudRate, false);
  ASSERT_TRUE(io && io->IsPortOpen());
  line.WriteAll("last words");
  // Wait until the stream holds them (a hang-up discards what the line still holds),
  // then hang up before the owner has read anything.
  int pending = 0;
  const uint64_t deadline = CurrentRunTimeMicros() + kSerialDeadlineMicros;
  while (pending < 10 && CurrentRunTimeMicros() < deadline) {
    pollfd entry{io->SelectSocket(), POLLIN, 0};
    (void)poll(&entry, 1, 100);
    ASSERT_EQ(ioctl(io->SelectSocket(), FIONREAD, &pending), 0);
  }
  line.CloseMaster();
  bool sawEnd = false;
  EXPECT_EQ(ReadFromStream(*io, 100, &sawEnd), "last words");
  EXPECT_TRUE(sawEnd);
}

TEST(RS232DataIOTest, HoldsBytesForAnOwnerThatReadsLate) {
  PseudoTerminal line;
  Ref<RS232DataIO> io = Opened(line.Path(), RS232DataIO::kDefaultBaudRate, false);
  ASSERT_TRUE(io && io->IsPortOpen());
  // Far more than the socket pair buffers: the rest waits in the stream's own queue.
  const std::string burst = EveryByteValue(1u << 20);
  line.WriteAll(burst);
  bool sawEnd = false;
  const std::string got = ReadFromStream(*io, burst.size(), &sawEnd);
  EXPECT_FALSE(sawEnd);
  EXPECT_EQ(got.size(), burst.size());
  EXPECT_TRUE(got == burst);  // not EXPECT_EQ: a mismatch would print a megabyte
}

struct RateRow {
  uint32_t baudRate;
  speed_t expected;
};

TEST(RS232DataIOTest, SetsRawEightNoneOneAtTheGivenRate) {
  const RateRow kRates[] = {{38400, B38400}, {9600, B9600}, {115200, B115200}, {50, B50}, {4000000, B4000000}};
  for (const RateRow& row : kRates) {
    SCOPED_TRACE(row.baudRate);
    PseudoTerminal line;
    Ref<RS232DataIO> io = Opened(line.Path(), row.baudRate, false);
    ASSERT_TRUE(io && io->IsPortOpen());
    termios settings;
    ASSERT_EQ(tcgetattr(line.Master(), &settings), 0);  // a master reports its terminal's settings
    EXPECT_EQ(cfgetospeed(&settings), row.expected);
    EXPECT_EQ(cfgetispeed(&settings), row.expected);
    EXPECT_EQ(settings.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_EQ(settings.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(settings.c_iflag & (IXON | IXOFF | ICRNL | ISTRIP), 0u);
    EXPECT_EQ(settings.c_oflag & OPOST, 0u);
    EXPECT_EQ(settings.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(settings.c_cc[VMIN], 0);
    EXPECT_EQ(settings.c_cc[VTIME], 0);
  }
}

struct BadPortRow {
  const char* name;
  const char* path;  // null: the pseudo-terminal's
  bool usePseudoTerminal;
  uint32_t baudRate;
};

// Each row is a port that must give a closed stream with a logged reason, never a crash.
const BadPortRow kBadPorts[] = {
    {"NullName", nullptr, false, 38400},
    {"EmptyName", "", false, 38400},
    {"MissingDevice", "/nonexistent/ttyUSB9", false, 38400},
    {"NotATerminal", "/dev/null", false, 38400},
    {"Folder", "/tmp", false, 38400},
    {"UnsupportedRate", nullptr, true, 12345},
    {"ZeroRate", nullptr, true, 0},
};

TEST(RS232DataIOTest, BadPortGivesClosedStream) {
  for (const BadPortRow& row : kBadPorts) {
    for (const ModeRow& mode : kModes) {
      SCOPED_TRACE(std::string(row.name) + "/" + mode.name);
      PseudoTerminal line;
      msgkit_test::LogCapture log(kLogError);
      Ref<RS232DataIO> io = Opened(row.usePseudoTerminal ? line.Path() : row.path, row.baudRate, mode.blocking);
      ASSERT_TRUE(io);
      EXPECT_FALSE(io->IsPortOpen());
      EXPECT_EQ(io->SelectSocket(), -1);
      uint8_t buffer[4] = {1, 2, 3, 4};
      EXPECT_EQ(io->Read(buffer, sizeof(buffer)), -1);
      EXPECT_EQ(io->Write(buffer, sizeof(buffer)), -1);
      ASSERT_EQ(log.lines.size(), 1u);
      EXPECT_NE(log.lines[0].find("RS232DataIO"), std::string::npos) << log.lines[0];
    }
  }
}

TEST(RS232DataIOTest, CloseOnASilentLineEndsTheStream) {
  PseudoTerminal line;
  Ref<RS232DataIO> io = Opened(line.Path(), RS232DataIO::kDefaultBaudRate, false);
  ASSERT_TRUE(io && io->IsPortOpen());
  io->CloseStream();  // the thread sits in its wait: the stop request must end it
  EXPECT_FALSE(io->IsPortOpen());
  EXPECT_EQ(io->SelectSocket(), -1);
  uint8_t byte = 0;
  EXPECT_EQ(io->Read(&byte, 1), -1);
  EXPECT_EQ(io->Write(&byte, 1), -1);
  io->CloseStream();  // twice is harmless

  // The port is free again for the next opener.
  Ref<RS232DataIO> again = Opened(line.Path(), RS232DataIO::kDefaultBaudRate, false);
  ASSERT_TRUE(again && again->IsPortOpen());
}

// A folder laid out like /dev: links to pseudo-terminals stand in for serial devices.
class PortFolder {
 public:
  PortFolder() {
    char pattern[] = "/tmp/rs232-ports-XXXXXX";
    EXPECT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
  }
  ~PortFolder() {
    for (const std::string& link : links_) (void)unlink(link.c_str());
    (void)rmdir(folder_.c_str());
  }
  void Link(const char* name, const char* target) {
    const std::string link = folder_ + "/" + name;
    EXPECT_EQ(symlink(target, link.c_str()), 0) << link;
    links_.push_back(link);
  }
  void File(const char* name) {
    const std::string path = folder_ + "/" + name;
    const int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0600);
    EXPECT_GE(fd, 0);
    if (fd >= 0) (void)close(fd);
    links_.push_back(path);
  }
  const std::string& Path() const { return folder_; }

 private:
  std::string folder_;
  std::vector<std::string> links_;
};

TEST(RS232DataIOTest, ListsTerminalsByPrefixThenNumber) {
  PseudoTerminal a, b, c, d;
  PortFolder folder;
  folder.Link("ttyACM0", a.Path());
  folder.Link("ttyUSB1", b.Path());
  folder.Link("ttyS10", c.Path());
  folder.Link("ttyS2", d.Path());
  folder.Link("ttyS3", "/dev/null");  // opens, but is no terminal
  folder.File("ttyS4");               // no device at all
  folder.Link("ttyS256", a.Path());   // past the numbers probed
  folder.Link("ttyUSBx", a.Path());   // no number
  folder.Link("ttyXYZ0", a.Path());   // not a serial port name

  Queue<String> names;
  ASSERT_TRUE(names.AppendItem(String("kept")) == 0);
  ASSERT_EQ(RS232DataIO::GetSerialPortNames(names, folder.Path().c_str()), 0);
  const std::vector<std::string> expected = {"kept", folder.Path() + "/ttyS2", folder.Path() + "/ttyS10",
                                             folder.Path() + "/ttyUSB1", folder.Path() + "/ttyACM0"};
  ASSERT_EQ(names.GetNumItems(), expected.size());
  for (uint32_t i = 0; i < names.GetNumItems(); ++i) EXPECT_EQ(std::string(names[i].Cstr()), expected[i]);
}

TEST(RS232DataIOTest, ListsNothingForAFolderWithoutPorts) {
  PortFolder folder;
  Queue<String> names;
  EXPECT_EQ(RS232DataIO::GetSerialPortNames(names, folder.Path().c_str()), 0);
  EXPECT_EQ(names.GetNumItems(), 0u);
  EXPECT_EQ(RS232DataIO::GetSerialPortNames(names, "/nonexistent-folder"), 0);
  EXPECT_EQ(names.GetNumItems(), 0u);
}

}  // namespace
}  // namespace msgkit
