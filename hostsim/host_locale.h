// The host's C locale, as a localised host sets it at start-up.
#pragma once

namespace kv::hostsim {

// A locale of this system that writes numbers with a decimal comma.
const char* decimal_comma_locale();

// Sets the process's C locale (every category) to name for its lifetime, then back.
class HostLocale {
public:
    explicit HostLocale(const char* name);
    ~HostLocale();
    HostLocale(const HostLocale&) = delete;
    HostLocale& operator=(const HostLocale&) = delete;
    bool ok() const { return ok_; }

private:
    bool ok_ = false;
    char saved_[256] = {};
};

}  // namespace kv::hostsim
