// QMessageTransceiverThreadPool.cpp — hands out transceiver threads to handlers, a bounded number of handlers each.
#include "msgkit/qtsupport/QMessageTransceiverThreadPool.h"

#include "msgkit/qtsupport/QMessageTransceiverHandler.h"
#include "msgkit/qtsupport/QMessageTransceiverThread.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/OutOfMemory.h"

namespace msgkit {

QMessageTransceiverThreadPool::QMessageTransceiverThreadPool(uint32_t maxHandlersPerThread)
    : maxHandlersPerThread_(maxHandlersPerThread) {}

QMessageTransceiverThreadPool::~QMessageTransceiverThreadPool() {
  for (auto it = threads_.MakeIterator(); it.HasMoreEntries();) {
    QMessageTransceiverThread* const* thread = it.NextKey();
    if (thread == nullptr) break;
    (*thread)->StopThread(true);
    delete *thread;  // leaves its handlers detached
  }
  threads_.Clear();
}

QMessageTransceiverThread* QMessageTransceiverThreadPool::CreateThread() {
  QMessageTransceiverThread* thread = NewObject<QMessageTransceiverThread>();
  if (thread == nullptr) MSGKIT_WARN_OUT_OF_MEMORY;
  return thread;
}

QMessageTransceiverThread* QMessageTransceiverThreadPool::PickThread() {
  // The last thread has room whenever any thread has (full ones sit at the front).
  QMessageTransceiverThread* const* last = threads_.GetLastKey();
  if (last != nullptr && (*last)->CountHandlers() < maxHandlersPerThread_) return *last;

  QMessageTransceiverThread* thread = CreateThread();
  if (thread == nullptr) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return nullptr;
  }
  if (thread->StartThread() != 0 || threads_.PutValue(thread, true) != 0) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    thread->StopThread(true);
    delete thread;
    return nullptr;
  }
  return thread;
}

int32_t QMessageTransceiverThreadPool::AttachHandler(QMessageTransceiverThread* thread,
                                                     QMessageTransceiverHandler* handler,
                                                     const AbstractReflectSessionRef& session) {
  if (thread == nullptr || thread->AttachHandler(thread, handler, session) != 0) return -1;
  handler->master_ = this;
  if (thread->CountHandlers() >= maxHandlersPerThread_) (void)threads_.MoveToFront(thread);  // -1: not ours
  return 0;
}

void QMessageTransceiverThreadPool::DetachHandler(QMessageTransceiverThread* thread,
                                                  QMessageTransceiverHandler* handler, bool emitEndBatch) {
  if (thread == nullptr) return;
  thread->DetachHandler(thread, handler, emitEndBatch);
  if (thread->CountHandlers() < maxHandlersPerThread_) (void)threads_.MoveToBack(thread);  // -1: not ours
}

}  // namespace msgkit
