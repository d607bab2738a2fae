#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class Log;
}

// How the app reads the backend's plain-text answers.

// The whole text as a signed 32-bit decimal: white space around it and one
// leading sign are allowed, nothing else (no inner blank, no separator, no
// value outside 32 bits, not the empty text).
std::optional<std::int32_t> readInteger(std::string_view text);

// Cuts at every occurrence of the separator; empty pieces stay, nothing is
// trimmed, so "" gives one empty piece.
std::vector<std::string> splitOn(std::string_view text, char separator);

// Case-sensitive, anywhere in the text.
bool containsText(std::string_view text, std::string_view part);

// White space removed from both ends.
std::string trimmed(std::string_view text);

// Reads the pieces of a split answer one at a time. A missing or unreadable
// piece writes an error entry naming the endpoint file and gives nothing, so
// the caller stops there and keeps what it assigned before.
class AnswerPieces {
public:
    AnswerPieces(engine::Log& log, std::string_view fileName, std::string_view body, char separator);

    std::optional<std::string> text(std::size_t index) const;
    std::optional<std::int32_t> integer(std::size_t index) const;
    std::size_t size() const { return pieces_.size(); }

private:
    engine::Log& log_;
    std::string fileName_;
    std::vector<std::string> pieces_;
};

// Reads a whole answer as an integer, with the error entry when it is not one.
std::optional<std::int32_t> readIntegerAnswer(engine::Log& log, std::string_view fileName, std::string_view body);
