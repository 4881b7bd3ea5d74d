// OrvSpacePic.h — a background picture on a Panoscape map's plan.
#pragma once

#include "db/OrvDBObject.h"
#include "msgkit/util/ByteBuffer.h"
#include "msgkit/util/Rect.h"

#include <cstdint>

namespace msgkit {

/// A background image ("default/maps/<map id>/pics/<id>"): the image file's bytes in a
/// shared buffer (copies share it), the plan area it covers, a z position (display
/// priority) and a lock flag. Keeps no dates. Saving a picture without an image buffer
/// fails (-1); restore never fails (another kind's Message keeps the common fields as
/// they were). Two pictures are equal only when they share one buffer object.
/// Plain value, one thread at a time.
class OrvSpacePic : public OrvDBObject {
 public:
  OrvSpacePic() = default;
  OrvSpacePic(const OrvSpacePic&) = default;
  OrvSpacePic& operator=(const OrvSpacePic&) = default;

  /// The common fields, then "sp_rect", "sp_pic" (the buffer itself, shared), "sp_zpos"
  /// when not 1 and "sp_lock" when set.
  [[nodiscard]] int32_t SaveToMessage(Message& archive) const override;
  /// Shares the Message's "sp_pic" buffer; none when the field is missing or not raw.
  [[nodiscard]] int32_t SetFromMessage(const Message& archive) override;
  [[nodiscard]] uint32_t GetTypeCode() const override { return kOrvSpacePicTypeCode; }
  [[nodiscard]] bool KeepsDates() const override { return false; }
  /// Rectangle, z position and lock flag equal, and the very same image buffer.
  [[nodiscard]] bool IsEqualTo(const OrvDBObject& other) const override;
  [[nodiscard]] String ToString() const override;
  [[nodiscard]] const char* GetClassName() const override { return "OrvSpacePic"; }

  /// The area the image covers; (0, 0, 0, 0) by default.
  [[nodiscard]] const Rect& GetRect() const { return rect_; }
  void SetRect(const Rect& rect) { rect_ = rect; }
  /// The image file's bytes (PNG, JPEG, …); empty when there is none.
  [[nodiscard]] const ByteBufferRef& GetPicture() const { return picture_; }
  void SetPicture(const ByteBufferRef& picture) { picture_ = picture; }
  /// Display priority; the scene hides layers under images above 10, 20, 30, 40 and 50.
  [[nodiscard]] int32_t GetZPosition() const { return zPosition_; }
  void SetZPosition(int32_t z) { zPosition_ = z; }
  [[nodiscard]] bool IsImageLocked() const { return imageLocked_; }
  void SetImageLocked(bool locked) { imageLocked_ = locked; }

 private:
  Rect rect_{0.0f, 0.0f, 0.0f, 0.0f};
  ByteBufferRef picture_;
  int32_t zPosition_ = 1;
  bool imageLocked_ = false;
};

}  // namespace msgkit
