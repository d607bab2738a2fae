#include "console/OperatorCommands.hpp"

#include "console/ConsoleStore.hpp"
#include "console/Html.hpp"
#include "console/Passwords.hpp"

#include <ctime>
#include <istream>
#include <ostream>
#include <sodium.h>
#include <termios.h>
#include <unistd.h>

namespace zorvane::server {
namespace {

// Reads one line with the terminal's echo off, when it is a terminal.
bool readSecretLine(std::istream& in, std::ostream& prompt, const char* question, bool interactive, std::string& line)
{
    termios saved{};
    const bool hide = interactive && tcgetattr(STDIN_FILENO, &saved) == 0;
    if (interactive)
        prompt << question << std::flush;
    if (hide) {
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    const bool got = static_cast<bool>(std::getline(in, line));
    if (hide) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        prompt << '\n';
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return got || !line.empty();
}

void wipe(std::string& secret)
{
    if (!secret.empty())
        sodium_memzero(secret.data(), secret.size());
    secret.clear();
}

} // namespace

int OperatorCommands::add(const std::string& name, OperatorRole role, bool interactive)
{
    if (!isOperatorName(name)) {
        err_ << "an operator name is 1 to 32 letters, digits, '.', '_' or '-'\n";
        return 1;
    }
    std::string password, again;
    if (!readSecretLine(in_, err_, "Password: ", interactive, password)) {
        err_ << "no password on standard input\n";
        return 1;
    }
    if (interactive && (!readSecretLine(in_, err_, "Again: ", interactive, again) || again != password)) {
        wipe(password);
        wipe(again);
        err_ << "the two passwords differ\n";
        return 1;
    }
    wipe(again);
    if (const auto acceptable = checkNewPassword(password); !acceptable) {
        wipe(password);
        err_ << acceptable.message() << '\n';
        return 1;
    }
    auto hashed = hashPassword(password);
    wipe(password);
    if (!hashed) {
        err_ << hashed.message() << '\n';
        return 1;
    }
    const auto added = store_.addOperator(name, hashed.value(), role, static_cast<std::int64_t>(std::time(nullptr)));
    if (!added) {
        err_ << "operator " << name << ": " << added.message() << '\n';
        return 1;
    }
    out_ << "operator " << name << " added with the " << roleName(role) << " role\n";
    return 0;
}

int OperatorCommands::remove(const std::string& name)
{
    const auto removed = store_.removeOperator(name);
    if (!removed) {
        err_ << "operator " << (isOperatorName(name) ? name : std::string("(that name)")) << ": " << removed.message()
             << '\n';
        return 1;
    }
    out_ << "operator " << name << " removed; its sessions are ended\n";
    return 0;
}

int OperatorCommands::list()
{
    for (const auto& account : store_.operators())
        out_ << account.name << '\t' << roleName(account.role) << '\t' << html::utcTime(account.createdAt) << '\n';
    return 0;
}

} // namespace zorvane::server
