#pragma once

#include "engine/Component.h"

#include <string>
#include <string_view>

namespace engine {
class Log;
class SettingsStore;
} // namespace engine

// Decides at start whether this installation has registered its device. The
// component sits on the login panel, which is hidden before the first frame
// either way: the login never waits for the player.
class Login : public engine::Component {
public:
    static inline Login* l = nullptr;

    // Starts the profile fetch, then hides the login panel.
    void LoginNow();

    // Whether a stored "Email" counts as a registered installation (6
    // characters or more); otherwise the login runs at start.
    static bool registered(std::string_view storedEmail);

    // The profile fetch and creation alternate at most this many rounds a run.
    static constexpr int kMaxRounds = 3;

    class Run;

protected:
    void awake() override;
    void start() override;
    void onDestroy() override;
};

// This run's login, as the backend client's requests see it: whether one is
// under way, how it ended, and the identifier a forgotten login still sends.
class Login::Run {
public:
    // Whether a request that carries the identifier must wait for the login
    // to end. Decided by the first request that asks: the login's start hook
    // and the others run in no fixed order, so a run bound to log in waits
    // even before its profile fetch has gone out.
    bool requestsWait(const engine::SettingsStore& settings);
    bool underWay() const { return state_ == State::UnderWay; }
    bool gotProfile() const { return state_ == State::Profile; }

    void profileFetchStarted();
    // A fetch that could not go out ends a login under way without a profile.
    void profileFetchNotSent();
    // After a "Failed" answer: whether one more profile creation is allowed.
    bool mayCreateAgain() const { return profileFetches_ < kMaxRounds; }
    void profileArrived() { state_ = State::Profile; }

    // A login that got no readable profile answer would otherwise leave the
    // installation counted as registered for ever; the next start tries
    // again.
    void forgetRegistration(engine::SettingsStore& settings, engine::Log& log);
    // The run ends with the login still under way: no profile answer came.
    void runEnds(engine::SettingsStore& settings, engine::Log& log);

    // A login forgotten for the next start still sends this run's
    // identifier: a prize won meanwhile must not go out without it.
    std::string storedEmail(const engine::SettingsStore& settings) const;

private:
    enum class State {
        Undecided, // no request has asked yet
        None, // this run does not log in: nothing waits
        UnderWay, // from the first profile fetch (or a run bound to log in)
        Profile, // a readable profile answer came
        NoProfile, // the login ended without one
    };
    State state_ = State::Undecided;
    int profileFetches_ = 0;
    // The identifier whose "Email" this run's login removed again.
    std::string forgottenEmail_;
};
