/*
 * Design-time property editors for the MySQL server and dataset components. They fill drop-down
 * lists with database, table and field names asked from the server, open the master-fields
 * designer, let the driver be picked by name, and ask before a Connected or Active switch that
 * could drop a database or table. Values and lists are read from component 0 of the selection, but
 * SetValue writes to every selected component (PropCount). The helpers in the unnamed namespace
 * cast the edited components and work out which database a dataset names.
 */
#include "velmysql/design/prop_editors.h"

#include "design/design_texts.h"
#include "velmysql/dataset/mysql_dataset.h"
#include "velmysql/design/link_fields.h"
#include "velmysql/rtl/dialogs.h"
#include "velmysql/server/mysql_server.h"

namespace velmysql {

namespace {

// dynamic_cast yields nullptr for any other component type, and every caller checks for that
// before use.
TMySQLDatasetBase* AsDataset(TPersistent* p) { return dynamic_cast<TMySQLDatasetBase*>(p); }
TMySQLServer* AsServer(TPersistent* p) { return dynamic_cast<TMySQLServer*>(p); }

// The database a dataset's names come from: its own, else its server's. Both lists below
// need it; a dataset that relies on its server's database would otherwise list the
// connection's current database for tables and nothing at all for fields.
std::string EffectiveDatabase(const TMySQLDatasetBase& ds) {
    if (!ds.DatabaseName().empty()) return ds.DatabaseName();
    return ds.Server() ? ds.Server()->DatabaseName() : std::string();
}

// True only for a server that is not yet connected, names a database and has both AutoCreate and
// DropIfExists set; a server that is already connected will not run the create step again.
bool DropsDatabaseOnConnect(TMySQLServer& server) {
    const TMySQLServerOptions o = server.Options();
    return !server.GetConnected() && !server.DatabaseName().empty() && o.Contains(soAutoCreate) &&
           o.Contains(soDropIfExists);
}

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

}  // namespace

// ---- name lists

TPropertyAttributes TMySQLStringProperty::GetAttributes() { return {paValueList, paMultiSelect, paSortList}; }

// Collects the names into a local list and hands each to Proc in order, so subclasses only
// override GetValueList.
void TMySQLStringProperty::GetValues(const TGetStrProc& Proc) {
    TStringList list;
    GetValueList(list);
    for (int i = 0; i < list.Count(); ++i) Proc(list[i]);
}

// The base class lists nothing, so a plain string property offers an empty drop-down.
void TMySQLStringProperty::GetValueList(TStrings& List) { (void)List; }

// A server lists its own databases, and a dataset lists its server's; with neither, an error box
// is shown and List is left untouched.
void TMySQLDatabaseNameProperty::GetValueList(TStrings& List) {
    TPersistent* c = GetComponent(0);
    if (TMySQLServer* server = AsServer(c)) {
        server->GetDatabaseNames(List);
        return;
    }
    TMySQLDatasetBase* ds = AsDataset(c);
    if (ds != nullptr && ds->Server() != nullptr) {
        ds->Server()->GetDatabaseNames(List);
        return;
    }
    ShowErrorBox(designtext::kSelectServer);
}

void TMySQLDSTableNameProperty::GetValueList(TStrings& List) {
    TMySQLDatasetBase* ds = AsDataset(GetComponent(0));
    // The table list needs a server and a database, taken from the dataset or else from its
    // server.
    if (ds == nullptr || ds->Server() == nullptr || EffectiveDatabase(*ds).empty()) {
        ShowErrorBox(designtext::kSelectServerAndDatabase);
        return;
    }
    ds->Server()->GetTableNames(EffectiveDatabase(*ds), List);
}

void TMySQLDSFieldNameProperty::GetValueList(TStrings& List) {
    TMySQLDatasetBase* ds = AsDataset(GetComponent(0));
    // The field list also needs TableName, because it comes from that one table.
    if (ds == nullptr || ds->Server() == nullptr || EffectiveDatabase(*ds).empty() || ds->TableName().empty()) {
        ShowErrorBox(designtext::kSelectServerDatabaseTable);
        return;
    }
    ds->Server()->GetFieldNames(EffectiveDatabase(*ds), ds->TableName(), List);
}

// ---- master fields

TPropertyAttributes TMySQLMasterFieldsProperty::GetAttributes() { return {paDialog}; }

// Shows the value of the first selected component only.
std::string TMySQLMasterFieldsProperty::GetValue() {
    TMySQLDatasetBase* ds = AsDataset(GetComponent(0));
    return ds ? ds->MasterFields() : std::string();
}

// Non-dataset components in the selection are skipped; Modified is called once for the whole
// selection.
void TMySQLMasterFieldsProperty::SetValue(const std::string& Value) {
    for (int i = 0; i < PropCount(); ++i)
        if (TMySQLDatasetBase* ds = AsDataset(GetComponent(i))) ds->SetMasterFields(Value);
    Modified();
}

void TMySQLMasterFieldsProperty::Edit() {
    TMySQLDatasetBase* ds = AsDataset(GetComponent(0));
    // The link designer pairs fields with a master, so a dataset without a DataSource cannot be
    // edited.
    if (ds == nullptr || ds->GetDataSource() == nullptr) {
        ShowErrorBox(designtext::kSelectMasterSource);
        return;
    }
    // EditMasterFields edits result in place, starting from the current value, and reports whether
    // it was accepted.
    std::string result = GetValue();
    // A cancelled designer keeps the links there were.
    if (EditMasterFields(ds, result)) SetValue(result);
}

// ---- drivers

TPropertyAttributes TMySQLDriverKindProperty::GetAttributes() { return TEnumProperty::GetAttributes() + TPropertyAttributes{paReadOnly}; }

// Any value typed is ignored; together with paReadOnly this makes DriverKind display-only, and the
// kind is changed through TMySQLDriverProperty.
void TMySQLDriverKindProperty::SetValue(const std::string& Value) { (void)Value; }

// Sub-properties are shown only when every selected component is a server that has a driver; an
// empty selection has none.
bool TMySQLDriverProperty::HasSubProperties() {
    if (PropCount() == 0) return false;
    for (int i = 0; i < PropCount(); ++i) {
        TMySQLServer* server = AsServer(GetComponent(i));
        if (server == nullptr || server->GetDriver() == nullptr) return false;
    }
    return true;
}

TPropertyAttributes TMySQLDriverProperty::GetAttributes() {
    TPropertyAttributes a = TClassProperty::GetAttributes();
    // The sub-property flag is kept only when the drivers can be expanded; read-only is removed so
    // the value list can be used to choose.
    if (!HasSubProperties()) a.Exclude(paSubProperties);
    a.Exclude(paReadOnly);
    return a + TPropertyAttributes{paValueList, paSortList, paRevertable, paVolatileSubProperties};
}

std::string TMySQLDriverProperty::GetValue() {
    // A true HasSubProperties also guarantees that component 0 is a server, which makes the
    // unchecked cast below hold.
    if (!HasSubProperties()) return std::string();
    switch (AsServer(GetComponent(0))->DriverKind()) {
        case dtDirect: return "Direct";
        case dtEmbedded: return "Embedded";
        case dtLibrary: return "Library";
    }
    // A kind outside the three named cases shows as empty text.
    return std::string();
}

// paSortList has the inspector sort these, so the order given here is not what is shown.
void TMySQLDriverProperty::GetValues(const TGetStrProc& Proc) {
    Proc("Direct");
    Proc("Library");
    Proc("Embedded");
}

// Matching ignores letter case, and any other text falls back to Direct: "embedded" gives
// dtEmbedded, "foo" gives dtDirect.
void TMySQLDriverProperty::SetValue(const std::string& Value) {
    TMySQLDriverType kind = dtDirect;
    if (SameText(Value, "Library"))
        kind = dtLibrary;
    else if (SameText(Value, "Embedded"))
        kind = dtEmbedded;
    for (int i = 0; i < PropCount(); ++i)
        if (TMySQLServer* server = AsServer(GetComponent(i))) server->SetDriverKind(kind);
    Modified();
}

// ---- connecting and opening

void TMySQLServerConnectedProperty::SetValue(const std::string& Value) {
    // The enumeration editor takes "true" in any letter case, so the warning must too.
    if (SameText(Value, "True")) {
        // One warning for each server that would drop its database; a No to any of them aborts the
        // whole assignment, so none of the selected servers change. "False" skips the warnings.
        for (int i = 0; i < PropCount(); ++i) {
            TMySQLServer* server = AsServer(GetComponent(i));
            if (server == nullptr || !DropsDatabaseOnConnect(*server)) continue;
            const std::string name = Quoted(server->DatabaseName());
            if (!WarningYesNo("You have chosen to AutoCreate this database, " + name +
                              ", if it does not exists and also enabled DropIfExists.  Be warned, if this server is "
                              "enabled now and " + name + " exists, you will lose ALL tables and data in " + name +
                              ". " + designtext::kProceed))
                return;
        }
    }
    TEnumProperty::SetValue(Value);
}

// The checks run in this order and stop at the first error or refused warning; false means the
// Active switch must not happen.
bool TMySQLDatasetBaseActiveProperty::MayActivate(TMySQLDatasetBase& ds) {
    using namespace designtext;
    TMySQLServer* server = ds.Server();
    if (server == nullptr) {
        ShowErrorBox(kSetServer);
        return false;
    }
    const std::string& dsDb = ds.DatabaseName();
    const std::string& serverDb = server->DatabaseName();
    const bool shared = ds.Options().Contains(doShareConnection);
    // A shared connection where neither the dataset nor the server names a database.
    if (shared && dsDb.empty() && serverDb.empty() && !WarningYesNo(kShareNoDatabase)) return false;
    // The dataset names a database other than the server's, while the other datasets share that
    // connection; with 3 datasets on the server the text reports 2.
    if (shared && !dsDb.empty() && dsDb != serverDb &&
        !WarningYesNo(kShareOtherDatabase1 + std::to_string(server->DataSetCount() - 1) + kShareOtherDatabase2))
        return false;
    // Its own connection, but no database is named anywhere.
    if (!shared && dsDb.empty() && serverDb.empty() && !WarningYesNo(kOwnConnectionNoDatabase)) return false;
    // An empty table name is an error for TMySQLTable, but only a warning for TMySQLDataset and
    // TMySQLQuery.
    if (ds.TableName().empty()) {
        if (dynamic_cast<TMySQLTable*>(&ds) != nullptr) {
            ShowErrorBox(kTableNeedsName);
            return false;
        }
        if ((dynamic_cast<TMySQLDataset*>(&ds) != nullptr || dynamic_cast<TMySQLQuery*>(&ds) != nullptr) &&
            !WarningYesNo(kNoTableName))
            return false;
    }
    // Opening the dataset connects the server, so that server's drop-on-connect risk is raised
    // here as well.
    if (DropsDatabaseOnConnect(*server)) {
        const std::string db = Quoted(serverDb);
        if (!WarningYesNo("Enabling this dataset will automatically connect it's TMySQLServer, " +
                          Quoted(server->Name()) + ", which has AutoCreate option set for database " + db +
                          ", which will recreate the database if it does not exists and also enabled is "
                          "DropIfExists.  Be warned, if this dataset is enabled now and " + db +
                          " exists, you will lose ALL tables and data in " + db + ". " + kProceed))
            return false;
    }
    // The table warning needs both a table and a database to name.
    if (ds.TableName().empty() || (dsDb.empty() && serverDb.empty())) return true;
    const TMySQLDatasetOptions o = ds.Options();
    if (!o.Contains(doAutoCreate) || !o.Contains(doDropIfExists)) return true;
    // The dataset's database is used, else the server's; dsDb "" with serverDb shop and table
    // orders gives "shop.orders" in quotes.
    const std::string qualified = Quoted((dsDb.empty() ? serverDb : dsDb) + "." + ds.TableName());
    // Any answer other than No lets activation go on.
    return Dialogs().MessageDlg("You have chosen to AutoCreate this table, " + qualified +
                                    ", if it does not exists and also enabled DropIfExists.  Be warned, if this "
                                    "dataset is enabled now and " + qualified + " exists you will lose ALL data in " +
                                    qualified + ". " + kProceed,
                                mtWarning, {mbYes, mbNo}) != mrNo;
}

void TMySQLDatasetBaseActiveProperty::SetValue(const std::string& Value) {
    // The enumeration editor takes "true" in any letter case, so the checks must too.
    if (SameText(Value, "True")) {
        for (int i = 0; i < PropCount(); ++i) {
            TMySQLDatasetBase* ds = AsDataset(GetComponent(i));
            // Only datasets that are still inactive are checked; a refusal for any one of them
            // aborts the assignment for the whole selection.
            if (ds != nullptr && !ds->Active() && !MayActivate(*ds)) return;
        }
    }
    TEnumProperty::SetValue(Value);
}

}  // namespace velmysql
