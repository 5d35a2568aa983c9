// The resource table: what the program registers at start-up, found by type
// and name. Names and types are 16-bit ids or strings; a string "#123" is the
// id 123, and strings compare without regard to case.
#include "resource_table.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace {

struct ResourceName {
    bool isId = false;
    WORD id = 0;
    std::string text;  // upper case

    static ResourceName From(LPCSTR name) {
        ResourceName result;
        if (IS_INTRESOURCE(name)) {
            result.isId = true;
            result.id = static_cast<WORD>(reinterpret_cast<std::uintptr_t>(name));
            return result;
        }
        const std::string_view text(name);
        if (text.size() > 1 && text.front() == '#') {
            unsigned value = 0;
            const auto [end, error] = std::from_chars(text.data() + 1, text.data() + text.size(), value);
            if (error == std::errc() && end == text.data() + text.size() && value <= 0xFFFF) {
                result.isId = true;
                result.id = static_cast<WORD>(value);
                return result;
            }
        }
        result.text.reserve(text.size());
        for (char c : text) result.text.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
        return result;
    }

    friend bool operator==(const ResourceName&, const ResourceName&) = default;
};

struct Resource {
    ResourceName type;
    ResourceName name;
    WORD language = 0;
    const void* data = nullptr;
    DWORD size = 0;
};

// Built on first use, so that registration from a static initialiser works
// whatever the order of initialisation. A deque keeps every entry in place,
// which lets an HRSRC be the entry's address.
std::deque<Resource>& Table() {
    static std::deque<Resource> table;
    return table;
}

const Resource* Lookup(HRSRC handle) {
    for (const Resource& resource : Table()) {
        if (reinterpret_cast<const void*>(&resource) == reinterpret_cast<const void*>(handle)) return &resource;
    }
    return nullptr;
}

// The one module of the process. A function rather than a constant, which
// would be initialised dynamically and could be read before that.
HMODULE ProcessModule() {
    return reinterpret_cast<HMODULE>(static_cast<std::uintptr_t>(0x400000));
}

}  // namespace

void RegisterResources(const RESOURCE_ENTRY* entries, std::size_t count) {
    if (entries == nullptr) return;
    for (std::size_t i = 0; i < count; ++i) {
        const RESOURCE_ENTRY& entry = entries[i];
        if (entry.type == nullptr || entry.name == nullptr) continue;
        Resource resource{ResourceName::From(entry.type), ResourceName::From(entry.name), entry.language, entry.data,
                          entry.size};
        auto& table = Table();
        const auto same = std::find_if(table.begin(), table.end(), [&](const Resource& r) {
            return r.type == resource.type && r.name == resource.name && r.language == resource.language;
        });
        if (same != table.end()) {
            *same = std::move(resource);
        } else {
            table.push_back(std::move(resource));
        }
    }
}

HMODULE GetModuleHandleA(LPCSTR) {
    return ProcessModule();
}

HRSRC FindResourceA(HMODULE, LPCSTR name, LPCSTR type) {
    if (name == nullptr || type == nullptr) return nullptr;
    const ResourceName wantedName = ResourceName::From(name);
    const ResourceName wantedType = ResourceName::From(type);
    for (Resource& resource : Table()) {
        if (resource.type == wantedType && resource.name == wantedName) return reinterpret_cast<HRSRC>(&resource);
    }
    return nullptr;
}

HGLOBAL LoadResource(HMODULE, HRSRC handle) {
    const Resource* resource = Lookup(handle);
    // The data is the program's constant data; HGLOBAL is merely untyped.
    return resource != nullptr ? const_cast<void*>(resource->data) : nullptr;
}

LPVOID LockResource(HGLOBAL loaded) {
    return loaded;
}

DWORD SizeofResource(HMODULE, HRSRC handle) {
    const Resource* resource = Lookup(handle);
    return resource != nullptr ? resource->size : 0;
}

BOOL FreeResource(HGLOBAL) {
    return FALSE;  // resources stay loaded for the life of the process
}
