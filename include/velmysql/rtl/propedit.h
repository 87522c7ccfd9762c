#pragma once
// Property editors: what a design tool uses to show and change one persisted property of
// the components selected in it.
//
// An editor works on the list of selected objects (all of one class, or sharing the
// property) and one property description (typinfo.h). It answers the value as text,
// takes a new value as text, offers a list of values, and may have a dialog (Edit) or
// sub-properties. Editors report to the user through the dialog service (dialogs.h) and
// tell the designer when they changed something.
//
// Editors are found by property: RegisterPropertyEditor attaches a factory to a property
// kind, a component class (and its descendants) and a property name; GetPropertyEditor
// answers the registered editor nearest to the component's class, or the default editor
// of the property's kind.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "velmysql/rtl/component.h"
#include "velmysql/rtl/set.h"
#include "velmysql/rtl/typinfo.h"

namespace velmysql {

enum TPropertyAttribute {
    paValueList,              // GetValues offers values
    paSubProperties,          // GetProperties offers editors of the parts
    paDialog,                 // Edit shows a dialog
    paMultiSelect,            // works on several selected components at once
    paAutoUpdate,             // SetValue on every change of the text
    paSortList,               // the value list is shown sorted
    paReadOnly,               // the value cannot be typed
    paRevertable,             // can be reset to its inherited value
    paFullWidthName,
    paVolatileSubProperties,  // the sub-properties change when the value changes
};
using TPropertyAttributes = TSet<TPropertyAttribute>;

// The design tool the editors work in: the form being designed and its modified state.
class TFormDesigner {
public:
    explicit TFormDesigner(TComponent* Root = nullptr) : root_(Root) {}
    virtual ~TFormDesigner() = default;
    TComponent* Root() const { return root_; }
    void SetRoot(TComponent* Root) { root_ = Root; }
    // Called by editors after they changed a component.
    virtual void Modified();
    int ModifiedCount() const { return modified_; }
    void ClearModified() { modified_ = 0; }

private:
    TComponent* root_;
    int modified_ = 0;
};

class TPropertyEditor;
using TGetStrProc = std::function<void(const std::string& Value)>;
using TGetPropProc = std::function<void(std::unique_ptr<TPropertyEditor> Editor)>;

class TPropertyEditor {
public:
    TPropertyEditor(TFormDesigner* Designer, std::vector<TPersistent*> Components, const TPropInfo& Prop);
    virtual ~TPropertyEditor() = default;
    TPropertyEditor(const TPropertyEditor&) = delete;
    TPropertyEditor& operator=(const TPropertyEditor&) = delete;

    virtual TPropertyAttributes GetAttributes();
    // The value of the first selected component, as text.
    virtual std::string GetValue();
    // Sets the value of every selected component from text.
    virtual void SetValue(const std::string& Value);
    // Hands each value the property offers to Proc, in order.
    virtual void GetValues(const TGetStrProc& Proc);
    // The property's dialog.
    virtual void Edit();
    virtual bool HasSubProperties();
    // Hands an editor for each part to Proc.
    virtual void GetProperties(const TGetPropProc& Proc);

    std::string GetName() const { return prop_.Name; }
    const TPropInfo& GetPropInfo() const { return prop_; }
    int PropCount() const { return static_cast<int>(components_.size()); }
    TPersistent* GetComponent(int Index) const { return components_.at(static_cast<size_t>(Index)); }
    TFormDesigner* Designer() const { return designer_; }

    // Reading and writing the property itself (of the first, or of every component).
    std::string GetStrValue(int Index = 0) const;
    void SetStrValue(const std::string& Value);
    int64_t GetOrdValue(int Index = 0) const;
    void SetOrdValue(int64_t Value);
    // Tells the designer.
    void Modified();

protected:
    // EPropertyError for a read-only property.
    void CheckWritable() const;

private:
    TFormDesigner* designer_;
    std::vector<TPersistent*> components_;
    const TPropInfo& prop_;
};

class TStringProperty : public TPropertyEditor {
public:
    using TPropertyEditor::TPropertyEditor;
    TPropertyAttributes GetAttributes() override;
    std::string GetValue() override;
    void SetValue(const std::string& Value) override;
};

// Whole numbers within the property's range.
class TIntegerProperty : public TPropertyEditor {
public:
    using TPropertyEditor::TPropertyEditor;
    TPropertyAttributes GetAttributes() override;
    std::string GetValue() override;
    void SetValue(const std::string& Value) override;
};

class TFloatProperty : public TPropertyEditor {
public:
    using TPropertyEditor::TPropertyEditor;
    TPropertyAttributes GetAttributes() override;
    std::string GetValue() override;
    void SetValue(const std::string& Value) override;
};

// Enumerations and booleans: one element name, chosen without regard to letter case.
class TEnumProperty : public TPropertyEditor {
public:
    using TPropertyEditor::TPropertyEditor;
    TPropertyAttributes GetAttributes() override;
    std::string GetValue() override;
    void SetValue(const std::string& Value) override;
    void GetValues(const TGetStrProc& Proc) override;

protected:
    const std::vector<std::string>& ElementNames() const;
};

// Sets: "[element,element]".
class TSetProperty : public TPropertyEditor {
public:
    using TPropertyEditor::TPropertyEditor;
    TPropertyAttributes GetAttributes() override;
    std::string GetValue() override;
    void SetValue(const std::string& Value) override;
};

// A sub-object whose own properties are the parts.
class TClassProperty : public TPropertyEditor {
public:
    using TPropertyEditor::TPropertyEditor;
    TPropertyAttributes GetAttributes() override;
    std::string GetValue() override;
    bool HasSubProperties() override;
    void GetProperties(const TGetPropProc& Proc) override;
};

// A string list; the value set is its text (lines end with CR LF or LF).
class TStringsProperty : public TPropertyEditor {
public:
    using TPropertyEditor::TPropertyEditor;
    TPropertyAttributes GetAttributes() override;
    std::string GetValue() override;
    void SetValue(const std::string& Value) override;
};

// A reference to another component of the designer's form, by name ("" for none).
class TComponentProperty : public TPropertyEditor {
public:
    using TPropertyEditor::TPropertyEditor;
    TPropertyAttributes GetAttributes() override;
    std::string GetValue() override;
    void SetValue(const std::string& Value) override;
    void GetValues(const TGetStrProc& Proc) override;
};

// Collections, events and obsolete keys: shown, not edited here.
class TReadOnlyProperty : public TPropertyEditor {
public:
    using TPropertyEditor::TPropertyEditor;
    TPropertyAttributes GetAttributes() override;
    std::string GetValue() override;
    void SetValue(const std::string& Value) override;
};

using TPropertyEditorFactory = std::function<std::unique_ptr<TPropertyEditor>(
    TFormDesigner* Designer, std::vector<TPersistent*> Components, const TPropInfo& Prop)>;

// Attaches Factory to the properties of kind Kind called PropertyName (empty: every one of
// that kind) of ComponentClass and its descendants (null: of every class). A later
// registration for the same kind, class and name replaces the earlier one.
void RegisterPropertyEditor(TTypeKind Kind, const TClassInfo* ComponentClass, const std::string& PropertyName,
                            TPropertyEditorFactory Factory);
template <class Editor>
void RegisterPropertyEditor(TTypeKind Kind, const TClassInfo* ComponentClass, const std::string& PropertyName) {
    RegisterPropertyEditor(Kind, ComponentClass, PropertyName,
                           [](TFormDesigner* d, std::vector<TPersistent*> c, const TPropInfo& p) {
                               return std::unique_ptr<TPropertyEditor>(new Editor(d, std::move(c), p));
                           });
}
// The editor class registered for the property on Class: the registration for the
// nearest class wins, a named one before one for every name. Null when there is none.
TPropertyEditorFactory FindPropertyEditor(const TClassInfo& Class, const TPropInfo& Prop);
// The editor for Prop of the selected components (at least one): the registered one for
// the first component's class, else the default editor of the property's kind.
std::unique_ptr<TPropertyEditor> GetPropertyEditor(TFormDesigner* Designer, std::vector<TPersistent*> Components,
                                                   const TPropInfo& Prop);
// The editor of the property (or sub-property path "DriverProperties.ClientDLL") named
// Path of Component; null when there is no such property.
std::unique_ptr<TPropertyEditor> GetPropertyEditor(TFormDesigner* Designer, TPersistent& Component,
                                                   const std::string& Path);

}  // namespace velmysql
