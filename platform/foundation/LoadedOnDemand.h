#pragma once

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

// Something the program is given by code it may load only when first needed (a module,
// LoadableModule): that code provides it; the program sets a loader, asked the first time it
// is needed and nothing has been provided. A loader that fails, or that runs and provides
// nothing, is asked again the next time. Kept in a function-local static of one .cpp file of
// the program, so that the program and its modules share the one object.
template <class T> class LoadedOnDemand {
public:
    // Nothing (nullopt) takes back what was provided.
    void provide(std::optional<T> value) { value_ = std::move(value); }
    void setLoader(std::function<void()> load) { loader_ = std::move(load); }
    bool isProvided() const { return value_.has_value(); }

    // What is provided, loaded first when nothing is. Throws std::runtime_error with `none`
    // when there is no loader to ask (or it is being asked already), with `notProvided` when it
    // ran and provided nothing; what the loader throws passes through.
    const T& get(const std::string& none, const std::string& notProvided)
    {
        if (!value_ && loader_ && !loading_) {
            loading_ = true;
            struct Done {
                bool& loading;
                ~Done() { loading = false; }
            } done{loading_};
            const auto load = loader_; // a copy: what it loads may set loaders of its own
            load();
            if (!value_)
                throw std::runtime_error(notProvided);
        }
        if (!value_)
            throw std::runtime_error(none);
        return *value_;
    }

private:
    std::optional<T> value_;
    std::function<void()> loader_;
    bool loading_ = false;
};
