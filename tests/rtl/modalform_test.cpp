// Modal form models and how the dialog services show them: the terminal one reading typed
// selections (from a pipe of prepared answers), the scripted one driving the form from
// the test, and the list-box rules the forms rely on.

#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "velmysql/rtl/dialogs.h"
#include "velmysql/rtl/exception.h"
#include "velmysql/rtl/modalform.h"

namespace velmysql {
namespace {

class PickForm : public TModalForm {
public:
    PickForm() : TModalForm("Pick") {
        RegisterListBox(Left);
        RegisterListBox(Right);
        RegisterButton(Take);
        RegisterButton(Done);
        Left.Items = {"a", "b", "c"};
        Right.Items = {"x", "y"};
        Left.OnClick = [this] { ++leftClicks; };
        Take.OnClick = [this] { taken.push_back(Left.Selected() + Right.Selected()); };
    }
    TListBoxModel Left{"Left", "&Left side"};
    TListBoxModel Right{"Right", "&Right side"};
    TButtonModel Take{"Take", "&Take"};
    TButtonModel Done{"Done", "OK", mrOk, true};
    int leftClicks = 0;
    std::vector<std::string> taken;
};

// Runs the terminal service on a pipe holding Input; answers the result and what it wrote.
TModalResult RunTerminal(TModalForm& form, const std::string& input, std::string& shown) {
    int in[2], out[2];
    EXPECT_EQ(pipe(in), 0);
    EXPECT_EQ(pipe(out), 0);
    EXPECT_EQ(write(in[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
    close(in[1]);
    auto previous = SetDialogService(std::make_unique<TTerminalDialogs>(in[0], out[1], true));
    TModalResult r = form.ShowModal();
    SetDialogService(std::move(previous));
    close(out[1]);
    char buf[4096];
    ssize_t n;
    shown.clear();
    while ((n = read(out[0], buf, sizeof buf)) > 0) shown.append(buf, static_cast<size_t>(n));
    close(in[0]);
    close(out[0]);
    return r;
}

TEST(ModalForm, TerminalSelectsByListAndPressesByButton) {
    PickForm f;
    std::string shown;
    // By accelerator, by the label's first word, a bad number, an unknown word, then OK.
    EXPECT_EQ(RunTerminal(f, "l 2\nright 1\nt\nl 9\nbogus\nL 3\nTake\nok\n", shown), mrOk);
    EXPECT_EQ(f.taken, (std::vector<std::string>{"bx", "cx"}));
    EXPECT_EQ(f.leftClicks, 2) << "only real selections click";
    EXPECT_NE(shown.find("Left side [l]:\n  1. a\n *2. b\n  3. c\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("[Take]  [OK]  [Cancel]"), std::string::npos);
    EXPECT_NE(shown.find("? type a list"), std::string::npos);
}

TEST(ModalForm, TerminalEndOfInputOrCancelClosesWithCancel) {
    for (const char* input : {"l 1\n", "l 1\ncancel\n", ""}) {
        PickForm f;
        std::string shown;
        EXPECT_EQ(RunTerminal(f, input, shown), mrCancel) << input;
        EXPECT_TRUE(f.taken.empty());
    }
    // Not a terminal and not asked to read anyway: nothing is read, the form is cancelled.
    int in[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(write(in[1], "ok\n", 3), 3);
    PickForm f;
    auto previous = SetDialogService(std::make_unique<TTerminalDialogs>(in[0], in[1]));
    EXPECT_EQ(f.ShowModal(), mrCancel);
    SetDialogService(std::move(previous));
    char buf[8];
    EXPECT_EQ(read(in[0], buf, sizeof buf), 3) << "the input is still there";
    close(in[0]);
    close(in[1]);
}

TEST(ModalForm, TerminalMessageBoxesReadPreparedAnswersAndEchoThem) {
    int in[2], out[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out), 0);
    ASSERT_EQ(write(in[1], "maybe\ny\n", 8), 8);
    close(in[1]);
    TTerminalDialogs d(in[0], out[1], true);
    EXPECT_EQ(d.MessageDlg("Sure?", mtWarning, {mbYes, mbNo}), mrYes);  // "maybe" asks again
    EXPECT_EQ(d.MessageDlg("Done.", mtError, {mbOK}), mrOk);            // takes no input
    EXPECT_EQ(d.MessageDlg("Again?", mtWarning, {mbYes, mbNo}), mrNo);  // input ended
    close(out[1]);
    std::string shown;
    char buf[512];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0) shown.append(buf, static_cast<size_t>(n));
    EXPECT_EQ(shown, "Warning: Sure?\nYes/No? maybe\nYes/No? y\nError: Done.\nWarning: Again?\nYes/No? \n");
    close(in[0]);
    close(out[0]);
}

TEST(ModalForm, ScriptedUserDrivesTheForm) {
    auto scripted = std::make_unique<TScriptedDialogs>();
    TScriptedDialogs* s = scripted.get();
    auto previous = SetDialogService(std::move(scripted));
    s->AnswerForm([](TModalForm& form) {
        auto& f = dynamic_cast<PickForm&>(form);
        f.Left.Click(0);
        f.Right.Click(1);
        f.Press(f.Take);
        return mrOk;  // closed by its answer, no button
    });
    PickForm f;
    EXPECT_EQ(f.ShowModal(), mrOk);
    EXPECT_EQ(f.taken, std::vector<std::string>{"ay"});
    PickForm g;
    EXPECT_EQ(g.ShowModal(), mrCancel) << "nobody to answer";
    ASSERT_EQ(s->Shown().size(), 2u);
    EXPECT_EQ(s->Shown()[0].Text, "Pick");
    s->AnswerMessage(mrYes);
    EXPECT_THROW(g.ShowModal(), Exception) << "a form where a message box was expected";
    SetDialogService(std::move(previous));
}

TEST(ModalForm, ListBoxSelectionFollowsDeletes) {
    TListBoxModel l("L", "&List");
    l.Items = {"a", "b", "c", "d"};
    l.SetItemIndex(2);
    l.Delete(0);
    EXPECT_EQ(l.Selected(), "c");
    l.Delete(1);
    EXPECT_EQ(l.ItemIndex(), -1);
    l.Delete(7);
    EXPECT_EQ(l.Items.size(), 2u);
    l.SetItemIndex(5);
    EXPECT_EQ(l.ItemIndex(), -1);
    EXPECT_EQ(StripAccelerator("D&etail && more"), "Detail & more");
    EXPECT_EQ(AcceleratorOf("D&etail"), 'e');
    EXPECT_EQ(AcceleratorOf("a && b"), 0);
}

}  // namespace
}  // namespace velmysql
