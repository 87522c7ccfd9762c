/*
 * Loads a component form from a file, or starts an empty data module when the file does not exist,
 * and then runs text commands against it. Execute splits off the verb, hands it to Run, and turns
 * any exception into a one-line "error:" message. Every handler finds components through the root,
 * and most reach properties through design-time property editors bound to designer_, which also
 * keeps the modified count. Load must run before any command, because root_ and the designer's
 * root are set only there. Prompts read from in_ one byte at a time, and all output goes to out_.
 */
#include "form_session.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "velmysql/db/dataset.h"
#include "velmysql/db/db_register.h"
#include "velmysql/db/field.h"
#include "velmysql/design/register.h"
#include "velmysql/rtl/datamodule.h"
#include "velmysql/rtl/formfile.h"
#include "velmysql/rtl/formstream.h"
#include "velmysql/rtl/palette.h"
#include "velmysql/rtl/strings.h"
#include "velmysql/rtl/typinfo.h"
#include "velmysql/server/mysql_server.h"

namespace velmysql::formtool {

namespace {

// Every byte up to and including space counts as blank, so tabs, CR and other control characters
// are stripped too; the unsigned cast keeps bytes of 128 and above as text.
std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return s.substr(b, e - b);
}

// The first word and the rest, both trimmed.
std::pair<std::string, std::string> Cut(const std::string& s) {
    const std::string t = Trim(s);
    size_t sp = 0;
    while (sp < t.size() && static_cast<unsigned char>(t[sp]) > ' ') ++sp;
    return {t.substr(0, sp), Trim(t.substr(sp))};
}

// A value as typed: 'text' with '' for a quote inside, or the text as it is.
std::string Unquote(const std::string& v) {
    // Only a value that starts with a quote and has at least two characters is unquoted; a lone
    // "'" comes back as it is. Example: 'a''b' yields a'b, while 'ab' x throws because text
    // follows the closing quote.
    if (v.size() < 2 || v.front() != '\'') return v;
    std::string out;
    for (size_t i = 1; i < v.size(); ++i) {
        if (v[i] == '\'') {
            if (i + 1 < v.size() && v[i + 1] == '\'') {
                out += '\'';
                ++i;
                continue;
            }
            if (i + 1 != v.size()) throw Exception("text after the closing quote: " + v);
            return out;
        }
        out += v[i];
    }
    throw Exception("missing closing quote: " + v);
}

// Messages may span lines (server errors); the tool reports each on one.
std::string OneLine(std::string s) {
    std::string out;
    for (char c : s) {
        if (c == '\r') continue;
        out += c == '\n' ? ' ' : c;
    }
    return Trim(out);
}

// Both CRLF and a lone LF show as the two characters \n, while a lone CR is kept as it is.
std::string ShowValue(const std::string& v) {
    std::string out;
    for (size_t i = 0; i < v.size(); ++i) {
        if (v[i] == '\r' && i + 1 < v.size() && v[i + 1] == '\n') continue;
        if (v[i] == '\n')
            out += "\\n";
        else
            out += v[i];
    }
    return out;
}

// Example: list and read-only give "  [list,read-only]", with its two leading spaces; no matching
// attributes give an empty string, so nothing is appended.
std::string Attributes(TPropertyAttributes a) {
    std::string out;
    auto add = [&](TPropertyAttribute x, const char* word) {
        if (a.Contains(x)) out += std::string(out.empty() ? "" : ",") + word;
    };
    add(paValueList, "list");
    add(paDialog, "dialog");
    add(paSubProperties, "parts");
    add(paReadOnly, "read-only");
    return out.empty() ? out : "  [" + out + "]";
}

// Letters, digits and underscore only, and not starting with a digit, as tested by isalnum; an
// empty string is rejected.
bool IsIdentifier(const std::string& s) {
    if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0]))) return false;
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    return true;
}

}  // namespace

// A last line with no newline still returns true; false comes only at end of input or on a read
// error with nothing read. EINTR is retried, and CR bytes are dropped.
bool ReadLine(int Fd, std::string& Line) {
    Line.clear();
    for (;;) {
        char c;
        ssize_t n = ::read(Fd, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return !Line.empty();
        if (c == '\n') return true;
        if (c != '\r') Line += c;
    }
}

// Pieces are neither trimmed nor filtered: "a;;b;" gives "a", "", "b" and "", and Execute skips
// the empty ones. Example: "set X.Y 'a;b'; save" splits only at the second semicolon.
std::vector<std::string> SplitCommands(const std::string& Text) {
    std::vector<std::string> out;
    std::string cur;
    bool quoted = false;
    for (char c : Text) {
        if (c == '\'') quoted = !quoted;  // a doubled quote toggles twice
        if (c == ';' && !quoted) {
            out.push_back(cur);
            cur.clear();
            continue;
        }
        cur += c;
    }
    out.push_back(cur);
    return out;
}

// root_ stays null until Load runs, so no command may be executed before it.
FormSession::FormSession(std::string Path, std::ostream& Out, int InputFd)
    : path_(std::move(Path)), out_(Out), in_(InputFd) {}

void FormSession::Load() {
    Register();
    RegisterDataAccessClasses();
    RegisterDataModuleClass();
    struct stat st {};
    // A stat failure other than ENOENT throws, so an existing but unreadable file is never
    // replaced by a new form.
    if (::stat(path_.c_str(), &st) == 0) {
        // A stored Connected or Active = True is applied only once the components live in
        // the designer, so that a server that cannot be reached is reported and the form
        // still opens for editing.
        TFormObject form = ParseForm(ReadTextFile(path_));
        std::vector<std::pair<std::string, std::string>> deferred;  // component, property
        auto defer = [&deferred](TFormObject& o) {
            auto& props = o.Properties;
            for (auto it = props.begin(); it != props.end();) {
                // Only the identifier True, compared case-insensitively, is deferred; a False
                // value or a quoted value stays in the text.
                const bool on = it->Value.Kind == TFormValue::fvIdent && SameText(it->Value.Text, "True");
                if (on && (SameText(it->Name, "Connected") || SameText(it->Name, "Active"))) {
                    deferred.emplace_back(o.Name, it->Name);
                    it = props.erase(it);
                } else {
                    ++it;
                }
            }
        };
        defer(form);
        // Only the form and its direct children are scanned; properties of deeper objects are
        // loaded as stored.
        for (TFormObject& child : form.Children) defer(child);
        // The form, now without those properties, is formatted back to text and read as
        // components, so the deferred values are absent from the first load.
        root_ = ReadComponentText(FormatForm(form));
        root_->SetDesigning(true);
        out_ << "loaded " << path_ << " (" << root_->ComponentCount() << " components)\n";
        // Each failure is reported on its own line and neither stops the others nor fails Load.
        for (const auto& [name, prop] : deferred) {
            try {
                TComponent& c = Component(name);
                const TPropInfo* info = ClassInfoOf(c).FindProperty(prop);
                // A setter taking 1 sets the Boolean to True; a property that is not found, or
                // that has no SetOrd, is skipped without a message.
                if (info != nullptr && info->SetOrd) info->SetOrd(c, 1);
            } catch (const std::exception& e) {
                out_ << "error: " << name << "." << prop << ": " << OneLine(e.what()) << "\n";
            }
        }
    } else {
        if (errno != ENOENT) throw Exception("Cannot open " + path_ + ": " + std::strerror(errno));
        root_ = std::make_unique<TDataModule>(nullptr);
        // With no '/', find_last_of gives npos and the +1 wraps to 0, so the whole path is kept.
        // Example: "/tmp/Orders.dfm" gives Orders, while "9x.dfm" is no identifier and the form is
        // named Form1.
        std::string stem = path_.substr(path_.find_last_of('/') + 1);
        stem = stem.substr(0, stem.find('.'));
        root_->SetName(IsIdentifier(stem) ? stem : "Form1");
        out_ << "new form " << root_->Name() << " (" << path_ << ")\n";
        root_->SetDesigning(true);
    }
    // Both branches reach this line, so the designer always has the root once Load returns.
    designer_.SetRoot(root_.get());
}

bool FormSession::Execute(const std::string& Command) {
    const auto [verb, args] = Cut(Command);
    // Blank lines and lines starting with # count as success and run nothing.
    if (verb.empty() || verb[0] == '#') return true;
    try {
        Run(verb, args);
        return true;
    } catch (const std::exception& e) {
        out_ << "error: " << OneLine(e.what()) << "\n";
        return false;
    }
}

// Verbs are matched exactly and case-sensitively, unlike component names.
void FormSession::Run(const std::string& verb, const std::string& args) {
    if (verb == "help" || verb == "?")
        Help();
    else if (verb == "list")
        List();
    else if (verb == "show")
        Show(args);
    else if (verb == "props")
        Props(args);
    else if (verb == "set")
        Set(args);
    else if (verb == "values")
        Values(args);
    else if (verb == "edit")
        Edit(args);
    else if (verb == "add")
        Add(args);
    else if (verb == "remove")
        Remove(args);
    else if (verb == "link")
        Link(args);
    else if (verb == "open")
        OpenClose(args, true);
    else if (verb == "close")
        OpenClose(args, false);
    else if (verb == "rows")
        Rows(args);
    else if (verb == "palette")
        Palette();
    else if (verb == "exec")
        ExecSQL(args);
    else if (verb == "save")
        Save(args);
    else if (verb == "quit" || verb == "exit")
        finished_ = true;
    else
        throw Exception("unknown command " + verb + " (try help)");
}

void FormSession::Help() {
    out_ << "list                      the components of the form\n"
            "show NAME                 a component as the form stores it (the form's name: everything)\n"
            "props NAME                every property with its editor's value\n"
            "set NAME.PROP [VALUE]     set through the property's editor; without a value, choose from its list\n"
            "values NAME.PROP          the values the property's editor offers (read from the server)\n"
            "edit NAME.PROP            the property's dialog\n"
            "add CLASS NAME            place a component (see palette)\n"
            "remove NAME               remove a component\n"
            "link DATASET              the link designer for the dataset's MasterFields\n"
            "open NAME / close NAME    connect a server or open a dataset, with the design-time checks\n"
            "rows DATASET [N]          the first N rows of an open dataset (10); the cursor stays on the first\n"
            "palette                   the component palette\n"
            "exec SERVER STATEMENT     run a statement on a server (no rows shown)\n"
            "save [FILE]               write the form (to FILE, else to the file it came from)\n"
            "quit                      leave (unsaved changes are lost)\n";
}

TComponent& FormSession::Component(const std::string& name) const {
    if (name.empty()) throw Exception("which component?");
    // The root is matched by its own name first, case-insensitively; otherwise the name is looked
    // up among the root's components.
    if (SameText(name, root_->Name())) return *root_;
    TComponent* c = root_->FindComponent(name);
    if (c == nullptr) throw Exception("no component " + name);
    return *c;
}

std::unique_ptr<TPropertyEditor> FormSession::Editor(const std::string& path) {
    // Splits at the first dot, so in "A.B.C" the component is A and "B.C" is passed on as the
    // property.
    const size_t dot = path.find('.');
    if (dot == std::string::npos) throw Exception("give COMPONENT.PROPERTY, not " + path);
    TComponent& c = Component(path.substr(0, dot));
    std::unique_ptr<TPropertyEditor> editor = GetPropertyEditor(&designer_, c, path.substr(dot + 1));
    if (!editor) throw Exception(c.Name() + " (" + c.ClassName() + ") has no property " + path.substr(dot + 1));
    return editor;
}

std::vector<std::string> FormSession::ValuesOf(TPropertyEditor& editor) {
    std::vector<std::string> values;
    editor.GetValues([&](const std::string& v) { values.push_back(v); });
    return values;
}

void FormSession::List() {
    out_ << root_->Name() << ": " << root_->ClassName() << "\n";
    for (int i = 0; i < root_->ComponentCount(); ++i) {
        TComponent* c = root_->Components(i);
        // A glyph is shown only for a registered class that has a palette bitmap.
        const TClassInfo* info = FindClassInfo(typeid(*c));
        const TPaletteBitmap* glyph = info ? PaletteBitmapOf(*info) : nullptr;
        out_ << "  " << (glyph ? glyph->Glyph + " " : std::string()) << c->Name() << ": " << c->ClassName() << "\n";
    }
}

void FormSession::Show(const std::string& name) {
    TComponent& c = Component(name.empty() ? root_->Name() : name);
    // The whole root is written out each time, and the named component is then picked from the
    // written children by name; one that was not written raises an error.
    TFormObject form = WriteComponentForm(*root_);
    if (&c == root_.get()) {
        out_ << FormatForm(form);
        return;
    }
    for (const TFormObject& child : form.Children)
        if (SameText(child.Name, c.Name())) {
            out_ << FormatForm(child);
            return;
        }
    throw Exception(name + " is not stored in the form");
}

void FormSession::Props(const std::string& name) {
    TComponent& c = Component(name);
    const TClassInfo& info = ClassInfoOf(c);
    out_ << c.Name() << ": " << c.ClassName() << "\n";
    for (const TPropInfo* p : info.Properties()) {
        std::unique_ptr<TPropertyEditor> e = GetPropertyEditor(&designer_, {&c}, *p);
        out_ << "  " << p->Name << " = " << ShowValue(e->GetValue()) << Attributes(e->GetAttributes()) << "\n";
        // Sub-properties are listed one level deep only.
        if (!e->HasSubProperties()) continue;
        e->GetProperties([&](std::unique_ptr<TPropertyEditor> sub) {
            out_ << "    " << p->Name << "." << sub->GetName() << " = " << ShowValue(sub->GetValue())
                 << Attributes(sub->GetAttributes()) << "\n";
        });
    }
}

void FormSession::Set(const std::string& args) {
    auto [path, value] = Cut(args);
    std::unique_ptr<TPropertyEditor> editor = Editor(path);
    // An empty value asks for a choice, so an empty text has to be typed as ''; Unquote turns that
    // into "".
    if (value.empty()) {
        if (!editor->GetAttributes().Contains(paValueList))
            throw Exception("no value given for " + path + " (write '' for an empty text)");
        const std::vector<std::string> values = ValuesOf(*editor);
        for (size_t i = 0; i < values.size(); ++i) out_ << "  " << i + 1 << ". " << values[i] << "\n";
        out_ << "choose 1-" << values.size() << " or type a value: " << std::flush;
        std::string line;
        const bool got = ReadLine(in_, line);
        // On a non-terminal input the answer is echoed, so that a transcript shows what was
        // chosen.
        if (!isatty(in_)) out_ << line << "\n";  // what a terminal would have echoed
        if (!got || Trim(line).empty()) throw Exception("no value chosen for " + path);
        line = Trim(line);
        char* end = nullptr;
        // Example with three values: "2" picks values[1], while "0", "4" or "2x" are taken as the
        // typed text itself.
        const long n = std::strtol(line.c_str(), &end, 10);
        value = (*end == 0 && n >= 1 && n <= static_cast<long>(values.size())) ? values[static_cast<size_t>(n - 1)]
                                                                             : line;
    } else {
        value = Unquote(value);
    }
    editor->SetValue(value);
    // The editor is read back after setting, so the line shows the editor's form of the value
    // rather than the typed text.
    out_ << path << " = " << ShowValue(editor->GetValue()) << "\n";
}

void FormSession::Values(const std::string& path) {
    std::unique_ptr<TPropertyEditor> editor = Editor(Trim(path));
    if (!editor->GetAttributes().Contains(paValueList)) throw Exception(path + " offers no list of values");
    const std::vector<std::string> values = ValuesOf(*editor);
    for (size_t i = 0; i < values.size(); ++i) out_ << "  " << i + 1 << ". " << values[i] << "\n";
    out_ << "(" << values.size() << " values)\n";
}

void FormSession::Edit(const std::string& path) {
    std::unique_ptr<TPropertyEditor> editor = Editor(Trim(path));
    if (!editor->GetAttributes().Contains(paDialog)) throw Exception(path + " has no dialog");
    editor->Edit();
    out_ << path << " = " << ShowValue(editor->GetValue()) << "\n";
}

void FormSession::Add(const std::string& args) {
    auto [className, name] = Cut(args);
    if (className.empty() || name.empty()) throw Exception("give add CLASS NAME");
    const TClassInfo& info = GetClass(className);
    if (!info.CanCreate()) throw Exception(info.Name() + " cannot be placed on a form");
    // Held by unique_ptr until InsertComponent returns, so a throwing SetName or InsertComponent
    // destroys the new component.
    std::unique_ptr<TComponent> c(info.CreateComponent(nullptr));
    c->SetName(name);
    root_->InsertComponent(c.get());
    // Released only after insertion has succeeded; from here on the root's component list holds
    // the pointer.
    TComponent* placed = c.release();  // the form owns it now
    placed->SetDesigning(true);
    designer_.Modified();
    out_ << "added " << placed->Name() << ": " << placed->ClassName() << "\n";
}

void FormSession::Remove(const std::string& name) {
    TComponent& c = Component(name);
    if (&c == root_.get()) throw Exception("the form itself cannot be removed");
    // Removed from the root's list first, so that the deletion below does not leave a dangling
    // entry there.
    root_->RemoveComponent(&c);
    std::unique_ptr<TComponent> gone(&c);
    gone.reset();
    designer_.Modified();
    out_ << "removed " << name << "\n";
}

void FormSession::Link(const std::string& name) {
    TComponent& c = Component(Trim(name));
    const TClassInfo& info = ClassInfoOf(c);
    if (info.FindProperty("MasterFields") == nullptr)
        throw Exception(c.Name() + " (" + c.ClassName() +
                        ") stores no MasterFields: it follows its DataSource through parameters named after the "
                        "master's fields (:field)");
    // Goes through Edit, so the MasterFields editor must offer a dialog or the command fails
    // there.
    Edit(c.Name() + ".MasterFields");
}

void FormSession::OpenClose(const std::string& name, bool open) {
    TComponent& c = Component(Trim(name));
    // Datasets toggle Active and any other component toggles Connected; going through the editor
    // applies the design-time checks instead of setting the field directly.
    const char* prop = dynamic_cast<TDataSet*>(&c) != nullptr ? "Active" : "Connected";
    std::unique_ptr<TPropertyEditor> editor = Editor(c.Name() + "." + prop);
    editor->SetValue(open ? "True" : "False");
    out_ << c.Name() << "." << prop << " = " << editor->GetValue() << "\n";
}

void FormSession::Rows(const std::string& args) {
    auto [name, count] = Cut(args);
    auto* ds = dynamic_cast<TDataSet*>(&Component(name));
    if (ds == nullptr) throw Exception(name + " is not a dataset");
    if (!ds->Active()) throw Exception(name + " is not open");
    // The default is 10; "0" prints only the header, and a negative or non-numeric count is
    // rejected.
    long limit = 10;
    if (!count.empty()) {
        char* end = nullptr;
        limit = std::strtol(count.c_str(), &end, 10);
        if (*end != 0 || limit < 0) throw Exception("not a row count: " + count);
    }
    std::string header;
    // A header of tab-separated field names, in field order.
    for (int i = 0; i < ds->Fields().Count(); ++i) header += (i ? "\t" : "") + ds->Fields()[i]->FieldName();
    out_ << header << "\n";
    long shown = 0;
    ds->First();
    while (!ds->Eof() && shown < limit) {
        std::string line;
        for (int i = 0; i < ds->Fields().Count(); ++i) {
            TField* f = ds->Fields()[i];
            // A null field prints as the word NULL, so it is told apart from an empty string.
            line += (i ? "\t" : "") + (f->IsNull() ? std::string("NULL") : ShowValue(f->AsString()));
        }
        out_ << line << "\n";
        ++shown;
        ds->Next();
    }
    // Back on the first record, so that a detail shown next follows that one.
    ds->First();
    out_ << "(" << shown << " rows shown)\n";
}

void FormSession::ExecSQL(const std::string& args) {
    auto [name, statement] = Cut(args);
    auto* server = dynamic_cast<TMySQLServer*>(&Component(name));
    if (server == nullptr) throw Exception(name + " is not a server");
    if (statement.empty()) throw Exception("give exec SERVER STATEMENT");
    // A false result from the server becomes an exception, so Execute reports it and returns
    // false.
    if (!server->ExecSQL(statement)) throw Exception(name + " could not run the statement");
    out_ << "done\n";
}

void FormSession::Palette() {
    for (const std::string& page : PalettePages()) {
        out_ << page << ":\n";
        for (const TClassInfo* c : PaletteComponents(page)) {
            const TPaletteBitmap* b = PaletteBitmapOf(*c);
            out_ << "  " << (b ? b->Glyph + " " : std::string()) << c->Name()
                 << (b ? "  " + b->Description : std::string()) << "\n";
        }
    }
}

void FormSession::Save(const std::string& path) {
    // A given file name may be quoted; without one, the file the session was opened with is
    // written.
    const std::string target = path.empty() ? path_ : Unquote(path);
    SaveTextFile(target, WriteComponentText(*root_));
    // The modified count is cleared only after the write returns, so a failed save still leaves
    // Modified() true.
    designer_.ClearModified();
    out_ << "saved " << target << "\n";
}

}  // namespace velmysql::formtool
