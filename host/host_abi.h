// The host's binary interface as the plug-in sees it: records, the request entry and its codes.
// Every offset below is part of the host's ABI; the static_asserts pin them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

static_assert(sizeof(void*) == 4, "pointers travel in 32-bit request words");

struct PluginRecord;
struct PixelBuffer;

// The host's request entry. The record is always the one of the current call.
typedef int32_t(KV_STDCALL* HostRequest)(PluginRecord* record, int32_t code, void* params);

// A buffer's fill operation; the result is ignored.
typedef int32_t(KV_CDECL* PixelFill)(PixelBuffer* buffer, int32_t value);

// Row function handed over with kRequestRunRows. The only plug-in code the host may run on
// several threads at once, on disjoint row ranges.
typedef int32_t(KV_CDECL* RowFunction)(int32_t worker, int32_t first_row, int32_t last_row, void* job);

// Channel slots within PixelBuffer::channel_offset.
enum ChannelSlot { kColour1 = 0, kColour2 = 1, kColour3 = 2, kAlpha = 3 };

struct PixelBuffer {
    int32_t width;
    int32_t height;
    // Byte position of each channel within a pixel; a permutation of 0..3.
    int8_t channel_offset[4];
    // Rows from the top, 4 bytes per pixel, stride width * 4.
    uint32_t* pixels;
    uint8_t host_private_16[16];
    PixelFill fill;
};

static_assert(offsetof(PixelBuffer, width) == 0, "");
static_assert(offsetof(PixelBuffer, height) == 4, "");
static_assert(offsetof(PixelBuffer, channel_offset) == 8, "");
static_assert(offsetof(PixelBuffer, pixels) == 12, "");
static_assert(offsetof(PixelBuffer, fill) == 32, "");
static_assert(sizeof(PixelBuffer) == 36, "");

enum { kPluginNameCapacity = 128 };

// The host's per-instance record. The host_private fields are the host's and are never touched.
struct PluginRecord {
    int32_t host_version_major;
    int32_t host_version_minor;
    uint8_t host_private_8[128];
    int32_t plugin_version_major;
    int32_t plugin_version_minor;
    char plugin_name[kPluginNameCapacity];
    void* data;
    int32_t data_size;
    HostRequest request;
    uint8_t host_private_284[24];
    // Handed back unchanged with kRequestTakeResult.
    int32_t area[4];
    uint8_t host_private_324[4];
    PixelBuffer* destination;
    PixelBuffer* source;
};

static_assert(offsetof(PluginRecord, host_version_major) == 0, "");
static_assert(offsetof(PluginRecord, host_version_minor) == 4, "");
static_assert(offsetof(PluginRecord, plugin_version_major) == 136, "");
static_assert(offsetof(PluginRecord, plugin_version_minor) == 140, "");
static_assert(offsetof(PluginRecord, plugin_name) == 144, "");
static_assert(offsetof(PluginRecord, data) == 272, "");
static_assert(offsetof(PluginRecord, data_size) == 276, "");
static_assert(offsetof(PluginRecord, request) == 280, "");
static_assert(offsetof(PluginRecord, area) == 308, "");
static_assert(offsetof(PluginRecord, destination) == 328, "");
static_assert(offsetof(PluginRecord, source) == 332, "");
static_assert(sizeof(PluginRecord) == 336, "");

// Request codes; the words each takes are listed beside it.
enum RequestCode : int32_t {
    kRequestRunEffect = 130,        // 0, 0, 0: runs PI_Start, PI_Work, PI_Finish before returning
    kRequestShowAbout = 134,        // text pointer; the result is PI_About's result
    kRequestTakeResult = 138,       // the four area words
    kRequestCreateRequester = 228,  // width, height, 0, 0, 31, 0; returns a handle
    kRequestCloseRequester = 229,   // handle
    kRequestRequester = 230,        // subcode, then the subcode's words
    kRequestRunRows = 968,          // row function, first row, last row, job, 0, 0, 0, 0
};

// Subcodes of kRequestRequester.
enum RequesterOp : int32_t {
    kRequesterOpen = 3,       // handle
    kRequesterAddGadget = 10, // handle, x, y, width, height, identifier, kind word, text
    kRequesterPrint = 20,     // handle, text, x, y, 1, 0, 0
};

// Messages the host sends to PI_Msg.
enum HostMessage : int32_t {
    kMessageRequesterOpened = 100,  // handle of the requester to fill
    kMessageRequesterClosed = 101,
    kMessageGadget = 201,           // event data word 0: gadget identifier
};

// Request 968 exists from host version 5.1 on.
enum { kRunRowsSinceMajor = 5, kRunRowsSinceMinor = 1 };

// Packs a pointer into a request word.
inline int32_t host_word(const void* p) { return static_cast<int32_t>(reinterpret_cast<intptr_t>(p)); }

inline int32_t host_request(PluginRecord* record, int32_t code, int32_t* words) {
    return record->request(record, code, words);
}
