// The link designer as a model: what Initialize fills, the add, delete, clear, unlink and
// detail-click behaviours, and running it through the dialog service (OK and Cancel),
// alone and from the MasterFields editor.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "design_fixture.h"
#include "velmysql/dataset/mysql_dataset.h"
#include "velmysql/db/field_defs.h"
#include "velmysql/design/link_fields.h"

namespace velmysql {
namespace {

// Field definitions set by hand and marked current, so that nothing asks a server.
void Columns(TDataSet& ds, const std::vector<std::string>& names) {
    for (const std::string& n : names) ds.FieldDefs().Add(n, ftString, 20);
    ds.FieldDefs().SetUpdated(true);
}

class LinkDesignerTest : public test::DesignTest {
protected:
    void SetUp() override {
        DesignTest::SetUp();
        Columns(master, {"id", "name", "region"});
        Columns(detail, {"line", "order_id", "region", "qty"});
        source.SetDataSet(&master);
        detail.SetMasterSource(&source);
        form.SetDataSet(&detail);
    }
    void TearDown() override {
        detail.SetMasterSource(nullptr);
        DesignTest::TearDown();
    }
    TMySQLTable master{nullptr};
    TDataSource source{nullptr};
    TMySQLDataset detail{nullptr};
    TLinkFields form;
};

TEST_F(LinkDesignerTest, InitializeFillsTheThreeLists) {
    detail.SetMasterFields("order_id=id,region=region");
    form.Initialize();
    EXPECT_EQ(form.DetailList.Items, (std::vector<std::string>{"line", "order_id", "region", "qty"}));
    EXPECT_EQ(form.MasterList.Items, (std::vector<std::string>{"id", "name", "region"}));
    EXPECT_EQ(form.BindList.Items, (std::vector<std::string>{"order_id=id", "region=region"}));
    EXPECT_EQ(form.Caption(), "Link Designer");
    EXPECT_TRUE(form.BindList.MultiSelect());
    EXPECT_EQ(form.Button1.ModalResult(), mrOk);
    // A second Initialize starts over instead of adding to the lists.
    form.Initialize();
    EXPECT_EQ(form.DetailList.Items.size(), 4u);
    EXPECT_EQ(form.BindList.Items.size(), 2u);
}

TEST_F(LinkDesignerTest, AddNeedsBothSelections) {
    form.Initialize();
    form.DetailList.SetItemIndex(1);
    form.AddButtonClick();  // only a detail field selected
    EXPECT_TRUE(form.BindList.Items.empty());
    form.DetailList.SetItemIndex(-1);
    form.MasterList.SetItemIndex(0);
    form.AddButtonClick();  // only a master field selected
    EXPECT_TRUE(form.BindList.Items.empty());
    form.DetailList.SetItemIndex(1);
    form.AddButtonClick();
    form.DetailList.SetItemIndex(2);
    form.MasterList.SetItemIndex(2);
    form.Press(form.AddButton);  // the button runs the same handler
    EXPECT_EQ(form.BindList.Items, (std::vector<std::string>{"order_id=id", "region=region"}));
    EXPECT_EQ(form.ModalResult(), mrNone) << "Add does not close the form";
}

TEST_F(LinkDesignerTest, DetailClickSelectsTheSameNamedMasterField) {
    form.Initialize();
    form.MasterList.SetItemIndex(0);
    form.DetailList.Click(2);  // region
    EXPECT_EQ(form.MasterList.ItemIndex(), 2);
    form.DetailList.Click(0);  // line: the master has none
    EXPECT_EQ(form.MasterList.ItemIndex(), -1);
    form.MasterList.SetItemIndex(1);
    form.DetailList.Click(-1);  // no detail selection
    EXPECT_EQ(form.MasterList.ItemIndex(), -1);
}

TEST_F(LinkDesignerTest, DeleteClearAndUnlink) {
    detail.SetMasterFields("a=b,c=d,e=f");
    form.Initialize();
    form.DeleteButtonClick();  // nothing selected
    EXPECT_EQ(form.BindList.Items.size(), 3u);
    form.BindList.SetItemIndex(1);
    form.DeleteButtonClick();
    EXPECT_EQ(form.BindList.Items, (std::vector<std::string>{"a=b", "e=f"}));
    EXPECT_EQ(form.BindList.ItemIndex(), -1);
    form.ClearButtonClick();
    EXPECT_TRUE(form.BindList.Items.empty());

    detail.SetMasterFields("a=b");
    form.Initialize();
    form.MasterList.SetItemIndex(1);
    form.UnLinkButtonClick();
    EXPECT_TRUE(form.MasterList.Items.empty());
    EXPECT_TRUE(form.BindList.Items.empty());
    EXPECT_EQ(form.MasterList.ItemIndex(), -1);
    EXPECT_EQ(form.DetailList.Items.size(), 4u) << "the detail fields stay";
    EXPECT_EQ(form.FindButton("UnLinkButton"), nullptr) << "no control is bound to it";
}

// What a user does in the shown form: select by text and press buttons.
TModalResult Pair(TModalForm& f, const std::string& d, const std::string& m) {
    auto& lf = dynamic_cast<TLinkFields&>(f);
    lf.DetailList.Click(lf.DetailList.IndexOf(d));
    lf.MasterList.Click(lf.MasterList.IndexOf(m));
    lf.Press(lf.AddButton);
    return mrNone;
}

TEST_F(LinkDesignerTest, EditAnswersTheJoinedPairsOnOkOnly) {
    detail.SetMasterFields("line=name");
    dialogs->AnswerForm([](TModalForm& f) {
        auto& lf = dynamic_cast<TLinkFields&>(f);
        lf.Press(lf.ClearButton);
        Pair(f, "order_id", "id");
        Pair(f, "region", "region");
        lf.Press(lf.Button1);
        return mrNone;
    });
    std::string result = "before";
    EXPECT_TRUE(EditMasterFields(&detail, result));
    EXPECT_EQ(result, "order_id=id,region=region");
    ASSERT_EQ(dialogs->Shown().size(), 1u);
    EXPECT_EQ(dialogs->Shown()[0].Text, "Link Designer");

    // Closed any other way: false, and the result is left alone.
    dialogs->AnswerForm([](TModalForm& f) {
        Pair(f, "qty", "id");
        return mrCancel;
    });
    result = "before";
    EXPECT_FALSE(EditMasterFields(&detail, result));
    EXPECT_EQ(result, "before");
}

TEST_F(LinkDesignerTest, TheMasterFieldsEditorStoresWhatTheDesignerReturns) {
    detail.SetMasterFields("line=name");
    auto e = EditorOf(detail, "MasterFields");
    dialogs->AnswerForm([](TModalForm& f) {
        Pair(f, "order_id", "id");
        f.Press(*f.FindButton("Button1"));
        return mrNone;
    });
    e->Edit();
    EXPECT_EQ(detail.MasterFields(), "line=name,order_id=id");
    EXPECT_EQ(designer.ModifiedCount(), 1);

    // A cancelled designer keeps the links (it does not clear them).
    dialogs->AnswerForm([](TModalForm& f) {
        f.Press(*f.FindButton("ClearButton"));
        return mrCancel;
    });
    e->Edit();
    EXPECT_EQ(detail.MasterFields(), "line=name,order_id=id");
    EXPECT_EQ(designer.ModifiedCount(), 1);
    // With nobody to answer, the form is cancelled too.
    e->Edit();
    EXPECT_EQ(detail.MasterFields(), "line=name,order_id=id");
}

}  // namespace
}  // namespace velmysql
