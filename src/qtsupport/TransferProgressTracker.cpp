// TransferProgressTracker.cpp — how far the messages of a bracketed operation have been sent or received.
#include "qtsupport/TransferProgressTracker.h"

#include "msgkit/message/Message.h"
#include "msgkit/reflector/StorageReflectConstants.h"
#include "msgkit/util/ByteOrder.h"

#include <cstring>

namespace msgkit {

namespace {

bool IsPing(const Message& msg) { return msg.what == kCommandPing || msg.what == kResultPong; }

}  // namespace

void TransferProgressTable::Record(bool received, int32_t operation, float fraction) {
  const std::lock_guard<std::mutex> lock(mutex_);
  Hashtable<int32_t, float>& table = received ? received_ : sent_;
  (void)table.PutValue(operation, fraction);  // logged by the table
  if (table.GetNumItems() > kMaxEntries) (void)table.RemoveEntry(*table.GetFirstKey());
}

float TransferProgressTable::Get(int32_t operation, bool received) const {
  const std::lock_guard<std::mutex> lock(mutex_);
  const float* fraction = (received ? received_ : sent_).GetValuePointer(operation);
  return fraction != nullptr ? *fraction : 0.0f;
}

float TransferProgressTracker::FrameCursor::Fraction() const {
  if (bodySize == 0) return 0.0f;
  const float f = float(bodyDone) / float(bodySize);
  return f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
}

bool TransferProgressTracker::FrameCursor::Advance(const uint8_t* data, uint32_t n, uint32_t* used) {
  uint32_t taken = 0;
  while (!HasHeader() && taken < n) {
    header[headerFill++] = data[taken++];
    if (HasHeader()) bodySize = ReadLittle32(header);
  }
  if (HasHeader()) {
    const uint32_t rest = bodySize - bodyDone;
    const uint32_t body = n - taken < rest ? n - taken : rest;
    bodyDone += body;
    taken += body;
  }
  *used = taken;
  return HasHeader() && bodyDone == bodySize;
}

TransferProgressTracker::TransferProgressTracker(std::shared_ptr<TransferProgressTable> table)
    : table_(std::move(table)) {}

void TransferProgressTracker::MessageTakenForSending(const Message& msg) {
  SentFrame frame;
  if (pendingSend_ != currentSend_) {
    frame.finished = currentSend_;  // a new operation began before the old one's end marker
    currentSend_ = pendingSend_;
  }
  if (IsPing(msg)) {
    int32_t id = 0;
    if (currentSend_ >= 0 && msg.ReadInt32(kProgressEndField, id) == 0 && id == currentSend_) {
      currentSend_ = -1;
      pendingSend_ = -1;
    }
    if (msg.ReadInt32(kProgressBeginField, id) == 0) pendingSend_ = id;
  }
  frame.operation = currentSend_;
  (void)sentFrames_.AppendItem(frame);  // logged by the queue; the frame then counts for none
}

void TransferProgressTracker::BytesWritten(const uint8_t* data, uint32_t n) {
  while (n > 0) {
    if (sendCursor_.AtFrameStart()) {
      sending_ = SentFrame();
      (void)sentFrames_.RemoveHeadItem(sending_);  // none: a frame made before tracking began
      if (sending_.finished >= 0) table_->Record(false, sending_.finished, 1.0f);
    }
    uint32_t used = 0;
    const bool done = sendCursor_.Advance(data, n, &used);
    if (sending_.operation >= 0 && sendCursor_.HasHeader()) {
      table_->Record(false, sending_.operation, sendCursor_.Fraction());
    }
    if (done) sendCursor_ = FrameCursor();
    data += used;
    n -= used;
  }
}

void TransferProgressTracker::BytesRead(const uint8_t* data, uint32_t n) {
  while (n > 0) {
    // Whole frames whose progress nobody records (no operation is known, or frames read
    // before them are not delivered yet) are only counted: each header is read in place
    // instead of byte by byte into the cursor. A read usually holds many such frames.
    if (receiveCursor_.AtFrameStart() && (undeliveredFrames_ > 0 || currentReceive_ < 0)) {
      while (n >= sizeof(receiveCursor_.header)) {
        const uint32_t body = ReadLittle32(data);
        if (body > n - sizeof(receiveCursor_.header)) break;
        data += sizeof(receiveCursor_.header) + body;
        n -= uint32_t(sizeof(receiveCursor_.header)) + body;
        ++undeliveredFrames_;
      }
      if (n == 0) return;
    }
    uint32_t used = 0;
    const bool done = receiveCursor_.Advance(data, n, &used);
    // With frames read ahead but not yet delivered, this frame's operation is not known yet.
    if (undeliveredFrames_ == 0 && currentReceive_ >= 0 && receiveCursor_.HasHeader()) {
      table_->Record(true, currentReceive_, receiveCursor_.Fraction());
    }
    if (done) {
      receiveCursor_ = FrameCursor();
      ++undeliveredFrames_;
    }
    data += used;
    n -= used;
  }
}

void TransferProgressTracker::MessageReceived(const Message& msg) {
  if (undeliveredFrames_ > 0) --undeliveredFrames_;
  if (currentReceive_ >= 0) table_->Record(true, currentReceive_, 1.0f);
  if (IsPing(msg)) {
    int32_t id = 0;
    if (currentReceive_ >= 0 && msg.ReadInt32(kProgressEndField, id) == 0 && id == currentReceive_) {
      currentReceive_ = -1;
    }
    if (msg.ReadInt32(kProgressBeginField, id) == 0) currentReceive_ = id;
  }
  // The frame already partly read belongs to the operation that is current now.
  if (undeliveredFrames_ == 0 && currentReceive_ >= 0 && receiveCursor_.HasHeader()) {
    table_->Record(true, currentReceive_, receiveCursor_.Fraction());
  }
}

void TransferProgressTracker::StreamsRestarted() {
  sentFrames_.RemoveAllItems();
  sending_ = SentFrame();
  sendCursor_ = FrameCursor();
  receiveCursor_ = FrameCursor();
  undeliveredFrames_ = 0;
}

}  // namespace msgkit
