/*
 * Holds query results in one of two ways. A stored result keeps every row in a TMYSQL_DATA arena
 * as a doubly linked list that the cursor walks both ways. A used result reads one row at a time
 * from the session's connection and cannot move back. setCursor unpacks a stored node into row_
 * and marks the lengths stale until FetchLengths runs. A used result that ends or is destroyed
 * hands the connection back to the session, draining rows left unread. Field lookups go by index
 * or by name and give null, 0 or -1 when out of range.
 */
#include "velmysql/wire/mysql_result.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "velmysql/wire/mysql_client.h"
#include "velmysql/wire/protocol.h"

namespace velmysql {

// Copies text into a zero-terminated buffer kept alive by texts_, so the pointer lives as long as
// this object. An empty view still yields a one-byte buffer holding only the terminator.
char* TMysqlFieldDefs::own(std::string_view text) {
    std::unique_ptr<char[]> p(new char[text.size() + 1]);
    if (!text.empty()) std::memcpy(p.get(), text.data(), text.size());
    p[text.size()] = 0;
    texts_.push_back(std::move(p));
    return texts_.back().get();
}

TMYSQL_DATA::~TMYSQL_DATA() {
    for (char* b : blocks_) std::free(b);
}

// Bump allocator that hands out memory from large blocks and frees it only all at once, in the
// destructor.
void* TMYSQL_DATA::allocate(std::size_t size) {
    // Sizes round up to a multiple of 8, so a 13-byte request takes 16.
    size = (size + 7) & ~std::size_t(7);
    if (size > left_) {
        // A request larger than what is left opens a new block of at least nextBlock_ bytes. The
        // rest of the old block is abandoned.
        std::size_t blockSize = size > nextBlock_ ? size : nextBlock_;
        char* b = static_cast<char*>(std::malloc(blockSize));
        if (b == nullptr) return nullptr;
        blocks_.push_back(b);
        cur_ = b;
        left_ = blockSize;
        // The block size doubles after each new block while it is below 1 MiB.
        if (nextBlock_ < (std::size_t(1) << 20)) nextBlock_ *= 2;
    }
    void* p = cur_;
    cur_ += size;
    left_ -= size;
    return p;
}

// Lays out one row as the node, then one uint32 length per field, then each non-null value
// followed by a zero byte. A null field stores kNullLength and takes no data bytes. Returns null
// when allocation fails, leaving the list unchanged.
TMysqlRowNode* TMYSQL_DATA::append(const unsigned char* const* data, const std::size_t* length) {
    // For example, two fields holding ab and null need sizeof(TMysqlRowNode) + 8 + 3 bytes before
    // rounding.
    std::size_t bytes = sizeof(TMysqlRowNode) + fields_ * sizeof(std::uint32_t);
    for (unsigned i = 0; i < fields_; ++i)
        if (data[i] != nullptr) bytes += length[i] + 1;
    auto node = static_cast<TMysqlRowNode*>(allocate(bytes));
    if (node == nullptr) return nullptr;
    node->prev = last_;
    node->next = nullptr;
    std::uint32_t* lens = node->lengths();
    char* out = reinterpret_cast<char*>(lens + fields_);
    for (unsigned i = 0; i < fields_; ++i) {
        if (data[i] == nullptr) {
            lens[i] = TMysqlRowNode::kNullLength;
            continue;
        }
        lens[i] = static_cast<std::uint32_t>(length[i]);
        if (length[i] != 0) std::memcpy(out, data[i], length[i]);
        out[length[i]] = 0;
        out += length[i] + 1;
    }
    if (last_ != nullptr)
        last_->next = node;
    else
        first_ = node;
    last_ = node;
    ++rows_;
    return node;
}

// Walks the same layout as append, pointing values at each field in turn. Null fields give a null
// pointer and length 0. lengths may be null when only the values are wanted.
void TMYSQL_DATA::values(TMysqlRowNode* node, char** values, unsigned long* lengths) const {
    std::uint32_t* lens = node->lengths();
    char* p = reinterpret_cast<char*>(lens + fields_);
    for (unsigned i = 0; i < fields_; ++i) {
        if (lens[i] == TMysqlRowNode::kNullLength) {
            values[i] = nullptr;
            if (lengths) lengths[i] = 0;
            continue;
        }
        values[i] = p;
        if (lengths) lengths[i] = lens[i];
        p += lens[i] + 1;
    }
}

TMysqlResult::TMysqlResult(TMysqlClient* session, TResultType kind) : session_(session), kind_(kind) {}

// Only a used result that still owns the session's reading drains it. A read error clears
// SERVER_MORE_RESULTS_EXISTS from the session's status. net_pack then shrinks an enlarged buffer.
TMysqlResult::~TMysqlResult() {
    if (kind_ == rtUsed && session_ != nullptr) {
        if (session_->currentResult_ == this) session_->currentResult_ = nullptr;
        if (session_->status_ == MYSQL_STATUS_USE_RESULT) {
            // Unread rows are drained so the connection is ready for the next command.
            TMysqlNet& net = session_->net_;
            for (;;) {
                std::int32_t len = net.net_safe_read();
                if (len < 0) {
                    session_->serverStatus_ &= ~SERVER_MORE_RESULTS_EXISTS;
                    break;
                }
                if (IsEndOfData(net.payload(len))) {
                    session_->noteEndOfData(net.payload(len));
                    break;
                }
            }
            session_->status_ = MYSQL_STATUS_READY;
            net.net_pack();
        }
    }
}

const TMysql_FieldDef* TMysqlResult::FieldDef(int index) const {
    if (index < 0 || static_cast<unsigned>(index) >= fieldCount_ || !fields_) return nullptr;
    return &(*fields_)[static_cast<std::size_t>(index)];
}

const char* TMysqlResult::FieldValue(int index) const {
    if (index < 0 || static_cast<unsigned>(index) >= fieldCount_ || currentRow_ == nullptr) return nullptr;
    return currentRow_[index];
}

unsigned long TMysqlResult::FieldLenght(int index) const {
    if (index < 0 || static_cast<unsigned>(index) >= fieldCount_ || !lengthsValid_) return 0;
    return lengths_[static_cast<std::size_t>(index)];
}

// For a stored result the lengths are recomputed from the current node, or zeroed when no row is
// current. A used result has its lengths filled by read_one_row, so only the flag is set.
void TMysqlResult::FetchLengths() {
    lengthsValid_ = true;
    if (kind_ != rtStored) return;
    if (cursor_ != nullptr && currentRow_ != nullptr)
        data_->values(cursor_, row_.data(), lengths_.data());
    else
        std::fill(lengths_.begin(), lengths_.end(), 0);
}

void TMysqlResult::SetHasLengths(bool value) {
    if (value && !lengthsValid_) FetchLengths();
}

// Lengths are left unfilled here; FieldLenght reports 0 until SetHasLengths(true) or FetchLengths
// recomputes them.
void TMysqlResult::setCursor(TMysqlRowNode* node) {
    cursor_ = node;
    data_->values(node, row_.data(), nullptr);
    currentRow_ = row_.data();
    lengthsValid_ = false;
}

// Tells the session, then detaches from it. Later Next and Last calls take the detached path, and
// the destructor drains nothing.
void TMysqlResult::endUsed() {
    eof_ = true;
    if (session_ != nullptr) session_->endUsedResult(this);
    session_ = nullptr;
}

// A used result cannot rewind; First only reports whether any row has been read.
void TMysqlResult::First() {
    bof_ = true;
    if (kind_ == rtUsed) {
        eof_ = rowCount_ == 0;
        return;
    }
    if (data_ && data_->first() != nullptr) {
        setCursor(data_->first());
        eof_ = false;
        recNo_ = 0;
    } else {
        eof_ = true;
        recNo_ = -1;
    }
}

// For a used result, each call reads one row into row_ and lengths_ through the session, and a
// nonzero return ends the result. recNo_ is the zero-based index of the row read, so the third
// read gives 2. A stored result follows next links and, at the last node, sets eof_ without
// moving.
void TMysqlResult::Next() {
    if (kind_ == rtUsed) {
        bof_ = rowCount_ == 0;
        eof_ = false;
        lengthsValid_ = true;
        if (session_ == nullptr) {
            // Once detached, a lastRead_ of 0 turns into -1 so it no longer reads as a freshly
            // fetched row.
            if (lastRead_ == 0) lastRead_ = -1;
            eof_ = true;
            return;
        }
        lastRead_ = session_->read_one_row(fieldCount_, row_, lengths_.data(), rowStore_);
        if (lastRead_ == 0) {
            recNo_ = static_cast<std::int32_t>(rowCount_);
            ++rowCount_;
        } else {
            endUsed();
        }
        return;
    }
    if (cursor_ != nullptr && cursor_->next != nullptr) {
        setCursor(cursor_->next);
        eof_ = false;
        ++recNo_;
    } else {
        eof_ = true;
    }
    bof_ = rowCount_ == 0;
}

// A used result cannot go back and only sets bof_.
void TMysqlResult::Prior() {
    if (kind_ == rtUsed) {
        bof_ = true;
        eof_ = rowCount_ == 0;
        return;
    }
    if (cursor_ != nullptr && cursor_->prev != nullptr) {
        setCursor(cursor_->prev);
        --recNo_;
        bof_ = false;
    } else {
        bof_ = true;
    }
    eof_ = rowCount_ == 0;
}

// For a used result, reads and discards every remaining row until read_one_row fails, counting
// them, then detaches. recNo_ ends at the index of the last row.
void TMysqlResult::Last() {
    if (kind_ == rtUsed) {
        eof_ = true;
        bof_ = rowCount_ == 0;
        if (session_ == nullptr) {
            if (lastRead_ == 0) lastRead_ = -1;
            return;
        }
        for (;;) {
            lastRead_ = session_->read_one_row(fieldCount_, row_, lengths_.data(), rowStore_);
            if (lastRead_ != 0) break;
            ++rowCount_;
        }
        recNo_ = static_cast<std::int32_t>(rowCount_) - 1;
        endUsed();
        return;
    }
    // A stored result jumps to the tail node unless it is already at the end or no row is current.
    if (cursor_ != nullptr && !eof_) setCursor(data_->last());
    eof_ = true;
    bof_ = rowCount_ == 0;
    recNo_ = static_cast<std::int32_t>(rowCount_) - 1;
}

// Walks n links from the first node, so the cost grows with n. Out-of-range numbers and used
// results leave the position unchanged.
void TMysqlResult::SetRecNo(std::int32_t n) {
    if (kind_ != rtStored || n < 0 || static_cast<std::uint64_t>(n) >= rowCount_) return;
    bof_ = eof_ = false;
    TMysqlRowNode* node = data_->first();
    for (std::int32_t i = 0; i < n; ++i) node = node->next;
    setCursor(node);
    recNo_ = n;
}

namespace {
// Compares a length-counted name with a zero-terminated one. When case is ignored, only ASCII a-z
// are folded to upper case; other bytes must match exactly.
bool sameName(std::string_view a, const char* b, bool caseSensitive) {
    std::size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (!caseSensitive) {
            if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
            if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
        }
        if (x != y) return false;
    }
    return true;
}
}  // namespace

// Returns the first matching field or -1. The ByName accessors pass that -1 on, and their range
// checks turn it into null.
int TMysqlResult::FieldIndexByName(std::string_view name, bool caseSensitive) const {
    if (name.empty() || !fields_) return -1;
    for (unsigned i = 0; i < fieldCount_; ++i) {
        const char* n = (*fields_)[i].name;
        if (n != nullptr && sameName(name, n, caseSensitive)) return static_cast<int>(i);
    }
    return -1;
}

const TMysql_FieldDef* TMysqlResult::FieldDefByName(std::string_view name, bool caseSensitive) const {
    return FieldDef(FieldIndexByName(name, caseSensitive));
}

const char* TMysqlResult::FieldValueByName(std::string_view name, bool caseSensitive) const {
    return FieldValue(FieldIndexByName(name, caseSensitive));
}

}  // namespace velmysql
