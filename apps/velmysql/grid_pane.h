#pragma once
// One grid on the screen: a dataset's records in rows and its visible fields in columns.
//
// The pane reads the rows it shows through the dataset's navigation and keeps their texts
// (the window): the framework offers a data link only the current record, and the texts
// are all a screen needs. The window is read again when the dataset tells of a change
// (post, delete, refresh, a master that moved) or when the current record leaves it. The
// current record itself is always drawn from its fields, so an edit in progress shows as
// it is typed. Reading happens with the dataset's controls disabled, so the data sources
// hear one change afterwards (a detail refreshes once per move of its master, not once
// per row read).

#include <algorithm>
#include <string>
#include <vector>

#include "velmysql/dataset/mysql_dataset.h"
#include "velmysql/db/data_source.h"

namespace velmysql::shell {

class GridScreen;

// Tells the pane what happened to its dataset.
class GridLink : public TDataLink {
public:
    bool RowsStale = true;     // the rows may differ from the window
    bool ColumnsStale = true;  // opened, closed or the fields changed
    int Quiet = 0;             // the pane is moving the dataset itself

protected:
    void ActiveChanged() override { MarkColumns(); }
    void LayoutChanged() override { MarkColumns(); }
    void DataSetChanged() override { MarkRows(); }
    // A move alone changes no row; the pane follows the current record when it draws.
    void DataSetScrolled(int) override {}

private:
    void MarkRows() {
        if (Quiet == 0) RowsStale = true;
    }
    void MarkColumns() {
        ColumnsStale = true;
        RowsStale = true;
    }
};

struct GridCell {
    std::string text;
    bool null = false;
    bool error = false;  // the field could not give its text; text says why
};

class GridPane {
public:
    // Name: the source as the user gave it; Title: what the pane's title line says.
    GridPane(TMySQLDatasetBase& Dataset, std::string Name, std::string Title);
    ~GridPane();
    GridPane(const GridPane&) = delete;
    GridPane& operator=(const GridPane&) = delete;

    TMySQLDatasetBase& Dataset() const { return dataset_; }
    // The data source on the dataset (a detail's MasterSource when this is its master).
    TDataSource& Source() { return source_; }
    const std::string& Title() const { return title_; }
    // The name, short enough for a question on the bottom line.
    std::string ShortName() const;

    // The pane's lines on the screen: title, column header and Height - 2 rows.
    void SetHeight(int Height) { rows_ = std::max(1, Height - 2); }
    int Height() const { return rows_ + 2; }

    // ---- navigation, in browse state (the caller posts or cancels an edit first)
    void MoveBy(int Distance);
    void PageBy(int Pages) { MoveBy(Pages * std::max(1, rows_ - 1)); }
    void First();
    void Last();
    void ColumnBy(int Distance);
    void ColumnHome() { column_ = 0; }
    void ColumnEnd() { column_ = std::max(0, static_cast<int>(columns_.size()) - 1); }
    void SelectColumn(int Index) { column_ = Index; }

    // Takes the columns after an open and reads the window when it is stale or does not
    // hold the current record. Nothing is read while the record is edited or inserted.
    void Sync();
    // The rows shown may differ from the window (after the pane's own changes).
    void Invalidate() { link_.RowsStale = true; }
    // The window, columns and position are forgotten (the dataset is gone or closed).
    void Forget();

    // The current record's row number (0 for the first), -1 when there is none.
    int Row() const { return row_; }
    // The field of the current column; null without columns.
    TField* CurrentField() const;
    int ColumnCount() const { return static_cast<int>(columns_.size()); }
    int FindColumn(const std::string& FieldName) const;
    // A record is being inserted before the current row.
    void BeginInsert() { insertRow_ = std::max(0, row_); }
    // "row 3 of 500+", "new row", "no rows"; "+" while rows remain to be fetched.
    std::string Position() const;

    // Draws the pane from line Y on (as many lines as SetHeight gave it); Note follows the
    // title.
    void Draw(GridScreen& Screen, int Y, bool Focused, const std::string& Note);

private:
    // Runs Action with the controls disabled: the data sources hear one change afterwards.
    template <class F>
    void Quietly(F&& Action);
    void TakeColumns();
    void ReadWindow(int Current);
    std::vector<GridCell> ReadCells() const;
    void KeepColumnVisible(int Width);

    TMySQLDatasetBase& dataset_;
    TDataSource source_;
    GridLink link_;
    std::string name_;
    std::string title_;

    std::vector<TField*> columns_;
    std::vector<int> widths_;
    std::vector<bool> alignRight_;
    int column_ = 0;      // current column
    int leftColumn_ = 0;  // first column shown
    int rows_ = 1;        // rows shown, from the last layout

    int top_ = 0;  // row number of the first row shown
    std::vector<std::vector<GridCell>> window_;  // rows top_.. as read
    int windowRows_ = 0;                          // rows_ when the window was read
    int row_ = -1;
    int insertRow_ = 0;
};

}  // namespace velmysql::shell
