// SubcueTypeItem.cpp — the check box of one subcue type in the capture window, carrying the type's data.
#include "windows/cues/SubcueTypeItem.h"

#include <QFont>

#include <memory>

namespace msgkit {

namespace {

struct SubcueTypeFonts {
  QFont normal;
  QFont underlined;
};

const SubcueTypeFonts& SharedSubcueTypeFonts(const QCheckBox* first) {
  static const SubcueTypeFonts fonts = [first] {
    SubcueTypeFonts made{first->font(), first->font()};
    made.underlined.setUnderline(true);
    return made;
  }();
  return fonts;
}

}  // namespace

bool SubcueTypeItemLess(const SubcueTypeItem* a, const SubcueTypeItem* b) {
  if (a->GetSortKey() != b->GetSortKey()) return a->GetSortKey() < b->GetSortKey();
  return a->text() < b->text();
}

void SetCheckedAndFont(QCheckBox* box, bool checked, bool underline) {
  const SubcueTypeFonts& fonts = SharedSubcueTypeFonts(box);
  box->setChecked(checked);
  box->setFont(underline ? fonts.underlined : fonts.normal);
}

}  // namespace msgkit
