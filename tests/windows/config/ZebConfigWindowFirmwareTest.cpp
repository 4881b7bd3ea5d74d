// ZebConfigWindowFirmwareTest.cpp — firmware images and HTML archives sent by the configuration
// window to stand-in mixer and cue servers: plain images, zip archives checked before they
// are inflated, the questions for files of the wrong kind, and the error boxes.
#include "windows/config/ZebConfigWindow.h"

#include "msgkit/util/TypeCodes.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/OrvFileDialog.h"
#include "qtsupport/OrvMessageTransceiverThread.h"
#include "qtsupport/WindowTypes.h"
#include "support/ScopedTemporaryFolder.h"
#include "windows/ServerListener.h"
#include "windows/config/ZebConfigQuestionsSupport.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFile>
#include <QMessageBox>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace msgkit {
namespace {

using msgkit_test::WaitForGui;

// This Python script builds the zip files of these tests, so the archives the window unpacks do
// not come from its own zip code.
const std::string kFirmwareZipPeer = std::string(SONAVO_SOURCE_DIR) + "/tests/windows/config/firmware_zip_peer.py";
// This code marks the end of a listening round in Sent. The tests look for other codes, so the
// marker is not mistaken for an upload.
constexpr uint32_t kSentinelCode = MakeTypeCode("tEnd");

// The bytes the zip peer stores for an entry.
std::vector<uint8_t> PeerContent(const std::string& name, size_t size) {
  // The first two bytes are fixed as 0xF0 and 0x1F, and an image that starts so is sent without a
  // question. The rest depends on position and name length, so shifted or swapped content shows
  // up: for "plain" (5 characters) byte 2 is (2 * 7 + 5) % 256 = 19, for "a/b/FW.CSF" (10
  // characters) it is 24. The peer script must use the same formula.
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = i == 0 ? 0xF0 : i == 1 ? 0x1F : uint8_t((i * 7 + name.size()) % 256);
  return bytes;
}

// Connects a real window to two listeners in the test process, which stand in for the mixer and
// the cue server. A test calls an upload method directly, then reads from a listener what was
// sent, from asked_ which questions came up, and from the window's child message boxes which
// errors were shown. Questions get answer_ as their reply, so no modal box waits for a user.
class ZebConfigWindowFirmwareTest : public ::testing::Test {
 protected:
  // A failed ASSERT leaves SetUp at once. gtest then skips the test body but still runs TearDown,
  // which must therefore cope with a window that was not created.
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    ASSERT_EQ(home_.Create("sonavo-firmware", "HOME"), 0);
    ASSERT_TRUE(mixer_.Ok() && automation_.Ok());
    window_ = std::make_unique<ZebConfigWindow>(Queue<String>(), kAllWindowTypesAllowed);
    window_->SetConnectionMaster(&pool_);
    // The listeners choose the ports, so the window has to learn them before ConnectTo.
    window_->SetPortBases(mixer_.Port(), automation_.Port());
    window_->SetHostDaemonPort(1);
    window_->InitializeWindow();
    window_->ConnectTo("127.0.0.1");
    // Accepting proves the connection on the listener's side only. The wait below lets the
    // window's event loop run until the window itself counts both servers as connected, which the
    // uploads depend on.
    ASSERT_TRUE(mixer_.Accept());
    ASSERT_TRUE(automation_.Accept());
    ASSERT_TRUE(WaitForGui([&] { return window_->IsMixerConnected() && window_->IsAutomationConnected(); }));
    // The lambda reads answer_ when a question comes up, not when it is installed, so a test can
    // change the answer between cases.
    window_->SetModalAnswerer([this](QMessageBox& box) {
      asked_.push_back(ReadAskedQuestion(box));
      return int(answer_);
    });
  }
  // The window goes here, while the members its answerer writes to still exist. asked_ and answer_
  // are declared after window_ and would otherwise be destroyed before it.
  void TearDown() override {
    if (window_) window_->DisconnectFromServers();
    window_.reset();
  }
  std::string Path(const std::string& name) const { return home_.Path() + "/" + name; }
  // Opening with WriteOnly truncates, so a test can write the same name again with shorter content
  // and no old bytes remain.
  std::string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) const {
    QFile file(QString::fromStdString(Path(name)));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    EXPECT_EQ(file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())), qint64(bytes.size()));
    return Path(name);
  }
  // Entries have the form "name:size", for example "readme.txt:40". The single quotes keep names
  // with spaces together in the shell, which the archives named after their test case need; a name
  // must not contain a single quote itself.
  std::string WriteZip(const std::string& name, const std::vector<std::string>& entries) const {
    std::string command = "python3 '" + kFirmwareZipPeer + "' '" + Path(name) + "'";
    for (const std::string& entry : entries) command += " '" + entry + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return Path(name);
  }
  // What reached `listener` with what-code `code`, up to a marker sent after the action.
  std::vector<MessageRef> Sent(ServerListener& listener, IUpdateGateway& gateway, uint32_t code) {
    // The marker takes the same gateway as the upload and so arrives behind it. Reading up to the
    // marker proves that nothing was sent without waiting for a timeout.
    EXPECT_EQ(gateway.SendMessageToServer(GetMessageFromPool(kSentinelCode), nullptr), 0);
    std::vector<MessageRef> sent;
    // The bound keeps a lost marker from turning into an endless loop; after 1000 messages the
    // test fails instead.
    for (int i = 0; i < 1000; ++i) {
      const MessageRef m = listener.ReadMessage();
      // A null message ends the round like the marker does, and the caller gets what was collected
      // up to then.
      if (!m || m->what == kSentinelCode) return sent;
      if (m->what == code) sent.push_back(m);
    }
    ADD_FAILURE() << "the marker never came";
    return sent;
  }
  // Gives an empty vector when the field is missing or does not hold a ByteBuffer, so a comparison
  // with the expected bytes fails without a crash. The bytes are copied and do not depend on the
  // message staying alive.
  static std::vector<uint8_t> RawField(const Message& m, const char* name) {
    FlatCountableRef ref;
    if (m.ReadFlatReference(name, 0, ref) != 0) return {};
    const auto* buffer = dynamic_cast<const ByteBuffer*>(ref.GetItem());
    if (buffer == nullptr) return {};
    return std::vector<uint8_t>(buffer->GetBuffer(), buffer->GetBuffer() + buffer->GetNumBytes());
  }
  // Finds boxes at any depth below the window, hidden ones included. Boxes left over from an
  // earlier case would be counted again, which is why the loops below delete them.
  std::vector<QString> ErrorTexts(const QString& title) const {
    std::vector<QString> texts;
    for (QMessageBox* box : window_->findChildren<QMessageBox*>()) {
      if (box->windowTitle() == title) texts.push_back(box->text());
    }
    return texts;
  }

  msgkit_test::ScopedTemporaryFolder home_;
  ServerListener mixer_;
  ServerListener automation_;
  OrvMessageTransceiverThreadPool pool_{msgkit_test::TestApplication()};
  std::unique_ptr<ZebConfigWindow> window_;
  std::vector<AskedQuestion> asked_;
  QMessageBox::StandardButton answer_ = QMessageBox::Ok;
};

// Each case runs in the same window and checks four results together: the return value, the images
// the mixer received in order, the questions asked and the error box.
TEST_F(ZebConfigWindowFirmwareTest, SendsImagesOfPlainFilesAndArchives) {
  const std::vector<uint8_t> image = PeerContent("plain", 70000);
  // These bytes do not start like the images of PeerContent, so the window has to ask before it
  // sends them.
  std::vector<uint8_t> foreign = {'M', 'Z', 1, 2, 3};
  struct Case {
    const char* name;
    std::vector<std::string> files;
    QMessageBox::StandardButton answer;
    std::vector<std::vector<uint8_t>> images;  // as sent, in order
    size_t questions;
    const char* error;  // "" none; %1 is the first file
  };
  const std::string plain = WriteFile("fw.csf", image);
  const std::string odd = WriteFile("odd.csf", foreign);
  // One byte over the limit is the smallest size that must be refused. The case expects no
  // question, so the size is dealt with before the user is asked about the content.
  const std::string big = WriteFile("big.csf", std::vector<uint8_t>(kMaxFirmwareImageBytes + 1, 0xF0));
  // The image lies two folders deep and has an upper case extension, and it must still be found.
  // The text file beside it must not be sent.
  const std::string nested = WriteZip("nested.zip", {"a/b/FW.CSF:3000", "readme.txt:40"});
  const std::string none = WriteZip("none.zip", {"readme.txt:40", "docs/notes.html:90"});
  const Case cases[] = {
      {"plain image", {plain}, QMessageBox::Ok, {image}, 0, ""},
      {"foreign file, sent anyway", {odd}, QMessageBox::Ok, {foreign}, 1, ""},
      {"foreign file, declined", {odd}, QMessageBox::Cancel, {}, 1, ""},
      {"too large", {big}, QMessageBox::Ok, {}, 0, "Couldn't read firmware file %1"},
      {"missing", {Path("gone.csf")}, QMessageBox::Ok, {}, 0, "Couldn't read firmware file %1"},
      {"archive in folders", {nested}, QMessageBox::Ok, {PeerContent("a/b/FW.CSF", 3000)}, 0, ""},
      {"archive without images", {none}, QMessageBox::Ok, {}, 0, "Couldn't find any valid .csf files inside %1"},
      {"several files", {nested, plain}, QMessageBox::Ok, {PeerContent("a/b/FW.CSF", 3000), image}, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Questions add up over the whole test, so the list is emptied to let the counts below apply
    // to this case alone.
    asked_.clear();
    answer_ = c.answer;
    QStringList files;
    for (const std::string& f : c.files) files.append(QString::fromStdString(f));
    const int result = window_->UploadFirmware(files);
    // Declining a foreign file is not a failure: that case sends nothing and still returns 0. The
    // cases with an error text return -1.
    EXPECT_EQ(result, *c.error ? -1 : 0);
    const std::vector<MessageRef> sent = Sent(mixer_, window_->GetMixerGateway(), MakeTypeCode("ovt6"));
    std::vector<std::vector<uint8_t>> images;
    for (const MessageRef& m : sent) {
      bool vb = false;
      EXPECT_EQ(m->ReadBool("vb", vb), 0);
      EXPECT_TRUE(vb);
      images.push_back(RawField(*m, "d"));
    }
    EXPECT_TRUE(images == c.images) << images.size() << " images sent";
    // This has to be an ASSERT, because the lines below index asked_[0].
    ASSERT_EQ(asked_.size(), c.questions);
    if (c.questions > 0) {
      EXPECT_EQ(asked_[0].title, "Mixer Configuration Window Warning");
      EXPECT_EQ(asked_[0].text, QString::fromStdString("File " + odd +
                                                       " does not appear to be a valid Quil Firmware file.  "
                                                       "Should I send it anyway?"));
      // Pressing Enter or Escape must not send a doubtful file, so the rejecting button has to be
      // both the default and the escape button.
      EXPECT_TRUE(asked_[0].rejectIsDefaultAndEscape);
    }
    const std::vector<QString> errors = ErrorTexts("ZebConfig Upload Firmware Error");
    if (*c.error) {
      ASSERT_EQ(errors.size(), 1u);
      // The text in the table holds %1, which arg() replaces with the path of the case's first
      // file.
      EXPECT_EQ(errors[0], QString(c.error).arg(QString::fromStdString(c.files[0])));
    } else {
      EXPECT_TRUE(errors.empty());
    }
    // findChildren returns a list of its own, so deleting the boxes, which also removes them from
    // the window, does not disturb the loop.
    for (QMessageBox* box : window_->findChildren<QMessageBox*>()) delete box;
  }
}

// The checks cover the whole archive before its first image goes out, so a bad archive does not
// leave the mixer with part of an upload.
TEST_F(ZebConfigWindowFirmwareTest, ArchiveFailingItsDirectoryChecksSendsNothingOfIt) {
  struct Case {
    const char* name;
    std::vector<std::string> entries;
    uint32_t maxEntry;
    uint64_t maxTotal;
  };
  // In the first row both entries are below 4000, but 3000 + 3000 = 6000 exceeds the total of
  // 5000. In the second the total of 7500 fits into 100000, but notes.txt with 4500 exceeds the
  // entry limit of 4000, which counts although it is no image.
  const Case cases[] = {
      // The first image alone would pass: the directory is checked before anything is sent.
      {"total past the cap", {"one.csf:3000", "two.csf:3000"}, 4000, 5000},
      {"one entry too large", {"one.csf:3000", "notes.txt:4500"}, 4000, 100000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Small limits let archives of a few thousand bytes reach them.
    window_->SetFirmwareArchiveLimits(c.maxEntry, c.maxTotal);
    const std::string zip = WriteZip(std::string(c.name) + ".zip", c.entries);
    EXPECT_EQ(window_->UploadFirmware({QString::fromStdString(zip)}), -1);
    EXPECT_TRUE(Sent(mixer_, window_->GetMixerGateway(), MakeTypeCode("ovt6")).empty());
    const std::vector<QString> errors = ErrorTexts("ZebConfig Upload Firmware Error");
    ASSERT_EQ(errors.size(), 1u);
    // Only the start is compared: after the colon follows a reason whose wording this test leaves
    // open.
    EXPECT_TRUE(errors[0].startsWith(QString::fromStdString("Couldn't read firmware archive " + zip + ": ")))
        << errors[0].toStdString();
    for (QMessageBox* box : window_->findChildren<QMessageBox*>()) delete box;
  }
}

// The warning is an ordinary child box and not a question for the modal answerer, so the test has
// to find it and press its button.
TEST_F(ZebConfigWindowFirmwareTest, WarnsThenDisablesAudioAndOffersTheFirmwareFiles) {
  window_->UploadFirmwareRequester();
  const std::vector<QString> warnings = ErrorTexts("ZebConfig Firmware Upload Warning");
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_TRUE(warnings[0].startsWith("Uploading firmware requires that all audio processing be disabled."));
  QMessageBox* box = nullptr;
  for (QMessageBox* b : window_->findChildren<QMessageBox*>()) box = b;
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(window_->GetFirmwareDialog(), nullptr) << "nothing happens before the answer";
  box->button(QMessageBox::Ok)->click();
  // The file dialog may appear only after further events have run, hence the wait instead of a
  // direct check.
  ASSERT_TRUE(WaitForGui([&] { return window_->GetFirmwareDialog() != nullptr; }));
  EXPECT_EQ(window_->GetFirmwareDialog()->windowTitle(), "Upload Firmware");
  // Exactly one message with this code must have reached the mixer once the warning was accepted.
  EXPECT_EQ(Sent(mixer_, window_->GetMixerGateway(), MakeTypeCode("ovtL")).size(), 1u);
}

TEST_F(ZebConfigWindowFirmwareTest, HTMLArchiveGoesToTheCueServerAfterItsCheck) {
  // A zip file starts with "PK" followed by the bytes 3 and 4. The rest here is no real archive,
  // so the window can be judging by the start alone, and the bytes must arrive unchanged.
  const std::vector<uint8_t> zipped = {'P', 'K', 3, 4, 9, 9, 9};
  const std::vector<uint8_t> other = {'<', 'h', 't', 'm', 'l', '>'};
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    QMessageBox::StandardButton answer;
    bool sent;
    size_t questions;
  };
  const Case cases[] = {
      {"zip", zipped, QMessageBox::Ok, true, 0},
      {"not a zip, sent anyway", other, QMessageBox::Ok, true, 1},
      {"not a zip, declined", other, QMessageBox::Cancel, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    asked_.clear();
    answer_ = c.answer;
    const std::string path = WriteFile("site.zip", c.bytes);
    // Declining returns 0 as well, so the return value does not tell whether the file went out;
    // the messages read below do.
    EXPECT_EQ(window_->UploadHTML({QString::fromStdString(path)}), 0);
    const std::vector<MessageRef> sent = Sent(automation_, window_->GetAutomationGateway(), MakeTypeCode("Cued"));
    // The count is asserted first because sent[0] is read next.
    ASSERT_EQ(sent.size(), c.sent ? 1u : 0u);
    if (c.sent) EXPECT_EQ(RawField(*sent[0], "filedata"), c.bytes);
    ASSERT_EQ(asked_.size(), c.questions);
    if (c.questions > 0) {
      EXPECT_EQ(asked_[0].text, "This file does not appear to be a valid ZIP file.  Should I send it anyway?");
    }
    EXPECT_TRUE(ErrorTexts("ZebConfig Upload HTML ZIP Error").empty());
  }
  // Too large or missing: one error naming the file, nothing sent.
  const std::string big = WriteFile("big.zip", std::vector<uint8_t>(kMaxFirmwareImageBytes + 1, 'P'));
  for (const std::string& path : {big, Path("gone.zip")}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(window_->UploadHTML({QString::fromStdString(path)}), -1);
    EXPECT_TRUE(Sent(automation_, window_->GetAutomationGateway(), MakeTypeCode("Cued")).empty());
    const std::vector<QString> errors = ErrorTexts("ZebConfig Upload HTML ZIP Error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], QString::fromStdString("Couldn't read ZIP file " + path));
    for (QMessageBox* box : window_->findChildren<QMessageBox*>()) delete box;
  }
}

// Plays the end of an upload by calling the window's completion method directly, first as a
// failure and then once more as a success for the same id.
TEST_F(ZebConfigWindowFirmwareTest, FinishedUploadsAreReportedOnce) {
  ASSERT_EQ(window_->UploadFirmware({QString::fromStdString(WriteFile("fw.csf", PeerContent("x", 10)))}), 0);
  const int32_t id = window_->GetFirmwareOperation();
  // A running upload has an id of 0 or more, and -1 stands for none, as the check after the
  // completion shows.
  ASSERT_GE(id, 0);
  window_->ProgressOperationCompleted(id, false);
  EXPECT_EQ(window_->GetFirmwareOperation(), -1);
  ASSERT_EQ(ErrorTexts("ZebConfig Firmware Upload Error").size(), 1u);
  EXPECT_EQ(ErrorTexts("ZebConfig Firmware Upload Error")[0],
            QString::fromStdString("Upload of firmware " + Path("fw.csf") + " failed!"));
  // The id was dropped with the first report, so this second one must not open a box, although it
  // claims success.
  window_->ProgressOperationCompleted(id, true);
  EXPECT_TRUE(ErrorTexts("ZebConfig Firmware Upload Complete").empty()) << "an ended operation is not reported again";
}

}  // namespace
}  // namespace msgkit
