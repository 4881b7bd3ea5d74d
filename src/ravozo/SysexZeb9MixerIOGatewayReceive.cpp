// SysexZeb9MixerIOGatewayReceive.cpp — the frame sysexes the mixer daemon receives.
#include "ravozo/SysexZeb9MixerIOGateway.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/SingleAddressSet.h"
#include "controlpoints/SingleValueSet.h"
#include "msgkit/message/Message.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/ByteBuffer.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "msgkit/util/OutOfMemory.h"
#include "support/FrameAddressWire.h"
#include "support/FrameParameterConversion.h"
#include "support/SysexWriter.h"
#include "support/TargetDSPSet.h"
#include "ravozo/Zeb9SysexClasses.h"

#include <climits>
#include <cstdio>

namespace msgkit {

namespace {

// Classes of received sysexes, and the device byte of those addressed to this daemon.
constexpr uint8_t kFrameTypeClass = 0x30;
constexpr uint8_t kCommandClass = 0x31;
constexpr uint8_t kConsoleControlClass = 0x32;
constexpr uint8_t kMixerDaemonDevice = 0x3E;
constexpr uint8_t kStatusReportCommand = 0x21;

// Commands of class 0x31.
constexpr uint8_t kValueReport = 0x30;
constexpr uint8_t kRequestReply = 0x31;
constexpr uint8_t kSubcueReport = 0x32;
constexpr uint8_t kCueReport = 0x33;
constexpr uint8_t kUnitStatusReport = 0x34;
constexpr uint8_t kChecksumMismatch = 0x35;
constexpr uint8_t kScriptCommand = 0x36;
constexpr uint8_t kConfigReceipt = 0x38;
constexpr uint8_t kUnitConfigReceipt = 0x39;
constexpr uint8_t kDriveFileRecord = 0x3A;
constexpr uint8_t kFragment = 0x3B;
constexpr uint8_t kBroadcastCorrection = 0x3C;
constexpr uint8_t kStopAllDecks = 0x3D;
constexpr uint8_t kMapOSCControls = 0x3E;
constexpr uint8_t kSendOSCPacket = 0x3F;
constexpr uint8_t kIPAliasTable = 0x40;
constexpr uint8_t kSendRawData = 0x41;
constexpr uint8_t kDeckCommand = 0x42;
constexpr uint8_t kSetOSCAliases = 0x43;
constexpr uint8_t kResendOSCValues = 0x44;

// Bytes from the class byte through the command byte: the body length counts them.
constexpr uint32_t kCommandHeaderBytes = 4;
constexpr uint32_t kReportAddressBytes = 6;
constexpr uint32_t kIPFieldBytes = 12;
constexpr uint8_t kNoUnit = 127;
constexpr uint8_t kFrameLinkSimulatorDSP = 56;
constexpr uint8_t kWarningsSubCommand = 3;

constexpr uint32_t kMixerMonitorFileCode = MakeTypeCode("Cuek");

uint32_t U14(const uint8_t* bytes) { return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 7; }
uint32_t U21(const uint8_t* bytes) { return SevenBitBytesToValue(bytes, 3); }
uint32_t U32(const uint8_t* bytes) { return SevenBitBytesToValue(bytes, 5); }

// The text at `from` up to a zero byte or the end of the data; `*next` is set past the
// zero byte. A text that would start at or after the end is empty.
String TextAt(const uint8_t* data, uint32_t dataLength, uint32_t from, uint32_t* next) {
  if (from >= dataLength) {
    *next = dataLength;
    return String();
  }
  uint32_t stop = from;
  while (stop < dataLength && data[stop] != 0) ++stop;
  *next = stop < dataLength ? stop + 1 : dataLength;
  return String(reinterpret_cast<const char*>(data + from), stop - from);
}

// A 12-character address field, ended early by a zero byte.
String IPFieldAt(const uint8_t* field) { return String(reinterpret_cast<const char*>(field), kIPFieldBytes); }

String DottedQuad(uint32_t address) {
  char text[32];
  snprintf(text, sizeof(text), "%li.%li.%li.%li", long((address >> 24) & 0xFF), long((address >> 16) & 0xFF),
           long((address >> 8) & 0xFF), long(address & 0xFF));
  return String(text);
}

}  // namespace

// ---- Nybble data ----

uint32_t SysexZeb9MixerIOGateway::DecodeNybbles(const uint8_t* nybbles, uint32_t count, uint8_t* out) {
  const uint32_t numBytes = count / 2;
  for (uint32_t i = 0; i < numBytes; ++i) {
    out[i] = uint8_t(((nybbles[2 * i] & 0x0F) << 4) | (nybbles[2 * i + 1] & 0x0F));
  }
  return numBytes;
}

// ---- Dispatch ----

int32_t SysexZeb9MixerIOGateway::SysexToMessage(AbstractGatewayMessageReceiver& /*receiver*/, const uint8_t* payload,
                                                uint32_t length, uint32_t kind, const uint64_t* /*receiveTime*/) {
  if (kind != kSysexKindChecksummed) return 0;
  return HandleFrameSysex(payload, length, 0);
}

void SysexZeb9MixerIOGateway::EndSysexInput(AbstractGatewayMessageReceiver& /*receiver*/) {
  SetIncomingBatchOpen(false);
}

void SysexZeb9MixerIOGateway::SetIncomingBatchOpen(bool open) {
  if (open == incomingBatchOpen_) return;
  incomingBatchOpen_ = open;
  if (session_ == nullptr) return;
  if (open) {
    session_->BeginIncomingFrameBatch();
  } else {
    session_->EndIncomingFrameBatch();
  }
}

int32_t SysexZeb9MixerIOGateway::HandleFrameSysex(const uint8_t* body, uint32_t length, uint32_t depth) {
  if (session_ == nullptr || length < 4 || body[0] != kFrameSysexId0 || body[1] != kFrameSysexId1) return 0;
  const uint32_t bodyLength = length - 2;  // class byte through the last data byte
  const uint8_t classByte = body[2];
  const uint8_t device = body[3];
  if (classByte == kConsoleControlClass) {
    if (!session_->HandlesConsoleModules()) return 0;
    SetIncomingBatchOpen(true);
    session_->HandleControlSysex(body, length);
    return 0;
  }
  if (bodyLength < kCommandHeaderBytes) return 0;
  const uint8_t source = body[4];
  const uint8_t command = body[5];
  const uint8_t* const data = body + 6;
  const uint32_t dataLength = bodyLength - kCommandHeaderBytes;
  switch (classByte) {
    case kFrameStatusClass:
      if (bodyLength >= 20 && command == kStatusReportCommand) HandleStatusReport(source, data, dataLength);
      return 0;
    case kFrameTypeClass:
      if (bodyLength >= 5 && device == kMixerDaemonDevice && command == 0) session_->FrameTypeReported(data[0]);
      return 0;
    case kCommandClass:
      if (device != kMixerDaemonDevice) return 0;
      return HandleFrameCommand(source, command, data, dataLength, depth);
    default:
      return 0;
  }
}

int32_t SysexZeb9MixerIOGateway::HandleFrameCommand(uint8_t source, uint8_t command, const uint8_t* data,
                                                    uint32_t dataLength, uint32_t depth) {
  IFrameSysexSession& session = *session_;
  const uint32_t bodyLength = dataLength + kCommandHeaderBytes;
  const uint8_t unit = uint8_t(source + kFirstPlaybackUnitTarget);  // playback units send their own number
  switch (command) {
    case kValueReport:
      return HandleValueReport(data, dataLength);
    case kRequestReply:
      return bodyLength >= 6 ? HandleRequestReply(data, dataLength) : 0;
    case kSubcueReport:
    case kCueReport:
      if (bodyLength >= 7) HandleCueReport(source, command == kCueReport, data, dataLength);
      return 0;
    case kUnitStatusReport:
      HandleStatusReport(unit, data, dataLength);
      return 0;
    case kChecksumMismatch:
      if (bodyLength < 5) return 0;
      (void)WriteLogLine(kLogWarning, "%s reported a checksum mismatch on batch-data-stream #%u\n",
                         GetTargetDeviceName(source).Cstr(), unsigned(data[0]));
      session.ScheduleConfigResend(source);
      return 0;
    case kScriptCommand:
      if (bodyLength < 6) return 0;
      // The script runner logs its own failures; nothing goes back to the frame.
      (void)session.FrameRunScriptCommand(int16_t(U14(data)),
                                          String(reinterpret_cast<const char*>(data + 2), dataLength - 2));
      return 0;
    case kConfigReceipt:
    case kUnitConfigReceipt:
      if (dataLength >= 10) {
        session.CheckConfigReceipt(command == kConfigReceipt ? source : unit, U32(data), U32(data + 5));
      }
      return 0;
    case kDriveFileRecord:
      if (bodyLength >= 7) HandleDriveFileRecord(data, dataLength);
      return 0;
    case kFragment:
      return bodyLength >= 10 ? HandleFragment(source, data, dataLength, depth) : 0;
    case kBroadcastCorrection:
      if (bodyLength >= 14) HandleBroadcastCorrection(data);
      return 0;
    case kStopAllDecks:
      session.FrameStopAllDecks();
      return 0;
    case kMapOSCControls:
      HandleMapOSCControls(data, dataLength, bodyLength);
      return 0;
    case kSendOSCPacket:
      HandleSendOSCPacket(data, dataLength, bodyLength);
      return 0;
    case kSetOSCAliases:
      if (bodyLength >= 5) HandleSetOSCAliases(data, dataLength);
      return 0;
    case kResendOSCValues:
      if (bodyLength >= 19) HandleResendOSCValues(data);
      return 0;
    case kIPAliasTable:
      if (bodyLength >= 5) ParseIPAliasTableFromSysex(session.GetIPAliasTable(), data, dataLength);
      return 0;
    case kSendRawData:
      if (bodyLength >= 25) HandleRawDataSend(data, dataLength);
      return 0;
    case kDeckCommand:
      if (bodyLength >= 6) HandleDeckCommand(data, dataLength);
      return 0;
    default:
      return 0;  // 0x37 and unknown commands
  }
}

// ---- Status reports and the table of heard units ----

void SysexZeb9MixerIOGateway::HandleStatusReport(uint8_t unit, const uint8_t* data, uint32_t dataLength) {
  // A unit missing from the table only goes unswept; its report still counts.
  (void)frameTable_.PutValue(unit, session_->GetFrameClockMicros());
  const uint32_t numWords = dataLength / 2;
  Queue<uint16_t> words;
  if (words.EnsureCapacity(numWords) != 0) return;  // logged by the queue
  for (uint32_t i = 0; i < numWords; ++i) (void)words.AppendItem(uint16_t(U14(data + 2 * i)));
  session_->ReportFrameOnline(unit, words);
}

void SysexZeb9MixerIOGateway::SweepFrameTable(uint64_t nowMicros, uint64_t silenceMicros) {
  // Every silent unit leaves the table before the first is reported, so a replacement
  // reporting DSP is never picked among units that are going off line too.
  Queue<uint8_t> silent;
  HashtableIterator<uint8_t, uint64_t> walk(frameTable_);
  uint8_t unit = 0;
  uint64_t heardMicros = 0;
  while (walk.GetNextKeyAndValue(unit, heardMicros) == 0) {
    if (nowMicros > heardMicros && nowMicros - heardMicros > silenceMicros) {
      if (silent.AppendItem(unit) != 0) break;  // the rest are swept next time
    }
  }
  for (uint32_t i = 0; i < silent.GetNumItems(); ++i) (void)frameTable_.RemoveEntry(silent[i]);
  for (uint32_t i = 0; i < silent.GetNumItems() && session_ != nullptr; ++i) session_->ReportFrameOffline(silent[i]);
}

uint8_t SysexZeb9MixerIOGateway::PickReportingDSP() const {
  if (frameTable_.ContainsKey(kFrameLinkSimulatorDSP)) return kFrameLinkSimulatorDSP;
  // Only DSPs report cues: playback units (64 and up) are never picked.
  uint8_t best = kNoUnit;
  uint64_t bestMicros = 0;
  HashtableIterator<uint8_t, uint64_t> walk(frameTable_);
  uint8_t unit = 0;
  uint64_t heardMicros = 0;
  while (walk.GetNextKeyAndValue(unit, heardMicros) == 0) {
    if (unit >= kFirstPlaybackUnitTarget) continue;
    if (best == kNoUnit || heardMicros >= bestMicros) {
      best = unit;
      bestMicros = heardMicros;
    }
  }
  return best;
}

// ---- Values ----

int32_t SysexZeb9MixerIOGateway::HandleValueReport(const uint8_t* data, uint32_t dataLength) {
  reportAddresses_.Clear();
  reportValues_.Clear();
  const uint8_t* cursor = data;
  const uint8_t* const end = data + dataLength;
  ControlPointAddress frameAddress;
  bool haveAddress = false;
  ControlPointValue frameValue;
  ControlPointAddress address;
  ControlPointValue value;
  while (cursor < end) {
    const uint8_t tag = *cursor++;
    if (tag == kFrameAddressTag) {
      if (end - cursor < int32_t(kReportAddressBytes)) {
        reportAddresses_.Clear();
        reportValues_.Clear();
        return -1;
      }
      ReadFrameAddressWire(cursor, frameAddress);
      cursor += kReportAddressBytes;
      haveAddress = true;
      continue;
    }
    if (ParseNextValueFromSysex(tag, cursor, end, frameValue) != 0) continue;  // skipped; the walk goes on
    // A value before any address names no control point: dropped rather than guessed.
    if (!haveAddress) continue;
    if (ConvertFrameToControlPoint(frameAddress, address, &frameValue, &value, nullptr) < 0) continue;
    address.SetFlag(frameAddress.GetFlag());
    if (reportAddresses_.GetAddresses().AppendItem(address) != 0) continue;
    if (reportValues_.GetValues().AppendItem(value) != 0) (void)reportAddresses_.GetAddresses().DropTailItem();
  }
  if (reportAddresses_.GetSize() > 0) {
    SetIncomingBatchOpen(true);
    session_->FrameValuesReceived(reportAddresses_, reportValues_);
  }
  reportAddresses_.Clear();
  reportValues_.Clear();
  return 0;
}

ReceivingValuesRecordRef SysexZeb9MixerIOGateway::ObtainRequestRecord(uint16_t requestId) {
  if (const ReceivingValuesRecordRef* existing = requestRecords_.GetValuePointer(requestId)) return *existing;
  if (requestRecords_.GetNumItems() >= kMaxRequestRecords) {
    // The frame never left this many requests half answered: the oldest is abandoned.
    const uint16_t oldest = *requestRecords_.GetFirstKey();
    (void)WriteLogLine(kLogWarning, "Dropping the partial answer to frame request #%u: %lu requests unfinished\n",
                       unsigned(oldest), static_cast<unsigned long>(kMaxRequestRecords));
    (void)requestRecords_.RemoveEntry(oldest);
  }
  ReceivingValuesRecordRef record(NewObject<ReceivingValuesRecord>());
  if (!record) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return ReceivingValuesRecordRef();
  }
  if (requestRecords_.PutValue(requestId, record) != 0) return ReceivingValuesRecordRef();  // logged by the table
  return record;
}

void SysexZeb9MixerIOGateway::ForgetRequestRecord(uint16_t requestId) { (void)requestRecords_.RemoveEntry(requestId); }

int32_t SysexZeb9MixerIOGateway::HandleRequestReply(const uint8_t* data, uint32_t dataLength) {
  const uint16_t requestId = uint16_t(U14(data));
  const ReceivingValuesRecordRef record = ObtainRequestRecord(requestId);
  if (!record) return -1;

  const uint8_t* cursor = data + 2;
  const uint8_t* const end = data + dataLength;
  ControlPointAddress slots[2];
  uint32_t numSlots = 0;
  uint64_t numAdded = 0;
  ControlPointValue frameValue;
  ControlPointValue value;
  ControlPointValue unused;
  while (cursor < end) {
    const uint8_t tag = *cursor++;
    if (tag == kFrameAddressTag) {
      if (end - cursor < int32_t(kReportAddressBytes)) return -1;
      // A third address replaces the second: an entry names at most a first and a last.
      ReadFrameAddressWire(cursor, slots[numSlots < 2 ? numSlots : 1]);
      if (numSlots < 2) ++numSlots;
      cursor += kReportAddressBytes;
      continue;
    }
    if (numSlots == 0) continue;  // entry ends and stray bytes are one byte each
    if (ParseNextValueFromSysex(tag, cursor, end, frameValue) != 0) return -1;
    ControlPointAddress first;
    ControlPointAddress last;
    const uint32_t numAddresses = numSlots;
    numSlots = 0;
    if (ConvertFrameToControlPoint(slots[0], first, &frameValue, &value, nullptr) < 0) continue;
    last = first;
    if (numAddresses == 2 && ConvertFrameToControlPoint(slots[1], last, &frameValue, &unused, nullptr) < 0) {
      last = first;
    }
    const BlockAddressSet block(first, last);
    const uint32_t count = block.GetSize();  // 0 for a block whose size overflows
    if (count == 0) continue;
    if (record->AddValues(block, value, count) == 0) numAdded += count;
  }
  if (numAdded != 0) return 0;  // more reply sysexes follow

  // An empty reply completes the answer. The id leaves the table first, so a request
  // the session sends while handling the answer may take the id again.
  (void)requestRecords_.RemoveEntry(requestId);
  SetIncomingBatchOpen(true);
  if (session_ == nullptr) return 0;
  session_->DeliverRequestedValues(requestId, record);
  return 0;
}

void SysexZeb9MixerIOGateway::HandleBroadcastCorrection(const uint8_t* data) {
  const String address = DottedQuad(U32(data));
  const String netmask = DottedQuad(U32(data + 5));
  (void)WriteLogLine(kLogWarning, "Correcting UDP Broadcast address to %s (netmask=%s)\n", address.Cstr(),
                     netmask.Cstr());
  String text(address);
  if (text.AppendChars(":") != 0 || text.AppendChars(netmask.Cstr()) != 0) return;  // logged by the string
  const SingleAddressSet addresses(
      ControlPointAddress(component::kSystem, component::kLowLevel, component::kMeter, component::kServer));
  const SingleValueSet values{ControlPointValue(text)};
  // The session logs its own failures; the subscribers hear of the value either way.
  (void)session_->FrameSetControlPointValues(addresses, values);
  if (session_ == nullptr) return;
  SetIncomingBatchOpen(true);
  session_->FrameValuesReceived(addresses, values);
}

// ---- Cues, drives and decks ----

void SysexZeb9MixerIOGateway::HandleCueReport(uint8_t source, bool cues, const uint8_t* data, uint32_t dataLength) {
  const uint8_t primary = session_->GetPrimaryDSP();
  // 127 is "no DSP": a source byte of 127 must not pass for the chosen one.
  if (primary == kNoUnit || source != primary) return;
  MessageRef message = ObtainMessageFromPool(cues ? kMixerCuesRecalledCode : kMixerSubcuesRecalledCode);
  if (!message) return;  // logged by the pool
  const char* const idField = cues ? "cueids" : "subcueids";
  for (uint32_t i = 0; i + 3 <= dataLength; i += 3) {
    const int8_t player = data[i + 2] == kNoUnit ? int8_t(-1) : int8_t(data[i + 2]);
    if (message->AppendInt32(idField, int32_t(U14(data + i))) != 0 || message->AppendInt8("clplayerid", player) != 0) {
      return;  // logged by the message; a partial report would name the wrong cues
    }
  }
  session_->ForwardToOtherSessions(message);
}

void SysexZeb9MixerIOGateway::HandleDriveFileRecord(const uint8_t* data, uint32_t dataLength) {
  const uint16_t recordId = uint16_t(U14(data));
  const uint8_t* cursor = data + 3;
  ControlPointValue value;
  if (ParseNextValueFromSysex(data[2], cursor, data + dataLength, value) != 0) {
    (void)WriteLogLine(kLogError, "Couldn't parse ControlPointValue for CreateDriveFileRecord %u\n", unsigned(recordId));
    return;
  }
  session_->CreateDriveFileRecord(recordId, value);
}

void SysexZeb9MixerIOGateway::HandleDeckCommand(const uint8_t* data, uint32_t dataLength) {
  Zeb9SubscriptionScheduler::DeckCommand command;
  command.kind = int8_t(data[0]);
  command.option = data[1];
  command.position = dataLength >= 12 ? int64_t(SevenBitBytesToValue64(data + 2, 10)) : INT64_MAX;
  uint32_t at = 12;
  command.keyPattern = TextAt(data, dataLength, at, &at);
  command.assignment = TextAt(data, dataLength, at, &at);
  command.deckSelection = TextAt(data, dataLength, at, &at);
  session_->FrameRunDeckCommand(command);
}

// ---- Fragments ----

int32_t SysexZeb9MixerIOGateway::HandleFragment(uint8_t source, const uint8_t* data, uint32_t dataLength,
                                                uint32_t depth) {
  if (data[0] != 0) (void)fragments_.RemoveEntry(source);  // a first fragment restarts
  const uint32_t bytesLeft = U32(data + 1);
  const uint8_t* const fragment = data + 6;
  const uint32_t fragmentLength = dataLength - 6;

  FragmentAssembly* assembly = fragments_.GetValuePointer(source);
  const uint32_t bufferBytes = assembly != nullptr ? assembly->buffer->GetPayloadLength() : bytesLeft;
  // The offset is size - bytes-left: no bytes left, or more than the buffer (or the
  // limit a new buffer may have), is no place in it.
  if (bytesLeft == 0 || bytesLeft > bufferBytes || bufferBytes > kMaxFragmentBytes ||
      fragmentLength > bytesLeft) {
    (void)WriteLogLine(kLogError, "Sysex fragment outside of valid range (from=%i, nblibs=%lu, frag=%lu, asb=%lu)\n",
                       int(source), static_cast<unsigned long>(bytesLeft), static_cast<unsigned long>(fragmentLength),
                       static_cast<unsigned long>(assembly != nullptr ? bufferBytes : 0));
    return 0;
  }
  if (assembly == nullptr) {
    if (fragments_.GetNumItems() >= kMaxFragmentSources) {
      const uint8_t oldest = *fragments_.GetFirstKey();
      (void)WriteLogLine(kLogWarning, "Dropping unfinished sysex from %i: %lu sources are sending fragments\n",
                         int(oldest), static_cast<unsigned long>(kMaxFragmentSources));
      (void)fragments_.RemoveEntry(oldest);
    }
    FragmentAssembly fresh;
    fresh.buffer = NewSysexBuffer(bytesLeft, kSysexKindRaw);
    if (!fresh.buffer || fragments_.PutValue(source, fresh) != 0) return 0;  // logged by the pool or the table
    assembly = fragments_.GetValuePointer(source);
  }

  const uint32_t offset = bufferBytes - bytesLeft;
  uint8_t* const bytes = assembly->buffer->GetPayload();
  for (uint32_t i = 0; i < fragmentLength; ++i) bytes[offset + i] = fragment[i];
  assembly->receivedBytes += fragmentLength;
  if (fragmentLength != bytesLeft) return 0;  // more fragments follow

  const FragmentAssembly complete = *assembly;
  (void)fragments_.RemoveEntry(source);
  // A fragment refused on the way leaves a hole: dispatching the body would hand the
  // session zeros for the frame's bytes.
  if (complete.receivedBytes < bufferBytes) {
    (void)WriteLogLine(kLogError, "Sysex from %i reassembled with %lu of %lu bytes missing; dropped\n", int(source),
                       static_cast<unsigned long>(bufferBytes - complete.receivedBytes),
                       static_cast<unsigned long>(bufferBytes));
    return 0;
  }
  if (depth >= kMaxFragmentNesting) {
    (void)WriteLogLine(kLogError, "Sysex from %i nests fragments more than %lu deep; dropped\n", int(source),
                       static_cast<unsigned long>(kMaxFragmentNesting));
    return 0;
  }
  return HandleFrameSysex(complete.buffer->GetPayload(), bufferBytes, depth + 1);
}

// ---- OSC and the mixer monitor ----

void SysexZeb9MixerIOGateway::HandleRawDataSend(const uint8_t* data, uint32_t dataLength) {
  const uint8_t protocol = data[0];
  const String ipText = IPFieldAt(data + 2);
  const uint16_t firstPort = uint16_t(U21(data + 14));
  const uint16_t secondPort = uint16_t(U21(data + 17));
  uint32_t after = 0;
  String title = TextAt(data, dataLength, 20, &after);
  const uint32_t t = 21 + title.Length();
  uint8_t lemurArea = 0;
  uint16_t lemurId = 0;
  if (t <= dataLength && dataLength - t >= 3) {
    lemurArea = data[t];
    lemurId = uint16_t(U14(data + t + 1));
  }

  // Raw mode: the title 0x7F, then the byte count at t + 3 and the 7-bit form at t + 8.
  const bool rawMode = title.Length() == 1 && uint8_t(title.Cstr()[0]) == 0x7F && t <= dataLength &&
                       dataLength - t >= 8;
  ByteBufferRef fileData;
  uint64_t neededBytes = 0;
  uint32_t presentBytes = 0;
  uint32_t numFileBytes = 0;
  if (rawMode) {
    numFileBytes = U32(data + t + 3);
    neededBytes = SevenBitFormBytes(numFileBytes);
    presentBytes = dataLength - (t + 8);
    if (neededBytes <= presentBytes) {
      fileData = ObtainByteBufferFromPool(numFileBytes);
      if (!fileData) return;  // logged by the pool
      DecodeSevenBitForm(data + t + 8, numFileBytes, fileData->GetBuffer());
    }
    title = String();
  }

  Queue<uint32_t> addresses;
  if (ResolveIPAddressList(ipText.Cstr(), session_->GetIPAliasTable(), "Send Raw Data", addresses) != 0) return;
  for (uint32_t i = 0; i < addresses.GetNumItems() && session_ != nullptr; ++i) {
    if (rawMode && !fileData) {
      (void)WriteLogLine(kLogError,
                         "Send Raw Data:  Expected %lu inline data bytes to encode %lu bytes of data, but only %lu "
                         "were present in the sysex.\n",
                         static_cast<unsigned long>(neededBytes), static_cast<unsigned long>(numFileBytes),
                         static_cast<unsigned long>(presentBytes));
      continue;
    }
    MessageRef message = ObtainMessageFromPool(kMixerMonitorFileCode);
    if (!message) return;  // logged by the pool
    bool ok = message->AppendInt32("proto", protocol) == 0 && message->AppendInt32("ip", int32_t(addresses[i])) == 0 &&
              message->AppendInt16("port", int16_t(firstPort)) == 0 &&
              message->AppendInt16("port", int16_t(secondPort)) == 0 && message->AppendString("title", title) == 0;
    if (ok && lemurArea != 0) ok = message->AppendInt8("lemura", int8_t(lemurArea)) == 0;
    if (ok && lemurId != 0) ok = message->AppendInt16("lemurid", int16_t(lemurId)) == 0;
    if (ok && protocol == 2) {
      ok = message->AppendInt32("ip", int32_t(LocalIPAddressAt(0))) == 0 &&
           message->AppendInt16("port", int16_t(session_->GetOSCPort())) == 0;
    }
    if (ok && fileData) ok = message->AppendFlatReference("filedata", fileData) == 0;
    if (!ok) continue;  // logged by the message
    // With no monitor connected the file has nowhere to go; the frame is not told.
    (void)session_->ForwardToMixerMonitor(message);
  }
}

}  // namespace msgkit
