// TKSysexMessageIOGateway.cpp — cuts a MIDI byte stream into sysexes and sends queued sysexes with a priority lane.
#include "support/TKSysexMessageIOGateway.h"

#include "msgkit/util/Log.h"
#include "msgkit/util/String.h"
#include "support/SysexWriter.h"

#include <cstdio>
#include <cstring>

namespace msgkit {

namespace {

// Body bytes shown when a conversion is refused: enough to recognise the command
// without turning one hostile sysex into a 48 KB log line.
constexpr uint32_t kMaxLoggedBodyBytes = 256;
// Bytes after F0 shown for a sysex with a bad checksum.
constexpr uint32_t kMaxLoggedBadBytes = 32;
// Characters of a Message dump per log line.
constexpr uint32_t kDumpPieceChars = 75;
// Sysexes cut off (by a datagram's end or by a new start byte) between two log lines.
constexpr uint64_t kCutOffSysexesPerLogLine = 1000;

bool IsStartByte(uint8_t byte) { return byte == kSysexStart || byte == kSysexQuarterFrameStart; }

bool IsFullFrameBody(const uint8_t* body, uint32_t bodyLength) {
  return bodyLength == 8 && body[0] == 0x7F && body[2] == 0x01 && body[3] == 0x01;
}

}  // namespace

TKSysexMessageIOGateway::TKSysexMessageIOGateway() = default;

TKSysexMessageIOGateway::~TKSysexMessageIOGateway() = default;

bool TKSysexMessageIOGateway::HasPendingOutput() const {
  return currentOutput_ || priorityQueue_.HasItems() || normalQueue_.HasItems() ||
         GetOutgoingMessageQueue().HasItems();
}

void TKSysexMessageIOGateway::DiscardQueuedOutput() {
  AbstractMessageIOGateway::DiscardQueuedOutput();
  ResetInput();
  DiscardAllOutput();
}

void TKSysexMessageIOGateway::DiscardAllOutput() {
  GetOutgoingMessageQueue().RemoveAllItems();
  currentOutput_.ReleaseItem();
  currentWritten_ = 0;
  priorityQueue_.RemoveAllItems();
  normalQueue_.RemoveAllItems();
}

void TKSysexMessageIOGateway::ResetInput() {
  fill_ = 0;
  sysexStart_ = -1;
  quarterFramePending_ = false;
  receiveTimeMicros_ = 0;
}

void TKSysexMessageIOGateway::DiscardPendingInput() {
  ResetInput();
  ++numInputDiscards_;
}

void TKSysexMessageIOGateway::EndDatagram() {
  if (sysexStart_ >= 0) {
    const uint32_t cutOff = fill_ - static_cast<uint32_t>(sysexStart_);
    // One line per thousand: a sender that floods cut datagrams cannot fill the log.
    if (numCutOffSysexes_++ % kCutOffSysexesPerLogLine == 0) {
      (void)WriteLogLine(kLogWarning,
                         "SysexGateway:  datagram ended inside a sysex, %lu bytes dropped (%llu so far)\n",
                         static_cast<unsigned long>(cutOff), static_cast<unsigned long long>(numCutOffSysexes_));
    }
  }
  ResetInput();
}

void TKSysexMessageIOGateway::NoteCutSysex(uint32_t droppedBytes) {
  // One line per thousand: a peer that floods cut sysexes cannot fill the log.
  if (numCutSysexes_++ % kCutOffSysexesPerLogLine == 0) {
    (void)WriteLogLine(kLogWarning,
                       "SysexGateway:  sysex cut short by the start of the next one, %lu bytes dropped (%llu so far)\n",
                       static_cast<unsigned long>(droppedBytes), static_cast<unsigned long long>(numCutSysexes_));
  }
}

int32_t TKSysexMessageIOGateway::QueueSysex(const SysexBufferRef& buffer, bool priority) {
  if (!buffer) return -1;
  if ((priority ? priorityQueue_ : normalQueue_).AppendItem(buffer) != 0) return -1;
  NoteStateChanged();  // output that did not come through QueueMessage: wake the session's loop
  return 0;
}

bool TKSysexMessageIOGateway::IsChecksumExempt(const uint8_t* /*body*/, uint32_t /*length*/) const { return false; }

void TKSysexMessageIOGateway::BeginSysexInput(AbstractGatewayMessageReceiver& /*receiver*/) {}

void TKSysexMessageIOGateway::EndSysexInput(AbstractGatewayMessageReceiver& /*receiver*/) {}

void TKSysexMessageIOGateway::FindStart(uint32_t from, uint32_t to) {
  sysexStart_ = -1;
  quarterFramePending_ = false;
  for (uint32_t i = from; i < to; ++i) {
    const uint8_t byte = receiveBuffer_[i];
    if (byte == kSysexStart || byte == kSysexQuarterFrameStart) {
      sysexStart_ = static_cast<int32_t>(i);
      quarterFramePending_ = (byte == kSysexQuarterFrameStart);
      return;
    }
  }
}

int32_t TKSysexMessageIOGateway::ReadIncomingMessages(AbstractGatewayMessageReceiver& receiver, uint32_t maxBytes) {
  if (!GetDataIO()) return -1;
  const uint32_t readAt = fill_;
  const uint32_t room = kReceiveBufferBytes - readAt;
  // A datagram cannot be read in parts: what the buffer cannot take is lost.
  const uint32_t ask = datagramInput_ || maxBytes >= room ? room : maxBytes;
  if (ask == 0) return 0;
  const uint32_t discardsBefore = numInputDiscards_;
  const int32_t got = GetDataIO()->Read(receiveBuffer_ + readAt, ask);
  if (got < 0) return -1;
  if (got == 0) return 0;
  if (numInputDiscards_ != discardsBefore && readAt > 0) {
    // The source changed inside the read: the bytes buffered before it are gone, and
    // these, all from the new source, move to the front.
    memmove(receiveBuffer_, receiveBuffer_ + readAt, static_cast<uint32_t>(got));
  }

  const uint32_t oldFill = fill_;
  const uint32_t newFill = fill_ + static_cast<uint32_t>(got);
  bool begun = false;
  if (sysexStart_ < 0) FindStart(oldFill, newFill);

  while (sysexStart_ >= 0) {
    const uint32_t start = static_cast<uint32_t>(sysexStart_);
    if (quarterFramePending_) {
      if (start + 1 >= newFill) break;  // its data byte has not arrived yet
      if (IsStartByte(receiveBuffer_[start + 1])) {
        NoteCutSysex(1);  // no data byte: the next one begins here
        sysexStart_ = static_cast<int32_t>(start + 1);
        quarterFramePending_ = receiveBuffer_[start + 1] == kSysexQuarterFrameStart;
        continue;
      }
      quarterFramePending_ = false;
      if (!begun) {
        begun = true;
        BeginSysexInput(receiver);
      }
      const uint8_t data = receiveBuffer_[start + 1];
      const uint64_t* time = receiveTimeMicros_ != 0 ? &receiveTimeMicros_ : nullptr;
      if (SysexToMessage(receiver, receiveBuffer_ + start + 1, 1, kSysexKindQuarterFrame, time) != 0) {
        (void)WriteLogLine(kLogError, "Error parsing MTC quarter-frame sysex [%02x]\n", data);
      }
      FindStart(start + 2, newFill);
      continue;
    }
    // Bytes up to the old fill were searched by earlier reads: scan only the new ones.
    uint32_t end = oldFill > start + 1 ? oldFill : start + 1;
    while (end < newFill && receiveBuffer_[end] != kSysexEnd && !IsStartByte(receiveBuffer_[end])) ++end;
    if (end >= newFill) break;  // wait for the F7
    if (receiveBuffer_[end] != kSysexEnd) {
      // Sysex data bytes are 7-bit: a start byte before the F7 means this sysex was cut
      // short. It is dropped and the new one taken up, so the cut one cannot swallow it.
      NoteCutSysex(end - start);
      sysexStart_ = static_cast<int32_t>(end);
      quarterFramePending_ = receiveBuffer_[end] == kSysexQuarterFrameStart;
      continue;
    }
    DeliverSysex(receiver, end, &begun);
    FindStart(end + 1, newFill);
  }

  fill_ = newFill;
  if (datagramInput_) {
    EndDatagram();
  } else if (fill_ + kMinFreeBytes > kReceiveBufferBytes) {
    if (sysexStart_ < 0) {
      fill_ = 0;  // nothing read belongs to a sysex
    } else if (sysexStart_ == 0 && fill_ == kReceiveBufferBytes) {
      // Only the input side is dropped: output queued for the peer is still valid.
      LogOverflow();
      ResetInput();
    } else {
      const uint32_t start = static_cast<uint32_t>(sysexStart_);
      memmove(receiveBuffer_, receiveBuffer_ + start, fill_ - start);
      fill_ -= start;
      sysexStart_ = 0;
    }
  }
  if (begun) EndSysexInput(receiver);
  return got;
}

void TKSysexMessageIOGateway::DeliverSysex(AbstractGatewayMessageReceiver& receiver, uint32_t end, bool* begun) {
  const uint32_t bodyStart = static_cast<uint32_t>(sysexStart_) + 1;
  const uint32_t bodyLength = end - bodyStart;
  if (bodyLength == 0) return;  // F0 F7: nothing to deliver, and no error
  const uint8_t* body = receiveBuffer_ + bodyStart;
  const uint32_t m = bodyLength - 1;

  uint32_t kind = kSysexKindPlain;
  uint32_t length = bodyLength;
  if (m >= 2 && body[0] == kFrameSysexId0 && body[1] == kFrameSysexId1) {
    kind = kSysexKindChecksummed;
    length = m;
    const uint8_t computed = SysexChecksum(body, m);
    if (!ignoreChecksums_ && body[m] != computed && !IsChecksumExempt(body, m)) {
      ++numBadChecksums_;
      LogBadChecksum(body, bodyLength, body[m], computed);
      return;
    }
  } else if (IsFullFrameBody(body, bodyLength)) {
    kind = kSysexKindFullFrame;
  }

  if (!*begun) {
    *begun = true;
    BeginSysexInput(receiver);
  }
  const uint64_t* time = receiveTimeMicros_ != 0 ? &receiveTimeMicros_ : nullptr;
  if (SysexToMessage(receiver, body, length, kind, time) == 0) return;

  String line("Error parsing sysex [");
  const uint32_t shown = m < kMaxLoggedBodyBytes ? m : kMaxLoggedBodyBytes;
  for (uint32_t i = 0; i < shown; ++i) {
    char hex[4];
    snprintf(hex, sizeof(hex), i + 1 < shown ? "%02x " : "%02x", body[i]);
    (void)line.AppendChars(hex);  // a line cut short by out of memory still gets logged
  }
  (void)line.AppendChars(shown < m ? " ...]\n" : "]\n");
  (void)WriteLogLine(kLogError, "%s", line.Cstr());
}

void TKSysexMessageIOGateway::LogBadChecksum(const uint8_t* body, uint32_t bodyLength, uint8_t received,
                                              uint8_t computed) const {
  // From F0 through the checksum.
  (void)WriteLogLine(kLogError, "Sysex checksum error! (%02x/%02x, sysex was %lu bytes long)\n", received, computed,
                     static_cast<unsigned long>(bodyLength + 1));
  String line("Bad Sysex was: [F0");
  const uint32_t afterStart = bodyLength + 1;  // payload, checksum and F7
  const uint32_t shown = afterStart < kMaxLoggedBadBytes ? afterStart : kMaxLoggedBadBytes;
  for (uint32_t i = 0; i < shown; ++i) {
    char hex[4];
    snprintf(hex, sizeof(hex), " %02x", i < bodyLength ? body[i] : kSysexEnd);
    (void)line.AppendChars(hex);
  }
  if (afterStart > kMaxLoggedBadBytes) (void)line.AppendChars(" ...");
  (void)line.AppendChars("]\n");
  (void)WriteLogLine(kLogError, "%s", line.Cstr());
}

void TKSysexMessageIOGateway::LogOverflow() const {
  const uint8_t* b = receiveBuffer_;
  (void)WriteLogLine(kLogCritical,
                     "SysexGateway:  receive buffer overflow (%li bytes), dropping data! "
                     "[%02x %02x %02x %02x %02x %02x %02x %02x]\n",
                     static_cast<long>(kReceiveBufferBytes), b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7]);
}

void TKSysexMessageIOGateway::LogUnconvertedMessage(const MessageRef& message) const {
  (void)WriteLogLine(kLogError, "TKSysexIOGateway:  Couldn't convert Message into sysexes???\n");
  (void)WriteLogLine(kLogError, "Non-converted Message follows:\n");
  const String dump = message->PrintToString();
  for (uint32_t at = 0; at < dump.Length(); at += kDumpPieceChars) {
    const String piece(dump.Cstr() + at, kDumpPieceChars);
    (void)WriteLogLine(kLogError, "[%s]\n", piece.Cstr());
  }
}

const SysexBufferRef* TKSysexMessageIOGateway::QueuedBufferAt(uint32_t index) const {
  const uint32_t numPriority = priorityQueue_.GetNumItems();
  if (index < numPriority) return &priorityQueue_[index];
  index -= numPriority;
  return index < normalQueue_.GetNumItems() ? &normalQueue_[index] : nullptr;
}

uint32_t TKSysexMessageIOGateway::GatherSendBatch(uint32_t budget, uint32_t* numGathered) {
  const uint32_t limit = budget < kSendBatchBytes ? budget : kSendBatchBytes;
  const uint32_t left = currentOutput_->GetFramedLength() - currentWritten_;
  memcpy(sendBatch_, currentOutput_->GetData() + currentWritten_, left);
  uint32_t size = left;
  uint32_t count = 0;
  while (size < limit) {
    const SysexBufferRef* next = QueuedBufferAt(count);
    if (next == nullptr || !*next) break;
    const uint32_t framed = (*next)->GetFramedLength();
    const uint8_t* bytes = (*next)->GetData();
    if (framed > 0 && bytes == nullptr) break;  // reported when it becomes the current buffer
    const uint32_t room = limit - size;
    const uint32_t take = framed < room ? framed : room;
    if (take > 0) memcpy(sendBatch_ + size, bytes, take);
    size += take;
    ++count;
  }
  *numGathered = count;
  return size;
}

void TKSysexMessageIOGateway::ConsumeWrittenBytes(uint32_t written, uint32_t numGathered) {
  uint32_t left = written;
  uint32_t taken = 0;
  while (true) {
    const uint32_t remaining = currentOutput_->GetFramedLength() - currentWritten_;
    if (left < remaining) {
      currentWritten_ += left;
      return;
    }
    left -= remaining;
    currentOutput_.ReleaseItem();
    currentWritten_ = 0;
    // Buffers after the last byte written stay queued, so a priority one can still go first.
    if (left == 0 || taken == numGathered) return;
    if (priorityQueue_.RemoveHeadItem(currentOutput_) != 0) (void)normalQueue_.RemoveHeadItem(currentOutput_);
    ++taken;
  }
}

int32_t TKSysexMessageIOGateway::WriteQueuedMessages(uint32_t maxBytes) {
  if (!GetDataIO()) return -1;
  uint32_t budget = maxBytes > INT32_MAX ? INT32_MAX : maxBytes;
  int32_t total = 0;
  bool firstStep = true;
  while (budget > 0) {
    if (!firstStep && TimeSliceExpired()) break;
    firstStep = false;
    if (!currentOutput_) {
      if (priorityQueue_.RemoveHeadItem(currentOutput_) != 0) (void)normalQueue_.RemoveHeadItem(currentOutput_);
      currentWritten_ = 0;
    }
    if (currentOutput_) {
      const uint32_t framed = currentOutput_->GetFramedLength();
      if (currentWritten_ < framed) {
        const uint8_t* bytes = currentOutput_->GetData();
        if (bytes == nullptr) return -1;
        const uint32_t left = framed - currentWritten_;
        int32_t wrote;
        if (left < budget && left < kSendBatchBytes && QueuedBufferAt(0) != nullptr) {
          // Small buffers waiting behind this one: one write for as many as fit.
          uint32_t numGathered = 0;
          const uint32_t size = GatherSendBatch(budget, &numGathered);
          wrote = GetDataIO()->Write(sendBatch_, size);
          if (wrote < 0) return -1;
          if (wrote > 0) ConsumeWrittenBytes(static_cast<uint32_t>(wrote), numGathered);
        } else {
          wrote = GetDataIO()->Write(bytes + currentWritten_, left < budget ? left : budget);
          if (wrote < 0) return -1;
          currentWritten_ += static_cast<uint32_t>(wrote);
        }
        if (wrote == 0) break;  // the stream is full; go on when it is writable
        budget -= static_cast<uint32_t>(wrote);
        total += wrote;
      }
      if (currentOutput_ && currentWritten_ >= currentOutput_->GetFramedLength()) {
        currentOutput_.ReleaseItem();
        currentWritten_ = 0;
      }
      if (!currentOutput_ && !HasPendingOutput()) {
        if (GetFlushOnEmpty()) GetDataIO()->FlushPendingOutput();
        break;
      }
      continue;
    }
    // No buffer waits: convert the next Message, so the sysexes of one Message stay together.
    MessageRef message;
    if (GetOutgoingMessageQueue().RemoveHeadItem(message) != 0) break;
    if (message && MessageToSysexes(message) != 0) LogUnconvertedMessage(message);
  }
  return total;
}

}  // namespace msgkit
