// The Reg* functions: keys, values, enumeration, deletion, names.
#include "tests/platform/platform_test_support.h"

#include <cstring>

namespace {

// Checks the result codes and data of the Reg* functions on a registry file private to each test.
// The helpers create or open keys below HKEY_CLASSES_ROOT and turn queries into strings or lists,
// so a test can state its expectation in one comparison. Handles from Create and Open belong to
// the test, which closes them with RegCloseKey. Most tests build a small tree, change or delete
// part of it, then look again through the same handle or a new one. Only the spelling test also
// looks at the file on disk.
class RegistryTest : public dvtest::IsolatedRegistryTest {
protected:
    // Uses EXPECT because an ASSERT needs a function returning void. After a failure the key is
    // normally still null, and the calls that use it then fail as well.
    HKEY Create(const char* path) {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        return key;
    }
    LONG Open(const char* path, HKEY* key) { return RegOpenKeyExA(HKEY_CLASSES_ROOT, path, 0, KEY_READ, key); }
    LONG SetString(HKEY key, const char* name, const std::string& value) {
        // The length includes the terminator, so "0123456789" is stored as 11 bytes.
        return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                              static_cast<DWORD>(value.size() + 1));
    }
    LONG SetDword(HKEY key, const char* name, DWORD value) {
        return RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
    }
    // Folds status and type into the text: a missing value gives "<error 2>", 2 being
    // ERROR_FILE_NOT_FOUND, and a value that is not REG_SZ gives its type number.
    std::string QueryString(HKEY key, const char* name) {
        char buffer[512] = {};
        DWORD size = sizeof(buffer), type = 0;
        LONG status = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
        if (status != ERROR_SUCCESS) return "<error " + std::to_string(status) + ">";
        return type == REG_SZ ? std::string(buffer) : "<type " + std::to_string(type) + ">";
    }
    std::vector<std::string> SubkeyNames(HKEY key) {
        std::vector<std::string> names;
        // Has no upper bound of its own and stops when the items run out. Any other error also
        // ends it, so a failing call cannot loop forever.
        for (DWORD i = 0;; ++i) {
            char name[256];
            // Set again on each pass: the call takes the capacity here and leaves the name's
            // length without the terminator.
            DWORD size = sizeof(name);
            LONG status = RegEnumKeyExA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr);
            if (status == ERROR_NO_MORE_ITEMS) break;
            EXPECT_EQ(status, ERROR_SUCCESS);
            if (status != ERROR_SUCCESS) break;
            EXPECT_EQ(size, std::strlen(name));
            names.push_back(name);
        }
        return names;
    }
};

TEST_F(RegistryTest, CreateReportsWhetherTheKeyIsNewAndMakesIntermediateKeys) {
    HKEY key;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, "CLSID\\{A}\\InprocServer32", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
    RegCloseKey(key);
    ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, "CLSID\\{A}\\InprocServer32", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
    RegCloseKey(key);
    HKEY middle;
    // This level was never created by name; it exists only because the longer path passed through
    // it.
    EXPECT_EQ(Open("CLSID\\{A}", &middle), ERROR_SUCCESS);
    RegCloseKey(middle);
}

TEST_F(RegistryTest, ValuesOfEachTypeComeBackAsStored) {
    HKEY key = Create("Values");
    // Starts with a zero and has another in the middle, so code treating the data as a C string
    // would cut it short.
    const BYTE blob[] = {0x00, 0xFF, 0x10, 0x00, 0x7F};
    ASSERT_EQ(SetString(key, nullptr, "default text"), ERROR_SUCCESS);
    ASSERT_EQ(SetString(key, "Named", "named text"), ERROR_SUCCESS);
    ASSERT_EQ(SetDword(key, "Merit", 0x00600000), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, "Blob", 0, REG_BINARY, blob, sizeof(blob)), ERROR_SUCCESS);

    EXPECT_EQ(QueryString(key, nullptr), "default text");
    // A null name and an empty one both mean the key's default value.
    EXPECT_EQ(QueryString(key, ""), "default text");
    EXPECT_EQ(QueryString(key, "Named"), "named text");
    DWORD merit = 0, type = 0, size = sizeof(merit);
    ASSERT_EQ(RegQueryValueExA(key, "Merit", nullptr, &type, reinterpret_cast<BYTE*>(&merit), &size), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(merit, 0x00600000u);
    BYTE back[16];
    size = sizeof(back);
    ASSERT_EQ(RegQueryValueExA(key, "Blob", nullptr, &type, back, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
    // An ASSERT, because the memcmp below is meaningful only when the whole blob came back.
    ASSERT_EQ(size, sizeof(blob));
    EXPECT_EQ(std::memcmp(back, blob, sizeof(blob)), 0);
    RegCloseKey(key);
}

TEST_F(RegistryTest, QueryAnswersTheSizeAndRefusesASmallBuffer) {
    HKEY key = Create("Sizes");
    ASSERT_EQ(SetString(key, "Path", "0123456789"), ERROR_SUCCESS);
    DWORD size = 0, type = 0;
    // With no data buffer the call succeeds and only reports the size: ten characters and the
    // terminator.
    EXPECT_EQ(RegQueryValueExA(key, "Path", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 11u);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    char small[4] = {'#', '#', '#', '#'};
    size = sizeof(small);
    // Four bytes cannot hold 11, so nothing is copied, as the untouched '#' shows, and size tells
    // the caller how much to allocate.
    EXPECT_EQ(RegQueryValueExA(key, "Path", nullptr, nullptr, reinterpret_cast<BYTE*>(small), &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 11u);
    EXPECT_EQ(small[0], '#');
    // A data buffer without a size is refused, since its capacity would be unknown.
    EXPECT_EQ(RegQueryValueExA(key, "Path", nullptr, nullptr, reinterpret_cast<BYTE*>(small), nullptr),
              ERROR_INVALID_PARAMETER);
    RegCloseKey(key);
}

TEST_F(RegistryTest, MissingKeysAndValuesAreFileNotFound) {
    HKEY key;
    EXPECT_EQ(Open("NoSuchKey", &key), ERROR_FILE_NOT_FOUND);
    // The failed open must also have cleared the caller's handle, which was uninitialised before
    // the call.
    EXPECT_EQ(key, nullptr);
    key = Create("Present");
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExA(key, "Absent", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    // A new key has no default value until one is set, so this is an error and not an empty
    // string.
    EXPECT_EQ(RegQueryValueExA(key, nullptr, nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteValueA(key, "Absent"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, "Present\\Child"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteTreeA(HKEY_CLASSES_ROOT, "NoSuchKey"), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
}

TEST_F(RegistryTest, NamesMatchWithoutRegardToCaseAndKeepTheirSpelling) {
    HKEY key = Create("CLSID\\{6C0E3B51-9F2A-4D8E-B7A3-2E5D1C4F8A90}");
    ASSERT_EQ(SetString(key, "ThreadingModel", "Both"), ERROR_SUCCESS);
    RegCloseKey(key);
    HKEY again;
    ASSERT_EQ(Open("clsid\\{6c0e3b51-9f2a-4d8e-b7a3-2e5d1c4f8a90}", &again), ERROR_SUCCESS);
    EXPECT_EQ(QueryString(again, "THREADINGMODEL"), "Both");
    // Must replace the existing value, not add a second one that differs only in case.
    ASSERT_EQ(SetString(again, "threadingmodel", "Apartment"), ERROR_SUCCESS);  // same value
    EXPECT_EQ(QueryString(again, "ThreadingModel"), "Apartment");
    RegCloseKey(again);
    HKEY clsid;
    ASSERT_EQ(Open("CLSID", &clsid), ERROR_SUCCESS);
    EXPECT_EQ(SubkeyNames(clsid), std::vector<std::string>{"{6C0E3B51-9F2A-4D8E-B7A3-2E5D1C4F8A90}"});
    RegCloseKey(clsid);
    // The file keeps the spelling from when the value was created, along with the newer data.
    EXPECT_NE(dvtest::ReadBytes(m_registryPath).find("\"ThreadingModel\"=\"Apartment\""), std::string::npos);
}

TEST_F(RegistryTest, EnumerationIsOrderedAndEndsWithNoMoreItems) {
    HKEY parent = Create("Parent");
    for (const char* name : {"beta", "Alpha", "gamma"}) {
        HKEY child;
        ASSERT_EQ(RegCreateKeyA(parent, name, &child), ERROR_SUCCESS);
        RegCloseKey(child);
    }
    // Created as beta, Alpha, gamma, so this is sorted order and not the order of creation.
    EXPECT_EQ(SubkeyNames(parent), (std::vector<std::string>{"Alpha", "beta", "gamma"}));
    // "Alpha" needs six bytes with its terminator, so three are too few.
    char name[3];
    DWORD size = sizeof(name);
    EXPECT_EQ(RegEnumKeyExA(parent, 0, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    size = sizeof(name);
    // Index 3 is the first past the three children, which are numbered 0 to 2.
    EXPECT_EQ(RegEnumKeyExA(parent, 3, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
    RegCloseKey(parent);
}

TEST_F(RegistryTest, DeleteKeyRefusesAKeyWithSubkeysAndDeleteTreeRemovesIt) {
    HKEY leaf = Create("Filter\\Pins\\Output");
    ASSERT_EQ(SetString(leaf, "Name", "Video"), ERROR_SUCCESS);
    RegCloseKey(leaf);
    EXPECT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, "Filter"), ERROR_ACCESS_DENIED);
    HKEY still;
    // The refused delete must not have removed anything below the key either.
    ASSERT_EQ(Open("Filter\\Pins\\Output", &still), ERROR_SUCCESS);
    RegCloseKey(still);

    EXPECT_EQ(RegDeleteTreeA(HKEY_CLASSES_ROOT, "filter"), ERROR_SUCCESS);
    EXPECT_EQ(Open("Filter", &still), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(Open("Filter\\Pins\\Output", &still), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, DeleteKeyRemovesALeafAndOpenHandlesToItAnswerKeyDeleted) {
    HKEY leaf = Create("Gone\\Leaf");
    ASSERT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, "Gone\\Leaf"), ERROR_SUCCESS);
    // The handle outlives its key: reads and writes through it report the deletion, but it is
    // still open and has to be closed.
    EXPECT_EQ(SetString(leaf, "x", "y"), ERROR_KEY_DELETED);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExA(leaf, "x", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
    EXPECT_EQ(RegCloseKey(leaf), ERROR_SUCCESS);
    HKEY parent;
    // Deleting the last child leaves its parent in place, even though that is now empty.
    EXPECT_EQ(Open("Gone", &parent), ERROR_SUCCESS);
    RegCloseKey(parent);
    EXPECT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, ""), ERROR_ACCESS_DENIED);  // the root stays
}

TEST_F(RegistryTest, DeleteTreeWithoutSubkeyEmptiesTheKeyButKeepsIt) {
    HKEY key = Create("Box");
    ASSERT_EQ(SetString(key, "v", "1"), ERROR_SUCCESS);
    HKEY child;
    ASSERT_EQ(RegCreateKeyA(key, "Inner", &child), ERROR_SUCCESS);
    RegCloseKey(child);
    // With no subkey named, the values and children go but the key stays, so the same handle can
    // still be used below.
    EXPECT_EQ(RegDeleteTreeA(key, nullptr), ERROR_SUCCESS);
    EXPECT_TRUE(SubkeyNames(key).empty());
    EXPECT_EQ(QueryString(key, "v"), "<error 2>");
    RegCloseKey(key);
    EXPECT_EQ(Open("Box", &key), ERROR_SUCCESS);
    RegCloseKey(key);
}

TEST_F(RegistryTest, DeleteValueRemovesOnlyThatValue) {
    HKEY key = Create("Two");
    ASSERT_EQ(SetString(key, "a", "1"), ERROR_SUCCESS);
    ASSERT_EQ(SetString(key, "b", "2"), ERROR_SUCCESS);
    // Given in the other case on purpose, as deletion matches names the same way lookups do.
    EXPECT_EQ(RegDeleteValueA(key, "A"), ERROR_SUCCESS);
    EXPECT_EQ(QueryString(key, "a"), "<error 2>");
    EXPECT_EQ(QueryString(key, "b"), "2");
    RegCloseKey(key);
}

TEST_F(RegistryTest, BadHandlesAndArgumentsAreRefused) {
    // A value that no call handed out, so it has to be refused and not followed as a pointer.
    HKEY forged = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x1234));
    HKEY result;
    DWORD size = 0;
    EXPECT_EQ(RegOpenKeyExA(forged, "x", 0, KEY_READ, &result), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegQueryValueExA(forged, "x", nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(forged), ERROR_INVALID_HANDLE);
    HKEY key = Create("Closed");
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    // The first close ended the handle's life, so a second one is an error and not a silent
    // success.
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
    // The file puts each key path on a line of its own, which a newline inside a name would break.
    EXPECT_EQ(RegCreateKeyA(HKEY_CLASSES_ROOT, "Bad\nName", &result), ERROR_INVALID_PARAMETER);
    // One character more than the 255 that Windows allows in a key name.
    EXPECT_EQ(RegCreateKeyA(HKEY_CLASSES_ROOT, std::string(256, 'k').c_str(), &result), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegCreateKeyA(HKEY_CLASSES_ROOT, "x", nullptr), ERROR_INVALID_PARAMETER);
    // The predefined root can be closed successfully although no call opened it.
    EXPECT_EQ(RegCloseKey(HKEY_CLASSES_ROOT), ERROR_SUCCESS);
}

}  // namespace
