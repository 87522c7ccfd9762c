/*
 * Runs the modal editor that builds a dataset's MasterFields text as detail=master field-name
 * pairs. EditMasterFields checks that the dataset has a master dataset, then Edit fills three
 * lists through Initialize: the detail field names, the master field names and the pairs already
 * in MasterFields. The buttons add, delete or clear pairs, and on OK the pairs are joined back
 * into comma text.
 */
#include "velmysql/design/link_fields.h"

#include "design/design_texts.h"
#include "velmysql/dataset/mysql_dataset.h"
#include "velmysql/db/field_defs.h"

namespace velmysql {

namespace {

// The names of a dataset's field definitions, brought up to date first (a closed dataset
// reads its columns from the server).
void FieldDefNames(TDataSet& ds, TListBoxModel& list) {
    TFieldDefs& defs = ds.FieldDefs();
    defs.Update();
    for (int i = 0; i < defs.Count(); ++i) list.Add(defs.Items(i)->Name());
}

}  // namespace

TLinkFields::TLinkFields() : TModalForm("Link Designer") {
    RegisterListBox(DetailList);
    RegisterListBox(MasterList);
    RegisterListBox(BindList);
    RegisterButton(AddButton);
    RegisterButton(DeleteButton);
    RegisterButton(ClearButton);
    RegisterButton(Button1);
    DetailList.OnClick = [this] { DetailListClick(); };
    AddButton.OnClick = [this] { AddButtonClick(); };
    DeleteButton.OnClick = [this] { DeleteButtonClick(); };
    ClearButton.OnClick = [this] { ClearButtonClick(); };
}

void TLinkFields::Initialize() {
    DetailList.Clear();
    MasterList.Clear();
    BindList.Clear();
    if (dataSet_ == nullptr) return;
    FieldDefNames(*dataSet_, DetailList);
    TStringList pairs;
    // MasterFields is read as comma text, each entry holding one detail=master pair.
    pairs.SetCommaText(dataSet_->MasterFields());
    for (int i = 0; i < pairs.Count(); ++i) BindList.Add(pairs[i]);
    TDataSource* source = dataSet_->GetDataSource();
    // The master list is filled only when the data source has a dataset.
    if (source != nullptr && source->DataSet() != nullptr) FieldDefNames(*source->DataSet(), MasterList);
}

bool TLinkFields::Edit(std::string& Result) {
    Initialize();
    // When the form is not closed with OK, Result is left unchanged.
    if (ShowModal() != mrOk) return false;
    TStringList pairs;
    for (const std::string& item : BindList.Items) pairs.Add(item);
    Result = pairs.CommaText();
    return true;
}

void TLinkFields::AddButtonClick() {
    // Both lists need a selection; the pair is added as "Detail=Master", e.g. "CustNo=CustNo".
    if (DetailList.ItemIndex() < 0 || MasterList.ItemIndex() < 0) return;
    BindList.Add(DetailList.Selected() + "=" + MasterList.Selected());
}

void TLinkFields::DeleteButtonClick() { BindList.Delete(BindList.ItemIndex()); }

void TLinkFields::ClearButtonClick() { BindList.Clear(); }

void TLinkFields::DetailListClick() {
    // Choosing a detail field preselects the master field of the same name; with no detail
    // selection, the master selection is cleared.
    MasterList.SetItemIndex(DetailList.ItemIndex() < 0 ? -1 : MasterList.IndexOf(DetailList.Selected()));
}

void TLinkFields::UnLinkButtonClick() {
    MasterList.Clear();
    BindList.Clear();
}

bool EditMasterFields(TMySQLDatasetBase* Dataset, std::string& Result) {
    // With a null dataset, or no master dataset behind its data source, the error box is shown and
    // the form is never opened.
    TDataSource* source = Dataset ? Dataset->GetDataSource() : nullptr;
    if (source == nullptr || source->DataSet() == nullptr) {
        ShowErrorBox(designtext::kAssignMasterSource);
        return false;
    }
    TLinkFields form;
    form.SetDataSet(Dataset);
    return form.Edit(Result);
}

}  // namespace velmysql
