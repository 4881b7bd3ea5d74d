// MixerSubcueSysexCacheTest.cpp — a frame session that keeps the encoded entries of its
// mixer-settings subcues sends, after every kind of edit, what a fresh encoding of the
// data the frame should hold sends: never the bytes of an older subcue.
#include "cued/MixerSubcueSysexCache.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/RecordingGateway.h"
#include "cued/CountingFrameSession.h"
#include "cued/FrameProjectCommands.h"
#include "cued/SubcueDataSender.h"
#include "cued/SubcueTestSupport.h"
#include "db/OrvSubcueHeader.h"
#include "msgkit/reflector/ReflectServer.h"
#include "msgkit/zlib/ZLibUtilityFunctions.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace msgkit::test {
namespace {

using namespace component;

constexpr int32_t kEntries = 100;  // above the cache's minimum
constexpr int32_t kSubcue = 7;

// The entries the frame should hold, built here and never read back from the session.
MixerParameterSubcueData InputLevels(int32_t count) {
  MixerParameterSubcueData data;
  for (int32_t i = 0; i < count; ++i) {
    EXPECT_EQ(data.GetEntries().AppendItem(MakeEntry({Name(kInput), Name(kLevel), SetOf({{int16_t(i), int16_t(i)}})},
                                                     ControlPointValue(float(i % 10) / 10.0f), uint32_t(i), 0)),
              0);
  }
  return data;
}

MessageRef SavedMixerData(const MixerParameterSubcueData& data) {
  MessageRef message = GetMessageFromPool();
  EXPECT_EQ(data.SaveToMessage(*message), 0);
  message->what = kSubcueTypeMixerSettings;
  return message;
}

/// A frame session whose subcue data goes through SubcueDataSender with a cache of its
/// own into a recorder (every other frame operation only counts).
class CachingFrameSession : public CountingFrameSession {
 public:
  using CountingFrameSession::CountingFrameSession;
  void SendSubcueData(int32_t subcueId, const MessageRef& data) override {
    SubcueDataSender(*this, recorder, &cache).Send(subcueId, data);
  }
  RecordingSysexSender recorder;
  MixerSubcueSysexCache cache;
};

/// One project in a server that never runs its loop, resent to processor 0, holding
/// subcue kSubcue of kEntries input levels.
class CachingProject {
 public:
  CachingProject() {
    session_ = Ref<CachingFrameSession>(new CachingFrameSession(String(), 1, 2, project_, log_, "default", 0));
    session_->IControlPointValueSubscriber::SetGateway(&gateway_);
    server_.SetDoLogging(false);
    EXPECT_EQ(server_.AddSessionWithSocket(AbstractReflectSessionRef(session_.GetItem()), -1), 0);
    StoreHeader(kSubcue, true);
    StoreData(kSubcue, InputLevels(kEntries));
  }
  ~CachingProject() {
    server_.Cleanup();
    session_->IControlPointValueSubscriber::SetGateway(nullptr);
  }

  static std::string SubcuePath(int32_t id) { return "svproj/default/subcues/" + std::to_string(id); }
  void StoreHeader(int32_t id, bool enabled) {
    OrvSubcueHeader header;
    header.SetEnabled(enabled);
    MessageRef message = GetMessageFromPool();
    ASSERT_EQ(header.SaveToMessage(*message), 0);
    ASSERT_EQ(session_->StoreDataNode(String(SubcuePath(id).c_str()), message, true, true, false, false, nullptr), 0);
  }
  /// `quietly` replaces the stored Message as a format upgrade does, telling nobody.
  void StoreData(int32_t id, const MixerParameterSubcueData& data, bool quietly = false) {
    if (quietly) {
      DataNode* node = session_->FindNodeByPath(String((SubcuePath(id) + "/scd").c_str()));
      ASSERT_NE(node, nullptr);
      session_->SetPayloadQuietly(*node, SavedMixerData(data));
      return;
    }
    ASSERT_EQ(session_->StoreDataNode(String((SubcuePath(id) + "/scd").c_str()), SavedMixerData(data), true, true, false,
                                      false, nullptr),
              0);
  }
  /// The stored data Message itself.
  MessageRef StoredData(int32_t id) {
    DataNode* node = session_->FindNodeByPath(String((SubcuePath(id) + "/scd").c_str()));
    EXPECT_TRUE(node != nullptr && node->GetPayload());
    return node != nullptr ? node->GetPayload() : MessageRef();
  }
  /// The subcue sysexes of one whole-project resend to `targets`.
  std::vector<std::string> Resend() {
    session_->recorder.sent.clear();
    session_->ResendProjectToTargets(targets, false);
    return session_->recorder.sent;
  }

  TargetDSPSet targets{0};

 private:
  Message project_;
  Message log_;
  testkit::RecordingGateway gateway_;
  ReflectServer server_;
  Ref<CachingFrameSession> session_;
};

/// The subcues the frame should hold, in project order.
using Expected = std::vector<std::pair<int32_t, MixerParameterSubcueData>>;

// What a sender without a cache makes of the expected subcues.
std::vector<std::string> Fresh(const TargetDSPSet& targets, const Expected& subcues) {
  RecordingSysexSender fresh;
  for (const auto& [id, data] : subcues) EXPECT_EQ(SubcueDataSender::SendMixerSettings(fresh, targets, id, data), 0);
  return fresh.sent;
}

// A changed copy of the stored entries: the entries are new, so the stored ones stay as they were.
MixerParameterSubcueData Edited(const std::function<void(MixerParameterSubcueData&)>& edit) {
  MixerParameterSubcueData data = InputLevels(kEntries);
  edit(data);
  return data;
}

TEST(MixerSubcueSysexCacheTest, ResendsAfterEveryKindOfEditSendTheEditedSubcue) {
  struct Row {
    const char* name;
    // Edits the project (or how it is sent) and says what the frame should now hold.
    std::function<Expected(CachingProject&)> edit;
  };
  // Each edit of the entries is stored once as a client's set and once replacing the
  // stored Message without a notice.
  std::vector<Row> rows;
  auto storing = [&rows](const char* name, std::function<void(MixerParameterSubcueData&)> change) {
    for (const bool quietly : {false, true}) {
      rows.push_back({name, [change, quietly](CachingProject& p) {
                        const MixerParameterSubcueData data = Edited(change);
                        p.StoreData(kSubcue, data, quietly);
                        return Expected{{kSubcue, data}};
                      }});
    }
  };
  storing("one entry's value",
          [](MixerParameterSubcueData& d) { d.GetEntries()[10]->GetTarget().value = ControlPointValue(0.95f); });
  storing("one entry's wait and another's fade", [](MixerParameterSubcueData& d) {
    d.GetEntries()[99]->GetTarget().wait = 12345;
    d.GetEntries()[0]->GetTarget().fade = 2500;
  });
  storing("one entry disabled", [](MixerParameterSubcueData& d) { d.GetEntries()[50]->GetTarget().enabled = false; });
  storing("one entry's address",
          [](MixerParameterSubcueData& d) { d.GetEntries()[3]->GetAddresses().GetComponents()[2] = SetOf({{40, 47}}); });
  storing("the last entry removed", [](MixerParameterSubcueData& d) { (void)d.GetEntries().DropTailItem(); });
  storing("an entry added", [](MixerParameterSubcueData& d) {
    (void)d.GetEntries().AppendItem(MakeEntry({Name(kInput), Name(kMute), Name(3)}, ControlPointValue(1)));
  });
  storing("two entries swapped", [](MixerParameterSubcueData& d) {
    MixerParameterEntryQueue& entries = d.GetEntries();
    const MixerParameterAddressesEntryRef first = entries[0];
    entries[0] = entries[1];
    entries[1] = first;
  });
  const Row others[] = {
      {"the stored Message changed in place, nobody told",
       [](CachingProject& p) {
         const MixerParameterSubcueData data =
             Edited([](MixerParameterSubcueData& d) { d.GetEntries()[20]->GetTarget().value = ControlPointValue(0.05f); });
         const MessageRef packed = CompressMessage(SavedMixerData(data), 6, true);
         EXPECT_TRUE(packed);
         if (packed) *p.StoredData(kSubcue) = *packed;
         return Expected{{kSubcue, data}};
       }},
      {"the subcue disabled",
       [](CachingProject& p) {
         p.StoreHeader(kSubcue, false);
         // A resend walks the subcue and then its data node, and each sends the empty data.
         return Expected{{kSubcue, MixerParameterSubcueData()}, {kSubcue, MixerParameterSubcueData()}};
       }},
      {"the same data under a second subcue",
       [](CachingProject& p) {
         p.StoreHeader(kSubcue + 1, true);
         p.StoreData(kSubcue + 1, InputLevels(kEntries));
         return Expected{{kSubcue, InputLevels(kEntries)}, {kSubcue + 1, InputLevels(kEntries)}};
       }},
      {"resent to other processors",
       [](CachingProject& p) {
         p.targets = TargetDSPSet(3);
         p.targets.SetDSP(5, true);
         return Expected{{kSubcue, InputLevels(kEntries)}};
       }},
  };
  rows.insert(rows.end(), std::begin(others), std::end(others));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CachingProject project;
    const std::vector<std::string> before = project.Resend();
    ASSERT_EQ(before, Fresh(project.targets, {{kSubcue, InputLevels(kEntries)}}));
    ASSERT_EQ(project.Resend(), before);  // the second from the kept encoding
    const Expected expected = row.edit(project);
    const std::vector<std::string> after = project.Resend();
    EXPECT_NE(after, before);
    EXPECT_EQ(after, Fresh(project.targets, expected));
    EXPECT_EQ(project.Resend(), after);
  }
}

// The frame engine simulator reads "__wf" from the stored data, which the sender adds
// after the data went out; an encoding kept for the data must not skip that when the
// stored data loses it again.
TEST(MixerSubcueSysexCacheTest, ResendsToTheSimulatorRestoreItsPrecomputedFields) {
  CachingProject project;
  project.targets.SetDSP(kFrameSimulatorDeviceId, true);
  auto hasWaitFade = [&project] {
    const MessageRef plain = DecompressMessage(project.StoredData(kSubcue));
    return plain && plain->HasField(String("__wf"));
  };
  ASSERT_FALSE(hasWaitFade());
  const std::vector<std::string> sent = project.Resend();
  ASSERT_TRUE(hasWaitFade());
  for (int i = 0; i < 2; ++i) ASSERT_EQ(project.Resend(), sent);
  // The stored Message loses the field in place, as a buggy writer might leave it.
  const MessageRef packed = CompressMessage(SavedMixerData(InputLevels(kEntries)), 6, true);
  ASSERT_TRUE(packed);
  *project.StoredData(kSubcue) = *packed;
  ASSERT_FALSE(hasWaitFade());
  EXPECT_EQ(project.Resend(), sent);
  EXPECT_TRUE(hasWaitFade());
}

}  // namespace
}  // namespace msgkit::test
