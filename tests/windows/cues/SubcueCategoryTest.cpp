// SubcueCategoryTest.cpp — subcue type check boxes in their category: order, replacement, check-all rules with and without Ctrl, underline marking.
#include "windows/cues/SubcueCategory.h"

#include "qtsupport/GuiTestSupport.h"
#include "widgets/FlowLayout.h"

#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace msgkit {
namespace {

class SubcueCategoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    action_ = std::make_unique<QAction>();
    category_ = std::make_unique<SubcueCategory>(action_.get(), "trim");
    category_->show();
  }

  SubcueTypeItem* Add(int32_t id, const char* text, float key) {
    auto* box = new SubcueTypeItem(text, key, 0);
    category_->AddType(id, box);
    return box;
  }

  std::vector<QString> Order() const {
    std::vector<QString> texts;
    for (const auto& [id, box] : category_->GetTypes()) texts.push_back(box->text());
    return texts;
  }

  std::vector<QString> LayoutOrder() const {
    std::vector<QString> texts;
    FlowLayout* flow = category_->GetFlowLayout();
    for (int i = 0; i < flow->count(); ++i) texts.push_back(static_cast<QCheckBox*>(flow->itemAt(i)->widget())->text());
    return texts;
  }

  std::unique_ptr<QAction> action_;
  std::unique_ptr<SubcueCategory> category_;
};

TEST_F(SubcueCategoryTest, BoxesSortByKeyThenTextAndAReusedIdReplacesTheOldBox) {
  Add(1, "Phantom Power", 2.0f);
  Add(2, "Input Scales", 1.0f);
  Add(3, "Gain", 2.0f);
  EXPECT_EQ(Order(), (std::vector<QString>{"Input Scales", "Gain", "Phantom Power"}));
  EXPECT_EQ(LayoutOrder(), Order());

  QPointer<SubcueTypeItem> old = category_->FindType(2);
  SubcueTypeItem* replacement = Add(2, "Zed", 3.0f);
  EXPECT_TRUE(old.isNull());
  EXPECT_EQ(Order(), (std::vector<QString>{"Gain", "Phantom Power", "Zed"}));
  EXPECT_EQ(LayoutOrder(), Order());
  EXPECT_EQ(category_->FindType(2), replacement);

  std::unique_ptr<SubcueTypeItem> removed(category_->RemoveType(1));
  ASSERT_NE(removed, nullptr);
  EXPECT_EQ(removed->parent(), nullptr);
  EXPECT_FALSE(removed->isVisible());
  EXPECT_EQ(category_->RemoveType(1), nullptr);
  EXPECT_EQ(LayoutOrder(), (std::vector<QString>{"Gain", "Zed"}));
}

TEST_F(SubcueCategoryTest, DisabledBoxesAreNeverChecked) {
  SubcueTypeItem* on = Add(1, "a", 1);
  SubcueTypeItem* off = Add(2, "b", 2);
  off->setChecked(true);
  off->setEnabled(false);
  EXPECT_FALSE(category_->HasCheckedType());  // a checked but disabled box does not count
  category_->SetAllChecked(true, false);
  EXPECT_TRUE(on->isChecked());
  EXPECT_FALSE(off->isChecked());
  EXPECT_TRUE(category_->HasCheckedType());
  category_->SetAllChecked(true, true);
  EXPECT_TRUE(on->font().underline());
  EXPECT_FALSE(off->font().underline());
}

TEST_F(SubcueCategoryTest, PlainClickSetsItsOwnCategoryAndCtrlClickAsksForAll) {
  SubcueTypeItem* box = Add(1, "a", 1);
  QSignalSpy all(category_.get(), &SubcueCategory::SetAllCategoriesChecked);
  QSignalSpy upload(category_.get(), &SubcueCategory::RequestDelayedWindowStateUpload);

  QTest::mouseClick(category_->GetMasterButton(), Qt::LeftButton);
  EXPECT_TRUE(box->isChecked());
  EXPECT_EQ(all.count(), 0);
  EXPECT_EQ(upload.count(), 1);

  QTest::mouseClick(category_->GetMasterButton(), Qt::LeftButton, Qt::ControlModifier);
  ASSERT_EQ(all.count(), 1);
  EXPECT_FALSE(all.at(0).at(0).toBool());  // the master button went off
  EXPECT_TRUE(box->isChecked());           // left to the window, which sets every visible category
  EXPECT_EQ(upload.count(), 2);
}

TEST_F(SubcueCategoryTest, UnderlineKeepsChecksAndSharesOneFontPair) {
  SubcueTypeItem* a = Add(1, "a", 1);
  SubcueTypeItem* b = Add(2, "b", 2);
  a->setChecked(true);
  category_->SetUnderline(true);
  EXPECT_TRUE(a->isChecked());
  EXPECT_FALSE(b->isChecked());
  EXPECT_TRUE(a->font().underline());
  EXPECT_TRUE(b->font().underline());
  category_->SetUnderline(false);
  EXPECT_FALSE(a->font().underline());
  EXPECT_EQ(a->font(), b->font());
}

TEST_F(SubcueCategoryTest, MasterColourFollowsItsCheck) {
  const QColor plain = category_->GetMasterButton()->palette().color(QPalette::Active, QPalette::Button);
  category_->SetMasterChecked(true);
  EXPECT_TRUE(category_->GetMasterButton()->isChecked());
  EXPECT_EQ(category_->GetMasterButton()->palette().color(QPalette::Active, QPalette::Button).rgb(),
            QColor(Qt::blue).lighter(170).rgb());
  category_->SetMasterChecked(false);
  EXPECT_EQ(category_->GetMasterButton()->palette().color(QPalette::Active, QPalette::Button), plain);
}

}  // namespace
}  // namespace msgkit
