/*
 * Writes and reads the text form of a database export. The writer puts out the header when
 * constructed, a line for each row() and the row count in finish(), which has to come last. The
 * reader takes the header in its constructor, and next() then yields rows until the end line
 * agrees with the number it read. Escaping keeps tabs and line breaks out of the values, so both
 * can serve as separators.
 */
#include "admin/StoreDump.hpp"

#include <charconv>
#include <fmt/format.h>
#include <istream>
#include <ostream>
#include <stdexcept>

namespace zorvane::server {
namespace {

constexpr std::string_view kMagic = "zorvane-export 1 schema ";

void appendEscaped(std::string& out, const std::string& value)
{
    for (char c : value) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out.push_back(c);
        }
    }
}

// nullopt means NULL, and a bad escape is reported through ok, so the two cannot be confused. Only
// a whole field of \N is NULL: the text backslash-N is written with its backslash doubled and
// comes back as text. ok is only ever cleared, so one flag can serve a whole row.
std::optional<std::string> unescaped(std::string_view field, bool& ok)
{
    if (field == "\\N")
        return std::nullopt;
    std::string value;
    value.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '\\') {
            value.push_back(field[i]);
            continue;
        }
        if (++i == field.size()) {
            ok = false;
            return value;
        }
        switch (field[i]) {
        case '\\': value.push_back('\\'); break;
        case 't': value.push_back('\t'); break;
        case 'n': value.push_back('\n'); break;
        case 'r': value.push_back('\r'); break;
        default: ok = false;
        }
    }
    return value;
}

// The entire text must be a number: "", "12x", "+5" and values beyond 64 bits all give nullopt.
std::optional<std::int64_t> number(std::string_view text)
{
    std::int64_t value = 0;
    const auto [at, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || at != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace

StoreDumpWriter::StoreDumpWriter(std::ostream& out, int schemaVersion) : out_(out)
{
    out_ << kMagic << schemaVersion << '\n';
}

void StoreDumpWriter::row(const TableSpec& table, const TableRow& row)
{
    std::string line = table.name;
    // NULL becomes \N and an empty string becomes nothing between two tabs, so the reader can tell
    // them apart.
    for (const auto& value : row) {
        line.push_back('\t');
        if (value)
            appendEscaped(line, *value);
        else
            line += "\\N";
    }
    line.push_back('\n');
    out_.write(line.data(), static_cast<std::streamsize>(line.size()));
    ++rows_;
}

std::int64_t StoreDumpWriter::finish()
{
    out_ << "end " << rows_ << '\n';
    out_.flush();
    return rows_;
}

StoreDumpReader::StoreDumpReader(std::istream& in) : in_(in)
{
    std::string header;
    if (!std::getline(in_, header) || !header.starts_with(kMagic))
        throw std::runtime_error("not a zorvane export (its first line must start with \"zorvane-export 1\")");
    const auto version = number(std::string_view(header).substr(kMagic.size()));
    if (!version || *version < 1)
        throw std::runtime_error("the export's first line has no schema version");
    schema_ = static_cast<int>(*version);
}

std::optional<std::pair<const TableSpec*, TableRow>> StoreDumpReader::next()
{
    if (ended_)
        return std::nullopt;
    std::string line;
    if (!std::getline(in_, line))
        throw std::runtime_error(fmt::format("the export stops after {} rows without its end line: it is incomplete", rows_));
    ++line_;
    // A row has a tab after its table name, so even a table called "end" would not match "end "
    // with a space.
    if (line.starts_with("end ")) {
        const auto count = number(std::string_view(line).substr(4));
        if (!count || *count != rows_)
            throw std::runtime_error(fmt::format("line {}: the end line counts {} rows, the file has {}", line_,
                                                 line.substr(4), rows_));
        ended_ = true;
        // getline has taken the line feed that finish() wrote, so nothing may follow, not even a
        // blank line.
        if (in_.peek() != std::char_traits<char>::eof())
            throw std::runtime_error(fmt::format("line {}: text after the end line", line_));
        return std::nullopt;
    }
    // The line is split before it is unescaped; at this point a raw tab can only be a separator.
    // The fields are views into line, which stays unchanged until unescaped() has copied their
    // contents.
    std::vector<std::string_view> fields;
    std::string_view rest(line);
    for (;;) {
        const auto tab = rest.find('\t');
        fields.push_back(rest.substr(0, tab));
        if (tab == std::string_view::npos)
            break;
        rest.remove_prefix(tab + 1);
    }
    const auto* table = findStoreTable(fields.front());
    if (!table)
        throw std::runtime_error(fmt::format("line {}: unknown table", line_));
    TableRow row;
    bool ok = true;
    for (std::size_t i = 1; i < fields.size(); ++i)
        row.push_back(unescaped(fields[i], ok));
    if (!ok)
        throw std::runtime_error(fmt::format("line {}: a malformed escape", line_));
    if (const auto problem = rowProblem(*table, row); !problem.empty())
        throw std::runtime_error(fmt::format("line {}: {}", line_, problem));
    // Counted only after all checks, so the end line is compared with accepted rows.
    ++rows_;
    return std::make_pair(table, std::move(row));
}

} // namespace zorvane::server
