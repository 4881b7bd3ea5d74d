// SubcueDataSenderBench.cpp — a 5,000-entry mixer subcue and a 1,000-cue whole-project
// batch (LZRW1-A on and off) as frame sysexes, each beside the plain SysexWriter rate for
// the same bytes; the stored 5,000-entry subcue read back into the object the encoder
// takes; and that subcue resent by a frame session, with and without the session's
// encoding cache.
#include "cued/CountingFrameSession.h"
#include "cued/FrameProjectCommands.h"
#include "cued/MixerMonitorSession.h"
#include "cued/SubcueDataSender.h"

#include "controlpoints/ComponentCodes.h"
#include "db/OrvCue.h"
#include "db/OrvSubcueHeader.h"
#include "msgkit/reflector/ReflectServer.h"
#include "msgkit/zlib/ZLibUtilityFunctions.h"
#include "support/BatchSysexSender.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace msgkit {
namespace {

constexpr int32_t kMixerEntries = 5000;
constexpr int32_t kCues = 1000;
const TargetDSPSet kTargets(0);

/// Takes every finished sysex and keeps only its size.
class CountingSink : public ISysexSender {
 public:
  uint64_t bytes = 0;
  int32_t SendSysex(const SysexWriter& writer) override {
    bytes += writer.GetLength();
    return 0;
  }
};

/// Keeps the payload (after the six header bytes, before checksum and F7) of each sysex.
class PayloadSink : public ISysexSender {
 public:
  struct Sysex {
    uint8_t classByte;
    uint8_t command;
    std::vector<uint8_t> payload;
  };
  std::vector<Sysex> sysexes;
  int32_t SendSysex(const SysexWriter& writer) override {
    const uint8_t* data = writer.GetData();
    sysexes.push_back({data[3], data[5], std::vector<uint8_t>(data + 6, data + writer.GetLength() - 2)});
    return 0;
  }
};

// Built per benchmark: pooled objects must not outlive the process set-up object.
void FillMixerSubcue(MixerParameterSubcueData& data, int32_t entries = kMixerEntries) {
  {
    for (int32_t i = 0; i < entries; ++i) {
      MixerParameterAddressesEntryRef entry(new MixerParameterAddressesEntry);
      Queue<IndexRangeSet>& components = entry->GetAddresses().GetComponents();
      (void)components.AppendItem(IndexRangeSet(component::kInput));
      (void)components.AppendItem(IndexRangeSet(component::kEQ));
      (void)components.AppendItem(IndexRangeSet(component::kType));
      (void)components.AppendItem(IndexRangeSet(static_cast<int16_t>(i % 128)));
      (void)components.AppendItem(IndexRangeSet(IndexRange(0, static_cast<int16_t>(i % 4))));
      entry->GetTarget().value = ControlPointValue(i);
      entry->GetTarget().hasValue = true;
      entry->GetTarget().wait = static_cast<uint32_t>(i);
      (void)data.GetEntries().AppendItem(entry);
    }
  }
}

// The same sysexes built with nothing but SysexWriter: the floor for these bytes.
void SendRaw(const std::vector<PayloadSink::Sysex>& sysexes, ISysexSender& sink) {
  for (const PayloadSink::Sysex& sysex : sysexes) {
    SysexWriter writer;
    if (writer.BeginTargetedMessage(kTargets, sysex.classByte, sysex.command) != 0 ||
        writer.AppendBytes(sysex.payload.data(), static_cast<uint32_t>(sysex.payload.size())) != 0) {
      return;
    }
    (void)FinishAndSendSysex(sink, writer);
  }
}

void BM_SubcueDataSender_MixerSubcue(benchmark::State& state) {
  MixerParameterSubcueData data;
  FillMixerSubcue(data, int32_t(state.range(0)));
  CountingSink sink;
  for (auto _ : state) {
    benchmark::DoNotOptimize(SubcueDataSender::SendMixerSettings(sink, kTargets, 7, data));
  }
  state.SetBytesProcessed(static_cast<int64_t>(sink.bytes));
}
BENCHMARK(BM_SubcueDataSender_MixerSubcue)->Arg(500)->Arg(kMixerEntries);

void BM_SubcueDataSender_MixerSubcueRawWriter(benchmark::State& state) {
  MixerParameterSubcueData data;
  FillMixerSubcue(data, int32_t(state.range(0)));
  PayloadSink payloads;
  (void)SubcueDataSender::SendMixerSettings(payloads, kTargets, 7, data);
  CountingSink sink;
  for (auto _ : state) SendRaw(payloads.sysexes, sink);
  state.SetBytesProcessed(static_cast<int64_t>(sink.bytes));
}
BENCHMARK(BM_SubcueDataSender_MixerSubcueRawWriter)->Arg(500)->Arg(kMixerEntries);

// Reads what the encoder reads of every entry (flags, value, times, each component's
// ranges) and nothing more: the floor that the entries' memory layout sets. These three
// run at 500 entries too, whose objects stay in a core's own cache, so that the time
// the encoder spends waiting on memory shows apart from the time it computes.
void BM_SubcueDataSender_MixerSubcueReadOnly(benchmark::State& state) {
  MixerParameterSubcueData data;
  FillMixerSubcue(data, int32_t(state.range(0)));
  for (auto _ : state) {
    uint64_t sum = 0;
    const MixerParameterEntryQueue& entries = data.GetEntries();
    for (uint32_t i = 0; i < entries.GetNumItems(); ++i) {
      const MixerParameterAddressesEntry& entry = *entries[i];
      const MixerParameterTarget& target = entry.GetTarget();
      sum += target.enabled + target.wait + target.fade + uint32_t(target.value.GetInt32());
      const Queue<IndexRangeSet>& components = entry.GetAddresses().GetComponents();
      for (uint32_t c = 0; c < components.GetNumItems(); ++c) {
        const Queue<IndexRange>& ranges = components[c].GetRanges();
        for (uint32_t r = 0; r < ranges.GetNumItems(); ++r) sum += ranges[r].GetPacked();
      }
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_SubcueDataSender_MixerSubcueReadOnly)->Arg(500)->Arg(kMixerEntries);

// What a first send of a stored subcue does before it encodes: the data Message inflated
// (arg 1: deflated as the cue server stores it; arg 0: plain) and read into the subcue
// object that BM_SubcueDataSender_MixerSubcue then encodes.
void BM_SubcueDataSender_ReadStoredMixerSubcue(benchmark::State& state) {
  MixerParameterSubcueData data;
  FillMixerSubcue(data);
  MessageRef plain = GetMessageFromPool();
  if (!plain || data.SaveToMessage(*plain) != 0) {
    state.SkipWithError("data not saved");
    return;
  }
  const MessageRef stored = state.range(0) != 0 ? CompressMessage(plain, 6, true) : plain;
  if (!stored) {
    state.SkipWithError("data not deflated");
    return;
  }
  uint32_t entries = 0;
  for (auto _ : state) {
    const MessageRef read = DecompressMessage(stored);
    MixerParameterSubcueData mixer;
    if (!read || mixer.SetFromMessage(*read) != 0) {
      state.SkipWithError("data not read");
      return;
    }
    // Kept through the read-only form: GCC 12 dropped the stores to a counter passed to the
    // in-out form here, and the check below then read a slot never written.
    const uint32_t count = mixer.GetEntries().GetNumItems();
    benchmark::DoNotOptimize(count);
    entries = count;
  }
  if (entries != kMixerEntries) state.SkipWithError("entries lost");
  state.counters["stored_bytes"] = double(stored->FlattenedSize());
}
BENCHMARK(BM_SubcueDataSender_ReadStoredMixerSubcue)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

/// A frame session whose only stored subcue is the 5,000-entry one; its subcue sends go
/// through SubcueDataSender into a counting sink, with the cache or without.
class ResendingFrameSession : public CountingFrameSession {
 public:
  using CountingFrameSession::CountingFrameSession;
  void SendSubcueData(int32_t subcueId, const MessageRef& data) override {
    (void)SubcueDataSender(*this, sink, cached ? &cache : nullptr).Send(subcueId, data);
  }
  CountingSink sink;
  MixerSubcueSysexCache cache;
  bool cached = true;
};

class ResendBench {
 public:
  ResendBench() {
    session_ = Ref<ResendingFrameSession>(new ResendingFrameSession(String(), 1, 2, project_, log_, "default", 0));
    session_->IControlPointValueSubscriber::SetGateway(&monitor_->GetControlPointGateway());
    server_.SetDoLogging(false);
    MixerParameterSubcueData data;
    FillMixerSubcue(data);
    OrvSubcueHeader header;
    MessageRef headerMessage = GetMessageFromPool();
    MessageRef dataMessage = GetMessageFromPool();
    ok_ = headerMessage && dataMessage && header.SaveToMessage(*headerMessage) == 0 &&
          data.SaveToMessage(*dataMessage) == 0 &&
          server_.AddSessionWithSocket(AbstractReflectSessionRef(session_.GetItem()), -1) == 0;
    if (ok_) dataMessage->what = kSubcueTypeMixerSettings;
    ok_ = ok_ && session_->StoreDataNode("svproj/default/subcues/7", headerMessage, true, true, false, false, nullptr) == 0 &&
          session_->StoreDataNode("svproj/default/subcues/7/scd", dataMessage, true, true, false, false, nullptr) == 0;
  }
  ~ResendBench() {
    server_.Cleanup();
    session_->IControlPointValueSubscriber::SetGateway(nullptr);
  }
  [[nodiscard]] bool Ok() const { return ok_; }
  ResendingFrameSession& Session() { return *session_; }

 private:
  Message project_;
  Message log_;
  Ref<MixerMonitorSession> monitor_{new MixerMonitorSession};
  ReflectServer server_;
  Ref<ResendingFrameSession> session_;
  bool ok_ = false;
};

// The project resent to one processor: the subcue as stored (deflated), read, upgraded
// and encoded again at every resend (arg 0), or its encoding reused (arg 1).
void BM_SubcueDataSender_ResendStoredMixerSubcue(benchmark::State& state) {
  ResendBench bench;
  if (!bench.Ok()) {
    state.SkipWithError("project not built");
    return;
  }
  bench.Session().cached = state.range(0) != 0;
  bench.Session().ResendProjectToTargets(kTargets, false);  // the first send fills the cache
  const uint64_t before = bench.Session().sink.bytes;
  for (auto _ : state) bench.Session().ResendProjectToTargets(kTargets, false);
  if (bench.Session().sink.bytes == before) state.SkipWithError("nothing was sent");
  state.SetBytesProcessed(static_cast<int64_t>(bench.Session().sink.bytes - before));
  state.counters["cached_subcues"] = double(bench.Session().cache.GetNumSubcues());
}
BENCHMARK(BM_SubcueDataSender_ResendStoredMixerSubcue)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

std::vector<MessageRef> Cues() {
  std::vector<MessageRef> cues;
  for (int32_t i = 0; i < kCues; ++i) {
    OrvCue cue;
    cue.SetFlags(i & 1);
    MessageRef msg = GetMessageFromPool();
    (void)cue.SaveToMessage(*msg);
    cues.push_back(msg);
  }
  return cues;
}

// A whole-project batch of kCues cue sysexes, compressed (Arg 1) or not.
void BM_SubcueDataSender_ProjectBatch(benchmark::State& state) {
  const bool compress = state.range(0) != 0;
  CountingSink sink;
  BatchSysexSender sender(sink, compress ? 124 : 114, compress);
  sender.SetTargets(kTargets);
  const std::vector<MessageRef> cues = Cues();
  for (auto _ : state) {
    sender.BeginBatch();
    for (int32_t i = 0; i < kCues; ++i) {
      (void)FrameProjectCommands::SendCueCreated(sender, kTargets, i, cues[static_cast<size_t>(i)].GetItem());
    }
    benchmark::DoNotOptimize(sender.EndBatch());
  }
  state.SetItemsProcessed(state.iterations() * kCues);
}
BENCHMARK(BM_SubcueDataSender_ProjectBatch)->Arg(0)->Arg(1);

void BM_SubcueDataSender_ProjectBatchRawWriter(benchmark::State& state) {
  PayloadSink payloads;
  const std::vector<MessageRef> cues = Cues();
  for (int32_t i = 0; i < kCues; ++i) {
    (void)FrameProjectCommands::SendCueCreated(payloads, kTargets, i, cues[static_cast<size_t>(i)].GetItem());
  }
  CountingSink sink;
  for (auto _ : state) SendRaw(payloads.sysexes, sink);
  state.SetItemsProcessed(state.iterations() * kCues);
}
BENCHMARK(BM_SubcueDataSender_ProjectBatchRawWriter);

}  // namespace
}  // namespace msgkit
