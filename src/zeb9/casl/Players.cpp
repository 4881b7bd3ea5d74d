// Players.cpp — cue-list players, their modes and schedulers, and the reception of time code.
#include "zeb9/casl/MixerCore.h"

#include "zeb9/casl/EngineDocument.h"
#include "zeb9/subsys/EngineLog.h"
#include "zeb9/subsys/MIDISysEx.h"
#include "zeb9/subsys/SV4Subsystem.h"

#include <new>

namespace msgkit::engine {
namespace {

// Stands for every player in CancelPlayerWork and StopPlayerEvents; SetPlayerMode uses a negative
// number for the same purpose.
constexpr int32_t kAllPlayers = 127;
constexpr uint8_t kNoticeHead[3] = {0x1F, 0x7E, 0x00};

// F0 1F 7E <class> 3E <device> <command> ..., closed with the checksum and F7.
void BeginNotice(MIDISysEx* notice, uint8_t classByte, int32_t device, uint8_t command) {
  // Starts a notice that EndNotice must close. F0 is appended uncounted so that it stays out of
  // the sum from which EndNotice forms the checksum.
  notice->Clear();
  (void)notice->AppendUncounted(0xF0);
  const uint8_t head[6] = {kNoticeHead[0], kNoticeHead[1], classByte, 0x3E, uint8_t(device & 0x7F), command};
  notice->AppendBytes(head, 6);
}

void EndNotice(MIDISysEx* notice) {
  (void)notice->AppendUncounted(uint8_t(-notice->Sum() & 0x7F));
  (void)notice->AppendUncounted(0xF7);
}

}  // namespace

// The array only grows. A smaller count keeps the records and marks the surplus unused, while
// growing past the allocation discards all players and their state.
void MixerCore::SetPlayerCount(int32_t count) {
  if (count == playerCount_) return;
  if (count > playersAllocated_) {
    players_.reset();
    // Size and mode counts are cleared along with the array, so a failed allocation leaves a
    // consistent core without players.
    playersAllocated_ = 0;
    for (int32_t& n : modeCounts_) n = 0;
    players_.reset(new (std::nothrow) CueListPlayer[count]);
    if (!players_) {
      playerCount_ = 0;
      return;
    }
    playersAllocated_ = count;
    for (int32_t p = 0; p < count; ++p) players_[p].scheduler.SetPlayerNumber(p);
  }
  playerCount_ = count;
  // Runs over all allocated records, not just those in use: with 8 allocated and a count of 3,
  // players 0 to 2 run and 3 to 7 become unused.
  for (int32_t p = 0; p < playersAllocated_; ++p) ResetPlayer(p, p < count ? PlayerMode::kRunning : PlayerMode::kUnused);
  // A configuration that comes before the project (as after a restart, when the cue
  // server delivers the project a few seconds later) finds no list yet.
  firstListDue_ = playerCount_ > 0;
  SelectFirstCueListIfDue();
}

void MixerCore::SelectFirstCueListIfDue() {
  const int32_t lowest = document_ != nullptr ? document_->LowestCueListId() : -1;
  // The flag stays set while there is no document or no list, so a later call can still make the
  // selection.
  if (!firstListDue_ || lowest < 0 || playerCount_ <= 0) return;
  firstListDue_ = false;
  if (players_[0].cueList >= 0) return;  // it was put on a list meanwhile
  players_[0].cueList = lowest;
  players_[0].entryIndex = 0;
}

// Checks against the count in use, so surplus records stay hidden. The pointer is valid only until
// SetPlayerCount replaces the array.
CueListPlayer* MixerCore::GetPlayer(int32_t player) {
  return player >= 0 && player < playerCount_ ? &players_[player] : nullptr;
}

void MixerCore::ResetPlayer(int32_t p, PlayerMode mode) {
  // The bound is the allocation, because SetPlayerCount also resets records beyond the count in
  // use.
  if (p < 0 || p >= playersAllocated_) return;
  CueListPlayer& player = players_[p];
  // Only modes numbered below 3 are counted. The old mode must leave its count before the record
  // gets the new one, or the counts would drift.
  if (int32_t(player.mode) < 3) --modeCounts_[int32_t(player.mode)];
  player.entryId = player.standbyId = player.pendingIndex = player.pending = player.pendingCue = kNoId;
  player.scheduler.Reset();
  player.scheduler.SetPlayerNumber(p);
  player.timeCodeRecall = true;
  player.busyUntil = 0;
  player.cueList = -1;
  player.entryIndex = 0;
  player.currentCue = -1;
  player.currentIndex = player.lastEntryKey = player.currentEntryKey = kNoId;
  player.lastSubcue = player.preloadCue = -1;
  player.changeNesting = player.changeGeneration = 0;
  player.resumeEntryId = kNoId;
  player.resumeAtNextInsert = false;
  player.mode = mode;
  if (int32_t(mode) < 3) ++modeCounts_[int32_t(mode)];
}

void MixerCore::SetPlayerMode(PlayerMode mode, int32_t player) {
  // A negative player walks through all of them; otherwise the condition ends the loop after one
  // round, and a number beyond the count changes nothing.
  for (int32_t p = player < 0 ? 0 : player; p < playerCount_ && (player < 0 || p == player); ++p) {
    CueListPlayer& record = players_[p];
    if (int32_t(record.mode) < 3) --modeCounts_[int32_t(record.mode)];
    record.mode = mode;
    if (int32_t(mode) < 3) ++modeCounts_[int32_t(mode)];
  }
}

void MixerCore::CancelPlayerWork(int32_t player) {
  for (int32_t p = 0; p < playerCount_; ++p) {
    if (player != kAllPlayers && p != player) continue;
    players_[p].scheduler.Cancel(true);
    players_[p].busyUntil = 0;
    players_[p].pending = kNoId;
  }
}

void MixerCore::StopPlayerEvents(int32_t player) {
  if (player != kAllPlayers && GetPlayer(player) == nullptr) return;
  CancelPlayerWork(player);
  // The subsystem is told -1 for all players, not 127.
  if (SV4Subsystem* sv4 = GetSV4Subsystem()) sv4->NotifyPlayersStopped(player == kAllPlayers ? -1 : player);
}

void MixerCore::StopPlayer(int32_t player) {
  StopPlayerEvents(player < 0 ? kAllPlayers : player);
  if (document_ != nullptr) document_->StopTrajectories(player);
  SetPlayerMode(PlayerMode::kStop, player);
}

void MixerCore::CancelEventsOf(intptr_t userData) {
  for (int32_t p = 0; p < playerCount_; ++p) players_[p].scheduler.CancelOf(userData);
}

void MixerCore::SetTimeCodeRecall(int32_t player, bool enabled) {
  CueListPlayer* record = GetPlayer(player);
  if (record == nullptr || record->timeCodeRecall == enabled) return;
  record->timeCodeRecall = enabled;
  LogMessage("Recalling cues in response to incoming time code is now %s on player #%i",
             enabled ? "ENABLED" : "DISABLED", int(player + 1));
}

void MixerCore::ResetTimeCode() {
  // 255 lies outside any real time code position, so the next code is not taken for a repeat. With
  // the run flag at 0, a running code then counts as a fresh start.
  for (int32_t i = 0; i < 5; ++i) timeCode_.last[i] = 255;
  timeCode_.last[7] = 0;
  timeCode_.lastFrameCount = -1;
}

void MixerCore::SendNotice(const MIDISysEx& notice) {
  if (noticeOutput_ != nullptr) noticeOutput_(noticeTarget_, notice);
}

void MixerCore::SendTimeCodeEcho(const uint8_t* tc) {
  MIDISysEx notice;
  BeginNotice(&notice, 0x1F, ownDevice_, 0x05);
  notice.AppendValue7Bit(8, 1);
  // A stopped code is echoed with the last stored position instead of its own.
  const uint8_t* position = tc[7] != 0 ? tc : timeCode_.last;
  notice.Append7BitBytes(position, 5);
  notice.Append7BitBytes(tc + 5, 3);
  EndNotice(&notice);
  SendNotice(notice);
}

void MixerCore::SendEntryFired(int32_t cueList, int32_t entryIndex) {
  MIDISysEx notice;
  BeginNotice(&notice, 0x11, ownDevice_, 0x33);
  notice.AppendValue7Bit(cueList, 2);
  notice.AppendValue7Bit(entryIndex, 2);
  EndNotice(&notice);
  SendNotice(notice);
}

void MixerCore::SendCaslNotice(uint8_t command, int32_t a, int32_t b) {
  MIDISysEx notice;
  BeginNotice(&notice, 0x11, ownDevice_, command);
  notice.AppendValue7Bit(a, 2);
  notice.AppendValue7Bit(b, 2);
  EndNotice(&notice);
  SendNotice(notice);
}

void MixerCore::HandleTimeCode(const uint8_t* tc) {
  if (tc == nullptr) {
    for (int32_t p = 0; p < playerCount_; ++p) players_[p].standbyId = kNoId;
    ResetTimeCode();
    return;
  }
  uint8_t* last = timeCode_.last;
  // Ends here for a frame that is not later than the last one within the same second. A jump to
  // another second, even backwards, goes on.
  if (tc[0] == last[0] && tc[1] == last[1] && tc[2] == last[2] && tc[3] <= last[3]) return;
  // Echoes once per second or when the run flag changes, not for each frame. The comparison needs
  // the old values, which are overwritten only at the end.
  if (HasEchoTarget() && (tc[0] != last[0] || tc[1] != last[1] || tc[2] != last[2] || tc[7] != last[7])) {
    SendTimeCodeEcho(tc);
  }
  // Counts 30 frames per second throughout: 1 h 2 min 3 s and 4 frames is 4 + 90 + 3600 + 108000 =
  // 111694.
  const int32_t e = tc[3] + 30 * tc[2] + 1800 * tc[1] + 108000 * tc[0];
  const bool running = tc[7] != 0;
  if (running) {
    // On a start the window opens one frame back, so an entry exactly at the starting position
    // fires but those passed over before it do not.
    if (last[7] == 0) timeCode_.lastFrameCount = e - 1;
    if (timeCodeParsing_ && document_ != nullptr) {
      for (int32_t p = 0; p < playerCount_; ++p) {
        CueListPlayer& player = players_[p];
        if (!player.timeCodeRecall || !document_->CueListExists(player.cueList)) continue;
        const TriggerEntry* entries = nullptr;
        const int32_t count = document_->TriggerOrder(player.cueList, &entries);
        const int32_t length = document_->CueListLength(player.cueList);
        bool fired = false;
        for (int32_t k = 0; k < count; ++k) {
          const TriggerEntry& entry = entries[k];
          // Stopping here relies on the entries being ordered by time. Together with the next test
          // it fires what lies after the last frame and up to this one: from 100 to 103, entries
          // at 101, 102 and 103. After a jump back the window is empty.
          if (entry.time > e) break;
          if (entry.time <= timeCode_.lastFrameCount) continue;
          // Entries behind the player's position are skipped, except those of kind 3, which fire
          // regardless and can thus move the position back.
          if (entry.kind != 3 && entry.index < player.entryIndex) continue;
          // The position moves past the entry before it is played and stops at the list length
          // after the last one.
          player.entryIndex = entry.index + 1 > length ? length : entry.index + 1;
          document_->PlayEntry(p, player.cueList, entry.index);
          if (HasEchoTarget()) SendEntryFired(player.cueList, entry.index);
          fired = true;
        }
        // Looked up once, after the last entry that fired has settled the position.
        if (fired) player.entryId = document_->EntryIdAt(player.cueList, player.entryIndex);
      }
    }
  }
  timeCode_.pendingFrameCount = e;
  timeCode_.pendingRate = tc[5];
  timeCode_.pendingRunning = running;
  timeCode_.lastFrameCount = e;
  for (int32_t i = 0; i < 8; ++i) last[i] = tc[i];
}

}  // namespace msgkit::engine
