#include "script/requester.h"

namespace {
int32_t g_open_handle = 0;  // 0: no requester open
}

int32_t open_info_requester(PluginRecord*) { return 1; }

int32_t requester_message(PluginRecord*, int32_t, int32_t, int32_t*) { return 1; }

void close_open_requester(PluginRecord* record) {
    if (g_open_handle == 0) return;
    int32_t words[1] = {g_open_handle};
    host_request(record, kRequestCloseRequester, words);
    g_open_handle = 0;
}
