#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct InputField;
struct Toggle;

// The controllers' public operations and fields by their names in the code
// ("SpinWheel", "Spin"), so an automation script can drive the app as a
// player would. Scene builders register what they wire.
class Commands {
public:
    using Operation = std::function<void(std::optional<int>)>;
    // An operation that takes texts (an answer body, an address).
    using TextOperation = std::function<void(const std::vector<std::string>&)>;

    void addOperation(const std::string& className, const std::string& name, std::function<void()> operation);
    void addOperation(const std::string& className, const std::string& name, std::function<void(int)> operation);
    // Called with exactly `texts` texts.
    void addTextOperation(const std::string& className, const std::string& name, std::size_t texts,
        TextOperation operation);
    void addInputField(const std::string& className, const std::string& name, InputField* field);
    void addToggle(const std::string& className, const std::string& name, Toggle* toggle);

    bool hasClass(std::string_view className) const;
    // Null when the class or the member is not registered.
    const Operation* operation(std::string_view className, std::string_view name) const;
    // Whether the operation takes an integer.
    bool takesInt(std::string_view className, std::string_view name) const;
    // Null when there is no such text operation; textCount is then 0.
    const TextOperation* textOperation(std::string_view className, std::string_view name) const;
    std::size_t textCount(std::string_view className, std::string_view name) const;
    InputField* inputField(std::string_view className, std::string_view name) const;
    Toggle* toggle(std::string_view className, std::string_view name) const;

private:
    struct Entry {
        Operation operation;
        bool takesInt = false;
    };
    struct TextEntry {
        TextOperation operation;
        std::size_t texts = 0;
    };
    struct Members {
        std::map<std::string, Entry, std::less<>> operations;
        std::map<std::string, TextEntry, std::less<>> textOperations;
        std::map<std::string, InputField*, std::less<>> inputFields;
        std::map<std::string, Toggle*, std::less<>> toggles;
    };
    const Members* find(std::string_view className) const;

    std::map<std::string, Members, std::less<>> classes_;
};

} // namespace engine
