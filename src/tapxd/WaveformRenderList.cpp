// WaveformRenderList.cpp — the batch waveform rendering jobs of one frame's drives, worked through one keyed request at a time.
#include "tapxd/WaveformRenderList.h"

#include "controlpoints/AddressSetFactory.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/Config.h"
#include "controlpoints/ControlPointSetUtilities.h"
#include "controlpoints/IControlPointValueSubscriber.h"
#include "controlpoints/IControlPointValueUpdateGateway.h"
#include "controlpoints/IndexRangeSet.h"
#include "controlpoints/SingleAddressSet.h"
#include "msgkit/util/Log.h"
#include "msgkit/zlib/ZLibUtilityFunctions.h"
#include "qtsupport/OrvFileDialog.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "qtsupport/SV4DragDropHeader.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace msgkit {

namespace {

// Turns file names into server keys and works through them as jobs, with at most one request
// pending at a time. list_ owns the job items and its order decides which goes next; jobs_ holds
// pointers to the same items for lookup by key. A job with negative progress is first expanded by
// the server: the reply either confirms a single file or replaces the job with one job per match.
// Confirmed files are then rendered chunk by chunk until the position reaches the length.
// SendNextRequestIfDue sets pendingKey_ and HandleKeyedReply clears it, then reports through
// statusChanged_.
constexpr const char* kAllDrivesAudio = "/mnt/scsi*/tapxaudio";
// The expand and render prefixes must both be this long: HandleKeyedReply cuts the job key of an
// expand request at this offset and starts looking for the separators of a render request here.
constexpr uint32_t kRequestKeyPrefixLength = 10;

// A path below the audio folder that climbs out of it, or names it absolutely.
bool LeavesAudioFolder(const std::string& path) {
  // The path is split at slashes and whole parts are compared, so "a..b" passes while "show/../b"
  // is refused, although it would end up inside again.
  if (!path.empty() && path.front() == '/') return true;
  size_t start = 0;
  while (start <= path.size()) {
    const size_t end = path.find('/', start);
    const std::string part = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (part == "..") return true;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return false;
}

// Keys of the server: absolute, and never climbing out with "..".
bool IsContainedServerKey(const std::string& key) {
  // The search finds ".." between slashes and the tail test finds it at the end; the size test
  // keeps key.size() - 3 from wrapping around on short keys.
  return key.find("/../") == std::string::npos && (key.size() < 3 || key.compare(key.size() - 3, 3, "/..") != 0);
}

// Drops each backslash that has a character after it and keeps that character, even when it is a
// backslash too; a lone one at the end stays.
String Unescaped(const String& text) {
  std::string out;
  const char* s = text.Cstr();
  for (uint32_t i = 0; i < text.Length(); ++i) {
    if (s[i] == '\\' && i + 1 < text.Length()) ++i;
    out.push_back(s[i]);
  }
  return String(out.c_str());
}

String Escaped(const String& text) {
  // EscapePatternChars changes its argument in place, hence the copy.
  String escaped = text;
  EscapePatternChars(escaped);
  return escaped;
}

}  // namespace

String ToServerRenderPath(const QString& localName) {
  const QByteArray utf8 = localName.toUtf8();
  std::string name(utf8.constData(), size_t(utf8.size()));
  const auto endsWith = [&name](const char* tail) {
    const size_t n = strlen(tail);
    return name.size() >= n && name.compare(name.size() - n, n, tail) == 0;
  };
  // Answered before any escaping, so that the star remains a pattern. AddEntireDiskButtonClicked
  // relies on this when it passes kAllDrivesAudio itself.
  if (endsWith("/tapxaudio") || endsWith("/tapxaudio/")) return String(kAllDrivesAudio);
  const size_t inside = name.find("tapxaudio/");
  if (inside != std::string::npos) {
    name = name.substr(inside + strlen("tapxaudio/"));
    if (LeavesAudioFolder(name)) {
      (void)WriteLogLine(kLogError, "Waveform rendering: [%s] leaves the tapxaudio folder, not added\n",
                         utf8.constData());
      return String();
    }
  } else {
    const size_t slash = name.rfind('/');
    if (slash != std::string::npos) name = name.substr(slash + 1);
    if (name == "..") {
      (void)WriteLogLine(kLogError, "Waveform rendering: [%s] is no file, not added\n", utf8.constData());
      return String();
    }
  }
  String key(name.c_str());
  // Only the file's own name is escaped; doing this after the prefix is added would turn the drive
  // star into a literal character.
  EscapePatternChars(key);
  std::string text(key.Cstr(), key.Length());
  for (char& c : text) {
    // Done after the escaping, so that the "?" acts as a pattern character; the expand reply then
    // brings the real name.
    if (c == ';') c = '?';
  }
  if (text.empty() || text.front() != '/') text = std::string(kAllDrivesAudio) + "/" + text;
  const QByteArray local = QFile::encodeName(QString::fromUtf8(text.c_str()).trimmed());
  return String(local.constData());
}

// Light yellow is in progress, light blue waiting, light green complete and light red failed,
// matching the texts chosen in Refresh.
QColor GetRenderJobColor(bool active, float progress) {
  if (active) return progress >= 0.0f ? QColor(255, 255, 200) : QColor(200, 200, 255);
  return progress >= 1.0f ? QColor(200, 255, 200) : QColor(255, 200, 200);
}

// --- RenderWaveformsItem ---

RenderWaveformsItem::RenderWaveformsItem(OrvListWidget* list, const String& key) : OrvListItem(list) {
  SetKey(key);
  Refresh();
}

void RenderWaveformsItem::SetKey(const String& key) {
  key_ = key;
  setText(1, QFile::decodeName(QByteArray(key.Cstr(), int(key.Length()))));
}

void RenderWaveformsItem::SetProgress(float progress) {
  progress_ = progress;
  Refresh();
}

// Negative progress is raised to 0 whichever way the flag changes. To send a job back to
// expansion, SetProgress(-1) must therefore come after SetActive(true), as in AddKeys.
void RenderWaveformsItem::SetActive(bool active) {
  active_ = active;
  SetProgress(progress_ > 0.0f ? progress_ : 0.0f);
}

void RenderWaveformsItem::Refresh() {
  QString state;
  // Tested first, because a failed job keeps the progress it had: stopped at 0.48 it must read
  // "Error" and not "48.0%".
  if (!active_ && progress_ < 1.0f) {
    state = QCoreApplication::translate("RenderWaveformsItem", "Error");
  } else if (progress_ < 0.0f) {
    state = QCoreApplication::translate("RenderWaveformsItem", "Waiting");
  } else if (progress_ >= 1.0f) {
    state = QCoreApplication::translate("RenderWaveformsItem", "Complete");
  } else {
    state = QString::asprintf("%.1f%%", double(progress_) * 100.0);
  }
  setText(0, state);
  const QColor background = GetRenderJobColor(active_, progress_);
  for (int column = 0; column < 2; ++column) {
    // The backgrounds are fixed pale colors, so the text is set to black whatever the palette
    // says.
    setForeground(column, QColor(Qt::black));
    setBackground(column, background);
  }
}

bool RenderWaveformsItem::operator<(const QTreeWidgetItem& other) const {
  const auto* job = dynamic_cast<const RenderWaveformsItem*>(&other);
  if (job == nullptr) return QTreeWidgetItem::operator<(other);
  const int column = treeWidget() != nullptr ? treeWidget()->sortColumn() : 0;
  // The status column compares numbers, since as text "10.0%" would come before "9.5%".
  return column == 0 ? progress_ < job->progress_ : text(1) < other.text(1);
}

// --- RenderWaveformsListWidget ---

RenderWaveformsListWidget::RenderWaveformsListWidget(const QString* labels, const QString* sizingTexts, QWidget* parent,
                                                     std::function<void(const QStringList&)> addFiles)
    : OrvListWidget(false, 2, labels, sizingTexts, parent, nullptr), addFiles_(std::move(addFiles)) {
  setAcceptDrops(true);
  // An item view receives its drag events through the viewport, so that must accept drops as well.
  viewport()->setAcceptDrops(true);
}

void RenderWaveformsListWidget::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData() != nullptr && event->mimeData()->hasUrls()) {
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

// Qt asks again on every move, and the base view's own answer depends on its item drop settings;
// this keeps the whole list a target for URLs.
void RenderWaveformsListWidget::dragMoveEvent(QDragMoveEvent* event) {
  if (event->mimeData() != nullptr && event->mimeData()->hasUrls()) {
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

void RenderWaveformsListWidget::dropEvent(QDropEvent* event) {
  if (DropFiles(event->mimeData())) {
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

bool RenderWaveformsListWidget::DropFiles(const QMimeData* mimeData) {
  if (mimeData == nullptr || !mimeData->hasUrls()) return false;
  QStringList names;
  for (const QUrl& url : mimeData->urls()) {
    // Local names as dropped, without the file: scheme (and without resolving "..").
    const QString name = url.isLocalFile() ? url.toString(QUrl::RemoveScheme | QUrl::PreferLocalFile) : QString();
    // One name is added per URL, so names.size() is the index of the current URL. value() gives an
    // empty string instead of failing when the fallback list is shorter.
    names << (name.isEmpty() ? GetDroppedFileNames(mimeData, 0).value(int(names.size())) : name);
  }
  if (addFiles_) addFiles_(names);
  return true;
}

// --- WaveformRenderList ---

WaveformRenderList::WaveformRenderList(IControlPointValueUpdateGateway* gateway, IControlPointValueSubscriber* requester,
                                       int32_t frameIndex, int16_t renderUnit, std::function<void()> statusChanged,
                                       QWidget* parent)
    : QStackedWidget(parent),
      gateway_(gateway),
      requester_(requester),
      frameIndex_(frameIndex),
      renderUnit_(renderUnit),
      defaultRenderUnit_(renderUnit),
      statusChanged_(std::move(statusChanged)) {
  // Page 0 is this notice and page 1 the job list; ConfigUpdated picks between them.
  auto* noConfig = new QLabel(tr("Send Config to enable Batch Rendering"), this);
  noConfig->setAlignment(Qt::AlignCenter);
  addWidget(noConfig);

  auto* page = new QWidget(this);
  QVBoxLayout* layout = NewVBoxLayout(page, 3, 3);
  const QString labels[] = {tr("Status"), tr("File Name")};
  const QString sizing[] = {tr("Complete"),
                            QStringLiteral("This is the name of some very long file that you might see.wav")};
  list_ = new RenderWaveformsListWidget(labels, sizing, page,
                                        [this](const QStringList& names) { AddRenderFiles(names, false); });
  list_->SetReadOnly(true);
  // Requests go out in row order, so the rows stay in the order in which the jobs were added.
  list_->setSortingEnabled(false);
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list_->header()->setStretchLastSection(true);
  connect(list_, &QTreeWidget::itemSelectionChanged, this, &WaveformRenderList::Changed);
  layout->addWidget(list_);

  auto* row = new QHBoxLayout;
  row->addStretch();
  addButton = new QPushButton(tr("Add Jobs") + GetSymbolText(11, fontMetrics()), page);
  row->addWidget(addButton);
  row->addStretch();
  removeSelectedButton = new QPushButton(tr("Remove Selected Jobs"), page);
  row->addWidget(removeSelectedButton);
  row->addStretch();
  removeFinishedButton = new QPushButton(tr("Remove Finished Jobs"), page);
  row->addWidget(removeFinishedButton);
  row->addStretch();
  pauseBox_ = new QCheckBox(tr("Pause"), page);
  row->addWidget(pauseBox_);
  row->addStretch();
  renderAllButton = new QPushButton(tr("Render All Files"), page);
  row->addWidget(renderAllButton);
  row->addStretch();
  layout->addLayout(row);
  addWidget(page);
  setCurrentIndex(0);

  connect(addButton, &QPushButton::clicked, this, &WaveformRenderList::AddFilesButtonClicked);
  connect(removeSelectedButton, &QPushButton::clicked, this, &WaveformRenderList::RemoveSelectedFilesButtonClicked);
  connect(removeFinishedButton, &QPushButton::clicked, this, &WaveformRenderList::RemoveCompletedFilesButtonClicked);
  connect(pauseBox_, &QCheckBox::toggled, this, &WaveformRenderList::TogglePauseRender);
  connect(renderAllButton, &QPushButton::clicked, this, &WaveformRenderList::AddEntireDiskButtonClicked);
}

WaveformRenderList::~WaveformRenderList() {
  // Withdraws the pending request while requester_ and the key are still at hand, so that no
  // answer is awaited for a list that is gone.
  if (pendingKey_.Length() > 0 && gateway_ != nullptr) (void)gateway_->CancelKeyedValues(pendingKey_, requester_);
  // Deleting null does nothing, so this also holds when the dialog was never opened.
  delete fileDialog_.data();
}

void WaveformRenderList::Changed() {
  if (statusChanged_) statusChanged_();
}

// Expects one job per key; AddKeys and the renaming in ApplyExpandReply keep it that way.
RenderWaveformsItem* WaveformRenderList::GetJob(const String& key) const {
  for (RenderWaveformsItem* job : jobs_) {
    if (job->GetKey() == key) return job;
  }
  return nullptr;
}

bool WaveformRenderList::IsRenderingActive() const {
  for (const RenderWaveformsItem* job : jobs_) {
    if (job->IsActive()) return true;
  }
  return false;
}

void WaveformRenderList::UpdateButtons() {
  bool selected = false;
  bool finished = false;
  for (const RenderWaveformsItem* job : jobs_) {
    selected = selected || job->isSelected();
    // Finished means inactive, so failed jobs count too and are removed by the same button.
    finished = finished || !job->IsActive();
  }
  removeSelectedButton->setEnabled(selected);
  removeFinishedButton->setEnabled(finished);
}

// The last part, kind, tells the two request types apart: kSet for expansion and kShapeFactor for
// rendering. HandleKeyedReply compares the whole address with the one sent.
ControlPointAddress WaveformRenderList::TargetAddress(int16_t kind) const {
  ControlPointAddress target(component::kReelix, component::kMedia, component::kTrack, component::kPath, kind);
  target.SetComponent(5, renderUnit_);
  return target;
}

void WaveformRenderList::SendNextRequestIfDue() {
  // Any of these leaves the jobs untouched, so the call can be repeated whenever something
  // changes. A non-empty pendingKey_ means a reply is still due, which is what limits the list to
  // one request at a time.
  if (renderUnit_ < 0 || gateway_ == nullptr || !gateway_->IsConnected() || pauseBox_->isChecked() ||
      pendingKey_.Length() > 0 || jobs_.empty()) {
    return;
  }
  RenderWaveformsItem* next = nullptr;
  // Takes the first active row, so one file is finished or failed before the next one starts.
  for (int i = 0; i < list_->topLevelItemCount() && next == nullptr; ++i) {
    auto* job = dynamic_cast<RenderWaveformsItem*>(list_->topLevelItem(i));
    if (job != nullptr && job->IsActive()) next = job;
  }
  if (next == nullptr) return;
  String key;
  // Negative progress marks a key that the server has not yet expanded; from 0 on it names one
  // file, and the chunk at its position is requested.
  if (next->GetProgress() < 0.0f) {
    key = String(kExpandKeyPrefix) + next->GetKey();
    pendingTarget_ = TargetAddress(component::kSet);
  } else {
    // Holds a prefix of kRequestKeyPrefixLength characters, two 64-bit numbers of at most 20
    // characters and two underscores: 10 + 20 + 1 + 20 + 1 = 52, plus the terminator.
    char prefix[80];
    snprintf(prefix, sizeof(prefix), "%s%lld_%lld_", kRenderKeyPrefix, static_cast<long long>(kRenderChunkSamples),
             static_cast<long long>(next->position));
    key = String(prefix) + next->GetKey();
    pendingTarget_ = TargetAddress(component::kShapeFactor);
  }
  Ref<SingleAddressSet> target(CreateEmptyAddressSet(kSingleAddressSetTypeCode));
  if (!target) return;
  target->SetAddress(pendingTarget_);
  // Set before the call, so that a reply delivered during it would be recognized. If the request
  // fails, the key is cleared again and the next call retries the same job.
  pendingKey_ = key;
  if (gateway_->RequestKeyedValues(key, target, 0, requester_) != 0) pendingKey_ = String();
}

// Returns whether the reply belonged to this list, so the caller can offer it elsewhere when it
// did not.
bool WaveformRenderList::HandleKeyedReply(const String& key, const ControlPointAddressSetRef& addresses,
                                          const ControlPointValueSetRef& values) {
  // Replies to requests given up by a pause, a reconnect or Clear no longer match and are turned
  // down here.
  if (key.Length() <= 9 || pendingKey_.Length() == 0 || key != pendingKey_) return false;
  const std::string text(key.Cstr(), key.Length());
  const bool render = text.rfind(kRenderKeyPrefix, 0) == 0;
  std::string jobKey;
  if (render) {
    // After the prefix come chunk size, position and job key, as in
    // "48000_96000_/mnt/scsi1/tapxaudio/my_take.wav". Only the first two underscores separate, so
    // those in the file name survive.
    const size_t first = text.find('_', kRequestKeyPrefixLength);
    const size_t second = first == std::string::npos ? std::string::npos : text.find('_', first + 1);
    if (second == std::string::npos) {
      (void)WriteLogLine(kLogError, "SetupDriveDialog:  invalid prerender key %s\n", key.Cstr());
      return true;
    }
    jobKey = text.substr(second + 1);
  } else {
    jobKey = text.substr(kRequestKeyPrefixLength);
  }
  // The job may have been removed while its request was out; then the reply merely frees
  // pendingKey_.
  if (RenderWaveformsItem* job = GetJob(String(jobKey.c_str()))) {
    ControlPointAddress address;
    ControlPointValue value;
    if (!addresses || !values || GetFirstAddressAndValue(*addresses, *values, address, value) != 0 ||
        address != pendingTarget_) {
      job->SetActive(false);
    } else if (render) {
      ApplyRenderReply(job, value);
    } else {
      // This may delete the job, so it must not be used after the call.
      ApplyExpandReply(job, value);
    }
  }
  // Cleared before Changed, because a SendNextRequestIfDue called from the status callback would
  // otherwise still see a pending request and do nothing.
  pendingKey_ = String();
  list_->viewport()->update();
  Changed();
  return true;
}

// Moves the job to the position the server reports. For a length of 100000, a "wfmin" of 48000
// gives progress 0.48 and the job stays active; a later 100000 gives 1.0 and ends it as complete.
void WaveformRenderList::ApplyRenderReply(RenderWaveformsItem* job, const ControlPointValue& value) {
  int64_t position = job->position;
  int64_t length = job->length;
  const MessageRef& reply = value.GetMessage();
  if (reply) {
    (void)reply->ReadInt64("wfmin", position);
    (void)reply->ReadInt64("wfmax", length);
  }
  // Every reply has to advance the position; otherwise the same chunk would be requested again
  // without end. A reply with no message leaves it unchanged and so fails the job here.
  if (position <= job->position || length == INT64_MAX) job->SetActive(false);
  job->position = position;
  job->length = length;
  if (length > 0) job->SetProgress(float(double(position) / double(length)));
  // Comes after SetProgress, so that a job that has reached its length is shown as "Complete" and
  // not "Error".
  if (position >= length) job->SetActive(false);
}

// One path equal to the key confirms the job. One different path, or several, replace the job with
// new ones, which are expanded again themselves. No path at all just removes it.
void WaveformRenderList::ApplyExpandReply(RenderWaveformsItem* job, const ControlPointValue& value) {
  const MessageRef reply = value.GetType() == kValueTypeMessage ? DecompressMessage(value.GetMessage()) : MessageRef();
  if (!reply) {
    job->SetActive(false);
    return;
  }
  std::vector<String> paths;
  String path;
  for (uint32_t i = 0; reply->ReadString("string", i, path) == 0; ++i) paths.push_back(path);
  // A copy, because RemoveRenderJob deletes the job that holds the original while this key is
  // still in use.
  const String jobKey = job->GetKey();
  if (paths.size() == 1) {
    // The server returns plain names while job keys are patterns, so the path is escaped before
    // comparing; a "*" in a file name then matches only itself.
    const String escaped = Escaped(paths[0]);
    if (escaped == jobKey) {
      job->SetProgress(0.0f);
      // Rendering needs the real file name instead of a pattern, so the confirmed job is renamed
      // to its unescaped key.
      const String plain = Unescaped(jobKey);
      if (plain != jobKey) {
        // The job leaves jobs_ first; another job already holding the plain name is then deleted,
        // so that the renamed one does not become a duplicate.
        for (auto it = jobs_.begin(); it != jobs_.end(); ++it) {
          if (*it == job) {
            jobs_.erase(it);
            break;
          }
        }
        (void)RemoveRenderJob(plain);
        job->SetKey(plain);
        jobs_.push_back(job);
      }
    } else {
      (void)RemoveRenderJob(jobKey);
      if (escaped.Length() > 0) AddKeys({escaped}, true);
    }
    return;
  }
  (void)RemoveRenderJob(jobKey);
  std::vector<String> keys;
  for (const String& p : paths) {
    if (p.Length() > 0) keys.push_back(Escaped(p));
  }
  // With no usable path the list is empty and this just reports the change.
  AddKeys(keys, true);
}

void WaveformRenderList::ConfigUpdated(const ControlPointValue& value) {
  // Starts from the default again, so that a unit found in an earlier config does not linger when
  // the new one has no entry for this frame.
  renderUnit_ = defaultRenderUnit_;
  const ConfigRef config = value.GetType() == kValueTypeConfig ? value.GetConfig() : ConfigRef();
  if (config) {
    const Ref<IndexRangeSet> units = config->GetSingleMapping(ControlPointAddress(component::kReelix));
    const Ref<IndexRangeSet> frames =
        config->GetSingleMapping(ControlPointAddress(component::kReelix, component::kFrame));
    Queue<int16_t> unitQueue;
    Queue<int16_t> frameQueue;
    if (units && frames && units->GetIndexQueue(unitQueue) == 0 && frames->GetIndexQueue(frameQueue) == 0) {
      // The two mappings are read in parallel: with units 0, 3 and frames 1, 2, frame 2 is served
      // by unit 3. The shorter list sets the limit, and the first match wins.
      const uint32_t count = std::min(unitQueue.GetNumItems(), frameQueue.GetNumItems());
      for (uint32_t i = 0; i < count; ++i) {
        if (frameQueue[i] == frameIndex_) {
          renderUnit_ = unitQueue[i];
          break;
        }
      }
    }
  }
  // Any config opens the job page, even one that does not list this frame.
  setCurrentIndex(config ? 1 : 0);
  Changed();
}

void WaveformRenderList::ConnectionChanged() {
  // The old request is forgotten but the jobs keep their progress and position, so the next
  // request asks again for what was lost.
  pendingKey_ = String();
  renderUnit_ = defaultRenderUnit_;
}

void WaveformRenderList::Clear() {
  if (pendingKey_.Length() > 0 && gateway_ != nullptr) (void)gateway_->CancelKeyedValues(pendingKey_, requester_);
  pendingKey_ = String();
  // Emptied before list_->clear() deletes the items, so jobs_ never points at deleted jobs while
  // the tree is being cleared.
  jobs_.clear();
  list_->clear();
}

void WaveformRenderList::AddRenderFiles(const QStringList& names) { AddRenderFiles(names, false); }

// In server form a name is already a key and is just encoded; otherwise ToServerRenderPath builds
// the key, which is empty for a refused name.
void WaveformRenderList::AddRenderFiles(const QStringList& names, bool serverForm) {
  std::vector<String> keys;
  for (const QString& name : names) {
    if (serverForm) {
      const QByteArray local = QFile::encodeName(name);
      keys.emplace_back(local.constData());
    } else {
      keys.push_back(ToServerRenderPath(name));
    }
  }
  AddKeys(keys, serverForm);
}

void WaveformRenderList::AddRenderFile(const QString& name, bool serverForm) { AddRenderFiles({name}, serverForm); }

void WaveformRenderList::AddKeys(const std::vector<String>& keys, bool serverForm) {
  RenderWaveformsItem* scrollTo = nullptr;
  bool changed = false;
  for (const String& key : keys) {
    // Ends the whole batch at the limit, so the remaining keys are dropped, including those of
    // jobs that are already listed.
    if (uint32_t(list_->topLevelItemCount()) >= kMaxRenderJobs) break;
    if (key.Length() == 0) continue;
    if (!IsContainedServerKey(std::string(key.Cstr(), key.Length()))) {
      (void)WriteLogLine(kLogError, "Waveform rendering: [%s] leaves the tapxaudio folder, not added\n", key.Cstr());
      continue;
    }
    changed = true;
    // Adding a known key restarts its job instead of listing it twice. The order of the two calls
    // matters, since SetActive raises a negative progress to 0.
    if (RenderWaveformsItem* job = GetJob(key)) {
      job->SetActive(true);
      job->SetProgress(-1.0f);
      scrollTo = job;
      continue;
    }
    // Constructing the item with list_ appends it there and gives the tree ownership; jobs_ merely
    // refers to it.
    auto* job = new RenderWaveformsItem(list_, key);
    if (serverForm) {
      jobs_.insert(jobs_.begin(), job);
    } else {
      jobs_.push_back(job);
      scrollTo = job;
    }
  }
  // Scrolls to a file just added by name or to a restarted job, but not to new jobs from an
  // expansion, which would make the view jump.
  if (changed && scrollTo != nullptr) list_->scrollToItem(scrollTo);
  Changed();
}

// Deleting a tree item also takes it out of its tree, so this updates both the list and jobs_.
// Returns -1 when no job has the key.
int32_t WaveformRenderList::RemoveRenderJob(const String& key) {
  for (auto it = jobs_.begin(); it != jobs_.end(); ++it) {
    if ((*it)->GetKey() == key) {
      delete *it;
      jobs_.erase(it);
      return 0;
    }
  }
  return -1;
}

void WaveformRenderList::RemoveJobs(bool selected) {
  if (selected) {
    // selectedItems() returns a separate list, so deleting jobs does not disturb the loop. If a
    // removed job has a request pending, its reply later finds no job and frees the key.
    for (QTreeWidgetItem* item : list_->selectedItems()) {
      auto* job = dynamic_cast<RenderWaveformsItem*>(item);
      if (job != nullptr) (void)RemoveRenderJob(job->GetKey());
    }
  } else {
    // Runs backwards, because removing a row shifts only the rows after it, which have already
    // been checked.
    for (int i = list_->topLevelItemCount() - 1; i >= 0; --i) {
      auto* job = dynamic_cast<RenderWaveformsItem*>(list_->topLevelItem(i));
      if (job != nullptr && !job->IsActive()) (void)RemoveRenderJob(job->GetKey());
    }
  }
  Changed();
}

void WaveformRenderList::AddEntireDiskButtonClicked() { AddRenderFile(QString::fromLatin1(kAllDrivesAudio), false); }

void WaveformRenderList::AddFilesButtonClicked() {
  // The dialog is created once and reused with its folder reread, so FilesSelected is connected a
  // single time and a choice is not added twice.
  if (fileDialog_) {
    fileDialog_->RereadDir();
  } else {
    fileDialog_ = new OrvFileDialog(String(("renderjobs-" + std::to_string(frameIndex_)).c_str()), QString(), 3, this);
    fileDialog_->setWindowTitle(tr("Select Files to Render"));
    connect(fileDialog_.data(), &OrvFileDialog::FilesSelected, this,
            [this](const QStringList& files) { AddRenderFiles(files, false); });
  }
  (void)ShowAndRaiseWindow(fileDialog_.data());
}

void WaveformRenderList::RemoveSelectedFilesButtonClicked() { RemoveJobs(true); }

void WaveformRenderList::RemoveCompletedFilesButtonClicked() { RemoveJobs(false); }

void WaveformRenderList::TogglePauseRender() {
  // Forgetting the key makes HandleKeyedReply turn down a late reply. The job's position has not
  // moved, so the same chunk is requested again after the pause.
  if (pauseBox_->isChecked()) pendingKey_ = String();
  Changed();
}

}  // namespace msgkit
