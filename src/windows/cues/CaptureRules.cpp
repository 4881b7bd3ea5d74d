// CaptureRules.cpp — the capture window's actions, control-point rules and value rules, and their texts.
#include "windows/cues/CaptureRules.h"

#include "controlpoints/StandardWildcardLookup.h"

#include <QCoreApplication>

#include <iterator>

namespace msgkit {

namespace {

QString CaptureRuleText(const char* const* texts, int32_t count, int32_t index) {
  if (index < 0 || index >= count) return QStringLiteral("???");
  return QCoreApplication::translate("CaptureWindow", texts[index]);
}

}  // namespace

QString GetCaptureActionText(int32_t index) {
  // QT_TRANSLATE_NOOP only marks the strings for the translation tools. The table keeps the source
  // text and each call translates anew, so a translator installed later takes effect.
  static const char* const kTexts[] = {QT_TRANSLATE_NOOP("CaptureWindow", "Capture New"),
                                       QT_TRANSLATE_NOOP("CaptureWindow", "Capture Differences"),
                                       QT_TRANSLATE_NOOP("CaptureWindow", "Update Subcues")};
  return CaptureRuleText(kTexts, kNumCaptureActions, index);
}

QString GetControlPointRuleText(int32_t index) {
  // The position in the table is the enumerator's value: 2, kControlPointUnion, gives "Union".
  // Reordering one means reordering the other.
  static const char* const kTexts[] = {QT_TRANSLATE_NOOP("CaptureWindow", "New Control Points Only"),
                                       QT_TRANSLATE_NOOP("CaptureWindow", "Intersection"),
                                       QT_TRANSLATE_NOOP("CaptureWindow", "Union"),
                                       QT_TRANSLATE_NOOP("CaptureWindow", "Old Control Points Only")};
  return CaptureRuleText(kTexts, kNumControlPointRules, index);
}

QString GetValueRuleText(int32_t index) {
  static const char* const kTexts[] = {QT_TRANSLATE_NOOP("CaptureWindow", "New Values Preferred"),
                                       QT_TRANSLATE_NOOP("CaptureWindow", "Old Values Preferred"),
                                       QT_TRANSLATE_NOOP("CaptureWindow", "New Values Always")};
  return CaptureRuleText(kTexts, kNumValueRules, index);
}

QString GetIndexSetRuleText(int32_t rule) {
  static const char* const kTexts[] = {QT_TRANSLATE_NOOP("CaptureWindow", "Disabled"),
                                       QT_TRANSLATE_NOOP("CaptureWindow", "Override Index Sets"),
                                       QT_TRANSLATE_NOOP("CaptureWindow", "Intersection with Index Sets"),
                                       QT_TRANSLATE_NOOP("CaptureWindow", "Union with Index Sets")};
  // Stops the build if the last selection mode no longer matches the last of the four texts.
  static_assert(std::size(kTexts) == kSelectionPlusIndexSet + 1, "one text per selection mode");
  return CaptureRuleText(kTexts, int32_t(std::size(kTexts)), rule);
}

}  // namespace msgkit
