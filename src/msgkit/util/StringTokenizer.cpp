// StringTokenizer.cpp — the tokenizer's private copy and its scans.
#include "msgkit/util/StringTokenizer.h"

#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/OutOfMemory.h"

#include <cstring>

namespace msgkit {

StringTokenizer::StringTokenizer(const char* text, const char* separators) {
  if (text == nullptr) text = "";
  if (separators == nullptr) separators = "";
  const size_t textLength = strlen(text);
  const size_t separatorsLength = strlen(separators);
  // One block: the separators and their zero, then the text and its zero.
  char* block = NewArray<char>(separatorsLength + textLength + 2);
  if (block == nullptr) {
    LogOutOfMemory("..\\..\\msgkit\\util/StringTokenizer", 38);
    return;
  }
  memcpy(block, separators, separatorsLength + 1);
  memcpy(block + separatorsLength + 1, text, textLength + 1);
  separators_ = block;
  next_ = block + separatorsLength + 1;
}

StringTokenizer::~StringTokenizer() {
  if (ownsCopy_) delete[] separators_;
}

bool StringTokenizer::IsSeparator(char c) const {
  // strchr would also find the terminating zero, which is never a separator.
  return c != '\0' && strchr(separators_, c) != nullptr;
}

void StringTokenizer::SkipSeparators() {
  while (IsSeparator(*next_)) ++next_;
}

const char* StringTokenizer::GetNextToken() {
  if (separators_ == nullptr) return nullptr;
  SkipSeparators();
  if (*next_ == '\0') return nullptr;
  char* token = next_;
  while (*next_ != '\0' && !IsSeparator(*next_)) ++next_;
  if (*next_ != '\0') *next_++ = '\0';
  return token;
}

const char* StringTokenizer::Remainder() {
  if (separators_ == nullptr) return nullptr;
  SkipSeparators();
  return *next_ == '\0' ? nullptr : next_;
}

}  // namespace msgkit
