// SV4Subsystem.cpp — SV4SUB, class 49: command dispatch, fences, versions, batches and notifications.
#include "zeb9/subsys/SV4Subsystem.h"

#include "msgkit/util/AllocationFailure.h"
#include "zebcpxd/ZebcpxdMain.h"
#include "zeb9/subsys/EngineLog.h"
#include "zeb9/subsys/PortOutputBudget.h"
#include "zeb9/subsys/SV4SubsystemInternal.h"
#include "zeb9/subsys/SystemSubsystems.h"
#include "zeb9/subsys/TimeCode.h"
#include "zeb9/subsys/ZarudoduvoMain.h"

#include <cstdio>
#include <cstring>

namespace msgkit::engine {

namespace {
// Receives command 45 (kSv4SetPlayerStandby) as four integers. While it is null, HandleSysex still
// answers kResultDone and drops the command.
void (*pendingEntrySink)(int32_t, int32_t, int32_t, int32_t) = nullptr;

// Packed as major << 16 | minor << 8 | patch, the layout CheckVersion unpacks: 0x40601 reads as
// v4.6.1.
constexpr uint32_t kEngineVersion = 0x40601;
constexpr uint8_t kCaslTimeCodeClass = 16;
// Notification records flush once a buffer holds this much, before it could overflow.
constexpr uint32_t kNotificationFlushBytes = 496;
// Growth that a count announced by command 9 may ask of the subscription table.
constexpr uint64_t kMaxAnnouncedSubscriptions = 1u << 20;

// Commands.
enum : uint8_t {
  kSv4Subscribe = 0,
  kSv4Unsubscribe = 1,
  kSv4UnsubscribeAll = 2,
  kSv4SetValues = 3,
  kSv4GetValues = 4,
  kSv4SetSystemPort = 5,
  kSv4SetNotificationPort = 6,
  kSv4Ignored7 = 7,
  kSv4ForwardToDSPs = 8,
  kSv4ExpectItems = 9,
  kSv4SetAccelerator = 10,
  kSv4SetTimeCode = 11,
  kSv4BeginFileUpload = 12,
  kSv4FileUploadBytes = 13,
  kSv4FileUploadBits = 14,
  kSv4EndFileUpload = 15,
  kSv4RequestFile = 16,
  kSv4IncrementValues = 17,
  kSv4DecrementValues = 18,
  kSv4PlayersStopped = 21,
  kSv4CheckVersion = 24,
  kSv4Rebroadcast = 27,
  kSv4Ignored29 = 29,
  kSv4Ping = 30,
  kSv4Echo = 33,
  kSv4CheckProjectSignature = 34,
  kSv4QueryStoredValue = 37,
  kSv4SetStoredValue = 38,
  kSv4DeleteFile = 39,
  kSv4DSPSwitch = 40,
  kSv4SetPlayerStandby = 45,
  kSv4FenceA = 47,
  kSv4FenceB = 48,
  kSv4FenceC = 49,
  kSv4CueNotice = 51,
  kSv4FenceD = 52,
  kSv4PingReply = 54,
  kSv4EchoReply = 55,
  kSv4StoredValueReply = 56,
  kSv4FenceE = 58,
  kSv4FenceF = 60,
  kSv4PlayersStoppedReply = 61,
  kSv4SetMscReception = 62,
  kSv4FenceG = 65,
  kSv4SignatureReply = 94,
};

// Owns the one subsystem. The local static is built on first use, so it doesn't depend on the
// initialisation order of other globals.
std::unique_ptr<SV4Subsystem>& SV4Instance() {
  static std::unique_ptr<SV4Subsystem> instance;
  return instance;
}

// Returns the pointer by reference so that the setter and the getter below share one slot. The
// object isn't owned here and must stay alive while it is installed.
IEngineValueAccess*& InstalledValueAccess() {
  static IEngineValueAccess* access = nullptr;
  return access;
}

// Joins two 7-bit data bytes, low half first: 0x10, 0x02 gives 16 + (2 << 7) = 272. It does no
// length check, so the caller must make sure both bytes are present.
uint32_t ReadSysex14(const MIDISysEx& m, uint32_t at) {
  return uint32_t(m.At(at) & 0x7F) | uint32_t(m.At(at + 1) & 0x7F) << 7;
}

// One subsystem per process: the entries reach it through the instance, not the record.
int32_t HandleEntry(SubsystemRecord*, MIDISubSystemManager*, const MIDISysEx* message) {
  // The instance is null before InitSV4Subsystem and after ReleaseSV4Subsystem; a message that
  // comes in then counts as done.
  SV4Subsystem* self = SV4Instance().get();
  return self != nullptr && message != nullptr ? self->HandleSysex(*message) : kResultDone;
}

void TickEntry(SubsystemRecord*, MIDISubSystemManager*) {
  if (SV4Subsystem* self = SV4Instance().get()) self->Tick();
}

bool TickBusyEntry(const SubsystemRecord*) {
  const SV4Subsystem* self = SV4Instance().get();
  return self != nullptr && self->TickBusy();
}

int32_t CountForStatus() { return int32_t(GetSubscriptionCount()); }

}  // namespace

void SetEngineValueAccess(IEngineValueAccess* access) { InstalledValueAccess() = access; }
IEngineValueAccess* GetEngineValueAccess() { return InstalledValueAccess(); }

namespace {
// Called from command 34 once the received signature matches, after the reply has been handed to
// SendReply.
void (*projectConfirmedHandler)() = nullptr;
}  // namespace

void SetProjectConfirmedHandler(void (*handler)()) { projectConfirmedHandler = handler; }

SV4Subsystem::SV4Subsystem(MIDISubSystemManager* manager) : manager_(manager) {
  // The manager gets nothing but this record, so the three hooks and the class range must be
  // filled in before RegisterSubsystem. First and last class are equal because the subsystem
  // answers for a single class.
  record.sysex = &HandleEntry;
  record.poll = &TickEntry;
  record.busy = &TickBusyEntry;
  record.firstClass = kClassSV4;
  record.lastClass = kClassSV4;
  record.version = "1.0a";
}

SV4Subsystem::~SV4Subsystem() = default;

// The instance has to exist before registration, since the manager is given the address of the
// record inside it. If registration fails the instance is destroyed again, and the status counter
// is hooked up only on full success.
bool InitSV4Subsystem(MIDISubSystemManager* manager) {
  SV4Instance().reset(NewObject<SV4Subsystem>(manager));
  if (!SV4Instance()) {
    LogMessage("&cCouldn't allocate the SV4 subsystem");
    return false;
  }
  if (!manager->RegisterSubsystem(&SV4Instance()->record, "SV4SUB")) {
    SV4Instance().reset();
    return false;
  }
  GetEngineCounters().sv4Count = &CountForStatus;
  return true;
}

// Between the two statements the status hook can still be called: GetSubscriptionCount tests the
// instance and answers 0.
void ReleaseSV4Subsystem() {
  SV4Instance().reset();
  GetEngineCounters().sv4Count = nullptr;
}

SV4Subsystem* GetSV4Subsystem() { return SV4Instance().get(); }

uint32_t GetSubscriptionCount() { return SV4Instance() ? SV4Instance()->SubscriptionCount() : 0; }

// ---- sending ----

void SV4Subsystem::StartMessage(MIDISysEx* out, uint8_t device, uint8_t command) const {
  // 0xF0 goes in uncounted because the checksum covers what follows it. FinishMessage must close
  // whatever is started here.
  out->Clear();
  (void)out->AppendUncounted(0xF0);
  // Answers carry the sender's own device number as an extra byte, which puts the command at index
  // 6. In the other form it sits at index 5, where HandleSysex reads it.
  if (device == sv4::kAnswerDevice) {
    const uint8_t head[] = {sv4::kManufacturer, sv4::kFrameMarker, kClassSV4, sv4::kAnswerDevice, uint8_t(manager_->OwnDevice() & 0x7F),
                            command};
    out->AppendBytes(head, sizeof(head));
  } else {
    const uint8_t head[] = {sv4::kManufacturer, sv4::kFrameMarker, kClassSV4, device, command};
    out->AppendBytes(head, sizeof(head));
  }
}

// The checksum brings the counted sum up to a multiple of 128. For a sum of 200, -200 & 0x7F is
// 56, and 200 + 56 = 256. Nothing may be appended after this, because readers find the checksum at
// Length() - 2.
void SV4Subsystem::FinishMessage(MIDISysEx* out) const {
  (void)out->AppendUncounted(uint8_t(-out->Sum() & 0x7F));
  (void)out->AppendUncounted(0xF7);
}

void SV4Subsystem::SendReply(const MIDISysEx& message) { (void)manager_->Output(&message); }

// An installed portSender_ replaces the emulator's routing completely; the code selects the
// destination in both cases.
void SV4Subsystem::PortSend(int32_t code, const MIDISysEx& message) {
  if (portSender_ != nullptr) return portSender_(portTarget_, code, message);
  (void)EmulatorRouteMidiOutput(code, message.Data(), &message, -1);
}

// Charges the same kBudgetLink account that LinkAcceptsMore consults, so bytes charged here count
// against later sends.
void SV4Subsystem::Charge(uint32_t bytes) { PortOutputBudget::AddBytes(sv4::kBudgetLink, bytes); }

bool SV4Subsystem::LinkAcceptsMore() const { return PortOutputBudget::HasRoom(sv4::kBudgetLink); }

uint32_t SV4Subsystem::Now() const { return clock_ != nullptr ? clock_() : EmulatorClockTicks(); }

// `which` is a bit position in loggedOnce_, so it must stay below 32 and be distinct for each
// message that should appear once.
void SV4Subsystem::LogOnce(int32_t which, const char* text) {
  if ((loggedOnce_ & (1u << which)) != 0) return;
  loggedOnce_ |= 1u << which;
  LogMessage("%s", text);
}

// Copies the payload from `from` up to the old checksum and then computes a new one, because the
// answer header changes the sum. The `prefix` bytes land after the copied payload. HandleSysex has
// already ruled out lengths of 5 or less, so Length() - 2 can't wrap; a length of 8 gives end = 6,
// and with from = 6 nothing is copied.
void SV4Subsystem::SendEchoReply(const MIDISysEx& message, uint32_t from, uint8_t command, const uint8_t* prefix,
                                 uint32_t prefixLength) {
  MIDISysEx reply;
  StartMessage(&reply, sv4::kAnswerDevice, command);
  const uint32_t end = message.Length() - 2;  // the checksum's position
  if (from < end) reply.AppendBytes(message.Data() + from, int32_t(end - from));
  if (prefixLength > 0) reply.AppendBytes(prefix, int32_t(prefixLength));
  FinishMessage(&reply);
  SendReply(reply);
}

// ---- dispatch ----

int32_t SV4Subsystem::HandleSysex(const MIDISysEx& m) {
  const uint32_t length = m.Length();
  // The command is the sixth byte, so anything shorter has none to read.
  if (length <= 5) return kResultDone;
  const uint8_t command = m.At(5);
  switch (command) {
    case kSv4Subscribe:
      ++subscribeNesting_;  // a subscribe's own replies are never charged to the budget
      RunItems(m, 7, &SV4Subsystem::SubscribeItem, false);
      --subscribeNesting_;
      return kResultDone;
    case kSv4Unsubscribe:
      RunItems(m, 7, &SV4Subsystem::UnsubscribeItem, false);
      return kResultDone;
    case kSv4UnsubscribeAll:
      // The whole table is emptied without looking at the rest of the message.
      subscriptions_.Clear();
      return kResultDone;
    case kSv4SetValues:
      // Bit 2 of the flags byte announces a ramp: wait in bytes 7-8, fade in bytes 9-10, items
      // from byte 11 instead of 7. Both times are stored in members before RunItems because the
      // item handler's call carries no argument for them.
      if ((m.At(6) & 4) != 0 && length >= 12) {
        pendingWait_ = int32_t(ReadSysex14(m, 7));
        pendingFade_ = int32_t(ReadSysex14(m, 9));
        RunItems(m, 11, &SV4Subsystem::SetValuesRampedItem, false);
      } else {
        RunItems(m, 7, &SV4Subsystem::SetValuesItem, true);
      }
      return kResultDone;
    case kSv4GetValues: {
      // While the link is saturated requests wait; a peer that keeps asking must not
      // make them pile up without end.
      if (pendingGets_.GetNumItems() >= kMaxPendingGets) {
        LogMessage("&eSV4: get request dropped: %u requests already wait for the link", kMaxPendingGets);
        ProcessQueuedGets(0);
        return kResultDone;
      }
      // The message belongs to the caller and may be gone by the time the queue is worked through,
      // so the request is kept as its own copy.
      ByteBufferRef copy = ObtainByteBufferFromPool(length);
      if (copy && length > 0) {
        memcpy(copy->GetBuffer(), m.Data(), length);
        if (pendingGets_.AppendItem(copy) != 0) LogMessage("&eSV4: get request dropped (out of memory)");
      }
      ProcessQueuedGets(0);
      return kResultDone;
    }
    case kSv4SetSystemPort:
      // The port isn't in the message; it is the one the current message came in on.
      systemPort_ = manager_->LastSourcePort();
      // SYSSUB keeps the engine's system port: the cue engine's time-code echo and
      // entry-fired notices go out only while one is selected.
      SetSyssubSelectedPort(systemPort_);
      return kResultDone;
    case kSv4SetNotificationPort:
      // FlushNotifications compares this number with the own device to choose its destination.
      if (length >= 7) notificationPort_ = m.At(6);
      return kResultDone;
    case kSv4Ignored7:
    case kSv4Ignored29:
      return kResultDone;
    case kSv4ForwardToDSPs:
      ForwardToDSPs(m);
      return kResultDone;
    case kSv4ExpectItems:
      ExpectItems(m);
      return kResultDone;
    case kSv4SetAccelerator:
      SetAccelerator(m);
      return kResultDone;
    case kSv4SetTimeCode:
      SetTimeCode(m);
      return kResultDone;
    case kSv4BeginFileUpload:
      if (length >= 11) BeginFileUpload(m);
      return kResultDone;
    case kSv4FileUploadBytes:
      if (length >= 11) FileUploadBytes(m);
      return kResultDone;
    case kSv4FileUploadBits:
      if (length >= 11) FileUploadBits(m);
      return kResultDone;
    case kSv4EndFileUpload:
      if (length >= 11) EndFileUpload(m);
      return kResultDone;
    case kSv4RequestFile:
      if (length >= 7) QueueFileDownload(m.At(6));
      return kResultDone;
    case kSv4IncrementValues:
      RunItems(m, 7, &SV4Subsystem::IncrementValuesItem, true);
      return kResultDone;
    case kSv4DecrementValues:
      RunItems(m, 7, &SV4Subsystem::DecrementValuesItem, true);
      return kResultDone;
    case kSv4CheckVersion:
      if (length >= 10) CheckVersion(m);
      return kResultDone;
    case kSv4Rebroadcast:
      // The message sent on carries 0 in byte 6. A receiver running this same handler therefore
      // doesn't send it again, which keeps the broadcast from circulating.
      if (length >= 7 && m.At(6) != 0) {
        MIDISysEx out;
        StartMessage(&out, sv4::kBroadcastDevice, kSv4Rebroadcast);
        (void)out.AppendCounted(0);
        FinishMessage(&out);
        PortSend(sv4::kPortLinkAndSelf, out);
      }
      return kResultDone;
    case kSv4Ping:
      if (length >= 8) SendEchoReply(m, 6, kSv4PingReply, nullptr, 0);
      return kResultDone;
    case kSv4Echo:
      SendEchoReply(m, 6, kSv4EchoReply, nullptr, 0);
      return kResultDone;
    case kSv4CheckProjectSignature:
      // Bytes 6-10 go back unchanged so the asker can pair the answer with its question; bytes
      // 11-15 hold the signature to compare. With no value access installed the engine's signature
      // counts as 0.
      if (length >= 18) {
        IEngineValueAccess* access = GetEngineValueAccess();
        const uint32_t signature = access != nullptr ? access->ProjectSignature() : 0;
        const uint8_t match = ReadFiveByteValue(m, 11) == signature ? 1 : 0;
        MIDISysEx reply;
        StartMessage(&reply, sv4::kAnswerDevice, kSv4SignatureReply);
        reply.AppendBytes(m.Data() + 6, 5);
        (void)reply.AppendCounted(match);
        FinishMessage(&reply);
        SendReply(reply);
        if (match != 0 && projectConfirmedHandler != nullptr) projectConfirmedHandler();
      }
      return kResultDone;
    case kSv4QueryStoredValue:
      if (length >= 13) {
        MIDISysEx reply;
        StartMessage(&reply, sv4::kAnswerDevice, kSv4StoredValueReply);
        // Bytes 6-10 are returned as they came, followed by the stored value in five 7-bit bytes.
        // Those hold 35 bits, enough for 32.
        reply.AppendBytes(m.Data() + 6, 5);
        reply.AppendValue7Bit(int32_t(storedValue_), 5);
        FinishMessage(&reply);
        SendReply(reply);
      }
      return kResultDone;
    case kSv4SetStoredValue:
      SetStoredValue(m);
      return kResultDone;
    case kSv4DeleteFile:
      if (length >= 8) DeleteFile(m);
      return kResultDone;
    case kSv4SetPlayerStandby:
      // The sink gets byte 15 first, then the 14-bit numbers at 6 and 8, then the five-byte value
      // at 10. The length of 18 covers bytes 0-15 plus checksum and end byte.
      if (length >= 18 && pendingEntrySink != nullptr) {
        pendingEntrySink(m.At(15), int32_t(sv4::Read14(m.Data() + 6)), int32_t(sv4::Read14(m.Data() + 8)),
                         int32_t(ReadFiveByteValue(m, 10)));
      }
      return kResultDone;
    // The fences return their payload under their own reply numbers, 62 to 68. Numbers 62 and 65
    // are also incoming commands; the replies differ by their answer header, which moves the
    // command one byte further.
    case kSv4FenceA:
      SendEchoReply(m, 6, 62, nullptr, 0);
      return kResultDone;
    case kSv4FenceB:
      SendEchoReply(m, 6, 63, nullptr, 0);
      return kResultDone;
    case kSv4FenceC:
      SendEchoReply(m, 6, 64, nullptr, 0);
      return kResultDone;
    case kSv4FenceD:
      SendEchoReply(m, 6, 65, nullptr, 0);
      return kResultDone;
    case kSv4FenceE:
      if (length >= 8) SendEchoReply(m, 6, 66, nullptr, 0);
      return kResultDone;
    case kSv4FenceF:
      SendEchoReply(m, 6, 67, nullptr, 0);
      return kResultDone;
    case kSv4FenceG:
      SendEchoReply(m, 6, 68, nullptr, 0);
      return kResultDone;
    case kSv4SetMscReception:
      if (length >= 11) SetMscReception(m);
      return kResultDone;
    default:
      // Reserved for numbers not listed above. A known command that is too short is ignored and
      // still reported as done.
      return kResultUnknownCommand;
  }
}

// Unpacks a message addressed by bitmap and dispatches it locally if this device's bit is set.
// Byte 6 is the group (the first device divided by 7), byte 7 the bitmap size, and the bitmap
// starts at byte 8 with seven devices to a byte. Device 10 with group 1 gives bit 3: bitmap byte
// 0, mask 8.
void SV4Subsystem::ForwardToDSPs(const MIDISysEx& m) {
  const uint32_t length = m.Length();
  const uint32_t group = m.At(6);
  const uint32_t bitmapBytes = m.At(7);
  if (length < 9 || length <= bitmapBytes + 8) return;
  // Signed 64-bit arithmetic lets a group beyond this device come out negative and be rejected by
  // the next line instead of wrapping.
  const int64_t bit = int64_t(manager_->OwnDevice()) - 7 * int64_t(group);
  if (bit < 0 || bit >= 7 * int64_t(bitmapBytes)) return;
  if ((m.At(8 + uint32_t(bit / 7)) & (1u << (bit % 7))) == 0) return;
  MIDISysEx embedded;
  (void)embedded.AppendUncounted(0xF0);
  const uint32_t from = bitmapBytes + 8;
  const uint32_t end = length - 2;
  if (from < end) {
    // The two extra bytes are for the checksum and the end byte added below.
    if (!embedded.EnsureRoom(end - from + 2)) return;
    embedded.AppendBytes(m.Data() + from, int32_t(end - from));
  }
  // The embedded part travels without start byte, checksum or end byte, so it needs its own before
  // it can be dispatched like a received message.
  FinishMessage(&embedded);
  (void)manager_->DispatchMidiMessage(&embedded, embedded.Data(), manager_->LastSourcePort(), kLinkMarkerLocal);
}

// Grows the table ahead of a run of subscriptions so it needn't grow while they arrive. The target
// is twice the expected total: 300 held plus 1000 announced gives 1300 wanted and 2600 requested.
// The sums are 64-bit, so a large announced count can't overflow before the cap applies.
void SV4Subsystem::ExpectItems(const MIDISysEx& m) {
  if (m.Length() < 12 || m.At(6) != 0) return;
  const uint64_t wanted = uint64_t(subscriptions_.GetNumItems()) + ReadFiveByteValue(m, 7);
  if (wanted <= subscriptions_.GetBucketCount()) return;
  uint64_t target = 2 * wanted;
  if (target > kMaxAnnouncedSubscriptions) {
    LogMessage("&wSV4: %llu announced subscriptions exceed %llu; the table grows as they arrive",
               static_cast<unsigned long long>(wanted), static_cast<unsigned long long>(kMaxAnnouncedSubscriptions));
    target = kMaxAnnouncedSubscriptions;
  }
  // The cap can leave the target at or below the present size, hence the second comparison. A
  // failed growth is only logged.
  if (target > subscriptions_.GetBucketCount() && subscriptions_.GrowTable(uint32_t(target)) != 0) {
    LogMessage("&eSV4: couldn't grow the subscription table to %u entries", uint32_t(target));
  }
}

void SV4Subsystem::SetAccelerator(const MIDISysEx& m) {
  if (m.Length() < 8) return;
  // Number 0 is the one accelerator accepted.
  if (m.At(6) != 0) {
    LogMessage("&eBad accelerator number");
    return;
  }
  acceleratorOn_ = m.At(7) != 0;
  LogMessage("Accelerator %d is now %d - %d accelerations,\n", 0, acceleratorOn_ ? 1 : 0, int32_t(accelerations_));
  // The count restarts here, so the logged figure covers the time since the previous accepted
  // switch command.
  accelerations_ = 0;
}

void SV4Subsystem::SetTimeCode(const MIDISysEx& m) {
  // The last field is byte 18; checksum and end byte make 21.
  if (m.Length() < 21) return;
  TimeCode timeCode;
  timeCode.rate = m.At(11);
  timeCode.hours = m.At(12);
  timeCode.minutes = m.At(13);
  timeCode.seconds = m.At(14);
  timeCode.frames = m.At(15);
  timeCode.quarter = m.At(16);
  timeCode.moving = m.At(17) != 0 ? 1 : 0;
  timeCode.forward = m.At(18) != 0 ? 1 : 0;
  // The time code goes through the hook in the record for class 16. If no such subsystem is
  // registered, or it has no hook, the time code is dropped.
  SubsystemRecord* cue = manager_->SubsystemForClass(kCaslTimeCodeClass);
  if (cue != nullptr && cue->timeCode != nullptr) cue->timeCode(cue, manager_, &timeCode);
}

// A mismatch is only reported in the log; no reply is sent and no state changes. 0 stands for a
// sender that names no version, and 0x30502 would print as v3.5.2.
void SV4Subsystem::CheckVersion(const MIDISysEx& m) {
  const uint32_t received = ReadFiveByteValue(m, 6);
  if (received == kEngineVersion) return;
  char theirs[48];
  if (received == 0) {
    snprintf(theirs, sizeof(theirs), "(Unspecified)");
  } else {
    snprintf(theirs, sizeof(theirs), "v%d.%d.%d", int32_t(received >> 16), int32_t((received >> 8) & 0xFF),
             int32_t(received & 0xFF));
  }
  const String ours = FormatVersionBanner("");
  LogMessage("&eFIRMWARE/SERVER VERSION MISMATCH:  Servers are running %s, Firmware is running %s\n", theirs,
             ours.Cstr());
}

void SV4Subsystem::SetStoredValue(const MIDISysEx& m) {
  const uint32_t length = m.Length();
  if (length < 12) return;
  storedValue_ = ReadFiveByteValue(m, 6);
  // The short form ends after the stored value. The long form adds five-byte values at 11 and 17
  // with a port byte between them at 16.
  if (length < 24) return;
  const uint32_t a = ReadFiveByteValue(m, 11);
  const uint32_t b = ReadFiveByteValue(m, 17);
  char text[64];
  // Each value is written as its four bytes from high to low, with a colon between the two groups.
  // The longest text is 31 characters, well within the buffer.
  snprintf(text, sizeof(text), "%lu.%lu.%lu.%lu:%lu.%lu.%lu.%lu", (unsigned long)(a >> 24), (unsigned long)((a >> 16) & 0xFF),
           (unsigned long)((a >> 8) & 0xFF), (unsigned long)(a & 0xFF), (unsigned long)(b >> 24),
           (unsigned long)((b >> 16) & 0xFF), (unsigned long)((b >> 8) & 0xFF), (unsigned long)(b & 0xFF));
  // Holds the message's port only while SetEngineValue runs, so code reached from that call can
  // read it; afterwards it goes back to 127.
  storedValuePort_ = m.At(16);
  EngineAddress item;
  item.kind = 6;
  item.parameter = 29;
  if (IEngineValueAccess* access = GetEngineValueAccess()) {
    access->SetEngineValue(item, 0, text, -1, -1, -1);
  } else {
    LogOnce(sv4::kOnceNoValueAccess, "&eSV4: no engine values to read or set");
  }
  storedValuePort_ = 127;
}

void SV4Subsystem::SetMscReception(const MIDISysEx& m) {
  const uint8_t enabled = m.At(6) != 0 ? 1 : 0;
  const uint8_t device = m.At(7);
  const uint8_t format = m.At(8);
  // Repeating the current settings does nothing, which keeps a sender that refreshes them from
  // filling the log.
  if (enabled == mscEnabled_ && device == mscDevice_ && format == mscFormat_) return;
  mscEnabled_ = enabled;
  mscDevice_ = device;
  mscFormat_ = format;
  if (enabled == 0) {
    LogMessage("MSC sysex reception disabled.\n");
    return;
  }
  char deviceText[8];
  char formatText[8];
  // 127 matches any number. The format string itself is what changes; with "Any" the surplus
  // argument is ignored, as printf allows.
  snprintf(deviceText, sizeof(deviceText), device == 127 ? "Any" : "%u", device);
  snprintf(formatText, sizeof(formatText), format == 127 ? "Any" : "%u", format);
  LogMessage("MSC sysex reception enabled:  deviceID=%s formatID=%s\n", deviceText, formatText);
}

// ---- batches and notifications ----

namespace {
void (*mapRecompute)(int32_t mapIndex) = nullptr;
PlayerUpdateSource playerUpdateSource;
}  // namespace

void SetSV4MapRecompute(void (*recompute)(int32_t mapIndex)) { mapRecompute = recompute; }
// The struct is copied, so the caller's may go away, but the functions it points to must stay
// callable.
void SetSV4PlayerUpdateSource(const PlayerUpdateSource& source) { playerUpdateSource = source; }
void SetSV4PendingEntrySink(void (*sink)(int32_t, int32_t, int32_t, int32_t)) { pendingEntrySink = sink; }

// Batches nest, and recall batches are counted a second time on their own. Each call needs an
// EndSetBatch with the same `recall` value, or the two depths drift apart.
void SV4Subsystem::BeginSetBatch(bool recall) {
  ++setBatchDepth_;
  if (recall) ++recallBatchDepth_;
}

// The collected maps are recomputed when the outermost batch ends, so a map touched many times
// costs one recompute. The tests for > 0 keep a surplus call from pushing a depth below zero.
void SV4Subsystem::EndSetBatch(bool recall) {
  if (setBatchDepth_ > 0) --setBatchDepth_;
  if (recall && recallBatchDepth_ > 0) --recallBatchDepth_;
  if (setBatchDepth_ != 0) return;
  if (touchedMaps_.HasItems() && mapRecompute != nullptr) {
    for (uint32_t i = 0; i < touchedMaps_.GetNumItems(); ++i) mapRecompute(touchedMaps_[i]);
  } else if (touchedMaps_.HasItems()) {
    LogOnce(sv4::kOnceMapRecompute, "&wSV4: Panoscape maps are not recomputed in this engine yet");
  }
  // The list is emptied even when no recompute function is installed; otherwise it would carry
  // over into the next batch.
  touchedMaps_.RemoveAllItems();
}

// Keeps the list free of duplicates with a linear search, so EndSetBatch handles a map once
// however many values in it change.
void SV4Subsystem::TouchMap(int32_t mapIndex) {
  for (uint32_t i = 0; i < touchedMaps_.GetNumItems(); ++i) {
    if (touchedMaps_[i] == mapIndex) return;
  }
  (void)touchedMaps_.AppendItem(mapIndex);  // a map left out is only recomputed later
}

void SV4Subsystem::AppendNotification(MIDISysEx* buffer, int32_t depth, uint8_t command, int32_t id, int32_t player) {
  // An empty buffer means no message is open, so the header goes in first; later records join the
  // same message.
  if (buffer->Length() == 0) StartMessage(buffer, sv4::kAnswerDevice, command);
  const uint32_t before = buffer->Length();
  // The id is split into 14 bits, low half first: 300 becomes 44, 2. A negative player becomes
  // 127.
  const uint8_t record[3] = {uint8_t(id & 0x7F), uint8_t((id >> 7) & 0x7F), uint8_t(player < 0 ? 127 : player & 0x7F)};
  buffer->AppendBytes(record, 3);
  // `before` is the length without the new record. After the 7-byte header, records of 3 bytes
  // reach 496 at the 163rd, so the 164th triggers the flush and the finished message is 501 bytes.
  // At depth 0 there is no batch to wait for, and the record leaves at once.
  if (before >= kNotificationFlushBytes || depth == 0) FlushNotifications(buffer);
}

void SV4Subsystem::FlushNotifications(MIDISysEx* buffer) {
  // With nothing collected there is no header either, so ending a batch without notices sends
  // nothing.
  if (buffer->Length() == 0) return;
  FinishMessage(buffer);
  PortSend(notificationPort_ == manager_->OwnDevice() ? sv4::kPortFrameLink : sv4::kPortFrameLinkOrSelf, *buffer);
  // Charged after FinishMessage, so checksum and end byte count too. Notices sent while a
  // subscribe command is running are exempt.
  if (subscribeNesting_ == 0) Charge(buffer->Length());
  // An empty buffer is what makes the next AppendNotification write a new header.
  buffer->Clear();
}

void SV4Subsystem::NotifySubcueRecalled(int32_t player, int32_t subcueId) {
  AppendNotification(&subcueNotices_, subcueBatchDepth_, 50, subcueId, player);
}

void SV4Subsystem::NotifyCueRecalled(int32_t player, int32_t cueId) {
  AppendNotification(&cueNotices_, cueBatchDepth_, kSv4CueNotice, cueId, player);
}

void SV4Subsystem::EndSubcueNotificationBatch() {
  // The test for > 0 comes before the decrement, so an unmatched end leaves the depth at 0 and
  // sends nothing.
  if (subcueBatchDepth_ > 0 && --subcueBatchDepth_ == 0) FlushNotifications(&subcueNotices_);
}

void SV4Subsystem::BeginAllNotificationBatches() {
  ++subcueBatchDepth_;
  ++cueBatchDepth_;
}

// Subcue notices are flushed before cue notices, and player updates follow once the outermost cue
// batch has closed.
void SV4Subsystem::EndAllNotificationBatches() {
  EndSubcueNotificationBatch();
  if (cueBatchDepth_ > 0 && --cueBatchDepth_ == 0) {
    FlushNotifications(&cueNotices_);
    if (playerUpdatePending_) SendPlayerUpdates();
  }
}

void SV4Subsystem::SendPlayerUpdates() {
  // Cleared before the callbacks run, so an update requested during the loop stays pending instead
  // of being wiped out at the end.
  playerUpdatePending_ = false;
  const PlayerUpdateSource& source = playerUpdateSource;
  if (source.playerCount == nullptr || source.takePendingCue == nullptr || source.flaggedMembers == nullptr) return;
  // One two-byte slot of the payload is taken by the player number, which leaves the rest for ids.
  constexpr int32_t kMaxIds = int32_t(kPlayerUpdatePayloadBytes / 2 - 1);
  int32_t ids[kMaxIds];
  uint8_t payload[kPlayerUpdatePayloadBytes];
  const int32_t players = source.playerCount();
  for (int32_t i = 0; i < players; ++i) {
    const int32_t cue = source.takePendingCue(i);
    if (cue < 0) continue;
    const int32_t count = source.flaggedMembers(cue, ids, kMaxIds);
    // A negative count skips the player. A count of 0 still sends a message, holding the player
    // number alone.
    if (count < 0) continue;
    uint32_t length = 0;
    payload[length++] = uint8_t(i & 0x7F);
    payload[length++] = uint8_t((i >> 7) & 0x7F);
    // The second bound protects `ids` and `payload` should the source report more members than it
    // was given room for.
    for (int32_t k = 0; k < count && k < kMaxIds; ++k) {
      payload[length++] = uint8_t(ids[k] & 0x7F);
      payload[length++] = uint8_t((ids[k] >> 7) & 0x7F);
    }
    SendDSPNotification(payload, length, kClassSV4, kSv4CueNotice);
  }
}

// Wraps a class message in command 8, addressed to the device numbered 64 above this one. With own
// device 2 the slot is 66: group 9, mask 1 << 3. ForwardToDSPs on the receiving side computes 66 -
// 63 = 3 and finds its bit set.
void SV4Subsystem::SendDSPNotification(const uint8_t* payload, uint32_t length, uint8_t classByte, uint8_t command) {
  const int32_t slot = manager_->OwnDevice() + 64;
  MIDISysEx out;
  // Start byte, 13 header bytes, checksum and end byte take 16 of the 20 spare bytes.
  if (!out.EnsureRoom(length + 20)) return;
  (void)out.AppendUncounted(0xF0);
  const uint8_t head[] = {sv4::kManufacturer, sv4::kFrameMarker, kClassSV4, sv4::kBroadcastDevice, kSv4ForwardToDSPs,
                          uint8_t((slot / 7) & 0x7F), 1, uint8_t(1u << (slot % 7)), sv4::kManufacturer, sv4::kFrameMarker,
                          uint8_t(classByte & 0x7F), sv4::kBroadcastDevice, uint8_t(command & 0x7F)};
  out.AppendBytes(head, sizeof(head));
  if (length > 0) out.AppendBytes(payload, int32_t(length));
  FinishMessage(&out);
  PortSend(sv4::kPortFrameLinkOrSelf, out);
}

// Tells the DSP side first and then sends an answer message with the same player byte; a negative
// player is sent as 127.
void SV4Subsystem::NotifyPlayersStopped(int32_t player) {
  const uint8_t which = uint8_t(player < 0 ? 127 : player & 0x7F);
  SendDSPNotification(&which, 1, kClassSV4, kSv4PlayersStopped);
  MIDISysEx reply;
  StartMessage(&reply, sv4::kAnswerDevice, kSv4PlayersStoppedReply);
  (void)reply.AppendCounted(which);
  FinishMessage(&reply);
  SendReply(reply);
}

void SV4Subsystem::NotifyDSPSwitch(int32_t value) {
  // Reduced to 0 or 1 so that any nonzero value fits the 7-bit data byte and still reads as on.
  const uint8_t on = value != 0 ? 1 : 0;
  SendDSPNotification(&on, 1, kClassSV4, kSv4DSPSwitch);
}

}  // namespace msgkit::engine
