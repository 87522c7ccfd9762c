/*
 * Turns component properties into text and back for a form designer. The base editor applies one
 * property to a list of selected components: the values it shows come from the first component,
 * while setters write to every component and then report one change to the designer. Each subclass
 * handles one type kind. A registry maps a kind, an optional component class and an optional
 * property name to a factory. GetPropertyEditor picks the registration whose class is closest in
 * the ancestry, falls back to a default editor for the kind, and follows dotted paths into
 * sub-objects through GetProperties.
 */
#include "velmysql/rtl/propedit.h"

#include <mutex>

#include "velmysql/rtl/floattext.h"
#include "velmysql/rtl/strings.h"

namespace velmysql {

namespace {

std::string Trim(const std::string& s) {
    // Any byte at or below a space counts as blank, control characters included; the unsigned cast
    // keeps bytes above 127 from being trimmed.
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return s.substr(b, e - b);
}

}  // namespace

void TFormDesigner::Modified() { ++modified_; }

// ---- base

TPropertyEditor::TPropertyEditor(TFormDesigner* Designer, std::vector<TPersistent*> Components, const TPropInfo& Prop)
    : designer_(Designer), components_(std::move(Components)), prop_(Prop) {}

// By default an editor shows a placeholder, ignores writes and has no value list or
// sub-properties; subclasses override what they support.
TPropertyAttributes TPropertyEditor::GetAttributes() { return {paRevertable}; }
std::string TPropertyEditor::GetValue() { return "(unknown)"; }
void TPropertyEditor::SetValue(const std::string& Value) { (void)Value; }
void TPropertyEditor::GetValues(const TGetStrProc& Proc) { (void)Proc; }
void TPropertyEditor::Edit() {}
bool TPropertyEditor::HasSubProperties() { return false; }
void TPropertyEditor::GetProperties(const TGetPropProc& Proc) { (void)Proc; }

void TPropertyEditor::CheckWritable() const {
    // This runs before any component is written, so a read-only property leaves the whole
    // selection unchanged.
    if (prop_.ReadOnly()) throw EPropertyError("Property " + prop_.Name + " is read only");
}

std::string TPropertyEditor::GetStrValue(int Index) const { return prop_.GetStr(*GetComponent(Index)); }

void TPropertyEditor::SetStrValue(const std::string& Value) {
    CheckWritable();
    // Every selected component gets the same value, followed by a single Modified for all of them.
    for (TPersistent* c : components_) prop_.SetStr(*c, Value);
    Modified();
}

int64_t TPropertyEditor::GetOrdValue(int Index) const { return prop_.GetOrd(*GetComponent(Index)); }

void TPropertyEditor::SetOrdValue(int64_t Value) {
    CheckWritable();
    for (TPersistent* c : components_) prop_.SetOrd(*c, Value);
    Modified();
}

void TPropertyEditor::Modified() {
    if (designer_) designer_->Modified();
}

// ---- strings and numbers

TPropertyAttributes TStringProperty::GetAttributes() { return {paMultiSelect, paRevertable}; }
std::string TStringProperty::GetValue() { return GetStrValue(); }
void TStringProperty::SetValue(const std::string& Value) { SetStrValue(Value); }

TPropertyAttributes TIntegerProperty::GetAttributes() { return {paMultiSelect, paRevertable}; }
std::string TIntegerProperty::GetValue() { return std::to_string(GetOrdValue()); }
void TIntegerProperty::SetValue(const std::string& Value) {
    int64_t v = 0;
    // The text is trimmed before parsing, so "  42 " is accepted; the error message quotes the
    // untrimmed text.
    if (!TryStrToInt64(Trim(Value), v)) throw EConvertError("'" + Value + "' is not a valid integer value");
    const TPropInfo& p = GetPropInfo();
    // Both bounds are inclusive, and the check comes before any write: with MinValue 0 and
    // MaxValue 100, "150" throws and nothing changes.
    if (v < p.MinValue || v > p.MaxValue)
        throw EPropertyError("Value must be between " + std::to_string(p.MinValue) + " and " +
                             std::to_string(p.MaxValue));
    SetOrdValue(v);
}

TPropertyAttributes TFloatProperty::GetAttributes() { return {paMultiSelect, paRevertable}; }
std::string TFloatProperty::GetValue() { return FloatToStr(GetPropInfo().GetFloat(*GetComponent(0))); }
void TFloatProperty::SetValue(const std::string& Value) {
    // Floats are written through SetFloat rather than SetOrdValue, so the writability check and
    // Modified have to be called here.
    CheckWritable();
    const double v = StrToFloat(Trim(Value));
    for (int i = 0; i < PropCount(); ++i) GetPropInfo().SetFloat(*GetComponent(i), v);
    Modified();
}

// ---- enumerations and sets

const std::vector<std::string>& TEnumProperty::ElementNames() const {
    static const std::vector<std::string> booleans{"False", "True"};
    // A boolean takes its names from this fixed list, so False is 0 and True is 1.
    return GetPropInfo().Kind == tkBoolean ? booleans : GetPropInfo().ElementNames;
}

TPropertyAttributes TEnumProperty::GetAttributes() { return {paMultiSelect, paValueList, paSortList, paRevertable}; }

std::string TEnumProperty::GetValue() {
    const int64_t v = GetOrdValue();
    const auto& names = ElementNames();
    // An ordinal with no name is shown as a number: 5 with two names gives "5".
    return v >= 0 && v < static_cast<int64_t>(names.size()) ? names[static_cast<size_t>(v)] : std::to_string(v);
}

void TEnumProperty::SetValue(const std::string& Value) {
    const auto& names = ElementNames();
    const std::string want = Trim(Value);
    for (size_t i = 0; i < names.size(); ++i)
        if (SameText(names[i], want)) {
            SetOrdValue(static_cast<int64_t>(i));
            return;
        }
    throw EPropertyError("Invalid property value");
}

void TEnumProperty::GetValues(const TGetStrProc& Proc) {
    for (const std::string& n : ElementNames()) Proc(n);
}

TPropertyAttributes TSetProperty::GetAttributes() { return {paMultiSelect, paRevertable}; }

std::string TSetProperty::GetValue() {
    const uint64_t bits = static_cast<uint64_t>(GetOrdValue());
    const auto& names = GetPropInfo().ElementNames;
    std::string out;
    // Bit i stands for names[i], so only the first 64 names can appear; bits 5 with names A, B, C
    // gives "[A,C]".
    for (size_t i = 0; i < names.size() && i < 64; ++i)
        if (bits & (uint64_t{1} << i)) out += (out.empty() ? "" : ",") + names[i];
    return "[" + out + "]";
}

void TSetProperty::SetValue(const std::string& Value) {
    std::string text = Trim(Value);
    // Brackets are optional, so "A, C" and "[A, C]" both give bits 5.
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']') text = text.substr(1, text.size() - 2);
    const auto& names = GetPropInfo().ElementNames;
    uint64_t bits = 0;
    size_t start = 0;
    // Using <= lets the empty piece after a trailing comma be read; the loop ends when start
    // passes the end by one. Empty pieces are skipped, so "[]" and "A,,C" are accepted.
    while (start <= text.size()) {
        size_t end = text.find(',', start);
        if (end == std::string::npos) end = text.size();
        const std::string item = Trim(text.substr(start, end - start));
        if (!item.empty()) {
            size_t i = 0;
            while (i < names.size() && !SameText(names[i], item)) ++i;
            // An unknown name throws before anything is written.
            if (i == names.size() || i >= 64) throw EPropertyError("Invalid property value: " + item);
            bits |= uint64_t{1} << i;
        }
        start = end + 1;
    }
    SetOrdValue(static_cast<int64_t>(bits));
}

// ---- objects, lists, references

TPropertyAttributes TClassProperty::GetAttributes() { return {paMultiSelect, paSubProperties, paReadOnly}; }

std::string TClassProperty::GetValue() {
    TPersistent* o = GetPropInfo().GetObject(*GetComponent(0));
    return o ? "(" + o->ClassName() + ")" : std::string();
}

bool TClassProperty::HasSubProperties() {
    for (int i = 0; i < PropCount(); ++i)
        if (GetComponent(i) == nullptr || GetPropInfo().GetObject(*GetComponent(i)) == nullptr) return false;
    // True only when every selected component has a non-null sub-object; an empty selection gives
    // false.
    return PropCount() > 0;
}

void TClassProperty::GetProperties(const TGetPropProc& Proc) {
    if (!HasSubProperties()) return;
    std::vector<TPersistent*> parts;
    for (int i = 0; i < PropCount(); ++i) parts.push_back(GetPropInfo().GetObject(*GetComponent(i)));
    const TPersistent& first = *parts.front();
    // Sub-properties are taken from the class of the first sub-object.
    const TClassInfo* info = FindClassInfo(typeid(first));
    if (info == nullptr) return;
    for (const TPropInfo* p : info->Properties()) {
        // Only what every selected part has in common.
        bool common = true;
        for (TPersistent* part : parts) {
            const TClassInfo* other = FindClassInfo(typeid(*part));
            // A property counts as shared only when the other class returns the same TPropInfo
            // pointer; a matching name alone is not enough.
            if (other == nullptr || other->FindProperty(p->Name) != p) common = false;
        }
        // Each sub-editor works on all the sub-objects, so one edit reaches the whole selection.
        if (common) Proc(GetPropertyEditor(Designer(), parts, *p));
    }
}

TPropertyAttributes TStringsProperty::GetAttributes() { return {paRevertable}; }

std::string TStringsProperty::GetValue() {
    TStrings* s = GetPropInfo().GetStrings(*GetComponent(0));
    return s ? s->Text() : std::string();
}

void TStringsProperty::SetValue(const std::string& Value) {
    TStringList lines;
    lines.SetText(Value);
    for (int i = 0; i < PropCount(); ++i) {
        TPersistent& c = *GetComponent(i);
        // A dedicated setter is used when there is one; otherwise the existing list is
        // overwritten. A component with neither is left unchanged.
        if (GetPropInfo().SetStrings)
            GetPropInfo().SetStrings(c, lines);
        else if (TStrings* s = GetPropInfo().GetStrings(c))
            s->Assign(lines);
    }
    Modified();
}

TPropertyAttributes TComponentProperty::GetAttributes() { return {paMultiSelect, paValueList, paSortList, paRevertable}; }

std::string TComponentProperty::GetValue() {
    TComponent* c = GetPropInfo().GetComponent(*GetComponent(0));
    return c ? c->Name() : std::string();
}

void TComponentProperty::SetValue(const std::string& Value) {
    CheckWritable();
    const std::string name = Trim(Value);
    TComponent* target = nullptr;
    // Empty text clears the reference; otherwise the root is tried by name first, then the
    // components it owns.
    if (!name.empty()) {
        TComponent* root = Designer() ? Designer()->Root() : nullptr;
        target = root ? (SameText(root->Name(), name) ? root : root->FindComponent(name)) : nullptr;
        if (target == nullptr) throw EPropertyError("Invalid property value: no component " + name);
    }
    for (int i = 0; i < PropCount(); ++i) GetPropInfo().SetComponent(*GetComponent(i), target);
    Modified();
}

void TComponentProperty::GetValues(const TGetStrProc& Proc) {
    TComponent* root = Designer() ? Designer()->Root() : nullptr;
    if (root == nullptr) return;
    for (int i = 0; i < root->ComponentCount(); ++i) {
        TComponent* c = root->Components(i);
        // Unnamed components, and those the property's AcceptsComponent filter refuses, are not
        // offered.
        if (c->Name().empty() || (GetPropInfo().AcceptsComponent && !GetPropInfo().AcceptsComponent(c))) continue;
        Proc(c->Name());
    }
}

TPropertyAttributes TReadOnlyProperty::GetAttributes() { return {paReadOnly}; }

std::string TReadOnlyProperty::GetValue() {
    const TPropInfo& p = GetPropInfo();
    TPersistent& c = *GetComponent(0);
    switch (p.Kind) {
        // An event shows its handler's name and a collection shows its class name in parentheses;
        // other kinds show nothing.
        case tkMethod: return c.EventHandlerName(p.Name);
        case tkCollection: {
            TPersistent* o = p.GetObject ? p.GetObject(c) : nullptr;
            return o ? "(" + o->ClassName() + ")" : std::string();
        }
        default: return std::string();
    }
}

void TReadOnlyProperty::SetValue(const std::string& Value) {
    (void)Value;
    throw EPropertyError("Property " + GetName() + " is read only");
}

// ---- registry

namespace {

// A null class matches any component class and an empty name matches any property of the kind.
struct Registration {
    TTypeKind kind;
    const TClassInfo* cls;
    std::string name;
    TPropertyEditorFactory factory;
};

std::mutex registryLock;
std::vector<Registration>& Registry() {
    static std::vector<Registration> r;
    return r;
}

// How many steps up from Class the registered class is; -1 when it is not an ancestor.
int Distance(const TClassInfo& Class, const TClassInfo* Registered) {
    int d = 0;
    for (const TClassInfo* c = &Class; c != nullptr; c = c->Parent(), ++d)
        if (c == Registered) return d;
    // A null registration scores one more than the root's depth, so it ranks after every ancestor:
    // for a class with one parent, the class scores 0, the parent 1 and null 2.
    return Registered == nullptr ? d : -1;
}

template <class E>
TPropertyEditorFactory Default() {
    return [](TFormDesigner* d, std::vector<TPersistent*> c, const TPropInfo& p) {
        return std::unique_ptr<TPropertyEditor>(new E(d, std::move(c), p));
    };
}

TPropertyEditorFactory DefaultFactory(TTypeKind kind) {
    switch (kind) {
        case tkInteger: return Default<TIntegerProperty>();
        case tkFloat: return Default<TFloatProperty>();
        case tkString: return Default<TStringProperty>();
        case tkBoolean:
        case tkEnumeration: return Default<TEnumProperty>();
        case tkSet: return Default<TSetProperty>();
        case tkObject: return Default<TClassProperty>();
        case tkStrings: return Default<TStringsProperty>();
        case tkComponent: return Default<TComponentProperty>();
        // Kinds without an editor of their own get the read-only editor.
        default: return Default<TReadOnlyProperty>();
    }
}

}  // namespace

void RegisterPropertyEditor(TTypeKind Kind, const TClassInfo* ComponentClass, const std::string& PropertyName,
                            TPropertyEditorFactory Factory) {
    std::lock_guard<std::mutex> guard(registryLock);
    for (Registration& r : Registry())
        if (r.kind == Kind && r.cls == ComponentClass && SameText(r.name, PropertyName)) {
            r.factory = std::move(Factory);
            return;
        }
    Registry().push_back({Kind, ComponentClass, PropertyName, std::move(Factory)});
}

TPropertyEditorFactory FindPropertyEditor(const TClassInfo& Class, const TPropInfo& Prop) {
    std::lock_guard<std::mutex> guard(registryLock);
    const Registration* best = nullptr;
    int bestDistance = 0;
    for (const Registration& r : Registry()) {
        // An entry is skipped when its kind differs, or when it names a property and that name
        // differs.
        if (r.kind != Prop.Kind || (!r.name.empty() && !SameText(r.name, Prop.Name))) continue;
        const int d = Distance(Class, r.cls);
        if (d < 0) continue;
        // A nearer class wins; at equal distance a named entry beats an unnamed one; otherwise the
        // first registered stays. An unnamed entry for the class itself (0) beats a named one for
        // its parent (1).
        const bool better = best == nullptr || d < bestDistance ||
                            (d == bestDistance && best->name.empty() && !r.name.empty());
        if (better) {
            best = &r;
            bestDistance = d;
        }
    }
    return best ? best->factory : nullptr;
}

std::unique_ptr<TPropertyEditor> GetPropertyEditor(TFormDesigner* Designer, std::vector<TPersistent*> Components,
                                                   const TPropInfo& Prop) {
    // An empty selection, or a null first component, throws instead of building an editor.
    if (Components.empty() || Components.front() == nullptr) throw EPropertyError("No component selected");
    TPropertyEditorFactory factory;
    const TPersistent& first = *Components.front();
    // Only the first component's class is looked up; a class with no info, or no match, falls back
    // to the default for the kind.
    if (const TClassInfo* info = FindClassInfo(typeid(first))) factory = FindPropertyEditor(*info, Prop);
    if (!factory) factory = DefaultFactory(Prop.Kind);
    return factory(Designer, std::move(Components), Prop);
}

std::unique_ptr<TPropertyEditor> GetPropertyEditor(TFormDesigner* Designer, TPersistent& Component,
                                                   const std::string& Path) {
    const size_t dot = Path.find('.');
    // For "Font.Size" the head is "Font"; without a dot, substr with npos takes the whole path.
    const std::string head = Path.substr(0, dot);
    const TClassInfo* info = FindClassInfo(typeid(Component));
    const TPropInfo* prop = info ? info->FindProperty(head) : nullptr;
    // An unknown property gives null rather than throwing.
    if (prop == nullptr) return nullptr;
    std::unique_ptr<TPropertyEditor> editor = GetPropertyEditor(Designer, {&Component}, *prop);
    if (dot == std::string::npos) return editor;
    const std::string rest = Path.substr(dot + 1);
    const size_t restDot = rest.find('.');
    const std::string part = rest.substr(0, restDot);
    std::unique_ptr<TPropertyEditor> found;
    editor->GetProperties([&](std::unique_ptr<TPropertyEditor> sub) {
        // The first sub-editor whose name matches, ignoring case, is kept; the others are dropped.
        if (!found && SameText(sub->GetName(), part)) found = std::move(sub);
    });
    if (!found || restDot == std::string::npos) return found;
    // Deeper parts: continue from the sub-object the part edits.
    if (found->GetPropInfo().Kind != tkObject) return nullptr;
    TPersistent* sub = found->GetPropInfo().GetObject(*found->GetComponent(0));
    return sub ? GetPropertyEditor(Designer, *sub, rest.substr(restDot + 1)) : nullptr;
}

}  // namespace velmysql
