/*
 * Saves a variable's value before set changes it and puts the saved values back on destruction; a
 * saved nullopt means the variable was absent, so it is unset again.
 */
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Sets or unsets environment variables for one test and puts the old values back afterwards.
class ScopedEnvironment
{
public:
    ~ScopedEnvironment()
    {
        // Newest first, so a name set twice ends at the value saved by its first set.
        for (auto it = saved.rbegin(); it != saved.rend(); ++it)
            apply (it->first, it->second);
    }

    void set (const char* name, const std::optional<std::string>& value)
    {
        const char* current = std::getenv (name);
        saved.emplace_back (name, current != nullptr ? std::optional<std::string> (current) : std::nullopt);
        apply (name, value);
    }

private:
    static void apply (const std::string& name, const std::optional<std::string>& value)
    {
        if (value.has_value())
            ::setenv (name.c_str(), value->c_str(), 1);
        else
            ::unsetenv (name.c_str());
    }

    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};
