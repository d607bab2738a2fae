/*
 * Sets a content value from the command line: the key must have an editor, the editor's check must
 * pass, and only then is the store asked to save it, with the actor and the time. commandLineActor
 * builds the actor name from the effective user and what sudo reported.
 */
#include "admin/AuditedCommands.hpp"

#include "console/ContentEditors.hpp"
#include "core/Text.hpp"
#include "store/OperatorStore.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <ctime>
#include <fmt/format.h>
#include <ostream>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace zorvane::server {

std::string commandLineActor()
{
    const uid_t uid = geteuid();
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // The fallback when the user has no passwd entry: uid 990 gives "cli:uid 990".
    std::string actor = fmt::format("cli:uid {}", uid);
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
        actor = std::string("cli:") + found->pw_name;
    // `sudo -u zorvane ...` names the person too. Only root or the service
    // user can write the database, and either could write anything, so the
    // variable is shown for what it is: what sudo said.
    if (const char* sudoer = std::getenv("SUDO_USER"); sudoer && *sudoer) {
        const std::string name(sudoer);
        // A name that is too long or holds other characters is left out whole, so a space or
        // bracket cannot blur the actor's format.
        if (name.size() <= 32 && std::all_of(name.begin(), name.end(), [](unsigned char c) {
                return std::isalnum(c) || c == '.' || c == '_' || c == '-';
            }))
            actor += " (sudo by " + name + ")";
    }
    return actor;
}

int AuditedCommands::setContent(const std::string& key, const std::string& value)
{
    const auto* editor = findContentEditor(key);
    if (!editor) {
        err_ << "no content key \"" << withoutControlCharacters(key) << "\"; the keys are:";
        for (const auto& known : contentEditors())
            err_ << ' ' << known.key;
        err_ << '\n';
        return 1;
    }
    const auto checked = checkValue(*editor, value);
    if (!checked) {
        err_ << key << " not set: " << withoutControlCharacters(checked.message()) << '\n';
        return 1;
    }
    // The value saved is the one checkValue returned, not the argument as typed.
    const auto saved = store_.setContent(key, checked.value(), actor_, static_cast<std::int64_t>(std::time(nullptr)));
    if (!saved) {
        err_ << key << " not set: " << saved.message() << '\n';
        return 1;
    }
    out_ << key << " set\n";
    return 0;
}

} // namespace zorvane::server
