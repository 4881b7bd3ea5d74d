// IArchivableControlPointValueHolderTest.cpp — linking holders and the archive-key test.
#include "controlpoints/IArchivableControlPointValueHolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace msgkit {
namespace {

// Records the link notifications it receives into a shared journal.
class Holder : public IArchivableControlPointValueHolder {
 public:
  // Both pointers are kept as given and nothing is copied. The journal must outlive the holder,
  // because a detach can still write to it during destruction; the tests therefore declare the
  // journal first.
  Holder(const char* key, std::vector<std::string>* journal) : key_(key), journal_(journal) {}
  int32_t SaveToMessage(Message&, uint32_t) const override { return 0; }
  int32_t RestoreFromMessage(const Message&, uint32_t) override { return 0; }
  String GetArchiveKey() const override { return String(key_); }
  String GetDescription() const override { return String(key_); }
  // The result is adjustable so that a test can see what the linking holder does with a refusal.
  int32_t LinkedHolderAttached() override {
    journal_->push_back(std::string("attached ") + key_);
    return attachResult;
  }
  int32_t LinkedHolderDetached() override {
    journal_->push_back(std::string("detached ") + key_);
    return 0;
  }
  int32_t attachResult = 0;

 private:
  const char* key_;
  std::vector<std::string>* journal_;
};

TEST(IArchivableControlPointValueHolderTest, MatchesItsArchiveKey) {
  std::vector<std::string> journal;
  const Holder holder("Input Level 5", &journal);
  EXPECT_TRUE(holder.HasAddressText("Input Level 5"));
  EXPECT_FALSE(holder.HasAddressText("Input Level 6"));
}

TEST(IArchivableControlPointValueHolderTest, NotifiesHoldersAsTheyAreLinkedAndUnlinked) {
  std::vector<std::string> journal;
  Holder a("a", &journal), b("b", &journal);
  b.attachResult = -1;
  {
    // The inner scope destroys owner while a, b and the journal still exist, so the final detach
    // can be delivered and then checked.
    Holder owner("owner", &journal);
    EXPECT_EQ(owner.SetLinkedHolder(&a), 0);
    EXPECT_EQ(owner.SetLinkedHolder(&a), 0);  // the same holder again: nothing happens
    // The -1 is passed on but does not undo the link: b is the linked holder afterwards and later
    // gets its own detach.
    EXPECT_EQ(owner.SetLinkedHolder(&b), -1);  // the new holder's answer
    EXPECT_EQ(owner.GetLinkedHolder(), &b);
    EXPECT_EQ(owner.SetLinkedHolder(nullptr), 0);
    EXPECT_EQ(owner.SetLinkedHolder(&a), 0);
  }  // destroyed while linked: a hears of it
  // The order matters: the old holder is told it is detached before the new one is told it is
  // attached. The repeated link to a adds no entry.
  EXPECT_EQ(journal, (std::vector<std::string>{"attached a", "detached a", "attached b", "detached b", "attached a",
                                               "detached a"}));
}

TEST(IArchivableControlPointValueHolderTest, NeverNotifiesItselfFromItsDestructor) {
  std::vector<std::string> journal;
  {
    // A holder linked to itself hears of the attach but not of the detach. Holder declares no
    // destructor of its own, so when the base destructor runs, the Holder part with its journal
    // pointer is already gone and its override can no longer be called.
    Holder self("self", &journal);
    EXPECT_EQ(self.SetLinkedHolder(&self), 0);
  }
  EXPECT_EQ(journal, (std::vector<std::string>{"attached self"}));
}

}  // namespace
}  // namespace msgkit
