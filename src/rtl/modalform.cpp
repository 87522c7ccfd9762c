/*
 * Keeps the items and selection of a list box, a form that holds list boxes and buttons, and
 * helpers that read '&' accelerator marks in captions. A list box's selected index is always a
 * valid position or -1, and deleting an item moves the index with it. Pressing a button runs its
 * click handler and then copies the button's modal result to the form, unless that result is
 * mrNone. ShowModal clears the form's result, hands the form to the dialog service, and uses the
 * service's return value when no button set a result.
 */
#include "velmysql/rtl/modalform.h"

#include <algorithm>

namespace velmysql {

void TListBoxModel::SetItemIndex(int Index) {
    // An index out of range, negative or too large, clears the selection instead of being clamped:
    // with three items, 5 gives -1.
    itemIndex_ = Index >= 0 && Index < static_cast<int>(Items.size()) ? Index : -1;
}

std::string TListBoxModel::Selected() const {
    return itemIndex_ >= 0 && itemIndex_ < static_cast<int>(Items.size()) ? Items[static_cast<size_t>(itemIndex_)]
                                                                          : std::string();
}

int TListBoxModel::Add(const std::string& Item) {
    Items.push_back(Item);
    // The new item always goes last, so its index is the old count.
    return static_cast<int>(Items.size()) - 1;
}

void TListBoxModel::Delete(int Index) {
    if (Index < 0 || Index >= static_cast<int>(Items.size())) return;
    Items.erase(Items.begin() + Index);
    // A list box loses its selection when the selected item goes and keeps the item
    // selected when one before it goes.
    if (itemIndex_ == Index)
        itemIndex_ = -1;
    else if (itemIndex_ > Index)
        --itemIndex_;
}

void TListBoxModel::Clear() {
    Items.clear();
    itemIndex_ = -1;
}

int TListBoxModel::IndexOf(const std::string& Item) const {
    auto it = std::find(Items.begin(), Items.end(), Item);
    return it == Items.end() ? -1 : static_cast<int>(it - Items.begin());
}

void TListBoxModel::Click(int Index) {
    // The selection changes before OnClick runs, so the handler sees the new index.
    SetItemIndex(Index);
    if (OnClick) OnClick();
}

TListBoxModel* TModalForm::FindListBox(const std::string& Name) const {
    for (TListBoxModel* l : lists_)
        if (l->Name() == Name) return l;
    return nullptr;
}

TButtonModel* TModalForm::FindButton(const std::string& Name) const {
    for (TButtonModel* b : buttons_)
        if (b->Name() == Name) return b;
    return nullptr;
}

void TModalForm::Press(TButtonModel& Button) {
    if (Button.OnClick) Button.OnClick();
    // A button whose result is mrNone leaves any earlier result on the form as it is.
    if (Button.ModalResult() != mrNone) modalResult_ = Button.ModalResult();
}

TModalResult TModalForm::ShowModal() {
    modalResult_ = mrNone;
    TModalResult r = Dialogs().ShowForm(*this);
    // A service that returns without closing the form has closed its window.
    if (modalResult_ == mrNone) modalResult_ = r == mrNone ? mrCancel : r;
    return modalResult_;
}

// A doubled '&' becomes one '&' and a single '&' is dropped, so "&Save && E&xit" becomes "Save &
// Exit"; a lone trailing '&' is dropped too.
std::string StripAccelerator(const std::string& Caption) {
    std::string out;
    for (size_t i = 0; i < Caption.size(); ++i) {
        if (Caption[i] == '&') {
            if (i + 1 < Caption.size() && Caption[i + 1] == '&') out += '&', ++i;
            continue;
        }
        out += Caption[i];
    }
    return out;
}

// Returns the character after the first single '&', lowered only when it is in A–Z; "Save &&
// E&xit" gives 'x'. It returns 0 when there is no such '&' or the '&' is last.
char AcceleratorOf(const std::string& Caption) {
    for (size_t i = 0; i + 1 < Caption.size(); ++i) {
        if (Caption[i] != '&') continue;
        if (Caption[i + 1] == '&') {
            ++i;
            continue;
        }
        char c = Caption[i + 1];
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
    }
    return 0;
}

}  // namespace velmysql
