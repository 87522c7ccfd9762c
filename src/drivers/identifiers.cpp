#include "velmysql/drivers/identifiers.h"

#include <algorithm>
#include <vector>

#include "drivers/text_helpers.h"

namespace velmysql {

namespace {

bool IsPlainIdentifierChar(unsigned char c) {
    return c == '$' || c == '_' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The parts of a dotted name, split at dots outside backquotes. Empty parts are dropped.
std::vector<std::string_view> DottedParts(std::string_view name) {
    std::vector<std::string_view> parts;
    bool quoted = false;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= name.size(); ++i) {
        if (i == name.size() || (name[i] == '.' && !quoted)) {
            if (i > start) parts.push_back(name.substr(start, i - start));
            start = i + 1;
        } else if (name[i] == '`') {
            quoted = !quoted;  // a doubled backquote inside quotes flips twice
        }
    }
    return parts;
}

// The name between backquotes, every inner backquote doubled so that the name cannot leave
// its quotes.
std::string EncloseName(std::string_view name) {
    std::string out;
    out.reserve(name.size() + 2);
    out += '`';
    for (char c : name) {
        out += c;
        if (c == '`') out += '`';
    }
    out += '`';
    return out;
}

}  // namespace

const std::string& MySQLReservedWordText() {
    // The reserved words of MySQL up to 8.4 and of MariaDB up to 10.11, the words older
    // servers reserved, and the few that a statement this library writes cannot take bare
    // (VALUE as the table of "insert into", SQL_CACHE and its kin at the head of a select
    // list). A word no server reserves only costs a pair of backquotes, so the list is the
    // union of all of them.
    static const std::string text =
    ",ACCESSIBLE,ACTION,ADD,ALL,ALTER,ANALYZE,AND,AS,ASC,ASENSITIVE,AUTO_INCREMENT,BDB,BEFORE,"
    "BERKELEYDB,BETWEEN,BIGINT,BINARY,BIT,BLOB,BOTH,BY,CALL,CASCADE,CASE,CHANGE,CHAR,CHARACTER,"
    "CHECK,COLLATE,COLUMN,COLUMNS,CONDITION,CONNECTION,CONSTRAINT,CONTINUE,CONVERT,CREATE,CROSS,"
    "CUBE,CUME_DIST,CURRENT_DATE,CURRENT_ROLE,CURRENT_TIME,CURRENT_TIMESTAMP,CURRENT_USER,CURSOR,"
    "DATABASE,DATABASES,DATE,DAY_HOUR,DAY_MICROSECOND,DAY_MINUTE,DAY_SECOND,DEC,DECIMAL,DECLARE,"
    "DEFAULT,DELAYED,DELETE,DELETE_DOMAIN_ID,DENSE_RANK,DESC,DESCRIBE,DETERMINISTIC,DISTINCT,"
    "DISTINCTROW,DIV,DOUBLE,DO_DOMAIN_IDS,DROP,DUAL,EACH,ELSE,ELSEIF,EMPTY,ENCLOSED,ENGINE,ENUM,"
    "ESCAPED,EXCEPT,EXISTS,EXIT,EXPLAIN,FALSE,FETCH,FIELDS,FIRST_VALUE,FLOAT,FLOAT4,FLOAT8,FOR,"
    "FORCE,FOREIGN,FOUND,FRAC_SECOND,FROM,FULLTEXT,FUNCTION,GENERAL,GENERATED,GET,GRANT,GROUP,"
    "GROUPING,GROUPS,HAVING,HIGH_PRIORITY,HOUR_MICROSECOND,HOUR_MINUTE,HOUR_SECOND,IF,IGNORE,"
    "IGNORE_DOMAIN_IDS,IGNORE_SERVER_IDS,IN,INDEX,INFILE,INNER,INNODB,INOUT,INSENSITIVE,INSERT,INT,"
    "INT1,INT2,INT3,INT4,INT8,INTEGER,INTERSECT,INTERVAL,INTO,IO_AFTER_GTIDS,IO_BEFORE_GTIDS,"
    "IO_THREAD,IS,ITERATE,JOIN,JSON_TABLE,KEY,KEYS,KILL,LAG,LAST_VALUE,LATERAL,LEAD,LEADING,LEAVE,"
    "LEFT,LIKE,LIMIT,LINEAR,LINES,LOAD,LOCALTIME,LOCALTIMESTAMP,LOCK,LONG,LONGBLOB,LONGTEXT,LOOP,"
    "LOW_PRIORITY,MANUAL,MASTER_BIND,MASTER_DEMOTE_TO_REPLICA,MASTER_DEMOTE_TO_SLAVE,"
    "MASTER_HEARTBEAT_PERIOD,MASTER_SERVER_ID,MASTER_SSL_VERIFY_SERVER_CERT,MATCH,MAXVALUE,"
    "MEDIUMBLOB,MEDIUMINT,MEDIUMTEXT,MIDDLEINT,MINUTE_MICROSECOND,MINUTE_SECOND,MOD,MODIFIES,"
    "NATURAL,NO,NOT,NO_WRITE_TO_BINLOG,NTH_VALUE,NTILE,NULL,NUMERIC,OF,OFFSET,ON,OPTIMIZE,"
    "OPTIMIZER_COSTS,OPTION,OPTIONALLY,OR,ORDER,OUT,OUTER,OUTFILE,OVER,PAGE_CHECKSUM,PARALLEL,"
    "PARSE_VCOL_EXPR,PARTITION,PERCENT_RANK,PORTION,POSITION,PRECISION,PRIMARY,PRIVILEGES,PROCEDURE,"
    "PURGE,QUALIFY,RANGE,RANK,READ,READS,READ_WRITE,REAL,RECURSIVE,REFERENCES,REF_SYSTEM_ID,REGEXP,"
    "RELEASE,RENAME,REPEAT,REPLACE,REQUIRE,RESIGNAL,RESTRICT,RETURN,RETURNING,REVOKE,RIGHT,RLIKE,"
    "ROW,ROWS,ROW_NUMBER,SCHEMA,SCHEMAS,SECOND_MICROSECOND,SELECT,SENSITIVE,SEPARATOR,SET,SHOW,"
    "SIGNAL,SLOW,SMALLINT,SOME,SONAME,SPATIAL,SPECIFIC,SQL,SQLEXCEPTION,SQLSTATE,SQLWARNING,"
    "SQL_BIG_RESULT,SQL_BUFFER_RESULT,SQL_CACHE,SQL_CALC_FOUND_ROWS,SQL_NO_CACHE,SQL_SMALL_RESULT,"
    "SQL_TSI_DAY,SQL_TSI_FRAC_SECOND,SQL_TSI_HOUR,SQL_TSI_MINUTE,SQL_TSI_MONTH,SQL_TSI_QUARTER,"
    "SQL_TSI_SECOND,SQL_TSI_WEEK,SQL_TSI_YEAR,SSL,STARTING,STATS_AUTO_RECALC,STATS_PERSISTENT,"
    "STATS_SAMPLE_PAGES,STORED,STRAIGHT_JOIN,STRIPED,SYSTEM,TABLE,TABLES,TABLESAMPLE,TERMINATED,"
    "TEXT,THEN,TIME,TIMESTAMP,TIMESTAMPADD,TIMESTAMPDIFF,TINYBLOB,TINYINT,TINYTEXT,TO,TRAILING,"
    "TRIGGER,TRUE,TYPE,UNDO,UNION,UNIQUE,UNLOCK,UNSIGNED,UPDATE,USAGE,USE,USER_RESOURCES,USING,"
    "UTC_DATE,UTC_TIME,UTC_TIMESTAMP,VALUE,VALUES,VARBINARY,VARCHAR,VARCHARACTER,VARYING,VIRTUAL,"
    "WHEN,WHERE,WHILE,WINDOW,WITH,WRITE,XOR,YEAR_MONTH,ZEROFILL,";
    return text;
}

bool IsMySQLReservedWord(std::string_view word) {
    // The words of the list, sorted once, for a binary search: every formatted name asks.
    static const std::vector<std::string_view> words = [] {
        std::vector<std::string_view> list;
        const std::string_view text = MySQLReservedWordText();
        std::size_t start = 0;
        for (std::size_t i = 0; i <= text.size(); ++i) {
            if (i < text.size() && text[i] != ',') continue;
            if (i > start) list.push_back(text.substr(start, i - start));
            start = i + 1;
        }
        std::sort(list.begin(), list.end());
        return list;
    }();
    std::string probe;
    probe.reserve(word.size() + 2);
    for (char c : word) probe += drivers_detail::UpperAscii(c);
    if (probe.find(',') == std::string::npos)
        return std::binary_search(words.begin(), words.end(), std::string_view(probe));
    // A text holding commas is found when it stands between commas in the list, as a run
    // of words does.
    return MySQLReservedWordText().find("," + probe + ",") != std::string::npos;
}

bool IsEnclosedIdentifier(std::string_view name) {
    if (name.size() < 2 || name.front() != '`' || name.back() != '`') return false;
    std::string_view inner = name.substr(1, name.size() - 2);
    for (std::size_t i = 0; i < inner.size(); ++i) {
        if (inner[i] != '`') continue;
        if (i + 1 >= inner.size() || inner[i + 1] != '`') return false;
        ++i;
    }
    return true;
}

namespace {

// The rule for one name taken as it stands: the empty name, a reserved word, a name that
// starts with a digit (it could read as a number) and one holding any character but '$',
// digits, ASCII letters and '_' need backquotes.
bool NameNeedsQuotes(std::string_view name) {
    if (name.empty() || IsMySQLReservedWord(name)) return true;
    if (name.front() >= '0' && name.front() <= '9') return true;
    for (char c : name)
        if (!IsPlainIdentifierChar(static_cast<unsigned char>(c))) return true;
    return false;
}

}  // namespace

bool NeedsIdentifierQuotes(std::string_view name) {
    if (name.empty() || IsEnclosedIdentifier(name)) return false;
    return NameNeedsQuotes(name);
}

std::string QuoteMySQLName(std::string_view name) {
    return NameNeedsQuotes(name) ? EncloseName(name) : std::string(name);
}

std::string FormatMySQLIdentifier(std::string_view name) {
    if (!NeedsIdentifierQuotes(name)) return std::string(name);
    std::vector<std::string_view> parts = DottedParts(name);
    if (parts.size() == 1 && parts.front().size() == name.size()) return EncloseName(name);
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += '.';
        out += FormatMySQLIdentifier(parts[i]);
    }
    return out;
}

}  // namespace velmysql
