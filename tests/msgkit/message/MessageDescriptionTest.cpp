// MessageDescriptionTest.cpp — what a Message's text description shows and hides.
#include "msgkit/message/Message.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using msgkit::Message;
using msgkit::MessageRef;
using msgkit::ObtainMessageFromPool;

TEST(MessageDescriptionTest, PasswordFieldsAreMaskedAtAnyDepth) {
  // A "passwd" of any type at the top, at depth 1 and at depth 2; other fields keep
  // their values, also one whose name merely contains the word.
  MessageRef inner = ObtainMessageFromPool();
  MessageRef middle = ObtainMessageFromPool();
  MessageRef top = ObtainMessageFromPool();
  ASSERT_TRUE(inner && middle && top);
  ASSERT_EQ(inner->AppendString("passwd", "deepSecret1"), 0);
  ASSERT_EQ(inner->AppendString("passwd", "deepSecret2"), 0);
  ASSERT_EQ(inner->AppendString("login", "operator"), 0);
  ASSERT_EQ(middle->AppendMessage("card", inner), 0);
  ASSERT_EQ(middle->AppendInt32("passwd", 987654), 0);
  ASSERT_EQ(top->AppendMessage("frame", middle), 0);
  ASSERT_EQ(top->AppendString("passwd", "topSecret"), 0);
  ASSERT_EQ(top->AppendString("oldpasswd", "visible"), 0);

  const std::string text = top->PrintToString().Cstr();
  for (const char* secret : {"deepSecret1", "deepSecret2", "topSecret", "987654"}) {
    EXPECT_EQ(text.find(secret), std::string::npos) << secret << "\n" << text;
  }
  size_t masks = 0;
  for (size_t at = text.find("<hidden>"); at != std::string::npos; at = text.find("<hidden>", at + 1)) ++masks;
  EXPECT_EQ(masks, 4u) << text;
  EXPECT_NE(text.find("operator"), std::string::npos);
  EXPECT_NE(text.find("visible"), std::string::npos);
  // The field itself is still listed, with its count.
  EXPECT_NE(text.find("Name=[passwd], GetNumItems()=2"), std::string::npos) << text;
}

}  // namespace
