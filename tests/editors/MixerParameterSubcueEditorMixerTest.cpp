// MixerParameterSubcueEditorMixerTest.cpp — the mixer-settings editor on the real mixer daemon: its configuration resolves wildcards and a recapture fills the rows.
#include "editors/MixerParameterSubcueEditor.h"

#include "controlpoints/AddressProtocolTranslator.h"
#include "controlpoints/FrameAddressProtocolTranslator.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/OrvListWidget.h"
#include "widgets/MixerChainTestSupport.h"

#include <gtest/gtest.h>

#include <QPushButton>

#include <algorithm>
#include <string>
#include <vector>

namespace msgkit {
namespace {

using msgkit_test::WaitUntilTrue;

TEST(MixerParameterSubcueEditorMixerTest, RecaptureResolvesWildcardsThroughTheDaemonsConfiguration) {
  ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
  msgkit_test::MixerChain run;
  ASSERT_TRUE(run.Started()) << run.Output();
  Zeb9AddressProtocolTranslator translator;
  // The registered pointer refers to a local object. The inner block destroys the editor first,
  // and only then is the pointer cleared, while the translator still exists.
  SetAddressProtocolTranslator(&translator);
  {
    MixerParameterSubcueEditor editor(&run.chain, nullptr);
    editor.SetSubcueID(4);
    MixerParameterSubcueData data;
    MixerParameterAddressesEntryRef entry(NewObject<MixerParameterAddressesEntry>());
    IndexedBlockAddressSet wildcard;
    ASSERT_EQ(wildcard.SetFromString(String("Input Level *"), true), 0);
    ASSERT_EQ(entry->SetAddresses(wildcard), 0);
    ASSERT_EQ(data.GetEntries().AppendItem(entry), 0);
    Message loaded;
    ASSERT_EQ(data.SaveToMessage(loaded), 0);
    loaded.what = 0;
    ASSERT_EQ(editor.SetSubcueData(loaded), 0);
    EXPECT_FALSE(editor.GetRecaptureAllButton()->isEnabled()) << "no configuration yet";

    // The daemon's configuration of three inputs arrives through System Config.
    ASSERT_EQ(run.connection.SendMessageToSession(msgkit_test::DaemonConfig({{0, 3, 0}})), 0);
    // The configuration arrives asynchronously. With a row already loaded, it is the last thing
    // the button waits for, so its enabling shows that the editor has the configuration.
    ASSERT_TRUE(WaitUntilTrue([&] { return editor.GetRecaptureAllButton()->isEnabled(); })) << run.Output();
    ASSERT_TRUE(editor.GetConfiguration());

    editor.RecaptureAll();
    // The key is "b" followed by the subcue ID set above, 4.
    EXPECT_STREQ(editor.GetPendingKey().Cstr(), "b4");
    // The pending key goes empty when the request ends. Reading the rows before that would still
    // show the wildcard without values.
    ASSERT_TRUE(WaitUntilTrue([&] { return editor.GetPendingKey().Length() == 0; })) << run.Output();
    std::vector<std::string> rows;
    for (AddressSetItem* row : editor.GetRows()) {
      rows.push_back(row->text(int(AddressSetColumn::kControlPoints)).toStdString());
      EXPECT_NE(row->GetTarget().value.GetType(), kValueTypeUnset) << rows.back();
    }
    // A single row also shows that the three levels came back alike: the editor lists neighbouring
    // inputs separately when their values differ.
    std::sort(rows.begin(), rows.end());
    // The wildcard row becomes the inputs the configuration has, each with its value.
    EXPECT_EQ(rows, (std::vector<std::string>{"Input 1-3 Level"})) << run.Output();
  }
  SetAddressProtocolTranslator(nullptr);
}

}  // namespace
}  // namespace msgkit
