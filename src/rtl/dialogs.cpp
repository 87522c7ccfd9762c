/*
 * Routes message boxes, login prompts and modal forms through one process-wide dialog service,
 * which starts as a terminal service and can be swapped under a lock. The terminal service writes
 * prompts to one descriptor and reads answers byte by byte from another. It turns typed words into
 * button results, field values or form actions, and gives a negative answer when nobody can reply.
 * The scripted service consumes a queue of prepared answers in order, throws when the next answer
 * is meant for another kind of dialog, and records each dialog it answers.
 */
#include "velmysql/rtl/dialogs.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "velmysql/rtl/exception.h"
#include "velmysql/rtl/modalform.h"
#include "velmysql/rtl/strings.h"

namespace velmysql {

namespace {

// Guards the swap of the service in ServiceSlot; Dialogs and SetDialogService both take it.
std::mutex serviceLock;
// Built on first use, so a terminal service is in place before any caller installs another.
std::unique_ptr<TDialogService>& ServiceSlot() {
    static std::unique_ptr<TDialogService> service = std::make_unique<TTerminalDialogs>();
    return service;
}

struct ButtonText {
    TMsgDlgBtn button;
    const char* word;
    TModalResult result;
};
// The order of this table fixes both the order in which the choices are listed in a prompt and the
// order in which typed words are tried against them.
constexpr ButtonText kButtons[] = {
    {mbYes, "Yes", mrYes},         {mbNo, "No", mrNo},          {mbOK, "OK", mrOk},
    {mbCancel, "Cancel", mrCancel}, {mbAbort, "Abort", mrAbort}, {mbRetry, "Retry", mrRetry},
    {mbIgnore, "Ignore", mrIgnore},
};

// mtCustom and any value not listed get the plain "Message" title.
const char* TypeTitle(TMsgDlgType type) {
    switch (type) {
        case mtWarning: return "Warning";
        case mtError: return "Error";
        case mtInformation: return "Information";
        case mtConfirmation: return "Confirm";
        case mtCustom: break;
    }
    return "Message";
}

// ASCII only: bytes outside A to Z pass through unchanged.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// True when typed is a non-empty, case-insensitive prefix of word. "re" matches "Retry", while
// "retryy" fails on reaching word's terminating zero.
bool SameWordPrefix(const std::string& typed, const char* word) {
    if (typed.empty()) return false;
    for (size_t i = 0; i < typed.size(); ++i)
        if (word[i] == 0 || Lower(typed[i]) != Lower(word[i])) return false;
    return true;
}

}  // namespace

// Returns the first field whose name matches exactly, case included, or null when none does.
TLoginField* TLoginPrompt::Field(const std::string& Name) {
    for (TLoginField& f : Fields)
        if (f.Name == Name) return &f;
    return nullptr;
}

const TLoginField* TLoginPrompt::Field(const std::string& Name) const {
    return const_cast<TLoginPrompt*>(this)->Field(Name);
}

// The answer used when nobody can reply. It prefers No, then Cancel, Abort and OK, and falls back
// to Cancel when none is offered. For {Yes, Abort} this gives mrAbort.
TModalResult NegativeAnswer(TMsgDlgButtons Buttons) {
    if (Buttons.Contains(mbNo)) return mrNo;
    if (Buttons.Contains(mbCancel)) return mrCancel;
    if (Buttons.Contains(mbAbort)) return mrAbort;
    if (Buttons.Contains(mbOK)) return mrOk;
    return mrCancel;
}

// By default a form is cancelled without being shown; TTerminalDialogs and TScriptedDialogs
// override this.
TModalResult TDialogService::ShowForm(TModalForm& Form) {
    (void)Form;
    return mrCancel;
}

TDialogService& Dialogs() {
    std::lock_guard<std::mutex> guard(serviceLock);
    return *ServiceSlot();
}

// Installs Service and returns the previous one. Passing null puts a fresh terminal service back,
// so Dialogs always has a service to return.
std::unique_ptr<TDialogService> SetDialogService(std::unique_ptr<TDialogService> Service) {
    if (!Service) Service = std::make_unique<TTerminalDialogs>();
    std::lock_guard<std::mutex> guard(serviceLock);
    std::swap(ServiceSlot(), Service);
    return Service;
}

void ShowErrorBox(const std::string& Text) { Dialogs().MessageDlg(Text, mtError, {mbOK}); }
// Only an explicit Yes counts: without a reader NegativeAnswer gives mrNo, and this returns false.
bool WarningYesNo(const std::string& Text) { return Dialogs().MessageDlg(Text, mtWarning, {mbYes, mbNo}) == mrYes; }
bool WarningYesAbort(const std::string& Text) {
    return Dialogs().MessageDlg(Text, mtWarning, {mbYes, mbAbort}) == mrYes;
}

// ---- terminal

void TTerminalDialogs::Write(const std::string& text) {
    // Loops because write may take only part of the text; an interrupted write is retried.
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(out_, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // nowhere to show it; the answer does not depend on it
        done += static_cast<size_t>(n);
    }
}

// Returns true when a line ended with a newline, or when characters came before the input ended.
// An empty line followed by Enter therefore counts as an answer, with line empty.
bool TTerminalDialogs::Ask(const std::string& prompt, std::string& line, bool hidden) {
    termios saved{};
    bool restore = false;
    // Echo goes off before the prompt appears, so nothing typed after it is shown, and
    // without flushing, so nothing typed already is lost.
    if (hidden && tcgetattr(in_, &saved) == 0) {
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // With ECHONL the newline is still echoed while the rest is hidden, so the next output
        // starts on a fresh line.
        quiet.c_lflag |= ECHONL;
        restore = tcsetattr(in_, TCSANOW, &quiet) == 0;
    }
    Write(prompt);
    line.clear();
    bool gotLine = false;
    // One byte at a time, so that nothing after the line is taken from the terminal.
    for (;;) {
        char c;
        ssize_t n = ::read(in_, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (c == '\n') {
            gotLine = true;
            break;
        }
        // A carriage return is dropped, so CRLF input gives the same answer as LF.
        if (c != '\r') line += c;
    }
    // The saved settings are put back even when the input ended without a newline.
    if (restore) tcsetattr(in_, TCSANOW, &saved);
    // Answers read from a pipe were not echoed by a terminal: show them, so that the
    // transcript reads like a session (a password stays hidden).
    if (!isatty(in_)) {
        const bool any = gotLine || !line.empty();
        if (!hidden && any)
            Write(line + "\n");
        else if (!any)
            Write("\n");  // the input ended: the next output starts its own line
    }
    return gotLine || !line.empty();
}

// For {mbYes, mbNo} choices becomes "Yes/No", and the prompt reads "Yes/No? ".
TModalResult TTerminalDialogs::MessageDlg(const std::string& Text, TMsgDlgType Type, TMsgDlgButtons Buttons) {
    std::string choices;
    for (const ButtonText& b : kButtons)
        if (Buttons.Contains(b.button)) choices += std::string(choices.empty() ? "" : "/") + b.word;
    Write(std::string(TypeTitle(Type)) + ": " + Text + "\n");
    if (!Interactive()) return NegativeAnswer(Buttons);
    // A box with just OK needs only an acknowledgement.
    if (Buttons == TMsgDlgButtons{mbOK} || Buttons.Empty()) {
        // Prepared answers in a pipe are for questions; an acknowledgement takes none.
        std::string ignored;
        if (isatty(in_)) Ask("[OK] ", ignored, false);
        return mrOk;
    }
    // An answer that matches no offered word asks again. End of input gives the negative answer
    // instead of looping.
    for (;;) {
        std::string typed;
        if (!Ask(choices + "? ", typed, false)) return NegativeAnswer(Buttons);
        for (const ButtonText& b : kButtons)
            if (Buttons.Contains(b.button) && SameWordPrefix(typed, b.word)) return b.result;
    }
}

// Values are written back only after every visible field has been answered, so a cancelled prompt
// leaves Prompt unchanged. Hidden fields keep their current value.
bool TTerminalDialogs::LoginPrompt(TLoginPrompt& Prompt) {
    if (!Interactive()) return false;
    Write(Prompt.Caption + "\n");
    std::vector<std::string> entered;
    for (const TLoginField& f : Prompt.Fields) {
        if (!f.Visible) {
            entered.push_back(f.Value);
            continue;
        }
        std::string label = StripAccelerator(f.Label);
        // A password is never shown, not even as a default.
        if (!f.Password && !f.Value.empty()) label += " [" + f.Value + "]";
        std::string line;
        if (!Ask(label + " ", line, f.Password)) {
            Write("\n");
            return false;  // end of input cancels
        }
        // An empty answer keeps the shown default for ordinary fields; for a password it stays
        // empty, since no default was shown.
        if (line.empty() && !f.Password) line = f.Value;
        // A MaxLength of zero means no limit; longer input is cut to MaxLength bytes.
        if (f.MaxLength > 0 && line.size() > f.MaxLength) line.resize(f.MaxLength);
        entered.push_back(line);
    }
    for (size_t i = 0; i < Prompt.Fields.size(); ++i) Prompt.Fields[i].Value = entered[i];
    return true;
}

// True when in_ is a terminal, or when readAnyInput_ is set.
bool TTerminalDialogs::Interactive() const { return readAnyInput_ || isatty(in_); }

namespace {

// Everything up to the first space, or the whole text when there is none.
std::string FirstWord(const std::string& text) {
    size_t end = text.find(' ');
    return end == std::string::npos ? text : text.substr(0, end);
}

// A single typed character matching the caption's accelerator names the control. Otherwise the
// text must equal, ignoring case, either the whole stripped caption (buttons) or just its first
// word (lists).
bool NamesControl(const std::string& typed, const std::string& caption, bool wholeCaption) {
    const std::string label = StripAccelerator(caption);
    if (typed.size() == 1 && AcceleratorOf(caption) != 0 && Lower(typed[0]) == AcceleratorOf(caption)) return true;
    return SameText(typed, wholeCaption ? label : FirstWord(label));
}

}  // namespace

TModalResult TTerminalDialogs::ShowForm(TModalForm& Form) {
    if (!Interactive()) return mrCancel;
    // The form is redrawn after each command until something gives it a modal result.
    while (Form.ModalResult() == mrNone) {
        std::string text = Form.Caption() + "\n";
        for (const TListBoxModel* list : Form.ListBoxes()) {
            text += StripAccelerator(list->Caption());
            if (char a = AcceleratorOf(list->Caption())) text += std::string(" [") + a + "]";
            text += ":\n";
            for (size_t i = 0; i < list->Items.size(); ++i)
                text += std::string(static_cast<int>(i) == list->ItemIndex() ? " *" : "  ") + std::to_string(i + 1) +
                        ". " + list->Items[i] + "\n";
        }
        std::string buttons;
        for (const TButtonModel* b : Form.Buttons()) {
            buttons += buttons.empty() ? "" : "  ";
            buttons += "[" + StripAccelerator(b->Caption()) + "]";
        }
        Write(text + buttons + "  [Cancel]\n");
        std::string line;
        // End of input closes the form as cancelled.
        if (!Ask("> ", line, false)) {
            Form.Close(mrCancel);
            break;
        }
        // "list number" selects, a lone word presses a button.
        std::string word = FirstWord(line);
        // For "m 2", word is "m" and rest is "2". A lone word leaves rest empty and is taken as a
        // button or as cancel.
        std::string rest = word.size() < line.size() ? line.substr(word.size() + 1) : std::string();
        bool done = false;
        if (!rest.empty()) {
            for (TListBoxModel* list : Form.ListBoxes()) {
                if (!NamesControl(word, list->Caption(), false)) continue;
                char* end = nullptr;
                long n = std::strtol(rest.c_str(), &end, 10);
                // strtol must consume all of rest and give a number from 1 to the item count, so
                // "2x" or "0" selects nothing.
                if (end != rest.c_str() && *end == 0 && n >= 1 && n <= static_cast<long>(list->Items.size())) {
                    list->Click(static_cast<int>(n - 1));
                    done = true;
                }
                // Only the first list named by word is tried, even when its number is rejected.
                break;
            }
        } else if (SameText(word, "cancel")) {
            Form.Close(mrCancel);
            done = true;
        } else {
            for (TButtonModel* b : Form.Buttons())
                if (NamesControl(word, b->Caption(), true)) {
                    Form.Press(*b);
                    done = true;
                    break;
                }
        }
        if (!done) Write("? type a list and an item number (\"" + std::string("m 2") + "\"), a button, or cancel\n");
    }
    return Form.ModalResult();
}

// ---- scripted

void TScriptedDialogs::AnswerMessage(TModalResult Result) { answers_.push_back(Answer{false, Result, {}, nullptr}); }

// When Ok is false the answer is mrCancel, and Values are never applied.
void TScriptedDialogs::AnswerLogin(bool Ok, std::map<std::string, std::string> Values) {
    answers_.push_back(Answer{true, Ok ? mrOk : mrCancel, std::move(Values), nullptr});
}

// User plays the person at the form. Its return value counts only when it leaves the form open.
void TScriptedDialogs::AnswerForm(std::function<TModalResult(TModalForm&)> User) {
    answers_.push_back(Answer{false, mrNone, {}, std::move(User)});
}

// Forgets both the queued answers and the record of dialogs shown.
void TScriptedDialogs::Clear() {
    answers_.clear();
    shown_.clear();
}

TModalResult TScriptedDialogs::MessageDlg(const std::string& Text, TMsgDlgType Type, TMsgDlgButtons Buttons) {
    TShown s;
    s.Text = Text;
    s.Type = Type;
    s.Buttons = Buttons;
    // With no prepared answer, the box gets the same negative answer a non-interactive terminal
    // would give.
    if (answers_.empty()) {
        s.Result = NegativeAnswer(Buttons);
    } else {
        // A mismatched answer stays at the front of the queue when this throws.
        if (answers_.front().login) throw Exception("Scripted dialogs: a message box came where a login prompt was expected: " + Text);
        if (answers_.front().form) throw Exception("Scripted dialogs: a message box came where a form was expected: " + Text);
        s.Result = answers_.front().result;
        answers_.pop_front();
    }
    shown_.push_back(s);
    return s.Result;
}

bool TScriptedDialogs::LoginPrompt(TLoginPrompt& Prompt) {
    TShown s;
    s.Login = true;
    s.Text = Prompt.Caption;
    // The prompt is copied before any values are applied, so the record shows it as it was
    // presented.
    s.Prompt = Prompt;
    s.Result = mrCancel;
    if (!answers_.empty()) {
        if (!answers_.front().login) throw Exception("Scripted dialogs: a login prompt came where another dialog was expected");
        Answer a = std::move(answers_.front());
        answers_.pop_front();
        s.Result = a.result;
        if (a.result == mrOk) {
            // Every name is checked before any field changes, so an unknown name throws with
            // Prompt untouched.
            for (auto& [name, value] : a.values)
                if (!Prompt.Field(name)) throw Exception("Scripted dialogs: the login prompt has no field " + name);
            for (auto& [name, value] : a.values) {
                TLoginField* f = Prompt.Field(name);
                // A value given for a hidden field is skipped without error.
                if (!f->Visible) continue;  // hidden fields cannot be edited
                f->Value = value;
                if (f->MaxLength > 0 && f->Value.size() > f->MaxLength) f->Value.resize(f->MaxLength);
            }
        }
    }
    shown_.push_back(s);
    return s.Result == mrOk;
}

TModalResult TScriptedDialogs::ShowForm(TModalForm& Form) {
    TShown s;
    s.Text = Form.Caption();
    s.Result = mrCancel;
    if (!answers_.empty()) {
        if (!answers_.front().form) throw Exception("Scripted dialogs: a form came where another dialog was expected: " + Form.Caption());
        auto user = std::move(answers_.front().form);
        answers_.pop_front();
        TModalResult r = user(Form);
        // A modal result set on the form, for instance by pressing a button, takes precedence over
        // what the callback returned.
        s.Result = Form.ModalResult() != mrNone ? Form.ModalResult() : r;
    }
    // The form is closed with the recorded result if it is still open, including when no answer
    // was queued and the result is mrCancel.
    if (Form.ModalResult() == mrNone) Form.Close(s.Result);
    shown_.push_back(s);
    return s.Result;
}

}  // namespace velmysql
