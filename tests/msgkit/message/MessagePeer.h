// MessagePeer.h — test helpers: a Python 3 peer that writes flattened messages, and byte views.
#pragma once

#include "msgkit/message/Message.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <string>
#include <vector>

namespace msgkit {

using Bytes = std::vector<uint8_t>;

/// The message's flattened form, checked against its reported size.
inline Bytes FlattenedBytes(const Message& message) {
  Bytes bytes(message.FlattenedSize());
  message.Flatten(bytes.data());
  return bytes;
}

/// The "kid" sub-messages of `top` in order, each followed by its first "leaf" when it has
/// one: which message objects a refilled tree is made of.
inline std::vector<const Message*> KidsAndLeaves(const Message& top) {
  std::vector<const Message*> seen;
  MessageRef kid;
  for (uint32_t i = 0; top.ReadMessage("kid", i, kid) == 0; ++i) {
    seen.push_back(kid.GetItem());
    MessageRef leaf;
    if (kid->ReadMessage("leaf", 0, leaf) == 0) seen.push_back(leaf.GetItem());
  }
  return seen;
}

/// Python helpers the peer scripts build on: little-endian words, four-character codes,
/// field records, messages and the data blocks of the variable-size types.
inline const char* kPythonPrelude = R"PY(
import struct, sys
def u32(v): return struct.pack('<I', v)
def code(s): return u32(int.from_bytes(s.encode(), 'big'))
def rec(name, tc, data):
    n = name.encode() + b'\0'
    return u32(len(n)) + n + code(tc) + u32(len(data)) + data
def msg(what, recs):
    w = int.from_bytes(what.encode(), 'big') if isinstance(what, str) else what
    return u32(0x504D3030) + u32(w) + u32(len(recs)) + b''.join(recs)
def cstr(vals): return u32(len(vals)) + b''.join(u32(len(v) + 1) + v + b'\0' for v in vals)
def raw(vals): return u32(len(vals)) + b''.join(u32(len(v)) + v for v in vals)
def msgg(vals): return b''.join(u32(len(v)) + v for v in vals)
)PY";

/// Runs `script` (after the prelude) with Python 3; the script ends by writing bytes as
/// hex with `sys.stdout.write(x.hex())`. Fails the test when Python fails.
inline Bytes PythonBytes(const std::string& script) {
  const std::string path = ::testing::TempDir() + "msgkit_peer_" + std::to_string(getpid()) + ".py";
  FILE* file = fopen(path.c_str(), "w");
  EXPECT_NE(file, nullptr);
  if (file == nullptr) return {};
  fputs(kPythonPrelude, file);
  fputs(script.c_str(), file);
  fclose(file);
  const std::string command = std::string(SONAVO_PYTHON3) + " " + path;
  FILE* pipe = popen(command.c_str(), "r");
  EXPECT_NE(pipe, nullptr);
  if (pipe == nullptr) return {};
  std::string hex;
  char chunk[4096];
  size_t got;
  while ((got = fread(chunk, 1, sizeof(chunk), pipe)) > 0) hex.append(chunk, got);
  EXPECT_EQ(pclose(pipe), 0) << "python peer failed";
  remove(path.c_str());
  auto nibble = [](char c) { return uint8_t(c <= '9' ? c - '0' : c - 'a' + 10); };
  Bytes bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(uint8_t(nibble(hex[i]) << 4 | nibble(hex[i + 1])));
  }
  return bytes;
}

}  // namespace msgkit
