/*
 * Drives ComboModel by itself, with no format settings around it: each test fills a combo with
 * Assign, changes it, and reads back the index, text or revision.
 */
#include "profiles/combo_model.h"

#include <gtest/gtest.h>

namespace vellasto {
namespace {

TEST(ComboModel, SelectionOutsideTheListMeansNoSelection) {
    ComboModel combo;
    EXPECT_EQ(combo.ItemIndex(), ComboModel::kNoSelection);
    EXPECT_EQ(combo.Text(), "");
    combo.Assign({"512 Kbps", "768 Kbps"}, 0);
    EXPECT_EQ(combo.Text(), "512 Kbps");
    combo.SetItemIndex(7);  // past the end, as a native combo leaves it
    EXPECT_EQ(combo.ItemIndex(), ComboModel::kNoSelection);
    EXPECT_EQ(combo.Text(), "");
    // Assign checks its index like SetItemIndex does: 3 is past a one-item list, so nothing is
    // selected.
    combo.Assign({"a"}, 3);
    EXPECT_EQ(combo.ItemIndex(), ComboModel::kNoSelection);
}

TEST(ComboModel, TextSelectionComparesWholeTexts) {
    ComboModel combo;
    combo.Assign({"384  Kbps", "1200 Kbps"}, 1);
    // The item has two spaces, so the one-space text finds nothing, and the failed call must leave
    // item 1 selected.
    EXPECT_FALSE(combo.SelectText("384 Kbps"));
    EXPECT_EQ(combo.ItemIndex(), 1);
    EXPECT_TRUE(combo.SelectText("384  Kbps"));
    EXPECT_EQ(combo.ItemIndex(), 0);
    EXPECT_EQ(combo.IndexOf("1200 Kbps"), 1);
    EXPECT_EQ(combo.IndexOf("1200 kbps"), ComboModel::kNoSelection);
}

TEST(ComboModel, RevisionMovesOnEveryVisibleChange) {
    ComboModel combo;
    combo.Assign({"a", "b"}, 0);
    uint64_t revision = combo.Revision();
    combo.SetItemIndex(0);
    EXPECT_EQ(combo.Revision(), revision) << "no change, no refresh";
    // The unary plus turns the lambdas into function pointers of one type, which the braced list
    // needs.
    for (auto change :
         {+[](ComboModel& c) { c.SetItemIndex(1); }, +[](ComboModel& c) { c.SetEnabled(false); },
          +[](ComboModel& c) { c.SetHint("x"); }, +[](ComboModel& c) { c.Clear(); }}) {
        change(combo);
        EXPECT_GT(combo.Revision(), revision);
        revision = combo.Revision();
    }
}

}  // namespace
}  // namespace vellasto
