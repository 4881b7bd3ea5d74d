// OrvSpacePic.cpp — archive, restore, equality and debug text of Panoscape map pictures.
#include "db/OrvSpacePic.h"

#include "db/OrvDBObjectInternal.h"

namespace msgkit {

namespace {

constexpr const char* kRectField = "sp_rect";
constexpr const char* kPictureField = "sp_pic";
constexpr const char* kZPositionField = "sp_zpos";
constexpr const char* kLockField = "sp_lock";

}  // namespace

int32_t OrvSpacePic::SaveToMessage(Message& archive) const {
  if (OrvDBObject::SaveToMessage(archive) != 0) return -1;
  if (archive.AppendRect(kRectField, rect_) != 0) return -1;
  // A picture object without an image cannot be stored: the reference append refuses it.
  if (archive.AppendFlatReference(kPictureField, FlatCountableRef(picture_)) != 0) return -1;
  if (zPosition_ != 1 && archive.AppendInt32(kZPositionField, zPosition_) != 0) return -1;
  if (imageLocked_ && archive.AppendBool(kLockField, true) != 0) return -1;
  return 0;
}

int32_t OrvSpacePic::SetFromMessage(const Message& archive) {
  // Another kind's what-code only keeps the common fields as they were; the picture
  // fields are read all the same and the restore succeeds.
  (void)OrvDBObject::SetFromMessage(archive);
  Rect rect(0.0f, 0.0f, 0.0f, 0.0f);
  int32_t zPosition = 1;
  bool locked = false;
  (void)archive.ReadRect(kRectField, 0, rect);  // missing or mistyped: the default
  (void)archive.ReadInt32(kZPositionField, zPosition);
  (void)archive.ReadBool(kLockField, locked);
  ByteBufferRef picture;
  FlatCountableRef stored;
  if (archive.HasField(kPictureField, kRawTypeCode) && archive.ReadFlatReference(kPictureField, 0, stored) == 0) {
    picture = ByteBufferRef(stored);  // empty unless the value is a byte buffer
  }
  rect_ = rect;
  zPosition_ = zPosition;
  imageLocked_ = locked;
  picture_ = picture;
  return 0;
}

bool OrvSpacePic::IsEqualTo(const OrvDBObject& other) const {
  const OrvSpacePic* pic = dynamic_cast<const OrvSpacePic*>(&other);
  return pic != nullptr && CommonFieldsEqual(other) && rect_ == pic->rect_ && zPosition_ == pic->zPosition_ &&
         imageLocked_ == pic->imageLocked_ && picture_ == pic->picture_;
}

String OrvSpacePic::ToString() const {
  using namespace dbinternal;
  String text = OrvDBObject::ToString();
  (void)text.AppendString(FillPlaceholders(
      "rect=[%1,%2,%3,%4] zpos=[%5] locked=[%6]",
      {FloatText(rect_.Left()), FloatText(rect_.Top()), FloatText(rect_.Right() - rect_.Left()),
       FloatText(rect_.Bottom() - rect_.Top()), SignedText(zPosition_), SignedText(imageLocked_ ? 1 : 0)}));
  return text;
}

}  // namespace msgkit
