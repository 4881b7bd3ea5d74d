// EQDisplayWidgetTraces.cpp — the EQ graph's user traces: which files a traces description names, and loading them.
#include "windows/mixing/EQDisplayWidget.h"

#include <QByteArray>

#include <string>

namespace msgkit {

namespace {

// Turns a traces description into the curves drawn over the EQ graph. The three setters and
// loaders share the stored message, the shown flag and the channel, and a change to the message or
// the flag rebuilds the whole trace list from disk. Each enabled "equt_sub" entry becomes one file
// path, in which a channel marker may be replaced by the channel's number.
constexpr const char* kChannelMarker = "%CHAN%";
constexpr size_t kChannelMarkerLength = 6;

// Position of the first "%CHAN%" in any letter case, or npos.
size_t FindChannelMarker(const std::string& path) {
  // Wraps the path's bytes without copying; toUpper() makes a new array with one byte per byte, so
  // the index found also fits the path.
  const QByteArray bytes = QByteArray::fromRawData(path.data(), qsizetype(path.size()));
  const qsizetype at = bytes.toUpper().indexOf(kChannelMarker);
  return at < 0 ? std::string::npos : size_t(at);
}

}  // namespace

void EQDisplayWidget::SetUserTracesShown(bool shown) {
  if (shown == tracesShown_) return;
  tracesShown_ = shown;
  ReloadUserTraces();
}

void EQDisplayWidget::SetUserTracesMessage(const MessageRef& message) {
  tracesMessage_ = message;
  ReloadUserTraces();
}

void EQDisplayWidget::ReloadUserTraces() {
  traces_.clear();
  tracesUseChannel_ = false;
  if (!tracesMessage_ || !tracesShown_) {
    update();
    return;
  }
  MessageRef sub;
  for (uint32_t i = 0; tracesMessage_->ReadMessage("equt_sub", i, sub) == 0; ++i) {
    bool enabled = false;
    String dir;
    String file;
    if (!sub || sub->ReadBool("tv_en", enabled) != 0 || !enabled || sub->ReadString("tv_dir", dir) != 0 ||
        sub->ReadString("tv_file", file) != 0) {
      continue;
    }
    std::string path(dir.Cstr());
    // "/data" with "/a.csv" and "/data/" with "a.csv" both give "/data/a.csv".
    if (path.empty() || path.back() != '/') path += '/';
    path += file.Cstr()[0] == '/' ? file.Cstr() + 1 : file.Cstr();

    UserTrace trace;
    bool loaded = false;
    const size_t marker = FindChannelMarker(path);
    if (marker != std::string::npos) {
      // Set even if no file loads.
      tracesUseChannel_ = true;
      if (channel_ >= 0) {
        std::string numbered = path;
        // Channels count from 0 but file names from 1: channel 2 turns "eq%chan%.csv" into
        // "eq3.csv".
        numbered.replace(marker, kChannelMarkerLength, std::to_string(channel_ + 1));
        loaded = LoadUserTraceFile(numbered.c_str(), trace.points) == 0;
      }
    }
    // Falls back to the path with its marker left in.
    if (!loaded) loaded = LoadUserTraceFile(path.c_str(), trace.points) == 0;
    if (!loaded) continue;
    (void)sub->ReadFloat("tv_freq", trace.offset.x);
    (void)sub->ReadFloat("tv_gain", trace.offset.y);
    int32_t rgba = 0;
    trace.color = sub->ReadInt32("tv_color", rgba) == 0 ? QColor::fromRgba(QRgb(uint32_t(rgba))) : QColor(Qt::red);
    traces_.push_back(std::move(trace));
  }
  update();
}

}  // namespace msgkit
