// OSCPatternMatchFuzz.cpp — outside address patterns: the matcher against plain recursion, its work bound, and lookups.
#include "support/FuzzSetup.h"
#include "msgkit/util/AllocationFailure.h"
#include "osc/OSCContainer.h"
#include "osc/OSCPatternMatch.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The pattern rules as plain recursion; exponential, so only run on short inputs.
bool Reference(const char* p, const char* t);

bool ReferenceSet(const char* p, const char* t) {
  const char* members = p + 1;
  const bool negated = *members == '!';
  if (negated) ++members;
  const char* close = *members != '\0' ? strchr(members, ']') : nullptr;
  if (close == nullptr) return false;
  bool covered = false;
  for (const char* m = members; m < close;) {
    if (m + 2 < close && m[1] == '-') {
      covered = covered || (int8_t(*t) >= int8_t(m[0]) && int8_t(*t) <= int8_t(m[2]));
      m += 3;
    } else {
      covered = covered || *m == *t;
      ++m;
    }
  }
  return covered != negated && Reference(close + 1, t + 1);
}

bool ReferenceList(const char* p, const char* t) {
  const char* close = strchr(p + 1, '}');
  if (close == nullptr) return false;
  for (const char* alternative = p + 1;;) {
    const char* stop = alternative;
    while (stop < close && *stop != ',') ++stop;
    const size_t length = size_t(stop - alternative);
    if (strncmp(t, alternative, length) == 0 && Reference(close + 1, t + length)) return true;
    if (stop == close) return false;
    alternative = stop + 1;
  }
}

bool Reference(const char* p, const char* t) {
  if (*p == '\0') return *t == '\0';
  if (*t == '\0') return *p == '*' && Reference(p + 1, t);
  switch (*p) {
    case '?': return Reference(p + 1, t + 1);
    case '*': return Reference(p + 1, t) || Reference(p, t + 1);
    case '[': return ReferenceSet(p, t);
    case '{': return ReferenceList(p, t);
    case '\\': return p[1] != '\0' && p[1] == *t && Reference(p + 2, t + 1);
    case ']':
    case '}': return false;
    default: return *p == *t && Reference(p + 1, t + 1);
  }
}

void Ignore(void*, int32_t, const uint8_t*, uint64_t, uint32_t, uint16_t) {}

const msgkit::OSCContainer& Root() {
  static msgkit::Ref<msgkit::OSCContainer> root;
  if (!root) {
    root = msgkit::Ref<msgkit::OSCContainer>(msgkit::NewObject<msgkit::OSCContainer>());
    for (const char* name : {"go", "get", "set", "setwf", "setblock", "setblockwf", "getblock", "subscribe",
                             "unsubscribe", "ping"}) {
      (void)root->AddMethod(name, "", &Ignore, nullptr);
    }
  }
  return *root;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  msgkit_fuzz::StartFuzzProcess();
  (void)Root();
  return 0;
}

// Input: the pattern up to the first zero byte, then the name.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  const size_t patternSize = strnlen(text, size);
  const std::string pattern(text, patternSize);
  std::string name;
  if (patternSize < size) name.assign(text + patternSize + 1, size - patternSize - 1);
  name = name.c_str();  // up to its first zero, as a method name is held
  if (name.size() > 4096) return 0;

  const msgkit::OSCCompiledPattern compiled(pattern.c_str());
  msgkit::OSCPatternFault fault;
  msgkit::ResetOSCPatternMatchSteps();
  const bool matched = compiled.Matches(name.c_str(), &fault);
  const uint64_t bound = 3 * (uint64_t(pattern.size()) + 1) * (uint64_t(name.size()) + 1);
  if (msgkit::GetOSCPatternMatchSteps() > bound) abort();
  if (pattern.size() <= 14 && name.size() <= 12 && matched != Reference(pattern.c_str(), name.c_str())) abort();
  if (fault.kind != msgkit::OSCPatternFault::kNone && fault.text == nullptr) abort();

  const std::string address = "/" + pattern;
  (void)msgkit::OSCLookupAddress(Root(), address.c_str(), &fault);
  return 0;
}
