// WindowLaunchTest.cpp — opening layouts in this process and in child processes that read their state on standard input.
#include "qtsupport/WindowLaunch.h"

#include "QtTestApplication.h"
#include "TestWindows.h"
#include "support/ScopedTemporaryFolder.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <algorithm>
#include <stdlib.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace msgkit {
namespace {

// Type code shared by the outer layout and by an entry that is itself a layout. The child-process
// test uses it to tell the nested entry from a plain window, because a nested layout carries no
// "tag".
constexpr uint32_t kLayout = MakeTypeCode("qgui");

// Taking the type as a reference to char[5] makes the compiler accept only four-character codes
// with their terminator. The tag travels in the window's state, so a test can later tell which
// window was opened from which entry.
MessageRef Window(const char (&type)[5], const char* tag) {
  MessageRef m = ObtainMessageFromPool(MakeTypeCode(type));
  EXPECT_TRUE(m);
  EXPECT_EQ(m->AppendString("tag", tag), 0);
  return m;
}

// The order of the list becomes the order of the "_subs" values. The first test depends on this
// when it reads index 1 back.
Message Layout(std::initializer_list<MessageRef> subs) {
  Message layout(kLayout);
  for (const MessageRef& sub : subs) EXPECT_EQ(layout.AppendMessage("_subs", sub), 0);
  return layout;
}

// Copies the finished layout into a pool message, because "_subs" entries are held as MessageRef
// and Layout() returns a plain Message by value.
MessageRef Nested(std::initializer_list<MessageRef> subs) {
  MessageRef nested = ObtainMessageCopyFromPool(Layout(subs));
  EXPECT_TRUE(nested);
  return nested;
}

// A message without a "tag" gives "", which is how a nested layout shows up in the list of child
// tags.
std::string Tag(const Message& m) {
  String tag;
  return m.ReadString("tag", tag) == 0 ? tag.Cstr() : "";
}

// An absent field and an empty one both give "" here. Where the difference matters, the test asks
// HasField instead.
std::string UploadProject(const Message& m) {
  String path;
  return m.ReadString("uploadproject", path) == 0 ? path.Cstr() : "";
}

class WindowLaunchTest : public ::testing::Test {
 protected:
  // Qt needs an application object before any widget is made. A failed assertion here also keeps
  // the test body from running. The recording factory puts each window it makes into
  // MadeWindows(), which the tests then inspect.
  void SetUp() override {
    ASSERT_NE(msgkit_test::TestApplication(), nullptr);
    SetWindowFactory(&msgkit_test::RecordingFactory);
  }
  // The list of made windows outlives a single test, so it is emptied here. Otherwise the counts
  // and index 0 in the next test would include windows left from this one.
  void TearDown() override { msgkit_test::DeleteMadeWindows(); }
};

// Of the five entries, "ovw2" and "abcd" open nothing, "ovw<" and "ovw>" open one window each, and
// the nested layout opens two: 1 + 2 + 1 = 4.
TEST_F(WindowLaunchTest, SingleProcessOpensMenuTypesAndNestedLayoutsAndGivesTheRequestToTheFirst) {
  Queue<String> args;
  ASSERT_EQ(args.AppendItem(String("sonavo")), 0);
  const Message layout = Layout({
      Window("ovw2", "input masters"),  // not in the Windows menu: never opened from a layout
      Window("ovw<", "matrix"),
      Nested({Window("ovwD", "transport"), Window("ovw1", "log")}),
      Window("ovw>", "mixer configuration"),
      Window("abcd", "no window type"),
  });
  // The first argument selects opening in this process. Both flags are true here and the windows
  // are expected to be visible; the child-process test passes false for both.
  const uint32_t opened = OpenLayoutWindows(false, args, layout, "/shows/a.quilProject", true, true,
                                            kAllWindowTypesAllowed);
  // The nested layout's call adds its own windows, as it would in a child.
  EXPECT_EQ(opened, 4u);
  std::vector<std::string> tags;
  std::vector<std::string> requests;
  for (const auto& window : msgkit_test::MadeWindows()) {
    ASSERT_TRUE(window);
    tags.push_back(Tag(window->restored));
    requests.push_back(UploadProject(window->restored));
    EXPECT_TRUE(window->isVisible());
  }
  // Windows open depth first: both windows of the nested layout come before the entry that follows
  // it.
  EXPECT_EQ(tags, (std::vector<std::string>{"matrix", "transport", "log", "mixer configuration"}));
  // The project path goes to the first window that really opens, not to the first entry. "ovw2"
  // stands first in the layout but is refused, so "matrix" gets the path and the later windows,
  // nested ones included, get none.
  EXPECT_EQ(requests, (std::vector<std::string>{"/shows/a.quilProject", "", "", ""}));
  // The caller's layout is not changed by the request.
  MessageRef first;
  // Index 1 is the "ovw<" entry, the one whose window received the path. Finding no field there
  // shows that the path was added to a copy of the state.
  ASSERT_EQ(layout.ReadMessage("_subs", 1, first), 0);
  EXPECT_FALSE(first->HasField("uploadproject"));
}

TEST_F(WindowLaunchTest, RefusedTypesOpenNothing) {
  Queue<String> args;
  ASSERT_EQ(args.AppendItem(String("sonavo")), 0);
  const Message layout = Layout({Window("ovw<", "matrix"), Window("ovwD", "transport")});
  // A type's bit is its last character minus '1'. 'D' is 0x44 and '1' is 0x31, which gives bit 19,
  // so Transport may open. '<' gives bit 11, which is clear, so the matrix entry is passed over.
  EXPECT_EQ(OpenLayoutWindows(false, args, layout, nullptr, true, true, 1u << 19), 1u);
  ASSERT_EQ(msgkit_test::MadeWindows().size(), 1u);
  EXPECT_EQ(Tag(msgkit_test::MadeWindows()[0]->restored), "transport");
  // Without a program name in the arguments nothing opens, even in this process and with every
  // type allowed.
  EXPECT_EQ(OpenLayoutWindows(false, Queue<String>(), layout, nullptr, true, true, kAllWindowTypesAllowed), 0u);
  EXPECT_EQ(OpenLayoutWindows(false, args, Message(kLayout), nullptr, true, true, kAllWindowTypesAllowed), 0u);
}

// One file written by a child: its arguments, the flag byte and the decoded state. The flag starts
// at -1, which no byte read as 0 to 255 can equal.
struct ChildRecord {
  std::vector<std::string> args;
  int flag = -1;
  Message state;
};

// Reads every complete record in the folder. It is polled while children are still writing, so
// anything unreadable or unfinished is skipped without an error and picked up by a later call. A
// file holds the arguments separated by tabs, a newline, one flag byte and then the flattened
// message.
std::vector<ChildRecord> ReadRecords(const std::string& folder) {
  std::vector<ChildRecord> records;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return records;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == ".." || name.find(".tmp") != std::string::npos) continue;
    std::ifstream in(folder + "/" + name, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t newline = bytes.find('\n');
    // At least one byte must follow the newline, because the flag is read from there. It also
    // keeps newline + 2 within the string, so the substr below cannot throw.
    if (newline == std::string::npos || newline + 1 >= bytes.size()) continue;
    ChildRecord record;
    std::string line = bytes.substr(0, newline);
    for (size_t start = 0;;) {
      const size_t tab = line.find('\t', start);
      // For the last argument tab is npos, so the length becomes huge and substr cuts it at the
      // end of the line. An empty line gives one empty argument.
      record.args.push_back(line.substr(start, tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    // The cast keeps bytes from 0x80 up positive where char is signed.
    record.flag = uint8_t(bytes[newline + 1]);
    const std::string flat = bytes.substr(newline + 2);
    // A file caught half written fails to unflatten and is left out, so the record count reaches
    // three only when all three states are whole.
    if (record.state.Unflatten(reinterpret_cast<const uint8_t*>(flat.data()), uint32_t(flat.size())) != 0) continue;
    records.push_back(std::move(record));
  }
  closedir(dir);
  return records;
}

TEST_F(WindowLaunchTest, MultiProcessStartsOneChildPerEntryWithItsStateOnStandardInput) {
  OrvApplication* app = msgkit_test::TestApplication();
  const msgkit_test::ScopedTemporaryFolder children("sonavo-children");
  ASSERT_FALSE(children.Path().empty());
  const std::string folder = children.Path();
  Queue<String> args;
  // The first argument is the program to start, here a script, and the second is the folder for
  // the records. Neither appears in the recorded arguments, which are expected to be "fontsize=12"
  // followed by "stdin".
  ASSERT_EQ(args.AppendItem(String(SONAVO_SOURCE_DIR "/tests/qtsupport/record_child.py")), 0);
  ASSERT_EQ(args.AppendItem(String(folder.c_str())), 0);
  ASSERT_EQ(args.AppendItem(String("fontsize=12")), 0);
  // Large enough that the start-up message takes several writes to a socket.
  MessageRef big = Window("ovw<", "matrix");
  ASSERT_EQ(big->AppendString("padding", std::string(300000, 'p').c_str()), 0);
  const Message layout = Layout({big, Nested({Window("ovwD", "transport"), Window("ovw1", "log")}),
                                 Window("ovw>", "mixer configuration")});
  // The application is shared with other tests and may have tasks open already, so the wait below
  // compares with this count and not with zero.
  const int32_t tasksBefore = app->TaskCount();
  // Three children for three entries: the nested layout counts as one here, while in a single
  // process each of its windows is counted.
  EXPECT_EQ(OpenLayoutWindows(true, args, layout, "/shows/b.quilProject", false, false, kAllWindowTypesAllowed), 3u);
  EXPECT_TRUE(msgkit_test::MadeWindows().empty());  // nothing opens in this process
  // Each child is a task until its whole message is written and its input closed.
  ASSERT_TRUE(msgkit_test::WaitUntilTrue([&] { return app->TaskCount() == tasksBefore; }));
  // A second wait is needed because a closed input only shows that the state was sent. The child
  // still has to decode it and write its file.
  ASSERT_TRUE(msgkit_test::WaitUntilTrue([&] { return ReadRecords(folder).size() == 3; }));

  std::vector<ChildRecord> records = ReadRecords(folder);
  std::vector<std::string> tags;
  for (const ChildRecord& record : records) {
    EXPECT_EQ(record.args, (std::vector<std::string>{"fontsize=12", "stdin"}));
    EXPECT_EQ(record.flag, 0);
    tags.push_back(Tag(record.state));
    // The matrix record is found by its type, since readdir gives the files in no set order. It is
    // the first entry and so the one that carries the project path.
    if (record.state.what == MakeTypeCode("ovw<")) {
      EXPECT_EQ(UploadProject(record.state), "/shows/b.quilProject");
      String padding;
      ASSERT_EQ(record.state.ReadString("padding", padding), 0);
      EXPECT_EQ(padding.Length(), 300000u);
    } else {
      EXPECT_EQ(UploadProject(record.state), "");
    }
    if (record.state.what == kLayout) {
      // A nested layout goes whole to one child, which opens its windows itself.
      EXPECT_EQ(record.state.CountFieldItems("_subs"), 2u);
    }
  }
  // Sorting removes the dependence on directory order. The empty tag belongs to the nested layout
  // and sorts first.
  std::sort(tags.begin(), tags.end());
  EXPECT_EQ(tags, (std::vector<std::string>{"", "matrix", "mixer configuration"}));
}

// Run in a fresh run of this program (a re-executed death-test child): once AllDone() has
// been emitted the application counts no more, and the tests after this one share it.
TEST(OrvApplicationTest, AllDoneFollowsTheLastCompletedTaskOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The counts are printed to standard error because the parent process sees nothing else of the
  // child but its exit code. The creator's task is open at the start, so a window brings the count
  // from 1 to 2 and back to 1 without a signal (0). The creator's completion reaches 0 and emits
  // once (1). A further start and two completions add nothing (still 1).
  EXPECT_EXIT(
      {
        OrvApplication* app = msgkit_test::TestApplication();
        if (app == nullptr) std::_Exit(2);
        int allDone = 0;
        QObject::connect(app, &OrvApplication::AllDone, app, [&] { ++allDone; });
        // The creator's own task is open: one window more, then both complete.
        app->TaskStarted();
        app->TaskCompleted();
        const int afterWindow = allDone;
        app->TaskCompleted();
        const int afterCreator = allDone;
        app->TaskStarted();
        app->TaskCompleted();
        app->TaskCompleted();
        fprintf(stderr, "all done %d %d %d;\n", afterWindow, afterCreator, allDone);
        exit(0);  // the program's exit handlers remove its folders
      },
      testing::ExitedWithCode(0), "all done 0 1 1;");
}

}  // namespace
}  // namespace msgkit
