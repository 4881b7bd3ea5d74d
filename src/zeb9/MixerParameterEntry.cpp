// MixerParameterEntry.cpp — entry texts, copies and equality.
#include "zeb9/MixerParameterEntry.h"

#include "msgkit/util/AllocationFailure.h"

#include <cstring>
#include <utility>

namespace msgkit::engine {

// Copies entries with their own text and compares them; assignment and copy construction both run
// through CopyFrom, which hands the text to SetText.
MixerParameterEntry& MixerParameterEntry::operator=(const MixerParameterEntry& other) {
  if (this != &other) CopyFrom(other);
  return *this;
}

void MixerParameterEntry::CopyFrom(const MixerParameterEntry& other) {
  parameterClass = other.parameterClass;
  parameterNumber = other.parameterNumber;
  waitTime = other.waitTime;
  fadeTime = other.fadeTime;
  value = other.value;
  // Out of memory keeps the previous text: the caller sees it through GetText.
  (void)SetText(other.text_.get());
}

bool MixerParameterEntry::SetText(const char* text) {
  // The entry's own pointer needs no copy; two null pointers end here too.
  if (text == text_.get()) return true;
  if (text == nullptr) {
    text_.reset();
    return true;
  }
  const size_t length = strlen(text);
  // The copy is complete before the old text is released, so a failed allocation loses nothing and
  // `text` may point into the old text.
  std::unique_ptr<char[]> copy(NewArray<char>(length + 1));
  if (copy == nullptr) return false;
  memcpy(copy.get(), text, length + 1);
  text_ = std::move(copy);
  return true;
}

// The parameter class and number take no part, so entries for different parameters can be equal.
bool MixerParameterEntry::operator==(const MixerParameterEntry& other) const {
  if (waitTime != other.waitTime || fadeTime != other.fadeTime) return false;
  if (text_ != nullptr && other.text_ != nullptr) return strcmp(text_.get(), other.text_.get()) == 0;
  return text_ == nullptr && other.text_ == nullptr && value == other.value;
}

}  // namespace msgkit::engine
