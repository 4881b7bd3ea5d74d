// CueUndoOperation.cpp — recording, estimating and archiving one undo step.
#include "cued/CueUndoOperation.h"

#include "msgkit/util/OutOfMemory.h"
#include "msgkit/util/TypeCodes.h"

namespace msgkit {

namespace {

constexpr uint32_t kUndoStepTypeCode = MakeTypeCode("Undo");
constexpr const char* kFieldOpCode = "opc";
constexpr const char* kFieldOpPath = "opp";
constexpr const char* kFieldOpPayload = "opm";
// One BOOL per op, true for "the node did not exist": without it an old payload that
// was an empty Message would come back as "did not exist" and undo would remove a node
// that only had no fields.
constexpr const char* kFieldOpAbsent = "opx";
constexpr const char* kFieldTitle = "uop_lab";

}  // namespace

CueUndoOperation::CueUndoOperation(uint32_t* byteTotal, int32_t token, const String& owner, const String& title)
    : token_(token), owner_(owner), title_(title), byteTotal_(byteTotal) {
  AddToEstimate(kFixedEstimateBytes + owner_.Length() + title_.Length());
}

CueUndoOperation::~CueUndoOperation() { Clear(); }

void CueUndoOperation::AddToEstimate(uint32_t bytes) {
  byteEstimate_ += bytes;
  if (byteTotal_ != nullptr) *byteTotal_ += bytes;
}

void CueUndoOperation::Clear() {
  ops_.RemoveAllItems();
  if (byteTotal_ != nullptr) *byteTotal_ -= byteEstimate_ <= *byteTotal_ ? byteEstimate_ : *byteTotal_;
  byteEstimate_ = 0;
}

int32_t CueUndoOperation::AddOp(int32_t opcode, const String& path, const MessageRef& payload) {
  CueUndoOp op;
  op.opcode = opcode;
  op.path = path;
  op.payload = payload;
  if (ops_.AppendItem(std::move(op)) != 0) return -1;  // logged by the queue
  if (payload) AddToEstimate(payload->FlattenedSize());
  return 0;
}

int32_t CueUndoOperation::SaveToMessage(Message& out) const {
  out.what = kUndoStepTypeCode;
  for (uint32_t i = 0; i < ops_.GetNumItems(); ++i) {
    const CueUndoOp& op = ops_[i];
    const MessageRef payload = op.payload ? op.payload : ObtainMessageFromPool(0);
    if (!payload || out.AppendInt32(kFieldOpCode, op.opcode) != 0 || out.AppendString(kFieldOpPath, op.path) != 0 ||
        out.AppendMessage(kFieldOpPayload, payload) != 0 || out.AppendBool(kFieldOpAbsent, !op.payload) != 0) {
      return -1;
    }
  }
  return out.AppendString(kFieldTitle, title_);
}

int32_t CueUndoOperation::SetFromMessage(const Message& in) {
  String title;
  if (in.what != kUndoStepTypeCode || in.ReadString(kFieldTitle, 0, title) != 0) return -1;
  Clear();
  title_ = title;
  AddToEstimate(kFixedEstimateBytes + owner_.Length() + title_.Length());
  const bool marked = in.HasField(kFieldOpAbsent, kBoolTypeCode);
  int32_t opcode = 0;
  String path;
  MessageRef payload;
  for (uint32_t i = 0; in.ReadInt32(kFieldOpCode, i, opcode) == 0 && in.ReadString(kFieldOpPath, i, path) == 0 &&
                       in.ReadMessage(kFieldOpPayload, i, payload) == 0;
       ++i) {
    bool absent = !payload || payload->GetNumFields() == 0;
    if (marked && in.ReadBool(kFieldOpAbsent, i, absent) != 0) absent = !payload;
    if (absent) payload.ReleaseItem();
    if (AddOp(opcode, path, payload) != 0) return -1;
  }
  return 0;
}

}  // namespace msgkit
