// SV4FlashFilesTest.cpp — flash file uploads, downloads, deletes and executed command streams, in a private HOME.
#include "zeb9/subsys/SV4TestSupport.h"

#include "support/BatchSysexSender.h"
#include "support/Lzrw1a.h"
#include "zebtcpcomd/FrameLinkTestSupport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace {

using namespace sv4_test;
using engine_test::CountLinesContaining;

constexpr uint8_t kBegin = 12;
constexpr uint8_t kBytes = 13;
constexpr uint8_t kBits = 14;
constexpr uint8_t kEndUpload = 15;
constexpr uint8_t kRequest = 16;
constexpr uint8_t kDelete = 39;

// The checksum as the uploader's documentation gives it: 32-bit little-endian words, then the tail bytes.
uint32_t Checksum(const Bytes& data) {
  uint32_t sum = 0;
  size_t i = 0;
  for (; i + 4 <= data.size(); i += 4) {
    sum += uint32_t(data[i]) | uint32_t(data[i + 1]) << 8 | uint32_t(data[i + 2]) << 16 | uint32_t(data[i + 3]) << 24;
  }
  for (; i < data.size(); ++i) sum += data[i];
  return sum;
}

/// HOME pointed at a fresh private folder for the test's life.
class SV4FlashFilesTest : public SV4Fixture {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/sv4flashXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    home_ = pattern;
    const char* old = getenv("HOME");
    oldHome_ = old != nullptr ? old : "";
    setenv("HOME", home_.c_str(), 1);
    SV4Fixture::SetUp();
  }
  void TearDown() override {
    SV4Fixture::TearDown();
    setenv("HOME", oldHome_.c_str(), 1);
    (void)system(("rm -rf '" + home_ + "'").c_str());
  }
  std::string FlashPath(int id) const {
    return home_ + "/Sonavo_Settings/Simframe_Flash/sonavo_flash_" + std::to_string(id) + ".bin";
  }
  Bytes ReadFile(int id) const {
    std::ifstream in(FlashPath(id), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  void WriteFile(int id, const Bytes& data) {
    ASSERT_EQ(system(("mkdir -p '" + home_ + "/Sonavo_Settings/Simframe_Flash'").c_str()), 0);
    std::ofstream out(FlashPath(id), std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
  }
  /// Uploads `data` as file `id` the way a daemon does: begin, 7-bit bytes, top bits, end.
  void Upload(uint8_t id, const Bytes& data, uint32_t checksum) {
    ASSERT_EQ(Sv4(kBegin, Cat({{id}, Five(uint32_t(data.size()))})), 0);
    Bytes low;
    Bytes bits((data.size() + 6) / 7, 0);
    for (size_t i = 0; i < data.size(); ++i) {
      low.push_back(data[i] & 0x7F);
      if (data[i] & 0x80) bits[i / 7] |= uint8_t(1u << (i % 7));
    }
    for (size_t off = 0; off < low.size(); off += 400) {
      const size_t n = std::min<size_t>(400, low.size() - off);
      ASSERT_EQ(Sv4(kBytes, Cat({{id}, Five(uint32_t(off)), Bytes(low.begin() + off, low.begin() + off + n)})), 0);
    }
    ASSERT_EQ(Sv4(kBits, Cat({{id}, Five(0), bits})), 0);
    ASSERT_EQ(Sv4(kEndUpload, Cat({{id}, Five(checksum)})), 0);
  }

  std::string home_;
  std::string oldHome_;
};

TEST_F(SV4FlashFilesTest, UploadOfTenBytesWritesTheProjectFile) {
  const Bytes data{0x01, 0x82, 0x03, 0xFF, 0x00, 0x7F, 0x80, 0x10, 0x20, 0x30};
  Upload(1, data, Checksum(data));
  EXPECT_EQ(ReadFile(1), data);
  EXPECT_EQ(CountLinesContaining("&iProject File save to disk SUCCEEDED"), 1);
  struct stat info;
  ASSERT_EQ(stat(FlashPath(1).c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(SV4FlashFilesTest, SavingTheBootScriptTellsOtherEnginesToDeleteTheirs) {
  Upload(0, {1, 2, 3}, Checksum({1, 2, 3}));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].first, 63);
  EXPECT_EQ(sent[0].second, Bytes({0xF0, 0x1F, 0x7E, 0x31, 0x3F, 0x27, 0x00, 0x38, 0x14, 0xF7}));
}

TEST_F(SV4FlashFilesTest, AppliesBytesAtTheirOwnOffsetAfterAWarning) {
  ASSERT_EQ(Sv4(kBegin, Cat({{3}, Five(4)})), 0);
  ASSERT_EQ(Sv4(kBytes, Cat({{3}, Five(2), {7, 8}})), 0);
  EXPECT_EQ(CountLinesContaining("sxSV4FileUploadBytes[3] offset was 2, expected 0"), 1);
  ASSERT_EQ(Sv4(kBytes, Cat({{3}, Five(0), {5, 6, 9, 9, 9}})), 0);  // one byte more than the file: cut
  ASSERT_EQ(Sv4(kEndUpload, Cat({{3}, Five(Checksum({5, 6, 9, 9}))})), 0);
  EXPECT_EQ(ReadFile(3), Bytes({5, 6, 9, 9}));
  EXPECT_EQ(CountLinesContaining("unexpected sxSV4FileUploadBits for fileID=3!  (0 != 4)"), 1);
}

TEST_F(SV4FlashFilesTest, RefusesOversizedAndOverBudgetUploads) {
  ASSERT_EQ(Sv4(kBegin, Cat({{5}, Five(16777217)})), 0);
  EXPECT_EQ(CountLinesContaining("file size is too big!  (16777217 bytes to store Unknown File)"), 1);
  ASSERT_EQ(Sv4(kBytes, Cat({{5}, Five(0), {1, 2}})), 0);  // ignored: the slot is empty
  ASSERT_EQ(Sv4(kEndUpload, Cat({{5}, Five(3)})), 0);
  EXPECT_EQ(CountLinesContaining("save to disk"), 0);
  // Open uploads together stay under the settable total.
  sv4->SetMaxUploadBytes(1000);
  ASSERT_EQ(Sv4(kBegin, Cat({{6}, Five(600)})), 0);
  ASSERT_EQ(Sv4(kBegin, Cat({{7}, Five(600)})), 0);
  EXPECT_EQ(sv4->OpenUploadBytes(), 604u);
  EXPECT_EQ(CountLinesContaining("bytes of open uploads (limit 1000)"), 1);
  ASSERT_EQ(Sv4(kBegin, Cat({{6}, Five(0)})), 0);  // a new begin replaces the open one
  EXPECT_EQ(sv4->OpenUploadBytes(), 4u);
}

TEST_F(SV4FlashFilesTest, AsksForAResendOfACorruptUploadByParity) {
  struct Row {
    const char* name;
    uint8_t id;
    uint8_t code;
  };
  const Row rows[] = {{"EvenFlashFile", 4, 90}, {"OddStream", 121, 53}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    link.writes.clear();
    Upload(row.id, {1, 2, 3, 4, 5}, 99);
    EXPECT_EQ(link.Starting({0x1F, 0x7E, 0x31, 0x3E, 0x38, row.code}).size(), 1u);
  }
  EXPECT_EQ(CountLinesContaining("Checksum error in compressed flash buffer! (Unmanaged config data, 5 bytes"), 1);
  EXPECT_EQ(CountLinesContaining("Checksum error in compressed sysex buffer! (Compressed Sysex Stream 121"), 1);
  EXPECT_TRUE(ReadFile(4).empty());
}

TEST_F(SV4FlashFilesTest, ExecutesPlainAndCompressedStreamsWithoutAcknowledgements) {
  // Two echo commands to this engine, as one stream.
  Bytes stream = engine_test::Framed({0x1F, 0x7E, 0x31, 0x3F, 33, 0x0A});
  const Bytes second = engine_test::Framed({0x1F, 0x7E, 0x31, 0x3F, 33, 0x0B});
  stream.insert(stream.end(), second.begin(), second.end());
  Bytes plain{uint8_t(stream.size()), 0, 0, 0};
  plain.insert(plain.end(), stream.begin(), stream.end());
  Upload(110, plain, Checksum(plain));
  EXPECT_EQ(link.Starting({0x1F, 0x7E, 0x31, 0x3E, 0x38, 55}).size(), 2u);
  EXPECT_TRUE(link.Starting({0x1F, 0x7E, 0x7F, 0x3E, 0x38, 0x7F}).empty());  // no acknowledgements

  link.writes.clear();
  Bytes block(stream.size() * 2 + 64);
  const int32_t n = msgkit::LzrwCompress(stream.data(), uint32_t(stream.size()), block.data(), uint32_t(block.size()));
  ASSERT_GT(n, 0);
  Bytes compressed{uint8_t(stream.size()), 0, 0, 0};
  compressed.insert(compressed.end(), block.begin(), block.begin() + n);
  Upload(120, compressed, Checksum(compressed));
  EXPECT_EQ(link.Starting({0x1F, 0x7E, 0x31, 0x3E, 0x38, 55}).size(), 2u);
}

TEST_F(SV4FlashFilesTest, RefusesStreamsWithBadLengths) {
  Upload(120, {1, 2, 3}, Checksum({1, 2, 3}));
  EXPECT_EQ(CountLinesContaining("decompression buffer size was too small!  (Compressed Sysex Stream 120, 3 bytes)"), 1);
  const Bytes huge{0x01, 0x00, 0x80, 0x00, 0x00};  // 8388609 claimed
  Upload(121, huge, Checksum(huge));
  EXPECT_EQ(CountLinesContaining("decompression buffer size was too large!"), 1);
  const Bytes lying{0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x41};  // 64 claimed, one literal
  Upload(122, lying, Checksum(lying));
  EXPECT_EQ(CountLinesContaining("lzrw decompression returned wrong number of bytes!"), 1);
}

TEST_F(SV4FlashFilesTest, DownloadSendsBeginBytesBitsAndEndPieces) {
  Bytes data(1000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7);
  WriteFile(2, data);
  ASSERT_EQ(Sv4(kRequest, {2}), 0);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].second, Answer(86, Cat({{2}, Five(1000)})));
  for (int i = 0; i < 20 && sv4->DownloadJobCount() > 0; ++i) {
    msgkit::engine::PortOutputBudget::Drain(1000);
    Tick();
  }
  ASSERT_EQ(sent.size(), 6u);
  const uint8_t commands[] = {86, 87, 87, 87, 88, 89};
  const size_t payloads[] = {5, 5 + 480, 5 + 480, 5 + 40, 5 + 143, 5};
  Bytes rebuilt;
  for (size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(sent[i].first, 57);
    EXPECT_EQ(sent[i].second[6], commands[i]);
    EXPECT_EQ(sent[i].second.size(), 7 + 1 + payloads[i] + 2);
    if (commands[i] == 87) rebuilt.insert(rebuilt.end(), sent[i].second.begin() + 13, sent[i].second.end() - 2);
  }
  for (size_t i = 0; i < data.size(); ++i) {
    if (sent[4].second[13 + i / 7] & (1u << (i % 7))) rebuilt[i] |= 0x80;
  }
  EXPECT_EQ(rebuilt, data);
  EXPECT_EQ(Bytes(sent[5].second.begin() + 8, sent[5].second.end() - 2), Five(Checksum(data)));
}

TEST_F(SV4FlashFilesTest, DownloadOfAnEmptyFileSendsBeginThenEnd) {
  WriteFile(7, {});
  ASSERT_EQ(Sv4(kRequest, {7}), 0);
  for (int i = 0; i < 5 && sv4->DownloadJobCount() > 0; ++i) Tick();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].second, Answer(86, Cat({{7}, Five(0)})));
  EXPECT_EQ(sent[1].second, Answer(89, Cat({{7}, Five(0)})));
}

TEST_F(SV4FlashFilesTest, MissingFilesAreLoggedExceptBootScriptAndHtml) {
  ASSERT_EQ(Sv4(kRequest, {0}), 0);
  ASSERT_EQ(Sv4(kRequest, {3}), 0);
  EXPECT_EQ(CountLinesContaining("Error reading"), 1);
  EXPECT_EQ(CountLinesContaining("Error reading Unmanaged project data"), 1);
  EXPECT_TRUE(sent.empty());
}

TEST_F(SV4FlashFilesTest, DeletesOnlyForAnotherDevice) {
  WriteFile(0, {1});
  ASSERT_EQ(Sv4(kDelete, {0, 0x38}), 0);  // our own broadcast
  EXPECT_FALSE(ReadFile(0).empty());
  ASSERT_EQ(Sv4(kDelete, {0, 0x05}), 0);
  EXPECT_TRUE(ReadFile(0).empty());
  EXPECT_EQ(CountLinesContaining("Deleted Boot Script from disk."), 1);
}

TEST_F(SV4FlashFilesTest, AcceptsTheBatchSendersCompressedUpload) {
  // The daemons' batch sender wraps messages exactly as the engine unpacks them.
  struct Collect final : msgkit::ISysexSender {
    std::vector<Bytes> messages;
    int32_t SendSysex(const msgkit::SysexWriter& writer) override {
      messages.push_back(Bytes(writer.GetData(), writer.GetData() + writer.GetLength()));
      return 0;
    }
  } collect;
  msgkit::BatchSysexSender batch(collect, 121, true);
  batch.SetTargets(msgkit::TargetDSPSet(56));
  msgkit::SysexWriter echo;
  ASSERT_EQ(echo.BeginTargetedMessage(msgkit::TargetDSPSet(56), 0x31, 33), 0);
  ASSERT_EQ(echo.AppendByte(0x2A), 0);
  ASSERT_EQ(echo.Finish(), 0);
  batch.BeginBatch();
  for (int i = 0; i < 3; ++i) ASSERT_EQ(batch.SendSysex(echo), 0);
  ASSERT_EQ(batch.EndBatch(), 0);
  ASSERT_GE(collect.messages.size(), 4u);
  for (const Bytes& m : collect.messages) ASSERT_EQ(Send(m), 0);
  EXPECT_EQ(link.Starting({0x1F, 0x7E, 0x31, 0x3E, 0x38, 55}).size(), 3u);
}

TEST(SV4FlashPathTest, FormsThePathUnderHomeOrUserProfile) {
  const char* old = getenv("HOME");
  const std::string saved = old != nullptr ? old : "";
  setenv("HOME", "/nonexistent-sv4-home", 1);
  EXPECT_EQ(std::string(msgkit::engine::GetFlashFilePath(false, "x.bin").Cstr()), "");  // missing folder, no create
  unsetenv("HOME");
  setenv("USERPROFILE", "/nonexistent-sv4-profile/", 1);
  EXPECT_EQ(std::string(msgkit::engine::GetFlashFilePath(false, "x.bin").Cstr()), "");
  unsetenv("USERPROFILE");
  EXPECT_EQ(std::string(msgkit::engine::GetFlashFilePath(false, "x.bin").Cstr()), "x.bin");
  setenv("HOME", saved.c_str(), 1);
  EXPECT_EQ(std::string(msgkit::engine::GetFlashFileDescription(121).Cstr()), "Compressed Sysex Stream 121");
  EXPECT_EQ(std::string(msgkit::engine::GetFlashFileDescription(115).Cstr()), "Unknown File");
}

TEST(SV4FlashPathTest, ASetFolderTakesPrecedenceAndIsMadeOnlyWhenCreating) {
  char pattern[] = "/tmp/sv4-flash-folder-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string folder = std::string(pattern) + "/flashfiles";
  msgkit::engine::SetFlashFolder(msgkit::String(folder.c_str()));
  EXPECT_EQ(std::string(msgkit::engine::GetFlashFilePath(false, "x.bin").Cstr()), "");  // not made yet
  EXPECT_EQ(std::string(msgkit::engine::GetFlashFilePath(true, "x.bin").Cstr()), folder + "/x.bin");
  struct stat info {};
  ASSERT_EQ(stat(folder.c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  msgkit::engine::SetFlashFolder(msgkit::String());
  EXPECT_NE(std::string(msgkit::engine::GetFlashFilePath(false, "x.bin").Cstr()), folder + "/x.bin");
  rmdir(folder.c_str());
  rmdir(pattern);
}

}  // namespace
