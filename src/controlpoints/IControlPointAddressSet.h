// IControlPointAddressSet.h — the interface of every set of control-point addresses and its iterator.
#pragma once

#include "controlpoints/ControlPointAddress.h"
#include "msgkit/message/Message.h"
#include "msgkit/util/FlatCountable.h"
#include "msgkit/util/RefCount.h"
#include "msgkit/util/TypeCodes.h"

#include <cstdint>

namespace msgkit {

/// Type codes of the address-set kinds; an archive's what-code names its kind.
constexpr uint32_t kListAddressSetTypeCode = MakeTypeCode("csi1");
constexpr uint32_t kBlockAddressSetTypeCode = MakeTypeCode("csi2");
constexpr uint32_t kTableAddressSetTypeCode = MakeTypeCode("csi3");
constexpr uint32_t kMultiAddressSetTypeCode = MakeTypeCode("csi4");
constexpr uint32_t kIndexedBlockAddressSetTypeCode = MakeTypeCode("csi5");
constexpr uint32_t kSingleAddressSetTypeCode = MakeTypeCode("csi6");
constexpr uint32_t kFilterAddressSetTypeCode = MakeTypeCode("csi7");

/// The archive field that holds a flattened address set.
constexpr const char* kAddressSetArchiveField = "cpas";
/// The raw-data field of the address-list form in protocol Messages.
constexpr const char* kAddressListField = "a_n";

/// Sets larger than this are never iterated, printed or flattened address by address:
/// a block or indexed-block archive of a few bytes can describe far more addresses.
constexpr uint64_t kMaxIterableAddressSetSize = 1048576;

/// Walks one address set. Made by the set, held by `Ref`; valid while the set is not
/// changed. One thread at a time.
class IControlPointAddressSetIteratorImplementation : public RefCountable {
 public:
  ~IControlPointAddressSetIteratorImplementation() override = default;
  /// A new iterator at the same position, or null (out of memory, logged).
  [[nodiscard]] virtual Ref<IControlPointAddressSetIteratorImplementation> Clone() const = 0;
  /// The next address (valid until the set changes), or null at the end.
  [[nodiscard]] virtual const ControlPointAddress* GetNextAddress() = 0;
};

using AddressIteratorRef = Ref<IControlPointAddressSetIteratorImplementation>;

/// A set of control-point addresses of one of the kinds "csi1" to "csi7". Counted and
/// flattenable; taken from the factory's pools or constructed, held by `Ref`. Crosses
/// processes as an archive: a Message whose what-code is the kind, holding the
/// flattened set in the raw field "cpas". A set is used by one thread at a time and
/// must not change while one of its iterators is in use. Failures are -1 or null.
class IControlPointAddressSet : public FlatCountable {
 public:
  ~IControlPointAddressSet() override = default;

  /// Sets the what-code to TypeCode() and appends the flattened set to "cpas".
  [[nodiscard]] virtual int32_t SaveToMessage(Message& archive) const;
  /// -1 (set unchanged) when the what-code is another kind's. A missing "cpas"
  /// unflattens zero bytes; a byte-buffer item unflattens its bytes; anything else -1.
  [[nodiscard]] virtual int32_t SetFromMessage(const Message& archive);
  /// The number of addresses; 0 for a set too large to count in 32 bits.
  [[nodiscard]] virtual uint32_t GetSize() const = 0;
  /// Debug listing on standard output.
  virtual void PrintToStream() const;
  /// Makes the set empty (what empty means is the kind's).
  virtual void Clear() = 0;
  /// The kind's class name, "ListAddressSet", "BlockAddressSet" …
  [[nodiscard]] virtual const char* GetTypeName() const = 0;
  /// A new iterator before the first address, or null (out of memory, logged).
  [[nodiscard]] virtual AddressIteratorRef CreateIteratorImplementation() const = 0;
  /// The exact number of addresses in 64 bits (saturating): what iteration would walk.
  /// Kinds whose GetSize can overflow override it.
  [[nodiscard]] virtual uint64_t GetSize64() const { return GetSize(); }

  /// Fills `out` with a new iterator: 0. -1 (logged) for a set of more than 1,048,576
  /// addresses, or when no iterator can be made.
  [[nodiscard]] int32_t GetIterator(AddressIteratorRef& out) const;
  /// The first address an iterator yields, or the all-zero address. Kinds that can
  /// read it off directly override it.
  [[nodiscard]] virtual ControlPointAddress GetFirstAddress() const;

  // Flattenable: never fixed-size; takes "RAWT" and the kind's own code.
  [[nodiscard]] bool HasFixedSize() const override { return false; }

 protected:
  IControlPointAddressSet() = default;
  // A copy is a new object: it never inherits the original's pool.
  IControlPointAddressSet(const IControlPointAddressSet&) : FlatCountable() {}
  IControlPointAddressSet& operator=(const IControlPointAddressSet&) { return *this; }
};

using ControlPointAddressSetRef = Ref<IControlPointAddressSet>;

/// Byte count of the address-list form of `set`: 4 + per address 1 + n × w.
[[nodiscard]] uint32_t GetAddressSetFlattenedSize(const IControlPointAddressSet& set);
/// Writes the address-list form of `set` (uint32 count, then per address a header byte,
/// n in bits 0-3 and width w in bits 4-7, and its first n components plus 128 in w
/// bytes each); returns the bytes written. A set that cannot be iterated writes its
/// count alone.
uint32_t FlattenAddressSet(const IControlPointAddressSet& set, uint8_t* out);
/// Appends the addresses of an address-list form to `out`. Fewer than 4 bytes: nothing,
/// 0. -1 for a count that the bytes cannot hold (nothing appended), a header byte of
/// 0x30 or more, n above 8, or an address cut short (the announced count stays
/// appended, as far as read).
[[nodiscard]] int32_t UnflattenAddressList(Queue<ControlPointAddress>& out, const uint8_t* bytes,
                                           uint32_t numBytes);
/// The address-list form of one address: its size and its bytes (header and components).
[[nodiscard]] uint32_t GetAddressFlattenedSize(const ControlPointAddress& address);
uint32_t FlattenAddress(const ControlPointAddress& address, uint8_t* out);
/// FlattenAddress into room for the longest form (17 bytes) at `out`: the same bytes and
/// size, though the bytes past the form, up to the 17th, may be overwritten.
uint32_t FlattenAddressWithSlack(const ControlPointAddress& address, uint8_t* out);
/// Room FlattenAddressWithSlack may write: a header byte and eight two-byte components.
constexpr uint32_t kMaxAddressFormBytes = 1 + 2 * ControlPointAddress::kNumComponents;

/// Appends the address-list form of `set` as one raw item of "a_n".
[[nodiscard]] int32_t AddAddressListToMessage(const IControlPointAddressSet& set, Message& message);
/// Appends the addresses of every raw item of "a_n", in order; -1 at the first bad item.
[[nodiscard]] int32_t AppendAddressesFromMessage(Queue<ControlPointAddress>& out, const Message& message);

}  // namespace msgkit
