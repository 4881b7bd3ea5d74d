// QMessageTransceiverThreadPool.h — hands out transceiver threads to handlers, a bounded number of handlers each.
#pragma once

#include "msgkit/qtsupport/IMessageTransceiverMaster.h"
#include "msgkit/util/Hashtable.h"

#include <cstdint>

namespace msgkit {

class QMessageTransceiverThread;

/// Owns a set of running `QMessageTransceiverThread`s and gives each new handler the
/// last thread of its table, which has room whenever any thread has: a thread that fills
/// up moves to the front, one that gets room moves to the end. A new thread starts only
/// when no thread has room. Threads run until the pool is destroyed. Owner thread only;
/// `PickThread` gives null (logged) when a thread cannot be made or started.
class QMessageTransceiverThreadPool : public IMessageTransceiverMaster {
 public:
  explicit QMessageTransceiverThreadPool(uint32_t maxHandlersPerThread);
  QMessageTransceiverThreadPool(const QMessageTransceiverThreadPool&) = delete;
  QMessageTransceiverThreadPool& operator=(const QMessageTransceiverThreadPool&) = delete;
  /// Stops and deletes every thread; their handlers are left detached.
  ~QMessageTransceiverThreadPool() override;

  [[nodiscard]] QMessageTransceiverThread* PickThread() override;
  [[nodiscard]] int32_t AttachHandler(QMessageTransceiverThread* thread, QMessageTransceiverHandler* handler,
                                      const AbstractReflectSessionRef& session) override;
  void DetachHandler(QMessageTransceiverThread* thread, QMessageTransceiverHandler* handler,
                     bool emitEndBatch) override;

  [[nodiscard]] uint32_t GetMaxHandlersPerThread() const { return maxHandlersPerThread_; }
  /// The threads, full ones first.
  [[nodiscard]] const Hashtable<QMessageTransceiverThread*, bool>& GetThreads() const { return threads_; }

 protected:
  /// A new, unstarted thread; null (logged) when memory runs out. Subclasses make their
  /// own kind and name.
  [[nodiscard]] virtual QMessageTransceiverThread* CreateThread();

 private:
  uint32_t maxHandlersPerThread_;
  Hashtable<QMessageTransceiverThread*, bool> threads_;
};

}  // namespace msgkit
