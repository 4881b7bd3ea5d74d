// Lzrw1aBench.cpp — LZRW1-A against zlib level 1 on a project-sized upload of frame sysexes.
#include "support/Lzrw1a.h"
#include "support/SysexWriter.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <vector>

namespace {

// A project push as a batch collects it: parameter sets with 7-bit values, cue names,
// routing bitmaps and targeted messages, in a deterministic but uneven mix.
std::vector<uint8_t> ProjectUpload(size_t bytes) {
  std::vector<uint8_t> out;
  // Leaves some room for the last message, which may run past the requested size before the final
  // resize cuts it.
  out.reserve(bytes + 256);
  // A fixed seed gives the same bytes for the same size, so both compressors and both directions
  // work on identical input.
  uint32_t seed = 12345;
  // Steps the seed modulo 2^32 through unsigned wraparound and returns it. The cases below draw
  // from it too, so one more or one fewer call changes all the bytes that follow.
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  static const char* const kNames[] = {"Lead vocal", "Drum overheads", "Bass DI", "Choir L",
                                       "Choir R", "Playback 1-2", "Reverb return", "FX send"};
  msgkit::TargetDSPSet several;
  several.SetDSP(0, true);
  several.SetDSP(1, true);
  several.SetDSP(56, true);
  msgkit::SysexWriter w;
  uint32_t cue = 1;
  while (out.size() < bytes) {
    const uint32_t r = next();
    int32_t ok = 0;
    switch (r % 4) {
      case 0:  // one parameter: channel, parameter, value
        // Shifts bind tighter than &, so this is (r >> 8) & 7. With r = 0x00345200 it gives 2, the
        // value after it is 0x345 = 837 and the byte is 3.
        ok |= w.BeginMessage(uint8_t(r >> 8 & 7), 0x11, 0x24);
        ok |= w.AppendValue(r >> 12 & 0x3FFF, 2);
        ok |= w.AppendByte(uint8_t(r >> 20));
        ok |= w.AppendUInt32(next() & 0xFFFFF);
        break;
      case 1: {  // a cue with its name
        ok |= w.BeginMessage(0x3F, 0x12, 0x05);
        // The number rises with each cue while the names come from a set of eight, so names repeat
        // with different numbers before them.
        ok |= w.AppendValue(cue++, 3);
        const char* name = kNames[r >> 8 & 7];
        for (const char* c = name; *c != 0; ++c) ok |= w.AppendByte(uint8_t(*c));
        // The loop stops before the terminating zero, so it is appended separately.
        ok |= w.AppendByte(0);
        break;
      }
      case 2:  // a block of levels for one subchain
        ok |= w.BeginTargetedMessage(several, 0x10, 0x1C);
        // Levels stay between 0x2000 and 0x20FF, so neighbouring values differ only in their low
        // eight bits.
        for (int i = 0; i < 16; ++i) ok |= w.AppendValue(0x2000 + (next() & 0xFF), 2);
        break;
      default:  // a routing row
        ok |= w.BeginMessage(uint8_t(r >> 8 & 3), 0x7D, 0x07);
        for (int i = 0; i < 8; ++i) ok |= w.AppendByte(uint8_t(i == int(r >> 16 & 7) ? 1 : 0));
        break;
    }
    ok |= w.Finish();
    if (ok != 0) break;
    // The writer is used again for the next message, so its bytes are copied out first.
    out.insert(out.end(), w.GetData(), w.GetData() + w.GetLength());
  }
  // Makes the size exact: the last message is usually cut short, and after a writer error the rest
  // is filled with zeros.
  out.resize(bytes);
  return out;
}

void BM_Lzrw1a_Compress(benchmark::State& state) {
  const std::vector<uint8_t> input = ProjectUpload(size_t(state.range(0)));
  std::vector<uint8_t> block(2 * input.size() + 2048);
  int32_t length = 0;
  for (auto _ : state) {
    length = msgkit::LzrwCompress(input.data(), uint32_t(input.size()), block.data(),
                                  uint32_t(block.size()));
    benchmark::DoNotOptimize(length);
  }
  if (length < 0) state.SkipWithError("compression failed");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input.size()));
  // Compressed size over input size, so smaller is better: 262,144 bytes from 1 MiB give 0.25.
  state.counters["ratio"] = double(length) / double(input.size());
}
BENCHMARK(BM_Lzrw1a_Compress)->Arg(1 << 20)->Arg(4 << 20)->Unit(benchmark::kMillisecond);

void BM_Lzrw1a_Decompress(benchmark::State& state) {
  const std::vector<uint8_t> input = ProjectUpload(size_t(state.range(0)));
  std::vector<uint8_t> block(2 * input.size() + 2048);
  // Compressed once, outside the timed loop. The sign is tested before length is cast to unsigned,
  // where a negative code would become a huge size.
  const int32_t length = msgkit::LzrwCompress(input.data(), uint32_t(input.size()), block.data(),
                                              uint32_t(block.size()));
  if (length < 0) {
    state.SkipWithError("compression failed");
    return;
  }
  std::vector<uint8_t> out(input.size());
  for (auto _ : state) {
    benchmark::DoNotOptimize(msgkit::LzrwDecompress(block.data(), uint32_t(length), out.data(),
                                                    uint32_t(out.size())));
  }
  // The loop does not look at the return value; this comparison after the timing is what detects a
  // failed decompression.
  if (out != input) state.SkipWithError("round trip differs");
  // Counts uncompressed bytes, as the compress benchmarks do, so the throughputs of both
  // directions can be compared.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input.size()));
}
BENCHMARK(BM_Lzrw1a_Decompress)->Arg(1 << 20)->Arg(4 << 20)->Unit(benchmark::kMillisecond);

// Peer: zlib at level 1 (its fastest) on the same bytes.
void BM_Zlib1_Compress(benchmark::State& state) {
  const std::vector<uint8_t> input = ProjectUpload(size_t(state.range(0)));
  // compressBound gives the worst-case output size, so compress2 cannot run out of room even if
  // the input does not shrink.
  std::vector<uint8_t> block(compressBound(uLong(input.size())));
  uLongf length = 0;
  for (auto _ : state) {
    // compress2 reads the buffer's capacity from length and overwrites it with the compressed
    // size, so it is set again for each iteration.
    length = uLongf(block.size());
    if (compress2(block.data(), &length, input.data(), uLong(input.size()), 1) != Z_OK) {
      state.SkipWithError("zlib failed");
      break;
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input.size()));
  state.counters["ratio"] = double(length) / double(input.size());
}
BENCHMARK(BM_Zlib1_Compress)->Arg(1 << 20)->Arg(4 << 20)->Unit(benchmark::kMillisecond);

void BM_Zlib1_Decompress(benchmark::State& state) {
  const std::vector<uint8_t> input = ProjectUpload(size_t(state.range(0)));
  std::vector<uint8_t> block(compressBound(uLong(input.size())));
  uLongf length = uLongf(block.size());
  if (compress2(block.data(), &length, input.data(), uLong(input.size()), 1) != Z_OK) {
    state.SkipWithError("zlib failed");
    return;
  }
  std::vector<uint8_t> out(input.size());
  for (auto _ : state) {
    // In and out as with compress2: the capacity goes in and the decompressed size comes back,
    // hence a fresh variable each time.
    uLongf outLength = uLongf(out.size());
    if (uncompress(out.data(), &outLength, block.data(), length) != Z_OK) {
      // SkipWithError only marks the run as failed; the break is what leaves the loop.
      state.SkipWithError("zlib failed");
      break;
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input.size()));
}
// The same two sizes, 1 MiB and 4 MiB, as for LZRW1-A, so the results pair up.
BENCHMARK(BM_Zlib1_Decompress)->Arg(1 << 20)->Arg(4 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
