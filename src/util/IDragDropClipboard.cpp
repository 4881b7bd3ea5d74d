// IDragDropClipboard.cpp — the process-wide clipboard slot.
#include "util/IDragDropClipboard.h"

#include <atomic>

namespace msgkit {

namespace {
std::atomic<IDragDropClipboard*> installedClipboard{nullptr};
}  // namespace

void SetDragDropClipboard(IDragDropClipboard* clipboard) { installedClipboard.store(clipboard, std::memory_order_release); }

IDragDropClipboard* GetDragDropClipboard() { return installedClipboard.load(std::memory_order_acquire); }

}  // namespace msgkit
