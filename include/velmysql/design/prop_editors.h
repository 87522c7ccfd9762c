#pragma once
// The property editors of the MySQL components: name lists read from the live server,
// the master-fields link designer, the driver choice, and the checks that warn before
// connecting a server or opening a dataset could drop a database or a table.
//
// Editors never raise for missing settings: they show an error box and leave the
// property as it was. Errors of the server while names are listed (a failed connection)
// reach the caller as EMySQLError. A warning answered No cancels the change.

#include <string>

#include "velmysql/rtl/propedit.h"
#include "velmysql/rtl/strings.h"

namespace velmysql {

class TMySQLDatasetBase;
class TMySQLServer;

// Base of the three name lists: the values come from GetValueList, in its order.
class TMySQLStringProperty : public TStringProperty {
public:
    using TStringProperty::TStringProperty;
    TPropertyAttributes GetAttributes() override;
    void GetValues(const TGetStrProc& Proc) override;
    // Fills List with the names to offer; the base offers none.
    virtual void GetValueList(TStrings& List);
};

// DatabaseName of a server or a dataset: the server's databases.
class TMySQLDatabaseNameProperty : public TMySQLStringProperty {
public:
    using TMySQLStringProperty::TMySQLStringProperty;
    void GetValueList(TStrings& List) override;
};

// TableName of a dataset: the tables of its database (or its server's).
class TMySQLDSTableNameProperty : public TMySQLStringProperty {
public:
    using TMySQLStringProperty::TMySQLStringProperty;
    void GetValueList(TStrings& List) override;
};

// FieldName of a dataset, IndexFieldNames of a table: the columns of its table.
class TMySQLDSFieldNameProperty : public TMySQLStringProperty {
public:
    using TMySQLStringProperty::TMySQLStringProperty;
    void GetValueList(TStrings& List) override;
};

// MasterFields of a dataset, edited in the link designer.
class TMySQLMasterFieldsProperty : public TPropertyEditor {
public:
    using TPropertyEditor::TPropertyEditor;
    TPropertyAttributes GetAttributes() override;
    std::string GetValue() override;
    void SetValue(const std::string& Value) override;
    void Edit() override;
};

// DriverKind of a server: shown, changed only through DriverProperties.
class TMySQLDriverKindProperty : public TEnumProperty {
public:
    using TEnumProperty::TEnumProperty;
    TPropertyAttributes GetAttributes() override;
    void SetValue(const std::string& Value) override;
};

// DriverProperties of a server: the driver's kind as its value ("Direct", "Library",
// "Embedded"), the driver's own properties (Options, ClientDLL) as its parts.
class TMySQLDriverProperty : public TClassProperty {
public:
    using TClassProperty::TClassProperty;
    bool HasSubProperties() override;
    TPropertyAttributes GetAttributes() override;
    std::string GetValue() override;
    void GetValues(const TGetStrProc& Proc) override;
    void SetValue(const std::string& Value) override;
};

// Connected of a server: warns before a connect that would drop and recreate its database.
class TMySQLServerConnectedProperty : public TEnumProperty {
public:
    using TEnumProperty::TEnumProperty;
    void SetValue(const std::string& Value) override;
};

// Active of a dataset: the checks before a design-time open.
class TMySQLDatasetBaseActiveProperty : public TEnumProperty {
public:
    using TEnumProperty::TEnumProperty;
    void SetValue(const std::string& Value) override;

private:
    // True when every check lets the dataset open.
    static bool MayActivate(TMySQLDatasetBase& Dataset);
};

}  // namespace velmysql
