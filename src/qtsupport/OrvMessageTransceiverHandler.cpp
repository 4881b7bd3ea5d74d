// OrvMessageTransceiverHandler.cpp — a window's server connection: activity bits and transfer progress on top of a transceiver handler.
#include "qtsupport/OrvMessageTransceiverHandler.h"

#include "msgkit/dataio/TCPSocketDataIO.h"
#include "msgkit/system/TimeUtility.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/OutOfMemory.h"
#include "qtsupport/OrvMessageTransceiverThread.h"

namespace msgkit {

namespace {

/// The connection's socket, passing every byte read or written to the progress tracker.
class ProgressCountingDataIO : public TCPSocketDataIO {
 public:
  ProgressCountingDataIO(int32_t socket, std::shared_ptr<TransferProgressTracker> progress)
      : TCPSocketDataIO(socket, false), progress_(std::move(progress)) {}

  int32_t Read(uint8_t* buffer, uint32_t size) override {
    const int32_t n = TCPSocketDataIO::Read(buffer, size);
    // Only the count the socket really delivered is reported; a zero or negative result leaves the
    // tracker untouched and goes to the caller unchanged.
    if (n > 0) progress_->BytesRead(buffer, static_cast<uint32_t>(n));
    return n;
  }
  int32_t Write(const uint8_t* buffer, uint32_t size) override {
    const int32_t n = TCPSocketDataIO::Write(buffer, size);
    if (n > 0) progress_->BytesWritten(buffer, static_cast<uint32_t>(n));
    return n;
  }
  // A gathered write may accept only part of the runs, so the accepted count is dealt out over
  // them in order. With runs of 10, 20 and 30 bytes and a result of 25, the tracker gets 10 bytes,
  // then 15, and nothing of the third run. A failed write reports nothing.
  int32_t WriteGathered(const ByteRun* runs, uint32_t count) override {
    const int32_t n = TCPSocketDataIO::WriteGathered(runs, count);
    uint32_t left = n > 0 ? static_cast<uint32_t>(n) : 0;
    for (uint32_t i = 0; i < count && left > 0; ++i) {
      const uint32_t part = runs[i].size < left ? runs[i].size : left;
      progress_->BytesWritten(runs[i].data, part);
      left -= part;
    }
    return n;
  }

 private:
  std::shared_ptr<TransferProgressTracker> progress_;
};

void NoteMessageTakenForSending(const MessageRef& msg, void* tracker) {
  // The untyped pointer is the tracker that the gateway's constructor registered; the gateway's
  // own reference keeps it alive.
  if (msg) static_cast<TransferProgressTracker*>(tracker)->MessageTakenForSending(*msg);
}

void NoteMessageReceived(const MessageRef& msg, void* tracker) {
  if (msg) static_cast<TransferProgressTracker*>(tracker)->MessageReceived(*msg);
}

}  // namespace

OrvMessageTransceiverHandler::OrvMessageTransceiverHandler(QObject* parent)
    : QMessageTransceiverHandler(parent), monitor_(std::make_shared<ConnectionMonitor>()) {}

AbstractReflectSessionRef OrvMessageTransceiverHandler::CreateSession(QMessageTransceiverThread& thread) {
  // The cast gives null for a thread of another class; the session then still records its activity
  // bits but wakes nobody.
  auto* session =
      NewObject<InstrumentedThreadWorkerSession>(monitor_, qobject_cast<OrvMessageTransceiverThread*>(&thread));
  if (session == nullptr) MSGKIT_WARN_OUT_OF_MEMORY;
  return AbstractReflectSessionRef(session);
}

void OrvMessageTransceiverHandler::Reset(bool emitEndBatch) {
  QMessageTransceiverHandler::Reset(emitEndBatch);
  {
    // The old session may still run a moment on its thread: its bits no longer count.
    const std::lock_guard<std::mutex> lock(monitor_->mutex);
    // A session started under generation 4 finds 5 here afterwards, fails the comparison in
    // UpdateActivity and can no longer overwrite the cleared bits.
    ++monitor_->generation;
    monitor_->activityBits = 0;
  }
  // Cleared without a signal. If the old value stayed, a new session that reached the same bits
  // would look unchanged to RefreshActivityIndicators and never be announced.
  reportedBits_ = 0;
}

float OrvMessageTransceiverHandler::GetTransferProgress(int32_t operation, bool received) const {
  return monitor_->progress.Get(operation, received);
}

void OrvMessageTransceiverHandler::RefreshActivityIndicators() {
  uint32_t bits = 0;
  {
    const std::lock_guard<std::mutex> lock(monitor_->mutex);
    // Copied under the lock and announced after its release, because a slot that calls Reset takes
    // the same non-recursive mutex. Changes that cancel out between two calls go unannounced.
    bits = monitor_->activityBits;
  }
  if (bits == reportedBits_) return;
  // Stored before the signal, so a slot that asks GetActivityBits gets the new value.
  reportedBits_ = bits;
  Q_EMIT UpdateNetworkActivityIndicators();
}

// The member monitor_ must stay declared before progress_: the tracker is built from the member,
// as the parameter has already been moved from.
InstrumentedThreadWorkerSession::InstrumentedThreadWorkerSession(std::shared_ptr<ConnectionMonitor> monitor,
                                                                 OrvMessageTransceiverThread* thread)
    : monitor_(std::move(monitor)),
      // Shares the handler's tables (kept alive with the monitor) without owning the handler.
      progress_(std::make_shared<TransferProgressTracker>(
          std::shared_ptr<TransferProgressTable>(monitor_, &monitor_->progress))),
      thread_(thread) {
  const std::lock_guard<std::mutex> lock(monitor_->mutex);
  generation_ = monitor_->generation;
}

AbstractMessageIOGateway* InstrumentedThreadWorkerSession::CreateDefaultGateway() {
  // The gateway and the socket get the same tracker, so message boundaries and byte counts meet in
  // one place.
  auto* gateway = NewObject<InstrumentedMessageIOGateway>(progress_);
  if (gateway == nullptr) MSGKIT_WARN_OUT_OF_MEMORY;
  return gateway;
}

DataIO* InstrumentedThreadWorkerSession::CreateDefaultDataIO(int32_t socket) {
  auto* dataIO = NewObject<ProgressCountingDataIO>(socket, progress_);
  if (dataIO == nullptr) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return nullptr;
  }
  // As for every session: gathered sends leave Nagle nothing to coalesce.
  (void)dataIO->SetNagleEnabled(false);
  return dataIO;
}

void InstrumentedThreadWorkerSession::OnAsyncConnectCompleted() {
  ThreadWorkerSession::OnAsyncConnectCompleted();
  const uint64_t now = CurrentRunTimeMicros();
  // Stamped before the update, so the bits computed next already take this event into account.
  activity_.NoteConnected(now);
  UpdateActivity(now);
}

int32_t InstrumentedThreadWorkerSession::ReadFromGateway(AbstractGatewayMessageReceiver& receiver, uint32_t maxBytes) {
  const int32_t n = ThreadWorkerSession::ReadFromGateway(receiver, maxBytes);
  if (n > 0) {
    const uint64_t now = CurrentRunTimeMicros();
    activity_.NoteReceived(now);
    UpdateActivity(now);
  }
  return n;
}

int32_t InstrumentedThreadWorkerSession::WriteToGateway(uint32_t maxBytes) {
  const int32_t n = ThreadWorkerSession::WriteToGateway(maxBytes);
  if (n > 0) {
    const uint64_t now = CurrentRunTimeMicros();
    activity_.NoteSent(now);
    UpdateActivity(now);
  }
  return n;
}

uint64_t InstrumentedThreadWorkerSession::NextPulseTime(uint64_t nowMicros, uint64_t previousResultMicros) {
  const uint64_t base = ThreadWorkerSession::NextPulseTime(nowMicros, previousResultMicros);
  const uint64_t check = activity_.NextCheckMicros();
  // The earlier time wins, so neither the base's pulse nor the activity check comes late: base
  // 5000000 and check 3000000 give 3000000.
  return check < base ? check : base;
}

void InstrumentedThreadWorkerSession::OnPulse(uint64_t nowMicros, uint64_t scheduledMicros) {
  ThreadWorkerSession::OnPulse(nowMicros, scheduledMicros);
  // A pulse may be due for the base alone; before the activity threshold the bits are left as they
  // are.
  if (nowMicros >= activity_.NextCheckMicros()) UpdateActivity(nowMicros);
}

void InstrumentedThreadWorkerSession::UpdateActivity(uint64_t nowMicros) {
  const uint32_t bits = activity_.Update(nowMicros);
  bool changed = false;
  {
    const std::lock_guard<std::mutex> lock(monitor_->mutex);
    // Both conditions are tested under the lock that Reset holds while it changes the generation,
    // so a reset cannot slip in between test and store.
    if (monitor_->generation == generation_ && monitor_->activityBits != bits) {
      monitor_->activityBits = bits;
      changed = true;
    }
  }
  // Signalled outside the lock, which the GUI thread needs to read the bits.
  if (changed && thread_ != nullptr) thread_->SignalOwner();
  // Needed even when the bits are unchanged, since a new stamp can move the next check and
  // NextPulseTime must be asked again.
  MarkPulseTimeStale();
}

InstrumentedMessageIOGateway::InstrumentedMessageIOGateway(std::shared_ptr<TransferProgressTracker> progress)
    : MessageIOGateway(kEncodingPlain), progress_(std::move(progress)) {
  // Uses the member, since the parameter is empty after the move.
  SetAboutToFlattenCallback(NoteMessageTakenForSending, progress_.get());
  SetUnflattenedCallback(NoteMessageReceived, progress_.get());
}

void InstrumentedMessageIOGateway::DiscardQueuedOutput() {
  MessageIOGateway::DiscardQueuedOutput();
  // Messages already noted as taken for sending may have been dropped with the queue, so the
  // tracker is told once the base has discarded it.
  progress_->StreamsRestarted();
}

}  // namespace msgkit
