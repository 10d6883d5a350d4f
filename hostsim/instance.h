// One plug-in instance as the host sees it: its record, its buffers, and the host's answers to
// the plug-in's requests. Entry points are called one at a time; host messages are delivered
// only between entry-point calls.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/host_abi.h"
#include "hostsim/buffer.h"
#include "hostsim/fp_environment.h"
#include "hostsim/plugin_module.h"
#include "hostsim/request_log.h"
#include "hostsim/requester_model.h"
#include "hostsim/row_runner.h"

namespace kv::hostsim {

constexpr size_t kRecordBytes = 512;

class Instance {
public:
    explicit Instance(const PluginModule& module);
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    PluginRecord* record() { return reinterpret_cast<PluginRecord*>(block_->bytes); }
    unsigned char* record_bytes() { return block_->bytes; }

    // Host settings written into the record.
    void set_host_version(int32_t major, int32_t minor);
    void set_area(int32_t a, int32_t b, int32_t c, int32_t d);
    void set_source(Buffer* buffer);
    void set_destination(Buffer* buffer);
    RowRunner& rows() { return rows_; }
    // The floating-point environment the host's threads compute in: entry points are called
    // in it and row parts start in it. Unset, it is whatever the calling thread has.
    void set_fp_environment(const FpEnvironment& env);
    // The host's environment as the last outermost entry-point call loaded it, or as the last
    // change below left it.
    const FpEnvironment& host_fp() const { return host_fp_; }
    // A host whose request handler changes its own floating-point environment (sets rounding,
    // leaves flags raised): on answering a request of this code, at its start or once its work
    // is done, the host loads env, and from then on that is what the module must hand back.
    enum class During { kStart, kEnd };
    struct FpChange {
        int32_t code;
        During when;
        FpEnvironment env;
    };
    std::vector<FpChange> fp_changes;

    // Entry points; each delivers the messages it caused once it has returned.
    int32_t open();
    int32_t about();
    int32_t parameters(const char* text);
    int32_t message(int32_t message, int32_t handle, int32_t* event);
    int32_t run_effect();  // PI_Start, PI_Work, PI_Finish, as request 130 does
    void close();

    // The user presses a gadget of the open requester: message 201.
    int32_t press_gadget(int32_t identifier);
    // Delivers queued host messages, one at a time.
    void pump_messages();

    // What the plug-in did.
    std::vector<LoggedRequest> log;
    std::vector<std::string> contract_violations;
    RequesterModel requester;
    std::string about_text;
    int32_t about_result = 1;                     // what request 134 answers
    std::vector<std::array<int32_t, 4>> results;  // area words of each request 138
    std::vector<std::array<double, 4>> effect_params;  // the parameter block as each effect run saw it
    // Called inside request 130 before the effect runs (tests change the record here).
    std::function<void(Instance&)> before_effect;

    std::vector<std::string> describe_log() const;
    void clear_log();

private:
    struct Block {
        alignas(8) unsigned char bytes[kRecordBytes];
        Instance* owner;
    };
    static int32_t KV_STDCALL request_entry(PluginRecord* record, int32_t code, void* params);
    int32_t answer(int32_t code, int32_t* words);
    int32_t respond(int32_t code, int32_t* words);
    void change_fp(int32_t code, During when);
    int32_t answer_requester(int32_t* words);
    int32_t effect();
    // Calls an entry point in the host's environment; afterwards checks that the module gave
    // it back and puts the calling thread's own back.
    template <class Call>
    int32_t entry_call(const char* name, Call call);
    // Records a contract violation unless the calling thread is in the host's environment.
    void check_fp(const std::string& where);

    struct Message {
        int32_t message, handle;
        std::array<int32_t, 4> event;
        bool has_event;
    };

    const PluginModule& module_;
    std::unique_ptr<Block> block_;
    RowRunner rows_;
    std::deque<Message> queue_;
    int depth_ = 0;  // > 0 while an entry point runs
    bool fp_set_ = false;
    FpEnvironment fp_;       // as set
    FpEnvironment host_fp_;  // as the outermost entry-point call found it, once loaded
    int32_t next_handle_ = 1001;
};

}  // namespace kv::hostsim
