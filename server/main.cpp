/*
 * Parses the command line, loads the settings and then either runs the server or carries out one
 * operator command on the database. CLI11 writes the options into local variables of main during
 * the parse, and the code after it asks each subcommand whether it was the one given. Settings are
 * loaded only after the parse, since the parse supplies the file name and the database override.
 * Exit code 2 stands for a wrong command line, bad settings or a database that is invalid or not
 * found, and 1 for other failures to open it and for exceptions caught here; otherwise the
 * command's own result is passed on.
 */
#include "ServerApplication.hpp"
#include "admin/AdminCommands.hpp"
#include "admin/AuditedCommands.hpp"
#include "console/OperatorCommands.hpp"
#include "core/DayClock.hpp"
#include "core/Settings.hpp"
#include "store/StoreFactory.hpp"

#include <CLI/CLI.hpp>
#include <iostream>
#include <unistd.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

using namespace zorvane::server;

namespace {

// Filled during the parse; an empty string means the option was not given.
struct CommonOptions {
    std::string config;
    std::string database;
};

// Picks the settings file, --config before ZORVANE_CONFIG, and loads it together with the process
// environment. With neither given, loadSettings gets no file name. A failure is printed here, so
// the caller only has to return its exit code.
std::optional<Settings> settingsFrom(const CommonOptions& common)
{
    std::optional<std::string> file;
    if (!common.config.empty())
        file = common.config;
    else if (const char* fromEnvironment = std::getenv("ZORVANE_CONFIG"))
        file = fromEnvironment;
    auto loaded = loadSettings(file, processEnvironment());
    if (!loaded) {
        std::cerr << "zorvane-server: " << loaded.message() << '\n';
        return std::nullopt;
    }
    auto settings = std::move(loaded.value());
    // Applied after loading, so --database wins over whatever the file or the environment set.
    if (!common.database.empty())
        settings.database = common.database;
    return settings;
}

// Called for both `serve` and `admin` with the same struct, so later code need not know which of
// them received the option. CLI11 keeps references to the strings, so the struct must live until
// the parse is done.
void addCommon(CLI::App& command, CommonOptions& common)
{
    command.add_option("--config", common.config, "settings file (TOML)");
    command.add_option("--database", common.database, "database URL: sqlite:PATH or postgresql://...");
}

} // namespace

int main(int argc, char** argv)
{
    // Standard output carries only the "listening on" line that scripts wait for.
    spdlog::set_default_logger(spdlog::stderr_logger_mt("zorvane-server"));
    CLI::App app{"zorvane-server: the Zorvane backend and its operator commands"};
    // Exactly one subcommand is required here and at each nested level below, so a bare `admin` or
    // `admin content` already fails in the parse.
    app.require_subcommand(1);
    CommonOptions common;

    auto* serve = app.add_subcommand("serve", "serve the app's endpoints");
    addCommon(*serve, common);
    std::string listen;
    // -1 means "not given", because 0 is a real choice (one thread per core).
    std::int64_t ioThreads = -1;
    serve->add_option("--listen", listen, "HOST:PORT (port 0 picks a free one)");
    serve->add_option("--io-threads", ioThreads, "I/O threads (0: one per core)");

    auto* admin = app.add_subcommand("admin", "operator commands on the same database");
    admin->require_subcommand(1);
    addCommon(*admin, common);

    auto* content = admin->add_subcommand("content", "operator content: notices, links, banners, switches, ad ids");
    content->require_subcommand(1);
    auto* contentList = content->add_subcommand("list", "every key and its value");
    // Shared by `get` and `set`. That works because a single run can select only one of them;
    // `id`, `operatorName` and the other shared variables rely on the same rule.
    std::string key, value;
    auto* contentGet = content->add_subcommand("get", "one value");
    contentGet->add_option("KEY", key)->required();
    auto* contentSet = content->add_subcommand("set", "change one value");
    contentSet->add_option("KEY", key)->required();
    contentSet->add_option("VALUE", value)->required();

    auto* withdrawals = admin->add_subcommand("withdrawals", "payout requests");
    withdrawals->require_subcommand(1);
    std::string status;
    std::int64_t id = 0;
    auto* withdrawalsList = withdrawals->add_subcommand("list", "list them, oldest first");
    // The status word is not checked in the parse; it reaches listWithdrawals as typed.
    withdrawalsList->add_option("--status", status, "pending, paid or rejected");
    auto* withdrawalsPay = withdrawals->add_subcommand("pay", "mark a pending one paid");
    withdrawalsPay->add_option("ID", id)->required();
    std::string reference, reason;
    withdrawalsPay->add_option("--reference", reference, "the payment provider's reference of the payout")->required();
    auto* withdrawalsReject = withdrawals->add_subcommand("reject", "reject a pending one and give the coins back");
    withdrawalsReject->add_option("ID", id)->required();
    withdrawalsReject->add_option("--reason", reason, "why, kept with the request and in the audit")->required();

    auto* player = admin->add_subcommand("player", "players, found by referral code");
    player->require_subcommand(1);
    std::string code;
    auto* playerShow = player->add_subcommand("show", "balance, turns, ledger and referral code");
    playerShow->add_option("CODE", code)->required();

    auto* players = admin->add_subcommand("players", "players as a group");
    players->require_subcommand(1);
    std::string day;
    auto* playersFlagged =
        players->add_subcommand("flagged", "players a fraud control refused: counts, balance, pending withdrawals");
    playersFlagged->add_option("--day", day, "server day YYYY-MM-DD (default: today)");

    auto* init = admin->add_subcommand(
        "init", "create the database, or bring it up to date, so that operators can be added before the first serve");
    auto* check = admin->add_subcommand("check", "prove every balance equals the sum of its ledger");
    auto* exportData = admin->add_subcommand("export", "write every row of the database to standard output");
    auto* importData = admin->add_subcommand("import", "read an export from standard input into an empty database");

    auto* operators = admin->add_subcommand("operator", "operator accounts of the web console");
    operators->require_subcommand(1);
    std::string operatorName;
    auto* operatorAdd = operators->add_subcommand("add", "add an account; its password is read from standard input");
    operatorAdd->add_option("NAME", operatorName)->required();
    // Leaving out --role creates an account with the full admin role.
    std::string roleText = "admin";
    operatorAdd->add_option("--role", roleText, "viewer (reads), payer (also decides withdrawals) or admin (everything)")
        ->check(CLI::IsMember({"viewer", "payer", "admin"}));
    auto* operatorRemove = operators->add_subcommand("remove", "remove an account and end its sessions");
    operatorRemove->add_option("NAME", operatorName)->required();
    auto* operatorPasswd =
        operators->add_subcommand("passwd", "set a new password (read from standard input); ends the account's sessions");
    operatorPasswd->add_option("NAME", operatorName)->required();
    auto* operatorReset =
        operators->add_subcommand("reset-second-factor", "remove an account's second factor (a lost phone)");
    operatorReset->add_option("NAME", operatorName)->required();
    auto* operatorList = operators->add_subcommand("list", "every account and its role");

    // Options of `admin` may follow the command words: `admin check --database ...`.
    for (auto* sub : {content, contentList, contentGet, contentSet, withdrawals, withdrawalsList, withdrawalsPay,
                      withdrawalsReject, player, playerShow, players, playersFlagged, init, check, exportData, importData,
                      operators, operatorAdd, operatorRemove, operatorPasswd, operatorReset, operatorList})
        sub->fallthrough();

    try {
        // Throws for --help too, not only for mistakes.
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        const int exitCode = app.exit(error);
        // app.exit prints the help or the error and returns 0 for help; CLI11's various error
        // codes are all folded into 2.
        return exitCode == 0 ? 0 : 2;
    }

    auto settings = settingsFrom(common);
    if (!settings)
        return 2;

    if (serve->parsed()) {
        // The command line has the last word here as well. An empty --listen or a negative
        // --io-threads leaves the loaded setting in place.
        if (!listen.empty())
            settings->listen = listen;
        if (ioThreads >= 0)
            settings->ioThreads = ioThreads;
        // Returns before openOperatorStore is reached, so the code below serves `admin` alone.
        return runServer(*settings);
    }

    // Only `serve`, `init` and an import (into an empty one) create a
    // database; a command on a missing one is a mistyped path, and one on a
    // database that is not ours must not add our tables to it.
    auto opened = openOperatorStore(settings->database, importData->parsed() || init->parsed());
    if (!opened) {
        std::cerr << "zorvane-server: " << opened.message() << '\n';
        // 2 tells a script that the database named is wrong or missing, 1 that opening it failed
        // for another reason.
        return opened.failure() == Failure::invalid || opened.failure() == Failure::notFound ? 2 : 1;
    }
    // Opening with creation allowed has already done the work of `init`; what is left is to report
    // the schema version.
    if (init->parsed()) {
        std::cout << "database ready: " << databaseForLog(settings->database) << ", schema version "
                  << opened.value()->schemaVersion() << '\n';
        return 0;
    }
    if (operators->parsed()) {
        try {
            OperatorCommands commands(*opened.value(), commandLineActor(), std::cin, std::cout, std::cerr);
            // `add` and `passwd` read the password from standard input, so they are told whether
            // that is a terminal or a pipe.
            if (operatorAdd->parsed()) return commands.add(operatorName, *parseRole(roleText), isatty(STDIN_FILENO) == 1);
            if (operatorRemove->parsed()) return commands.remove(operatorName);
            if (operatorPasswd->parsed()) return commands.passwd(operatorName, isatty(STDIN_FILENO) == 1);
            if (operatorReset->parsed()) return commands.resetSecondFactor(operatorName);
            if (operatorList->parsed()) return commands.list();
        } catch (const std::exception& error) {
            std::cerr << "zorvane-server: " << error.what() << '\n';
            return 1;
        }
        return 2;
    }

    try {
        AdminCommands commands(*opened.value(), std::cout, std::cerr);
        // One test per leaf command, each returning that command's exit code. A new subcommand
        // needs a line here, or it parses well and still ends in the final return 2.
        if (contentList->parsed()) return commands.listContent();
        if (contentGet->parsed()) return commands.getContent(key);
        // Goes through AuditedCommands under the command-line actor, while the other commands in
        // this block call AdminCommands.
        if (contentSet->parsed())
            return AuditedCommands(*opened.value(), commandLineActor(), std::cout, std::cerr).setContent(key, value);
        // An empty status becomes nullopt, so that "not given" is not taken for a status with an
        // empty name.
        if (withdrawalsList->parsed())
            return commands.listWithdrawals(status.empty() ? std::nullopt : std::optional<std::string>(status));
        if (withdrawalsPay->parsed()) return commands.payWithdrawal(id, reference);
        if (withdrawalsReject->parsed()) return commands.rejectWithdrawal(id, reason);
        if (playerShow->parsed()) return commands.showPlayer(code);
        if (check->parsed()) return commands.checkLedger();
        // The export shares standard output with nothing else, as the logger and the error
        // messages use standard error; its output can be piped straight into `import`.
        if (exportData->parsed()) return commands.exportData(std::cout);
        if (importData->parsed()) return commands.importData(std::cin);
        if (playersFlagged->parsed()) {
            // Without --day, today is worked out in the configured time zone rather than the
            // machine's own, since the two can be on different dates around midnight. A day that
            // was given is passed on as typed, and the zone is then not parsed at all.
            if (day.empty()) {
                const auto zone = TimeZone::parse(settings->timeZone);
                if (!zone) {
                    std::cerr << "zorvane-server: unknown time zone \"" << settings->timeZone << "\"\n";
                    return 2;
                }
                day = zone->dayMarker(std::chrono::system_clock::now());
            }
            return commands.listFlagged(day);
        }
    } catch (const std::exception& error) {
        std::cerr << "zorvane-server: " << error.what() << '\n';
        return 1;
    }
    return 2;
}
