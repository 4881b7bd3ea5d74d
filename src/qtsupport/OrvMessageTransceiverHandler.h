// OrvMessageTransceiverHandler.h — a window's server connection: activity bits and transfer progress on top of a transceiver handler.
#pragma once

// moc cannot parse the C++20 headers these pull in, and needs none of them.
#ifndef Q_MOC_RUN
#include "msgkit/iogateway/MessageIOGateway.h"
#include "msgkit/qtsupport/QMessageTransceiverHandler.h"
#include "msgkit/reflector/ThreadWorkerSession.h"
#include "qtsupport/NetworkActivityTracker.h"
#include "qtsupport/TransferProgressTracker.h"
#endif

#include <QObject>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace msgkit {

class OrvMessageTransceiverThread;

/// What a handler shares with the sessions it has started: the progress tables, and the
/// activity bits of its current session. A session outlives its handler's interest in it
/// (it ends on the I/O thread after a reset or the handler's destruction), so both hold
/// it; a session whose generation is no longer current writes no bits.
struct ConnectionMonitor {
  TransferProgressTable progress;
  std::mutex mutex;  // guards the two below
  uint32_t generation = 0;
  uint32_t activityBits = 0;
};

/// One connection of a window (mixer, cue or host daemon) served by an I/O thread of the
/// application's pool. Adds to its base the connection's activity bits (see
/// NetworkActivityTracker), announced by `UpdateNetworkActivityIndicators()` whenever
/// they change, and the progress of operations bracketed by ping markers. Owned by its
/// window; GUI thread only.
class OrvMessageTransceiverHandler : public QMessageTransceiverHandler {
  Q_OBJECT

 public:
  explicit OrvMessageTransceiverHandler(QObject* parent = nullptr);

  /// An `InstrumentedThreadWorkerSession` reporting to this handler; null when memory
  /// runs out (logged).
  [[nodiscard]] AbstractReflectSessionRef CreateSession(QMessageTransceiverThread& thread) override;
  /// The base reset, then no activity: a disconnected connection shows none.
  void Reset(bool emitEndBatch) override;
  using QMessageTransceiverHandler::Reset;

  /// The fraction (0.0 to 1.0) of operation `operation` received (`received`) or sent;
  /// 0 when not (or no longer) known.
  [[nodiscard]] float GetTransferProgress(int32_t operation, bool received) const;
  /// The activity bits last announced (kActivity... of NetworkActivityTracker.h).
  [[nodiscard]] uint32_t GetActivityBits() const { return reportedBits_; }
  /// Announces the current activity bits when they differ from the announced ones (the
  /// I/O thread's drain calls it).
  void RefreshActivityIndicators();

 Q_SIGNALS:
  void UpdateNetworkActivityIndicators();

 private:
  std::shared_ptr<ConnectionMonitor> monitor_;
  uint32_t reportedBits_ = 0;
};

/// The session of one connection inside its I/O thread: stamps the traffic times at
/// connecting, reading and writing, re-checks the activity bits at their next threshold
/// (its pulse), and wakes the GUI thread only when they change. Its gateway and socket
/// feed the transfer progress. Loop thread only.
class InstrumentedThreadWorkerSession : public ThreadWorkerSession {
 public:
  /// `thread` (may be null: no wake-ups) is the thread that runs this session.
  InstrumentedThreadWorkerSession(std::shared_ptr<ConnectionMonitor> monitor, OrvMessageTransceiverThread* thread);

  [[nodiscard]] AbstractMessageIOGateway* CreateDefaultGateway() override;
  [[nodiscard]] DataIO* CreateDefaultDataIO(int32_t socket) override;
  void OnAsyncConnectCompleted() override;
  [[nodiscard]] int32_t ReadFromGateway(AbstractGatewayMessageReceiver& receiver, uint32_t maxBytes) override;
  [[nodiscard]] int32_t WriteToGateway(uint32_t maxBytes) override;
  uint64_t NextPulseTime(uint64_t nowMicros, uint64_t previousResultMicros) override;
  void OnPulse(uint64_t nowMicros, uint64_t scheduledMicros) override;
  [[nodiscard]] const char* TypeName() const override { return "InstrumentedThreadWorker"; }

 private:
  void UpdateActivity(uint64_t nowMicros);

  std::shared_ptr<ConnectionMonitor> monitor_;
  std::shared_ptr<TransferProgressTracker> progress_;
  OrvMessageTransceiverThread* thread_;
  uint32_t generation_;
  NetworkActivityTracker activity_;
};

/// The connection's gateway (plain "Enc0" output): tells the progress tracker which
/// message each outgoing frame holds and when an incoming one is complete. Owned by its
/// session; loop thread only.
class InstrumentedMessageIOGateway : public MessageIOGateway {
 public:
  explicit InstrumentedMessageIOGateway(std::shared_ptr<TransferProgressTracker> progress);
  void DiscardQueuedOutput() override;

 private:
  std::shared_ptr<TransferProgressTracker> progress_;
};

}  // namespace msgkit
