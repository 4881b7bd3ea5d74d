// OrvLabelledItem.h — the label state that map items share: id, label and number texts.
#pragma once

#include <QString>

#include <cstdint>

class QGraphicsItem;
class QGraphicsSimpleTextItem;

namespace msgkit {

/// A map item's label child: plain text (names never read as markup), outlined by its pen;
/// kept as a device pixmap, so repaints of an unchanged map do not stroke the glyphs again.
[[nodiscard]] QGraphicsSimpleTextItem* NewMapLabel(QGraphicsItem* parent);

/// An item's id (its object id, or a bus index) with the number text made from it, and a
/// label text (usually the object's name). The item shows the label text, else the number.
class OrvLabelledItem {
 public:
  virtual ~OrvLabelledItem() = default;
  /// Shows the current texts in the item's label.
  virtual void UpdateLabel() = 0;

  /// Stores a changed id; with show number on and `updateText`, the number text becomes
  /// the id ("%li", plus 1 when `oneBased`), or empty for a negative id.
  void SetId(int32_t id, bool updateText, bool oneBased);
  [[nodiscard]] int32_t GetId() const { return id_; }
  void SetLabelVisible(bool visible);
  [[nodiscard]] bool IsLabelVisible() const { return labelVisible_; }
  /// Stored without redrawing.
  void SetLabelText(const QString& text) { labelText_ = text; }
  [[nodiscard]] const QString& GetLabelTextValue() const { return labelText_; }
  [[nodiscard]] bool HasLabelText() const { return !labelText_.isEmpty(); }
  [[nodiscard]] const QString& GetNumberText() const { return numberText_; }
  /// The label text when not empty, else the number text.
  [[nodiscard]] const QString& GetDisplayText() const { return labelText_.isEmpty() ? numberText_ : labelText_; }

 protected:
  explicit OrvLabelledItem(bool showNumber) : showNumber_(showNumber) {}

 private:
  int32_t id_ = -1;
  QString labelText_;
  QString numberText_;
  bool labelVisible_ = true;
  bool showNumber_ = false;
};

}  // namespace msgkit
