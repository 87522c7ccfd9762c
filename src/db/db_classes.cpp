// The persisted properties of the data-access component classes, and their registration.

#include <mutex>

#include "velmysql/db/custom_connection.h"
#include "velmysql/db/data_source.h"
#include "velmysql/db/dataset.h"
#include "velmysql/db/db_register.h"
#include "velmysql/db/exact_fields.h"
#include "velmysql/db/fields.h"
#include "velmysql/db/index_defs.h"
#include "velmysql/db/params.h"
#include "velmysql/rtl/typinfo.h"

namespace velmysql {

namespace {
// Builds one description per data-access class, listing its published properties with getter,
// setter and default, plus its events, and chains it to the parent class's description so that a
// subclass states only what it adds. Each ClassInfo keeps its description in a function-local
// static, so the builder chain runs only on the first call and later calls return the same
// reference. Because the parent's ClassInfo is an argument to the builder, the parent's
// description is built before the child's. Events go through EventAccess, whose static Get and Set
// read and write the member pointer given as a template argument, which gives the builder plain
// functions it can store. RegisterDataAccessClasses builds the shared descriptions and registers
// the concrete classes, guarded so that repeated calls do nothing.
template <class C, class Ev, Ev C::*Member>
struct EventAccess {
    static Ev Get(const C& c) { return c.*Member; }
    static void Set(C& c, Ev e) { c.*Member = std::move(e); }
};
// Stringizes the member name into the event's published name, so BeforeOpen is published as
// "BeforeOpen". The expansion begins with Event, so it must follow a dot in a builder chain, and
// &Cls::Name must be reachable from this file.
#define VEL_EVENT(Cls, Ev, Name) \
    Event<Ev>(#Name, &EventAccess<Cls, Ev, &Cls::Name>::Get, &EventAccess<Cls, Ev, &Cls::Name>::Set)
}  // namespace

// The dataset publishes what every dataset stores: Active, the filter and the events.
// A dataset class describes only its own properties after these.
const TClassInfo& TDataSet::ClassInfo() {
    // The language initializes this static once, even when several threads make the first call at
    // the same moment. Active, Filter and Filtered default to false, the empty string and false.
    // Filtered is written through SetFilteredValue, not a setter named after it. OnDeleteError,
    // OnEditError and OnPostError use the error event type, and OnFilterRecord uses its own type.
    static const TClassInfo& info =
        TClassBuilder<TDataSet>("TDataSet", &TComponent::ClassInfo())
            .Boolean("Active", &TDataSet::Active, &TDataSet::SetActive, false)
            .String("Filter", &TDataSet::Filter, &TDataSet::SetFilter, std::string())
            .Boolean("Filtered", &TDataSet::Filtered, &TDataSet::SetFilteredValue, false)
            .VEL_EVENT(TDataSet, TDataSetNotifyEvent, BeforeOpen)
            .VEL_EVENT(TDataSet, TDataSetNotifyEvent, AfterOpen)
            .VEL_EVENT(TDataSet, TDataSetNotifyEvent, BeforeClose)
            .VEL_EVENT(TDataSet, TDataSetNotifyEvent, AfterClose)
            .VEL_EVENT(TDataSet, TDataSetNotifyEvent, BeforeInsert)
            .VEL_EVENT(TDataSet, TDataSetNotifyEvent, AfterInsert)
            .VEL_EVENT(TDataSet, TDataSetNotifyEvent, BeforeEdit)
            .VEL_EVENT(TDataSet, TDataSetNotifyEvent, AfterEdit)
            .VEL_EVENT(TDataSet, TDataSetNotifyEvent, BeforePost)
            .VEL_EVENT(TDataSet, TDataSetNotifyEvent, AfterPost)
            .VEL_EVENT(TDataSet, TDataSetNotifyEvent, BeforeCancel)
            .VEL_EVENT(TDataSet, TDataSetNotifyEvent, AfterCancel)
            .VEL_EVENT(TDataSet, TDataSetNotifyEvent, BeforeDelete)
            .VEL_EVENT(TDataSet, TDataSetNotifyEvent, AfterDelete)
            .VEL_EVENT(TDataSet, TDataSetNotifyEvent, BeforeScroll)
            .VEL_EVENT(TDataSet, TDataSetNotifyEvent, AfterScroll)
            .VEL_EVENT(TDataSet, TDataSetNotifyEvent, BeforeRefresh)
            .VEL_EVENT(TDataSet, TDataSetNotifyEvent, AfterRefresh)
            .VEL_EVENT(TDataSet, TDataSetNotifyEvent, OnCalcFields)
            .VEL_EVENT(TDataSet, TDataSetErrorEvent, OnDeleteError)
            .VEL_EVENT(TDataSet, TDataSetErrorEvent, OnEditError)
            .VEL_EVENT(TDataSet, TFilterRecordEvent, OnFilterRecord)
            .VEL_EVENT(TDataSet, TDataSetNotifyEvent, OnNewRecord)
            .VEL_EVENT(TDataSet, TDataSetErrorEvent, OnPostError)
            .Build();
    return info;
}

// Connections publish their own properties in their own order.

const TClassInfo& TCustomConnection::ClassInfo() {
    // Passes nothing to the builder but the name and the parent, so this description holds only
    // what TComponent's description supplies.
    static const TClassInfo& info =
        TClassBuilder<TCustomConnection>("TCustomConnection", &TComponent::ClassInfo()).Build();
    return info;
}

const TClassInfo& TDataSource::ClassInfo() {
    // AutoEdit and Enabled default to true, unlike the dataset's flags. DataSet is a component
    // reference typed to TDataSet and is given no default value.
    static const TClassInfo& info =
        TClassBuilder<TDataSource>("TDataSource", &TComponent::ClassInfo())
            .Boolean("AutoEdit", &TDataSource::AutoEdit, &TDataSource::SetAutoEdit, true)
            .Component<TDataSet>("DataSet", &TDataSource::DataSet, &TDataSource::SetDataSet)
            .Boolean("Enabled", &TDataSource::Enabled, &TDataSource::SetEnabled, true)
            .VEL_EVENT(TDataSource, TDataChangeEvent, OnDataChange)
            .VEL_EVENT(TDataSource, TNotifyEvent, OnStateChange)
            .VEL_EVENT(TDataSource, TNotifyEvent, OnUpdateData)
            .Build();
    return info;
}

const TClassInfo& TField::ClassInfo() {
    // DisplayLabel and FieldName get no default; instead DisplayLabel has a Stored predicate that
    // is true only when the label differs from the field name. For example, label "Customer" on
    // field "CUST_NAME" gives true, and label "CUST_NAME" on the same field gives false. FieldKind
    // defaults to fkData among the five listed names. ProviderFlags defaults to pfInUpdate and
    // pfInWhere, which leaves pfInKey and pfHidden off. Visible defaults to true, and ReadOnly and
    // Required default to false.
    static const TClassInfo& info =
        TClassBuilder<TField>("TField", &TComponent::ClassInfo())
            .String("ConstraintErrorMessage", &TField::ConstraintErrorMessage, &TField::SetConstraintErrorMessage,
                    std::string())
            .String("CustomConstraint", &TField::CustomConstraint, &TField::SetCustomConstraint, std::string())
            .Component<TDataSet>("DataSet", &TField::DataSet, &TField::SetDataSet)
            .String("DefaultExpression", &TField::DefaultExpression, &TField::SetDefaultExpression, std::string())
            .String("DisplayLabel", &TField::DisplayLabel, &TField::SetDisplayLabel)
            .Stored([](const TField& f) { return f.DisplayLabel() != f.FieldName(); })
            .Enum<TFieldKind>("FieldKind", &TField::FieldKind, &TField::SetFieldKind,
                              {"fkData", "fkCalculated", "fkLookup", "fkInternalCalc", "fkAggregate"}, fkData)
            .String("FieldName", &TField::FieldName, &TField::SetFieldName)
            .String("KeyFields", &TField::KeyFields, &TField::SetKeyFields, std::string())
            .Component<TDataSet>("LookupDataSet", &TField::LookupDataSet, &TField::SetLookupDataSet)
            .String("LookupKeyFields", &TField::LookupKeyFields, &TField::SetLookupKeyFields, std::string())
            .String("LookupResultField", &TField::LookupResultField, &TField::SetLookupResultField, std::string())
            .String("Origin", &TField::Origin, &TField::SetOrigin, std::string())
            .Set<TProviderFlag>("ProviderFlags", &TField::ProviderFlags, &TField::SetProviderFlags,
                                {"pfInUpdate", "pfInWhere", "pfInKey", "pfHidden"},
                                TProviderFlags{pfInUpdate, pfInWhere})
            .Boolean("ReadOnly", &TField::ReadOnly, &TField::SetReadOnly, false)
            .Boolean("Required", &TField::Required, &TField::SetRequired, false)
            .Boolean("Visible", &TField::Visible, &TField::SetVisible, true)
            .VEL_EVENT(TField, TFieldNotifyEvent, OnChange)
            .VEL_EVENT(TField, TFieldGetTextEvent, OnGetText)
            .VEL_EVENT(TField, TFieldSetTextEvent, OnSetText)
            .VEL_EVENT(TField, TFieldNotifyEvent, OnValidate)
            .Build();
    return info;
}

const TClassInfo& TStringField::ClassInfo() {
    // Size defaults to 20 and FixedChar to false. These are declared here, on a class that chains
    // directly to TField.
    static const TClassInfo& info =
        TClassBuilder<TStringField>("TStringField", &TField::ClassInfo())
            .Boolean("FixedChar", &TStringField::FixedChar, &TStringField::SetFixedChar, false)
            .Integer<int>("Size", &TStringField::Size, &TStringField::SetSize, 20)
            .Build();
    return info;
}

const TClassInfo& TNumericField::ClassInfo() {
    // DisplayFormat is declared once here, and the integer, large-integer, BCD and float field
    // descriptions reach it through their chains to this class.
    static const TClassInfo& info =
        TClassBuilder<TNumericField>("TNumericField", &TField::ClassInfo())
            .String("DisplayFormat", &TNumericField::DisplayFormat, &TNumericField::SetDisplayFormat, std::string())
            .Build();
    return info;
}

const TClassInfo& TIntegerField::ClassInfo() {
    // MaxValue and MinValue both default to 0. TSmallintField, TWordField and TAutoIncField chain
    // here without adding anything, so these two values come to them from this description.
    static const TClassInfo& info =
        TClassBuilder<TIntegerField>("TIntegerField", &TNumericField::ClassInfo())
            .Integer<int32_t>("MaxValue", &TIntegerField::MaxValue, &TIntegerField::SetMaxValue, 0)
            .Integer<int32_t>("MinValue", &TIntegerField::MinValue, &TIntegerField::SetMinValue, 0)
            .Build();
    return info;
}

const TClassInfo& TSmallintField::ClassInfo() {
    static const TClassInfo& info = TClassBuilder<TSmallintField>("TSmallintField", &TIntegerField::ClassInfo()).Build();
    return info;
}

const TClassInfo& TWordField::ClassInfo() {
    static const TClassInfo& info = TClassBuilder<TWordField>("TWordField", &TIntegerField::ClassInfo()).Build();
    return info;
}

const TClassInfo& TAutoIncField::ClassInfo() {
    static const TClassInfo& info = TClassBuilder<TAutoIncField>("TAutoIncField", &TIntegerField::ClassInfo()).Build();
    return info;
}

const TClassInfo& TLargeintField::ClassInfo() {
    // Chains to TNumericField rather than TIntegerField, so this class and TLargeUIntField, which
    // chains to it, get no MaxValue or MinValue.
    static const TClassInfo& info =
        TClassBuilder<TLargeintField>("TLargeintField", &TNumericField::ClassInfo()).Build();
    return info;
}

const TClassInfo& TBCDField::ClassInfo() {
    // Precision defaults to 0 and Size to 4. TFMTBCDField chains here and adds nothing, so it gets
    // the same two defaults.
    static const TClassInfo& info =
        TClassBuilder<TBCDField>("TBCDField", &TNumericField::ClassInfo())
            .Integer<int>("Precision", &TBCDField::Precision, &TBCDField::SetPrecision, 0)
            .Integer<int>("Size", &TBCDField::Size, &TBCDField::SetSize, 4)
            .Build();
    return info;
}

const TClassInfo& TFMTBCDField::ClassInfo() {
    static const TClassInfo& info = TClassBuilder<TFMTBCDField>("TFMTBCDField", &TBCDField::ClassInfo()).Build();
    return info;
}

const TClassInfo& TLargeUIntField::ClassInfo() {
    static const TClassInfo& info =
        TClassBuilder<TLargeUIntField>("TLargeUIntField", &TLargeintField::ClassInfo()).Build();
    return info;
}

const TClassInfo& TFloatField::ClassInfo() {
    // Currency defaults to false and Precision to 15. This Precision is declared separately from
    // the BCD one, which defaults to 0.
    static const TClassInfo& info =
        TClassBuilder<TFloatField>("TFloatField", &TNumericField::ClassInfo())
            .Boolean("Currency", &TFloatField::Currency, &TFloatField::SetCurrency, false)
            .Integer<int>("Precision", &TFloatField::Precision, &TFloatField::SetPrecision, 15)
            .Build();
    return info;
}

const TClassInfo& TBooleanField::ClassInfo() {
    // DisplayValues is a single string and defaults to empty.
    static const TClassInfo& info =
        TClassBuilder<TBooleanField>("TBooleanField", &TField::ClassInfo())
            .String("DisplayValues", &TBooleanField::DisplayValues, &TBooleanField::SetDisplayValues, std::string())
            .Build();
    return info;
}

const TClassInfo& TDateTimeField::ClassInfo() {
    // Declares its own DisplayFormat, because this class chains to TField rather than
    // TNumericField. TDateField and TTimeField chain here.
    static const TClassInfo& info =
        TClassBuilder<TDateTimeField>("TDateTimeField", &TField::ClassInfo())
            .String("DisplayFormat", &TDateTimeField::DisplayFormat, &TDateTimeField::SetDisplayFormat, std::string())
            .Build();
    return info;
}

const TClassInfo& TDateField::ClassInfo() {
    static const TClassInfo& info = TClassBuilder<TDateField>("TDateField", &TDateTimeField::ClassInfo()).Build();
    return info;
}

const TClassInfo& TTimeField::ClassInfo() {
    static const TClassInfo& info = TClassBuilder<TTimeField>("TTimeField", &TDateTimeField::ClassInfo()).Build();
    return info;
}

const TClassInfo& TBlobField::ClassInfo() {
    // Size defaults to 0, unlike TStringField's 20. TMemoField chains here and adds nothing.
    static const TClassInfo& info =
        TClassBuilder<TBlobField>("TBlobField", &TField::ClassInfo())
            .Integer<int>("Size", &TBlobField::Size, &TBlobField::SetSize, 0)
            .Build();
    return info;
}

const TClassInfo& TMemoField::ClassInfo() {
    static const TClassInfo& info = TClassBuilder<TMemoField>("TMemoField", &TBlobField::ClassInfo()).Build();
    return info;
}

const TClassInfo& TVariantField::ClassInfo() {
    // Chains directly to TField and adds no properties, so it carries only what TField's
    // description lists.
    static const TClassInfo& info = TClassBuilder<TVariantField>("TVariantField", &TField::ClassInfo()).Build();
    return info;
}

void RegisterDataAccessClasses() {
    // std::call_once runs the lambda on the first call, and concurrent callers wait for it to
    // finish. Later calls return at once. If the lambda throws, the flag stays unset and the next
    // call tries again.
    static std::once_flag once;
    std::call_once(once, [] {
        // The descriptions are built on first use; the writer looks them up by type, so
        // the collections' and the abstract classes' must exist before a form is written.
        TDataSet::ClassInfo();
        // Like TDataSet before it, these calls only build descriptions, and none of these classes
        // is passed to RegisterClass.
        TCustomConnection::ClassInfo();
        TFieldDef::ClassInfo();
        TFieldDefs::ClassInfo();
        TIndexDef::ClassInfo();
        TIndexDefs::ClassInfo();
        TParam::ClassInfo();
        TParams::ClassInfo();
        TCheckConstraint::ClassInfo();
        TCheckConstraints::ClassInfo();
        // Only the data source and the concrete field classes are registered. TField and
        // TNumericField do not appear in this list.
        RegisterClass<TDataSource>();
        RegisterClass<TStringField>();
        RegisterClass<TIntegerField>();
        RegisterClass<TSmallintField>();
        RegisterClass<TWordField>();
        RegisterClass<TAutoIncField>();
        RegisterClass<TLargeintField>();
        RegisterClass<TFloatField>();
        RegisterClass<TBCDField>();
        RegisterClass<TFMTBCDField>();
        RegisterClass<TLargeUIntField>();
        RegisterClass<TBooleanField>();
        RegisterClass<TDateTimeField>();
        RegisterClass<TDateField>();
        RegisterClass<TTimeField>();
        RegisterClass<TBlobField>();
        RegisterClass<TMemoField>();
        RegisterClass<TVariantField>();
    });
}

}  // namespace velmysql
