// IControlPointAddressSet.cpp — archives, iteration limit, debug listing and the address-list form.
#include "controlpoints/IControlPointAddressSet.h"

#include "msgkit/util/ByteBuffer.h"
#include "msgkit/util/ByteOrder.h"
#include "msgkit/util/Log.h"

#include <cstdio>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace msgkit {

namespace {

#if defined(__SSE2__)
// The components plus 128, in 16 bits each (wrapping, as the byte form stores them).
__m128i BiasedComponents(const ControlPointAddress& address) {
  const __m128i components = _mm_loadu_si128(reinterpret_cast<const __m128i*>(address.GetComponents()));
  return _mm_add_epi16(components, _mm_set1_epi16(128));
}
#endif

// In one pass: n, the used length, and w, 1 when all eight components fit a byte after
// adding 128, else 2.
void Measure(const ControlPointAddress& address, uint32_t& n, uint32_t& w) {
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i components = _mm_loadu_si128(reinterpret_cast<const __m128i*>(address.GetComponents()));
  // Two mask bits per component: the highest set bit of a non-zero one gives n.
  const uint32_t used = ~uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi16(components, zero))) & 0xFFFFu;
  n = used == 0 ? 0 : (31u - uint32_t(__builtin_clz(used))) / 2 + 1;
  // A component fits a byte when its biased form has no high byte.
  const __m128i high = _mm_and_si128(BiasedComponents(address), _mm_set1_epi16(int16_t(0xFF00)));
  w = _mm_movemask_epi8(_mm_cmpeq_epi16(high, zero)) == 0xFFFF ? 1 : 2;
#else
  uint32_t used = 0;
  bool wide = false;
  for (uint32_t i = 0; i < ControlPointAddress::kNumComponents; ++i) {
    const int32_t c = address[i];
    if (c != 0) used = i + 1;
    wide |= uint32_t(c + 128) > 255u;
  }
  n = used;
  w = wide ? 2 : 1;
#endif
}

// The raw bytes of item `index` of a field, when it is a byte buffer.
const ByteBuffer* RawItem(const Message& message, const String& field, uint32_t index) {
  FlatCountableRef item;
  if (message.ReadFlatReference(field, index, item) != 0) return nullptr;
  return dynamic_cast<const ByteBuffer*>(item.GetItem());  // the Message keeps it alive
}

}  // namespace

int32_t IControlPointAddressSet::SaveToMessage(Message& archive) const {
  archive.what = TypeCode();
  static const String field(kAddressSetArchiveField);  // made once: sets are archived often
  // A raw buffer of the flattened set, one a recycled archive kept where it can.
  return archive.AddFlattenedCopy(field, *this, kRawTypeCode, false);
}

int32_t IControlPointAddressSet::SetFromMessage(const Message& archive) {
  if (archive.what != TypeCode()) return -1;
  static const String field(kAddressSetArchiveField);  // made once: every request restores sets
  if (!archive.HasField(field)) return Unflatten(nullptr, 0);
  const ByteBuffer* bytes = RawItem(archive, field, 0);
  if (bytes == nullptr) return -1;
  return Unflatten(bytes->GetBuffer(), bytes->GetNumBytes()) == 0 ? 0 : -1;
}

void IControlPointAddressSet::PrintToStream() const {
  const uint32_t size = GetSize();
  std::printf("%s %p:  contains %lu addresses.", GetTypeName(), static_cast<const void*>(this),
              static_cast<unsigned long>(size));
  if (size == 0) {
    std::printf("\n");
    return;
  }
  std::printf(" Addresses are:\n");
  AddressIteratorRef iterator;
  if (GetIterator(iterator) != 0) {
    std::printf("Error, couldn't get iterator!\n");
    return;
  }
  for (const ControlPointAddress* a = iterator->GetNextAddress(); a != nullptr; a = iterator->GetNextAddress()) {
    a->PrintToStream(false);
  }
}

int32_t IControlPointAddressSet::GetIterator(AddressIteratorRef& out) const {
  const uint64_t size = GetSize64();
  if (size > kMaxIterableAddressSetSize) {
    (void)WriteLogLine(kLogError,
                       "%s::GetIterator:  AddressSet size (%lu) is too large to iterate over, "
                       "GetIterator() failing to avoid denial of service!\n",
                       GetTypeName(), static_cast<unsigned long>(size));
    return -1;
  }
  out = CreateIteratorImplementation();
  return out ? 0 : -1;
}

ControlPointAddress IControlPointAddressSet::GetFirstAddress() const {
  AddressIteratorRef iterator;
  if (GetIterator(iterator) != 0) return ControlPointAddress();
  const ControlPointAddress* first = iterator->GetNextAddress();
  return first != nullptr ? *first : ControlPointAddress();
}

uint32_t GetAddressFlattenedSize(const ControlPointAddress& address) {
  uint32_t n = 0, w = 0;
  Measure(address, n, w);
  return 1 + n * w;
}

uint32_t FlattenAddressWithSlack(const ControlPointAddress& address, uint8_t* out) {
#if defined(__SSE2__)
  uint32_t n = 0, w = 0;
  Measure(address, n, w);
  out[0] = uint8_t(n | (w << 4));
  const __m128i biased = BiasedComponents(address);
  if (w == 1) {
    // Every biased component is 0-255 here, so packing keeps it exactly.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 1), _mm_packus_epi16(biased, biased));
  } else {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 1), biased);  // little-endian host
  }
  return 1 + n * w;
#else
  return FlattenAddress(address, out);
#endif
}

uint32_t FlattenAddress(const ControlPointAddress& address, uint8_t* out) {
  uint32_t n = 0, w = 0;
  Measure(address, n, w);
  out[0] = uint8_t(n | (w << 4));
  uint8_t* p = out + 1;
  for (uint32_t i = 0; i < n; ++i) {
    const uint16_t stored = uint16_t(int32_t(address[i]) + 128);  // wraps in 16 bits
    if (w == 1) {
      *p++ = uint8_t(stored);
    } else {
      WriteLittle16(p, stored);
      p += 2;
    }
  }
  return uint32_t(p - out);
}

uint32_t GetAddressSetFlattenedSize(const IControlPointAddressSet& set) {
  AddressIteratorRef iterator;
  if (set.GetIterator(iterator) != 0) return 4;
  uint64_t size = 4;
  for (const ControlPointAddress* a = iterator->GetNextAddress(); a != nullptr; a = iterator->GetNextAddress()) {
    size += GetAddressFlattenedSize(*a);
  }
  // At most 1,048,576 addresses of 17 bytes: far below 4 GB.
  return uint32_t(size);
}

uint32_t FlattenAddressSet(const IControlPointAddressSet& set, uint8_t* out) {
  AddressIteratorRef iterator;
  if (set.GetIterator(iterator) != 0) {
    WriteLittle32(out, set.GetSize());
    return 4;
  }
  uint8_t* p = out + 4;
  uint32_t count = 0;
  for (const ControlPointAddress* a = iterator->GetNextAddress(); a != nullptr; a = iterator->GetNextAddress()) {
    p += FlattenAddress(*a, p);
    ++count;
  }
  // The count of what was written, so the form always decodes whole.
  WriteLittle32(out, count);
  return uint32_t(p - out);
}

int32_t UnflattenAddressList(Queue<ControlPointAddress>& out, const uint8_t* bytes, uint32_t numBytes) {
  if (numBytes < 4) return 0;
  const uint32_t count = ReadLittle32(bytes);
  const uint8_t* p = bytes + 4;
  uint32_t left = numBytes - 4;
  // Every address takes at least its header byte: a larger count is a lie, refused
  // before anything is reserved for it.
  if (count > left) return -1;
  const uint32_t first = out.GetNumItems();
  if (uint64_t(first) + count > UINT32_MAX || out.EnsureCapacity(first + count, true) != 0) return -1;
  for (uint32_t k = 0; k < count; ++k) {
    if (left == 0) return -1;
    const uint8_t header = *p++;
    --left;
    if (header >= 0x30) return -1;
    const uint32_t n = header & 0x0F;
    const uint32_t w = header >> 4;
    if (n > ControlPointAddress::kNumComponents || n * w > left) return -1;
    ControlPointAddress& address = out[first + k];
#if defined(__SSE2__)
    // All eight components at once where the bytes allow the wide load: lanes past `n`
    // come out 0, as the loops below leave them.
    if (w != 0 && left >= 16) {
      const __m128i lanes = _mm_cmpgt_epi16(_mm_set1_epi16(int16_t(n)), _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7));
      __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      if (w == 1) raw = _mm_unpacklo_epi8(raw, _mm_setzero_si128());
      const __m128i components = _mm_and_si128(_mm_sub_epi16(raw, _mm_set1_epi16(128)), lanes);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(&address[0]), components);
      address.SetFlag(0);
      p += n * w;
      left -= n * w;
      continue;
    }
#endif
    address = ControlPointAddress();
    if (w == 1) {
      for (uint32_t i = 0; i < n; ++i) address[i] = int16_t(int32_t(p[i]) - 128);
    } else if (w == 2) {
      for (uint32_t i = 0; i < n; ++i) address[i] = int16_t(uint16_t(ReadLittle16(p + 2 * i) - 128));
    }
    p += n * w;
    left -= n * w;
  }
  return 0;
}

int32_t AddAddressListToMessage(const IControlPointAddressSet& set, Message& message) {
  AddressIteratorRef iterator;
  if (set.GetIterator(iterator) != 0) return -1;
  // Sized exactly rather than by the worst case of 17 bytes per address: the bound
  // would trust GetSize to match what the iteration yields.
  ByteBufferRef buffer = ObtainByteBufferFromPool(GetAddressSetFlattenedSize(set));
  if (!buffer) return -1;
  (void)FlattenAddressSet(set, buffer->GetBuffer());
  return message.AppendFlatReference(kAddressListField, FlatCountableRef(buffer));
}

int32_t AppendAddressesFromMessage(Queue<ControlPointAddress>& out, const Message& message) {
  const uint32_t items = message.CountFieldItems(kAddressListField);
  for (uint32_t k = 0; k < items; ++k) {
    const ByteBuffer* bytes = RawItem(message, kAddressListField, k);
    if (bytes == nullptr) return -1;
    if (UnflattenAddressList(out, bytes->GetBuffer(), bytes->GetNumBytes()) != 0) return -1;
  }
  return 0;
}

}  // namespace msgkit
