// OrvTableTestSupport.h — the sets table on a recording gateway with settable permissions, fed one update batch at a time.
#pragma once

#include "automation/AutomationTestSupport.h"
#include "db/OrvParameterSet.h"
#include "msgkit/util/LogCallback.h"
#include "qtsupport/GuiTestSupport.h"
#include "widgets/ParameterSetsTableWidget.h"

#include <QApplication>
#include <QClipboard>
#include <QString>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace msgkit::tabletest {


using autotest::RecordingAutomationGateway;

/// A gateway whose permissions a test sets: privileges refused outright, or refused for
/// single object ids (the first address component).
class PolicyGateway : public RecordingAutomationGateway {
 public:
  std::set<int32_t> refusedPrivileges;
  std::set<int32_t> refusedIds;
  // A refused action is refused even without an address. Object ids are checked only when there is
  // an address: with 5 in refusedIds, an address starting with 5 is refused for each action, while
  // a null address passes.
  [[nodiscard]] bool IsActionPermitted(int32_t action, const ControlPointAddress* address) const override {
    if (refusedPrivileges.count(action) != 0) return false;
    return address == nullptr || refusedIds.count(address->GetComponent(0)) == 0;
  }
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test. The result is a copy and stays valid when the recorded calls are cleared.
  std::vector<std::string> Calls(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& call : calls) {
      if (call.rfind(prefix, 0) == 0) out.push_back(call);
    }
    return out;
  }
};

class CaptureLines : public LogLineCallback {
 public:
  void ReceiveLogLine(int64_t, int32_t level, const char* line) override {
    // Keeps the level in front of the text, for example "3:text" for level 3, and drops the time
    // so that tests can compare whole lines.
    lines.push_back(std::to_string(level) + ":" + line);
  }
  std::vector<std::string> lines;
};

/// The sets table with an ordered index ("default/psetidx"), and counters of its hooks.
class IndexedSetsTable : public ParameterSetsTableWidget {
 public:
  // The base constructor runs before indexed_ is set, so the index path can be relied on only once
  // construction is complete. Make calls InitializeTable after that.
  IndexedSetsTable(IAutomationUpdateGateway* gateway, IAutomationUpdateGateway* host, bool indexed)
      : ParameterSetsTableWidget(gateway, host, false, nullptr), indexed_(indexed) {}
  void GetIndexPath(String& out) const override { out = indexed_ ? "default/psetidx" : ""; }
  // The hooks note the ids in the order of the calls. The object pointer is ignored and not kept,
  // so nothing here depends on its lifetime.
  void ObjectRemoved(int32_t id, const OrvDBObject*) override { removed.push_back(id); }
  void ObjectUpdated(int32_t id, const OrvDBObject*) override { updated.push_back(id); }
  [[nodiscard]] bool UsesServerCopy() const override { return serverCopy; }
  [[nodiscard]] bool IsDoubleClickActionEnabled() const override { return doubleClickAction; }
  std::vector<int32_t> removed, updated;
  bool serverCopy = false;
  bool doubleClickAction = false;

 private:
  bool indexed_;
};

// Builds the data of one set node in the form the table receives it. The status is checked with
// EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value.
MessageRef SetMessage(const char* name, uint64_t created = 0, bool enabled = true, bool locked = false) {
  OrvParameterSet set;
  set.SetName(name);
  set.SetCreationTime(created);
  set.SetEnabled(enabled);
  set.SetLocked(locked);
  MessageRef message = GetMessageFromPool();
  EXPECT_EQ(set.SaveToMessage(*message), 0);
  return message;
}

std::string Text(const QString& text) { return text.toStdString(); }

class OrvTableFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    QApplication::clipboard()->clear();  // no paste from an earlier test
    Make(false);
  }

  void Make(bool indexed) {
    // The old table goes first. Without this line make_unique would build the new one while the
    // old one was still attached to the same gateways.
    table_.reset();
    table_ = std::make_unique<IndexedSetsTable>(&gateway_, &host_, indexed);
    table_->resize(600, 300);
    table_->InitializeTable();
    gateway_.SetConnected(true);
    // The server's root node arrives in a batch of its own before any set does. The calls made up
    // to here are then cleared, so a test sees only what it causes itself.
    Batch({{"default", ServerRoot()}});
    gateway_.Clear();
  }

  static MessageRef ServerRoot() {
    MessageRef root = GetMessageFromPool();
    EXPECT_EQ(root->AppendInt64("serverid", 77), 0);
    return root;
  }

  /// One update batch: (path, data or null) in order.
  void Batch(const std::vector<std::pair<std::string, MessageRef>>& updates) {
    table_->NodeUpdatesBegin();
    for (const auto& [path, data] : updates) table_->NodeDataUpdated(String(path.c_str()), data);
    table_->NodeUpdatesDone();
  }

  // Adds all sets in a single batch, so the table handles them together. The pair (3, "A") becomes
  // an update of default/psets/3.
  void AddSets(std::initializer_list<std::pair<int, const char*>> sets) {
    std::vector<std::pair<std::string, MessageRef>> updates;
    for (const auto& [id, name] : sets) updates.emplace_back("default/psets/" + std::to_string(id), SetMessage(name));
    Batch(updates);
  }

  std::vector<int32_t> Rows() const { return table_->GetRowIds(); }

  // A failed ASSERT here leaves this helper but not the calling test, which goes on with the
  // selection as it is.
  void SelectRows(std::initializer_list<int32_t> ids) {
    OrvTableSelection selection;
    for (int32_t id : ids) (void)selection.PutValue(id, table_->FindRowItem(id));
    ASSERT_EQ(table_->SelectIds(selection, false), 0);
  }

  QString Cell(int32_t id, int32_t column) const {
    // Reads the cell as a view would, through the model. The row is looked up by id, so the result
    // does not depend on the current sort order.
    return table_->GetModel()->data(table_->GetModel()->index(table_->GetRowOfId(id), column), Qt::DisplayRole).toString();
  }

  PolicyGateway gateway_;
  PolicyGateway host_;
  // Declared after the gateways it points to, so it is destroyed before them.
  std::unique_ptr<IndexedSetsTable> table_;
};

}  // namespace msgkit::tabletest
