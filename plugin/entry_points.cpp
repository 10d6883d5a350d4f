// The eight names the host resolves. The host calls them one at a time, from one thread.
#include <cstdint>

#include "host/host_abi.h"
#include "plugin/lifecycle.h"
#include "plugin/render_pass.h"
#include "script/requester.h"
#include "script/script_params.h"

// First call for an instance: identity, and the parameter block unless the host supplies one.
KV_EXPORT int32_t KV_STDCALL PI_Open(PluginRecord* record) { return open_instance(record); }

KV_EXPORT int32_t KV_STDCALL PI_About(PluginRecord* record) { return show_about(record); }

// A script's parameter text renders once; no text opens the info requester.
KV_EXPORT int32_t KV_STDCALL PI_Parameters(PluginRecord* record, const char* text) {
    if (text == nullptr) return open_info_requester(record);
    return apply_script_parameters(record, text);
}

// Host messages for the info requester.
KV_EXPORT int32_t KV_STDCALL PI_Msg(PluginRecord* record, int32_t message, int32_t handle, int32_t* event) {
    return requester_message(record, message, handle, event);
}

KV_EXPORT int32_t KV_STDCALL PI_Start(int32_t, int32_t, int32_t, int32_t, int32_t) { return 1; }

// The effect: renders the destination from the stored parameters, within request 130.
KV_EXPORT int32_t KV_STDCALL PI_Work(PluginRecord* record) { return render_pass(record); }

KV_EXPORT void KV_STDCALL PI_Finish(int32_t) {}

// Last call for an instance.
KV_EXPORT void KV_STDCALL PI_Close(PluginRecord* record) { close_instance(record); }
