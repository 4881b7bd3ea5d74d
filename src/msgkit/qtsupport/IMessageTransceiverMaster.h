// IMessageTransceiverMaster.h — what hands transceiver threads to handlers: a single thread or a pool.
#pragma once

#include "msgkit/reflector/AbstractReflectSession.h"

#include <cstdint>

namespace msgkit {

class QMessageTransceiverHandler;
class QMessageTransceiverThread;

/// Picks the thread a new handler's session runs on and keeps the handler registered
/// there. A handler remembers the master it was attached through and detaches through
/// it. Owner (GUI) thread only.
class IMessageTransceiverMaster {
 public:
  virtual ~IMessageTransceiverMaster() = default;

  /// The thread the next handler should use; null when none can be had.
  [[nodiscard]] virtual QMessageTransceiverThread* PickThread() = 0;
  /// Registers `handler` on `thread` for `session`. 0, or -1 (the handler stays detached).
  [[nodiscard]] virtual int32_t AttachHandler(QMessageTransceiverThread* thread, QMessageTransceiverHandler* handler,
                                              const AbstractReflectSessionRef& session) = 0;
  /// Unregisters `handler` from `thread`, ending its Message batch first when asked.
  virtual void DetachHandler(QMessageTransceiverThread* thread, QMessageTransceiverHandler* handler,
                             bool emitEndBatch) = 0;
};

}  // namespace msgkit
