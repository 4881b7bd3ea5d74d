// DBObjectRestoreFuzz.cpp — outside archive bytes through every database object kind's restore.
#include "db/OrvAccessPolicyData.h"
#include "db/OrvAccessPolicyHeader.h"
#include "db/OrvChannelSet.h"
#include "db/OrvChatEntry.h"
#include "db/OrvCue.h"
#include "db/OrvCueEntry.h"
#include "db/OrvCueList.h"
#include "db/OrvDBObject.h"
#include "db/OrvKeyMapping.h"
#include "db/OrvLogEntry.h"
#include "db/OrvPanoscape.h"
#include "db/OrvParameterSet.h"
#include "db/OrvSpaceLink.h"
#include "db/OrvSpaceNode.h"
#include "db/OrvSpacePic.h"
#include "db/OrvSubcueEntry.h"
#include "db/OrvSubcueHeader.h"
#include "db/OrvSubcueTypeData.h"
#include "db/OrvSubcueTypeHeader.h"
#include "db/OrvSupportFileHeader.h"
#include "db/OrvTrajectory.h"
#include "db/OrvTrajectoryNode.h"
#include "db/OrvTriset.h"
#include "db/PolicyPassword.h"
#include "msgkit/message/Message.h"
#include "support/FuzzSetup.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// Refusing the archive is a fine outcome for a kind. Once it accepts, the check turns strict: its
// own archive must unflatten, be accepted again and give identical bytes. Kind needs a default
// constructor, SetFromMessage and ToString, and must suit ArchivedBytes.
template <class Kind>
void CheckKind(const msgkit::Message& archive) {
  Kind first;
  if (first.SetFromMessage(archive) != 0) return;
  (void)first.ToString();
  // What a restore accepted archives to a fixed point: restoring that archive and
  // archiving again gives the same bytes.
  const std::vector<uint8_t> once = msgkit_fuzz::ArchivedBytes(first);
  // With no bytes there is nothing to read back, so the kind is left at that and not counted as a
  // failure.
  if (once.empty()) return;
  msgkit::Message reread;
  if (reread.Unflatten(once.data(), uint32_t(once.size())) != 0) abort();
  // A fresh object, so nothing left in the first one can hide a field that the archive fails to
  // carry.
  Kind second;
  if (second.SetFromMessage(reread) != 0) abort();
  // Comparing bytes and not objects lets one template serve every kind, whether or not it defines
  // equality.
  if (msgkit_fuzz::ArchivedBytes(second) != once) abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  msgkit_fuzz::StartFuzzProcess();
  msgkit::SetPolicyPasswordIterations(1);  // clear passwords get hashed on every input
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The limit is 1,048,576 bytes, which also keeps the cast to uint32_t below from cutting the
  // size short.
  if (size > (1u << 20)) return 0;
  msgkit::Message archive;
  if (archive.Unflatten(data, uint32_t(size)) != 0) return 0;
  // Each kind sees the Message as sent and as if it carried its own what-code.
  for (int32_t pass = 0; pass < 2; ++pass) {
    // CheckKind takes the archive as const, so the order of these calls does not matter and no
    // kind alters what the next one sees. A new kind is covered only once it has a line here.
    CheckKind<msgkit::OrvStub>(archive);
    CheckKind<msgkit::OrvCue>(archive);
    CheckKind<msgkit::OrvCueEntry>(archive);
    CheckKind<msgkit::OrvCueList>(archive);
    CheckKind<msgkit::OrvSubcueHeader>(archive);
    CheckKind<msgkit::OrvSubcueEntry>(archive);
    CheckKind<msgkit::OrvSubcueTypeHeader>(archive);
    CheckKind<msgkit::OrvSubcueTypeData>(archive);
    CheckKind<msgkit::OrvSupportFileHeader>(archive);
    CheckKind<msgkit::OrvAccessPolicyHeader>(archive);
    CheckKind<msgkit::OrvAccessPolicyData>(archive);
    CheckKind<msgkit::OrvChannelSet>(archive);
    CheckKind<msgkit::OrvParameterSet>(archive);
    CheckKind<msgkit::OrvKeyMapping>(archive);
    CheckKind<msgkit::OrvLogEntry>(archive);
    CheckKind<msgkit::OrvChatEntry>(archive);
    CheckKind<msgkit::OrvPanoscape>(archive);
    CheckKind<msgkit::OrvSpaceNode>(archive);
    CheckKind<msgkit::OrvSpaceLink>(archive);
    CheckKind<msgkit::OrvSpacePic>(archive);
    CheckKind<msgkit::OrvTrajectory>(archive);
    CheckKind<msgkit::OrvTrajectoryNode>(archive);
    CheckKind<msgkit::OrvTriset>(archive);
    // Only the what-code changes, the fields stay: pass 0 runs with the code that was sent, pass 1
    // with 0. A kind that refused the archive for a foreign what-code can thus still get to its
    // field parsing.
    archive.what = 0;
  }
  return 0;
}
