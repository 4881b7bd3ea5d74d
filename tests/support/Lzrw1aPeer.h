// Lzrw1aPeer.h — an LZRW1-A compressor and decompressor in Python 3, as a test peer.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace msgkit_test {

// Written apart from the library's code, from the block layout alone: 4-byte header
// (flag 1 = stored), 16-item groups behind little-endian control words, copy items of
// 3..18 bytes at distances up to 4095, hash 40543 over three bytes, runs of one item
// once fewer than 288 input bytes are left, literals in the last 17 bytes.
inline const char* const kLzrwPeerScript = R"PY(
import sys
def compress(src, room):
    n = len(src)
    out = bytearray(4)
    limit = min(n, room)
    table = [None] * 4096
    ctrl_at = len(out); out += b"\0\0"
    ctrl = 0; items = 0; p = 0
    while True:
        if len(out) > limit:
            return bytes([1, 0, 0, 0]) + bytes(src) if room >= n + 4 else None
        if p == n: break
        for _ in range(1 if n - p < 288 else 16):
            if n - p >= 18:
                h = ((40543 * ((src[p] << 8) ^ (src[p + 1] << 4) ^ src[p + 2])) >> 4) & 0xFFF
                c = table[h]; table[h] = p
                ln = 0
                if c is not None and 0 < p - c <= 4095:
                    while ln < 18 and src[c + ln] == src[p + ln]: ln += 1
                if ln >= 3:
                    d = p - c
                    out += bytes([((d >> 4) & 0xF0) | (ln - 3), d & 0xFF])
                    ctrl |= 1 << items; items += 1; p += ln
                    continue
            out.append(src[p]); p += 1; items += 1
        if items == 16:
            out[ctrl_at:ctrl_at + 2] = bytes([ctrl & 0xFF, ctrl >> 8])
            ctrl_at = len(out); out += b"\0\0"; ctrl = 0; items = 0
    ctrl |= (0xFFFF << items) & 0xFFFF
    out[ctrl_at:ctrl_at + 2] = bytes([ctrl & 0xFF, ctrl >> 8])
    if items == 0: del out[-2:]
    return bytes(out)
def decompress(b):
    if b[0] == 1: return bytes(b[4:])
    out = bytearray(); pos = 4; bits = 0; ctrl = 0
    while pos < len(b):
        if bits == 0:
            ctrl = b[pos] | (b[pos + 1] << 8); pos += 2; bits = 16
        if ctrl & 1:
            ln = (b[pos] & 15) + 3; d = ((b[pos] & 0xF0) << 4) | b[pos + 1]; pos += 2
            for _ in range(ln): out.append(out[-d])
        else:
            out.append(b[pos]); pos += 1
        ctrl >>= 1; bits -= 1
    return bytes(out)
data = open(sys.argv[2], "rb").read()
if sys.argv[1] == "compress":
    r = compress(data, int(sys.argv[3]))
    print("-1" if r is None else r.hex())
else:
    print(decompress(data).hex())
)PY";

/// Runs the peer ("compress" with an output room, or "decompress") on `input`. Returns
/// false when the peer could not run; `*refused` is set for a compressor's -1.
inline bool RunLzrwPeer(const std::string& mode, const std::vector<uint8_t>& input, uint32_t room,
                        std::vector<uint8_t>* output, bool* refused = nullptr) {
  char folder[] = "/tmp/lzrwpeer-XXXXXX";
  if (mkdtemp(folder) == nullptr) return false;
  const std::string script = std::string(folder) + "/peer.py";
  const std::string data = std::string(folder) + "/input.bin";
  bool ok = false;
  FILE* f = fopen(script.c_str(), "w");
  FILE* g = fopen(data.c_str(), "wb");
  if (f != nullptr && g != nullptr) {
    ok = fputs(kLzrwPeerScript, f) >= 0 &&
         (input.empty() || fwrite(input.data(), 1, input.size(), g) == input.size());
  }
  if (f != nullptr) fclose(f);
  if (g != nullptr) fclose(g);
  std::string hex;
  if (ok) {
    const std::string command = std::string(SONAVO_PYTHON3) + " " + script + " " + mode + " " +
                                data + " " + std::to_string(room);
    FILE* pipe = popen(command.c_str(), "r");
    ok = pipe != nullptr;
    if (pipe != nullptr) {
      char chunk[4096];
      size_t n;
      while ((n = fread(chunk, 1, sizeof(chunk), pipe)) > 0) hex.append(chunk, n);
      ok = pclose(pipe) == 0;
    }
  }
  unlink(script.c_str());
  unlink(data.c_str());
  rmdir(folder);
  if (!ok) return false;
  while (!hex.empty() && (hex.back() == '\n' || hex.back() == '\r')) hex.pop_back();
  if (refused != nullptr) *refused = hex == "-1";
  output->clear();
  if (hex == "-1") return true;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    output->push_back(uint8_t(strtoul(hex.substr(i, 2).c_str(), nullptr, 16)));
  }
  return true;
}

}  // namespace msgkit_test
