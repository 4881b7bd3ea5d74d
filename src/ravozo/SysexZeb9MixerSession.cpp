// SysexZeb9MixerSession.cpp — the frame session's life cycle, configuration sending and frame commands.
#include "ravozo/SysexZeb9MixerSession.h"

#include "controlpoints/BlockAddressSet.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ListValueSet.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/OutOfMemory.h"
#include "support/SysexBuffer.h"
#include "ravozo/Zeb9SysexClasses.h"

#include <cstdlib>
#include <cstring>

namespace msgkit {

namespace {

// Frame link registration and polling.
constexpr uint8_t kLinkClass = 0x30;
// The client type message has three data bytes, built in OnAttachedToServer: type, marker, zero.
// With console modules handled they are 11, 36, 0; without them 9, 0, 0.
constexpr uint8_t kClientTypeCommand = 0;
constexpr uint8_t kClientReadyCommand = 12;
constexpr uint8_t kClientTypeMixer = 9;
constexpr uint8_t kClientTypeMixerWithModules = 11;
constexpr uint8_t kConsoleModulesMarker = 36;
constexpr uint8_t kStatusPollCommand = 33;

// Configuration sending.
constexpr uint8_t kUnitConfigClass = 0x31;
constexpr uint8_t kConfigReceiptCommand = 37;
constexpr uint8_t kConfigAnnounceCommand = 27;
constexpr uint8_t kConfigCounterCommand = 38;
constexpr uint8_t kConfigStartClass = 0x10;
constexpr uint8_t kConfigStartCommand = 3;
constexpr uint8_t kConfigStoreDevice = 59;
constexpr uint8_t kBatchCodeCompressed = 125;
constexpr uint8_t kBatchCodePlain = 115;
constexpr uint8_t kFlashUploadFileId = 4;
constexpr uint32_t kFlashCaptureBytes = 131072;
constexpr uint8_t kNoResultByte = 127;

// One round of fake meters covers 128 + 128 + 8 = 264 channels. Each gets a level and a reduction,
// so 528 values are set every round.
constexpr uint16_t kFakeInputMeters = 128;
constexpr uint16_t kFakeOutputMeters = 128;
constexpr uint16_t kFakeAuxMeters = 8;

// Sends a sysex without data (header only) through `sender`; -1 when it fails.
[[nodiscard]] int32_t SendBareSysex(ISysexSender& sender, uint8_t device, uint8_t classByte, uint8_t command) {
  // Any step that fails gives -1, and nothing reaches `sender` unless the message was begun and
  // finished, so callers need a single test.
  SysexWriter writer;
  if (writer.BeginMessage(device, classByte, command) != 0 || writer.Finish() != 0) return -1;
  return sender.SendSysex(writer) == 0 ? 0 : -1;
}

}  // namespace

// Members are built in the order the header declares them: batchSender_, the two filters, then
// requestTable_, which receives the filters as plain pointers. Moving requestTable_ above the
// filters in the class would hand it pointers that are not set yet.
SysexZeb9MixerSession::SysexZeb9MixerSession(const String& name, const String& programPath, uint32_t options,
                                             IUDPGateway* consoleUDP, uint16_t cueDaemonPort, uint16_t mixerPort,
                                             int32_t virtualModuleInstance, uint16_t oscPort)
    // The generator's sysexes go through the batch sender so that a batch open around a
    // configuration collects them. The base only stores the pointer: the member is built later.
    : Zeb9MixerSession(name, options, programPath, &batchSender_),
      programPath_(programPath),
      consoleUDP_(consoleUDP),
      cueDaemonPort_(cueDaemonPort),
      mixerPort_(mixerPort),
      virtualModuleInstance_(virtualModuleInstance),
      batchSender_(*this, (options & kRavozoFlagCompressConfig) != 0 ? 127 : 117,
                   (options & kRavozoFlagCompressConfig) != 0),
      addressFilter_(NewObject<LocalAddressFilter>(this)),
      valueFilter_(NewObject<LocalValueFilter>(this)),
      requestTable_(*this, addressFilter_.GetItem(), valueFilter_.GetItem()),
      oscPort_(oscPort) {}

// The filters and the gateway are reference counted and can outlive this object, so each is told
// to drop its pointer back to the session. The request table is cleared first, while the filters
// still answer for the session.
SysexZeb9MixerSession::~SysexZeb9MixerSession() {
  requestTable_.Clear();
  if (addressFilter_.GetItem() != nullptr) addressFilter_->Detach();
  if (valueFilter_.GetItem() != nullptr) valueFilter_->Detach();
  SysexZeb9MixerIOGateway* gateway = GetFrameGateway();
  if (gateway != nullptr) gateway->DetachSession();
}

int32_t SysexZeb9MixerSession::OnAttachedToServer() {
  if (Zeb9MixerSession::OnAttachedToServer() != 0) return -1;

  // The order matters to the hub: the client type goes first, then the ready command, then the
  // clearing of old subscriptions, then the first poll. A failure in either of the first two fails
  // the attach; the later steps are best effort.
  const bool modules = HandlesConsoleModules();
  SysexWriter writer;
  if (writer.BeginMessage(kAllCardsDeviceId, kLinkClass, kClientTypeCommand) != 0 ||
      writer.AppendByte(modules ? kClientTypeMixerWithModules : kClientTypeMixer) != 0 ||
      writer.AppendByte(modules ? kConsoleModulesMarker : 0) != 0 || writer.AppendByte(0) != 0 ||
      FinishAndSendSysex(batchSender_, writer) != 0) {
    return -1;
  }
  if (SendBareSysex(batchSender_, kAllCardsDeviceId, kLinkClass, kClientReadyCommand) != 0) return -1;

  SysexZeb9MixerIOGateway* gateway = GetFrameGateway();
  if (gateway != nullptr) {
    // A failure leaves subscriptions the frame drops on its own when the link goes.
    (void)gateway->SendControlPointCommand(kAllCardsDeviceId, kFrameCommandClearSubscriptions,
                                           ControlPointAddressSetRef(), ControlPointValueSetRef(), 0, 0);
  }
  // configReceipts_ has no entries until a configuration has been sent, so on a new session this
  // amounts to the bare status poll. The answers arrive through ReportFrameOnline, which starts
  // the configuration sending.
  AnnounceConfigCounters();
  MarkPulseTimeStale();
  return 0;
}

AbstractMessageIOGateway* SysexZeb9MixerSession::CreateDefaultGateway() {
  SysexZeb9MixerIOGateway* gateway = NewObject<SysexZeb9MixerIOGateway>(this);
  if (gateway == nullptr) LogOutOfMemory("SysexZeb9MixerSession", __LINE__);
  return gateway;
}

SysexZeb9MixerIOGateway* SysexZeb9MixerSession::GetFrameGateway() const {
  // Null means either that no gateway exists yet or that it is of another type, so callers test
  // the result before using it.
  return dynamic_cast<SysexZeb9MixerIOGateway*>(GetGateway().GetItem());
}

// Takes the earliest of the base's time and this session's own timers. With the poll due at 12 s,
// an automatic send at 11 s and nothing else pending, the result is 11 s. Idle timers hold
// kNeverMicros and so never win the comparison.
uint64_t SysexZeb9MixerSession::NextPulseTime(uint64_t nowMicros, uint64_t previousResultMicros) {
  uint64_t next = Zeb9MixerSession::NextPulseTime(nowMicros, previousResultMicros);
  if (nextPollMicros_ < next) next = nextPollMicros_;
  if (nextAutoSendMicros_ < next) next = nextAutoSendMicros_;
  if ((GetOptions() & kRavozoFlagFakeMeters) != 0) {
    // Zero means the meter timer is not armed. OnPulse puts it back to zero after each round and
    // it is armed again here from the current time, so a late pulse delays the next round instead
    // of causing several in a row.
    if (nextFakeMeterMicros_ == 0) nextFakeMeterMicros_ = nowMicros + kFakeMeterMicros;
    if (nextFakeMeterMicros_ < next) next = nextFakeMeterMicros_;
  }
  const uint64_t expiry = NextRequestExpiry(nowMicros);
  if (expiry < next) next = expiry;
  return next;
}

void SysexZeb9MixerSession::OnPulse(uint64_t nowMicros, uint64_t scheduledMicros) {
  // The test for zero keeps an unarmed timer from counting as long overdue, which would draw
  // meters on every pulse.
  if ((GetOptions() & kRavozoFlagFakeMeters) != 0 && nextFakeMeterMicros_ != 0 && nowMicros >= nextFakeMeterMicros_) {
    nextFakeMeterMicros_ = 0;
    // One batch spans the three kinds. It must be closed by the EndBatch below on every path,
    // which is why nothing in between returns.
    GetLocalGateway().BeginBatch();
    GenerateFakeMeters(component::kInput, kFakeInputMeters);
    GenerateFakeMeters(component::kOutput, kFakeOutputMeters);
    GenerateFakeMeters(component::kAux, kFakeAuxMeters);
    (void)GetLocalGateway().EndBatch();  // the meters are redrawn 50 ms later anyway
  }

  Zeb9MixerSession::OnPulse(nowMicros, scheduledMicros);

  // The poll runs before the automatic send on purpose: AutoSendConfig sets nextPollMicros_ to 0,
  // and that has to survive until the next pulse so that the new counter is announced at once.
  if (nowMicros >= nextPollMicros_) {
    AnnounceConfigCounters();
    nextPollMicros_ = nowMicros + kStatusPollMicros;
    SysexZeb9MixerIOGateway* gateway = GetFrameGateway();
    // With a poll every 5 s and a silence limit of 20 s, a target can miss a few answers before it
    // counts as off line.
    if (gateway != nullptr) gateway->SweepFrameTable(nowMicros, kFrameSilenceMicros);
  }
  if (nowMicros >= nextAutoSendMicros_) {
    AutoSendConfig(true, MessageRef());
    (void)RequestReschedule();  // logged where it fails; the next change reschedules again
    // Disarms the timer; ScheduleConfigResend sets it again. Left at its old time it would be due
    // on every later pulse.
    nextAutoSendMicros_ = kNeverMicros;
  }
  ExpireStaleRequests(nowMicros);
}

// Goes through the configurations still unconfirmed and repeats each one's number to its target,
// then polls all cards. An entry leaves the table in CheckConfigReceipt, or when its target goes
// off line or is scheduled again, so a confirmed target is no longer asked.
void SysexZeb9MixerSession::AnnounceConfigCounters() {
  HashtableIterator<uint8_t, uint32_t> it(configReceipts_);
  uint8_t target = 0;
  uint32_t counter = 0;
  while (it.GetNextKeyAndValue(target, counter) == 0) {
    SysexWriter writer;
    if (writer.BeginTargetedMessage(TargetDSPSet(target), kUnitConfigClass, kConfigReceiptCommand) != 0 ||
        writer.AppendUInt32(counter) != 0) {
      // A message that cannot be built skips this target alone; the others and the status poll
      // still go out.
      continue;
    }
    (void)FinishAndSendSysex(batchSender_, writer);  // the next poll asks again
  }
  (void)SendBareSysex(batchSender_, kAllCardsDeviceId, kFrameStatusClass, kStatusPollCommand);
}

// A new or changed boot ID means the target has started since it was last seen, so it is marked
// active and scheduled for a configuration. Example: target 3 first reports boot ID 7; 7 is stored
// and a send is set for 4 s later. Further reports with 7 only refresh its state.
void SysexZeb9MixerSession::ReportFrameOnline(uint8_t target, const Queue<uint16_t>& words) {
  constexpr uint32_t kMinStatusWords = 16;
  constexpr uint32_t kBootIdWord = 15;
  // The boot ID is word 15, the sixteenth, so a shorter report cannot be judged and is dropped
  // before any state changes.
  if (words.GetNumItems() < kMinStatusWords) return;
  const uint16_t bootId = words.GetItemAt(kBootIdWord);
  // Read before the SetDSPActive calls below, which may change it; read afterwards, the step from
  // off line to on line would go unnoticed.
  const bool wasActive = IsDSPActive(target);

  const uint16_t* storedBootId = bootIds_.GetValuePointer(target);
  if (storedBootId == nullptr || *storedBootId != bootId) {
    WriteLogLine(kLogInfo, "%s is now using boot ID %u.\n", GetTargetDeviceName(target).Cstr(), unsigned(bootId));
    (void)SetDSPActive(target, nullptr, true);  // logged where it fails
    // The boot ID has to be stored before ScheduleConfigResend is called, because that method
    // ignores targets without one.
    if (bootIds_.PutValue(target, bootId) != 0) return;  // out of memory: the next report tries again
    ScheduleConfigResend(target);
  }
  (void)SetDSPActive(target, &words, !IsAwaitingConfig(target));

  if (!wasActive && IsDSPActive(target)) {
    WriteLogLine(kLogInfo, "%s is now online+\n", GetTargetDeviceName(target).Cstr());
    // The first target to come on line below the playback range becomes the reporting one; later
    // arrivals do not displace it. ReportFrameOffline chooses a successor when it goes.
    if (!reportingDSP_.HasPrimaryDSP() && target < kFirstPlaybackDeviceId) SelectReportingDSP(target);
  }
}

// The entry in bootIds_ is kept. When the target returns, ReportFrameOnline compares against it
// and schedules a configuration only if the boot ID has changed.
void SysexZeb9MixerSession::ReportFrameOffline(uint8_t target) {
  (void)SetDSPActive(target, nullptr, true);
  configPendingTargets_.SetDSP(target, false);
  (void)configReceipts_.RemoveEntry(target);
  WriteLogLine(kLogInfo, "%s is now OFFLINE\n", GetTargetDeviceName(target).Cstr());
  if (reportingDSP_.GetPrimaryDSP() == target) {
    const SysexZeb9MixerIOGateway* gateway = GetFrameGateway();
    SelectReportingDSP(gateway != nullptr ? gateway->PickReportingDSP() : ReportingDSPSelector::kNoReportingDSP);
  }
}

// There is one timer for all pending targets and each call restarts it. If one target is scheduled
// at 0 s and another at 3 s, both are sent the configuration at 7 s, in one go. Dropping the
// receipt stops the old number from being announced meanwhile.
void SysexZeb9MixerSession::ScheduleConfigResend(uint8_t target) {
  if (bootIds_.IsEmpty() || !bootIds_.ContainsKey(target)) return;
  configPendingTargets_.SetDSP(target, true);
  (void)configReceipts_.RemoveEntry(target);
  nextAutoSendMicros_ = GetFrameClockMicros() + kConfigSendDelayMicros;
  // The new time may lie before the pulse already planned, so the scheduler has to ask
  // NextPulseTime again.
  MarkPulseTimeStale();
}

// Only answers about the latest configuration count. With configCounter_ at 5, counter 5 and value
// 5 confirm it, counter 5 and value 4 cause a resend, and counter 4 is ignored. The resend removes
// the receipt, so repeated wrong answers do not restart the delay.
void SysexZeb9MixerSession::CheckConfigReceipt(uint8_t target, uint32_t counter, uint32_t value) {
  if (counter != configCounter_ || configReceipts_.IsEmpty()) return;
  const uint32_t* sent = configReceipts_.GetValuePointer(target);
  if (sent == nullptr) return;
  if (*sent == value) {
    (void)configReceipts_.RemoveEntry(target);
    const uint16_t* bootId = bootIds_.GetValuePointer(target);
    // sentFingerprint_ belongs to configCounter_, which the first test matched, so it describes
    // what this target confirmed. Storing the boot ID with it makes the record worthless once the
    // target restarts.
    if (bootId != nullptr) heldConfigs_.Put(target, *bootId, sentFingerprint_);
    return;
  }
  WriteLogLine(kLogWarning,
               "%s appears not to have got the config I sent him.  I'll send it to him again in a few moments...\n",
               GetTargetDeviceName(target).Cstr());
  ScheduleConfigResend(target);
}

void SysexZeb9MixerSession::SendConfigToFrames(bool autoSent, const MessageRef& sendRequest) {
  HashtableIterator<uint8_t, uint16_t> it(bootIds_);
  const uint8_t* target;
  while ((target = it.NextKey()) != nullptr) {
    // Adds to the pending set without clearing it, so targets already waiting are served too. The
    // activity test is needed because bootIds_ also remembers targets that are off line.
    if (IsDSPActive(*target)) configPendingTargets_.SetDSP(*target, true);
  }
  AutoSendConfig(autoSent, sendRequest);
}

void SysexZeb9MixerSession::AutoSendConfig(bool autoSent, const MessageRef& sendRequest) {
  if (configPendingTargets_.GetCount() == 0) return;
  const MessageRef config = GetConfigMessage();
  // An empty configuration configures nothing: it neither matches nor replaces a record.
  const uint32_t fingerprint =
      config && config->GetNumFields() > 0 ? HeldConfigRecord::Fingerprint(*config) : 0;
  // Only automatic sends skip targets that already hold the configuration; a requested send goes
  // to all pending ones. Fingerprint 0 stands for no configuration or an empty one and is not
  // compared.
  if (autoSent && fingerprint != 0) {
    LeaveOutTargetsHolding(fingerprint);
    if (configPendingTargets_.GetCount() == 0) return;
  }
  // One copy serves the start message, the batch, the counter and the receipts, so they all name
  // the same targets.
  const TargetDSPSet pending = configPendingTargets_;
  // While a capture buffer is set, SendSysex appends to it, and this announcement would end up
  // among the captured configuration bytes.
  if (!captureBuffer_) {
    SysexWriter writer;
    if (writer.BeginMessage(kConfigStoreDevice, kUnitConfigClass, kConfigAnnounceCommand) == 0 &&
        writer.AppendByte(1) == 0) {
      (void)FinishAndSendSysex(batchSender_, writer);  // the configuration follows regardless
    }
  }

  // Without the automatic option a due send is logged and its targets are still cleared from the
  // pending set below, so it is not tried again by itself. Requested sends are unaffected.
  if (autoSent && (GetOptions() & kRavozoFlagAutoConfig) == 0) {
    WriteLogLine(kLogWarning, "Auto-send-config to %s was suppressed.\n", pending.ToString().Cstr());
  } else if (config) {
    SysexWriter start;
    if (start.BeginTargetedMessage(pending, kConfigStartClass, kConfigStartCommand) == 0) {
      const uint8_t data[] = {5, 0, 0, 0, 0, 0, 0};
      if (start.AppendBytes(data, sizeof(data)) == 0) (void)FinishAndSendSysex(batchSender_, start);
    }
    const bool batched = (GetOptions() & kRavozoFlagBatchConfig) != 0;
    if (batched) {
      // Targets and code are set before the batch opens. With batching and compression both on the
      // code is 125, with batching alone it is 115. The start message above was sent earlier and
      // is not part of this batch.
      batchSender_.SetTargets(pending);
      batchSender_.SetTagOverride((GetOptions() & kRavozoFlagCompressConfig) != 0 ? kBatchCodeCompressed
                                                                                  : kBatchCodePlain);
      batchSender_.BeginBatch();
    }
    // Goes into the counter message below, and stays 127 unless SendConfig writes something else.
    uint8_t resultByte = kNoResultByte;
    SendConfig(pending, *config, sendRequest.GetItem(), !pending.IsMember(kFrameSimulatorDeviceId), true,
               &resultByte);

    // Raised before the message is built, so the targets get the new number. The message is sent
    // before EndBatch and therefore travels behind the configuration it counts, in the same batch.
    ++configCounter_;
    SysexWriter counter;
    if (counter.BeginTargetedMessage(pending, kUnitConfigClass, kConfigCounterCommand) == 0 &&
        counter.AppendUInt32(configCounter_) == 0 && counter.AppendUInt32(GetFrameNetworkAddress()) == 0 &&
        counter.AppendByte(resultByte) == 0 && counter.AppendUInt32(GetFrameNetworkNetmask()) == 0) {
      (void)FinishAndSendSysex(batchSender_, counter);  // an unconfirmed counter makes the target ask again
    }
    if (batched) {
      (void)batchSender_.EndBatch();  // logged by the sender; the receipt check resends
      // The override would otherwise stay on batchSender_ and mark later batches that are not
      // configurations.
      batchSender_.SetTagOverride(kNoBatchTagOverride);
    }

    // Must change together with configCounter_: CheckConfigReceipt and LeaveOutTargetsHolding both
    // read the two as a pair.
    sentFingerprint_ = fingerprint;
    // Records what each target should confirm. With targets 2 and 5 pending and the counter at 7,
    // the table gets 2 to 7 and 5 to 7, and AnnounceConfigCounters asks both until they answer.
    for (uint32_t id = 0; id < 128; ++id) {
      if (!pending.IsMember(uint8_t(id))) continue;
      (void)configReceipts_.PutValue(uint8_t(id), configCounter_);
      // What it holds is known again once it confirms.
      if (fingerprint != 0) heldConfigs_.Forget(uint8_t(id));
    }
    // Zero makes the poll due at the next pulse, so the targets are asked for their receipts
    // without waiting out the 5 s.
    nextPollMicros_ = 0;
    MarkPulseTimeStale();
  }
  // Reached also when the send was suppressed or there was no configuration, so the set does not
  // carry over to a later send.
  configPendingTargets_.Clear();
}

void SysexZeb9MixerSession::LeaveOutTargetsHolding(uint32_t fingerprint) {
  for (uint32_t id = 0; id < HeldConfigRecord::kNumTargets; ++id) {
    const uint8_t target = uint8_t(id);
    if (!configPendingTargets_.IsMember(target)) continue;
    const uint16_t* bootId = bootIds_.GetValuePointer(target);
    const uint32_t* receipt = configReceipts_.GetValuePointer(target);
    // On its way means that the receipt carries the current number and that number's configuration
    // has the same fingerprint. A restart or a wrong receipt removes the entry through
    // ScheduleConfigResend, so such a target is judged by the held record instead.
    const bool onItsWay = receipt != nullptr && *receipt == configCounter_ && sentFingerprint_ == fingerprint;
    if (!onItsWay && (bootId == nullptr || !heldConfigs_.Holds(target, *bootId, fingerprint))) continue;
    configPendingTargets_.SetDSP(target, false);
    WriteLogLine(kLogInfo, "%s runs this config already: not sent again.\n", GetTargetDeviceName(target).Cstr());
  }
}

// Generates the configuration with the normal code but collects the sysexes in memory: while
// captureBuffer_ is set, SendSysex appends to it instead of using the link. The bytes collected
// are then uploaded as one file.
int32_t SysexZeb9MixerSession::SaveConfigToFlash() {
  const MessageRef config = GetConfigMessage();
  captureBuffer_ = ObtainByteBufferFromPool(kFlashCaptureBytes);
  if (captureBuffer_) (void)captureBuffer_->Resize(0, true);  // keeps the room, holds no bytes

  int32_t result = 0;
  if (!config) {
    WriteLogLine(kLogError, "Error, no config present to save to flash!\n");
    result = -1;
  } else if (!captureBuffer_) {
    result = -1;  // the pool logged it
  } else {
    const TargetDSPSet targets = GetConfigTargets(*config);
    if (targets.GetCount() == 0) {
      WriteLogLine(kLogError, "Error, no DSPs enabled in the config!\n");
      result = -1;
    } else {
      batchSender_.SetTargets(targets);
      batchSender_.SetTagOverride(kNoBatchTagOverride);
      batchSender_.BeginBatch();
      SendConfig(targets, *config, nullptr, false, false, nullptr);
      // Ending the batch is what hands its contents to SendSysex, so it has to happen while the
      // capture buffer is still set.
      if (batchSender_.EndBatch() != 0) result = -1;
    }
  }

  // Detached before uploading: from here on sysexes go to the frame again.
  const ByteBufferRef captured = captureBuffer_;
  // The local reference keeps the bytes alive for the upload. The member is cleared before the
  // result is tested, so a failed save does not leave the session capturing.
  captureBuffer_ = ByteBufferRef();
  if (result != 0 || !captured) return -1;

  WriteLogLine(kLogInfo, "Uploading %lu bytes of unmanaged mixer config data to Zeb-9 flash storage...\n",
               static_cast<unsigned long>(captured->GetNumBytes()));
  if (batchSender_.SendBatch(TargetDSPSet(kConfigStoreDevice), captured->GetBuffer(), captured->GetNumBytes(),
                             kFlashUploadFileId) != 0) {
    WriteLogLine(kLogError, "Unmanaged mixer config data upload failed!\n");
    return -1;
  }
  return 0;
}

// This is the far end of batchSender_, which was given this session as its target. Sending through
// batchSender_ from here would loop back into this method.
int32_t SysexZeb9MixerSession::SendSysex(const SysexWriter& writer) {
  return CaptureOrQueueSysex(writer, captureBuffer_.GetItem(), GetFrameGateway());
}

// ---- Cue lists, fades, drives, reporting ----
// Results of the commands without one are dropped: a command the link refuses is lost
// with the link, which ends the server anyway.

void SysexZeb9MixerSession::StopCueListPlayers(const IndexRangeSet& players) {
  (void)FrameCueCommands::StopCueListPlayers(batchSender_, players);
}

void SysexZeb9MixerSession::GoCueListPlayers(const IndexRangeSet& players) {
  (void)FrameCueCommands::GoCueListPlayers(batchSender_, players);
}

void SysexZeb9MixerSession::MoveCueListPlayers(const IndexRangeSet& players, int32_t delta) {
  (void)FrameCueCommands::MoveCueListPlayers(batchSender_, players, delta);
}

void SysexZeb9MixerSession::EndFades(bool finish) { (void)FrameCueCommands::EndFades(batchSender_, finish); }

void SysexZeb9MixerSession::StopAllCueListPlayers(const IndexRangeSet& players) {
  (void)FrameCueCommands::StopAllCueListPlayers(batchSender_, players);
}

void SysexZeb9MixerSession::SendSysexSubcue(const SysexSubcueData& data) {
  (void)FrameCueCommands::SendSysexSubcue(batchSender_, data);
}

namespace {

// Frame and drive ids travel as bytes; anything outside a byte names no unit.
[[nodiscard]] bool FitsUnitByte(int32_t id) { return id >= 0 && id <= 0xFF; }

}  // namespace

int32_t SysexZeb9MixerSession::FormatDrive(int32_t frameId, int32_t driveId) {
  // Tested before the casts, because uint8_t(256) is 0 and the command would reach a different
  // unit.
  if (!FitsUnitByte(frameId) || !FitsUnitByte(driveId)) return -1;
  return FrameCueCommands::FormatDrive(batchSender_, uint8_t(frameId), uint8_t(driveId));
}

int32_t SysexZeb9MixerSession::RepairDrive(int32_t frameId, int32_t driveId) {
  if (!FitsUnitByte(frameId) || !FitsUnitByte(driveId)) return -1;
  return FrameCueCommands::RepairDrive(batchSender_, uint8_t(frameId), uint8_t(driveId));
}

void SysexZeb9MixerSession::BackUpDrive(int32_t frameId, int32_t sourceDriveId, int32_t targetDriveId) {
  // There is no result to return, so an ID out of range makes the call do nothing.
  if (!FitsUnitByte(frameId) || !FitsUnitByte(sourceDriveId) || !FitsUnitByte(targetDriveId)) return;
  (void)FrameCueCommands::BackUpDrive(batchSender_, uint8_t(frameId), uint8_t(sourceDriveId),
                                      uint8_t(targetDriveId));
}

void SysexZeb9MixerSession::RequestDriveStatus(int32_t frameId) {
  if (!FitsUnitByte(frameId)) return;
  (void)FrameCueCommands::RequestDriveStatus(batchSender_, uint8_t(frameId));
}

void SysexZeb9MixerSession::SetDrivesMounted(int32_t frameId, bool mount) {
  if (!FitsUnitByte(frameId)) return;
  (void)FrameCueCommands::SetDrivesMounted(batchSender_, uint8_t(frameId), mount);
}

int32_t SysexZeb9MixerSession::SetControlPointValuesWithParameters(const IControlPointAddressSet& addresses,
                                                                   const IControlPointValueSet& values,
                                                                   float waitSeconds, float fadeSeconds) {
  SysexZeb9MixerIOGateway* gateway = GetFrameGateway();
  // The times must be in the gateway before the set is issued, since the set itself carries only a
  // flag and not the times.
  if (gateway != nullptr) gateway->SetWaitAndFadeTimes(waitSeconds, fadeSeconds);
  return SetControlPointValues(addresses, values, nullptr, kFrameCommandFlagTimes);
}

void SysexZeb9MixerSession::SelectReportingDSP(uint8_t dspId) {
  (void)reportingDSP_.SelectReportingDSP(batchSender_, dspId);
}

void SysexZeb9MixerSession::GenerateFakeMeters(int16_t kind, uint16_t count) {
  // Shared by every session: the values are noise and are copied out by each set.
  static ListValueSet levels;
  static ListValueSet reductions;
  Queue<ControlPointValue>& levelValues = levels.GetValues();
  Queue<ControlPointValue>& reductionValues = reductions.GetValues();
  // The lists are static and still hold the previous round, so they are emptied before new values
  // are added.
  levelValues.RemoveAllItems();
  reductionValues.RemoveAllItems();
  for (uint16_t i = 0; i < count; ++i) {
    // rand() % 100 gives 0 to 99, so levels run from -90 to 9; reductions run from -10 to 9 in the
    // same way.
    if (levelValues.AppendItem(ControlPointValue(float((rand() % 100) - 90))) != 0 ||
        reductionValues.AppendItem(ControlPointValue(float((rand() % 20) - 10))) != 0) {
      return;  // out of memory, logged by the queue; the next pulse tries again
    }
  }
  const BlockAddressSet levelBlock(ControlPointAddress(kind, component::kMeter, 0),
                                   ControlPointAddress(kind, component::kMeter, int16_t(count)));
  const BlockAddressSet reductionBlock(ControlPointAddress(kind, component::kDynamics, component::kMeter, 0),
                                       ControlPointAddress(kind, component::kDynamics, component::kMeter,
                                                           int16_t(count)));
  (void)GetLocalGateway().SetControlPointValues(levelBlock, levels, nullptr, 0);
  (void)GetLocalGateway().SetControlPointValues(reductionBlock, reductions, nullptr, 0);
}

int32_t SysexZeb9MixerSession::SendMessageToServer(const MessageRef& msg, IUpdateGatewaySubscriber*) {
  // Without console modules the message is dropped, and the result is 0 all the same.
  if (HandlesConsoleModules()) MessageReceivedFromSession(*this, msg, nullptr);
  return 0;
}

// ---- What the gateway hands in ----

void SysexZeb9MixerSession::BeginIncomingFrameBatch() {
  // The session's own batch is opened first and the local gateway's inside it;
  // EndIncomingFrameBatch closes them in reverse. Calls must come in pairs.
  BeginIncomingBatch();
  GetLocalGateway().BeginBatch();
}

void SysexZeb9MixerSession::EndIncomingFrameBatch() {
  (void)GetLocalGateway().EndBatch();  // the held work is done whatever the result
  EndIncomingBatch();
}

void SysexZeb9MixerSession::FrameValuesReceived(const IControlPointAddressSet& addresses,
                                                const IControlPointValueSet& values) {
  // Values the frame reports are passed on as updates. They do not go through
  // SetControlPointValues, which would turn them into commands back to the frame.
  DeliverValueUpdates(addresses, values);
}

int32_t SysexZeb9MixerSession::FrameSetControlPointValues(const IControlPointAddressSet& addresses,
                                                          const IControlPointValueSet& values) {
  return SetControlPointValues(addresses, values, nullptr, 0);
}

void SysexZeb9MixerSession::FrameTypeReported(int32_t systemType) {
  (void)SetLocalValueAt(ControlPointAddress(component::kSystem, component::kType), ControlPointValue(systemType));
  (void)RefreshPlaybackUnitEnables();  // a virtual system's units follow the engine
  ForgetVirtualDisks();
}

void SysexZeb9MixerSession::FrameStopAllDecks() { StopAllDecks(); }

void SysexZeb9MixerSession::FrameRunDeckCommand(const DeckCommand& command) { RunDeckCommand(command); }

int32_t SysexZeb9MixerSession::FrameRunScriptCommand(int16_t type, const String& text) {
  return RunScriptCommand(type, text);
}

void SysexZeb9MixerSession::ForwardToOtherSessions(const MessageRef& msg) {
  if (!msg || !IsAttachedToServer()) return;
  SendToAllSessions(msg, nullptr, false);
}

int32_t SysexZeb9MixerSession::ForwardToMixerMonitor(const MessageRef& msg) {
  // The three causes of -1 (no message, not attached, no monitor found) look alike to the caller.
  // When several monitors match, only the first gets the message.
  if (!msg || !IsAttachedToServer()) return -1;
  const AbstractReflectSessionRef monitor = FindFirstMatchingSession(String("/*/*/mixermonitor"),
                                                                     ConstQueryFilterRef(), false);
  if (!monitor) return -1;
  monitor->MessageReceivedFromSession(*this, msg, nullptr);
  return 0;
}

void SysexZeb9MixerSession::HandleControlSysex(const uint8_t* body, uint32_t length) {
  if (!consoleLogic_) {
    // The master is made first because the logic keeps a plain pointer to it; the header declares
    // them in the same order, so the logic is also destroyed first.
    consoleMaster_.reset(NewObject<TKSessionMaster>(*this));
    if (consoleMaster_) {
      consoleLogic_.reset(NewObject<TKControlLogic>(programPath_, consoleMaster_.get(), &GetLocalGateway(), nullptr,
                                                    consoleUDP_, cueDaemonPort_, mixerPort_,
                                                    (GetOptions() & kRavozoFlagUDPMetering) != 0, false,
                                                    virtualModuleInstance_));
    }
    // Covers both allocations, since without a master the logic is not tried. The logic stays
    // null, so the next control sysex starts over with a new master.
    if (!consoleLogic_) {
      MSGKIT_WARN_OUT_OF_MEMORY;
      return;
    }
  }
  consoleLogic_->HandleControlSysex(body, length);
}

}  // namespace msgkit
