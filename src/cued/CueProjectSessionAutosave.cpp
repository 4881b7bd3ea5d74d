// CueProjectSessionAutosave.cpp — handing the project session's project to the writer that keeps it on disk.
#include "cued/CueProjectSession.h"

#include "cued/CueProjectAutosave.h"
#include "cued/CueProjectFile.h"
#include "msgkit/util/Log.h"

#include <cstring>

namespace msgkit {

void CueProjectSession::NoteProjectChange(const DataNode& node) {
  if (autosave_ == nullptr || detaching_ || autosaveDue_ || node.GetDepth() < 5) return;
  const char* svproj = node.AncestorAtDepth(3);
  if (svproj == nullptr || strcmp(svproj, "svproj") != 0 || strcmp(node.AncestorAtDepth(4), projectName_.Cstr()) != 0) {
    return;  // the log and other nodes outside the project
  }
  autosaveDue_ = true;
}

void CueProjectSession::SubmitAutosave(const Message& project, uint64_t nowMicros) {
  lastAutosaveMicros_ = nowMicros;
  autosaveDue_ = false;
  // Flattened here, where the tree is owned; the file is written on the writer's thread.
  Message file;
  if (WrapProjectForFile(project, file) != 0) {
    (void)WriteLogLine(kLogError, "CueProjectSession: out of memory keeping the project on disk\n");
    autosaveDue_ = true;
    return;
  }
  std::vector<uint8_t> bytes(file.FlattenedSize());
  file.Flatten(bytes.data());
  autosave_->Submit(std::move(bytes));
}

}  // namespace msgkit
