// SubcueLibraryWindowCuedTest.cpp — the subcue library window's type filter answered by the real cue server.
#include "windows/cues/SubcueLibraryWindow.h"

#include "cued/CueServerProcessSupport.h"
#include "db/OrvSubcueHeader.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/OrvMessageTransceiverThread.h"
#include "qtsupport/WindowTypes.h"
#include "support/ScopedTemporaryFolder.h"
#include "widgets/OrvChooserWidget.h"
#include "windows/ServerListener.h"
#include "windows/cues/SubcueLibraryTableWidget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace msgkit {
namespace {

using msgkit_test::WaitForGui;

// Runs the window against the cue server process of the base fixture, so the rows in the table are
// the ones that server sends for the current filter.
class SubcueLibraryWindowCuedTest : public cued_process_test::CueServerProcessFixture {
 protected:
  // The temporary folder is made before StartAll, so it exists when the processes start. The
  // listener's port is handed to the window before ConnectTo.
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    CueServerProcessFixture::SetUp();
    ASSERT_EQ(home_.Create("sonavo-subcuelibrary", "HOME"), 0);
    StartAll();
    window_ = std::make_unique<SubcueLibraryWindow>(Queue<String>(), kAllWindowTypesAllowed);
    window_->SetConnectionMaster(&pool_);
    window_->SetPortBases(mixerListener_.Port(), cuePort_);
    window_->SetHostDaemonPort(1);
    window_->InitializeWindow();
    window_->show();
    window_->ConnectTo("127.0.0.1");
    ASSERT_TRUE(mixerListener_.Accept());
    // ConnectTo does not wait for the cue server, so the GUI loop runs until the automation side
    // is up; AddHeader writes through that connection.
    ASSERT_TRUE(WaitForGui([&] { return window_->IsAutomationConnected(); })) << cued_->Output();
  }
  void TearDown() override {
    // The window uses the pool and the server connection, so it goes before the base fixture is
    // torn down.
    window_.reset();
    CueServerProcessFixture::TearDown();
  }
  // Name and type text are the same, so Names() shows directly which types passed. A failed ASSERT
  // here leaves only this helper, not the test.
  void AddHeader(int32_t id, const char* typeText) {
    OrvSubcueHeader header;
    header.SetName(typeText);
    header.SetTypeText(typeText);
    MessageRef message = GetMessageFromPool();
    ASSERT_EQ(header.SaveToMessage(*message), 0);
    const String path(("default/subcues/" + std::to_string(id)).c_str());
    ASSERT_EQ(window_->GetAutomationGateway().SetNodeData(path, message, 0, nullptr, nullptr), 0);
  }
  // Sorted, so the result does not depend on the table's own order; expected lists must be in byte
  // order too.
  std::vector<std::string> Names() const {
    SubcueLibraryTableWidget* table = window_->GetSubcueTable();
    std::vector<std::string> names;
    for (int32_t row = 0; row < table->GetNumRows(); ++row) {
      names.emplace_back(table->FindRowItem(table->GetRowID(row))->GetName().Cstr());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  void Type(const char* text) {
    window_->GetTypeChooser()->setEditText(text);
    window_->TypeFilterChanged();
  }

  msgkit_test::ScopedTemporaryFolder home_;
  ServerListener mixerListener_;  // a stand-in mixer: these tests look at the cue server's side
  OrvMessageTransceiverThreadPool pool_{msgkit_test::TestApplication()};
  std::unique_ptr<SubcueLibraryWindow> window_;
};

TEST_F(SubcueLibraryWindowCuedTest, TypeFilterNarrowsTheRowsTheServerSends) {
  using V = std::vector<std::string>;
  AddHeader(50, "Mixer Settings");
  AddHeader(51, "Input MIXER Levels");
  AddHeader(52, "Externals");
  AddHeader(53, "Reelix Deck (1,2)");
  ASSERT_TRUE(WaitForGui([&] { return window_->GetSubcueTable()->GetNumRows() >= 4; })) << cued_->Output();
  // The count is read here, not taken as four, and the cleared filter must bring exactly this
  // number back.
  const int32_t all = window_->GetSubcueTable()->GetNumRows();
  struct Row {
    const char* typed;
    V names;
  };
  const Row rows[] = {{"MIXER", V{"Input MIXER Levels", "Mixer Settings"}},
                      {"#9. Reelix Deck", V{"Reelix Deck (1,2)"}},
                      {"ext*", V{"Externals"}}};
  // The filter is not cleared between passes, so each one must both drop the old rows and fetch
  // the new.
  for (const Row& row : rows) {
    Type(row.typed);
    EXPECT_TRUE(WaitForGui([&] { return Names() == row.names; })) << row.typed << ": " << Names().size() << " rows";
  }
  // Empty text puts the all-types label back at once, while the rows return only after the server
  // answers, hence the wait.
  Type("");
  EXPECT_EQ(window_->GetTypeChooser()->currentText(), window_->GetAllTypesText());
  EXPECT_TRUE(WaitForGui([&] { return window_->GetSubcueTable()->GetNumRows() == all; }));
}

}  // namespace
}  // namespace msgkit
