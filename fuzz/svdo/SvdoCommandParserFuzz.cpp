// SvdoCommandParserFuzz.cpp — svdo command lines (words split at NUL bytes) through the command parser.
#include "support/FuzzSetup.h"
#include "controlpoints/FrameAddressProtocolTranslator.h"
#include "svdo/SvdoCommandParser.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  msgkit_fuzz::StartFuzzProcess();
  static const msgkit::Zeb9AddressProtocolTranslator translator;
  msgkit::SetAddressProtocolTranslator(&translator);
  // The host stays a loopback address (optionally with an instance from the input), so
  // the fuzzer never waits on a name lookup.
  std::vector<std::string> words{"svdo", "127.0.0.1"};
  std::string word;
  for (size_t i = 0; i < size && words.size() < 24; ++i) {
    if (data[i] == 0) {
      words.push_back(word);
      word.clear();
    } else {
      word += char(data[i]);
    }
  }
  words.push_back(word);
  if (!words[2].empty() && words[2][0] == ':') {
    words[1] += words[2];
    words.erase(words.begin() + 2);
  }
  std::vector<const char*> argv;
  for (const std::string& w : words) argv.push_back(w.c_str());
  const msgkit::MessageRef command = msgkit::ParseSvdoCommand(int32_t(argv.size()), argv.data());
  if (command) {
    int16_t port = 0;
    msgkit::MessageRef payload;
    if (command->ReadInt16("port", port) != 0 || command->ReadMessage("payload", payload) != 0 || !payload) abort();
  }
  return 0;
}
