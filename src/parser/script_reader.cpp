#include "velmysql/parser/script_reader.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "velmysql/rtl/strings.h"

namespace velmysql {

namespace {

// A statement as long as this is read again only after the text kept has doubled since
// the last reading that completed nothing: a statement of many lines, each holding the
// delimiter's first character in a string, is then read a bounded number of times
// instead of once per line. Anything shorter is read at every line that may end it, so
// a statement typed at a terminal runs at its delimiter.
constexpr std::size_t kLongStatement = 64 * 1024;

// Whether the line's first word is DELIMITER, in any letter case.
bool StartsWithDelimiterKeyword(std::string_view line) {
    std::size_t p = 0;
    while (p < line.size() && (line[p] == ' ' || line[p] == '\t')) ++p;
    constexpr std::string_view kKeyword = "delimiter";
    return line.size() - p >= kKeyword.size() && SameText(line.substr(p, kKeyword.size()), kKeyword);
}

int CountLineFeeds(std::string_view s) { return static_cast<int>(std::count(s.begin(), s.end(), '\n')); }

}  // namespace

TScriptReader::TScriptReader(const TScriptSettings& settings, TStatementHandler onStatement)
    : settings_(settings), onStatement_(std::move(onStatement)), delimiterAtEnd_(settings.Delimiter) {}

bool TScriptReader::AddLine(std::string_view line) {
    if (text_.empty()) firstLine_ = nextLine_;
    text_.append(line);
    text_ += '\n';
    ++nextLine_;
    const bool hasText = std::any_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) > 32; });
    if (!hasText) return true;
    known_ = false;
    const bool mayEnd = (!delimiterAtEnd_.empty() && line.find(delimiterAtEnd_[0]) != std::string_view::npos) ||
                        (settings_.DelimiterLines && StartsWithDelimiterKeyword(line));
    if (!mayEnd) return true;
    if (text_.size() >= kLongStatement && text_.size() < 2 * unfruitful_) return true;
    return Scan(false);
}

bool TScriptReader::Finish() {
    const bool ok = Scan(true);
    Clear();
    return ok;
}

bool TScriptReader::Empty() {
    if (!known_ && !Scan(false)) return true;
    return !begun_;
}

void TScriptReader::Clear() {
    text_.clear();
    firstLine_ = nextLine_;
    begun_ = false;
    known_ = true;
    unfruitful_ = 0;
    settings_.AtLineStart = true;
    delimiterAtEnd_ = settings_.Delimiter;
}

bool TScriptReader::Scan(bool final) {
    // Where the text handed out ends, and the delimiter in force there: DELIMITER lines
    // after the last complete statement are read again with the text that follows them.
    std::size_t cut = 0;
    std::string cutDelimiter = settings_.Delimiter;
    bool begun = false, stopped = false;
    const bool complete = SplitScript(text_, settings_, [&](const TScriptStatement& s) {
        if (!s.Delimited && !final) {
            begun = true;
            return true;
        }
        TScriptStatement out = s;
        out.Line = firstLine_ + s.Line - 1;
        cut = s.End;
        cutDelimiter = settings_.Delimiter;
        if (!onStatement_(out)) {
            stopped = true;
            return false;
        }
        return true;
    });
    if (complete) {
        delimiterAtEnd_ = settings_.Delimiter;
        begun_ = begun;
        known_ = true;
        if (final) cut = text_.size();
    } else {
        known_ = false;
    }
    if (!final || !complete) settings_.Delimiter = cutDelimiter;
    if (cut == 0) {
        unfruitful_ = text_.size();
        return !stopped;
    }
    unfruitful_ = 0;
    // The rest of the line after the cut is no longer at its line's start.
    settings_.AtLineStart = cut == text_.size() || text_[cut - 1] == '\n';
    firstLine_ += CountLineFeeds(std::string_view(text_).substr(0, cut));
    text_.erase(0, cut);
    return !stopped;
}

}  // namespace velmysql
