// IDragDropClipboard.cpp — the process-wide clipboard slot.
#include "util/IDragDropClipboard.h"

#include <atomic>

namespace msgkit {

namespace {
std::atomic<IDragDropClipboard*> installedClipboard{nullptr};
}  // namespace

int32_t IDragDropClipboard::PutDragBytesOnClipboard(const String& key, const uint8_t* payload, uint32_t numBytes,
                                                    const String& text) {
  const MessageRef message = ObtainArchiveMessage();
  if (!message || message->Unflatten(payload, numBytes) != 0) return -1;
  return PutDragDataOnClipboard(key, *message, text);
}

void SetDragDropClipboard(IDragDropClipboard* clipboard) { installedClipboard.store(clipboard, std::memory_order_release); }

IDragDropClipboard* GetDragDropClipboard() { return installedClipboard.load(std::memory_order_acquire); }

}  // namespace msgkit
