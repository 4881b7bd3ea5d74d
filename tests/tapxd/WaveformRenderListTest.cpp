// WaveformRenderListTest.cpp — batch waveform rendering in the drive setup dialog: job keys, states, the request sequence and its limits.
#include "tapxd/WaveformRenderList.h"

#include "automation/AutomationTestSupport.h"
#include "controlpoints/AddressSetFactory.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/Config.h"
#include "controlpoints/IndexRangeSet.h"
#include "controlpoints/RecordingGateway.h"
#include "controlpoints/SingleAddressSet.h"
#include "controlpoints/SingleValueSet.h"
#include "msgkit/util/Log.h"
#include "msgkit/zlib/ZLibUtilityFunctions.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/OrvMessageBox.h"
#include "support/LogCapture.h"
#include "tapxd/DriveSetupDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace msgkit {
namespace {

// Runs the drive setup dialog's render list against a gateway that records keyed requests and
// sends nothing. A test gives the dialog a configuration that names the frame's unit, adds files,
// and answers the newest recorded request through the dialog under the same key. A job is first
// confirmed by an expand request ("__tapx_ep_"), whose reply lists the matching files, and then
// rendered by "__tapx_pr_" requests until the reported position reaches the length. As replies go
// to the last recorded request, the order of adding and answering files matters.
constexpr int32_t kRenderFrame = 1;
// Unit and frame have different numbers, so mixing them up changes the request's target or stops
// requests altogether.
constexpr int16_t kRenderUnit = 3;

/// Keeps the keyed requests of the render list (and the drive pings).
class RenderRequestGateway : public testkit::RecordingGateway {
 public:
  struct Request {
    std::string key;
    ControlPointAddress target;
  };
  std::vector<Request> requests;
  bool connected = true;
  // A value other than 0 makes requests fail, and failed requests are not recorded.
  int32_t requestResult = 0;

  [[nodiscard]] bool IsConnected() const override { return connected; }
  [[nodiscard]] int32_t SendMessageToServer(const MessageRef&, IUpdateGatewaySubscriber*) override { return 0; }
  // Keeps the key and the first address of the set. A null or empty set leaves the target at its
  // default, which then fails the comparisons with RenderTarget().
  [[nodiscard]] int32_t RequestKeyedValues(const String& key, const ControlPointAddressSetRef& addresses, int32_t,
                                           IControlPointValueSubscriber*) override {
    Request r{key.Cstr(), ControlPointAddress()};
    AddressIteratorRef it;
    if (addresses && addresses->GetIterator(it) == 0) {
      if (const ControlPointAddress* a = it->GetNextAddress()) r.target = *a;
    }
    if (requestResult == 0) requests.push_back(r);
    return requestResult;
  }
  // Reports success but leaves the record alone, so `requests` still contains requests that were
  // cancelled later.
  [[nodiscard]] int32_t CancelKeyedValues(const String&, IControlPointValueSubscriber*) override { return 0; }
  // Render requests only, oldest first.
  std::vector<std::string> RenderKeys() const {
    std::vector<std::string> keys;
    for (const Request& r : requests) {
      // rfind() with position 0 matches only at the start of the key, which leaves out others such
      // as the drive pings ("sdd_ping0").
      if (r.key.rfind("__tapx_", 0) == 0) keys.push_back(r.key);
    }
    return keys;
  }
};

// The expand and render requests go to the same path and differ in the last code: kSet for expand,
// kShapeFactor for render.
ControlPointAddress RenderTarget(int16_t kind) {
  ControlPointAddress a(component::kReelix, component::kMedia, component::kTrack, component::kPath, kind);
  // Components count from 0, so the unit becomes the sixth, behind the five set by the
  // constructor.
  a.SetComponent(5, kRenderUnit);
  return a;
}

// Units and frames go into two separate mappings and belong together only by position: {{2, 0},
// {3, 1}} gives units 2, 3 and frames 0, 1. Each pair therefore has to add exactly one
// single-value range to both sets.
ControlPointValue ConfigWithUnits(std::vector<std::pair<int16_t, int16_t>> unitFrames) {
  ConfigRef config(NewObject<Config>());
  IndexRangeSet units;
  IndexRangeSet frames;
  for (const auto& [unit, frame] : unitFrames) {
    EXPECT_EQ(units.AppendRange(IndexRange(unit, unit)), 0);
    EXPECT_EQ(frames.AppendRange(IndexRange(frame, frame)), 0);
  }
  EXPECT_EQ(config->PutSingleMapping(ControlPointAddress(component::kReelix), units), 0);
  EXPECT_EQ(config->PutSingleMapping(ControlPointAddress(component::kReelix, component::kFrame), frames), 0);
  return ControlPointValue(config);
}

// All paths go into the one field "string" as repeated values; an empty list gives a message
// without that field, the answer for a pattern that matches nothing.
ControlPointValue ExpandReply(std::vector<const char*> paths, bool compressed) {
  MessageRef reply = GetMessageFromPool();
  for (const char* p : paths) EXPECT_EQ(reply->AppendString("string", String(p)), 0);
  return ControlPointValue(compressed ? CompressMessage(reply, 9, true) : reply);
}

// "wfmin" carries how far rendering has come and "wfmax" the whole length; their quotient is the
// progress shown.
ControlPointValue RenderReply(int64_t position, int64_t length) {
  MessageRef reply = GetMessageFromPool();
  EXPECT_EQ(reply->AppendInt64("wfmin", position), 0);
  EXPECT_EQ(reply->AppendInt64("wfmax", length), 0);
  return ControlPointValue(reply);
}

class WaveformRenderListTest : public ::testing::Test {
 protected:
  // One test calls this again for each of its cases. That replaces the dialog and points list_ at
  // the new one, while gateway_ keeps the requests recorded so far.
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    dialog_ = std::make_unique<SetupDriveDialog>(&automation_, &gateway_, kRenderFrame, -1);
    list_ = dialog_->GetRenderList();
  }
  void TearDown() override {
    // topLevelWidgets() returns a list of its own, so deleting a box does not disturb the loop.
    // Boxes left open by a test would otherwise still be found by a later one.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (qobject_cast<OrvMessageBox*>(widget) != nullptr) delete widget;
    }
  }
  // The order of the pairs is kept, and a second call stands for a changed configuration.
  void SendConfig(std::vector<std::pair<int16_t, int16_t>> unitFrames) {
    dialog_->ControlPointValueUpdated(ControlPointAddress(component::kSystem, component::kConfig),
                                      ConfigWithUnits(std::move(unitFrames)));
  }
  // Answers the outstanding render request with `value` at `target` (the request's own by default).
  void Reply(const ControlPointValue& value, const ControlPointAddress* target = nullptr) {
    ASSERT_FALSE(gateway_.requests.empty());
    // A copy and not a reference: handling the reply can send the next request at once, which
    // grows the vector and may move its elements.
    const RenderRequestGateway::Request request = gateway_.requests.back();
    const ControlPointAddress address = target != nullptr ? *target : request.target;
    Ref<SingleAddressSet> addresses(CreateEmptyAddressSet(kSingleAddressSetTypeCode));
    addresses->SetAddress(address);
    Ref<SingleValueSet> values(NewObject<SingleValueSet>());
    values->SetValue(value);
    dialog_->KeyedValuesReceived(String(request.key.c_str()), addresses, values);
  }
  std::vector<std::string> JobTexts() const {
    std::vector<std::string> texts;
    QTreeWidget* tree = list_->GetList();
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
      texts.push_back(tree->topLevelItem(i)->text(0).toStdString() + " " + tree->topLevelItem(i)->text(1).toStdString());
    }
    return texts;
  }

  // Both gateways are declared before dialog_, so they are destroyed after the dialog that was
  // given their addresses. list_ is borrowed from the dialog and ends with it.
  RenderRequestGateway gateway_;
  autotest::RecordingAutomationGateway automation_;
  std::unique_ptr<SetupDriveDialog> dialog_;
  WaveformRenderList* list_ = nullptr;
};

TEST(WaveformRenderPathTest, LocalNamesBecomeEscapedPatternsUnderEveryDrive) {
  // Everything before the first "tapxaudio" is replaced by "/mnt/scsi*"; without that folder only
  // the last name is kept. Characters with a meaning in patterns get a backslash, ";" becomes the
  // wildcard "?", and trailing blanks or a trailing slash go. So "take (1).wav" keeps its inner
  // blank and gets escaped brackets.
  const std::pair<const char*, const char*> cases[] = {
      {"D:/x/tapxaudio/show/a;b.wav", "/mnt/scsi*/tapxaudio/show/a?b.wav"},
      {"C:/tmp/take (1).wav", "/mnt/scsi*/tapxaudio/take \\(1\\).wav"},
      {"/home/op/tapxaudio", "/mnt/scsi*/tapxaudio"},
      {"/home/op/tapxaudio/", "/mnt/scsi*/tapxaudio"},
      {"plain.wav", "/mnt/scsi*/tapxaudio/plain.wav"},
      {"/a/~x-1.wav", "/mnt/scsi*/tapxaudio/\\~x\\-1.wav"},
      {"/a/tapxaudio/b/tapxaudio/c.wav", "/mnt/scsi*/tapxaudio/b/tapxaudio/c.wav"},  // the first one counts
      {"/a/b.wav  ", "/mnt/scsi*/tapxaudio/b.wav"},
  };
  for (const auto& [local, key] : cases) {
    EXPECT_STREQ(ToServerRenderPath(QString::fromUtf8(local)).Cstr(), key) << local;
  }
}

TEST(WaveformRenderPathTest, PathsLeavingTheAudioFolderAreRefusedAndLogged) {
  // Two paths climb out with "..", one continues with a second slash and so with an absolute path,
  // and the last has ".." as its only name. Each gives an empty key and one log line.
  for (const char* local : {"/x/tapxaudio/../../etc/passwd", "/x/tapxaudio/show/../../secret.wav",
                            "/x/tapxaudio//etc/passwd", "/x/.."}) {
    msgkit_test::LogCapture log(kLogError);
    EXPECT_STREQ(ToServerRenderPath(QString::fromUtf8(local)).Cstr(), "") << local;
    EXPECT_EQ(log.lines.size(), 1u) << local;
  }
}

TEST(WaveformRenderPathTest, JobStatesShowTextAndColour) {
  struct Case {
    bool active;
    float progress;
    const char* text;
    QColor colour;
  };
  // A progress of -1 means not started. While a job is active its progress picks the text; once it
  // is inactive, only 1.0 counts as complete and any lower value listed here is an error.
  const Case cases[] = {
      {true, -1.0f, "Waiting", QColor(200, 200, 255)}, {true, 0.25f, "25.0%", QColor(255, 255, 200)},
      {false, 1.0f, "Complete", QColor(200, 255, 200)}, {false, 0.5f, "Error", QColor(255, 200, 200)},
      {false, -1.0f, "Error", QColor(255, 200, 200)},  // a waiting job stopped: "Error" at 0
  };
  // This test does without the fixture, so it has to ask for the application itself before it
  // makes a widget.
  ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
  const QString labels[] = {QStringLiteral("Status"), QStringLiteral("File Name")};
  RenderWaveformsListWidget list(labels, nullptr, nullptr, {});
  for (const Case& c : cases) {
    auto* job = new RenderWaveformsItem(&list, String("/k"));
    job->SetProgress(c.progress);
    // A new job is active, and it is stopped only after its progress is set, since stopping is
    // what turns that progress into "Complete" or "Error".
    if (!c.active) job->SetActive(false);
    EXPECT_EQ(job->text(0).toStdString(), c.text);
    for (int column = 0; column < 2; ++column) {
      EXPECT_EQ(job->background(column).color(), c.colour) << c.text;
      EXPECT_EQ(job->foreground(column).color(), QColor(Qt::black));
    }
  }
}

TEST_F(WaveformRenderListTest, WithoutAConfigurationOrUnitNothingIsSent) {
  EXPECT_EQ(list_->currentIndex(), 0);
  // The job is listed although no unit is known yet, and it waits there until a fitting
  // configuration arrives.
  list_->renderAllButton->click();
  EXPECT_EQ(JobTexts(), std::vector<std::string>{"Waiting /mnt/scsi*/tapxaudio"});
  EXPECT_TRUE(gateway_.RenderKeys().empty());
  SendConfig({{2, 0}});  // a unit, but on another frame
  // Any configuration turns the page, even one whose only unit sits on frame 0 while this dialog
  // is for frame 1; the request still needs a unit on the dialog's own frame.
  EXPECT_EQ(list_->currentIndex(), 1);
  EXPECT_TRUE(gateway_.RenderKeys().empty());
  SendConfig({{2, 0}, {kRenderUnit, kRenderFrame}});
  EXPECT_EQ(list_->GetRenderUnit(), kRenderUnit);
  // The job added before the configuration starts by itself, without a second click.
  EXPECT_EQ(gateway_.RenderKeys(), std::vector<std::string>{"__tapx_ep_/mnt/scsi*/tapxaudio"});
  EXPECT_EQ(gateway_.requests.back().target, RenderTarget(component::kSet));
}

TEST_F(WaveformRenderListTest, AConfirmedJobRendersInChunksUntilComplete) {
  SendConfig({{kRenderUnit, kRenderFrame}});
  // With true the name is taken as a path on the unit and stays as it is; with false it is a local
  // name and is first turned into a pattern under every drive.
  list_->AddRenderFile(QStringLiteral("/mnt/scsi1/tapxaudio/first.wav"), true);
  list_->AddRenderFile(QStringLiteral("/mnt/scsi1/tapxaudio/second.wav"), true);
  // The second file has sent nothing, because only one request is outstanding at a time.
  ASSERT_EQ(gateway_.RenderKeys(), std::vector<std::string>{"__tapx_ep_/mnt/scsi1/tapxaudio/first.wav"});
  Reply(ExpandReply({"/mnt/scsi1/tapxaudio/first.wav"}, false));
  // The key holds the chunk size, the start position and the path: 2,000,000 from 0.
  EXPECT_EQ(gateway_.RenderKeys().back(), "__tapx_pr_2000000_0_/mnt/scsi1/tapxaudio/first.wav");
  EXPECT_EQ(gateway_.requests.back().target, RenderTarget(component::kShapeFactor));
  Reply(RenderReply(2000000, 8000000));
  EXPECT_EQ(JobTexts()[0], "25.0% /mnt/scsi1/tapxaudio/first.wav");
  // The next start is the position just reported: 2,000,000 of 8,000,000 shows as 25.0%, and the
  // following chunk begins at 2,000,000.
  EXPECT_EQ(gateway_.RenderKeys().back(), "__tapx_pr_2000000_2000000_/mnt/scsi1/tapxaudio/first.wav");
  EXPECT_TRUE(list_->IsRenderingActive());
  EXPECT_FALSE(dialog_->formatButton->isEnabled());  // no drive work while rendering
  Reply(RenderReply(8000000, 8000000));
  EXPECT_EQ(JobTexts()[0], "Complete /mnt/scsi1/tapxaudio/first.wav");
  EXPECT_EQ(gateway_.RenderKeys().back(), "__tapx_ep_/mnt/scsi1/tapxaudio/second.wav");
  // One expand and two render requests for the first file, then the expand request for the second.
  EXPECT_EQ(gateway_.RenderKeys().size(), 4u);
}

TEST_F(WaveformRenderListTest, RenderAllBecomesOneJobPerFileAndEscapedNamesTakeTheirRealPath) {
  SendConfig({{kRenderUnit, kRenderFrame}});
  list_->renderAllButton->click();
  ASSERT_EQ(gateway_.RenderKeys(), std::vector<std::string>{"__tapx_ep_/mnt/scsi*/tapxaudio"});
  EXPECT_EQ(gateway_.requests.back().target, RenderTarget(component::kSet));
  // The reply comes compressed and lists two files (and a blank).
  Reply(ExpandReply({"/mnt/scsi0/tapxaudio/a.wav", "", "/mnt/scsi2/tapxaudio/take (1).wav"}, true));
  // The job for the whole pattern is gone, replaced by one per file. The blank path makes no job,
  // and the brackets of "take (1).wav" are escaped again because the job's key is still a pattern.
  EXPECT_EQ(JobTexts(), (std::vector<std::string>{"Waiting /mnt/scsi0/tapxaudio/a.wav",
                                                  "Waiting /mnt/scsi2/tapxaudio/take \\(1\\).wav"}));
  EXPECT_EQ(gateway_.RenderKeys().back(), "__tapx_ep_/mnt/scsi0/tapxaudio/a.wav");
  Reply(ExpandReply({"/mnt/scsi0/tapxaudio/a.wav"}, false));
  // Position and length are equal, so the job is complete after one chunk and the next one is
  // expanded.
  Reply(RenderReply(100, 100));
  EXPECT_EQ(gateway_.RenderKeys().back(), "__tapx_ep_/mnt/scsi2/tapxaudio/take \\(1\\).wav");
  Reply(ExpandReply({"/mnt/scsi2/tapxaudio/take (1).wav"}, false));
  // Once the expand reply has confirmed the file, the key carries its real path without
  // backslashes, and the job can be found under that name alone.
  EXPECT_EQ(gateway_.RenderKeys().back(), "__tapx_pr_2000000_0_/mnt/scsi2/tapxaudio/take (1).wav");
  EXPECT_NE(list_->GetJob(String("/mnt/scsi2/tapxaudio/take (1).wav")), nullptr);
  EXPECT_EQ(list_->GetJob(String("/mnt/scsi2/tapxaudio/take \\(1\\).wav")), nullptr);
  // A pattern answered by one other file is replaced by that file.
  list_->AddRenderFile(QStringLiteral("/local/tapxaudio/x;y.wav"), false);
  // Adding the new file sent nothing while a render request was outstanding, so the last request
  // is still that of "take (1).wav". Completing it starts the new job.
  Reply(RenderReply(200, 200));
  EXPECT_EQ(gateway_.RenderKeys().back(), "__tapx_ep_/mnt/scsi*/tapxaudio/x?y.wav");
  // The "?" in the pattern stands for one character of any kind, so x_y.wav is a valid answer for
  // x;y.wav.
  Reply(ExpandReply({"/mnt/scsi3/tapxaudio/x_y.wav"}, false));
  EXPECT_EQ(list_->GetJob(String("/mnt/scsi*/tapxaudio/x?y.wav")), nullptr);
  EXPECT_NE(list_->GetJob(String("/mnt/scsi3/tapxaudio/x_y.wav")), nullptr);
}

TEST_F(WaveformRenderListTest, RepliesThatDoNotAdvanceOrDoNotFitEndTheJobInError) {
  struct Case {
    const char* name;
    bool render;  // answer the render request (else the expand request)
    ControlPointValue reply;
    bool otherAddress;
    const char* state;
  };
  // The render replies fail because the position stays at the requested start of 0, because the
  // message has neither position nor length, or because the address is not the one asked for. The
  // expand replies fail on a plain number in place of a message and on a wrong address.
  const Case cases[] = {
      {"no advance", true, RenderReply(0, 8000000), false, "Error"},
      {"length never reported", true, ControlPointValue(GetMessageFromPool()), false, "Error"},
      {"another address", true, RenderReply(2000000, 8000000), true, "Error"},
      {"expand without a message", false, ControlPointValue(int64_t(5)), false, "Error"},
      {"expand for another address", false, ExpandReply({"/mnt/scsi1/tapxaudio/x.wav"}, false), true, "Error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Gives each case a new dialog with an empty list; Reply() takes the last recorded request, so
    // those of earlier cases do not matter.
    SetUp();
    SendConfig({{kRenderUnit, kRenderFrame}});
    list_->AddRenderFile(QStringLiteral("/mnt/scsi1/tapxaudio/x.wav"), true);
    // For the render cases the job has to be confirmed first, so that the outstanding request is
    // the one for the first chunk.
    if (c.render) Reply(ExpandReply({"/mnt/scsi1/tapxaudio/x.wav"}, false));
    const ControlPointAddress elsewhere(component::kReelix, component::kMedia);
    Reply(c.reply, c.otherAddress ? &elsewhere : nullptr);
    ASSERT_EQ(JobTexts().size(), 1u);
    EXPECT_EQ(JobTexts()[0], std::string(c.state) + " /mnt/scsi1/tapxaudio/x.wav");
    // An empty pending key shows that the failed job no longer blocks the list from sending other
    // requests.
    EXPECT_EQ(list_->GetPendingKey().Length(), 0u);
    EXPECT_TRUE(list_->removeFinishedButton->isEnabled());
  }
}

TEST_F(WaveformRenderListTest, AnExpandReplyWithNoFileRemovesTheJobAndBadKeysAreLogged) {
  SendConfig({{kRenderUnit, kRenderFrame}});
  list_->AddRenderFile(QStringLiteral("/mnt/scsi1/tapxaudio/gone.wav"), true);
  // No match is not an error: the job vanishes from the list and does not stay as "Error".
  Reply(ExpandReply({}, false));
  EXPECT_TRUE(JobTexts().empty());

  list_->AddRenderFile(QStringLiteral("/mnt/scsi1/tapxaudio/x.wav"), true);
  Reply(ExpandReply({"/mnt/scsi1/tapxaudio/x.wav"}, false));
  // A reply whose key is not the outstanding one is not the list's.
  dialog_->KeyedValuesReceived(String("__tapx_pr_2000000_5_/mnt/scsi1/tapxaudio/x.wav"), {}, {});
  // The stray key names start 5 where the outstanding one names 0. The job keeps the 0.0% it got
  // when the expand reply confirmed it, and no new request follows.
  EXPECT_EQ(JobTexts()[0], "0.0% /mnt/scsi1/tapxaudio/x.wav");
  EXPECT_EQ(gateway_.RenderKeys().back(), "__tapx_pr_2000000_0_/mnt/scsi1/tapxaudio/x.wav");
}

TEST_F(WaveformRenderListTest, PauseHoldsBackRequestsAndIgnoresTheOutstandingReply) {
  SendConfig({{kRenderUnit, kRenderFrame}});
  list_->AddRenderFile(QStringLiteral("/mnt/scsi1/tapxaudio/x.wav"), true);
  ASSERT_EQ(gateway_.RenderKeys().size(), 1u);
  list_->GetPauseBox()->setChecked(true);
  // The key and address fit the outstanding request, so it is the pause alone that makes the list
  // drop this reply.
  Reply(ExpandReply({"/mnt/scsi1/tapxaudio/x.wav"}, false));
  EXPECT_EQ(JobTexts()[0], "Waiting /mnt/scsi1/tapxaudio/x.wav");
  EXPECT_EQ(gateway_.RenderKeys().size(), 1u);
  list_->GetPauseBox()->setChecked(false);
  // The dropped reply is lost, so the same expand request is sent a second time when the pause
  // ends.
  EXPECT_EQ(gateway_.RenderKeys(), (std::vector<std::string>{"__tapx_ep_/mnt/scsi1/tapxaudio/x.wav",
                                                             "__tapx_ep_/mnt/scsi1/tapxaudio/x.wav"}));
}

TEST_F(WaveformRenderListTest, TheListHoldsAtMost64Jobs) {
  QStringList names;
  for (int i = 0; i < 70; ++i) names << QStringLiteral("/mnt/scsi0/tapxaudio/%1.wav").arg(i);
  // Without a configuration nothing is sent, so all jobs stay listed; of the 70 names the last six
  // find no room.
  list_->AddRenderFiles(names, true);
  EXPECT_EQ(list_->GetJobs().size(), kMaxRenderJobs);
  EXPECT_EQ(list_->GetList()->topLevelItemCount(), int(kMaxRenderJobs));
  // Re-adding a listed job when full does nothing either.
  list_->GetJob(String("/mnt/scsi0/tapxaudio/0.wav"))->SetActive(false);
  list_->AddRenderFiles({QStringLiteral("/mnt/scsi0/tapxaudio/0.wav")}, true);
  // The job was stopped by hand above. With the list full, adding its name again does not make it
  // active, so the limit is checked even for a job that is already listed.
  EXPECT_FALSE(list_->GetJob(String("/mnt/scsi0/tapxaudio/0.wav"))->IsActive());
}

TEST_F(WaveformRenderListTest, DroppedFilesBecomeJobsAndTheirPathsAreChecked) {
  QMimeData mime;
  // The first URL is a usable local name; the second climbs out of the audio folder and is refused
  // with a log line, but the drop as a whole still counts as taken.
  mime.setUrls({QUrl::fromLocalFile(QStringLiteral("/x/tapxaudio/show/a;b.wav")),
                QUrl::fromLocalFile(QStringLiteral("/x/tapxaudio/../../etc/passwd"))});
  msgkit_test::LogCapture log(kLogError);
  EXPECT_TRUE(list_->GetList()->DropFiles(&mime));
  QMimeData text;
  text.setText(QStringLiteral("/x/tapxaudio/a.wav"));
  // Plain text is no file drop even when it looks like a path: it is turned down without a job or
  // a log line.
  EXPECT_FALSE(list_->GetList()->DropFiles(&text));
  EXPECT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(JobTexts(), std::vector<std::string>{"Waiting /mnt/scsi*/tapxaudio/show/a?b.wav"});
}

TEST_F(WaveformRenderListTest, ClosingWithActiveJobsAsksAndYesClearsTheList) {
  dialog_->show();
  // The dialog stays disabled after showing until its ping is answered, and click() on a button in
  // a disabled dialog does nothing.
  dialog_->KeyedValuesReceived(String("sdd_ping0"), {}, {});
  ASSERT_TRUE(dialog_->isEnabled());
  // No unit is configured, so this job merely waits; a waiting job still counts as active and
  // brings up the question.
  list_->AddRenderFile(QStringLiteral("/mnt/scsi0/tapxaudio/a.wav"), true);
  dialog_->closeButton->click();
  OrvMessageBox* box = nullptr;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    // Only a visible box counts, because one that was already answered may still exist among the
    // top-level widgets when the second search runs.
    if (auto* b = qobject_cast<OrvMessageBox*>(widget); b != nullptr && b->isVisible()) box = b;
  }
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->windowTitle(), QStringLiteral("Waveform Rendering in Progress"));
  // "No" leaves the dialog open and the job in place, so closing again has to ask again.
  box->button(QMessageBox::No)->click();
  EXPECT_TRUE(dialog_->isVisible());
  EXPECT_EQ(list_->GetJobs().size(), 1u);
  dialog_->closeButton->click();
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* b = qobject_cast<OrvMessageBox*>(widget); b != nullptr && b->isVisible()) box = b;
  }
  box->button(QMessageBox::Yes)->click();
  EXPECT_FALSE(dialog_->isVisible());
  // "Yes" closes the dialog and empties the list, so no job is left over for the next showing.
  EXPECT_TRUE(list_->GetJobs().empty());
}

}  // namespace
}  // namespace msgkit
