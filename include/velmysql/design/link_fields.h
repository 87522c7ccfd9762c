#pragma once
// The link designer: pairs a detail dataset's fields with its master's to build the
// detail's MasterFields ("detail=master" pairs as comma text).
//
// TLinkFields is the form as a model (modalform.h): a front end (the dialog service)
// shows its three lists and four buttons and drives them; tests drive it directly.
// It refers to the dataset it edits and does not own it.

#include <string>

#include "velmysql/rtl/modalform.h"

namespace velmysql {

class TMySQLDatasetBase;

class TLinkFields : public TModalForm {
public:
    TLinkFields();

    TListBoxModel DetailList{"DetailList", "D&etail Fields"};
    TListBoxModel MasterList{"MasterList", "&Master Fields"};
    TListBoxModel BindList{"BindList", "&Joined Fields", true};
    TButtonModel AddButton{"AddButton", "&Add"};
    TButtonModel DeleteButton{"DeleteButton", "&Delete"};
    TButtonModel ClearButton{"ClearButton", "&Clear"};
    TButtonModel Button1{"Button1", "OK", mrOk, true};

    TMySQLDatasetBase* DataSet() const { return dataSet_; }
    void SetDataSet(TMySQLDatasetBase* Value) { dataSet_ = Value; }

    // Fills the lists from the dataset: its field definitions, its MasterFields and the
    // master dataset's field definitions.
    void Initialize();
    // Initializes, shows the form and, on OK, answers true with Result the joined pairs
    // as comma text. A cancelled form answers false and leaves Result as it was.
    bool Edit(std::string& Result);

    void AddButtonClick();
    void DeleteButtonClick();
    void ClearButtonClick();
    void DetailListClick();
    // Not bound to any control of the form.
    void UnLinkButtonClick();

private:
    TMySQLDatasetBase* dataSet_ = nullptr;
};

// Runs the link designer on Dataset. Without a master source and its dataset shows the
// error box "Please assign a Mastersource and Mastersource dataset" and answers false.
// Answers true when the designer closed with OK; Result then holds the new pairs.
bool EditMasterFields(TMySQLDatasetBase* Dataset, std::string& Result);

}  // namespace velmysql
