#pragma once

#include <functional>
#include <string>
#include <utility>

// One screen's entry for an answer of the backend client: set by the screen
// in its creation hook and cleared when it is destroyed, so the client needs
// to know no screen. The last screen created holds it.
template <typename... Args>
class AnswerHook {
public:
    using Handler = std::function<void(Args...)>;

    void set(const void* owner, Handler handler)
    {
        owner_ = owner;
        handler_ = std::move(handler);
    }
    // Only the screen that holds the entry clears it.
    void clear(const void* owner)
    {
        if (owner_ != owner)
            return;
        owner_ = nullptr;
        handler_ = nullptr;
    }
    // False when no screen holds the entry: the answer is not handed on.
    bool operator()(Args... args) const
    {
        if (!handler_)
            return false;
        handler_(args...);
        return true;
    }

private:
    const void* owner_ = nullptr;
    Handler handler_;
};

// The answers that go to one screen each.
struct ScreenAnswers {
    AnswerHook<> noticeArrived;
    AnswerHook<const std::string&> topText;
    AnswerHook<const std::string&> visibility;
    AnswerHook<const std::string&> topBannerImage;
    // The ad units are known: the rewarded video may load.
    AnswerHook<> adUnitsReady;
    // A coin sync that asked for a video after it was answered.
    AnswerHook<> videoAfterCoinSync;
    AnswerHook<> withdrawalFailed;
    AnswerHook<const std::string&, const std::string&> taskValues;
    AnswerHook<const std::string&> transactions;
    AnswerHook<const std::string&> shareCodeAnswer;
};
