/*
 * Carries out the push set-up calls on plain members and logs each one in calls_. The setters
 * store their values even out of turn; initBegun_ and initialised_ decide how the log marks them.
 * A permission request ends in one of four ways: a stored answer, an immediate refusal without a
 * presenter, a wait in waiting_ while the screen is taken, or the presenter. The last three share
 * one closure that closes the prompt and passes the answer on. A waiting prompt opens only from
 * pump().
 */
#include "platform/push/SimulatedPush.h"

#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

const char* inFocusDisplayName(InFocusDisplay mode)
{
    switch (mode) {
    case InFocusDisplay::Nothing:
        return "nothing";
    case InFocusDisplay::InAppAlert:
        return "in_app_alert";
    case InFocusDisplay::SystemNotification:
        return "system_notification";
    }
    return "unknown";
}

SimulatedPush::SimulatedPush(Presenter presenter, std::filesystem::path stateFile)
    : presenter_(std::move(presenter)), stateFile_(std::move(stateFile))
{
}

std::optional<bool> SimulatedPush::rememberedAnswer() const
{
    if (stateFile_.empty())
        return std::nullopt;
    std::ifstream in(stateFile_);
    std::string word;
    // A missing or empty file fails this read and counts as no answer yet.
    if (!(in >> word))
        return std::nullopt;
    if (word == "allowed")
        return true;
    if (word == "denied")
        return false;
    // Any other word also counts as unanswered, so the user is asked again.
    return std::nullopt;
}

void SimulatedPush::remember(bool accepted) const
{
    if (stateFile_.empty())
        return;
    // Written whole under a temporary name, then renamed: never half a file.
    const std::filesystem::path temporary = stateFile_.string() + ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    const std::string text = accepted ? "allowed\n" : "denied\n";
    // A short write counts as a failure. The fsync comes before the rename so that the final name
    // does not point at text that has yet to reach the disk.
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
    ::close(fd);
    // With an error code these calls do not throw; if saving fails, the former state file stays as
    // it was.
    std::error_code ignored;
    if (written)
        std::filesystem::rename(temporary, stateFile_, ignored);
    else
        std::filesystem::remove(temporary, ignored);
}

void SimulatedPush::record(std::string call, bool inOrder)
{
    calls_.push_back(inOrder ? std::move(call) : std::move(call) + " (out of order)");
}

void SimulatedPush::beginInit(const std::string& appId)
{
    // Logged before the flag is set, so the first call is in order and a second one is marked.
    record("beginInit " + appId, !initBegun_);
    appId_ = appId;
    initBegun_ = true;
}

void SimulatedPush::setNotificationOpenedHandler(OpenedHandler handler)
{
    record("setNotificationOpenedHandler", initBegun_ && !initialised_);
    opened_ = std::move(handler);
}

void SimulatedPush::setSettings(const std::map<std::string, bool>& settings)
{
    std::string call = "setSettings";
    for (const auto& [key, on] : settings)
        call += " " + key + (on ? "=true" : "=false");
    record(std::move(call), initBegun_ && !initialised_);
    // Merged key by key: a setting from an earlier call stays unless it is named again.
    for (const auto& [key, on] : settings)
        settings_[key] = on;
}

void SimulatedPush::endInit()
{
    record("endInit", initBegun_ && !initialised_);
    // Without a beginInit this stays false, so later calls that need a finished set-up are marked
    // too.
    initialised_ = initBegun_;
}

void SimulatedPush::setInFocusDisplay(InFocusDisplay mode)
{
    record(std::string("setInFocusDisplay ") + inFocusDisplayName(mode), initialised_);
    inFocus_ = mode;
}

void SimulatedPush::promptForPermission(PromptHandler handler)
{
    record("promptForPermission", initialised_ && !prompting_);
    if (prompting_)
        return; // one prompt at a time, as on a phone
    // Here the handler runs before this method returns, and prompting_ is never set.
    if (auto remembered = rememberedAnswer()) {
        permission_ = *remembered;
        record(*remembered ? "permission allowed (remembered)" : "permission not now (remembered)", true);
        if (handler)
            handler(*remembered);
        return;
    }
    prompting_ = true;
    const bool asked = static_cast<bool>(presenter_);
    // Holds a bare this, so the object must outlive any presenter that still keeps the answer. The
    // flag is cleared before the handler runs, which lets the handler ask again.
    auto answer = [this, asked, handler = std::move(handler)](bool accepted) {
        if (!prompting_)
            return; // answered already
        prompting_ = false;
        permission_ = accepted;
        record(accepted ? "permission allowed" : "permission not now", true);
        // A run without a window asked nobody: the next one with a window asks.
        if (asked)
            remember(accepted);
        if (handler)
            handler(accepted);
    };
    if (!asked)
        answer(false);
    else if (screenTaken_ && screenTaken_())
        waiting_ = std::move(answer);
    else
        presenter_(std::move(answer));
}

void SimulatedPush::pump()
{
    if (!waiting_ || (screenTaken_ && screenTaken_()))
        return;
    // Emptied before presenting: a presenter may answer at once, and a handler that asks again may
    // fill waiting_ anew.
    PromptHandler answer = std::move(*waiting_);
    waiting_.reset();
    presenter_(std::move(answer));
}

bool SimulatedPush::deliverTestNotification(const PushNotification& notification, const std::string& actionId)
{
    const bool deliverable = initialised_ && opened_;
    record("delivered \"" + notification.title + "\"" + (deliverable ? "" : " (no handler)"), true);
    if (!deliverable)
        return false;
    opened_(PushOpenedResult { notification, actionId });
    return true;
}

} // namespace platform
