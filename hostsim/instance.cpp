#include "hostsim/instance.h"

#include <cstring>

namespace kv::hostsim {

namespace {

std::string copy_text(int32_t word) {
    const char* p = reinterpret_cast<const char*>(static_cast<intptr_t>(word));
    return p == nullptr ? std::string("(null)") : std::string(p);
}

}  // namespace

Instance::Instance(const PluginModule& module) : module_(module), block_(new Block{}) {
    block_->owner = this;
    record()->request = &Instance::request_entry;
}

Instance::~Instance() = default;

void Instance::set_host_version(int32_t major, int32_t minor) {
    record()->host_version_major = major;
    record()->host_version_minor = minor;
}

void Instance::set_area(int32_t a, int32_t b, int32_t c, int32_t d) {
    int32_t* area = record()->area;
    area[0] = a;
    area[1] = b;
    area[2] = c;
    area[3] = d;
}

void Instance::set_source(Buffer* buffer) { record()->source = buffer ? buffer->descriptor() : nullptr; }

void Instance::set_destination(Buffer* buffer) {
    record()->destination = buffer ? buffer->descriptor() : nullptr;
}

void Instance::set_fp_environment(const FpEnvironment& env) {
    fp_set_ = true;
    fp_ = env;
}

template <class Call>
int32_t Instance::entry_call(const char* name, Call call) {
    const bool outermost = depth_ == 0;
    const FpEnvironment caller = read_fp_environment();
    if (outermost) {
        load_fp_environment(fp_set_ ? fp_ : caller);
        host_fp_ = read_fp_environment();
    }
    ++depth_;
    const int32_t result = call();
    --depth_;
    check_fp(std::string("after ") + name);
    if (outermost) load_fp_environment(caller);
    return result;
}

void Instance::check_fp(const std::string& where) {
    const std::string problem = fp_mismatch(host_fp_);
    if (problem.empty()) return;
    contract_violations.push_back(where + ": " + problem);
    load_fp_environment(host_fp_);  // one fault, one report
}

int32_t KV_STDCALL Instance::request_entry(PluginRecord* record, int32_t code, void* params) {
    Block* block = reinterpret_cast<Block*>(record);
    return block->owner->answer(code, static_cast<int32_t*>(params));
}

int32_t Instance::answer(int32_t code, int32_t* words) {
    check_fp("in request " + std::to_string(code));
    LoggedRequest entry{code, {}, {}};
    const int n = words == nullptr ? 0 : word_count(code, words[0]);
    if (words == nullptr) contract_violations.push_back("request " + std::to_string(code) + " without words");
    if (n < 0) contract_violations.push_back("unknown request " + std::to_string(code));
    for (int i = 0; i < n; ++i) entry.words.push_back(words[i]);
    const int ti = n > 0 ? text_word(code, words[0]) : -1;
    if (ti >= 0 && ti < n) entry.texts.push_back(copy_text(words[ti]));
    log.push_back(entry);
    if (words == nullptr || n < 0) return 0;

    change_fp(code, During::kStart);
    const int32_t result = respond(code, words);
    change_fp(code, During::kEnd);
    return result;
}

void Instance::change_fp(int32_t code, During when) {
    for (const FpChange& c : fp_changes) {
        if (c.code != code || c.when != when) continue;
        load_fp_environment(c.env);
        host_fp_ = read_fp_environment();  // as the processor holds it
    }
}

int32_t Instance::respond(int32_t code, int32_t* words) {
    switch (code) {
        case kRequestRunEffect:
            return effect();
        case kRequestShowAbout:
            about_text = copy_text(words[0]);
            return about_result;
        case kRequestTakeResult:
            results.push_back({words[0], words[1], words[2], words[3]});
            return 1;
        case kRequestCreateRequester:
            requester = RequesterModel{};
            requester.handle = next_handle_++;
            requester.width = words[0];
            requester.height = words[1];
            requester.created = true;
            return requester.handle;
        case kRequestCloseRequester:
            if (requester.opened && !requester.closed) {
                requester.closed = true;
                queue_.push_back(Message{kMessageRequesterClosed, requester.handle, {}, false});
            }
            return 1;
        case kRequestRequester:
            return answer_requester(words);
        case kRequestRunRows: {
            const PluginRecord* r = record();
            const bool offered = r->host_version_major > kRunRowsSinceMajor ||
                                 (r->host_version_major == kRunRowsSinceMajor &&
                                  r->host_version_minor >= kRunRowsSinceMinor);
            if (!offered) {
                // An older host does not know this request and renders nothing.
                contract_violations.push_back("request 968 sent to a host older than 5.1");
                return 0;
            }
            RowFunction fn;
            void* fn_word = reinterpret_cast<void*>(static_cast<intptr_t>(words[0]));
            std::memcpy(&fn, &fn_word, sizeof fn);
            rows_.environment_set = true;
            rows_.environment = host_fp_;
            rows_.run(fn, words[1], words[2], reinterpret_cast<void*>(static_cast<intptr_t>(words[3])));
            for (const std::string& v : rows_.fp_violations) contract_violations.push_back(v);
            return 1;
        }
        default:
            return 0;
    }
}

int32_t Instance::answer_requester(int32_t* words) {
    const int32_t handle = words[1];
    switch (words[0]) {
        case kRequesterOpen:
            if (!requester.created || handle != requester.handle)
                contract_violations.push_back("request 230/3 for unknown requester " + std::to_string(handle));
            requester.opened = true;
            queue_.push_back(Message{kMessageRequesterOpened, handle, {}, false});
            return 1;
        case kRequesterAddGadget:
            requester.gadgets.push_back(
                Gadget{handle, words[2], words[3], words[4], words[5], words[6], words[7], copy_text(words[8])});
            return 1;
        case kRequesterPrint:
            requester.lines.push_back(
                PrintedLine{handle, copy_text(words[2]), words[3], words[4], {words[5], words[6], words[7]}});
            return 1;
        default:
            contract_violations.push_back("unknown requester operation " + std::to_string(words[0]));
            return 0;
    }
}

int32_t Instance::effect() {
    if (before_effect) before_effect(*this);
    const PluginRecord* r = record();
    std::array<double, 4> seen{0, 0, 0, 0};
    if (r->data != nullptr && r->data_size >= 32) std::memcpy(seen.data(), r->data, sizeof seen);
    effect_params.push_back(seen);
    const EntryPoints& e = module_.entry();
    e.start(0, 0, 0, 0, 0);
    check_fp("after PI_Start");
    e.work(record());
    check_fp("after PI_Work");
    e.finish(0);
    check_fp("after PI_Finish");
    return 1;
}

int32_t Instance::open() {
    int32_t result = entry_call("PI_Open", [&] { return module_.entry().open(record()); });
    pump_messages();
    return result;
}

int32_t Instance::about() {
    int32_t result = entry_call("PI_About", [&] { return module_.entry().about(record()); });
    pump_messages();
    return result;
}

int32_t Instance::parameters(const char* text) {
    int32_t result = entry_call("PI_Parameters", [&] { return module_.entry().parameters(record(), text); });
    pump_messages();
    return result;
}

int32_t Instance::message(int32_t msg, int32_t handle, int32_t* event) {
    int32_t result = entry_call("PI_Msg", [&] { return module_.entry().msg(record(), msg, handle, event); });
    pump_messages();
    return result;
}

int32_t Instance::run_effect() {
    int32_t result = entry_call("the effect", [&] { return effect(); });
    pump_messages();
    return result;
}

void Instance::close() {
    entry_call("PI_Close", [&] {
        module_.entry().close(record());
        return 0;
    });
    pump_messages();
}

int32_t Instance::press_gadget(int32_t identifier) {
    queue_.push_back(Message{kMessageGadget, requester.handle, {identifier, 0, 0, 0}, true});
    pump_messages();
    return 1;
}

void Instance::pump_messages() {
    if (depth_ > 0) return;  // never from inside an entry point
    while (!queue_.empty()) {
        Message m = queue_.front();
        queue_.pop_front();
        if (m.message == kMessageRequesterClosed && requester.handle == m.handle) requester.opened = false;
        entry_call("PI_Msg", [&] {
            return module_.entry().msg(record(), m.message, m.handle, m.has_event ? m.event.data() : nullptr);
        });
    }
}

std::vector<std::string> Instance::describe_log() const {
    std::vector<std::string> out;
    for (const LoggedRequest& r : log) out.push_back(r.describe());
    return out;
}

void Instance::clear_log() {
    log.clear();
    results.clear();
    effect_params.clear();
    contract_violations.clear();
}

}  // namespace kv::hostsim
