/*
 * Runs the interactive grid. Each turn syncs the panes with their datasets, draws the panes and
 * the three footer lines, reads one key and hands it to an action on the focused pane's dataset.
 * Actions that move or change the master first ask whether the detail's waiting cached changes may
 * be sent, and most of them post or drop an open edit through LeaveRecord before they act. An
 * exception from any action goes to Fail, which shows it or, for a lost connection, sets lost_ so
 * that only reconnecting and leaving work until Reconnect reopens every dataset. Closing and the
 * leave questions go detail first, so the master's changes do not make the detail read its rows
 * again.
 */
#include "grid_session.h"

#include <curses.h>

#include <algorithm>

#include "connection.h"
#include "grid_pane.h"
#include "grid_screen.h"
#include "velmysql/dataset/mysql_dataset.h"
#include "velmysql/drivers/mysql_base.h"
#include "velmysql/rtl/exception.h"
#include "velmysql/server/mysql_server.h"
#include "velmysql/textutil/strutils.h"

namespace velmysql::shell {

using namespace gridkeys;

namespace {

// Lines of the bottom area: status, last statement, message (or help, or the edit line).
constexpr int kFooterLines = 3;
// Below this a pane has no room for a row.
constexpr int kMinPaneLines = 3;

// Each newline and carriage return becomes a space, and the length stays the same, so a multi-line
// server error or statement fits on one footer line.
std::string OneLine(std::string Text) {
    for (char& c : Text)
        if (c == '\n' || c == '\r') c = ' ';
    return Text;
}

// Every state other than the four named ones shows as "busy".
const char* StateName(TDataSetState State) {
    switch (State) {
        case dsInactive: return "closed";
        case dsBrowse: return "browse";
        case dsEdit: return "edit";
        case dsInsert: return "insert";
        default: return "busy";
    }
}

// Callers test Active() first where the dataset may be closed.
bool Editing(const TDataSet& Dataset) { return Dataset.State() == dsEdit || Dataset.State() == dsInsert; }

// The number of statements held in the dataset's cache list, shown and asked about as the count of
// waiting changes.
int Waiting(TMySQLDatasetBase& Dataset) { return Dataset.SQLCached().Count(); }

// The character set the text typed for Dataset is sent in: its own connection's, or the
// server's while it holds none (its private connections are opened with the same
// settings).
std::string CharsetFor(TMySQLServer& Server, TMySQLDatasetBase& Dataset) {
    // A dataset without a connection of its own falls back to the server's handle.
    MySQLConnectionHandle* handle = Dataset.ConnectionHandle();
    if (handle == nullptr) handle = Server.ServerHandle();
    TMySQLBase* driver = Server.GetDriver();
    // Gives an empty string when the driver or both handles are missing.
    return driver != nullptr && handle != nullptr ? driver->CharacterSetName(handle) : std::string();
}

}  // namespace

GridSession::GridSession(TMySQLServer& Server, GridScreen& Screen, std::vector<GridPane*> Panes, std::string Database)
    : server_(Server), screen_(Screen), panes_(std::move(Panes)), database_(std::move(Database)) {}

// Only the first pane has a detail, the second one. With one pane, or when asked about the detail
// itself, the result is nullptr.
GridPane* GridSession::DetailOf(const GridPane& Pane) {
    return panes_.size() > 1 && &Pane == panes_[0] ? panes_[1] : nullptr;
}

// ---------------------------------------------------------------- the loop

void GridSession::Run() {
    // SyncPanes runs before Draw so that the drawing shows the rows as the datasets hold them now;
    // ReadKey then waits for the user.
    for (;;) {
        SyncPanes();
        Draw();
        screen_.Refresh();
        const Key key = screen_.ReadKey();
        // A message stays until the user does something: a redraw (the terminal resized,
        // as tmux does once more when a session starts under load) is not an answer to it.
        if (!key.IsFunction(KEY_RESIZE) && !IsRedraw(key)) message_.clear();
        // Handle returns false only when the user confirmed leaving.
        if (!Handle(key)) break;
    }
    CloseAll();
}

bool GridSession::Layout() {
    // Example: 24 lines leave 21 for the panes; two panes need at least 6 of them and 20 columns,
    // or the grid reports the terminal as too small.
    const int room = screen_.Lines() - kFooterLines;
    if (room < kMinPaneLines * static_cast<int>(panes_.size()) || screen_.Columns() < 20) return false;
    // The master above, its detail below.
    int y = 0;
    for (size_t i = 0; i < panes_.size(); ++i) {
        // Every pane but the last gets an equal share and the last takes the remainder: 21 lines
        // over two panes give 10 and 11.
        const int height = i + 1 == panes_.size() ? room - y : room / static_cast<int>(panes_.size());
        panes_[i]->SetHeight(height);
        y += height;
    }
    return true;
}

void GridSession::SyncPanes() {
    // While the connection is lost, or the terminal is too small, nothing is synced; Draw then
    // shows the footer or the size notice.
    if (lost_ || !Layout()) return;
    for (GridPane* pane : panes_) {
        try {
            pane->Sync();
        } catch (const std::exception& e) {
            Fail(e);
            // Once Fail has marked the connection lost, the remaining panes are not synced.
            if (lost_) return;
        }
    }
}

void GridSession::Draw() {
    screen_.Clear();
    const int lines = screen_.Lines();
    // Layout is computed here again because Draw is also the redraw callback of the bottom-line
    // dialogs, which call it after a resize.
    if (!Layout()) {
        screen_.PutLine(0, "The terminal is too small for the grid.");
        return;
    }
    int y = 0;
    for (size_t i = 0; i < panes_.size(); ++i) {
        GridPane& pane = *panes_[i];
        std::string note;
        TMySQLDatasetBase& ds = pane.Dataset();
        if (ds.Filtered() && !ds.Filter().empty()) note += "  [filter: " + ds.Filter() + "]";
        if (ds.CachedUpdates()) note += "  [cached: " + std::to_string(Waiting(ds)) + " waiting]";
        pane.Draw(screen_, y, i == focus_, note);
        y += pane.Height();
    }
    GridPane& pane = Focused();
    TMySQLDatasetBase& ds = pane.Dataset();
    std::string status = " " + pane.ShortName() + " | " + pane.Position() + " | " + StateName(ds.State());
    // The count also shows with cached mode off whenever statements remain in the list.
    if (ds.CachedUpdates() || Waiting(ds) > 0) status += " | cached: " + std::to_string(Waiting(ds)) + " waiting";
    if (lost_) status += " | connection lost";
    // The three footer lines sit at the bottom, matching kFooterLines.
    screen_.PutLine(lines - 3, status, A_REVERSE);
    screen_.PutLine(lines - 2, "SQL: " + OneLine(ds.LastStatement()));
    if (message_.empty())
        screen_.PutLine(lines - 1, lost_ ? "r reconnect  q leave" : kHelpLine, A_DIM);
    else
        screen_.PutLine(lines - 1, message_, A_BOLD);
}

bool GridSession::Handle(const Key& K) {
    // Resize and redraw keys are checked before the lost state, so they work in it too. Repaint
    // only marks the screen, and the loop's next Draw and Refresh paint it.
    if (K.IsFunction(KEY_RESIZE) || IsRedraw(K)) {
        screen_.Repaint();
        return true;
    }
    // With the connection lost, no dataset action runs; only HandleLost answers.
    if (lost_) return HandleLost(K);
    GridPane& pane = Focused();
    try {
        // Left and Right only change the column, with no question and no record leaving; every
        // other move goes through Navigate.
        const Move move = MoveOf(K);
        if (move == Move::Left)
            pane.ColumnBy(-1);
        else if (move == Move::Right)
            pane.ColumnBy(1);
        else if (move != Move::None)
            Navigate(pane, move);
        else if (IsEditCell(K))
            EditCell(pane);
        else if (IsInsert(K))
            InsertRow(pane);
        else if (IsDelete(K))
            DeleteRow(pane);
        else if (IsPost(K))
            PostRow(pane);
        else if (IsCancel(K))
            CancelRow(pane);
        else if (IsToggleCache(K))
            ToggleCache(pane);
        else if (IsApply(K))
            ApplyCache(pane);
        else if (IsFilter(K))
            EditFilter(pane);
        else if (IsLocate(K))
            LocateValue(pane);
        else if (IsRefresh(K))
            Reread(pane);
        else if (IsSwitchPane(K))
            SwitchPane();
        else if (IsKeyList(K))
            ShowKeys();
        else if (IsQuit(K))
            return !ConfirmLeave();
    } catch (const std::exception& e) {
        // Any failure, whether from a question, a post or a dataset call, ends up as the message
        // or the lost state; the loop goes on.
        Fail(e);
    }
    return true;
}

bool GridSession::HandleLost(const Key& K) {
    if (IsReconnect(K)) {
        Reconnect();
        return true;
    }
    if (IsQuit(K)) return !ConfirmLeave();
    // Any other key only repeats this notice.
    message_ = "The connection to the server is lost: r reconnects, q leaves the grid.";
    return true;
}

// ---------------------------------------------------------------- moving

void GridSession::LeaveRecord(GridPane& Pane) {
    // Does nothing unless a record is open. A record with no change is cancelled, so an inserted
    // row with nothing typed is dropped instead of posted empty. When Post raises, Invalidate is
    // skipped and the record stays in edit.
    TMySQLDatasetBase& ds = Pane.Dataset();
    if (!ds.Active() || !Editing(ds)) return;
    if (ds.Modified())
        ds.Post();
    else
        ds.Cancel();
    Pane.Invalidate();
}

void GridSession::Navigate(GridPane& Pane, Move Where) {
    // A "no" to the detail question leaves the cursor and any open edit where they are.
    if (!DetailMayRefresh(Pane)) return;
    // The edit is closed before the move, so a failing post raises here and the cursor stays on
    // that record.
    LeaveRecord(Pane);
    switch (Where) {
        case Move::Up: Pane.MoveBy(-1); break;
        case Move::Down: Pane.MoveBy(1); break;
        case Move::PageUp: Pane.PageBy(-1); break;
        case Move::PageDown: Pane.PageBy(1); break;
        case Move::First: Pane.First(); break;
        case Move::Last: Pane.Last(); break;
        default: break;
    }
}

// Loops only to repaint after a resize. Any other key returns to the grid and is used up, not
// taken as a command.
void GridSession::ShowKeys() {
    for (;;) {
        screen_.Clear();
        int y = 0;
        for (const char* line : kKeyList) {
            screen_.PutLine(y, line, y == 0 ? A_BOLD : 0);
            ++y;
        }
        screen_.Refresh();
        if (!screen_.ReadKey().IsFunction(KEY_RESIZE)) return;
        screen_.Repaint();
    }
}

void GridSession::SwitchPane() {
    // With a single pane there is nothing to switch to.
    if (panes_.size() < 2) return;
    // A pane left with an edit open would post it at a moment the user does not see (its
    // master moving); it is posted now.
    LeaveRecord(Focused());
    // With two panes this alternates the focus between 0 and 1.
    focus_ = (focus_ + 1) % panes_.size();
}

// ---------------------------------------------------------------- editing

void GridSession::EditCell(GridPane& Pane) {
    TMySQLDatasetBase& ds = Pane.Dataset();
    TField* field = Pane.CurrentField();
    // With no current column there is no cell to edit.
    if (!ds.Active() || field == nullptr) return;
    if (!ds.CanModify() || !field->CanModify()) {
        message_ = field->DisplayLabel() + " cannot be changed here (read-only).";
        return;
    }
    // Remembered so that storing NULL into a cell that was already NULL counts as no change.
    const bool wasNull = field->IsNull();
    // A blob's text is its bytes (its Text names the type); the edit line keeps the bytes
    // that are not characters, so an edit changes only what the user changed.
    const std::string initial = wasNull ? std::string() : field->IsBlob() ? field->AsString() : field->Text();
    // AllowNull is true so that Ctrl-N can store NULL. The lambda repaints the grid behind the
    // edit line after a resize.
    const LineEdit edit = EditLine(screen_, field->DisplayLabel() + ": ", initial, true, CharsetFor(server_, ds),
                                   [this] { Draw(); });
    if (edit.outcome == LineEdit::Left) return;
    // Text is compared byte for byte with what the edit started from; a NULL cell starts from an
    // empty line, so Enter on it with the line left empty keeps it NULL.
    const bool unchanged = edit.outcome == LineEdit::StoredNull ? wasNull : edit.text == initial;
    if (unchanged) {
        // No change starts no edit; the cursor just moves on to the next column.
        Pane.ColumnBy(1);
        return;
    }
    if (ds.State() == dsBrowse) {
        // An empty dataset starts a new record instead (Edit would do so by itself).
        if (ds.IsEmpty()) {
            if (!DetailMayRefresh(Pane)) return;
            Pane.BeginInsert();
        }
        // Edit is called only from browse, since a record already in edit or insert takes the new
        // value as it is.
        ds.Edit();
    }
    try {
        // SetText can raise when the text does not convert to the field's type.
        if (edit.outcome == LineEdit::StoredNull)
            field->Clear();
        else
            field->SetText(edit.text);
    } catch (const std::exception& e) {
        // The record stays in edit with its other changes; the cell keeps its value.
        message_ = "Not stored in " + field->DisplayLabel() + ": " + OneLine(e.what());
        return;
    }
    // Moving right after each stored cell lets repeated Enter presses walk along the row.
    Pane.ColumnBy(1);
}

void GridSession::InsertRow(GridPane& Pane) {
    TMySQLDatasetBase& ds = Pane.Dataset();
    if (!ds.Active()) return;
    if (!ds.CanModify()) {
        message_ = "This data cannot be changed here (read-only).";
        return;
    }
    // Order: the detail question, then closing the current edit, then Sync so that the pane
    // matches the dataset after a possible post, then the pane is told before the dataset inserts.
    if (!DetailMayRefresh(Pane)) return;
    LeaveRecord(Pane);
    Pane.Sync();
    Pane.BeginInsert();
    ds.Insert();
    message_ = "New row: Enter edits a cell, p posts it, Esc drops it.";
}

void GridSession::DeleteRow(GridPane& Pane) {
    TMySQLDatasetBase& ds = Pane.Dataset();
    if (!ds.Active()) return;
    if (!DetailMayRefresh(Pane)) return;
    // In insert state, the delete key drops the new row without a question.
    if (ds.State() == dsInsert) {
        ds.Cancel();
        Pane.Invalidate();
        message_ = "New row dropped.";
        return;
    }
    // An open edit is posted or dropped first, so the row the question names is the stored one.
    LeaveRecord(Pane);
    if (ds.IsEmpty()) {
        message_ = "No row to delete.";
        return;
    }
    if (!ds.CanModify()) {
        message_ = "This data cannot be changed here (read-only).";
        return;
    }
    const auto answer = Ask("Delete this row? (y/n)");
    // Both 'n' and Esc (nullopt) keep the row.
    if (answer != 'y') return;
    ds.Delete();
    Pane.Invalidate();
    message_ = ds.CachedUpdates() ? "Row deleted; the delete waits in the cache." : "Row deleted.";
}

void GridSession::PostRow(GridPane& Pane) {
    TMySQLDatasetBase& ds = Pane.Dataset();
    if (!ds.Active() || !Editing(ds)) {
        message_ = "Nothing to post.";
        return;
    }
    if (!DetailMayRefresh(Pane)) return;
    ds.Post();
    Pane.Invalidate();
    message_ = ds.CachedUpdates() ? "Posted; the change waits in the cache." : "Posted.";
}

void GridSession::CancelRow(GridPane& Pane) {
    TMySQLDatasetBase& ds = Pane.Dataset();
    // Nothing is said when there is nothing to cancel.
    if (!ds.Active() || !Editing(ds)) return;
    if (!DetailMayRefresh(Pane)) return;
    ds.Cancel();
    Pane.Invalidate();
    message_ = "Changes dropped.";
}

// ---------------------------------------------------------------- cache

void GridSession::ToggleCache(GridPane& Pane) {
    TMySQLDatasetBase& ds = Pane.Dataset();
    if (!ds.Active()) return;
    if (!DetailMayRefresh(Pane)) return;
    LeaveRecord(Pane);
    if (!ds.CachedUpdates()) {
        // The row number is read before reopening and the pane moves forward by it afterwards, so
        // the cursor returns to the same position. With the rows read again, that position may
        // hold another record.
        if (ds.ResultType() != rtLocal) {
            // Rows that are fetched again after each change would show the server's rows
            // without the waiting changes: in cached mode the rows are read once, whole.
            const int row = Pane.Row();
            ds.SetResultType(rtLocal);
            ds.Open();
            Pane.Forget();
            Pane.Sync();
            if (row > 0) Pane.MoveBy(row);
        }
        // The switch to local results happens before cached mode is set, so the rows are whole
        // before changes start to wait.
        ds.SetCachedUpdates(true);
        message_ = "Cached mode: changes wait until a applies them.";
        return;
    }
    const int waiting = Waiting(ds);
    std::string done = "Cached mode off.";
    if (waiting > 0) {
        const auto answer =
            Ask("Leave cached mode: apply the " + std::to_string(waiting) +
                                " waiting changes (y) or drop them (n)? Esc stays in cached mode");
        // Esc keeps cached mode on with every change still waiting.
        if (!answer) return;
        // Emptying the list means switching off below sends nothing.
        if (*answer == 'n') ds.SQLCached().Clear();
        done = *answer == 'n' ? "Cached mode off; the waiting changes were dropped."
                              : "Cached mode off; the waiting changes were applied.";
    }
    // Switching off applies what waits and reads the rows again; the records the
    // framework holds are read again after it.
    ds.UpdateCursorPos();
    ds.SetCachedUpdates(false);
    ds.Resync({});
    Pane.Invalidate();
    message_ = done;
}

void GridSession::ApplyCache(GridPane& Pane) {
    TMySQLDatasetBase& ds = Pane.Dataset();
    if (!ds.Active()) return;
    // Closing the edit first puts a just-posted record into the count that is shown and asked
    // about.
    LeaveRecord(Pane);
    const int waiting = Waiting(ds);
    if (waiting == 0) {
        message_ = "No changes wait.";
        return;
    }
    // The detail is asked about only when there is something to apply.
    if (!DetailMayRefresh(Pane)) return;
    ds.ApplyUpdates();
    // The server's rows now, with the keys it gave the new ones.
    ds.Refresh();
    Pane.Invalidate();
    message_ = "Applied " + std::to_string(waiting) + " waiting changes.";
}

// ---------------------------------------------------------------- filter, locate, reread

void GridSession::EditFilter(GridPane& Pane) {
    TMySQLDatasetBase& ds = Pane.Dataset();
    if (!ds.Active()) return;
    if (!DetailMayRefresh(Pane)) return;
    LeaveRecord(Pane);
    // Setting a filter reads the rows again, so the pane's own waiting changes are asked about
    // too.
    if (!OwnCacheMayGo(Pane, "Filtering")) return;
    const std::string before = ds.Filter();
    const bool wasOn = ds.Filtered();
    const LineEdit edit = EditLine(screen_, "Filter (SQL condition, empty for none): ", before, false,
                                   CharsetFor(server_, ds), [this] { Draw(); });
    if (edit.outcome == LineEdit::Left) return;
    // Spaces and tabs are trimmed from both ends; a blank line turns the filter off.
    const std::string condition = PrePostStrClean(edit.text, " \t");
    try {
        if (condition.empty()) {
            // The filter is switched off before its text is cleared, and a new text is set before
            // the filter is switched on, so the dataset never filters with a half-set condition.
            ds.SetFilteredValue(false);
            ds.SetFilter("");
        } else {
            ds.SetFilter(condition);
            ds.SetFilteredValue(true);
        }
        // Moving to the first record makes the new condition take effect here, inside the try,
        // where a refusal is caught.
        ds.First();
    } catch (const std::exception& e) {
        // A lost connection goes on to Handle's Fail, which sets the lost state. Any other error
        // restores the previous text and on/off state, and a failure during that restore is
        // swallowed.
        if (IsConnectionLost(e)) throw;
        // The server refused the condition: back to the rows of the filter that worked.
        try {
            ds.SetFilteredValue(false);
            ds.SetFilter(before);
            if (wasOn) ds.SetFilteredValue(true);
        } catch (...) {
        }
        Pane.Invalidate();
        message_ = "Filter not used: " + OneLine(e.what());
        return;
    }
    Pane.Invalidate();
    message_ = condition.empty() ? "Filter off." : "Filter on.";
}

void GridSession::LocateValue(GridPane& Pane) {
    TMySQLDatasetBase& ds = Pane.Dataset();
    TField* field = Pane.CurrentField();
    if (!ds.Active() || field == nullptr) return;
    if (!DetailMayRefresh(Pane)) return;
    LeaveRecord(Pane);
    const LineEdit edit = EditLine(screen_, "Locate in " + field->FieldName() + " (or column=value): ", "", false,
                                   CharsetFor(server_, ds), [this] { Draw(); });
    if (edit.outcome == LineEdit::Left || edit.text.empty()) return;
    std::string name = field->FieldName();
    std::string value = edit.text;
    // "column=value" is split only when the part before '=' names a column of this pane. Otherwise
    // the whole text, '=' included, is searched in the current column: "a=b" with no column a
    // looks for "a=b". The value part is not trimmed.
    if (const auto equals = edit.text.find('='); equals != std::string::npos) {
        const std::string named = PrePostStrClean(edit.text.substr(0, equals), " \t");
        if (Pane.FindColumn(named) >= 0) {
            name = named;
            value = edit.text.substr(equals + 1);
        }
    }
    const TBookmark mark = ds.GetBookmark();
    // A case-insensitive partial-key match finds values that begin with the text, as the failure
    // message says.
    if (ds.Locate(name, Variant(value), TLocateOptions{loCaseInsensitive, loPartialKey})) {
        Pane.SelectColumn(Pane.FindColumn(name));
        message_ = "Found.";
    } else {
        // A search that fails ends on the first record; the user stays where he was.
        if (!ds.IsEmpty()) ds.GotoBookmark(mark);
        message_ = "No row where " + name + " begins with \"" + value + "\".";
    }
}

void GridSession::Reread(GridPane& Pane) {
    TMySQLDatasetBase& ds = Pane.Dataset();
    if (!ds.Active()) return;
    if (!DetailMayRefresh(Pane)) return;
    LeaveRecord(Pane);
    // Reading the rows again can send this pane's waiting changes, so the user is asked first.
    if (!OwnCacheMayGo(Pane, "Reading the rows again")) return;
    ds.Refresh();
    Pane.Invalidate();
}

// ---------------------------------------------------------------- questions

std::optional<char> GridSession::Ask(const std::string& Question) {
    // Only 'y' and 'n' are accepted; the grid is repainted behind the question after a resize.
    return AskKey(screen_, Question, "yn", [this] { Draw(); });
}

bool GridSession::DetailMayRefresh(GridPane& Pane) {
    GridPane* detail = DetailOf(Pane);
    // No detail, a closed detail, or a detail with nothing waiting lets the action go on without a
    // question; for the detail pane itself DetailOf is null.
    if (detail == nullptr || !detail->Dataset().Active()) return true;
    TMySQLDatasetBase& ds = detail->Dataset();
    const int waiting = Waiting(ds);
    if (waiting == 0) return true;
    const auto answer = Ask("Moving or changing " + Pane.ShortName() + " sends the " + std::to_string(waiting) +
                                   " waiting changes of " + detail->ShortName() + ". Go on? (y/n)");
    // Esc counts as no.
    return answer == 'y';
}

bool GridSession::OwnCacheMayGo(GridPane& Pane, const std::string& What) {
    const int waiting = Waiting(Pane.Dataset());
    if (waiting == 0) return true;
    const auto answer = Ask(What + " sends the " + std::to_string(waiting) + " waiting changes first. Go on? (y/n)");
    return answer == 'y';
}

bool GridSession::ConfirmLeave() {
    // With the connection lost, nothing can be sent. The waiting and open changes of every pane
    // are counted into one question, and on leaving every cache list is emptied, so closing does
    // not try to send them.
    if (lost_) {
        int waiting = 0;
        bool editing = false;
        for (GridPane* pane : panes_) {
            waiting += Waiting(pane->Dataset());
            editing = editing || (pane->Dataset().Active() && Editing(pane->Dataset()));
        }
        if (waiting > 0 || editing) {
            const auto answer = Ask("The connection is lost: leave without the unsent changes (" +
                                           std::to_string(waiting) + " waiting" + (editing ? ", one row in edit" : "") +
                                           ")? (y/n)");
            if (answer != 'y') return false;
        }
        for (GridPane* pane : panes_) pane->Dataset().SQLCached().Clear();
        return true;
    }
    // The detail first: posting the master makes the detail read its rows again, which
    // would send the detail's waiting changes before the user was asked about them.
    for (auto it = panes_.rbegin(); it != panes_.rend(); ++it) {
        GridPane& pane = **it;
        TMySQLDatasetBase& ds = pane.Dataset();
        try {
            if (ds.Active() && Editing(ds)) {
                const auto answer = Ask(pane.ShortName() + ": post the row in edit (y) or drop it (n)? Esc stays");
                if (!answer) return false;
                if (*answer == 'y')
                    ds.Post();
                else
                    ds.Cancel();
                pane.Invalidate();
            }
            if (const int waiting = Waiting(ds); waiting > 0) {
                const auto answer = Ask(pane.ShortName() + ": apply the " + std::to_string(waiting) +
                                               " waiting changes (y) or drop them (n)? Esc stays");
                if (!answer) return false;
                if (*answer == 'y')
                    ds.ApplyUpdates();
                else
                    ds.SQLCached().Clear();
            }
        } catch (const std::exception& e) {
            // A failed post or apply keeps the grid open and shows the error, or the lost state.
            Fail(e);
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------- failures

void GridSession::Fail(const std::exception& Error) {
    // A lost connection switches the loop to HandleLost until a reconnect succeeds; any other
    // error is only shown.
    if (IsConnectionLost(Error)) {
        lost_ = true;
        message_ = "Connection lost: " + OneLine(Error.what()) + "  -  r reconnects, q leaves";
    } else {
        message_ = OneLine(Error.what());
    }
}

void GridSession::Reconnect() {
    message_ = "Reconnecting...";
    // Drawn and refreshed before connecting blocks, so the user sees the notice.
    Draw();
    screen_.Refresh();
    // Closing would try to send what waits; it is kept aside and given back afterwards.
    std::vector<TStringList> waiting(panes_.size());
    std::vector<int> rows(panes_.size(), -1);
    // The detail closes first. Each pane's waiting statements are moved aside and its row is
    // noted; any open edit is cancelled and the pane forgets its rows. Errors from the dead
    // connection are ignored.
    for (size_t i = panes_.size(); i-- > 0;) {
        TMySQLDatasetBase& ds = panes_[i]->Dataset();
        waiting[i].Assign(ds.SQLCached());
        ds.SQLCached().Clear();
        rows[i] = panes_[i]->Row();
        try {
            if (ds.Active() && Editing(ds)) ds.Cancel();
        } catch (...) {
        }
        try {
            ds.Close();
        } catch (...) {
            // The connection is gone: what closing could not say to it does not matter.
        }
        panes_[i]->Forget();
    }
    // giveBack runs on failure as well as on success, so a failed attempt keeps the changes for
    // another r.
    auto giveBack = [&] {
        for (size_t i = 0; i < panes_.size(); ++i) panes_[i]->Dataset().SQLCached().Assign(waiting[i]);
    };
    try {
        try {
            server_.Disconnect();
        } catch (...) {
        }
        server_.Connect();
        if (!database_.empty()) server_.SelectDatabase(database_);
        for (GridPane* pane : panes_) {
            TMySQLDatasetBase& ds = pane->Dataset();
            // Datasets with no server are attached to this one before they open.
            if (ds.Server() == nullptr) ds.SetServer(&server_);
            ds.Open();
        }
    } catch (const std::exception& e) {
        giveBack();
        message_ = "Reconnecting failed: " + OneLine(e.what()) + "  -  r tries again, q leaves";
        return;
    }
    giveBack();
    // lost_ is cleared before SyncPanes, which skips everything while it is set.
    lost_ = false;
    try {
        SyncPanes();
        // Only the master's row position is restored.
        if (rows[0] > 0) panes_[0]->MoveBy(rows[0]);
    } catch (const std::exception& e) {
        Fail(e);
        return;
    }
    int kept = 0;
    for (GridPane* pane : panes_) kept += Waiting(pane->Dataset());
    message_ = kept > 0 ? "Reconnected; " + std::to_string(kept) + " waiting changes kept (a applies them)."
                        : "Reconnected.";
}

// Called once after the loop ends. Closing failures are ignored, and each pane forgets its rows
// whatever happened.
void GridSession::CloseAll() {
    // The detail first, so that it does not read its rows again when its master closes.
    for (auto it = panes_.rbegin(); it != panes_.rend(); ++it) {
        try {
            (*it)->Dataset().Close();
        } catch (...) {
            // Leaving: what waited was applied or dropped on the user's word already.
        }
        (*it)->Forget();
    }
}

}  // namespace velmysql::shell
