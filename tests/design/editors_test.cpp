// The property editors without a server: the error boxes for missing settings, the
// warnings before connecting and opening (texts, order, No cancels), the driver choice and
// what Register puts where.

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include "design_fixture.h"
#include "velmysql/dataset/mysql_dataset.h"
#include "velmysql/design/link_fields.h"
#include "velmysql/design/prop_editors.h"
#include "velmysql/drivers/mysql_error.h"
#include "velmysql/rtl/palette.h"
#include "velmysql/rtl/typinfo.h"
#include "velmysql/server/mysql_server.h"

namespace velmysql {
namespace {

using test::DesignTest;

// A server that cannot be reached, so that nothing here ever talks to a real one.
std::unique_ptr<TMySQLServer> Unreachable(const std::string& name = "Server1") {
    // The server points at port 1 on the loopback address, so every connection attempt fails with
    // EMySQLError, as the tests below rely on; the name defaults to "Server1", and "Srv" is passed
    // where it appears in warning texts.
    auto s = std::make_unique<TMySQLServer>(nullptr);
    s->SetName(name);
    s->SetHost("127.0.0.1");
    s->SetPort(1);
    return s;
}

// The expected message texts are compared verbatim, punctuation and double spaces included, so any
// change to an editor's wording must be repeated here.
constexpr const char* kShareNoDatabase =
    "Please specify a DatabaseName for either this dataset or it's TMySQLServer. Alternatively make sure you have "
    "specified a custom \"USE database;\" in an SQL property in a dataset sharing this connection/thread. If you "
    "have not done this, enabling this dataset will fail.  Do you wish to proceed?";
constexpr const char* kOwnNoDatabase =
    "This dataset will utilize it's own connection/thread to the MySQL server and as such needs to specify the "
    "database for the connection/thread, i.e. \"USE database;\". If you have not specified a \"USE database;\" in "
    "the SQL properties, opening the dataset might fail. Alternatively please set the DatabaseName property for it "
    "or it's TMySQLServer. Do you wish to proceed?";
constexpr const char* kNoTableName =
    "Without a TableName specified, this dataset will not be updateble unless you have specified custom SQL in all "
    "the SQLDelete/-Insert and -Update properties. Besides this, activating this dataset will fail without a custom "
    "select in the SQL property. Do you wish to proceed?";

// others counts the other datasets attached to the same server: two siblings give SharedOther(2),
// and a dataset alone on its server gives SharedOther(0).
std::string SharedOther(int others) {
    return "Please take note that this dataset shares the connection to the MySQL Server with it's server and "
           "currently also with " +
           std::to_string(others) +
           " other datasets. Setting the databasename to another database than the TMySQLServer's will change the "
           "current database for all the datasets and TMySQLServer using this connection/thread. Do you wish to "
           "proceed?";
}

// The server's name is quoted once and the database name three times, in the order the warning
// mentions them.
std::string ServerDrop(const std::string& server, const std::string& db) {
    return "Enabling this dataset will automatically connect it's TMySQLServer, \"" + server +
           "\", which has AutoCreate option set for database \"" + db +
           "\", which will recreate the database if it does not exists and also enabled is DropIfExists.  Be warned, "
           "if this dataset is enabled now and \"" + db + "\" exists, you will lose ALL tables and data in \"" + db +
           "\". Do you wish to proceed?";
}

// qualified is "database.table", with the dataset's own database when it has one and the server's
// otherwise, as in "shop.t" against "mine.t".
std::string TableDrop(const std::string& qualified) {
    return "You have chosen to AutoCreate this table, \"" + qualified +
           "\", if it does not exists and also enabled DropIfExists.  Be warned, if this dataset is enabled now and \"" +
           qualified + "\" exists you will lose ALL data in \"" + qualified + "\". Do you wish to proceed?";
}

// The text of the server's Connected warning; it speaks of enabling the server where ServerDrop
// speaks of enabling the dataset.
std::string DatabaseDrop(const std::string& db) {
    return "You have chosen to AutoCreate this database, \"" + db +
           "\", if it does not exists and also enabled DropIfExists.  Be warned, if this server is enabled now and \"" +
           db + "\" exists, you will lose ALL tables and data in \"" + db + "\". Do you wish to proceed?";
}

// Warnings about dropping appear only when both options are set together with a database name.
const TMySQLServerOptions kDropping{soAutoCreate, soDropIfExists};

// ---- error boxes for missing settings

TEST_F(DesignTest, NameListsShowTheirErrorBoxAndChangeNothing) {
    // One missing setting: which of server, databases and table are set, the property whose value
    // list is asked for and the box expected.
    struct Case {
        const char* what;
        bool server, serverDb, datasetDb, table;
        bool useTable;  // a TMySQLTable (IndexFieldNames) instead of a TMySQLDataset
        const char* property;
        const char* box;
    };
    // Three box texts: the database list needs only a server, table lists need a server and a
    // database on either side, and field lists need all three.
    const char* selectServer = "Must select Server first";
    const char* selectDb = "Must select Server first and optionally a DatabaseName if the TMySQLServer does not have one set";
    const char* selectAll = "Must select Server && DatabaseName && TableName first";
    // "tables without any database" sets a server with no database on either side, while "fields
    // without table" has the server's database but no table name.
    const std::vector<Case> cases{
        {"databases without server", false, false, true, true, false, "DatabaseName", selectServer},
        {"tables without server", false, false, true, true, false, "TableName", selectDb},
        {"tables without any database", true, false, false, true, false, "TableName", selectDb},
        {"fields without server", false, false, true, true, false, "FieldName", selectAll},
        {"fields without any database", true, false, false, true, false, "FieldName", selectAll},
        {"fields without table", true, true, false, false, false, "FieldName", selectAll},
        {"index fields without table", true, false, true, false, true, "IndexFieldNames", selectAll},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The scripted log is cleared for each case, so Shown() holds only this case's dialogs.
        dialogs->Clear();
        auto server = Unreachable();
        if (c.serverDb) server->SetDatabaseName("shop");
        std::unique_ptr<TMySQLDatasetBase> ds;
        if (c.useTable)
            ds = std::make_unique<TMySQLTable>(nullptr);
        else
            ds = std::make_unique<TMySQLDataset>(nullptr);
        if (c.server) ds->SetServer(server.get());
        if (c.datasetDb) ds->SetDatabaseName("shop");
        if (c.table) ds->SetTableName("items");
        // A non-empty FieldName gives the before/after comparison something to lose.
        ds->SetFieldName("kept");
        auto e = EditorOf(*ds, c.property);
        ASSERT_NE(e, nullptr);
        const std::string before = e->GetValue();
        // Asking for the value list is what shows the box, and the list comes back empty.
        EXPECT_TRUE(Values(*e).empty());
        ASSERT_EQ(dialogs->Shown().size(), 1u);
        EXPECT_EQ(dialogs->Shown()[0].Text, c.box);
        EXPECT_EQ(dialogs->Shown()[0].Type, mtError);
        EXPECT_EQ(dialogs->Shown()[0].Buttons, TMsgDlgButtons{mbOK});
        EXPECT_EQ(e->GetValue(), before);
        // A refused list changes nothing, so the designer counts no modification.
        EXPECT_EQ(designer.ModifiedCount(), 0);
        ds->SetServer(nullptr);
    }
}

// Each name editor is a TMySQLStringProperty offering a sorted value list, yet SetValue still
// takes typed text and counts one modification.
TEST_F(DesignTest, NameListEditorsOfferAValueListAndStayTypable) {
    TMySQLDataset q(nullptr);
    for (const char* p : {"DatabaseName", "TableName", "FieldName"}) {
        auto e = EditorOf(q, p);
        ASSERT_NE(e, nullptr);
        EXPECT_NE(dynamic_cast<TMySQLStringProperty*>(e.get()), nullptr) << p;
        EXPECT_EQ(e->GetAttributes(), (TPropertyAttributes{paValueList, paMultiSelect, paSortList})) << p;
    }
    auto e = EditorOf(q, "TableName");
    e->SetValue("orders");
    EXPECT_EQ(q.TableName(), "orders");
    EXPECT_EQ(designer.ModifiedCount(), 1);
}

// The MasterFields editor only opens a dialog; without a MasterSource Edit shows a box and keeps
// the links, while SetValue still writes typed links.
TEST_F(DesignTest, MasterFieldsWithoutMasterSourceShowsTheBoxAndKeepsTheLinks) {
    TMySQLDataset detail(nullptr);
    detail.SetMasterFields("a=b");
    auto e = EditorOf(detail, "MasterFields");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->GetAttributes(), TPropertyAttributes{paDialog});
    EXPECT_EQ(e->GetValue(), "a=b");
    e->Edit();
    EXPECT_EQ(ShownTexts(), std::vector<std::string>{"You must specify a MasterSource first."});
    EXPECT_EQ(detail.MasterFields(), "a=b");
    e->SetValue("x=y,z=w");
    EXPECT_EQ(detail.MasterFields(), "x=y,z=w");
}

TEST_F(DesignTest, LinkDesignerNeedsTheMasterSourcesDataset) {
    TMySQLDataset detail(nullptr);
    TDataSource source(nullptr);  // no dataset assigned
    detail.SetMasterSource(&source);
    detail.SetMasterFields("a=b");
    std::string result = "unchanged";
    // EditMasterFields returns false and leaves result untouched when the master source has no
    // dataset.
    EXPECT_FALSE(EditMasterFields(&detail, result));
    EXPECT_EQ(result, "unchanged");
    EXPECT_EQ(ShownTexts(), std::vector<std::string>{"Please assign a Mastersource and Mastersource dataset"});
    EXPECT_EQ(dialogs->Shown()[0].Type, mtError);
    // Through the property editor: the same box, no designer form, links kept.
    dialogs->Clear();
    EditorOf(detail, "MasterFields")->Edit();
    EXPECT_EQ(ShownTexts(), std::vector<std::string>{"Please assign a Mastersource and Mastersource dataset"});
    EXPECT_EQ(detail.MasterFields(), "a=b");
    // A null detail dataset is refused too, with false.
    EXPECT_FALSE(EditMasterFields(nullptr, result));
}

// ---- Connected

TEST_F(DesignTest, ConnectedWarnsBeforeDroppingTheDatabaseAndNoCancels) {
    auto server = Unreachable();
    server->SetDatabaseName("shop");
    server->SetOptions(server->Options() + kDropping);
    // Both spellings of true trigger the warning; the queued No keeps the server disconnected.
    for (const char* typed : {"True", "true"}) {
        dialogs->Clear();
        // Each AnswerMessage queues one answer, used by the next warning in order.
        dialogs->AnswerMessage(mrNo);
        EditorOf(*server, "Connected")->SetValue(typed);
        EXPECT_EQ(ShownTexts(), std::vector<std::string>{DatabaseDrop("shop")}) << typed;
        EXPECT_EQ(dialogs->Shown()[0].Type, mtWarning);
        EXPECT_EQ(dialogs->Shown()[0].Buttons, (TMsgDlgButtons{mbYes, mbNo}));
        EXPECT_FALSE(server->Connected());
    }
    // Yes goes on to connect, which fails here: the server's error reaches the caller.
    dialogs->Clear();
    dialogs->AnswerMessage(mrYes);
    // After Yes the connect is attempted and fails; the single dialog shows the warning came
    // before the failure and no second one followed.
    EXPECT_THROW(EditorOf(*server, "Connected")->SetValue("True"), EMySQLError);
    EXPECT_EQ(dialogs->Shown().size(), 1u);
}

TEST_F(DesignTest, ConnectedWarnsOnlyWhenBothOptionsAndADatabaseAreSet) {
    struct Case {
        const char* db;
        TMySQLServerOptions extra;
    };
    // Without a database, or with only one of the two options, no warning appears and the connect
    // is tried straight away, failing with EMySQLError.
    for (const Case& c : {Case{"", kDropping}, Case{"shop", {soAutoCreate}}, Case{"shop", {soDropIfExists}}}) {
        dialogs->Clear();
        auto server = Unreachable();
        server->SetDatabaseName(c.db);
        server->SetOptions(server->Options() + c.extra);
        EXPECT_THROW(EditorOf(*server, "Connected")->SetValue("True"), EMySQLError) << c.db;
        EXPECT_TRUE(dialogs->Shown().empty()) << c.db;
    }
    auto server = Unreachable();
    server->SetDatabaseName("shop");
    server->SetOptions(server->Options() + kDropping);
    // Switching off never asks, and a value that is neither true nor false is rejected with
    // EPropertyError before any dialog.
    EditorOf(*server, "Connected")->SetValue("False");
    EXPECT_TRUE(dialogs->Shown().empty());
    EXPECT_THROW(EditorOf(*server, "Connected")->SetValue("maybe"), EPropertyError);
    EXPECT_TRUE(dialogs->Shown().empty());
}

// ---- Active: each check alone, answered No (or stopping by itself)

struct ActiveCase {
    const char* what;
    int cls;  // 0 query, 1 dataset, 2 table
    bool server = true;
    bool shared = true;
    const char* serverDb = "";
    const char* datasetDb = "";
    const char* table = "";
    bool serverDrops = false;
    bool tableDrops = false;
    int siblings = 0;  // other datasets attached to the server
    // text is the only dialog expected; errorBox selects an mtError box with OK instead of an
    // mtWarning with Yes and No.
    std::string text;
    bool errorBox = false;
};

TEST_F(DesignTest, EachActiveCheckStopsTheOpen) {
    // Numbers name the checks in the order they run; cases 1 and 5 are error boxes that stop the
    // open by themselves, the rest stop on the queued No.
    const std::vector<ActiveCase> cases{
        {"1 no server", 0, false, true, "", "", "t", false, false, 0,
         "Please set the Server property with a TMySQLServer before enabling.", true},
        {"2 shared, no database", 0, true, true, "", "", "t", false, false, 0, kShareNoDatabase},
        {"3 shared, other database", 1, true, true, "shop", "other", "t", false, false, 2, SharedOther(2)},
        {"4 own connection, no database", 0, true, false, "", "", "t", false, false, 0, kOwnNoDatabase},
        {"5 table without name", 2, true, true, "shop", "", "", false, false, 0,
         "Please specify a TableName for this dataset.", true},
        {"6 query without table name", 0, true, true, "shop", "", "", false, false, 0, kNoTableName},
        {"6 dataset without table name", 1, true, true, "shop", "", "", false, false, 0, kNoTableName},
        {"7 server drops its database", 0, true, true, "shop", "", "t", true, false, 0, ServerDrop("Srv", "shop")},
        {"8 table dropped, server's database", 1, true, true, "shop", "", "t", false, true, 0, TableDrop("shop.t")},
        {"8 table dropped, own database", 2, true, false, "shop", "mine", "t", false, true, 0, TableDrop("mine.t")},
    };
    for (const ActiveCase& c : cases) {
        SCOPED_TRACE(c.what);
        dialogs->Clear();
        // Named "Srv" because ServerDrop quotes the server's name.
        auto server = Unreachable("Srv");
        server->SetDatabaseName(c.serverDb);
        if (c.serverDrops) server->SetOptions(server->Options() + kDropping);
        // The siblings are what case 3 counts in its text.
        std::vector<std::unique_ptr<TMySQLQuery>> others;
        for (int i = 0; i < c.siblings; ++i) {
            others.push_back(std::make_unique<TMySQLQuery>(nullptr));
            others.back()->SetServer(server.get());
        }
        std::unique_ptr<TMySQLDatasetBase> ds;
        if (c.cls == 0) ds = std::make_unique<TMySQLQuery>(nullptr);
        if (c.cls == 1) ds = std::make_unique<TMySQLDataset>(nullptr);
        if (c.cls == 2) ds = std::make_unique<TMySQLTable>(nullptr);
        // Options start from the class defaults, so a case only removes sharing or adds both table
        // drop options.
        TMySQLDatasetOptions o = ds->Options();
        if (!c.shared) o.Exclude(doShareConnection);
        if (c.tableDrops) o += TMySQLDatasetOptions{doAutoCreate, doDropIfExists};
        ds->SetOptions(o);
        if (c.server) ds->SetServer(server.get());
        ds->SetDatabaseName(c.datasetDb);
        ds->SetTableName(c.table);
        // One No is queued; the error-box cases have only OK and need no answer.
        dialogs->AnswerMessage(mrNo);
        EditorOf(*ds, "Active")->SetValue("True");
        // Exactly one dialog: the first check that applies ends the sequence when it stops.
        EXPECT_EQ(ShownTexts(), std::vector<std::string>{c.text});
        ASSERT_FALSE(dialogs->Shown().empty());
        EXPECT_EQ(dialogs->Shown()[0].Type, c.errorBox ? mtError : mtWarning);
        EXPECT_EQ(dialogs->Shown()[0].Buttons, (c.errorBox ? TMsgDlgButtons{mbOK} : TMsgDlgButtons{mbYes, mbNo}));
        EXPECT_FALSE(ds->Active());
        // A stopped open leaves the server disconnected as well.
        EXPECT_FALSE(server->Connected());
        ds->SetServer(nullptr);
        for (auto& other : others) other->SetServer(nullptr);
    }
}

TEST_F(DesignTest, ActiveChecksRunInOrderAndEachYesGoesOn) {
    // 3, 7, 8 all apply: answered Yes, Yes, No.
    auto server = Unreachable("Srv");
    server->SetDatabaseName("shop");
    server->SetOptions(server->Options() + kDropping);
    TMySQLDataset ds(nullptr);
    ds.SetServer(server.get());
    // The dataset's database "other" differs from the server's "shop", which triggers check 3 with
    // no other datasets, hence SharedOther(0).
    ds.SetDatabaseName("other");
    ds.SetTableName("t");
    // Both table options with a table name trigger check 8, qualified by the dataset's own
    // database as "other.t".
    ds.SetOptions(ds.Options() + TMySQLDatasetOptions{doAutoCreate, doDropIfExists});
    dialogs->AnswerMessage(mrYes);
    dialogs->AnswerMessage(mrYes);
    dialogs->AnswerMessage(mrNo);
    EditorOf(ds, "Active")->SetValue("True");
    EXPECT_EQ(ShownTexts(), (std::vector<std::string>{SharedOther(0), ServerDrop("Srv", "shop"), TableDrop("other.t")}));
    EXPECT_FALSE(ds.Active());

    // 3, 6, 7 for a query without table name, answered Yes, Yes, No.
    dialogs->Clear();
    TMySQLQuery q(nullptr);
    q.SetServer(server.get());
    // ds is still attached, so the query's check 3 counts one other dataset, SharedOther(1); with
    // no table name check 6 runs before check 7.
    q.SetDatabaseName("other");
    dialogs->AnswerMessage(mrYes);
    dialogs->AnswerMessage(mrYes);
    dialogs->AnswerMessage(mrNo);
    EditorOf(q, "Active")->SetValue("True");
    EXPECT_EQ(ShownTexts(), (std::vector<std::string>{SharedOther(1), kNoTableName, ServerDrop("Srv", "shop")}));
    EXPECT_FALSE(q.Active());
    q.SetServer(nullptr);

    // Every warning answered Yes: the open itself runs (and fails on this server).
    dialogs->Clear();
    // Three Yes answers cover the three warnings ds raises; all are used, and the failure comes
    // from the open itself.
    for (int i = 0; i < 3; ++i) dialogs->AnswerMessage(mrYes);
    EXPECT_THROW(EditorOf(ds, "Active")->SetValue("true"), EMySQLError);
    EXPECT_EQ(dialogs->Shown().size(), 3u);
    EXPECT_EQ(dialogs->PendingAnswers(), 0u);
    ds.SetServer(nullptr);
}

TEST_F(DesignTest, DeactivatingOrAnythingButTrueNeverAsks) {
    auto server = Unreachable("Srv");
    server->SetDatabaseName("shop");
    server->SetOptions(server->Options() + kDropping);
    TMySQLTable t(nullptr);  // without TableName: check 5 would stop an open
    t.SetServer(server.get());
    t.SetDatabaseName("other");
    // Setting false never runs the checks, even though this table lacks a TableName.
    for (const char* v : {"False", "false"}) {
        EditorOf(t, "Active")->SetValue(v);
        EXPECT_FALSE(t.Active());
    }
    // Only true starts the checks; "yes" is rejected as a value with EPropertyError.
    EXPECT_THROW(EditorOf(t, "Active")->SetValue("yes"), EPropertyError);
    EXPECT_TRUE(dialogs->Shown().empty());
    t.SetServer(nullptr);
}

// ---- drivers

TEST_F(DesignTest, DriverPropertiesSwitchesEverySelectedServer) {
    auto a = Unreachable("A");
    auto b = Unreachable("B");
    const TPropInfo* prop = TMySQLServer::ClassInfo().FindProperty("DriverProperties");
    ASSERT_NE(prop, nullptr);
    // The editor is built for both servers at once, so each SetValue applies to every selected
    // one.
    auto e = GetPropertyEditor(&designer, {a.get(), b.get()}, *prop);
    ASSERT_NE(dynamic_cast<TMySQLDriverProperty*>(e.get()), nullptr);
    EXPECT_EQ(Values(*e), (std::vector<std::string>{"Direct", "Library", "Embedded"}));
    EXPECT_TRUE(e->HasSubProperties());
    EXPECT_EQ(e->GetAttributes(), (TPropertyAttributes{paMultiSelect, paSubProperties, paValueList, paSortList,
                                                       paRevertable, paVolatileSubProperties}));
    struct Case {
        const char* typed;
        TMySQLDriverType kind;
        const char* shown;
    };
    int modified = 0;
    // Names are matched without regard to case; unknown or empty text selects Direct. Each
    // SetValue counts a modification even when the kind stays the same, as with "LIBRARY" after
    // "library".
    for (const Case& c : {Case{"Embedded", dtEmbedded, "Embedded"}, Case{"library", dtLibrary, "Library"},
                          Case{"LIBRARY", dtLibrary, "Library"}, Case{"Direct", dtDirect, "Direct"},
                          Case{"embedded", dtEmbedded, "Embedded"}, Case{"whatever", dtDirect, "Direct"},
                          Case{"", dtDirect, "Direct"}}) {
        e->SetValue(c.typed);
        EXPECT_EQ(a->DriverKind(), c.kind) << c.typed;
        EXPECT_EQ(b->DriverKind(), c.kind) << c.typed;
        EXPECT_EQ(e->GetValue(), c.shown) << c.typed;
        EXPECT_EQ(designer.ModifiedCount(), ++modified);
    }
    // The driver's own properties are the parts: ClientDLL only for the loading drivers.
    auto parts = [&] {
        std::vector<std::string> names;
        e->GetProperties([&](std::unique_ptr<TPropertyEditor> p) { names.push_back(p->GetName()); });
        return names;
    };
    // After the loop the kind is Direct, so only Options is listed; switching to Library adds
    // ClientDLL before it.
    EXPECT_EQ(parts(), std::vector<std::string>{"Options"});
    e->SetValue("Library");
    EXPECT_EQ(parts(), (std::vector<std::string>{"ClientDLL", "Options"}));
    // A part edited through its path reaches the driver.
    GetPropertyEditor(&designer, *a, "DriverProperties.ClientDLL")->SetValue("libmariadb.so.3");
    EXPECT_EQ(EditorOf(*a, "DriverProperties.ClientDLL")->GetValue(), "libmariadb.so.3");
    EXPECT_NE(EditorOf(*b, "DriverProperties.ClientDLL")->GetValue(), "libmariadb.so.3");
    // Driver changes show no dialog at all.
    EXPECT_TRUE(dialogs->Shown().empty());
}

TEST_F(DesignTest, DriverKindIsShownButNotSet) {
    auto s = Unreachable();
    auto e = EditorOf(*s, "DriverKind");
    ASSERT_NE(dynamic_cast<TMySQLDriverKindProperty*>(e.get()), nullptr);
    // The kind is read-only: a typed value is ignored, and it changes only through
    // DriverProperties.
    EXPECT_TRUE(e->GetAttributes().Contains(paReadOnly));
    e->SetValue("dtLibrary");
    EXPECT_EQ(s->DriverKind(), dtDirect);
    EXPECT_EQ(e->GetValue(), "dtDirect");
    EditorOf(*s, "DriverProperties")->SetValue("Library");
    EXPECT_EQ(e->GetValue(), "dtLibrary");
}

// ---- registration

TEST_F(DesignTest, RegisterPutsTheFourComponentsOnThePalettePage) {
    // SetUp has already called Register once; this second call must not add the components again.
    Register();  // twice: nothing doubles
    std::vector<std::string> names;
    for (const TClassInfo* c : PaletteComponents("MySQL")) names.push_back(c->Name());
    EXPECT_EQ(names, (std::vector<std::string>{"TMySQLServer", "TMySQLDataset", "TMySQLTable", "TMySQLQuery"}));
    // Palette bitmaps are looked up by the class name in upper case; each glyph is a single line
    // and comes with a description.
    for (const char* resource : {"TMYSQLSERVER", "TMYSQLDATASET", "TMYSQLTABLE", "TMYSQLQUERY"}) {
        const TPaletteBitmap* b = FindPaletteBitmap(resource);
        ASSERT_NE(b, nullptr) << resource;
        EXPECT_FALSE(b->Glyph.empty());
        EXPECT_EQ(b->Glyph.find('\n'), std::string::npos);
        EXPECT_FALSE(b->Description.empty());
    }
    // PaletteBitmapOf reaches the same entry from the class info.
    EXPECT_EQ(PaletteBitmapOf(TMySQLQuery::ClassInfo()), FindPaletteBitmap("TMYSQLQUERY"));
    // Classes without a palette place, such as the field and driver classes, are registered too.
    for (const char* cls : {"TMySQLStringField", "TMySQLBase", "TMySQLDirect", "TMySQLLibrary", "TMySQLEmbedded",
                            "TMySQLServer", "TMySQLDataset", "TMySQLTable", "TMySQLQuery"})
        EXPECT_NE(FindClass(cls), nullptr) << cls;
    EXPECT_TRUE(FindClass("TMySQLDirect")->InheritsFrom(FindClass("TMySQLBase")));
}

TEST_F(DesignTest, EachPropertyGetsItsRegisteredEditor) {
    TMySQLServer server(nullptr);
    TMySQLDataset dataset(nullptr);
    TMySQLTable table(nullptr);
    TMySQLQuery query(nullptr);
    struct Case {
        TPersistent* component;
        const char* property;
        const std::type_info& editor;
    };
    // Plain properties such as Host, Port and LoginPrompt keep the generic editors; the MySQL
    // editors are bound per property name and class, IndexFieldNames sharing the field name
    // editor.
    const std::vector<Case> cases{
        {&server, "DatabaseName", typeid(TMySQLDatabaseNameProperty)},
        {&server, "DriverKind", typeid(TMySQLDriverKindProperty)},
        {&server, "DriverProperties", typeid(TMySQLDriverProperty)},
        {&server, "Connected", typeid(TMySQLServerConnectedProperty)},
        {&server, "Host", typeid(TStringProperty)},
        {&server, "LoginPrompt", typeid(TEnumProperty)},
        {&server, "Port", typeid(TIntegerProperty)},
        {&dataset, "DatabaseName", typeid(TMySQLDatabaseNameProperty)},
        {&dataset, "TableName", typeid(TMySQLDSTableNameProperty)},
        {&dataset, "FieldName", typeid(TMySQLDSFieldNameProperty)},
        {&dataset, "MasterFields", typeid(TMySQLMasterFieldsProperty)},
        {&dataset, "Active", typeid(TMySQLDatasetBaseActiveProperty)},
        {&dataset, "Filtered", typeid(TEnumProperty)},
        {&table, "IndexFieldNames", typeid(TMySQLDSFieldNameProperty)},
        {&table, "MasterFields", typeid(TMySQLMasterFieldsProperty)},
        {&table, "Active", typeid(TMySQLDatasetBaseActiveProperty)},
        {&query, "TableName", typeid(TMySQLDSTableNameProperty)},
        {&query, "Active", typeid(TMySQLDatasetBaseActiveProperty)},
        {&query, "DataSource", typeid(TComponentProperty)},
        {&query, "SQL", typeid(TStringsProperty)},
    };
    for (const Case& c : cases) {
        auto e = EditorOf(*c.component, c.property);
        ASSERT_NE(e, nullptr) << c.property;
        const auto& editor = *e;
        // typeid on the referenced object gives the editor's dynamic class, so a subclass does not
        // pass for the class expected; the cast lets ClassName be called on the component.
        EXPECT_EQ(typeid(editor), c.editor) << static_cast<TObject*>(c.component)->ClassName() << "." << c.property;
    }
    // A property the class does not have yields no editor at all.
    EXPECT_EQ(GetPropertyEditor(&designer, query, "MasterFields"), nullptr) << "a query does not store MasterFields";
}

}  // namespace
}  // namespace velmysql
