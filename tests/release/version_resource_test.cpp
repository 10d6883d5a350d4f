// The version resources of the DLL and the program, read back as Windows' file properties read
// them, and against the version the plug-in reports to the host.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "hostsim/instance.h"
#include "plugin/version.h"
#include "tests/support/plugin_fixture.h"

namespace {

std::wstring widen(const std::string& s) {
    std::wstring out(s.size(), L'\0');
    out.resize(static_cast<size_t>(
        MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), &out[0], static_cast<int>(out.size()))));
    return out;
}

std::string narrow(const wchar_t* s) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, s, -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n : 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, s, -1, &out[0], n, nullptr, nullptr);
    out.resize(out.size() - 1);
    return out;
}

class VersionInfo {
public:
    // False when the file has no version resource.
    bool load(const std::string& file) {
        const std::wstring path = widen(kv::hostsim::native::executable_dir() + "/" + file);
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
        if (size == 0) return false;
        block_.assign(size, 0);
        return GetFileVersionInfoW(path.c_str(), 0, size, block_.data()) != 0;
    }

    const VS_FIXEDFILEINFO* fixed() {
        void* value = nullptr;
        UINT length = 0;
        if (!VerQueryValueW(block_.data(), L"\\", &value, &length) || length < sizeof(VS_FIXEDFILEINFO)) return nullptr;
        return static_cast<const VS_FIXEDFILEINFO*>(value);
    }

    // A string of the first language the file lists, as Explorer shows it; "<missing>" if absent.
    std::string text(const wchar_t* field) {
        void* value = nullptr;
        UINT length = 0;
        if (!VerQueryValueW(block_.data(), L"\\VarFileInfo\\Translation", &value, &length) || length < 4)
            return "<no translation>";
        const WORD* language = static_cast<const WORD*>(value);
        wchar_t query[96];
        swprintf(query, 96, L"\\StringFileInfo\\%04x%04x\\%ls", language[0], language[1], field);
        if (!VerQueryValueW(block_.data(), query, &value, &length) || length == 0) return "<missing>";
        return narrow(static_cast<const wchar_t*>(value));
    }

private:
    std::vector<unsigned char> block_;
};

std::string four_parts(DWORD most, DWORD least) {
    char text[64];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", HIWORD(most), LOWORD(most), HIWORD(least), LOWORD(least));
    return text;
}

TEST(VersionResource, BothFilesCarryTheProjectsFields) {
    const struct {
        const char* file;
        const char* internal_name;
        const char* description;
        DWORD type;
    } files[] = {
        {"Kelvorin.dll", "Kelvorin", KV_DLL_DESCRIPTION, VFT_DLL},
        {"plughost.exe", "plughost", KV_EXE_DESCRIPTION, VFT_APP},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.file);
        VersionInfo info;
        ASSERT_TRUE(info.load(f.file)) << "no version resource";
        const VS_FIXEDFILEINFO* fixed = info.fixed();
        ASSERT_NE(fixed, nullptr);
        EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
        EXPECT_EQ(four_parts(fixed->dwFileVersionMS, fixed->dwFileVersionLS), KV_VERSION_TEXT);
        EXPECT_EQ(four_parts(fixed->dwProductVersionMS, fixed->dwProductVersionLS), KV_VERSION_TEXT);
        EXPECT_EQ(fixed->dwFileType, f.type);

        const struct {
            const wchar_t* name;
            std::string value;
        } fields[] = {
            {L"FileVersion", KV_VERSION_TEXT},      {L"ProductVersion", KV_VERSION_TEXT},
            {L"ProductName", "Morvalenquist"},      {L"FileDescription", f.description},
            {L"InternalName", f.internal_name},     {L"OriginalFilename", f.file},
            {L"CompanyName", KV_COMPANY},           {L"LegalCopyright", KV_COPYRIGHT},
        };
        for (const auto& field : fields) EXPECT_EQ(info.text(field.name), field.value) << narrow(field.name);
    }
}

TEST(VersionResource, FileVersionIsTheVersionThePluginReports) {
    kv::hostsim::Instance inst(kvtest::plugin());
    ASSERT_EQ(inst.open(), 1);
    const PluginRecord* r = inst.record();
    const std::string reported =
        std::to_string(r->plugin_version_major) + "." + std::to_string(r->plugin_version_minor) + ".";
    const std::string name = r->plugin_name;
    inst.close();

    VersionInfo info;
    ASSERT_TRUE(info.load("Kelvorin.dll"));
    const std::string file_version = info.text(L"FileVersion");
    EXPECT_EQ(file_version.compare(0, reported.size(), reported), 0)
        << "FileVersion " << file_version << ", PI_Open reports " << reported;
    EXPECT_EQ(info.text(L"ProductName"), name);
}

}  // namespace
