// SubcueEntryTableTestSupport.h — the subcue entry table on the editor gateways, fed cues' entries and subcue headers one burst at a time.
#pragma once

#include "db/OrvSubcueEntry.h"
#include "db/OrvSubcueHeader.h"
#include "editors/EditorTestSupport.h"
#include "qtsupport/GuiTestSupport.h"
#include "windows/cues/SubcueEntryTableWidget.h"

#include <QMenu>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace msgkit::entrytest {

struct EntryRow {
  int32_t entryId;
  int32_t subcueId;
  float waitSeconds = 0.0f;
};

struct SubcueRow {
  int32_t id;
  const char* name;
  const char* typeText;
  int32_t useCount = 1;
  bool locked = false;
};

inline MessageRef EntryMessage(const EntryRow& row) {
  OrvSubcueEntry entry;
  entry.SetSubcueID(row.subcueId);
  entry.SetWaitTimeSeconds(row.waitSeconds);
  MessageRef message = GetMessageFromPool();
  EXPECT_EQ(entry.SaveToMessage(*message), 0);
  return message;
}

inline MessageRef HeaderMessage(const SubcueRow& row) {
  OrvSubcueHeader header;
  header.SetName(row.name);
  header.SetTypeText(row.typeText);
  header.SetUseCount(row.useCount);
  header.SetLocked(row.locked);
  MessageRef message = GetMessageFromPool();
  EXPECT_EQ(header.SaveToMessage(*message), 0);
  return message;
}

class SubcueEntryTableFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    Make(false);
  }

  void Make(bool readOnly) {
    table_.reset();
    table_ = std::make_unique<SubcueEntryTableWidget>(&gateway_, &host_, &values_, readOnly, nullptr);
    table_->resize(1000, 300);
    table_->InitializeTable();
    menu_ = table_->CreateContextMenu();
    gateway_.SetConnected(true);
  }

  /// Shows `cueId` with its entries (in this order, named as ordered children) and the
  /// subcue headers, as the server answers a subscription: the root, the headers, the entries.
  void ShowCue(int32_t cueId, const std::vector<EntryRow>& entries, const std::vector<SubcueRow>& subcues) {
    table_->SetCueID(cueId);
    const std::string cue = "default/cues/" + std::to_string(cueId);
    table_->NodeUpdatesBegin();
    MessageRef root = GetMessageFromPool();
    EXPECT_EQ(root->AppendInt64("serverid", 77), 0);
    table_->NodeDataUpdated(String("default"), root);
    for (const SubcueRow& s : subcues) {
      table_->NodeDataUpdated(String(("default/subcues/" + std::to_string(s.id)).c_str()), HeaderMessage(s));
    }
    for (const EntryRow& e : entries) {
      const std::string name = "I" + std::to_string(e.entryId);
      table_->NodeDataUpdated(String((cue + "/" + name).c_str()), EntryMessage(e));
    }
    table_->NodeUpdatesDone();
  }

  void Deliver(const std::string& path, const MessageRef& data) {
    table_->NodeUpdatesBegin();
    table_->NodeDataUpdated(String(path.c_str()), data);
    table_->NodeUpdatesDone();
  }

  void Select(std::initializer_list<int32_t> ids) {
    OrvTableSelection selection;
    for (int32_t id : ids) (void)selection.PutValue(id, table_->FindRowItem(id));
    ASSERT_EQ(table_->SelectIds(selection, false), 0);
    table_->CallUpdateTableState();
  }

  std::string Cell(int32_t entryId, int32_t column) const {
    const QModelIndex index = table_->GetModel()->index(table_->GetRowOfId(entryId), column);
    return table_->GetModel()->data(index, Qt::DisplayRole).toString().toStdString();
  }
  QColor Background(int32_t entryId, int32_t column) const {
    const QModelIndex index = table_->GetModel()->index(table_->GetRowOfId(entryId), column);
    return table_->GetModel()->data(index, Qt::BackgroundRole).value<QColor>();
  }
  QAction* MenuItem(int id) const {
    for (QAction* action : menu_->actions()) {
      if (!action->isSeparator() && action->data().toInt() == id) return action;
    }
    return nullptr;
  }

  edtest::EditorAutomationGateway gateway_;
  edtest::EditorAutomationGateway host_;
  edtest::EditorValueGateway values_;
  std::unique_ptr<SubcueEntryTableWidget> table_;
  QMenu* menu_ = nullptr;
};

}  // namespace msgkit::entrytest
