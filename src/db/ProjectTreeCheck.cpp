// ProjectTreeCheck.cpp — whether a project Message carries an object tree that a load can restore, checked before anything is cleared.
#include "db/ProjectTreeCheck.h"

#include "msgkit/util/TypeCodes.h"

namespace msgkit {

namespace {

// Made once: every node of a large project asks for them.
const String& TreeData() {
  static const String name("data");
  return name;
}
const String& TreeKids() {
  static const String name("kids");
  return name;
}

struct TreeCount {
  uint64_t nodes = 0;  // nodes that carry data
  uint32_t maxNodes = 0;
};

// Counts the nodes with data below one node's children ("kids" of a node, or of the
// project), as a load restores them: fields of other types and nodes without data are
// passed over there too.
const char* CheckKids(const Message& kids, uint32_t level, TreeCount& count) {
  if (level > kMaxProjectTreeLevels) return "its object tree is nested deeper than 64 levels";
  for (const MessageField& field : kids.Fields()) {
    if (field.type != kMessageTypeCode) continue;
    MessageRef node;
    if (kids.ReadMessage(field.name, 0, node) != 0 || !node) continue;
    if (node->HasField(TreeData(), kMessageTypeCode) && ++count.nodes > count.maxNodes && count.maxNodes > 0) {
      return "its object tree holds more nodes than the server's node limit";
    }
    MessageRef below;
    if (node->ReadMessage(TreeKids(), 0, below) == 0 && below) {
      const char* fault = CheckKids(*below, level + 1, count);
      if (fault != nullptr) return fault;
    }
  }
  return nullptr;
}

}  // namespace

const char* FindProjectTreeFault(const Message& project, uint32_t maxNodes) {
  if (!project.HasField(TreeKids())) return "it holds no object tree (\"kids\")";
  if (!project.HasField(TreeKids(), kMessageTypeCode)) return "its object tree (\"kids\") is no Message";
  MessageRef kids;
  if (project.ReadMessage(TreeKids(), 0, kids) != 0 || !kids) return "its object tree (\"kids\") is empty";
  TreeCount count;
  count.maxNodes = maxNodes;
  const char* fault = CheckKids(*kids, 1, count);
  if (fault != nullptr) return fault;
  return count.nodes > 0 ? nullptr : "its object tree (\"kids\") is empty";
}

}  // namespace msgkit
