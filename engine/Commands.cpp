/*
 * Keeps a two-level name table: a class name leads to its members, and a member name to an
 * operation, a text operation, an input field or a toggle. Adding creates the class entry on first
 * use and replaces an earlier registration of the same kind and name. Lookups go through find and
 * change nothing. Fields and toggles are held as plain pointers that this table does not own.
 */
#include "engine/Commands.h"

namespace engine {

void Commands::addOperation(const std::string& className, const std::string& name, std::function<void()> operation)
{
    // Wrapped to the shared signature; an integer passed by the caller is dropped.
    classes_[className].operations[name] = Entry { [op = std::move(operation)](std::optional<int>) { op(); }, false };
}

void Commands::addOperation(const std::string& className, const std::string& name, std::function<void(int)> operation)
{
    // A call without an integer passes 0. Both overloads fill one map, so the later registration
    // of a name also decides takesInt.
    classes_[className].operations[name]
        = Entry { [op = std::move(operation)](std::optional<int> value) { op(value.value_or(0)); }, true };
}

void Commands::addTextOperation(const std::string& className, const std::string& name, std::size_t texts,
    TextOperation operation)
{
    // The count is stored beside the operation so that a caller can read it through textCount
    // before calling.
    classes_[className].textOperations[name] = TextEntry { std::move(operation), texts };
}

void Commands::addInputField(const std::string& className, const std::string& name, InputField* field)
{
    classes_[className].inputFields[name] = field;
}

void Commands::addToggle(const std::string& className, const std::string& name, Toggle* toggle)
{
    classes_[className].toggles[name] = toggle;
}

const Commands::Members* Commands::find(std::string_view className) const
{
    auto it = classes_.find(className);
    return it == classes_.end() ? nullptr : &it->second;
}

bool Commands::hasClass(std::string_view className) const
{
    return find(className) != nullptr;
}

const Commands::Operation* Commands::operation(std::string_view className, std::string_view name) const
{
    const Members* members = find(className);
    if (!members)
        return nullptr;
    auto it = members->operations.find(name);
    // Points into the map, whose nodes stay put as others are added; registering the name again
    // changes the operation behind this pointer.
    return it == members->operations.end() ? nullptr : &it->second.operation;
}

bool Commands::takesInt(std::string_view className, std::string_view name) const
{
    const Members* members = find(className);
    if (!members)
        return false;
    auto it = members->operations.find(name);
    return it != members->operations.end() && it->second.takesInt;
}

const Commands::TextOperation* Commands::textOperation(std::string_view className, std::string_view name) const
{
    const Members* members = find(className);
    if (!members)
        return nullptr;
    auto it = members->textOperations.find(name);
    return it == members->textOperations.end() ? nullptr : &it->second.operation;
}

std::size_t Commands::textCount(std::string_view className, std::string_view name) const
{
    const Members* members = find(className);
    if (!members)
        return 0;
    auto it = members->textOperations.find(name);
    // 0 can also mean a registered operation that takes no texts; textOperation tells the two
    // apart.
    return it == members->textOperations.end() ? 0 : it->second.texts;
}

InputField* Commands::inputField(std::string_view className, std::string_view name) const
{
    const Members* members = find(className);
    if (!members)
        return nullptr;
    auto it = members->inputFields.find(name);
    return it == members->inputFields.end() ? nullptr : it->second;
}

Toggle* Commands::toggle(std::string_view className, std::string_view name) const
{
    const Members* members = find(className);
    if (!members)
        return nullptr;
    auto it = members->toggles.find(name);
    return it == members->toggles.end() ? nullptr : it->second;
}

} // namespace engine
