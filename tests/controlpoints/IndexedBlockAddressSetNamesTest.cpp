// IndexedBlockAddressSetNamesTest.cpp — component order, skeletons, wildcard dimensions, resolution and name splits.
#include "controlpoints/IndexedBlockAddressSet.h"

#include "ControlPointTestSupport.h"
#include "MappingTestSupport.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/Config.h"
#include "controlpoints/MultiAddressSet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace msgkit {
namespace {

using namespace component;
using testkit::A;
using testkit::LogCapture;
using testkit::Mapping;
using testkit::Set;
using testkit::WithFrameTranslator;

// Checks how an address pattern handles its parts as names and indexes: reordering them, reducing
// them to a skeleton, finding the dimensions its indexes count in, resolving wildcards through
// configured mappings and splitting by name. Parse turns one-based text into a set and Text prints
// it back, so the expected results are plain strings. Resolve runs a pattern against the mappings
// held in config_, and Pieces lists the outcome as texts. Mappings have to be put into config_
// before Resolve is called; gtest builds a new fixture for each test, so none carry over.
class IndexedBlockAddressSetNamesTest : public WithFrameTranslator {
 protected:
  static IndexedBlockAddressSet Parse(const char* text) {
    IndexedBlockAddressSet set;
    // EXPECT, not ASSERT, because ASSERT cannot be used in a function that returns a value. A
    // failed parse is reported, but the test goes on with whatever the set holds.
    EXPECT_EQ(set.SetFromString(text, true), 0);
    return set;
  }
  static std::string Text(const IndexedBlockAddressSet& set) { return set.ToString(true, true).Cstr(); }

  // The one-based texts of a resolved set: one per piece of a multi set.
  static std::vector<std::string> Pieces(const ControlPointAddressSetRef& set) {
    std::vector<std::string> out;
    // A null set or one of another type falls through both casts and gives an empty list, just as
    // a multi set without pieces does. Tests that must tell these apart check the result itself as
    // well.
    if (const auto* multi = dynamic_cast<const MultiAddressSet*>(set.GetItem())) {
      for (uint32_t k = 0; k < multi->GetSubsets().GetNumItems(); ++k) {
        const auto* piece = dynamic_cast<const IndexedBlockAddressSet*>(multi->GetSubsets()[k].GetItem());
        // The placeholder keeps the number of pieces right, so a piece of an unexpected type shows
        // up in the comparison instead of vanishing.
        out.push_back(piece != nullptr ? Text(*piece) : "?");
      }
    } else if (const auto* single = dynamic_cast<const IndexedBlockAddressSet*>(set.GetItem())) {
      out.push_back(Text(*single));
    }
    return out;
  }

  ControlPointAddressSetRef Resolve(const char* text) {
    ControlPointAddressSetRef result;
    // ResolveWildcards returns the reference it was given, hence the address check. The parsed set
    // is a temporary that dies with this statement, so the result has to stand without it.
    EXPECT_EQ(&Parse(text).ResolveWildcards(result, config_.GetItem()), &result);
    return result;
  }

  ConfigRef config_{NewObject<Config>()};
};

TEST_F(IndexedBlockAddressSetNamesTest, ReordersComponents) {
  struct Case {
    const char* in;
    const char* canonical;
    const char* namesFirst;
  };
  // Canonical order puts the first index after the first name, the second after the second and so
  // on, with a wildcard counting as an index. A leading modifier such as WaitTime keeps its place
  // and takes no index, so the 3 goes to Input. Names-first keeps both groups in their own order
  // and moves the indexes to the end.
  const Case cases[] = {
      {"1-4 Input Level", "Input 1-4 Level", "Input Level 1-4"},
      {"WaitTime Input 3 Level", "WaitTime Input 3 Level", "WaitTime Input Level 3"},
      {"Input Level 2 3", "Input 2 Level 3", "Input Level 2 3"},
      {"3 Input", "Input 3", "Input 3"},
      {"Input Aux * 2 Level", "Input * Aux 2 Level", "Input Aux Level * 2"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    const IndexedBlockAddressSet set = Parse(c.in);
    // One output set serves both calls, so each must replace what is there and not append to it.
    IndexedBlockAddressSet out;
    ASSERT_EQ(set.GetCanonicalOrder(out), 0);
    EXPECT_EQ(Text(out), c.canonical);
    ASSERT_EQ(set.GetNamesFirst(out), 0);
    EXPECT_EQ(Text(out), c.namesFirst);
  }
  IndexedBlockAddressSet same = Parse("2 Input Level");
  ASSERT_EQ(same.GetCanonicalOrder(same), 0);  // may write over itself
  EXPECT_EQ(Text(same), "Input 2 Level");
}

TEST_F(IndexedBlockAddressSetNamesTest, BuildsSkeletonsWithoutTheModifier) {
  struct Case {
    const char* in;
    const char* skeleton;
    uint32_t modifiers;
  };
  // Indexes become wildcards where they stand, so "3 Input" gives "* Input" and is not reordered.
  // A leading modifier is dropped and counted.
  const Case cases[] = {
      {"WaitTime Input 1-8 Level", "Input * Level", 1},
      {"Analog Input Scale 3", "Input Scale *", 1},
      {"Input Aux Level 3 5", "Input Aux Level * *", 0},
      {"System LowLevel FadeTime", "System LowLevel FadeTime", 0},  // not leading: no modifier
      {"3 Input", "* Input", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    IndexedBlockAddressSet skeleton;
    // Starts at a value no case expects, so a count of 0 proves that the call wrote it.
    uint32_t modifiers = 9;
    ASSERT_EQ(Parse(c.in).GetNameSkeleton(skeleton, &modifiers), 0);
    EXPECT_EQ(Text(skeleton), c.skeleton);
    EXPECT_EQ(modifiers, c.modifiers);
  }
}

TEST_F(IndexedBlockAddressSetNamesTest, FindsWildcardDimensions) {
  for (const char* text : {"Input Aux Level 3 5", "Input Aux Level * 5", "Analog Input Aux Level 3 5"}) {
    SCOPED_TRACE(text);
    // The parsed set is gone after this statement, so the queue pointed to must not belong to it.
    const Queue<ControlPointAddress>* dimensions = Parse(text).GetWildcardDimensions();
    ASSERT_NE(dimensions, nullptr);
    ASSERT_EQ(dimensions->GetNumItems(), 2u);
    EXPECT_EQ((*dimensions)[0], A(kInput));
    EXPECT_EQ((*dimensions)[1], A(kAux));
  }
  // An empty queue and null mean different things: System Level is known but has no dimensions,
  // while System Mute is not known at all.
  ASSERT_NE(Parse("System Level").GetWildcardDimensions(), nullptr);
  EXPECT_TRUE(Parse("System Level").GetWildcardDimensions()->IsEmpty());
  EXPECT_EQ(Parse("System Mute").GetWildcardDimensions(), nullptr);

  // Positions count in the set itself, modifier included.
  EXPECT_EQ(Parse("Analog Input Scale 3").GetComponentForDimension(A(kInput)), 3);
  // The components are Input 0, Aux 1, Level 2, then the indexes at 3 and 4. Aux is the second
  // dimension, so it owns the second index, at 4.
  EXPECT_EQ(Parse("Input Aux Level 3 5").GetComponentForDimension(A(kAux)), 4);
  EXPECT_EQ(Parse("Input Aux Level 3 5").GetComponentForDimension(A(kOutput)), -1);
  // The pattern does hold an index, but without known dimensions there is nothing to tie it to.
  EXPECT_EQ(Parse("System Mute 3").GetComponentForDimension(A(kSystem)), -1);
}

TEST_F(IndexedBlockAddressSetNamesTest, CollectsDimensionsAndTheDoubleMappedPair) {
  ASSERT_EQ(config_->PutDoubleMapping(A(kInput, kDynamics), Mapping({{"0-7", "0-3"}})), 0);
  Hashtable<uint32_t, ControlPointAddress> table;
  // Both start at 7, a position this six-component pattern does not have, so the values checked
  // below must come from the call.
  int32_t source = 7, target = 7;
  ASSERT_EQ(Parse("WaitTime Input Dynamics Level * *").CollectWildcardDimensions(config_.GetItem(), table, &source,
                                                                                 &target),
            0);
  EXPECT_EQ(source, 4);
  EXPECT_EQ(target, 5);
  ASSERT_EQ(table.GetNumItems(), 2u);
  // The table is keyed by component position. The source wildcard maps to Input alone, the target
  // to the whole pair Input Dynamics, since its range depends on both.
  EXPECT_EQ(*table.GetValuePointer(4), A(kInput));
  EXPECT_EQ(*table.GetValuePointer(5), A(kInput, kDynamics));

  Hashtable<uint32_t, ControlPointAddress> none;
  EXPECT_EQ(Parse("System Mute *").CollectWildcardDimensions(config_.GetItem(), none, &source, &target), -1);
  EXPECT_TRUE(none.IsEmpty());
}

TEST_F(IndexedBlockAddressSetNamesTest, ResolvesWildcardsThroughSingleMappings) {
  // Mappings are written zero-based and the patterns one-based, so 0-47 here comes out as 1-48
  // below.
  ASSERT_EQ(config_->PutSingleMapping(A(kInput), Set("0-47")), 0);
  ASSERT_EQ(config_->PutSingleMapping(A(kAux), Set("0-7")), 0);
  ASSERT_EQ(config_->PutSingleMapping(A(kScript), Set("None")), 0);
  struct Case {
    const char* in;
    std::vector<std::string> pieces;
  };
  const Case cases[] = {
      {"Input Level *", {"Input Level 1-48"}},
      {"Input Aux Level * *", {"Input Aux Level 1-48 1-8"}},
      {"Input Aux Level 3 *", {"Input Aux Level 3 1-8"}},
      {"Analog Input Scale *", {"Analog Input Scale 1-48"}},
      {"Output Level *", {"Output Level *"}},           // no mapping: the wildcard stays
      {"System Mute *", {"System Mute *"}},             // not in the table: a plain copy
      {"Script Status *", {}},                          // "None": no address is valid
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(Pieces(Resolve(c.in)), c.pieces);
  }
  // Without a config there is nothing to look up, and the pattern comes back with its wildcard in
  // place.
  ControlPointAddressSetRef withoutLookup;
  (void)Parse("Input Level *").ResolveWildcards(withoutLookup, nullptr);
  EXPECT_EQ(Pieces(withoutLookup), std::vector<std::string>{"Input Level *"});
}

TEST_F(IndexedBlockAddressSetNamesTest, ResolvesWildcardPairsThroughADoubleMapping) {
  ASSERT_EQ(config_->PutDoubleMapping(A(kInput, kDynamics), Mapping({{"0-7", "0-3"}, {"8-15", "4-7"}})), 0);
  struct Case {
    const char* in;
    bool multi;
    std::vector<std::string> pieces;
  };
  // Each mapping entry gives one piece pairing its sources with its targets. In "1-4,9 *" the
  // sources 1-4 fall in the first entry and 9 in the second, so each part gets its own targets. A
  // fixed target does not narrow the sources: "* 2" takes those of both entries, 1-16.
  const Case cases[] = {
      {"Input Dynamics Level * *", true, {"Input Dynamics Level 1-8 1-4", "Input Dynamics Level 9-16 5-8"}},
      {"WaitTime Input Dynamics Level * *",
       true,
       {"WaitTime Input Dynamics Level 1-8 1-4", "WaitTime Input Dynamics Level 9-16 5-8"}},
      // A fixed source narrows the entries; one piece left is returned alone.
      {"Input Dynamics Level 3-6 *", false, {"Input Dynamics Level 3-6 1-4"}},
      {"Input Dynamics Level 1-4,9 *", true, {"Input Dynamics Level 1-4 1-4", "Input Dynamics Level 9 5-8"}},
      {"Input Dynamics Level 30 *", true, {}},  // every entry loses its sources
      {"Input Dynamics Level * 2", false, {"Input Dynamics Level 1-16 2"}},
      {"Input Dynamics Level 2 3", false, {"Input Dynamics Level 2 3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    const ControlPointAddressSetRef result = Resolve(c.in);
    ASSERT_TRUE(result);
    // Checked apart from the texts, because Pieces gives the same list for a lone set and for a
    // multi set of one piece.
    EXPECT_EQ(result->TypeCode() == kMultiAddressSetTypeCode, c.multi);
    EXPECT_EQ(Pieces(result), c.pieces);
  }
}

TEST_F(IndexedBlockAddressSetNamesTest, SplitsByNameValuesInCodeOrder) {
  struct Case {
    const char* in;
    std::vector<std::string> out;
  };
  // Only name components are split, with the last one changing fastest. Indexes and wildcards are
  // copied whole into each result, and the order follows the name codes, so Input comes before
  // Output although it was written second.
  const Case cases[] = {
      {"Output,Input Level,Mute 1-4",
       {"Input Level 1-4", "Input Mute 1-4", "Output Level 1-4", "Output Mute 1-4"}},
      {"Input Level 1-4", {"Input Level 1-4"}},
      {"Input,Output Level", {"Input Level", "Output Level"}},
      {"Input * Level,Mute", {"Input * Level", "Input * Mute"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    Queue<IndexedBlockAddressSet> out;
    ASSERT_EQ(out.AppendItem(Parse("Aux")), 0);  // appended after what is there
    ASSERT_EQ(Parse(c.in).SplitByNames(out), 0);
    std::vector<std::string> texts;
    // Starts at 1 to step over the Aux entry that was there before the split.
    for (uint32_t i = 1; i < out.GetNumItems(); ++i) texts.push_back(Text(out[i]));
    EXPECT_EQ(texts, c.out);
  }
}

TEST_F(IndexedBlockAddressSetNamesTest, RefusesANameSplitTooLargeToHold) {
  // Two name components of 32,768 codes each would make a billion sets.
  IndexedBlockAddressSet set;
  ASSERT_EQ(set.GetComponents().AppendItem(IndexRangeSet(IndexRange(-32768, -1))), 0);
  ASSERT_EQ(set.GetComponents().AppendItem(IndexRangeSet(IndexRange(-32768, -1))), 0);
  // Capturing starts once the set is built, so the single line counted below belongs to the split.
  // Its 32,768 × 32,768 = 1,073,741,824 results must be refused before any is appended.
  LogCapture log;
  Queue<IndexedBlockAddressSet> out;
  EXPECT_EQ(set.SplitByNames(out), -1);
  EXPECT_TRUE(out.IsEmpty());
  EXPECT_EQ(log.lines.size(), 1u);
}

}  // namespace
}  // namespace msgkit
