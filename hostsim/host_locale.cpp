#include "hostsim/host_locale.h"

#include <clocale>
#include <cstring>

namespace kv::hostsim {

HostLocale::HostLocale(const char* name) {
    const char* now = std::setlocale(LC_ALL, nullptr);
    if (now == nullptr || std::strlen(now) >= sizeof saved_) return;
    std::strcpy(saved_, now);
    ok_ = std::setlocale(LC_ALL, name) != nullptr;
}

HostLocale::~HostLocale() {
    if (saved_[0] != '\0') std::setlocale(LC_ALL, saved_);
}

}  // namespace kv::hostsim
