/*
 * Carries out the operator account commands against the store, with prompts and errors on one
 * stream and results on another. Commands that set a password first get a hash from
 * newPasswordHash(), which reads, checks and hashes the text and wipes its own copies. A change is
 * audited and reported only after the store has accepted it; a refusal prints its reason and
 * returns 1 without an audit row.
 */
#include "console/OperatorCommands.hpp"

#include "console/Html.hpp"
#include "console/Passwords.hpp"
#include "store/OperatorStore.hpp"

#include <ctime>
#include <fmt/format.h>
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
    // The saved settings are put back after the read. If they cannot be read, as when standard
    // input is no terminal, echo is left alone.
    termios saved{};
    const bool hide = interactive && tcgetattr(STDIN_FILENO, &saved) == 0;
    if (interactive)
        prompt << question << std::flush;
    if (hide) {
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // TCSAFLUSH also discards input typed before the switch, so keys pressed ahead of the
        // prompt do not become part of the password.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    const bool got = static_cast<bool>(std::getline(in, line));
    if (hide) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        // The Enter key was not echoed either, so the cursor is moved to a new line here.
        prompt << '\n';
    }
    // Input with CRLF line ends would otherwise leave a carriage return in the password.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    // False only when nothing at all could be read. An empty line counts as read, and is left to
    // the password check to refuse.
    return got || !line.empty();
}

void wipe(std::string& secret)
{
    // sodium_memzero is not optimised away, and clear() alone would leave the characters in
    // memory. The size must still be the full one here, so the order matters.
    if (!secret.empty())
        sodium_memzero(secret.data(), secret.size());
    secret.clear();
}

} // namespace

std::optional<std::string> OperatorCommands::newPasswordHash(bool interactive)
{
    std::string password, again;
    if (!readSecretLine(in_, err_, "Password: ", interactive, password)) {
        err_ << "no password on standard input\n";
        return std::nullopt;
    }
    // A second line that cannot be read counts as a mismatch. Without a terminal there is no
    // second question.
    if (interactive && (!readSecretLine(in_, err_, "Again: ", interactive, again) || again != password)) {
        wipe(password);
        wipe(again);
        err_ << "the two passwords differ\n";
        return std::nullopt;
    }
    wipe(again);
    if (const auto acceptable = checkNewPassword(password); !acceptable) {
        wipe(password);
        err_ << acceptable.message() << '\n';
        return std::nullopt;
    }
    // The plain text is wiped as soon as the hash exists, whether or not hashing succeeded.
    auto hashed = hashPassword(password);
    wipe(password);
    if (!hashed) {
        err_ << hashed.message() << '\n';
        return std::nullopt;
    }
    return hashed.value();
}

void OperatorCommands::audit(const std::string& name, const std::string& detail)
{
    // The row names actor_, who ran the command, apart from the account it was done to.
    store_.recordAction(OperatorAction{actor_, "operator", name, detail, static_cast<std::int64_t>(std::time(nullptr)), {}});
}

int OperatorCommands::add(const std::string& name, OperatorRole role, bool interactive)
{
    if (!isOperatorName(name)) {
        err_ << "an operator name is 1 to 32 letters, digits, '.', '_' or '-'\n";
        return 1;
    }
    // The name is checked before this, so nobody types a password for a name that would be
    // refused. Whether the name is taken shows only when the store tries to add it.
    const auto hashed = newPasswordHash(interactive);
    if (!hashed)
        return 1;
    const auto added = store_.addOperator(name, *hashed, role, static_cast<std::int64_t>(std::time(nullptr)));
    if (!added) {
        err_ << "operator " << name << ": " << added.message() << '\n';
        return 1;
    }
    audit(name, fmt::format("added with the {} role", roleName(role)));
    out_ << "operator " << name << " added with the " << roleName(role) << " role\n";
    return 0;
}

int OperatorCommands::passwd(const std::string& name, bool interactive)
{
    // Looks the account up before prompting, so an unknown name is refused without asking for a
    // password.
    if (!isOperatorName(name) || !store_.credential(name)) {
        err_ << "no operator of that name\n";
        return 1;
    }
    const auto hashed = newPasswordHash(interactive);
    if (!hashed)
        return 1;
    const auto changed = store_.setPassword(name, *hashed);
    if (!changed) {
        err_ << "operator " << name << ": " << changed.message() << '\n';
        return 1;
    }
    audit(name, "password changed; every session ended");
    out_ << "operator " << name << ": password changed; its sessions are ended\n";
    return 0;
}

int OperatorCommands::resetSecondFactor(const std::string& name)
{
    // An empty optional removes the stored secret. A malformed name gets the same answer as an
    // unknown one, without going to the store.
    const auto changed = isOperatorName(name) ? store_.setSecondFactor(name, std::nullopt)
                                              : Result<Done>::fail(Failure::notFound, "no operator of that name");
    if (!changed) {
        err_ << "operator: " << changed.message() << '\n';
        return 1;
    }
    audit(name, "second factor removed; every session ended");
    out_ << "operator " << name << ": second factor removed; it logs in with its password alone until it enrols again\n";
    return 0;
}

int OperatorCommands::remove(const std::string& name)
{
    const auto removed = store_.removeOperator(name);
    if (!removed) {
        // A malformed name is not echoed, since it could hold control characters that the terminal
        // would act on.
        err_ << "operator " << (isOperatorName(name) ? name : std::string("(that name)")) << ": " << removed.message()
             << '\n';
        return 1;
    }
    audit(name, "removed; every session ended");
    out_ << "operator " << name << " removed; its sessions are ended\n";
    return 0;
}

int OperatorCommands::list()
{
    // One account a line, tab-separated: name, role, time created.
    for (const auto& account : store_.operators())
        out_ << account.name << '\t' << roleName(account.role) << '\t' << html::utcTime(account.createdAt) << '\n';
    return 0;
}

} // namespace zorvane::server
