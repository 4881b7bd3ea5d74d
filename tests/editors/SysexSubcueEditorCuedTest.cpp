// SysexSubcueEditorCuedTest.cpp — an externals subcue edited through its template controls in the host and stored by the real cue server.
#include "editors/SysexSubcueEditor.h"

#include "cued/CueServerProcessSupport.h"
#include "db/SysexSubcueData.h"
#include "editors/OrvTemplateNumericRange.h"
#include "editors/SubcueDropHandling.h"
#include "editors/SubcueEditorWidget.h"
#include "editors/script/TemplateEngine.h"
#include "msgkit/zlib/ZLibUtilityFunctions.h"
#include "support/ScopedTemporaryFolder.h"
#include "widgets/MixerChainTestSupport.h"

#include <gtest/gtest.h>

#include <QSlider>

#include <sys/stat.h>

#include <fstream>
#include <regex>
#include <string>

namespace msgkit {
namespace {

using msgkit_test::WaitUntilTrue;

const std::string kExternalsObserver = std::string(SONAVO_SOURCE_DIR) + "/tests/editors/project_observer.py";

// GenerateSysex puts mode and level between fixed bytes, so a stored entry shows both control
// values. The label is marked temporary and must therefore be absent from the stored control
// state.
constexpr const char* kStoredDevice = R"PY(from sveditor import *

def CreateGUI():
    AddWidget(type='range', name='level', min=0, max=127)
    AddWidget(type='menu', name='mode', items='Off=0\nOn=0x10')
    AddWidget(type='label', name='note', temporary=1, text='scratch')

def SetGUIToDefaults():
    SetValue('mode', 16)

def GenerateSysex():
    return [0xF0, 0x7D, GetValue('mode'), GetValue('level'), 0xF7]

def SaveUserData():
    return {'level': GetValue('level')}
)PY";

class SysexSubcueEditorCuedTest : public cued_process_test::CueServerProcessFixture {
 protected:
  // The templates and the server argument naming their folder must be in place before the base
  // SetUp and StartAll. The editor's process and the server are given the same folder, so both
  // work from the same script.
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    ASSERT_FALSE(templates_.Path().empty());
    WriteTemplate("_support/_version.txt", "4.6.1\n");
    WriteTemplate("Devices/Stored_Device.py", kStoredDevice);
    SetTemplatesFolderPath(String(templates_.Path().c_str()));
    extraCuedArgs_.push_back("templates=" + templates_.Path());
    CueServerProcessFixture::SetUp();
    StartAll();
    ASSERT_TRUE(msgkit_test::ConnectChain(connection_, pool_, chain_, cuePort_, connected_)) << cued_->Output();
  }
  void TearDown() override {
    CueServerProcessFixture::TearDown();
    SetTemplatesFolderPath(String());
  }
  void WriteTemplate(const std::string& relative, const std::string& text) const {
    const std::string path = templates_.Path() + "/" + relative;
    (void)mkdir(path.substr(0, path.rfind('/')).c_str(), 0700);
    std::ofstream(path) << text;
  }
  // Starts a new observer for each try and searches its complete output once it prints DONE. After
  // a timeout the last listing is still returned, so the caller's failure message can show what
  // was stored instead.
  std::string ObserveExternalsUntil(const std::string& pattern) {
    std::string seen;
    const std::regex re(pattern);
    (void)WaitUntilTrue([&] {
      msgkit_test::PythonPeer peer(kExternalsObserver, "externals", cuePort_);
      if (!peer.Started() || !peer.WaitForLine("DONE")) return false;
      (void)peer.Finish();
      seen = peer.Output();
      return std::regex_search(seen, re);
    });
    return seen;
  }

  // Declaration order matters: the chain holds a pointer to the transmitter, which refers to the
  // connection. Each must be built after, and destroyed before, the one it uses.
  msgkit_test::ScopedTemporaryFolder templates_{"svtemplates-cued-externals"};
  OrvMessageTransceiverThreadPool pool_{msgkit_test::TestApplication()};
  bool connected_ = false;
  OrvMessageTransceiverHandler connection_;
  msgkit_test::HandlerTransmitter transmitter_{connection_};
  CompleteAutomationUpdateGateway chain_{nullptr, false, true, &transmitter_, 1};
};

// Uploads a cue with an entry that has no control state yet, opens it in the host, moves one
// control and waits for the server's copy to change. With mode at its default 16 and level at 42,
// the bytes are f0 7d 10 2a f7.
TEST_F(SysexSubcueEditorCuedTest, AControlChangeIsStoredWithTheEntrysControlsAndBytes) {
  SysexSubcueData data;
  SysexEntryRef entry(new SysexEntry);
  entry->SetType(String("Devices"));
  entry->SetCommand(String("Stored Device"));
  ASSERT_EQ(data.GetEntries().AppendItem(entry), 0);
  MessageRef archive = ObtainMessageFromPool(0);
  ASSERT_EQ(data.SaveToMessage(*archive), 0);
  archive->what = kSubcueKindExternals;
  ASSERT_EQ(UploadNewCueWithSubcue(chain_, "Create Externals Subcue", "", "Lights", CompressMessage(archive, 6, true),
                                   -1, -1, false),
            0);
  const std::string made = ObserveExternalsUntil("Devices/Stored Device");
  // The server assigns the subcue's id, so it is read from the observer's listing before the host
  // can be pointed at it.
  std::smatch id;
  ASSERT_TRUE(std::regex_search(made, id, std::regex("subcues/(\\d+)/scd"))) << made;

  SubcueEditorWidget host(5, &chain_, nullptr, nullptr);
  host.SetSubcueID(std::stoi(id[1]), -1, -1);
  ASSERT_TRUE(WaitUntilTrue([&] { return host.GetCurrentEditor() != nullptr; })) << cued_->Output();
  auto* editor = dynamic_cast<SysexSubcueEditor*>(host.GetCurrentEditor());
  ASSERT_NE(editor, nullptr);
  // The controls belong to the single selected entry, and a read-only editor would not take the
  // edit, so wait for both before looking for the slider. A template's control name gets the
  // prefix "py_" as its object name.
  ASSERT_TRUE(WaitUntilTrue([&] { return !editor->IsReadOnly() && editor->GetSingleSelectedItem() != nullptr; }));
  auto* level = editor->GetTemplateWidget()->findChild<OrvTemplateNumericRange*>(QStringLiteral("py_level"));
  ASSERT_NE(level, nullptr);
  level->GetSlider()->setValue(42);  // the user moves the slider

  const std::string stored = ObserveExternalsUntil("bytes=f07d102af7");
  EXPECT_TRUE(std::regex_search(stored, std::regex("Devices/Stored Device gui=__userData,frame,port,py_level,py_mode,wait "
                                                   "bytes=f07d102af7")))
      << stored;  // the temporary label is not stored
}

}  // namespace
}  // namespace msgkit
