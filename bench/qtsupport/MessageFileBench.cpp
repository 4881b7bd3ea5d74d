// MessageFileBench.cpp — saving and loading message files beside zlib's compress2/uncompress with write and fsync.
#include "msgkit/message/Message.h"
#include "msgkit/util/ByteBuffer.h"
#include "util/SettingsStore.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// A layout-like message of about `bytes` bytes: many small fields of mixed kinds, plus
// text that compresses the way names and paths do.
msgkit::Message SampleMessage(uint32_t bytes) {
  msgkit::Message m(msgkit::MakeTypeCode("qgui"));
  uint32_t seed = 12345;
  std::string text;
  uint32_t flattened = m.FlattenedSize();
  while (flattened + text.size() < bytes) {
    seed = seed * 1103515245u + 12345u;
    char word[48];
    snprintf(word, sizeof(word), "channel %u fader %u ", (seed >> 8) % 512, (seed >> 16) % 100);
    text += word;
    if (text.size() > 4000) {
      (void)m.AppendString("text", text.c_str());
      (void)m.AppendInt32("index", int32_t(seed & 0xFFFF));
      (void)m.AppendFloat("level", float(seed % 1000) / 1000.0f);
      flattened = m.FlattenedSize();
      text.clear();
    }
  }
  return m;
}

std::string BenchFolder() {
  static const std::string folder = [] {
    char pattern[] = "/tmp/sonavo-bench-XXXXXX";
    return std::string(mkdtemp(pattern) != nullptr ? pattern : "/tmp");
  }();
  return folder;
}

// Sizes 50 KB and 5 MB; levels 0 and 9.
void FileArgs(benchmark::internal::Benchmark* b) {
  for (const int64_t size : {50 * 1024, 5 * 1024 * 1024}) {
    for (const int64_t level : {0, 9}) b->Args({size, level});
  }
}

void BM_SaveMessageToFile(benchmark::State& state) {
  const msgkit::Message message = SampleMessage(uint32_t(state.range(0)));
  const std::string path = BenchFolder() + "/ours.quilLayout";
  for (auto _ : state) {
    if (msgkit::SaveMessageToFile(path.c_str(), message, int32_t(state.range(1))) != 0) state.SkipWithError("save");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * message.FlattenedSize());
}
BENCHMARK(BM_SaveMessageToFile)->Apply(FileArgs)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peer: the same flattened bytes (flattened once, outside the loop), compress2 at the
// level (none at 0) into a buffer allocated per save, as ours is, write and fsync. It
// does no flatten, temporary file or rename.
void BM_PeerCompressWriteFsync(benchmark::State& state) {
  const msgkit::Message message = SampleMessage(uint32_t(state.range(0)));
  const msgkit::ByteBufferRef flat = msgkit::FlattenToNewBuffer(message);
  const std::string path = BenchFolder() + "/peer.bin";
  for (auto _ : state) {
    std::vector<Bytef> out(state.range(1) > 0 ? compressBound(flat->GetNumBytes()) : 0);
    const Bytef* data = flat->GetBuffer();
    uLongf size = flat->GetNumBytes();
    if (state.range(1) > 0) {
      size = uLongf(out.size());
      if (compress2(out.data(), &size, flat->GetBuffer(), flat->GetNumBytes(), int(state.range(1))) != Z_OK) {
        state.SkipWithError("compress2");
      }
      data = out.data();
    }
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || write(fd, data, size) != ssize_t(size) || fsync(fd) != 0) state.SkipWithError("write");
    if (fd >= 0) close(fd);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * flat->GetNumBytes());
}
BENCHMARK(BM_PeerCompressWriteFsync)->Apply(FileArgs)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadMessageFromFile(benchmark::State& state) {
  const msgkit::Message message = SampleMessage(uint32_t(state.range(0)));
  const std::string path = BenchFolder() + "/ours-load.quilLayout";
  if (msgkit::SaveMessageToFile(path.c_str(), message, int32_t(state.range(1))) != 0) state.SkipWithError("save");
  for (auto _ : state) {
    msgkit::Message loaded;
    if (msgkit::LoadMessageFromFile(path.c_str(), loaded) != 0) state.SkipWithError("load");
    benchmark::DoNotOptimize(loaded.GetNumFields());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * message.FlattenedSize());
}
BENCHMARK(BM_LoadMessageFromFile)->Apply(FileArgs)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peer: read the whole file into a new buffer and uncompress it into another (at
// level 0, only the read), as a loader that hands the bytes on would; it builds no message.
void BM_PeerReadUncompress(benchmark::State& state) {
  const msgkit::Message message = SampleMessage(uint32_t(state.range(0)));
  const msgkit::ByteBufferRef flat = msgkit::FlattenToNewBuffer(message);
  const std::string path = BenchFolder() + "/peer-load.bin";
  std::vector<Bytef> packed(compressBound(flat->GetNumBytes()));
  uLongf packedSize = uLongf(packed.size());
  const Bytef* data = flat->GetBuffer();
  if (state.range(1) > 0) {
    if (compress2(packed.data(), &packedSize, flat->GetBuffer(), flat->GetNumBytes(), int(state.range(1))) != Z_OK) {
      state.SkipWithError("compress2");
    }
    data = packed.data();
  } else {
    packedSize = flat->GetNumBytes();
  }
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || write(fd, data, packedSize) != ssize_t(packedSize)) state.SkipWithError("write");
  if (fd >= 0) close(fd);
  for (auto _ : state) {
    std::vector<Bytef> readBuffer(packedSize);
    std::vector<Bytef> expanded(state.range(1) > 0 ? flat->GetNumBytes() : 0);
    const int in = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0 || read(in, readBuffer.data(), packedSize) != ssize_t(packedSize)) state.SkipWithError("read");
    if (in >= 0) close(in);
    if (state.range(1) > 0) {
      uLongf size = uLongf(expanded.size());
      if (uncompress(expanded.data(), &size, readBuffer.data(), packedSize) != Z_OK) state.SkipWithError("uncompress");
    }
    benchmark::DoNotOptimize(expanded.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * flat->GetNumBytes());
}
BENCHMARK(BM_PeerReadUncompress)->Apply(FileArgs)->Unit(benchmark::kMillisecond)->UseRealTime();

// The message's own share of both directions, for reading the file numbers above: the
// peers move bytes only, ours also flattens and unflattens the message.
void BM_FlattenOnly(benchmark::State& state) {
  const msgkit::Message message = SampleMessage(uint32_t(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(msgkit::FlattenToNewBuffer(message));
  state.SetBytesProcessed(int64_t(state.iterations()) * message.FlattenedSize());
}
BENCHMARK(BM_FlattenOnly)->Arg(50 * 1024)->Arg(5 * 1024 * 1024)->Unit(benchmark::kMillisecond);

void BM_UnflattenOnly(benchmark::State& state) {
  const msgkit::Message message = SampleMessage(uint32_t(state.range(0)));
  const msgkit::ByteBufferRef flat = msgkit::FlattenToNewBuffer(message);
  for (auto _ : state) {
    msgkit::Message loaded;
    if (loaded.Unflatten(flat->GetBuffer(), flat->GetNumBytes()) != 0) state.SkipWithError("unflatten");
    benchmark::DoNotOptimize(loaded.GetNumFields());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * flat->GetNumBytes());
}
BENCHMARK(BM_UnflattenOnly)->Arg(50 * 1024)->Arg(5 * 1024 * 1024)->Unit(benchmark::kMillisecond);

}  // namespace
