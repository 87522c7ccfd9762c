#pragma once
// The grid at work: the layout of its panes and status lines, the keys and what each one
// asks of the focused dataset (move, edit, insert, delete, post, cancel, cache, filter,
// locate), the questions before anything is lost, and the way back after the
// connection to the server was lost.

#include <optional>
#include <string>
#include <vector>

#include "grid_keys.h"

namespace velmysql {
class TMySQLServer;
class TMySQLDatasetBase;
}  // namespace velmysql

namespace velmysql::shell {

class GridPane;
class GridScreen;

class GridSession {
public:
    // Panes: the master first, then its detail when there is one. Database is selected
    // again on the server's connection after a reconnect.
    GridSession(TMySQLServer& Server, GridScreen& Screen, std::vector<GridPane*> Panes, std::string Database);

    // Runs until the user leaves; the datasets are closed afterwards.
    void Run();

private:
    // ---- screen
    // Gives each pane its lines; false when the terminal is too small for them.
    bool Layout();
    void SyncPanes();
    void Draw();
    // ---- keys; false ends the grid
    bool Handle(const gridkeys::Key& Key);
    bool HandleLost(const gridkeys::Key& Key);
    // ---- actions on the focused pane
    void Navigate(GridPane& Pane, gridkeys::Move Where);
    void EditCell(GridPane& Pane);
    void InsertRow(GridPane& Pane);
    void DeleteRow(GridPane& Pane);
    void PostRow(GridPane& Pane);
    void CancelRow(GridPane& Pane);
    void ToggleCache(GridPane& Pane);
    void ApplyCache(GridPane& Pane);
    void EditFilter(GridPane& Pane);
    void LocateValue(GridPane& Pane);
    void Reread(GridPane& Pane);
    void SwitchPane();
    void ShowKeys();
    // Posts a changed record, drops an unchanged one; raises when the post fails.
    void LeaveRecord(GridPane& Pane);
    // ---- questions
    // A y/n question on the message line: 'y', 'n', or nothing when the user pressed Esc.
    std::optional<char> Ask(const std::string& Question);
    // Whether an action that moves or changes Pane may go on: a detail that reads its rows
    // again sends its waiting changes, so the user is asked first.
    bool DetailMayRefresh(GridPane& Pane);
    // Whether reading Pane's own rows again may send its waiting changes.
    bool OwnCacheMayGo(GridPane& Pane, const std::string& What);
    // Asks about unposted rows and waiting changes; true when the grid may end.
    bool ConfirmLeave();
    // ---- failures
    void Fail(const std::exception& Error);
    void Reconnect();
    void CloseAll();

    GridPane& Focused() { return *panes_[focus_]; }
    GridPane* DetailOf(const GridPane& Pane);

    TMySQLServer& server_;
    GridScreen& screen_;
    std::vector<GridPane*> panes_;
    size_t focus_ = 0;
    std::string database_;
    std::string message_;  // one line until the next key; the help line otherwise
    bool lost_ = false;    // the connection went away; only reconnecting or leaving
};

}  // namespace velmysql::shell
