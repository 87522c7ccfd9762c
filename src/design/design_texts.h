/*
 * Message texts for the design-time editors: errors for a missing server, database, table or
 * master source, and questions about which database a dataset will use on a shared or its own
 * connection.
 */
#pragma once
// The texts of the design-time message boxes, kept as users know them (spelling included).

namespace velmysql::designtext {

inline constexpr const char* kSelectServer = "Must select Server first";
inline constexpr const char* kSelectServerAndDatabase =
    "Must select Server first and optionally a DatabaseName if the TMySQLServer does not have one set";
inline constexpr const char* kSelectServerDatabaseTable = "Must select Server && DatabaseName && TableName first";
inline constexpr const char* kSelectMasterSource = "You must specify a MasterSource first.";
// EditMasterFields shows this text when the dataset has no data source or the source has no
// dataset.
inline constexpr const char* kAssignMasterSource = "Please assign a Mastersource and Mastersource dataset";

inline constexpr const char* kSetServer = "Please set the Server property with a TMySQLServer before enabling.";
inline constexpr const char* kShareNoDatabase =
    "Please specify a DatabaseName for either this dataset or it's TMySQLServer. Alternatively make sure you have "
    "specified a custom \"USE database;\" in an SQL property in a dataset sharing this connection/thread. If you "
    "have not done this, enabling this dataset will fail.  Do you wish to proceed?";
// kShareOtherDatabase1 and kShareOtherDatabase2 read as one sentence around a number of other
// datasets sharing the connection.
inline constexpr const char* kShareOtherDatabase1 =
    "Please take note that this dataset shares the connection to the MySQL Server with it's server and currently "
    "also with ";
inline constexpr const char* kShareOtherDatabase2 =
    " other datasets. Setting the databasename to another database than the TMySQLServer's will change the current "
    "database for all the datasets and TMySQLServer using this connection/thread. Do you wish to proceed?";
inline constexpr const char* kOwnConnectionNoDatabase =
    "This dataset will utilize it's own connection/thread to the MySQL server and as such needs to specify the "
    "database for the connection/thread, i.e. \"USE database;\". If you have not specified a \"USE database;\" in "
    "the SQL properties, opening the dataset might fail. Alternatively please set the DatabaseName property for it "
    "or it's TMySQLServer. Do you wish to proceed?";
inline constexpr const char* kTableNeedsName = "Please specify a TableName for this dataset.";
// This text warns that a dataset without a TableName needs custom SQL for updates and a custom
// select to open, and asks whether to proceed.
inline constexpr const char* kNoTableName =
    "Without a TableName specified, this dataset will not be updateble unless you have specified custom SQL in all "
    "the SQLDelete/-Insert and -Update properties. Besides this, activating this dataset will fail without a custom "
    "select in the SQL property. Do you wish to proceed?";
inline constexpr const char* kProceed = "Do you wish to proceed?";

}  // namespace velmysql::designtext
