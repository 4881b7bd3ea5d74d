// RenameRequestTest.cpp — the rename dialog's texts and the request it answers with.
#include "space/RenameRequest.h"

#include "qtsupport/OrvInputDialog.h"
#include "space/OrvBusPositionItem.h"
#include "space/OrvSpaceLinkItem.h"
#include "space/OrvSpaceNodeItem.h"
#include "space/PanoscapeItemScene.h"
#include "space/SpaceTestApplication.h"

#include <QGraphicsRectItem>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <vector>

namespace msgkit {
namespace {

// Reads up to the first index that fails. A field that is absent or of another type therefore
// gives an empty vector, not an error.
std::vector<int32_t> Int32Values(const Message& message, const char* name) {
  std::vector<int32_t> values;
  int32_t value = 0;
  for (uint32_t i = 0; message.ReadInt32(name, i, value) == 0; ++i) values.push_back(value);
  return values;
}

// Mixes three labelled items with a plain rectangle, which must leave neither an id nor a gap.
TEST(RenameRequestTest, ListsTheIdsOfLabelledItemsInOrder) {
  PanoscapeItemScene scene;
  OrvSpaceNodeItem node(&scene, 7);
  OrvSpaceLinkItem link(&scene, 2, 7);
  QGraphicsRectItem plain;
  OrvBusPositionItem bus(&scene, 3);
  const MessageRef request = BuildRenameRequest({&node, &plain, &link, &bus}, QStringLiteral("Items"));
  ASSERT_TRUE(request);
  EXPECT_EQ(request->what, 0u);
  String type;
  ASSERT_EQ(request->ReadString("type", type), 0);
  EXPECT_STREQ(type.Cstr(), "Items");
  EXPECT_EQ(Int32Values(*request, "ids"), (std::vector<int32_t>{7, 2, 3}));
  // Runs parallel to "ids", with -1 for an item that has no second number. The link made with 2
  // and 7 gives id 2 and nid 7.
  EXPECT_EQ(Int32Values(*request, "nids"), (std::vector<int32_t>{-1, 7, -1}));

  const MessageRef none = BuildRenameRequest({&plain}, QStringLiteral("Items"));
  ASSERT_TRUE(none);
  // With no labelled item the request still exists and names its type, but the id field is left
  // out altogether.
  EXPECT_FALSE(none->HasField("ids"));
  EXPECT_TRUE(none->HasField("type"));
}

// Opens the dialog for one item and for two, checks title and prompt, then closes it and looks at
// the answer. The request must come back through the signal with one id for each item.
TEST(RenameRequestTest, AsksInTheSingularOrPlural) {
  PanoscapeItemScene scene;
  OrvSpaceNodeItem first(&scene, 1);
  OrvSpaceNodeItem second(&scene, 2);
  const struct {
    QList<QGraphicsItem*> items;
    QString title;
    QString prompt;
  } cases[] = {
      {{&first}, QStringLiteral("Rename Speaker Node"), QStringLiteral("Please enter a new name for this Speaker Node.")},
      {{&first, &second}, QStringLiteral("Rename Speaker Nodes"),
       QStringLiteral("Please enter a new name for these Speaker Nodes.")},
  };
  for (const auto& c : cases) {
    OrvInputDialog* dialog = AskForNewName(nullptr, QStringLiteral("Front"), c.items, 1, QStringLiteral("Speaker Node"),
                                           QStringLiteral("Speaker Nodes"), nullptr, nullptr);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), c.title);
    EXPECT_FALSE(dialog->isModal());
    EXPECT_EQ(dialog->TextField()->text(), QStringLiteral("Front"));
    bool prompted = false;
    // The prompt may stand in any of the dialog's labels, so one match is enough.
    for (const QLabel* label : dialog->findChildren<QLabel*>()) prompted |= label->text() == c.prompt;
    EXPECT_TRUE(prompted) << c.prompt.toStdString();

    // The kind passed in is 1, so -1 shows that no answer came.
    int answeredKind = -1;
    MessageRef answered;
    QObject::connect(dialog, &OrvInputDialog::OptionChosen,
                     [&](int, const QString&, const MessageRef& context, int value1, int) {
                       answeredKind = value1;
                       answered = context;
                     });
    // Closes the dialog with result 1. The answer has to arrive during this call, since no event
    // loop runs before the checks.
    dialog->done(1);
    EXPECT_EQ(answeredKind, 1);
    ASSERT_TRUE(answered);
    EXPECT_EQ(Int32Values(*answered, "ids").size(), size_t(c.items.size()));
  }
}

}  // namespace
}  // namespace msgkit
