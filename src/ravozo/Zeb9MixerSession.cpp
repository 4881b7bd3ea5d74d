// Zeb9MixerSession.cpp — frame client commands, configuration, default labels and statistics.
#include "ravozo/Zeb9MixerSession.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/SingleAddressSet.h"
#include "controlpoints/SingleValueSet.h"
#include "controlpoints/TableAddressSet.h"
#include "controlpoints/TableValueSet.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/OutOfMemory.h"
#include "msgkit/util/TypeCodes.h"
#include "zebcpxd/MemoryAccounting.h"
#include "zebcpxd/SharedUsageLimitProxyMemoryAllocator.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>

namespace msgkit {

namespace {

constexpr uint32_t kInstallConfigCode = MakeTypeCode("ovt5");
constexpr uint32_t kStopPlayersCode = MakeTypeCode("ovt8");
constexpr uint32_t kGoPlayersCode = MakeTypeCode("ovt9");
constexpr uint32_t kPublishLabelsCode = MakeTypeCode("ovt:");
constexpr uint32_t kMovePlayersCode = MakeTypeCode("ovt?");
constexpr uint32_t kCancelFadesCode = MakeTypeCode("ovt@");
constexpr uint32_t kFinishFadesCode = MakeTypeCode("ovtA");
constexpr uint32_t kStopAllPlayersCode = MakeTypeCode("ovtB");
constexpr uint32_t kSendRequestCode = MakeTypeCode("ovtD");
constexpr uint32_t kSysexSubcueCode = MakeTypeCode("ovtG");
constexpr uint32_t kFormatDriveCode = MakeTypeCode("ovtH");
constexpr uint32_t kRescanCode = MakeTypeCode("ovtI");
constexpr uint32_t kBackUpDriveCode = MakeTypeCode("ovtJ");
constexpr uint32_t kSaveToFlashCode = MakeTypeCode("ovtK");
constexpr uint32_t kFirmwareUploadCode = MakeTypeCode("ovtL");
constexpr uint32_t kVirtualDriveFileCode = MakeTypeCode("ovtN");
constexpr uint32_t kDriveStatusCode = MakeTypeCode("ovtP");
constexpr uint32_t kMountDrivesCode = MakeTypeCode("ovtQ");
constexpr uint32_t kUnmountDrivesCode = MakeTypeCode("ovtR");
constexpr uint32_t kRepairDriveCode = MakeTypeCode("ovtS");

constexpr uint64_t kStatisticsPeriodMicros = 1'000'000;
constexpr const char* kDefaultProcessorTimesPath = "/proc/stat";
// The counters sit on the first line; anything longer than this is not a counters line.
constexpr size_t kMaxProcessorTimesLineBytes = 512;

const ControlPointAddress kSystemConfig(component::kSystem, component::kConfig);
const ControlPointAddress kSystemLabel(component::kSystem, component::kLabel);
const ControlPointAddress kServerMemory(component::kServer, component::kMemory);
const ControlPointAddress kServerDSP(component::kServer, component::kDSP);

// Address components are 16-bit: a larger index would name another control point.
bool FitsIndex(int64_t index) { return index >= 0 && index <= INT16_MAX; }

// The cue-list players a command names: "clplayerid", else the archived set "irs", else
// every player (the empty set). False for a player id that is no index.
bool ReadPlayers(const Message& msg, IndexRangeSet& players) {
  int32_t player = 0;
  if (msg.ReadInt32("clplayerid", player) == 0) {
    if (!FitsIndex(player)) return false;
    players = IndexRangeSet(static_cast<int16_t>(player));
    return true;
  }
  if (players.SetFromMessageField("irs", msg) != 0) players.Clear();
  return true;
}

// Puts one label; a failure costs that label only.
void PutLabel(ControlPointValueTable& labels, const ControlPointAddress& address, const String& text) {
  if (labels.PutValue(address, ControlPointValue(text)) != 0) MSGKIT_WARN_OUT_OF_MEMORY;
}

String NumberedText(const char* format, long number) {
  char text[32];
  (void)std::snprintf(text, sizeof(text), format, number);
  return String(text);
}

// The labels of one row's channels: each channel's title and its EQ bands.
void CollectRowLabels(const Message& row, ControlPointValueTable& labels) {
  static const int16_t kKinds[] = {component::kInput, component::kOutput, component::kAux};
  const int32_t bands = ReadRowEQBandCount(row);  // the summary has logged a cut count
  MessageRef channel;
  for (uint32_t i = 0; row.ReadMessage("channel", i, channel) == 0; ++i) {
    if (!channel) continue;
    int32_t index = -1;
    if (channel->ReadInt32("cdx", index) != 0 || !FitsIndex(index)) continue;
    int32_t kind = 0;
    int32_t stp = 0;
    if (channel->ReadInt32("stp", stp) == 0) kind = static_cast<int32_t>(std::clamp<int64_t>(int64_t(stp) + 1, 0, 2));
    const int16_t name = kKinds[kind];
    const int16_t c = static_cast<int16_t>(index);
    String title;
    (void)channel->ReadString("ttl", 0, title);  // absent: an empty label
    PutLabel(labels, ControlPointAddress(name, component::kLabel, c), title);
    for (int32_t b = 0; b < bands; ++b) {
      PutLabel(labels, ControlPointAddress(name, component::kEQ, component::kLabel, c, static_cast<int16_t>(b)),
               NumberedText("Band %li", long(b) + 1));
    }
  }
}

// Ambra and Reelix units name themselves after their card.
void CollectCardLabels(const Message& card, ControlPointValueTable& labels) {
  int32_t unit = -1;
  if (card.ReadInt32("ambraid", unit) == 0 && FitsIndex(unit)) {
    PutLabel(labels, ControlPointAddress(component::kAmbra, component::kLabel, static_cast<int16_t>(unit)),
             NumberedText("Ambra #%li", long(unit) + 1));
  }
  unit = -1;
  if (card.ReadInt32("tapxid", unit) == 0 && FitsIndex(unit)) {
    PutLabel(labels, ControlPointAddress(component::kReelix, component::kLabel, static_cast<int16_t>(unit)),
             NumberedText("Reelix #%li", long(unit) + 1));
  }
}

// "1:Bus", "2:Bus", ... for the count in `countField`.
void CollectNumberedLabels(const Message& config, const char* countField, int16_t kind, const char* word,
                           ControlPointValueTable& labels) {
  int32_t count = 0;
  if (config.ReadInt32(countField, count) != 0) return;
  count = std::min<int32_t>(count, INT16_MAX + 1);
  for (int32_t i = 0; i < count; ++i) {
    char text[32];
    (void)std::snprintf(text, sizeof(text), "%lu:%s", static_cast<unsigned long>(i) + 1, word);
    PutLabel(labels, ControlPointAddress(kind, component::kLabel, static_cast<int16_t>(i)), String(text));
  }
}

// Sums what every daemon of the instance holds under the shared limit, as a part of it;
// 0 without such a limit. The reading takes no lock; without the area the figure stays
// `lastFigure`.
float ReadSharedMemoryUsage(float lastFigure) {
  const MemoryAllocatorRef allocator = GetGlobalMemoryAllocator();
  const auto* shared = dynamic_cast<const SharedUsageLimitProxyMemoryAllocator*>(allocator.GetItem());
  if (shared == nullptr || shared->GetMaxNumBytes() == 0) return 0.0f;
  const uint32_t slots = shared->GetSlotCount();
  if (slots == 0) return 0.0f;
  std::unique_ptr<uint32_t[]> usage(NewArray<uint32_t>(slots));
  if (!usage) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return lastFigure;
  }
  if (shared->GetPerSlotUsage(usage.get()) != 0) return lastFigure;
  uint64_t total = 0;
  for (uint32_t i = 0; i < slots; ++i) total += usage[i];
  return static_cast<float>(static_cast<double>(total) / shared->GetMaxNumBytes());
}

struct FileCloser {
  void operator()(std::FILE* file) const { (void)std::fclose(file); }
};

// Idle (idle + iowait) and total ticks from the "cpu" line of a /proc/stat style file.
bool ReadProcessorTimes(const char* path, uint64_t& idle, uint64_t& total) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path, "re"));
  if (!file) return false;
  char line[kMaxProcessorTimesLineBytes];
  if (std::fgets(line, sizeof(line), file.get()) == nullptr) return false;
  if (std::strncmp(line, "cpu ", 4) != 0) return false;
  // user nice system idle iowait irq softirq steal; guest time is inside user already.
  uint64_t ticks[8] = {};
  uint32_t count = 0;
  const char* p = line + 4;
  const char* end = line + std::strlen(line);
  while (count < 8) {
    while (p < end && *p == ' ') ++p;
    if (p >= end || *p < '0' || *p > '9') break;
    const std::from_chars_result r = std::from_chars(p, end, ticks[count]);
    if (r.ec != std::errc()) return false;
    p = r.ptr;
    ++count;
  }
  if (count < 4) return false;
  idle = ticks[3] + ticks[4];
  total = 0;
  for (uint32_t i = 0; i < count; ++i) total += ticks[i];
  return true;
}

}  // namespace

Zeb9MixerSession::Zeb9MixerSession(const String& name, uint32_t options, const String& programPath,
                                   ISysexSender* configSender)
    : MixerSession(name, options),
      Zeb9ConfigGenerator(configSender),
      programPath_(programPath.IndexOfChar(' ') >= 0 ? String("\"") + programPath + "\"" : programPath),
      processorTimesPath_(kDefaultProcessorTimesPath) {}

Zeb9MixerSession::~Zeb9MixerSession() {
  pendingScriptChanges_.Clear();
  config_.ReleaseItem();
  sendRequest_.ReleaseItem();
}

int32_t Zeb9MixerSession::OnAttachedToServer() {
  config_ = ObtainMessageFromPool(kInstallConfigCode);
  if (!config_) return -1;  // logged by the pool
  return MixerSession::OnAttachedToServer();
}

void Zeb9MixerSession::MessageReceivedFromSession(AbstractReflectSession& from, const MessageRef& msg,
                                                  void* userData) {
  if (!msg) return;
  if (HandleFrameCommand(from, msg) == 0) return;
  MixerSession::MessageReceivedFromSession(from, msg, userData);
}

int32_t Zeb9MixerSession::HandleFrameCommand(AbstractReflectSession& from, const MessageRef& msg) {
  const Message& m = *msg;
  IndexRangeSet players;
  int32_t frameId = 0;
  int32_t driveId = 0;
  // A command without its required fields is dropped: it is still taken (0).
  switch (m.what) {
    case kInstallConfigCode:
      (void)InstallConfig(msg);  // a failed resubscription is logged by the scheduler
      return 0;
    case kStopPlayersCode:
      if (ReadPlayers(m, players)) StopCueListPlayers(players);
      return 0;
    case kGoPlayersCode:
      if (ReadPlayers(m, players)) GoCueListPlayers(players);
      return 0;
    case kPublishLabelsCode:
      PublishDefaultLabels();
      return 0;
    case kMovePlayersCode: {
      int32_t delta = 0;
      if (m.ReadInt32("delta", delta) == 0 && delta != 0 && ReadPlayers(m, players)) {
        MoveCueListPlayers(players, delta);
      }
      return 0;
    }
    case kCancelFadesCode:
      EndFades(false);
      return 0;
    case kFinishFadesCode:
      EndFades(true);
      return 0;
    case kStopAllPlayersCode:
      if (ReadPlayers(m, players)) StopAllCueListPlayers(players);
      return 0;
    case kSendRequestCode:
      sendRequest_ = msg;
      return 0;
    case kSysexSubcueCode: {
      MessageRef archive;
      for (uint32_t i = 0; m.ReadMessage("ssd", i, archive) == 0; ++i) {
        if (!archive) continue;
        SysexSubcueData data;
        if (data.SetFromMessage(*archive) == 0) SendSysexSubcue(data);
      }
      return 0;
    }
    case kFormatDriveCode:
      if (m.ReadInt32("frameid", frameId) == 0 && m.ReadInt32("driveid", driveId) == 0) {
        (void)FormatDrive(frameId, driveId);  // the frame session reports its own failures
      }
      return 0;
    case kRescanCode:
      (void)WriteLogLine(kLogError, "Sorry, Rescan SCSI is deprecated!  Use Mount/Unmount drives, instead\n");
      return 0;
    case kBackUpDriveCode: {
      int32_t targetDriveId = 0;
      if (m.ReadInt32("frameid", frameId) == 0 && m.ReadInt32("driveid", 0, driveId) == 0 &&
          m.ReadInt32("driveid", 1, targetDriveId) == 0) {
        BackUpDrive(frameId, driveId, targetDriveId);
      }
      return 0;
    }
    case kSaveToFlashCode:
      (void)SaveConfigToFlash();  // the frame session reports its own failures
      return 0;
    case kFirmwareUploadCode:
      PrepareFirmwareUpload();
      return 0;
    case kVirtualDriveFileCode: {
      if (m.ReadInt32("frameid", frameId) != 0) return 0;
      int32_t client = 0;
      const char* idText = from.SessionIdText();
      if (idText != nullptr) (void)std::from_chars(idText, idText + std::strlen(idText), client);
      for (uint32_t i = 0; m.ReadInt32("driveid", i, driveId) == 0; ++i) {
        (void)CreateVirtualDriveFile(client, frameId, driveId);  // each drive on its own
      }
      return 0;
    }
    case kDriveStatusCode:
      if (m.ReadInt32("frameid", frameId) == 0) RequestDriveStatus(frameId);
      return 0;
    case kMountDrivesCode:
    case kUnmountDrivesCode:
      if (m.ReadInt32("frameid", frameId) == 0) SetDrivesMounted(frameId, m.what == kMountDrivesCode);
      return 0;
    case kRepairDriveCode:
      if (m.ReadInt32("frameid", frameId) == 0 && m.ReadInt32("driveid", driveId) == 0) {
        (void)RepairDrive(frameId, driveId);  // the frame session reports its own failures
      }
      return 0;
    default:
      return -1;
  }
}

int32_t Zeb9MixerSession::InstallConfig(const MessageRef& config) {
  if (!config) return -1;
  config_ = config;
  bool autoSent = false;
  (void)config_->ReadBool("isautosent", autoSent);
  (void)config_->DeleteField("isautosent");  // absent is fine

  ClearRouting();
  ResetScriptControlPoints();
  frameNetworkAddress_ = 0;
  frameNetworkNetmask_ = 0;
  // Shrinking never allocates.
  (void)GetBusOutputTimeTable().Resize(0, 0);
  (void)GetInputAuxTimeTable().Resize(0, 0);

  ControlPointValueTable initialValues;
  ConfigSummaryCounts counts;
  const ConfigRef summary =
      BuildConfigSummary(*config_, GetRoutingTable(), GetPlaybackUnitMap(), initialValues, counts);
  frameNetworkAddress_ = counts.frameNetworkAddress;
  frameNetworkNetmask_ = counts.frameNetworkNetmask;
  // A failed summary still publishes System Config, empty, so clients drop the old one.
  (void)SetLocalValueAt(kSystemConfig, ControlPointValue(summary));
  if (IsVirtualSystem()) {
    frameNetworkAddress_ = 0;
    frameNetworkNetmask_ = 0;
  }
  if (!initialValues.IsEmpty()) {
    TableAddressSet<ControlPointValue> addresses(&initialValues);
    TableValueSet<ControlPointAddress> values(&initialValues);
    (void)SetLocalValues(addresses, values, true);  // a failed store is logged there
  }
  // A refused size or a failed allocation is logged there; the times then stay unavailable.
  (void)GetBusOutputTimeTable().Resize(counts.buses, counts.outputs);
  (void)GetInputAuxTimeTable().Resize(counts.inputs, counts.auxes);
  if (counts.scriptSlots != numScriptSlots_) {
    numScriptSlots_ = counts.scriptSlots;
    ResetScriptControlPoints();
  }
  ResetPlaybackState();
  (void)RefreshPlaybackUnitEnables();  // a failed store is logged there
  SendConfigToFrames(autoSent, sendRequest_);
  sendRequest_.ReleaseItem();
  PublishDefaultLabels();
  return ResubscribeAll();
}

void Zeb9MixerSession::PrepareFirmwareUpload() {
  if (!config_ || config_->GetNumFields() == 0) return;
  MessageRef empty = ObtainMessageFromPool(kInstallConfigCode);
  if (!empty) return;  // logged by the pool
  config_ = empty;
  (void)WriteLogLine(kLogWarning, "Disabling all audio processing in preparation for firmware upload!\n");
  // Sent with one meaningless field so that it is not an empty message, and taken off
  // again: the configuration kept afterwards is empty.
  if (config_->AppendBool("junk", true) != 0) {
    MSGKIT_WARN_OUT_OF_MEMORY;
  } else {
    SendConfigToFrames(false, MessageRef());
    (void)config_->DeleteField("junk");
  }
  (void)SetLocalValueAt(kSystemConfig, ControlPointValue(ConfigRef()));
  ResetPlaybackState();
}

void Zeb9MixerSession::PublishDefaultLabels() {
  (void)ClearLabelValues();  // a failed delivery is logged there
  if (!config_) return;
  ControlPointValueTable labels;
  CollectDefaultLabels(labels);
  if (labels.IsEmpty()) return;
  TableAddressSet<ControlPointValue> addresses(&labels);
  TableValueSet<ControlPointAddress> values(&labels);
  (void)ApplyControlPointValues(addresses, values, nullptr);  // refused only while the link is down
  labels.Clear();
}

void Zeb9MixerSession::CollectDefaultLabels(ControlPointValueTable& labels) const {
  const Message& config = *config_;
  String text;
  if (config.ReadString("syslevellabel", 0, text) == 0) PutLabel(labels, kSystemLabel, text);
  CollectNumberedLabels(config, "numbuses", component::kBus, "Bus", labels);
  CollectNumberedLabels(config, "numvgroups", component::kVGroup, "VGrp", labels);

  MessageRef frame;
  for (uint32_t f = 0; config.ReadMessage("frame", f, frame) == 0; ++f) {
    MessageRef state;
    if (!frame || !ReadTakingPartState(*frame, state) || !state) continue;
    MessageRef slot;
    for (uint32_t s = 0; state->ReadMessage("slot", s, slot) == 0; ++s) {
      MessageRef card;
      if (!slot || slot->ReadMessage("card", card) != 0 || !card) continue;
      MessageRef row;
      for (uint32_t r = 0; card->ReadMessage("row", r, row) == 0; ++r) {
        if (row) CollectRowLabels(*row, labels);
      }
      CollectCardLabels(*card, labels);
    }
  }
}

uint64_t Zeb9MixerSession::NextPulseTime(uint64_t nowMicros, uint64_t previousResultMicros) {
  const uint64_t mixer = MixerSession::NextPulseTime(nowMicros, previousResultMicros);
  return std::min({GetDeckPulseTime(nowMicros), mixer, nextStatisticsMicros_});
}

void Zeb9MixerSession::OnPulse(uint64_t nowMicros, uint64_t scheduledMicros) {
  MixerSession::OnPulse(nowMicros, scheduledMicros);
  AdvanceDecks(nowMicros);
  if (nowMicros >= nextStatisticsMicros_) PublishStatistics(nowMicros);
}

void Zeb9MixerSession::PublishStatistics(uint64_t nowMicros) {
  const float memory = ReadSharedMemoryUsage(lastMemoryUsage_);
  lastMemoryUsage_ = memory;
  const float load = ReadProcessorLoad();
  ControlPointValueTable statistics;
  if (statistics.PutValue(kServerMemory, ControlPointValue(memory)) != 0 ||
      (load >= 0.0f && statistics.PutValue(kServerDSP, ControlPointValue(load)) != 0)) {
    MSGKIT_WARN_OUT_OF_MEMORY;
  }
  if (!statistics.IsEmpty()) {
    TableAddressSet<ControlPointValue> addresses(&statistics);
    TableValueSet<ControlPointAddress> values(&statistics);
    (void)SetLocalValues(addresses, values, true);  // a failed store is logged there
  }
  nextStatisticsMicros_ = nowMicros + kStatisticsPeriodMicros;
}

float Zeb9MixerSession::ReadProcessorLoad() {
  uint64_t idle = 0;
  uint64_t total = 0;
  if (!ReadProcessorTimes(processorTimesPath_.Cstr(), idle, total)) return -1.0f;
  uint64_t idlePassed = idle - previousIdleTicks_;
  uint64_t totalPassed = total - previousTotalTicks_;
  // Counters that went back (another file, a restarted system) count from zero.
  if (idle < previousIdleTicks_ || total < previousTotalTicks_) {
    idlePassed = idle;
    totalPassed = total;
  }
  previousIdleTicks_ = idle;
  previousTotalTicks_ = total;
  if (totalPassed == 0) return 1.0f;
  idlePassed = std::min(idlePassed, totalPassed);
  return static_cast<float>(1.0 - static_cast<double>(idlePassed) / static_cast<double>(totalPassed));
}

void Zeb9MixerSession::BeginBatch(const char*) { BeginHold(); }

int32_t Zeb9MixerSession::EndBatch() { return EndHold(); }

int32_t Zeb9MixerSession::AddMixerSubscription(const IControlPointAddressSet& addresses,
                                               IControlPointValueSubscriber*) {
  return AddSubscriptions(addresses);
}

int32_t Zeb9MixerSession::RemoveMixerSubscription(const IControlPointAddressSet& addresses,
                                                  IControlPointValueSubscriber*) {
  return RemoveSubscriptions(addresses);
}

int32_t Zeb9MixerSession::RemoveAllMixerSubscriptions(IControlPointValueSubscriber* subscriber) {
  return subscriber != nullptr ? -1 : ResetSubscriptions();
}

void Zeb9MixerSession::ForgetCachedValues(const IControlPointAddressSet& addresses) {
  AddressIteratorRef it;
  if (addresses.GetIterator(it) != 0) return;
  for (const ControlPointAddress* address = it->GetNextAddress(); address != nullptr;
       address = it->GetNextAddress()) {
    // Tells no subscriber and asks the frame nothing.
    GetLocalGateway().ForgetCachedValue(*address);
  }
}

void Zeb9MixerSession::DeliverLocalValueUpdates(const IControlPointAddressSet& addresses,
                                                const IControlPointValueSet& values) {
  BeginIncomingBatch();
  DeliverValueUpdates(addresses, values);
  EndIncomingBatch();
}

void Zeb9MixerSession::SetActiveCueID(int32_t index, int32_t cueId) {
  if (!FitsIndex(index)) return;
  const SingleAddressSet address(ControlPointAddress(component::kAutomation, component::kActive, component::kCue,
                                                     component::kID, static_cast<int16_t>(index)));
  const SingleValueSet value{ControlPointValue(cueId)};
  (void)ApplyControlPointValues(address, value, nullptr);  // refused only while the link is down
}

void Zeb9MixerSession::SetActiveSubcueID(int32_t index, int32_t subcueId) {
  if (!FitsIndex(index)) return;
  const SingleAddressSet address(ControlPointAddress(component::kAutomation, component::kActive,
                                                     component::kSubcue, component::kID,
                                                     static_cast<int16_t>(index)));
  const SingleValueSet value{ControlPointValue(subcueId)};
  (void)ApplyControlPointValues(address, value, nullptr);  // refused only while the link is down
}

void Zeb9MixerSession::PulseTimeChanged() { MarkPulseTimeStale(); }

bool Zeb9MixerSession::IsApplyingLocalOnlyValues() const { return GetVirtualOnlyDepth() > 0; }

}  // namespace msgkit
