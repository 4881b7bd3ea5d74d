// TransferProgressFuzz.cpp — a peer's raw byte stream and operation markers through the transfer-progress tracker.
#include "support/FuzzSetup.h"
#include "msgkit/message/Message.h"
#include "msgkit/reflector/StorageReflectConstants.h"
#include "msgkit/util/ObjectPool.h"
#include "qtsupport/TransferProgressTracker.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  msgkit_fuzz::StartFuzzProcess();
  return 0;
}

// Each step: a control byte (low 5 bits: chunk length; bit 5: then deliver a message; bit
// 6: it is a ping; bit 7: it begins, else ends, the operation named by the next byte),
// then that many stream bytes, fed to both directions.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  {
    auto table = std::make_shared<msgkit::TransferProgressTable>();
    msgkit::TransferProgressTracker tracker(table);
    size_t at = 0;
    while (at < size) {
      const uint8_t control = data[at++];
      const size_t n = std::min<size_t>(control & 0x1F, size - at);
      tracker.BytesRead(data + at, uint32_t(n));
      tracker.BytesWritten(data + at, uint32_t(n));
      at += n;
      if ((control & 0x20) == 0 || at >= size) continue;
      const int32_t op = data[at++] % 40;
      msgkit::Message msg((control & 0x40) != 0 ? msgkit::kCommandPing : 0x61626364);
      (void)msg.AppendInt32((control & 0x80) != 0 ? msgkit::kProgressBeginField : msgkit::kProgressEndField, op);
      tracker.MessageReceived(msg);
      tracker.MessageTakenForSending(msg);
    }
    for (int32_t op = 0; op < 40; ++op) {
      for (bool received : {false, true}) {
        const float f = table->Get(op, received);
        if (!(f >= 0.0f && f <= 1.0f)) abort();
      }
    }
  }
  msgkit::FlushAllObjectPools();
  return 0;
}
