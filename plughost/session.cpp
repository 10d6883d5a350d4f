/*
 * Runs one plug-in instance for its owner. start loads the module, creates the instance and sets
 * its host version and thread count before opening it, render lends it two buffers for one
 * parameter call, and the destructor closes it.
 */
#include "plughost/session.h"

#include "system/native.h"

namespace kv::plughost {

std::unique_ptr<Session> Session::start(const HostSettings& settings, std::string* error) {
    std::unique_ptr<Session> s(new Session);
    // The default as the system spells it: the program's folder and the module's name joined
    // with one kind of separator.
    const std::string path =
        settings.plugin_path.empty() ? system::system_spelling(hostsim::default_module_path()) : settings.plugin_path;
    s->module_ = hostsim::PluginModule::load(path, error);
    if (!s->module_) return nullptr;
    s->instance_ = std::make_unique<hostsim::Instance>(*s->module_);
    hostsim::Instance& inst = *s->instance_;
    inst.set_host_version(settings.version_major, settings.version_minor);
    inst.rows().threads = settings.threads > 0 ? settings.threads : system::usable_cpus();
    if (inst.open() != 1) {
        // Dropped here so that the destructor does not close an instance that never opened.
        s->instance_.reset();
        *error = "the plug-in '" + path + "' could not open an instance";
        return nullptr;
    }
    return s;
}

Session::~Session() {
    if (instance_) instance_->close();
}

void Session::render(hostsim::Buffer* source, hostsim::Buffer* destination, const std::string& text) {
    hostsim::Instance& inst = *instance_;
    destination->fill_bytes(0);
    inst.set_source(source);
    inst.set_destination(destination);
    inst.set_area(0, 0, destination->width(), destination->height());
    inst.parameters(text.c_str());
    // The buffers are the caller's, so the instance keeps no pointer to them between calls.
    inst.set_source(nullptr);
    inst.set_destination(nullptr);
}

}  // namespace kv::plughost
