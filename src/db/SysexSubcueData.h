// SysexSubcueData.h — the content of an externals subcue: its list of system-exclusive entries.
#pragma once

#include "db/SysexEntry.h"
#include "msgkit/message/Message.h"
#include "msgkit/util/Queue.h"
#include "msgkit/util/RefCount.h"
#include "msgkit/util/String.h"

#include <cstdint>

namespace msgkit {

/// The "scd" node of an externals subcue ('dbou'): an ordered list of entries, owned
/// through their references. Reference-counted, not a database object; one thread at a
/// time. SaveToMessage fails (-1) when an entry cannot be archived or appended;
/// SetFromMessage never fails (an entry that cannot be allocated is left out, logged).
class SysexSubcueData : public RefCountable {
 public:
  SysexSubcueData() = default;
  SysexSubcueData(const SysexSubcueData&) = delete;
  SysexSubcueData& operator=(const SysexSubcueData&) = delete;

  /// Sets the what-code to 'dbou', then appends each entry's archive to "ssd_ext".
  [[nodiscard]] int32_t SaveToMessage(Message& archive) const;
  /// Replaces the entries by those of "ssd_ext", whatever the what-code. Always 0.
  [[nodiscard]] int32_t SetFromMessage(const Message& archive);
  /// Each entry's debug line at `indent`, followed by a newline.
  [[nodiscard]] String ToString(int32_t indent = 0) const;
  /// Writes ToString(0) to standard output.
  void PrintToStream() const;
  /// The command of the first entry that has one; "Externals" when none has.
  [[nodiscard]] String GetDescription() const;

  [[nodiscard]] const Queue<SysexEntryRef>& GetEntries() const { return entries_; }
  [[nodiscard]] Queue<SysexEntryRef>& GetEntries() { return entries_; }

 private:
  Queue<SysexEntryRef> entries_;
};

using SysexSubcueDataRef = Ref<SysexSubcueData>;

}  // namespace msgkit
