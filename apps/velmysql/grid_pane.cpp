#include "grid_pane.h"

#include <curses.h>

#include "grid_screen.h"
#include "terminal_text.h"
#include "velmysql/db/exact_fields.h"
#include "velmysql/db/fields.h"

namespace velmysql::shell {

namespace {

// Wider columns would leave room for little else; the text is cut, the edit line shows it whole.
constexpr int kMaxColumnWidth = 30;
// A number is never cut: DECIMAL(38,2) shows all its digits, its sign and its point.
constexpr int kMaxNumberWidth = 40;
// Room for "NULL".
constexpr int kMinColumnWidth = 4;

bool IsNumber(TFieldType Type) {
    switch (Type) {
        case ftSmallint:
        case ftInteger:
        case ftWord:
        case ftAutoInc:
        case ftLargeint:
        case ftFloat:
        case ftCurrency:
        case ftBCD:
        case ftFMTBcd:
            return true;
        default:
            return false;
    }
}

// The columns a value of the field usually needs.
int NaturalWidth(const TField& Field) {
    switch (Field.DataType()) {
        case ftSmallint:
        case ftWord: return 6;
        case ftInteger:
        case ftAutoInc: return 11;
        case ftLargeint: return 20;
        case ftFloat:
        case ftCurrency: return 14;
        case ftBCD:
        case ftFMTBcd: {
            // Every digit, a sign and the point: a decimal is shown whole.
            const auto* bcd = dynamic_cast<const TBCDField*>(&Field);
            return bcd != nullptr ? std::max(bcd->Precision() + 2, 14) : 14;
        }
        case ftBoolean: return 5;
        case ftDate: return 10;
        // "-838:59:59".
        case ftTime: return 10;
        case ftDateTime:
        case ftTimeStamp: return 19;
        default: break;
    }
    if (Field.IsBlob()) return kMaxColumnWidth;
    return Field.Size() > 0 ? Field.Size() : 10;
}

GridCell CellOf(const TField& Field) {
    // A value the field cannot convert (a date the server let through, say) shows why
    // instead of ending the grid.
    try {
        if (Field.IsNull()) return {"NULL", true, false};
        return {Field.IsBlob() ? Field.AsString() : Field.DisplayText(), false, false};
    } catch (const std::exception& e) {
        return {std::string("#") + e.what(), false, true};
    }
}

}  // namespace

GridPane::GridPane(TMySQLDatasetBase& Dataset, std::string Name, std::string Title)
    : dataset_(Dataset), source_(nullptr), name_(std::move(Name)), title_(std::move(Title)) {
    source_.SetDataSet(&dataset_);
    link_.SetDataSource(&source_);
}

GridPane::~GridPane() {
    link_.SetDataSource(nullptr);
    source_.SetDataSet(nullptr);
}

template <class F>
void GridPane::Quietly(F&& Action) {
    ++link_.Quiet;
    dataset_.DisableControls();
    try {
        Action();
    } catch (...) {
        // The action's error is the one to report.
        try {
            dataset_.EnableControls();
        } catch (...) {
        }
        --link_.Quiet;
        throw;
    }
    try {
        dataset_.EnableControls();
    } catch (...) {
        --link_.Quiet;
        throw;
    }
    --link_.Quiet;
}

std::string GridPane::ShortName() const { return termtext::Shorten(name_, 24); }

// ---------------------------------------------------------------- navigation

void GridPane::MoveBy(int Distance) {
    if (!dataset_.Active() || Distance == 0) return;
    Quietly([&] {
        dataset_.MoveBy(Distance);
        Sync();
    });
}

void GridPane::First() {
    if (!dataset_.Active()) return;
    Quietly([&] {
        dataset_.First();
        Sync();
    });
}

void GridPane::Last() {
    if (!dataset_.Active()) return;
    Quietly([&] {
        dataset_.Last();
        Sync();
    });
}

void GridPane::ColumnBy(int Distance) {
    column_ = std::clamp(column_ + Distance, 0, std::max(0, ColumnCount() - 1));
}

TField* GridPane::CurrentField() const {
    if (columns_.empty() || link_.ColumnsStale) return nullptr;
    return columns_[static_cast<size_t>(std::clamp(column_, 0, ColumnCount() - 1))];
}

int GridPane::FindColumn(const std::string& FieldName) const {
    for (int i = 0; i < ColumnCount(); ++i)
        if (SameText(columns_[static_cast<size_t>(i)]->FieldName(), FieldName)) return i;
    return -1;
}

// ---------------------------------------------------------------- the window

void GridPane::Forget() {
    columns_.clear();
    widths_.clear();
    alignRight_.clear();
    window_.clear();
    windowRows_ = 0;
    row_ = -1;
    top_ = 0;
    link_.ColumnsStale = true;
    link_.RowsStale = true;
}

void GridPane::TakeColumns() {
    Forget();
    for (TField* field : dataset_.Fields()) {
        // The server keeps the columns' defaults, which the dataset learns only once its
        // last row was fetched: a NOT NULL column left unset in a new row takes the
        // server's default, and the server, not the grid, refuses what it cannot take.
        field->SetRequired(false);
        if (!field->Visible()) continue;
        columns_.push_back(field);
        const int label = termtext::DisplayWidth(field->DisplayLabel());
        const bool number = IsNumber(field->DataType());
        widths_.push_back(
            std::clamp(std::max(NaturalWidth(*field), label), kMinColumnWidth, number ? kMaxNumberWidth : kMaxColumnWidth));
        alignRight_.push_back(number);
    }
    column_ = std::clamp(column_, 0, std::max(0, ColumnCount() - 1));
    leftColumn_ = std::min(leftColumn_, column_);
    link_.ColumnsStale = false;
}

std::vector<GridCell> GridPane::ReadCells() const {
    std::vector<GridCell> cells;
    cells.reserve(columns_.size());
    for (TField* field : columns_) cells.push_back(CellOf(*field));
    return cells;
}

void GridPane::Sync() {
    if (!dataset_.Active()) {
        Forget();
        return;
    }
    if (link_.ColumnsStale) TakeColumns();
    if (dataset_.State() != dsBrowse) return;
    const int current = dataset_.IsEmpty() ? -1 : dataset_.RecNo();
    if (current < 0) {
        window_.clear();
        top_ = 0;
        row_ = -1;
        link_.RowsStale = false;
        return;
    }
    // The window holds the current row on screen, and either fills the screen or ended
    // with the rows (a smaller screen after a resize reads nothing again).
    const int size = static_cast<int>(window_.size());
    const bool held = !link_.RowsStale && current >= top_ && current < top_ + std::min(rows_, size) &&
                      (size >= rows_ || size < windowRows_);
    if (!held) {
        if (current < top_)
            top_ = current;
        else if (current >= top_ + rows_)
            top_ = current - rows_ + 1;
        Quietly([&] { ReadWindow(current); });
        link_.RowsStale = false;
    }
    row_ = current;
}

void GridPane::ReadWindow(int Current) {
    const TBookmark mark = dataset_.GetBookmark();
    // Fewer rows before the current one than asked for: the window starts at the first.
    top_ = Current + dataset_.MoveBy(top_ - Current);
    window_.clear();
    windowRows_ = rows_;
    for (int i = 0; i < rows_; ++i) {
        window_.push_back(ReadCells());
        if (i + 1 < rows_ && dataset_.MoveBy(1) != 1) break;
    }
    dataset_.GotoBookmark(mark);
}

std::string GridPane::Position() const {
    if (!dataset_.Active()) return "closed";
    if (dataset_.State() == dsInsert) return "new row";
    if (row_ < 0) return "no rows";
    return "row " + std::to_string(row_ + 1) + " of " + std::to_string(dataset_.RowCount()) +
           (dataset_.AllFetched() ? "" : "+");
}

// ---------------------------------------------------------------- drawing

void GridPane::KeepColumnVisible(int Width) {
    column_ = std::clamp(column_, 0, std::max(0, ColumnCount() - 1));
    leftColumn_ = std::clamp(leftColumn_, 0, column_);
    // The gutter, then each column with its separator.
    auto span = [&](int From, int To) {
        int w = 1;
        for (int c = From; c <= To; ++c) w += widths_[static_cast<size_t>(c)] + 1;
        return w;
    };
    while (leftColumn_ < column_ && span(leftColumn_, column_) > Width) ++leftColumn_;
}

void GridPane::Draw(GridScreen& Screen, int Y, bool Focused, const std::string& Note) {
    const int width = Screen.Columns();
    Screen.PutLine(Y, (Focused ? "> " : "  ") + title_ + Note, Focused ? (A_REVERSE | A_BOLD) : A_REVERSE);
    if (!dataset_.Active() || link_.ColumnsStale) {
        Screen.PutLine(Y + 1, dataset_.Active() ? "" : "  (closed)");
        return;
    }
    if (columns_.empty()) {
        Screen.PutLine(Y + 1, "  (no columns)");
        return;
    }
    KeepColumnVisible(width);
    int x = 1;
    for (int c = leftColumn_; c < ColumnCount() && x < width; ++c) {
        const size_t i = static_cast<size_t>(c);
        Screen.Put(Y + 1, x, termtext::Fit(columns_[i]->DisplayLabel(), widths_[i], alignRight_[i]), A_BOLD);
        x += widths_[i];
        Screen.Put(Y + 1, x++, L"|");
    }
    const TDataSetState state = dataset_.State();
    const bool inserting = state == dsInsert;
    const int current = inserting ? insertRow_ : row_;
    const bool live = inserting || (current >= 0 && !dataset_.IsEmpty());
    for (int line = 0; line < rows_; ++line) {
        const int r = top_ + line;
        std::vector<GridCell> liveCells;
        const std::vector<GridCell>* cells = nullptr;
        wchar_t marker = L' ';
        if (live && r == current) {
            liveCells = ReadCells();
            cells = &liveCells;
            marker = inserting ? L'+' : state == dsEdit ? L'*' : L'>';
        } else {
            // While inserting, the rows from the new one on show one line lower.
            const int index = inserting && r > insertRow_ ? r - 1 - top_ : r - top_;
            if (index >= 0 && index < static_cast<int>(window_.size())) cells = &window_[static_cast<size_t>(index)];
        }
        if (cells == nullptr) continue;
        const int y = Y + 2 + line;
        Screen.Put(y, 0, std::wstring(1, marker), A_BOLD);
        x = 1;
        for (int c = leftColumn_; c < ColumnCount() && c < static_cast<int>(cells->size()) && x < width; ++c) {
            const size_t i = static_cast<size_t>(c);
            const GridCell& cell = (*cells)[i];
            int attributes = cell.null || cell.error ? A_DIM : 0;
            if (r == current && c == column_) attributes |= Focused ? A_REVERSE : A_UNDERLINE;
            Screen.Put(y, x, termtext::Fit(cell.text, widths_[i], alignRight_[i] && !cell.null && !cell.error),
                       attributes);
            x += widths_[i];
            Screen.Put(y, x++, L"|");
        }
    }
}

}  // namespace velmysql::shell
