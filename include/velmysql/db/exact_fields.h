#pragma once
// Number fields whose value is the text the server wrote, kept digit for digit: DECIMAL
// and NUMERIC (TBCDField, TFMTBCDField) and BIGINT UNSIGNED (TLargeUIntField). Reading and
// writing back never passes the value through a double or a signed 64-bit number.

#include <cstdint>
#include <string>

#include "velmysql/db/fields.h"
#include "velmysql/textutil/decimal_text.h"

namespace velmysql {

// ftBCD: a decimal number of at most Precision digits (0: any up to 65), Size of them
// after the point. AsString is the value's text; AsFloat, AsLargeInt and AsInteger
// convert on request; SetAsString checks the text against precision and scale and keeps
// every digit; SetAsFloat rounds to the scale as the server would.
class TBCDField : public TNumericField {
public:
    static const TClassInfo& ClassInfo();
    explicit TBCDField(TComponent* AOwner);
    // The text of the widest decimal: 65 digits, a sign and a point.
    int DataSize() const override { return 68; }
    bool NativeIsText() const override { return true; }
    int Precision() const { return precision_; }
    void SetPrecision(int Value);

protected:
    void CheckTypeSize(int Value) override;
    std::string GetAsString() const override;
    void SetAsStringValue(const std::string& Value) override;
    int32_t GetAsInteger() const override;
    void SetAsIntegerValue(int32_t Value) override;
    int64_t GetAsLargeInt() const override;
    void SetAsLargeIntValue(int64_t Value) override;
    double GetAsFloat() const override;
    void SetAsFloatValue(double Value) override;
    Variant GetAsVariant() const override;
    void SetAsVariantValue(const Variant& Value) override;

private:
    // Stores the value when it fits the precision and scale; raises otherwise.
    void StoreDecimal(const TDecimalText& Value, const std::string& Given);
    int precision_ = 0;
};

// ftFMTBcd: the same field for the framework's wider decimal type.
class TFMTBCDField : public TBCDField {
public:
    static const TClassInfo& ClassInfo();
    explicit TFMTBCDField(TComponent* AOwner);
};

// ftLargeint holding 0..18446744073709551615: AsLargeUInt and AsString are exact;
// AsLargeInt raises above 2^63 - 1; setters refuse negative and too large values.
class TLargeUIntField : public TLargeintField {
public:
    static const TClassInfo& ClassInfo();
    explicit TLargeUIntField(TComponent* AOwner);
    int DataSize() const override { return 21; }
    bool NativeIsText() const override { return true; }

protected:
    std::string GetAsString() const override;
    void SetAsStringValue(const std::string& Value) override;
    int32_t GetAsInteger() const override;
    void SetAsIntegerValue(int32_t Value) override;
    int64_t GetAsLargeInt() const override;
    void SetAsLargeIntValue(int64_t Value) override;
    uint64_t GetAsLargeUInt() const override;
    void SetAsLargeUIntValue(uint64_t Value) override;
    double GetAsFloat() const override;
    void SetAsFloatValue(double Value) override;
    Variant GetAsVariant() const override;
    void SetAsVariantValue(const Variant& Value) override;

private:
    bool GetValue(uint64_t& Value) const;
    [[noreturn]] void RangeError(const std::string& Value) const;
};

}  // namespace velmysql
