#pragma once
// The date and time fields of the dataset components. Their value is the text the server
// wrote ("2012-00-00", "-838:59:59", "2024-01-02 10:00:00.500001"), kept as it is: a value
// read and written back never changes, whatever calendar or clock could express it.
// AsDateTime converts on request and raises for what no moment can hold (a zero month or
// day, a time outside one day); AsString is the server's text; SetAsString checks the text
// and writes it in the server's form.

#include <string>

#include "velmysql/db/fields.h"
#include "velmysql/textutil/temporal_text.h"

namespace velmysql {

template <class Base, TTemporalKind Kind>
class TMySQLTemporalField : public Base {
public:
    explicit TMySQLTemporalField(TComponent* AOwner) : Base(AOwner) {}
    // "-838:59:59.999999" and "YYYY-MM-DD HH:MM:SS.ffffff" with room to spare.
    int DataSize() const override { return 32; }
    bool NativeIsText() const override { return true; }

protected:
    std::string GetAsString() const override;
    void SetAsStringValue(const std::string& Value) override;
    TDateTime GetAsDateTime() const override;
    void SetAsDateTimeValue(TDateTime Value) override;
    Variant GetAsVariant() const override;
    void SetAsVariantValue(const Variant& Value) override;
    std::string GetText(bool DisplayText) const override;

private:
    TDateTime ToDateTime(const std::string& Text) const;
    void StoreParts(const TTemporalParts& Parts);
};

class TMySQLDateField : public TMySQLTemporalField<TDateField, TTemporalKind::Date> {
public:
    static const TClassInfo& ClassInfo();
    using TMySQLTemporalField::TMySQLTemporalField;
};

class TMySQLTimeField : public TMySQLTemporalField<TTimeField, TTemporalKind::Time> {
public:
    static const TClassInfo& ClassInfo();
    using TMySQLTemporalField::TMySQLTemporalField;
};

class TMySQLDateTimeField : public TMySQLTemporalField<TDateTimeField, TTemporalKind::DateTime> {
public:
    static const TClassInfo& ClassInfo();
    using TMySQLTemporalField::TMySQLTemporalField;
};

extern template class TMySQLTemporalField<TDateField, TTemporalKind::Date>;
extern template class TMySQLTemporalField<TTimeField, TTemporalKind::Time>;
extern template class TMySQLTemporalField<TDateTimeField, TTemporalKind::DateTime>;

}  // namespace velmysql
