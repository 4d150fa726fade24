// StateRegistry: the application's state, one value per type, registered at start-up and found by type.
//
// The registry owns what it holds and destroys it with itself. A type is registered at most once and its
// value is never replaced. No locks: the setup hook registers before any command runs, and commands read
// on the same thread afterwards.
#pragma once

#include <map>
#include <memory>
#include <typeindex>
#include <typeinfo>

namespace platform::webview {

class StateRegistry {
public:
    // Takes the one value of type T; false (and the value is destroyed) when a T is registered already.
    template <class T>
    bool manage(std::unique_ptr<T> value)
    {
        Held held(value.release(), [](void* p) { delete static_cast<T*>(p); });
        return values_.try_emplace(std::type_index(typeid(T)), std::move(held)).second;
    }

    // The registered T, or nullptr when none is.
    template <class T>
    T* get() const
    {
        const auto found = values_.find(std::type_index(typeid(T)));
        return found == values_.end() ? nullptr : static_cast<T*>(found->second.get());
    }

private:
    using Held = std::unique_ptr<void, void (*)(void*)>;
    std::map<std::type_index, Held> values_;
};

} // namespace platform::webview
