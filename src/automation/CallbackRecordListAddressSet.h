// CallbackRecordListAddressSet.h — an address-set view over a queue of callback records.
#pragma once

#include "controlpoints/CallbackRecord.h"
#include "controlpoints/IControlPointAddressSet.h"
#include "msgkit/message/Message.h"
#include "msgkit/util/Queue.h"

#include <cstdint>

namespace msgkit {

/// The addresses of a queue of callback records, in queue order ("csi1"), without
/// copying them. A view: it holds a plain pointer to the queue and lives on the stack
/// of one call; whoever receives it must copy what it keeps. Flattens in the generic
/// address-list form, so it travels as a list set; it cannot be restored from bytes or
/// an archive (-1). Its iterators come from a pool; a null record ends the walk.
class CallbackRecordListAddressSet final : public IControlPointAddressSet {
 public:
  explicit CallbackRecordListAddressSet(const Queue<CallbackRecordRef>& records) : records_(&records) {}
  CallbackRecordListAddressSet(const CallbackRecordListAddressSet&) = delete;
  CallbackRecordListAddressSet& operator=(const CallbackRecordListAddressSet&) = delete;

  [[nodiscard]] const Queue<CallbackRecordRef>& GetRecords() const { return *records_; }

  [[nodiscard]] uint32_t GetSize() const override { return records_->GetNumItems(); }
  /// A view never changes the queue it reads.
  void Clear() override {}
  [[nodiscard]] const char* GetTypeName() const override { return "CallbackRecordListAddressSet"; }
  [[nodiscard]] AddressIteratorRef CreateIteratorImplementation() const override;
  [[nodiscard]] int32_t SetFromMessage(const Message&) override { return -1; }

  [[nodiscard]] uint32_t TypeCode() const override { return kListAddressSetTypeCode; }
  [[nodiscard]] uint32_t FlattenedSize() const override { return GetAddressSetFlattenedSize(*this); }
  void Flatten(uint8_t* buffer) const override { (void)FlattenAddressSet(*this, buffer); }
  [[nodiscard]] int32_t Unflatten(const uint8_t*, uint32_t) override { return -1; }

 private:
  const Queue<CallbackRecordRef>* records_;
};

}  // namespace msgkit
