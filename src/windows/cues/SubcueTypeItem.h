// SubcueTypeItem.h — the check box of one subcue type in the capture window, carrying the type's data.
#pragma once

#include "db/OrvSubcueTypeData.h"

#include <QCheckBox>

#include <cstdint>

namespace msgkit {

/// One subcue type: its name as the check box text (the caller doubles "&"), its type
/// data (control-point sets and index selections), its sort key and header flags.
/// Owned by its category's container; GUI thread only.
class SubcueTypeItem : public QCheckBox, public OrvSubcueTypeData {
 public:
  SubcueTypeItem(const QString& text, float sortKey, int32_t flags, QWidget* parent = nullptr)
      : QCheckBox(text, parent), sortKey_(sortKey), flags_(flags) {}

  [[nodiscard]] float GetSortKey() const { return sortKey_; }
  [[nodiscard]] int32_t GetFlags() const { return flags_; }

 private:
  float sortKey_;
  int32_t flags_;
};

/// Ascending sort key, equal keys by their texts.
[[nodiscard]] bool SubcueTypeItemLess(const SubcueTypeItem* a, const SubcueTypeItem* b);

/// setChecked(checked) and the shared normal or underlined font. The shared fonts are
/// made once, from the font of the first box passed here.
void SetCheckedAndFont(QCheckBox* box, bool checked, bool underline);

}  // namespace msgkit
