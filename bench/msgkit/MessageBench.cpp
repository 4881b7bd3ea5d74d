// MessageBench.cpp — Message flatten and unflatten beside msgpack encoding the same content.
#include "msgkit/message/Message.h"
#include "msgkit/util/ByteBuffer.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

// The build defines SONAVO_HAVE_MSGPACK (with MSGPACK_NO_BOOST) when msgpack-cxx's
// header-only library is installed.
#if defined(SONAVO_HAVE_MSGPACK)
#define MESSAGE_BENCH_MSGPACK 1
#include <msgpack.hpp>
#endif

namespace msgkit {
namespace {

constexpr int kValueCount = 300;
constexpr int kTrackCount = 8;
constexpr int kCuesPerTrack = 10;

// (a) A control message: a what-code and a few short fields.
MessageRef ControlMessage() {
  MessageRef message = ObtainMessageFromPool(MakeTypeCode("ctrl"));
  (void)message->AppendString("cmd", "play");
  (void)message->AppendInt32("cue", 12);
  (void)message->AppendFloat("fade", 2.5f);
  (void)message->AppendBool("go", true);
  (void)message->AppendInt64("seq", 123456789);
  return message;
}

// (b) A value update: a few hundred channel indexes and their float values.
MessageRef ValueUpdateMessage() {
  MessageRef message = ObtainMessageFromPool(MakeTypeCode("vals"));
  (void)message->AppendInt32("bank", 3);
  for (int i = 0; i < kValueCount; ++i) {
    (void)message->AppendInt32("index", i);
    (void)message->AppendFloat("value", float(i) / 7.0f);
  }
  return message;
}

// (c) A project-like tree: tracks, each with a few fields and a list of cues.
MessageRef ProjectMessage() {
  MessageRef project = ObtainMessageFromPool(MakeTypeCode("proj"));
  (void)project->AppendString("name", "Evening show");
  (void)project->AppendInt32("version", 4);
  for (int t = 0; t < kTrackCount; ++t) {
    MessageRef track = ObtainMessageFromPool(MakeTypeCode("trak"));
    (void)track->AppendString("name", ("Track " + std::to_string(t)).c_str());
    (void)track->AppendFloat("gain", -6.0f + float(t));
    (void)track->AppendBool("mute", t % 3 == 0);
    for (int c = 0; c < kCuesPerTrack; ++c) {
      MessageRef cue = ObtainMessageFromPool(MakeTypeCode("cue "));
      (void)cue->AppendInt32("id", t * 100 + c);
      (void)cue->AppendDouble("time", 1.25 * c);
      (void)cue->AppendString("label", ("Cue " + std::to_string(c)).c_str());
      (void)track->AppendMessage("cues", cue);
    }
    (void)project->AppendMessage("tracks", track);
  }
  return project;
}

MessageRef MakeMessage(int64_t kind) {
  switch (kind) {
    case 0: return ControlMessage();
    case 1: return ValueUpdateMessage();
    default: return ProjectMessage();
  }
}

const char* KindName(int64_t kind) {
  return kind == 0 ? "control" : kind == 1 ? "value-update" : "project";
}

void BM_Message_Flatten(benchmark::State& state) {
  const MessageRef message = MakeMessage(state.range(0));
  ByteBufferRef buffer = ObtainByteBufferFromPool(0);
  for (auto _ : state) {
    // What a gateway does per outgoing message: size it, then write it.
    if (buffer->Resize(message->FlattenedSize(), false) != 0) state.SkipWithError("out of memory");
    message->Flatten(buffer->GetBuffer());
    benchmark::DoNotOptimize(buffer->GetBuffer());
  }
  state.SetLabel(KindName(state.range(0)));
  state.counters["bytes"] = double(message->FlattenedSize());
  state.SetBytesProcessed(int64_t(state.iterations()) * message->FlattenedSize());
}
BENCHMARK(BM_Message_Flatten)->DenseRange(0, 2);

void BM_Message_Unflatten(benchmark::State& state) {
  const ByteBufferRef bytes = FlattenToNewBuffer(*MakeMessage(state.range(0)));
  for (auto _ : state) {
    // What a gateway does per incoming body: a pooled message, read, handed on, dropped.
    MessageRef message = ObtainMessageFromPool();
    if (message->Unflatten(bytes->GetBuffer(), bytes->GetNumBytes()) != 0) {
      state.SkipWithError("unflatten failed");
    }
    benchmark::DoNotOptimize(message.GetItem());
  }
  state.SetLabel(KindName(state.range(0)));
  state.counters["bytes"] = double(bytes->GetNumBytes());
  state.SetBytesProcessed(int64_t(state.iterations()) * bytes->GetNumBytes());
}
BENCHMARK(BM_Message_Unflatten)->DenseRange(0, 2);

#ifdef MESSAGE_BENCH_MSGPACK

// The same content in msgpack: a map of what-code and named fields, each field a value
// or an array of values; sub-messages nest as maps.
void PackControl(msgpack::packer<msgpack::sbuffer>& pk) {
  pk.pack_map(6);
  pk.pack("what"); pk.pack(MakeTypeCode("ctrl"));
  pk.pack("cmd"); pk.pack("play");
  pk.pack("cue"); pk.pack(int32_t(12));
  pk.pack("fade"); pk.pack(2.5f);
  pk.pack("go"); pk.pack(true);
  pk.pack("seq"); pk.pack(int64_t(123456789));
}

void PackValueUpdate(msgpack::packer<msgpack::sbuffer>& pk, const std::vector<int32_t>& indexes,
                     const std::vector<float>& values) {
  pk.pack_map(4);
  pk.pack("what"); pk.pack(MakeTypeCode("vals"));
  pk.pack("bank"); pk.pack(int32_t(3));
  pk.pack("index"); pk.pack(indexes);
  pk.pack("value"); pk.pack(values);
}

// The texts of the project message, made once like the Message's own content: the
// timed loop packs them, it does not build them.
struct ProjectTexts {
  std::vector<std::string> trackNames;
  std::vector<std::string> cueLabels;
  ProjectTexts() {
    for (int t = 0; t < kTrackCount; ++t) trackNames.push_back("Track " + std::to_string(t));
    for (int c = 0; c < kCuesPerTrack; ++c) cueLabels.push_back("Cue " + std::to_string(c));
  }
};

void PackProject(msgpack::packer<msgpack::sbuffer>& pk, const ProjectTexts& texts) {
  pk.pack_map(4);
  pk.pack("what"); pk.pack(MakeTypeCode("proj"));
  pk.pack("name"); pk.pack("Evening show");
  pk.pack("version"); pk.pack(int32_t(4));
  pk.pack("tracks");
  pk.pack_array(kTrackCount);
  for (int t = 0; t < kTrackCount; ++t) {
    pk.pack_map(5);
    pk.pack("what"); pk.pack(MakeTypeCode("trak"));
    pk.pack("name"); pk.pack(texts.trackNames[size_t(t)]);
    pk.pack("gain"); pk.pack(-6.0f + float(t));
    pk.pack("mute"); pk.pack(t % 3 == 0);
    pk.pack("cues");
    pk.pack_array(kCuesPerTrack);
    for (int c = 0; c < kCuesPerTrack; ++c) {
      pk.pack_map(4);
      pk.pack("what"); pk.pack(MakeTypeCode("cue "));
      pk.pack("id"); pk.pack(int32_t(t * 100 + c));
      pk.pack("time"); pk.pack(1.25 * c);
      pk.pack("label"); pk.pack(texts.cueLabels[size_t(c)]);
    }
  }
}

struct MsgpackContent {
  std::vector<int32_t> indexes;
  std::vector<float> values;
  ProjectTexts texts;
  MsgpackContent() {
    for (int i = 0; i < kValueCount; ++i) {
      indexes.push_back(i);
      values.push_back(float(i) / 7.0f);
    }
  }
  void Pack(int64_t kind, msgpack::packer<msgpack::sbuffer>& pk) const {
    if (kind == 0) PackControl(pk);
    else if (kind == 1) PackValueUpdate(pk, indexes, values);
    else PackProject(pk, texts);
  }
};

void BM_Msgpack_Pack(benchmark::State& state) {
  const MsgpackContent content;
  msgpack::sbuffer buffer;
  for (auto _ : state) {
    buffer.clear();
    msgpack::packer<msgpack::sbuffer> pk(buffer);
    content.Pack(state.range(0), pk);
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetLabel(KindName(state.range(0)));
  state.counters["bytes"] = double(buffer.size());
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(buffer.size()));
}
BENCHMARK(BM_Msgpack_Pack)->DenseRange(0, 2);

void BM_Msgpack_Unpack(benchmark::State& state) {
  const MsgpackContent content;
  msgpack::sbuffer buffer;
  msgpack::packer<msgpack::sbuffer> pk(buffer);
  content.Pack(state.range(0), pk);
  for (auto _ : state) {
    // A self-describing object tree, as a Message is.
    msgpack::object_handle handle = msgpack::unpack(buffer.data(), buffer.size());
    benchmark::DoNotOptimize(handle.get().type);
  }
  state.SetLabel(KindName(state.range(0)));
  state.counters["bytes"] = double(buffer.size());
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(buffer.size()));
}
BENCHMARK(BM_Msgpack_Unpack)->DenseRange(0, 2);

#endif  // MESSAGE_BENCH_MSGPACK

}  // namespace
}  // namespace msgkit
