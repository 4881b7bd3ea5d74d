// LabelAddressTemplateTable.cpp — channel label templates, derived from the index-dimension table.
#include "controlpoints/LabelAddressTemplateTable.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/IndexDimensionTable.h"
#include "msgkit/system/ProcessMutex.h"

#include <atomic>

namespace msgkit {

namespace {

using namespace component;

// A dimension that counts channels with a user label: one channel-kind component alone.
bool IsLabelledChannelDimension(const ControlPointAddress& dimension) {
  const int16_t kind = dimension[0];
  if (kind != kInput && kind != kOutput && kind != kAux && kind != kVGroup && kind != kBus) return false;
  // Any further component means the dimension counts something inside the channel rather than the
  // channel itself, so it gets no label.
  for (uint32_t i = 1; i < ControlPointAddress::kNumComponents; ++i) {
    if (dimension[i] != 0) return false;
  }
  return true;
}

int32_t FillLabelTemplates(LabelAddressTemplateTable& table) {
  const IndexDimensionTable& dimensions = GetIndexDimensionTable();
  // Failing here keeps the table from being marked as built, so a later call can try again.
  if (dimensions.IsEmpty()) return -1;  // its build failed and was logged
  for (const auto* entry = dimensions.GetFirstEntry(); entry != nullptr; entry = entry->GetNextEntry()) {
    const Queue<ControlPointAddress>& counted = entry->GetValue();
    bool labelled = false;
    // Decided before GetOrPut, which would otherwise leave an entry for a pattern without labelled
    // channels.
    for (uint32_t k = 0; k < counted.GetNumItems(); ++k) labelled = labelled || IsLabelledChannelDimension(counted[k]);
    if (!labelled) continue;
    Queue<ControlPointAddress>* templates = table.GetOrPut(entry->GetKey());
    if (templates == nullptr || templates->EnsureCapacity(counted.GetNumItems()) != 0) return -1;
    for (uint32_t k = 0; k < counted.GetNumItems(); ++k) {
      const ControlPointAddress& dimension = counted[k];
      // Unlabelled indices still take a slot, so template k belongs to the pattern's index
      // component k.
      if (templates->AppendItem(IsLabelledChannelDimension(dimension) ? dimension : NoLabelTemplate()) != 0) {
        return -1;
      }
    }
  }
  return 0;
}

}  // namespace

ControlPointAddress NoLabelTemplate() {
  ControlPointAddress none;
  for (uint32_t i = 0; i < ControlPointAddress::kNumComponents; ++i) none[i] = -1;
  return none;
}

const LabelAddressTemplateTable& GetLabelAddressTemplateTable() {
  static LabelAddressTemplateTable table;
  static std::atomic<bool> built{false};
  static ProcessMutex mutex;
  // The acquire load pairs with the release store below: a thread that sees true also sees the
  // filled table and needs no lock.
  if (built.load(std::memory_order_acquire)) return table;
  if (mutex.Acquire() != 0) return table;  // not built: reads as empty
  // Another thread may have finished the build while this one waited for the mutex. Relaxed order
  // is enough, as the mutex already orders the two.
  if (!built.load(std::memory_order_relaxed)) {
    if (FillLabelTemplates(table) == 0) {
      built.store(true, std::memory_order_release);
    } else {
      // Without this, a retry would append its templates behind those left by the failed build.
      table.Clear();  // the next caller tries again
    }
  }
  (void)mutex.Release();  // held by this thread
  return table;
}

}  // namespace msgkit
