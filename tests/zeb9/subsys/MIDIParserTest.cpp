// MIDIParserTest.cpp — the MIDI byte stream parser and its sysex buffer, fed hand-written streams.
#include "zeb9/subsys/MIDIParser.h"

#include "zeb9/subsys/EngineTestSupport.h"
#include "zeb9/subsys/MIDISubSystemManager.h"
#include "zebcpxd/MemoryAccounting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

using engine_test::Bytes;
using msgkit::engine::MIDIMessage;
using msgkit::engine::MIDIParser;
using msgkit::engine::MIDISysEx;

// What a stream produced: each completed message as its record bytes, or "sysex" + its bytes.
struct Completed {
  uint8_t status;
  uint8_t data1;
  uint8_t data2;
  Bytes sysex;  // for status 0xF0
  uint8_t sum;
  bool operator==(const Completed& o) const {
    return status == o.status && sysex == o.sysex && (status == 0xF0 ? sum == o.sum : data1 == o.data1 && data2 == o.data2);
  }
};

std::vector<Completed> Feed(MIDIParser& parser, const Bytes& stream) {
  std::vector<Completed> out;
  for (uint8_t b : stream) {
    MIDIMessage m;
    if (!parser.ParseByte(b, &m)) continue;
    if (m.status == 0xF0) {
      out.push_back({0xF0, 0, 0, engine_test::BytesOf(parser.Sysex()), parser.Sysex().Sum()});
    } else if (m.status >= 0xF6 && m.status != 0xF0) {
      out.push_back({m.status, 0, 0, {}, 0});
    } else {
      out.push_back({m.status, m.data1, m.data2, {}, 0});
    }
  }
  return out;
}

struct StreamCase {
  const char* name;
  Bytes stream;
  std::vector<Completed> expected;
  const char* warning;  // a line the parser must log, or null for none at all
};

const StreamCase kStreams[] = {
    {"RunningStatusNoteOn", {0x90, 0x3C, 0x40, 0x3C, 0x00}, {{0x90, 0x3C, 0x40, {}, 0}, {0x90, 0x3C, 0x00, {}, 0}}, nullptr},
    {"ProgramChangeRunningStatus", {0xC5, 0x01, 0x02}, {{0xC5, 0x01, 0, {}, 0}, {0xC5, 0x02, 0, {}, 0}}, nullptr},
    {"QuarterFrameThenStrayData", {0xF1, 0x23, 0x45}, {{0xF1, 0x23, 0, {}, 0}},
     "&wzarudoduvo MIDI Parser: While waiting for Status, got 0x45"},
    {"RealTimeInsideSysex", {0xF0, 0x01, 0xF8, 0x02, 0xF7}, {{0xF8, 0, 0, {}, 0}, {0xF0, 0, 0, {0xF0, 0x01, 0x02, 0xF7}, 3}},
     nullptr},
    {"SecondSysexStartRestarts", {0xF0, 0x05, 0xF0, 0x06, 0xF7}, {{0xF0, 0, 0, {0xF0, 0x06, 0xF7}, 6}},
     "&wzarudoduvo MIDI Parser: While getting data bytes, got System byte 0xF0"},
    {"EndWithoutStart", {0xF7}, {}, "&wzarudoduvo MIDI Parser: Unexpected EOX"},
    {"UnknownSystemByteResets", {0x90, 0x3C, 0xF4, 0x40}, {},
     "&wzarudoduvo MIDI Parser: Got unknown System byte 0xF4"},
    {"SongPositionTwoDataBytes", {0xF2, 0x10, 0x20}, {{0xF2, 0x10, 0x20, {}, 0}}, nullptr},
    {"ResetByteWaitsForStatus", {0x90, 0xFF, 0x10}, {}, "While waiting for Status, got 0x10"},
};

TEST(MIDIParserTest, ParsesEachStreamIntoItsMessages) {
  for (const StreamCase& row : kStreams) {
    SCOPED_TRACE(row.name);
    engine_test::ScopedLogStorage log;
    MIDIParser parser("zarudoduvo MIDI Parser");
    EXPECT_EQ(Feed(parser, row.stream), row.expected);
    if (row.warning == nullptr) {
      EXPECT_TRUE(engine_test::StoredLines().empty());
    } else {
      EXPECT_EQ(engine_test::CountLinesContaining(row.warning), 1);
    }
  }
}

TEST(MIDIParserTest, WarningIsFollowedByThreeDumpLinesOfTheLast64Bytes) {
  engine_test::ScopedLogStorage log;
  MIDIParser parser("P");
  Bytes stream;
  for (int i = 0; i < 63; ++i) stream.push_back(0xF8);
  stream.push_back(0x45);  // a stray data byte: the 64th byte received
  (void)Feed(parser, stream);
  const std::vector<std::string> lines = engine_test::StoredLines();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "&wP: While waiting for Status, got 0x45");
  EXPECT_EQ(lines[1], "P:  The most recently received 64 incoming MIDI bytes were as follows:");
  std::string row;
  for (int i = 0; i < 24; ++i) row += " f8";
  EXPECT_EQ(lines[2], "@00:" + row);
  EXPECT_EQ(lines[3], "@24:" + row);
  EXPECT_EQ(lines[4], "@48:" + row.substr(0, 15 * 3) + " 45");
}

TEST(MIDIParserTest, DropsASysexLongerThanTheLimitAndParsesTheNextOne) {
  engine_test::ScopedLogStorage log;
  MIDIParser parser("zarudoduvo MIDI Parser");
  Bytes stream{0xF0};
  stream.insert(stream.end(), 20000, 0x11);  // past 16384 bytes: never fits
  stream.push_back(0xF7);
  stream.insert(stream.end(), {0xF0, 0x01, 0x02, 0xF7, 0x90, 0x3C, 0x40});
  const std::vector<Completed> done = Feed(parser, stream);
  ASSERT_EQ(done.size(), 2u);
  EXPECT_EQ(done[0].sysex, (Bytes{0xF0, 0x01, 0x02, 0xF7}));
  EXPECT_EQ(done[1].status, 0x90);
  EXPECT_LE(parser.Sysex().Capacity(), msgkit::engine::kMaxSysexBytes);
  EXPECT_EQ(engine_test::CountLinesContaining("longer than 16384 bytes dropped"), 1);
  // The dropped tail is skipped quietly, not reported byte by byte.
  EXPECT_EQ(engine_test::CountLinesContaining("While waiting for Status"), 0);
}

TEST(MIDIParserTest, TakesASysexOfExactlyTheLimit) {
  engine_test::ScopedLogStorage log;
  MIDIParser parser;
  Bytes stream{0xF0};
  stream.insert(stream.end(), msgkit::engine::kMaxSysexBytes - 2, 0x01);
  stream.push_back(0xF7);
  const std::vector<Completed> done = Feed(parser, stream);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].sysex.size(), msgkit::engine::kMaxSysexBytes);
}

// Completed messages and log lines of a stream fed in chunks of `chunk` bytes.
std::pair<std::vector<Completed>, std::vector<std::string>> FeedInChunks(const Bytes& stream, uint32_t chunk) {
  engine_test::ScopedLogStorage log;
  MIDIParser parser("chunked");
  std::vector<Completed> out;
  for (size_t at = 0; at < stream.size(); at += chunk) {
    const uint32_t n = uint32_t(std::min<size_t>(chunk, stream.size() - at));
    parser.ParseBytes(stream.data() + at, n, [&](const MIDIMessage& m) {
      if (m.status == 0xF0) {
        out.push_back({0xF0, 0, 0, engine_test::BytesOf(parser.Sysex()), parser.Sysex().Sum()});
      } else if (m.status >= 0xF6) {
        out.push_back({m.status, 0, 0, {}, 0});  // a system byte fills only the first byte of the record
      } else {
        out.push_back({m.status, m.data1, m.data2, {}, 0});
      }
    });
  }
  return {out, engine_test::StoredLines()};
}

TEST(MIDIParserTest, ChunkedInputParsesAndLogsExactlyAsByteByByte) {
  Bytes stream;
  for (const StreamCase& row : kStreams) stream.insert(stream.end(), row.stream.begin(), row.stream.end());
  stream.push_back(0xF0);
  stream.insert(stream.end(), 17000, 0x22);  // outgrows the limit in the middle of a chunk
  stream.insert(stream.end(), {0xF7, 0xF0, 0x01, 0x02, 0xF7, 0x45});  // then a stray byte: a dump of the ring
  const auto reference = FeedInChunks(stream, 1);
  ASSERT_FALSE(reference.first.empty());
  for (uint32_t chunk : {3u, 64u, 256u, 100000u}) {
    SCOPED_TRACE(chunk);
    const auto chunked = FeedInChunks(stream, chunk);
    EXPECT_EQ(chunked.first, reference.first);
    EXPECT_EQ(chunked.second, reference.second);
  }
}

// Data runs of every length up to past two words, each ended by a byte at another place
// within a word (F7, a real-time byte, a status), and a stray byte after each so that the
// ring of recent bytes is dumped at every offset; the messages' sums are compared too.
TEST(MIDIParserTest, RunsOfEveryLengthParseAndDumpAsByteByByte) {
  Bytes stream;
  const uint8_t enders[] = {0xF7, 0xF8, 0x90};
  for (uint8_t length = 0; length < 20; ++length) {
    stream.push_back(0xF0);
    // High data bytes, so that any carry between the bytes of a word shows in the sum.
    for (uint8_t k = 0; k < length; ++k) stream.push_back(uint8_t(0x7F - (length + k) % 16));
    stream.push_back(enders[length % 3]);
    if (length % 3 != 0) stream.push_back(0xF7);
    stream.push_back(0x45);
  }
  const auto reference = FeedInChunks(stream, 1);
  ASSERT_GE(reference.first.size(), 20u);
  for (uint32_t chunk : {5u, 8u, 13u, 4096u}) {
    SCOPED_TRACE(chunk);
    const auto chunked = FeedInChunks(stream, chunk);
    EXPECT_EQ(chunked.first, reference.first);
    EXPECT_EQ(chunked.second, reference.second);
  }
}

// What a stream fed in pieces produced: each message, whether the frame checksum of each
// sysex held as `done` saw it, the log, and the sysex the parser still holds at the end.
struct PieceResult {
  std::vector<Completed> messages;
  std::vector<bool> checksums;
  std::vector<std::string> log;
  Bytes lastSysex;
};

// Each piece is copied into one reused buffer that is scribbled over once the parser has
// it, as a reader's buffer is refilled: nothing may be read from it after the call.
PieceResult FeedPieces(const Bytes& stream, const std::vector<size_t>& cuts) {
  engine_test::ScopedLogStorage log;
  MIDIParser parser("pieces");
  PieceResult result;
  Bytes buffer;
  size_t from = 0;
  std::vector<size_t> ends = cuts;
  ends.push_back(stream.size());
  for (size_t to : ends) {
    buffer.assign(stream.begin() + long(from), stream.begin() + long(to));
    parser.ParseBytes(buffer.data(), uint32_t(buffer.size()), [&](const MIDIMessage& m) {
      if (m.status == 0xF0) {
        result.messages.push_back({0xF0, 0, 0, engine_test::BytesOf(parser.Sysex()), parser.Sysex().Sum()});
        result.checksums.push_back(msgkit::engine::FrameChecksumOk(parser.Sysex()));
      } else if (m.status >= 0xF6) {
        result.messages.push_back({m.status, 0, 0, {}, 0});
      } else {
        result.messages.push_back({m.status, m.data1, m.data2, {}, 0});
      }
    });
    std::fill(buffer.begin(), buffer.end(), uint8_t(0x55));
    from = to;
  }
  result.log = engine_test::StoredLines();
  result.lastSysex = engine_test::BytesOf(parser.Sysex());
  return result;
}

// Feeds the stream once per cut (two reads, split there) and compares each with one byte per read.
void ExpectEachCutSameAsByteByByte(const Bytes& stream, const std::vector<size_t>& cuts) {
  std::vector<size_t> everyByte;
  for (size_t k = 1; k < stream.size(); ++k) everyByte.push_back(k);
  const PieceResult byByte = FeedPieces(stream, everyByte);
  for (size_t cut : cuts) {
    SCOPED_TRACE(cut);
    const PieceResult pieces = FeedPieces(stream, {cut});
    EXPECT_EQ(pieces.messages, byByte.messages);
    EXPECT_EQ(pieces.checksums, byByte.checksums);
    EXPECT_EQ(pieces.log, byByte.log);
    EXPECT_EQ(pieces.lastSysex, byByte.lastSysex);
  }
}

// Every kind of sysex the link carries, and what a broken sender puts between them, cut
// into two reads at every byte position: the messages, their checksums, the log and its
// dumps of recent bytes are those of byte-by-byte parsing.
TEST(MIDIParserTest, SysexKindsSplitAtEveryBytePositionParseAsByteByByte) {
  const Bytes frameSet = engine_test::Framed({0x1F, 0x7E, 0x31, 0x05, 0x11, 0x00, 0x07, 0x0E, 0x00, 0x40, 0x12});
  Bytes badSum = frameSet;
  badSum[badSum.size() - 2] ^= 0x01;
  const Bytes pointConfig = engine_test::Framed({0x1F, 0x7E, 0x7D, 0x38, 0x07, 56, 0, 3, 3, 0, 1, 0, 3, 0, 3, 0,
                                                 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  const Bytes showControl{0xF0, 0x7F, 0x01, 0x02, 0x01, 0x01, 0x31, 0x00, 0x31, 0xF7};
  const Bytes fullFrame{0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x21, 0x02, 0x03, 0x04, 0xF7};
  struct Case {
    const char* name;
    Bytes stream;
  };
  const Case cases[] = {
      {"FrameSet", frameSet},
      {"BadChecksum", badSum},
      {"PointConfiguration", pointConfig},
      {"ShowControl", showControl},
      {"FullFrameTimeCode", fullFrame},
      {"Empty", {0xF0, 0xF7}},
      {"ClockInside", {0xF0, 0x1F, 0x7E, 0xF8, 0x00, 0x01, 0xF7}},
      {"BackToBack", engine_test::Cat({frameSet, pointConfig, badSum, showControl})},
      {"GarbageBetween", engine_test::Cat({{0x45, 0x46}, frameSet, {0xF7, 0xF4, 0x12}, badSum, {0xFF, 0x33}, fullFrame,
                                           {0x90, 0x3C, 0x40, 0x3C}, showControl, {0xF1, 0x21, 0x10}})},
      {"UnendedThenNext", engine_test::Cat({{0xF0, 0x01, 0x02, 0x03}, frameSet, {0xF0, 0x11, 0x90, 0x3C, 0x40}})},
      {"ChannelRunningAfterSysex", engine_test::Cat({{0x90, 0x3C, 0x40}, frameSet, {0x3C, 0x00, 0xC1, 0x05}})},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    std::vector<size_t> cuts;
    for (size_t cut = 0; cut <= row.stream.size(); ++cut) cuts.push_back(cut);
    ExpectEachCutSameAsByteByByte(row.stream, cuts);
  }
}

// A run past the size limit is dropped whole however the reads fall, and the message after
// it comes through; cuts at the ends of the run, at the limit and inside the next message.
TEST(MIDIParserTest, OverlongSysexSplitAnywhereIsDroppedAndTheNextParsed) {
  const Bytes next = engine_test::Framed({0x1F, 0x7E, 0x00, 0x3F, 0x21, 0x00});
  Bytes stream{0x45, 0xF0};
  stream.insert(stream.end(), msgkit::engine::kMaxSysexBytes, 0x21);  // one data byte too many
  stream.push_back(0xF7);
  const size_t nextAt = stream.size();
  stream.insert(stream.end(), next.begin(), next.end());
  const size_t limit = 1 + msgkit::engine::kMaxSysexBytes;
  ExpectEachCutSameAsByteByByte(stream, {1, 2, 3, limit - 1, limit, limit + 1, nextAt - 1, nextAt, nextAt + 3});
  const PieceResult whole = FeedPieces(stream, {});
  ASSERT_EQ(whole.messages.size(), 1u);
  EXPECT_EQ(whole.messages[0].sysex, next);
  int dropped = 0;
  for (const std::string& line : whole.log) dropped += line.find("longer than 16384 bytes dropped") != std::string::npos;
  EXPECT_EQ(dropped, 1);
}

// The frame checksum of a parsed message comes from the parser's running sum; every other
// way a buffer gets its bytes (built, copied, changed in place) must give the same answer
// as summing the bytes.
TEST(MIDISysExTest, FrameChecksumAgreesWithTheBytesHoweverTheyCame) {
  const auto byteSum = [](const MIDISysEx& s) {
    uint32_t sum = 0;
    for (uint32_t i = 1; i + 1 < s.Length(); ++i) sum += s.Data()[i];
    return (sum & 0x7F) == 0;
  };
  Bytes good{0xF0, 0x1F, 0x7E, 0x7D, 0x38, 0x07, 0x70, 0x7F};
  uint32_t sum = 0;
  for (size_t i = 1; i < good.size(); ++i) sum += good[i];
  good.push_back(uint8_t(-sum & 0x7F));
  good.push_back(0xF7);
  Bytes bad = good;
  bad[6] = 0x71;
  Bytes withClock = good;
  withClock.insert(withClock.begin() + 3, 0xF8);  // a real-time byte inside is no data byte
  struct Case {
    const char* name;
    Bytes stream;
    bool ok;
  };
  const Case cases[] = {{"Good", good, true}, {"Bad", bad, false}, {"RealTimeInside", withClock, true}};
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    MIDIParser parser;
    bool done = false;
    parser.ParseBytes(row.stream.data(), uint32_t(row.stream.size()), [&](const MIDIMessage& m) {
      if (m.status == 0xF0) done = true;
    });
    ASSERT_TRUE(done);
    EXPECT_EQ(msgkit::engine::FrameChecksumOk(parser.Sysex()), row.ok);

    MIDISysEx copy;
    copy = parser.Sysex();
    EXPECT_EQ(msgkit::engine::FrameChecksumOk(copy), row.ok);
    copy.MutableData()[6] ^= 0x03;  // changed in place: the sum no longer tells
    EXPECT_EQ(msgkit::engine::FrameChecksumOk(copy), byteSum(copy));
    EXPECT_FALSE(msgkit::engine::FrameChecksumOk(copy) && row.ok);

    // Built by appends, checksum and F7 uncounted, as replies are.
    MIDISysEx built;
    engine_test::Fill(&built, engine_test::BytesOf(parser.Sysex()));
    EXPECT_EQ(msgkit::engine::FrameChecksumOk(built), row.ok);
    MIDISysEx appended;
    (void)appended.AppendUncounted(0xF0);
    appended.AppendBytes(parser.Sysex().Data() + 1, int32_t(parser.Sysex().Length() - 3));
    (void)appended.AppendUncounted(parser.Sysex().Data()[parser.Sysex().Length() - 2]);
    (void)appended.AppendUncounted(0xF7);
    EXPECT_EQ(msgkit::engine::FrameChecksumOk(appended), row.ok);
  }
}

TEST(MIDISysExTest, GrowsByDoublingAndRefusesPastTheLimit) {
  engine_test::ScopedLogStorage log;
  MIDISysEx sysex;
  EXPECT_EQ(sysex.Capacity(), 512u);
  EXPECT_TRUE(sysex.ReallocBuffer(600));
  EXPECT_EQ(sysex.Capacity(), 1024u);
  EXPECT_FALSE(sysex.ReallocBuffer(16385));
  EXPECT_EQ(sysex.Capacity(), 1024u);
  EXPECT_EQ(engine_test::CountLinesContaining("&cMIDISysEx::ReallocBuffer:  requested size of 16385 was too large!"), 1);
}

TEST(MIDISysExTest, AppendsSevenBitValuesLowFirstWithTheirSum) {
  MIDISysEx sysex;
  sysex.AppendValue7Bit(300, 2);
  EXPECT_EQ(engine_test::BytesOf(sysex), (Bytes{0x2C, 0x02}));
  EXPECT_EQ(sysex.Sum(), 0x2E);
  sysex.Clear();
  sysex.AppendValue7Bit(-1, 3);  // arithmetic shifts keep the sign bits
  EXPECT_EQ(engine_test::BytesOf(sysex), (Bytes{0x7F, 0x7F, 0x7F}));
  sysex.Clear();
  const uint8_t raw[] = {0x80, 0xFF, 0x01};
  sysex.Append7BitBytes(raw, 3);
  EXPECT_EQ(engine_test::BytesOf(sysex), (Bytes{0x00, 0x7F, 0x01}));
}

TEST(MIDISysExTest, ExtractsCountedAndZeroEndedTexts) {
  MIDISysEx sysex;
  engine_test::Fill(&sysex, {0xF0, 'a', 'b', 'c', 0x00, 'd', 'e', 0xF7});
  uint32_t position = 1;
  char* text = sysex.ExtractString(&position, -1);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "abc");
  EXPECT_EQ(position, 5u);  // past the zero byte
  msgkit::msgkitFree(text);
  text = sysex.ExtractString(&position, 2);
  EXPECT_STREQ(text, "de");
  EXPECT_EQ(position, 7u);
  msgkit::msgkitFree(text);
  text = sysex.ExtractString(&position, 4);  // past the end: zeros, never foreign bytes
  EXPECT_STREQ(text, "\xF7");
  EXPECT_EQ(position, 11u);
  msgkit::msgkitFree(text);
}

// Appending a buffer's own bytes works whether or not the append makes it grow (out of
// inline storage, or from one allocation into a larger one).
TEST(MIDISysExTest, AppendsItsOwnBytesAcrossAGrowth) {
  for (uint32_t held : {100u, 512u, 1024u}) {
    SCOPED_TRACE(held);
    MIDISysEx sysex;
    Bytes bytes(held);
    for (uint32_t i = 0; i < held; ++i) bytes[i] = uint8_t(i % 100);
    sysex.AppendBytes(bytes.data(), int32_t(held));
    ASSERT_EQ(sysex.Length(), held);
    sysex.AppendBytes(sysex.Data(), int32_t(held));
    Bytes twice = bytes;
    twice.insert(twice.end(), bytes.begin(), bytes.end());
    EXPECT_EQ(engine_test::BytesOf(sysex), twice);
  }
}

TEST(MIDISysExTest, AssignmentCopiesBytesSumAndFlag) {
  MIDISysEx big;
  Bytes bytes(3000, 0x05);
  big.AppendBytes(bytes.data(), int32_t(bytes.size()));
  big.SetFlag(9);
  MIDISysEx copy;
  copy = big;
  EXPECT_EQ(engine_test::BytesOf(copy), bytes);
  EXPECT_EQ(copy.Sum(), uint8_t(3000 * 5));
  EXPECT_EQ(copy.Flag(), 9);
}

}  // namespace
