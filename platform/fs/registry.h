// The registry: a tree of keys under four roots, each key holding named values
// of string, number or binary data. Names of keys and values compare without
// regard to case; the empty value name is the key's default value. The tree is
// kept in one file (the program sets it to its Configuration folder) and every
// change is written through, atomically, so a crash never leaves half a file.
//
// Routines return 0 or an error code, as the program's registry calls expect;
// they never throw.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/types.h"

namespace plat {

using KeyH = Handle;

// The roots are fixed values that no table handle can take (index bits 0).
inline constexpr KeyH kKeyClassesRoot = 0x80000000u;
inline constexpr KeyH kKeyCurrentUser = 0x81000000u;
inline constexpr KeyH kKeyLocalMachine = 0x82000000u;
inline constexpr KeyH kKeyUsers = 0x83000000u;

// Value types, numbered as the program stores them.
inline constexpr std::uint32_t kRegNone = 0;
inline constexpr std::uint32_t kRegString = 1;
inline constexpr std::uint32_t kRegExpandString = 2;
inline constexpr std::uint32_t kRegBinary = 3;
inline constexpr std::uint32_t kRegNumber = 4;  // 32-bit, little-endian
inline constexpr std::uint32_t kRegMultiString = 7;

// Results beyond the common error codes.
inline constexpr std::uint32_t kRegErrorMoreData = 234;     // buffer too small; size says how much
inline constexpr std::uint32_t kRegErrorNoMoreItems = 259;  // enumeration index past the end
inline constexpr std::uint32_t kRegErrorBadFile = 1009;     // the registry file is damaged
inline constexpr std::uint32_t kRegErrorKeyDeleted = 1018;  // the key was deleted while open

inline constexpr std::size_t kRegMaxKeyName = 255;
inline constexpr std::size_t kRegMaxValueName = 16383;

// Opens an existing key; subKey may be a path ("A\B\C") or empty (a new
// handle to parent). Missing: kErrorFileNotFound.
std::uint32_t regOpenKey(KeyH parent, std::string_view subKey, KeyH& result);
// Opens or makes every key of the path; created (when given) says whether the
// last one is new.
std::uint32_t regCreateKey(KeyH parent, std::string_view subKey, KeyH& result, bool* created = nullptr);
// Closing a root is allowed and does nothing.
std::uint32_t regCloseKey(KeyH key);

// Counts of direct subkeys and values (either pointer may be null).
std::uint32_t regQueryInfoKey(KeyH key, std::uint32_t* subKeyCount, std::uint32_t* valueCount);
// Subkeys and values in the order of their names (case ignored).
std::uint32_t regEnumKey(KeyH key, std::uint32_t index, std::string& name);
std::uint32_t regEnumValue(KeyH key, std::uint32_t index, std::string& name, std::uint32_t* type,
                           std::vector<std::uint8_t>* data);

// Reads a value into a caller's buffer of *size bytes. data may be null to ask
// for the size. Strings come with their terminating zero. A short buffer gets
// kRegErrorMoreData with *size set to what is needed; missing: kErrorFileNotFound.
std::uint32_t regQueryValue(KeyH key, std::string_view valueName, std::uint32_t* type, void* data,
                            std::uint32_t* size);
std::uint32_t regQueryValue(KeyH key, std::string_view valueName, std::uint32_t& type,
                            std::vector<std::uint8_t>& data);

std::uint32_t regSetValue(KeyH key, std::string_view valueName, std::uint32_t type, const void* data,
                          std::uint32_t size);
// Conveniences: a string is stored with its terminating zero, a number as 4 bytes.
std::uint32_t regSetString(KeyH key, std::string_view valueName, std::string_view text);
std::uint32_t regSetNumber(KeyH key, std::string_view valueName, std::uint32_t value);

std::uint32_t regDeleteValue(KeyH key, std::string_view valueName);
// Deletes the key named by subKey and everything under it; open handles to
// those keys then fail with kRegErrorKeyDeleted. A root cannot be deleted.
std::uint32_t regDeleteKey(KeyH parent, std::string_view subKey);

// Many changes written to the file once: inside a batch (batches nest) the
// tree changes at once and the file at the outermost end, whose result is the
// write's.
void regBeginBatch();
std::uint32_t regEndBatch();
struct RegistryBatch {
    RegistryBatch() { regBeginBatch(); }
    ~RegistryBatch() { regEndBatch(); }
    RegistryBatch(const RegistryBatch&) = delete;
    RegistryBatch& operator=(const RegistryBatch&) = delete;
};

// Where the tree is kept. Setting the file drops the tree in memory and loads
// the file (a missing file is an empty tree). A damaged file is refused:
// false, last error kRegErrorBadFile, registryFileError() says why, the tree
// starts empty, and the damaged file is moved aside (".bad") only when the
// first change is written, so nothing on disk is lost.
// Until this is called the file is "Configuration/Registry.zvreg" in the folder
// of the executable.
bool setRegistryFile(const std::string& hostPath);
std::string registryFile();
std::string registryFileError();

}  // namespace plat
