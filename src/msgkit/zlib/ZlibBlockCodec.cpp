// ZlibBlockCodec.cpp — zlib compressor/decompressor pair that makes and expands "zlib"/"zlic" blocks.
#include "msgkit/zlib/ZlibBlockCodec.h"

#include "msgkit/util/ByteOrder.h"
#include "msgkit/util/Log.h"

#include <cstring>

namespace msgkit {

namespace {

// deflateBound covers a Z_FINISH pass; a sync flush adds an empty stored block
// (at most 3 bits, alignment and 4 bytes) on top of it.
constexpr uint64_t kSyncFlushSlackBytes = 16;
// Expanded output starts at this size (or the claimed size when smaller) and doubles as
// data actually inflates.
constexpr uint32_t kFirstExpandChunkBytes = 64 * 1024;

int32_t ClampLevel(int32_t level) { return level < 0 ? 0 : (level > 9 ? 9 : level); }

}  // namespace

ZlibBlockCodec::ZlibBlockCodec(int32_t level) : level_(ClampLevel(level)) {
  memset(&inflater_, 0, sizeof(inflater_));
  memset(&deflater_, 0, sizeof(deflater_));
  inflateReady_ = (inflateInit(&inflater_) == Z_OK);
  deflateReady_ = (deflateInit2(&deflater_, level_, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) == Z_OK);
}

ZlibBlockCodec::~ZlibBlockCodec() { ReleaseStreams(); }

void ZlibBlockCodec::ReleaseStreams() {
  if (inflateReady_) {
    (void)inflateEnd(&inflater_);  // only frees memory
    inflateReady_ = false;
  }
  if (deflateReady_) {
    (void)deflateEnd(&deflater_);  // Z_DATA_ERROR only says output was pending
    deflateReady_ = false;
  }
}

ByteBufferRef ZlibBlockCodec::CompressBlock(const ByteBuffer& source, bool independent) {
  return CompressBlock(source.GetBuffer(), source.GetNumBytes(), independent);
}

ByteBufferRef ZlibBlockCodec::CompressBlock(const uint8_t* bytes, uint32_t numBytes, bool independent) {
  if (bytes == nullptr || numBytes == 0 || !deflateReady_) return ByteBufferRef();
  if (numBytes > static_cast<uint32_t>(INT32_MAX)) {
    WriteLogLine(kLogError, "ZlibBlockCodec: %u bytes exceed the largest block of %i bytes\n", numBytes, INT32_MAX);
    return ByteBufferRef();
  }
  // After a failed block the peer never saw, only a fresh stream keeps both sides in step.
  const bool startsStream = independent || deflateNeedsRestart_;
  if (startsStream) {
    if (deflateReset(&deflater_) != Z_OK) {
      WriteLogLine(kLogError, "ZlibBlockCodec: deflateReset failed; compression disabled\n");
      (void)deflateEnd(&deflater_);
      deflateReady_ = false;
      return ByteBufferRef();
    }
    deflateNeedsRestart_ = false;
  }

  const uint64_t capacity = kBlockHeaderBytes + uint64_t{deflateBound(&deflater_, numBytes)} + kSyncFlushSlackBytes;
  if (capacity > UINT32_MAX) {
    WriteLogLine(kLogError, "ZlibBlockCodec: output bound %llu for %u bytes is too large\n",
                 static_cast<unsigned long long>(capacity), numBytes);
    return ByteBufferRef();
  }
  ByteBufferRef out = ObtainByteBufferFromPool(static_cast<uint32_t>(capacity));
  if (!out) return ByteBufferRef();  // logged by the pool

  uint8_t* outBytes = out->GetBuffer();
  deflater_.next_in = const_cast<Bytef*>(bytes);
  deflater_.avail_in = numBytes;
  deflater_.next_out = outBytes + kBlockHeaderBytes;
  deflater_.avail_out = static_cast<uInt>(capacity - kBlockHeaderBytes);
  const int rc = deflate(&deflater_, Z_SYNC_FLUSH);
  // A full output buffer means deflate may hold more: the block would be cut short.
  if (rc != Z_OK || deflater_.avail_in != 0 || deflater_.avail_out == 0) {
    WriteLogLine(kLogError, "ZlibBlockCodec: deflate of %u bytes failed (zlib %i, %u bytes unread, %u room left)\n",
                 numBytes, rc, deflater_.avail_in, deflater_.avail_out);
    deflateNeedsRestart_ = true;
    return ByteBufferRef();
  }
  const uint32_t blockBytes = static_cast<uint32_t>(capacity) - deflater_.avail_out;
  if (out->Resize(blockBytes, true) != 0) {  // shrinking only moves the count: cannot fail
    deflateNeedsRestart_ = true;
    return ByteBufferRef();
  }
  (void)out->FreeExtraBytes();  // a larger block than needed is only wasted memory
  WriteLittle32(out->GetBuffer(), startsStream ? kIndependentBlockMagic : kContinuingBlockMagic);
  WriteLittle32(out->GetBuffer() + 4, numBytes);
  return out;
}

int32_t ZlibBlockCodec::ExpandedSize(const ByteBuffer& block, bool* outIndependent) {
  return ExpandedSize(block.GetBuffer(), block.GetNumBytes(), outIndependent);
}

int32_t ZlibBlockCodec::ExpandedSize(const uint8_t* bytes, uint32_t numBytes, bool* outIndependent) {
  if (bytes == nullptr || numBytes < kBlockHeaderBytes) return -1;
  const uint32_t magic = ReadLittle32(bytes);
  if (magic != kContinuingBlockMagic && magic != kIndependentBlockMagic) return -1;
  if (outIndependent != nullptr) *outIndependent = (magic == kIndependentBlockMagic);
  return static_cast<int32_t>(ReadLittle32(bytes + 4));
}

ByteBufferRef ZlibBlockCodec::ExpandBlock(const ByteBuffer& block) {
  return ExpandBlock(block.GetBuffer(), block.GetNumBytes());
}

ByteBufferRef ZlibBlockCodec::ExpandBlock(const uint8_t* bytes, uint32_t numBytes) {
  bool independent = false;
  const int32_t expanded = ExpandedSize(bytes, numBytes, &independent);
  if (expanded < 0) {
    WriteLogLine(kLogError, "ZlibBlockCodec: refusing a malformed block of %u bytes\n", numBytes);
    return ByteBufferRef();
  }
  const uint32_t wanted = static_cast<uint32_t>(expanded);
  if (wanted > maxExpandedBytes_) {
    WriteLogLine(kLogError, "ZlibBlockCodec: block claims %u expanded bytes, limit is %u\n", wanted,
                 maxExpandedBytes_);
    return ByteBufferRef();
  }
  if (!inflateReady_) return ByteBufferRef();
  if (independent && inflateReset(&inflater_) != Z_OK) {
    WriteLogLine(kLogError, "ZlibBlockCodec: inflateReset failed; expansion disabled\n");
    (void)inflateEnd(&inflater_);
    inflateReady_ = false;
    return ByteBufferRef();
  }

  // One byte of room past the claim tells a block that expands to more than it says.
  const uint32_t limit = wanted + 1;
  uint32_t capacity = limit < kFirstExpandChunkBytes ? limit : kFirstExpandChunkBytes;
  ByteBufferRef out = ObtainByteBufferFromPool(capacity);
  if (!out) return ByteBufferRef();  // logged by the pool

  inflater_.next_in = const_cast<Bytef*>(bytes + kBlockHeaderBytes);
  inflater_.avail_in = numBytes - kBlockHeaderBytes;
  uint32_t produced = 0;
  int rc = Z_OK;
  for (;;) {
    if (produced == capacity) {
      if (capacity == limit) break;  // more output than claimed
      const uint64_t doubled = uint64_t{capacity} * 2;
      const uint32_t next = doubled < limit ? static_cast<uint32_t>(doubled) : limit;
      if (out->Resize(next, true) != 0) return ByteBufferRef();  // logged by the buffer
      capacity = next;
    }
    inflater_.next_out = out->GetBuffer() + produced;
    inflater_.avail_out = capacity - produced;
    rc = inflate(&inflater_, Z_SYNC_FLUSH);
    produced = capacity - inflater_.avail_out;
    if (rc == Z_STREAM_END) break;
    if (rc == Z_BUF_ERROR && inflater_.avail_out == 0) continue;  // needs more room
    if (rc != Z_OK && rc != Z_BUF_ERROR) break;
    if (inflater_.avail_in == 0 && inflater_.avail_out > 0) break;  // everything is out
    if (rc == Z_BUF_ERROR) break;  // no progress with input and room left: corrupt
  }
  const bool complete = (rc == Z_STREAM_END) || ((rc == Z_OK || rc == Z_BUF_ERROR) && inflater_.avail_in == 0);
  if (!complete || produced != wanted) {
    WriteLogLine(kLogError, "ZlibBlockCodec: block of %u bytes claims %u expanded bytes but gave %u%s (zlib %i)\n",
                 numBytes, wanted, produced, produced == limit ? " or more" : "", rc);
    return ByteBufferRef();
  }
  if (out->Resize(wanted, true) != 0) return ByteBufferRef();  // shrinking only moves the count
  return out;
}

}  // namespace msgkit
