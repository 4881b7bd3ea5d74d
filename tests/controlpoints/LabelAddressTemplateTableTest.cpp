// LabelAddressTemplateTableTest.cpp — which patterns lead to channel labels, and through which templates.
#include "controlpoints/LabelAddressTemplateTable.h"

#include "ControlPointTestSupport.h"
#include "controlpoints/ComponentCodes.h"

#include <gtest/gtest.h>

#include <string>

namespace msgkit {
namespace {

using namespace component;
using testkit::FrameTranslatorScope;

IndexedBlockAddressSet LabelPattern(const char* text) {
  IndexedBlockAddressSet set;
  EXPECT_EQ(set.SetFromString(String(text), true), 0) << text;
  return set;
}

// The templates as "Input|-|Aux": a channel kind by name, "-" for an index without label.
std::string TemplatesText(const Queue<ControlPointAddress>& templates) {
  std::string text;
  for (uint32_t i = 0; i < templates.GetNumItems(); ++i) {
    if (i > 0) text += "|";
    const ControlPointAddress& t = templates[i];
    if (t == NoLabelTemplate()) {
      text += "-";
      continue;
    }
    text += t.ToString(true).Cstr();
  }
  return text;
}

TEST(LabelAddressTemplateTableTest, GivesOneTemplatePerIndexOfChannelPatterns) {
  FrameTranslatorScope translator;
  const LabelAddressTemplateTable& table = GetLabelAddressTemplateTable();
  struct Row {
    const char* pattern;
    const char* templates;  // null: no entry
  };
  const Row rows[] = {
      {"Input Level *", "Input"},
      {"Output Mute *", "Output"},
      {"VGroup Level *", "VGroup"},
      {"Bus Label *", "Bus"},
      {"Input Aux Level * *", "Input|Aux"},
      {"Bus Output Level * *", "Bus|Output"},
      {"Input EQ Frequency * *", "Input|-"},     // the band has no label
      {"Input Assign Index * *", "Input|-"},     // nor has an assign
      {"Input VGroup * *", "Input|-"},
      {"Input Scale *", "Input"},                // stored without its Analog
      {"Ambra Label *", nullptr},                // no channel
      {"Bus Position *", nullptr},               // counts Panoscape buses
      {"System Level", nullptr},
      {"Input Level", nullptr},                  // not a pattern of the frame
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.pattern);
    const Queue<ControlPointAddress>* templates = table.GetValuePointer(LabelPattern(row.pattern));
    if (row.templates == nullptr) {
      EXPECT_EQ(templates, nullptr);
      continue;
    }
    ASSERT_NE(templates, nullptr);
    EXPECT_EQ(TemplatesText(*templates), row.templates);
  }
  EXPECT_EQ(&GetLabelAddressTemplateTable(), &table);  // built once
}

TEST(LabelAddressTemplateTableTest, ChannelTemplatesLeaveRoomForLabelAndIndex) {
  const LabelAddressTemplateTable& table = GetLabelAddressTemplateTable();
  ASSERT_FALSE(table.IsEmpty());
  for (const auto* entry = table.GetFirstEntry(); entry != nullptr; entry = entry->GetNextEntry()) {
    const Queue<ControlPointAddress>& templates = entry->GetValue();
    for (uint32_t i = 0; i < templates.GetNumItems(); ++i) {
      const ControlPointAddress& t = templates[i];
      if (t == NoLabelTemplate()) continue;
      EXPECT_LT(t[0], 0);
      for (uint32_t k = 1; k < ControlPointAddress::kNumComponents; ++k) EXPECT_EQ(t[k], 0);
    }
  }
  for (uint32_t k = 0; k < ControlPointAddress::kNumComponents; ++k) EXPECT_NE(NoLabelTemplate()[k], 0);
}

}  // namespace
}  // namespace msgkit
