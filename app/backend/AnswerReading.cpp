/*
 * Turns plain-text answers into integers, pieces and trimmed strings, and reports bad input as an
 * empty optional rather than by an exception. readInteger() does the strict parsing and logs
 * nothing; AnswerPieces and readIntegerAnswer() build on it and write the error entry, so their
 * callers need not log again.
 */
#include "app/backend/AnswerReading.h"

#include "engine/Log.h"

#include <charconv>

namespace {

// A fixed ASCII set, so unlike std::isspace it depends on no locale and takes negative char
// values.
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The result is a view into the given text and must not outlive it.
std::string_view withoutBlanks(std::string_view text)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

} // namespace

std::optional<std::int32_t> readInteger(std::string_view text)
{
    std::string_view number = withoutBlanks(text);
    bool negative = false;
    // Taken off by hand because std::from_chars accepts no leading plus sign.
    if (!number.empty() && (number.front() == '+' || number.front() == '-')) {
        negative = number.front() == '-';
        number.remove_prefix(1);
    }
    if (number.empty())
        return std::nullopt;
    // std::from_chars would accept a second minus sign: without this check "--5" would be read as
    // 5.
    for (char c : number) {
        if (c < '0' || c > '9')
            return std::nullopt;
    }
    // Read the magnitude wider than 32 bits so that -2147483648 fits.
    std::int64_t magnitude = 0;
    auto [rest, error] = std::from_chars(number.data(), number.data() + number.size(), magnitude);
    if (error != std::errc() || rest != number.data() + number.size())
        return std::nullopt;
    const std::int64_t value = negative ? -magnitude : magnitude;
    // "2147483648" is refused here, while "-2147483648" passes. Digits too many for 64 bits have
    // already failed in from_chars.
    if (value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

std::vector<std::string> splitOn(std::string_view text, char separator)
{
    std::vector<std::string> pieces;
    std::size_t from = 0;
    // Cutting "a||b" at '|' gives "a", "" and "b"; a separator at the end leaves a last empty
    // piece.
    while (true) {
        std::size_t at = text.find(separator, from);
        if (at == std::string_view::npos) {
            pieces.emplace_back(text.substr(from));
            return pieces;
        }
        pieces.emplace_back(text.substr(from, at - from));
        from = at + 1;
    }
}

bool containsText(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

std::string trimmed(std::string_view text)
{
    return std::string(withoutBlanks(text));
}

AnswerPieces::AnswerPieces(engine::Log& log, std::string_view fileName, std::string_view body, char separator)
    : log_(log), fileName_(fileName), pieces_(splitOn(body, separator))
{
}

std::optional<std::string> AnswerPieces::text(std::size_t index) const
{
    if (index >= pieces_.size()) {
        log_.error(fileName_ + ": the answer has no piece " + std::to_string(index));
        return std::nullopt;
    }
    return pieces_[index];
}

std::optional<std::int32_t> AnswerPieces::integer(std::size_t index) const
{
    // text() has logged a missing piece already, so that case returns without a second entry.
    auto piece = text(index);
    if (!piece)
        return std::nullopt;
    auto value = readInteger(*piece);
    if (!value)
        log_.error(fileName_ + ": piece " + std::to_string(index) + " of the answer is not an integer");
    return value;
}

std::optional<std::int32_t> readIntegerAnswer(engine::Log& log, std::string_view fileName, std::string_view body)
{
    auto value = readInteger(body);
    if (!value)
        log.error(std::string(fileName) + ": the answer is not an integer");
    return value;
}
