// CueProjectFile.cpp — wrapping and unwrapping the project Message of a project file.
#include "cued/CueProjectFile.h"

#include "msgkit/util/TypeCodes.h"

namespace msgkit {

namespace {

constexpr const char* kFieldProject = "project";
constexpr uint32_t kLoadProjectCode = MakeTypeCode("CueJ");

}  // namespace

// The copy lets the what-code change without touching the caller's project. Clearing the fields
// first means a reused file Message holds just this one project, at index 0, where
// ProjectFromFileMessage looks.
int32_t WrapProjectForFile(const Message& project, Message& file) {
  const MessageRef copy = ObtainMessageCopyFromPool(project);
  if (!copy) return -1;
  copy->what = kLoadProjectCode;
  file.what = kProjectFileTypeCode;
  file.ClearFields();
  return file.AppendMessage(kFieldProject, copy);
}

MessageRef ProjectFromFileMessage(const Message& file) {
  MessageRef project;
  // The what-code is tested first, so a Message of another kind is refused even if it has a
  // "project" field.
  if (file.what != kProjectFileTypeCode || file.ReadMessage(kFieldProject, 0, project) != 0) return MessageRef();
  return project;
}

}  // namespace msgkit
