// OSCArguments.cpp — control-point values, addresses, Messages and address sets as OSC arguments, both ways.
#include "osc/OSCArguments.h"

#include "controlpoints/AddressSetFactory.h"
#include "controlpoints/BlockAddressSet.h"
#include "controlpoints/Config.h"
#include "controlpoints/ControlPointSetUtilities.h"
#include "controlpoints/IndexedBlockAddressSet.h"
#include "controlpoints/SingleAddressSet.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/OutOfMemory.h"
#include "osc/OSCStrings.h"

#include <bit>
#include <cstring>

namespace msgkit {

namespace {

// A cursor at or past `end` counts as no room. Without the comparison a negative distance would
// become a huge unsigned number and pass each size check built on this.
uint64_t Room(const uint8_t* cursor, const uint8_t* end) {
  return end > cursor ? uint64_t(end - cursor) : 0;
}

// Works in 64 bits because readers pass it a uint32 count taken from the packet. With count
// 4294967295, 4 + count rounds to 4294967300 and fails the room check; in 32 bits it would wrap to
// a small size and pass.
constexpr uint64_t PaddedTo4(uint64_t bytes) { return (bytes + 3) & ~uint64_t(3); }

// Adds `tag` after the bytes were written; on out of memory the bytes are taken back.
int32_t CommitTag(uint8_t*& cursor, uint8_t* written, String& typeTags, char tag) {
  // The argument's bytes already lie past the cursor here. While the cursor has not moved they
  // belong to nobody, so returning early is enough to undo them, and the next writer overwrites
  // them.
  if (typeTags.AppendChar(tag) != 0) return -1;
  cursor = written;
  return 0;
}

// Handles a `size` of 4 or 8 only; another size would move the cursor over bytes that were never
// written. For size 4 just the low 32 bits of `bits` are sent, so callers convert through uint32_t
// first.
int32_t AppendFixed(uint8_t*& cursor, const uint8_t* end, String& typeTags, char tag, uint64_t bits, uint32_t size) {
  if (Room(cursor, end) < size) return -1;
  if (size == 4) WriteOSCInt32(cursor, uint32_t(bits));
  if (size == 8) WriteOSCInt64(cursor, bits);
  return CommitTag(cursor, cursor + size, typeTags, tag);
}

}  // namespace

// Adds no type tag, so a caller that needs one moves a copy of the cursor and commits it
// afterwards, as the string case of AppendValueArgument does. A null text is written like an empty
// one, as four zero bytes.
int32_t AppendPaddedString(uint8_t*& cursor, const uint8_t* end, const char* text) {
  const char* value = text != nullptr ? text : "";
  const size_t length = strlen(value);
  // The + 1 reserves the terminating zero before rounding: "abc" takes 4 bytes, while "abcd" takes
  // 8, its text followed by four zeros. The fill below therefore writes at least one zero.
  const uint64_t size = PaddedTo4(uint64_t(length) + 1);
  if (Room(cursor, end) < size) return -1;
  memcpy(cursor, value, length);
  memset(cursor + length, 0, size_t(size - length));
  cursor += size;
  return 0;
}

// Unset and bool values live in the tag alone and leave the cursor where it is. The other types
// pass through a helper that checks the room, writes the bytes and commits the tag last, so a
// failure leaves both outputs as they were.
int32_t AppendValueArgument(uint8_t*& cursor, const uint8_t* end, String& typeTags, const ControlPointValue& value) {
  switch (value.GetType()) {
    case kValueTypeUnset:
      return typeTags.AppendChar('N');
    case kValueTypeBool:
      return typeTags.AppendChar(value.GetBool() ? 'T' : 'F');
    case kValueTypeFloat:
      return AppendFixed(cursor, end, typeTags, 'f', std::bit_cast<uint32_t>(value.GetFloat()), 4);
    case kValueTypeInt32:
      return AppendFixed(cursor, end, typeTags, 'i', uint32_t(value.GetInt32()), 4);
    case kValueTypeInt64:
      return AppendFixed(cursor, end, typeTags, 'h', uint64_t(value.GetInt64()), 8);
    case kValueTypePoint: {
      const Point& point = value.GetPoint();
      // X goes into the high half because the 64-bit write is big-endian and sends that half
      // first. ParseValueArgument relies on this order when it reads X at the cursor and Y four
      // bytes later.
      const uint64_t bits = (uint64_t(std::bit_cast<uint32_t>(point.X())) << 32) | std::bit_cast<uint32_t>(point.Y());
      return AppendFixed(cursor, end, typeTags, 'P', bits, 8);
    }
    case kValueTypeString: {
      // A copy of the cursor takes the advance, so the real one moves only once the tag has been
      // added.
      uint8_t* written = cursor;
      if (AppendPaddedString(written, end, value.GetString()) != 0) return -1;
      return CommitTag(cursor, written, typeTags, 's');
    }
    case kValueTypeMessage:
      return AppendMessageArgument(cursor, end, typeTags, value.GetMessage(), 'M');
    case kValueTypeConfig: {
      // Stays null for a null config, which AppendMessageArgument then writes as an empty Message
      // under the tag 'C'.
      MessageRef archive;
      if (const ConfigRef& config = value.GetConfig()) {
        bool failed = false;
        archive = config->GetFlattenArchive(&failed);
        if (failed) return -1;  // the save logged why
      }
      return AppendMessageArgument(cursor, end, typeTags, archive, 'C');
    }
    case kValueTypeAddress:
      return AppendAddressArgument(cursor, end, typeTags, value.GetAddress(), 'A');
    default:
      return -1;
  }
}

int32_t ParseValueArgument(const char* methodName, char tag, const uint8_t*& cursor, const uint8_t* end,
                           ControlPointValue& value) {
  // Kept for the log line at the end, since a failing case may already have moved the cursor.
  const uint8_t* const start = cursor;
  const uint64_t room = Room(cursor, end);
  bool ok = false;
  switch (tag) {
    case 'N':
      value.SetToDefault(kValueTypeUnset);
      ok = true;
      break;
    case 'T':
    case 'F':
      value.SetBool(tag == 'T');
      ok = true;
      break;
    case 'f':
    case 'i':
      // The room is tested before the read, so a short packet falls through with `ok` false and
      // leaves the cursor and `value` alone.
      if (room >= 4) {
        const uint32_t bits = ReadOSCInt32(cursor);
        if (tag == 'f') {
          value.SetFloat(std::bit_cast<float>(bits));
        } else {
          value.SetInt32(int32_t(bits));
        }
        cursor += 4;
        ok = true;
      }
      break;
    case 'h':
    case 't':  // a time tag's eight bytes, taken as an int64
      if (room >= 8) {
        value.SetInt64(int64_t(ReadOSCInt64(cursor)));
        cursor += 8;
        ok = true;
      }
      break;
    case 'P':
      if (room >= 8) {
        value.SetPoint(Point(std::bit_cast<float>(ReadOSCInt32(cursor)), std::bit_cast<float>(ReadOSCInt32(cursor + 4))));
        cursor += 8;
        ok = true;
      }
      break;
    case 's': {
      // This check must come first: the String below is built from a bare pointer and stops only
      // at a zero, which a non-null result shows to lie before `end`.
      const uint8_t* after = DataAfterAlignedString(cursor, end, nullptr);
      if (after != nullptr) {
        value.SetString(String(reinterpret_cast<const char*>(cursor)));
        cursor = after;
        ok = true;
      } else {
        // With the cursor at `end` there is no room left, so later numbers and blobs fail instead
        // of being read from the middle of this text.
        cursor = end;  // where the next argument starts is unknown now
      }
      break;
    }
    case 'M': {
      MessageRef message;
      if (ParseMessageArgument(cursor, end, message) == 0) {
        value.SetMessage(message);
        ok = true;
      }
      break;
    }
    case 'C': {
      MessageRef archive;
      // Success here moves the cursor past the blob. If the Config then cannot be made or
      // restored, the argument fails but the cursor already stands on the next one, and `value`
      // keeps what it held.
      if (ParseMessageArgument(cursor, end, archive) == 0) {
        ConfigRef config(NewObject<Config>());
        if (!config) {
          MSGKIT_WARN_OUT_OF_MEMORY;
        } else if (config->RestoreFromArchive(archive) != 0) {
          (void)WriteLogLine(kLogError, "%s:  Error parsing Config object from Message!\n", methodName);
        } else {
          value.SetConfig(config);
          ok = true;
        }
      }
      break;
    }
    case 'A': {
      ControlPointAddress address;
      if (ParseAddressArgument(cursor, end, address) == 0) {
        value.SetAddress(address);
        ok = true;
      }
      break;
    }
    default:
      break;
  }
  if (ok) return 0;
  (void)WriteLogLine(kLogError, "%s:  Control point value parse failed, type=[%c] vargs=%p (len=%i)\n", methodName,
                     tag, static_cast<const void*>(start), int32_t(room));
  return -1;
}

int32_t AppendAddressArgument(uint8_t*& cursor, const uint8_t* end, String& typeTags,
                              const ControlPointAddress& address, char tag) {
  // Trailing zero components are dropped, inner ones kept. Components 5, 0, 7 followed by zeros
  // give used = 3, count = 6 and size = 12: four count bytes, six component bytes and two of
  // padding. An address of zeros only becomes a bare count of 0.
  uint32_t used = ControlPointAddress::kNumComponents;
  while (used > 0 && address.GetComponent(used - 1) == 0) --used;
  const uint32_t count = 2 * used;
  const uint64_t size = PaddedTo4(4 + uint64_t(count));
  if (Room(cursor, end) < size) return -1;
  WriteOSCInt32(cursor, count);
  for (uint32_t i = 0; i < used; ++i) {
    const uint16_t component = uint16_t(address.GetComponent(i));
    cursor[4 + 2 * i] = uint8_t(component >> 8);
    cursor[5 + 2 * i] = uint8_t(component);
  }
  // Clears the padding, two bytes for an odd number of components and none for an even one, so no
  // old buffer contents are sent.
  memset(cursor + 4 + count, 0, size_t(size - 4 - count));
  return CommitTag(cursor, cursor + size, typeTags, tag);
}

// Checks the whole padded blob before touching `address`, so a failure changes neither output.
int32_t ParseAddressArgument(const uint8_t*& cursor, const uint8_t* end, ControlPointAddress& address) {
  const uint64_t room = Room(cursor, end);
  if (room < 4) return -1;
  const uint32_t count = ReadOSCInt32(cursor);
  if (PaddedTo4(4 + uint64_t(count)) > room) return -1;
  // Caps the components stored, not the bytes skipped: the cursor later advances by the full
  // count, so a longer blob loses its extra components but the next argument is still found. An
  // odd count drops its last byte; 5 gives two components and a blob of 12 bytes.
  const uint32_t components = count / 2 < ControlPointAddress::kNumComponents ? count / 2 : ControlPointAddress::kNumComponents;
  // Resets the address first, because a short blob names only the leading components and the
  // others must read as 0.
  address = ControlPointAddress();
  for (uint32_t i = 0; i < components; ++i) {
    address[i] = int16_t(uint16_t((cursor[4 + 2 * i] << 8) | cursor[5 + 2 * i]));
  }
  address.SetFlag(0);
  cursor += PaddedTo4(4 + uint64_t(count));
  return 0;
}

int32_t AppendMessageArgument(uint8_t*& cursor, const uint8_t* end, String& typeTags, const MessageRef& message,
                              char tag) {
  const Message& source = message ? *message : *SharedEmptyMessage();
  // The size is needed before flattening, both for the room check and for the count in front of
  // the blob.
  const uint32_t flatSize = source.FlattenedSize();
  const uint64_t size = PaddedTo4(4 + uint64_t(flatSize));
  if (Room(cursor, end) < size) return -1;
  WriteOSCInt32(cursor, flatSize);
  const uint32_t written = source.FlattenAndMeasure(cursor + 4);
  // The fill begins where flattening really ended, so it covers the padding and also any counted
  // bytes left unwritten. It needs `written` to be no more than size - 4, or the unsigned length
  // would wrap.
  memset(cursor + 4 + written, 0, size_t(size - 4 - written));
  return CommitTag(cursor, cursor + size, typeTags, tag);
}

int32_t ParseMessageArgument(const uint8_t*& cursor, const uint8_t* end, MessageRef& message) {
  const uint64_t room = Room(cursor, end);
  if (room < 4) return -1;
  const uint32_t flatSize = ReadOSCInt32(cursor);
  // Tested before a Message is taken from the pool, so a count larger than the packet costs no
  // allocation.
  if (PaddedTo4(4 + uint64_t(flatSize)) > room) return -1;
  // Unflattens into a separate Message and hands it over only on success; a blob that breaks off
  // halfway leaves the caller's `message` untouched.
  MessageRef fresh = GetMessageFromPool();
  if (!fresh || fresh->Unflatten(cursor + 4, flatSize) != 0) return -1;
  message = std::move(fresh);
  cursor += PaddedTo4(4 + uint64_t(flatSize));
  return 0;
}

// The accumulator may still be null, as it is for the first address of ParseAddressBlobs; the
// merge is given it either way.
int32_t AddSingleAddress(const ControlPointAddress& address, ControlPointAddressSetRef& accumulator) {
  Ref<SingleAddressSet> single(CreateEmptyAddressSet(kSingleAddressSetTypeCode));
  if (!single) return -1;
  single->SetAddress(address);
  return MergeAddressSets(accumulator, ControlPointAddressSetRef(single));
}

namespace {

// The run of 'b' blobs; null on any failure (not logged: the caller's result is simply
// empty).
ControlPointAddressSetRef ParseAddressBlobs(const uint8_t*& dataCursor, const char*& tagCursor, const uint8_t* end,
                                            bool blockMode) {
  ControlPointAddressSetRef result;
  ControlPointAddress corner;
  bool haveCorner = false;
  // The loop has no count of tags and stops at the first one that is not 'b', at the latest at the
  // string's zero. A tag is passed only after its blob was read, which keeps both cursors in step.
  while (*tagCursor == 'b') {
    ControlPointAddress address;
    if (ParseAddressArgument(dataCursor, end, address) != 0) return ControlPointAddressSetRef();
    ++tagCursor;
    if (!blockMode) {
      if (AddSingleAddress(address, result) != 0) return ControlPointAddressSetRef();
    } else if (!haveCorner) {
      corner = address;
      haveCorner = true;
    } else {
      // In block mode every second blob closes a pair. Blobs A, B, C give the block from A to B,
      // then C is left in `corner` and added as a single address after the loop.
      Ref<BlockAddressSet> block(CreateEmptyAddressSet(kBlockAddressSetTypeCode));
      if (!block) return ControlPointAddressSetRef();
      block->SetCorners(corner, address);
      haveCorner = false;
      if (MergeAddressSets(result, ControlPointAddressSetRef(block)) != 0) return ControlPointAddressSetRef();
    }
  }
  if (haveCorner && AddSingleAddress(corner, result) != 0) return ControlPointAddressSetRef();
  return result;
}

// One indexed block per ';'-separated piece of `text`, names first; null on failure.
ControlPointAddressSetRef ParseAddressTexts(const char* text) {
  ControlPointAddressSetRef result;
  const char* piece = text;
  while (true) {
    const char* stop = strchr(piece, ';');
    const size_t length = stop != nullptr ? size_t(stop - piece) : strlen(piece);
    // Empty pieces are skipped, so "a;;b" gives two blocks. Text with nothing but separators gives
    // a null result, which the caller reports like a failure.
    if (length > 0) {
      Ref<IndexedBlockAddressSet> read(CreateEmptyAddressSet(kIndexedBlockAddressSetTypeCode));
      Ref<IndexedBlockAddressSet> named(CreateEmptyAddressSet(kIndexedBlockAddressSetTypeCode));
      if (!read || !named) return ControlPointAddressSetRef();
      // Text that is no valid block reads as whatever the set's own rules make of it.
      if (read->SetFromString(String(piece, uint32_t(length)), true) != 0 || read->GetNamesFirst(*named) != 0 ||
          MergeAddressSets(result, ControlPointAddressSetRef(named)) != 0) {
        return ControlPointAddressSetRef();
      }
    }
    if (stop == nullptr) break;
    piece = stop + 1;
  }
  return result;
}

}  // namespace

// Validates the type-tag string, then hands the first tag to the blob or the text reader. The data
// cursor stays on the tags when they are malformed or `tagCursor` points outside them.
ControlPointAddressSetRef ParseAddressSetArguments(const char* methodName, const uint8_t*& dataCursor,
                                                   const char*& tagCursor, const uint8_t* end, bool blockMode) {
  const char* error = nullptr;
  ControlPointAddressSetRef result;
  const uint8_t* tagsStart = dataCursor;
  const uint8_t* afterTags = DataAfterAlignedString(dataCursor, end, &error);
  // Tags are read only inside the checked type-tag string, whose zero ends every run.
  const bool tagsInside = afterTags != nullptr && tagCursor != nullptr &&
                          reinterpret_cast<const uint8_t*>(tagCursor) >= tagsStart &&
                          reinterpret_cast<const uint8_t*>(tagCursor) < afterTags;
  if (tagsInside) {
    dataCursor = afterTags;
    if (*tagCursor == 'b') {
      result = ParseAddressBlobs(dataCursor, tagCursor, end, blockMode);
      return result;  // a failed blob run is not logged
    }
    if (*tagCursor == 's') {
      // The tag counts as read even if its text turns out to be malformed; the data cursor moves
      // only when the text is well formed.
      ++tagCursor;
      const uint8_t* afterText = DataAfterAlignedString(dataCursor, end, &error);
      if (afterText != nullptr) {
        result = ParseAddressTexts(reinterpret_cast<const char*>(dataCursor));
        dataCursor = afterText;
      }
    }
  }
  // Also reached for a tag that is neither 'b' nor 's' and for text that gave no set. `error` may
  // then still be null, hence the fallback wording.
  if (!result) {
    (void)WriteLogLine(kLogError, "%s:  Couldn't parse address set from OSC packet! (%s)\n", methodName,
                       error != nullptr ? error : "Unknown Error");
  }
  return result;
}

}  // namespace msgkit
