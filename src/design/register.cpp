/*
 * Registers the MySQL components, classes and property editors with the designer. Register runs in
 * three steps: it first makes the field and driver classes known for streaming, then registers the
 * four palette components with their bitmaps, and finally binds each custom property editor to a
 * property name on the server, dataset or table class. The drivers are looked up through their
 * streaming descriptions, and a missing one is reported as EPropertyError.
 */
#include "velmysql/design/register.h"

#include "velmysql/dataset/mysql_dataset.h"
#include "velmysql/dataset/mysql_string_field.h"
#include "velmysql/design/prop_editors.h"
#include "velmysql/drivers/mysql_direct_driver.h"
#include "velmysql/drivers/mysql_embedded.h"
#include "velmysql/drivers/mysql_library.h"
#include "velmysql/rtl/propedit.h"
#include "velmysql/rtl/typinfo.h"
#include "velmysql/server/mysql_server.h"

namespace velmysql {

// The table is built once on first call and then shared, keyed by the names the palette bitmaps
// are registered under.
const std::vector<std::pair<std::string, TPaletteBitmap>>& PaletteResources() {
    static const std::vector<std::pair<std::string, TPaletteBitmap>> resources{
        {"TMYSQLSERVER", {"[=SRV=]", "Connection to a MySQL server; owns the driver and hands connections to datasets."}},
        {"TMYSQLDATASET", {"[#SET#]", "Dataset over any SQL, with templates for select, insert, update and delete."}},
        {"TMYSQLTABLE", {"[#TBL#]", "Dataset over one table, with its field values and index definitions."}},
        {"TMYSQLQUERY", {"[?QRY?]", "Dataset over a query with parameters and a master data source."}},
    };
    return resources;
}

namespace {

// The description of a driver class; the server's description names them all.
const TClassInfo& DriverClass(const std::type_info& type) {
    // Called for its effect before the lookup; the server's description is what names the driver
    // classes, so without it FindClassInfo could find nothing.
    TMySQLServer::ClassInfo();
    const TClassInfo* info = FindClassInfo(type);
    // type.name() is implementation-defined, so the message may show a mangled name.
    if (info == nullptr) throw EPropertyError(std::string("No streaming description of ") + type.name());
    return *info;
}

}  // namespace

// Classes are registered before the components and editors that refer to them.
void Register() {
    // 1. Classes a form may hold without their being on the palette.
    RegisterClass<TMySQLStringField>();
    RegisterClass(DriverClass(typeid(TMySQLBase)));
    RegisterClass(DriverClass(typeid(TMySQLDirect)));
    RegisterClass(DriverClass(typeid(TMySQLLibrary)));
    RegisterClass(DriverClass(typeid(TMySQLEmbedded)));

    // 2. The components, with their bitmaps; what is placed on a form must be readable
    // from one too.
    for (const auto& [name, bitmap] : PaletteResources()) RegisterPaletteBitmap(name, bitmap);
    const std::vector<const TClassInfo*> components{&TMySQLServer::ClassInfo(), &TMySQLDataset::ClassInfo(),
                                                    &TMySQLTable::ClassInfo(), &TMySQLQuery::ClassInfo()};
    for (const TClassInfo* c : components) RegisterClass(*c);
    // All four components go on the MySQL palette page in the order listed.
    RegisterComponents(kMySQLPalettePage, components);

    // 3. The property editors.
    const TClassInfo* server = &TMySQLServer::ClassInfo();
    const TClassInfo* dataset = &TMySQLDatasetBase::ClassInfo();
    RegisterPropertyEditor<TMySQLDriverKindProperty>(tkEnumeration, server, "DriverKind");
    RegisterPropertyEditor<TMySQLDriverProperty>(tkObject, server, "DriverProperties");
    RegisterPropertyEditor<TMySQLDatabaseNameProperty>(tkString, server, "DatabaseName");
    // The same editor serves servers and datasets, because its GetValueList handles both.
    RegisterPropertyEditor<TMySQLDatabaseNameProperty>(tkString, dataset, "DatabaseName");
    RegisterPropertyEditor<TMySQLDSTableNameProperty>(tkString, dataset, "TableName");
    RegisterPropertyEditor<TMySQLDSFieldNameProperty>(tkString, dataset, "FieldName");
    // IndexFieldNames exists on TMySQLTable only and draws on that table's field names.
    RegisterPropertyEditor<TMySQLDSFieldNameProperty>(tkString, &TMySQLTable::ClassInfo(), "IndexFieldNames");
    RegisterPropertyEditor<TMySQLMasterFieldsProperty>(tkString, dataset, "MasterFields");
    // Active and Connected go through editors that ask before a switch that could drop data.
    RegisterPropertyEditor<TMySQLDatasetBaseActiveProperty>(tkBoolean, dataset, "Active");
    RegisterPropertyEditor<TMySQLServerConnectedProperty>(tkBoolean, server, "Connected");
}

}  // namespace velmysql
