#pragma once
// A modal form as a model: list boxes and buttons with their click handlers, and the
// modal result. The form holds no presentation; the dialog service shows it
// (TDialogService::ShowForm) and drives it the way a user would: selecting list items
// (which runs the list's click handler) and pressing buttons (which runs the button's
// handler and, for a button with a modal result, closes the form with that result).

#include <functional>
#include <string>
#include <vector>

#include "velmysql/rtl/dialogs.h"

namespace velmysql {

class TListBoxModel {
public:
    TListBoxModel(std::string Name, std::string Caption, bool MultiSelect = false)
        : name_(std::move(Name)), caption_(std::move(Caption)), multiSelect_(MultiSelect) {}

    const std::string& Name() const { return name_; }
    // The label shown beside the list; '&' marks the accelerator.
    const std::string& Caption() const { return caption_; }
    bool MultiSelect() const { return multiSelect_; }

    std::vector<std::string> Items;
    // The selected item; -1 for none. Changing Items keeps it within bounds only through
    // the operations below.
    int ItemIndex() const { return itemIndex_; }
    void SetItemIndex(int Index);
    // The selected item's text; empty without a selection.
    std::string Selected() const;
    int Add(const std::string& Item);
    void Delete(int Index);
    void Clear();
    int IndexOf(const std::string& Item) const;
    // What a user's click does: selects Index (or nothing for -1) and runs OnClick.
    void Click(int Index);

    std::function<void()> OnClick;

private:
    std::string name_, caption_;
    bool multiSelect_;
    int itemIndex_ = -1;
};

class TButtonModel {
public:
    TButtonModel(std::string Name, std::string Caption, TModalResult ModalResult = mrNone, bool Default = false)
        : name_(std::move(Name)), caption_(std::move(Caption)), modalResult_(ModalResult), default_(Default) {}
    const std::string& Name() const { return name_; }
    const std::string& Caption() const { return caption_; }
    TModalResult ModalResult() const { return modalResult_; }
    bool Default() const { return default_; }
    std::function<void()> OnClick;

private:
    std::string name_, caption_;
    TModalResult modalResult_;
    bool default_;
};

class TModalForm {
public:
    explicit TModalForm(std::string Caption) : caption_(std::move(Caption)) {}
    virtual ~TModalForm() = default;
    TModalForm(const TModalForm&) = delete;
    TModalForm& operator=(const TModalForm&) = delete;

    const std::string& Caption() const { return caption_; }
    // In tab order. The form does not own them: they are members of the descendant.
    const std::vector<TListBoxModel*>& ListBoxes() const { return lists_; }
    const std::vector<TButtonModel*>& Buttons() const { return buttons_; }
    TListBoxModel* FindListBox(const std::string& Name) const;
    TButtonModel* FindButton(const std::string& Name) const;

    // Runs the button's handler; a button with a modal result then closes the form.
    void Press(TButtonModel& Button);
    // Closes the form with Result (mrCancel: what closing the window does).
    void Close(TModalResult Result) { modalResult_ = Result; }
    // mrNone while the form is showing.
    TModalResult ModalResult() const { return modalResult_; }

    // Shows the form through the dialog service until it closes; answers the result.
    TModalResult ShowModal();

protected:
    void RegisterListBox(TListBoxModel& List) { lists_.push_back(&List); }
    void RegisterButton(TButtonModel& Button) { buttons_.push_back(&Button); }

private:
    std::string caption_;
    std::vector<TListBoxModel*> lists_;
    std::vector<TButtonModel*> buttons_;
    TModalResult modalResult_ = mrNone;
};

// The label without its accelerator mark, and the accelerator (lower case; 0 for none).
std::string StripAccelerator(const std::string& Caption);
char AcceleratorOf(const std::string& Caption);

}  // namespace velmysql
