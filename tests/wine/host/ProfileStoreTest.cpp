// The profile store: values survive in the UTF-8 file from one connection
// to the next, a damaged file never breaks the store, and the plain
// get/set/erase/clear a test uses.
#include <gtest/gtest.h>

#include "HostTestSupport.h"
#include "tools/host/lib/ProfileStore.h"
#include "tools/host/lib/Utf8.h"
#include "tools/host/lib/VariantText.h"

namespace {

using hosttest::ConnectionHolder;
using hosttest::ServicePtr;
using host::ProfileStore;
using host::Variant;

std::wstring text(const Variant& v) { return host::formatVariant(*v.get()); }

struct KeyValue {
    const wchar_t* key;
    Variant value;
};

// Each call builds a fresh, equal list, so a test can write one and compare against another. The
// values contain quotes, a tab, a line break and a surrogate pair. The lone surrogate has no UTF-8
// form, yet the file must stay valid UTF-8 and return it unchanged.
std::vector<KeyValue> settings() {
    return {
        {L"Порт", Variant::i4(3)},
        {L"Скорость", Variant::r8(9600.5)},
        {L"Имя устройства", Variant::text(L"Дисплей \"Зелёный\"\tверсия 2\r\n")},
        {L"Включено", Variant::boolean(false)},
        {L"Сумма", Variant::currency(-12345678)},
        {L"Emoji \xD83D\xDE00", Variant::text(L"\xD83D\xDE00 и одинокий \xD800")},
    };
}

// Binds a connection to a profile file and leaves the other options at their defaults.
host::HostOptions withFile(const std::wstring& file) {
    host::HostOptions o;
    o.profileFile = file;
    return o;
}

TEST(ProfileStore, ValuesWrittenThroughOneConnectionAreReadByTheNext) {
    const std::wstring file = hosttest::temporaryFile(L"profile-roundtrip");
    {
        // The inner block ends the first connection and its service before the file is read, so
        // the second connection can get the values only from disk.
        ConnectionHolder first(withFile(file));
        ServicePtr<addin::IPropertyProfile> profile(first.get(), addin::IID_IPropertyProfile);
        ASSERT_EQ(profile->OpenProfile(L"Настройки кассы"), S_OK);
        for (KeyValue& kv : settings()) ASSERT_EQ(profile->Write(kv.key, kv.value.get()), S_OK);
    }
    const std::string bytes = hosttest::readFileBytes(file);
    // Holds even though one of the written texts contains a lone surrogate.
    EXPECT_TRUE(host::isValidUtf8(bytes));
    EXPECT_NE(bytes.find(host::toUtf8(L"Настройки кассы")), std::string::npos) << "names are stored as UTF-8 text";
    EXPECT_NE(bytes.find(host::toUtf8(L"Порт")), std::string::npos);

    ConnectionHolder second(withFile(file));
    // The store must accept its own output without complaint; otherwise a value could be lost on
    // loading and show up only as a prepared default.
    EXPECT_TRUE(second->profile().loadProblems().empty());
    ServicePtr<addin::IPropertyProfile> profile(second.get(), addin::IID_IPropertyProfile);
    ASSERT_EQ(profile->OpenProfile(L"Настройки кассы"), S_OK);
    for (KeyValue& kv : settings()) {
        SCOPED_TRACE(text(kv.value));
        Variant back;
        // Read answers S_OK for a missing key too, so only the comparison below proves that the
        // value was in the file.
        ASSERT_EQ(profile->Read(kv.key, back.get(), nullptr), S_OK);
        EXPECT_EQ(text(back), text(kv.value));
    }
    DeleteFileW(file.c_str());
}

TEST(ProfileStore, TheFileIsRewrittenAfterEveryWrite) {
    const std::wstring file = hosttest::temporaryFile(L"profile-every-write");
    ConnectionHolder c(withFile(file));
    ServicePtr<addin::IPropertyProfile> profile(c.get(), addin::IID_IPropertyProfile);
    ASSERT_EQ(profile->OpenProfile(L"P"), S_OK);
    Variant one = Variant::i4(1), two = Variant::text(L"два");
    ASSERT_EQ(profile->Write(L"первый", one.get()), S_OK);
    // A separate store loads the file while the connection is still open, which shows that Write
    // itself saves and doesn't wait for the connection to close.
    ProfileStore afterFirst(file);
    EXPECT_EQ(afterFirst.entries().size(), 1u);
    ASSERT_EQ(profile->Write(L"второй", two.get()), S_OK);
    // A new store is needed because afterFirst holds what it loaded before the second write.
    ProfileStore afterSecond(file);
    Variant back;
    ASSERT_TRUE(afterSecond.get(L"P", L"второй", back.get()));
    EXPECT_EQ(text(back), L"VT_BSTR \"два\"");
    EXPECT_TRUE(c->profile().lastSaveSucceeded());
    DeleteFileW(file.c_str());
}

TEST(ProfileStore, ADamagedFileKeepsWhatCanBeReadAndReportsTheRest) {
    // For each file content, values is the number of entries that survive loading and problems
    // tells whether anything must be reported.
    struct Case {
        const char* what;
        std::string bytes;
        size_t values;
        bool problems;
    };
    // A bad line costs only itself: zz:1 is reported while "ok" = i4:2 on the next line loads.
    // i2:70000 is refused because a 16-bit integer ends at 32767. The garbage has its length of 15
    // spelled out because it contains a zero byte, where a plain literal would end. A byte order
    // mark, CRLF, comments and blank lines are no problems.
    const Case cases[] = {
        {"binary garbage", std::string("\xFF\xFE\x00\x01garbage\n\x80\x81\n", 15), 0, true},
        {"value before any profile", "\"k\" = i4:1\n", 0, true},
        {"unterminated profile name", "profile \"P\n\"k\" = i4:1\n", 0, true},
        {"unknown type next to a good line", "profile \"P\"\n\"k\" = zz:1\n\"ok\" = i4:2\n", 1, true},
        {"missing equals sign", "profile \"P\"\n\"k\" i4:1\n", 0, true},
        {"object value", "profile \"P\"\n\"k\" = disp\n\"a\" = array:2\n", 0, true},
        {"truncated text value", "profile \"P\"\n\"k\" = str:\"abc", 0, true},
        {"bad escape", "profile \"P\"\n\"k\" = str:\"a\\qb\"\n", 0, true},
        {"integer out of range", "profile \"P\"\n\"k\" = i2:70000\n", 0, true},
        {"very long line", "profile \"P\"\n" + std::string(200000, 'x') + "\n", 0, true},
        {"byte order mark and CRLF", "\xEF\xBB\xBFprofile \"P\"\r\n\"k\" = i4:1\r\n", 1, false},
        {"comments and blank lines", "# note\n\n   \nprofile \"P\"\n  # more\n\"k\" = r8:2.5\n", 1, false},
        {"empty file", "", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring file = hosttest::temporaryFile(L"profile-damaged");
        // The bytes must be in place before the connection is made, since the store loads the file
        // then.
        hosttest::writeFileBytes(file, c.bytes);
        ConnectionHolder connection(withFile(file));
        EXPECT_EQ(connection->profile().entries().size(), c.values);
        EXPECT_EQ(!connection->profile().loadProblems().empty(), c.problems);

        // The next write leaves a clean file behind.
        Variant v = Variant::i4(9);
        // Setting a value rewrites the whole file from memory, so the lines that could not be read
        // are gone afterwards.
        ASSERT_TRUE(connection->profile().set(L"P", L"new", v.get()));
        ProfileStore reloaded(file);
        EXPECT_TRUE(reloaded.loadProblems().empty());
        // No case uses the key "new", so the count grows by exactly one: 0 becomes 1 and 1 becomes
        // 2.
        EXPECT_EQ(reloaded.entries().size(), c.values + 1);
        DeleteFileW(file.c_str());
    }
}

TEST(ProfileStore, AMissingFileStartsEmptyWithoutProblems) {
    const std::wstring file = hosttest::temporaryFile(L"profile-missing");
    // Nothing is written to the path first. A first run without a file is normal and must not be
    // reported as damage.
    ProfileStore store(file);
    EXPECT_TRUE(store.entries().empty());
    EXPECT_TRUE(store.loadProblems().empty());
    EXPECT_EQ(store.file(), file);
}

TEST(ProfileStore, AFileThatCannotBeWrittenIsReportedAndValuesStayInMemory) {
    ProfileStore store(L"C:\\no such folder\\at all\\profile.txt");
    Variant v = Variant::i4(1);
    // The result of set tells whether the value was accepted, not whether it was saved;
    // lastSaveSucceeded answers that separately.
    EXPECT_TRUE(store.set(L"P", L"k", v.get()));
    EXPECT_FALSE(store.lastSaveSucceeded());
    EXPECT_TRUE(store.contains(L"P", L"k"));
}

TEST(ProfileStore, GetSetEraseAndClear) {
    // With no file given, the store is used purely in memory here.
    ProfileStore store;
    Variant b = Variant::i4(2), a = Variant::text(L"один");
    EXPECT_TRUE(store.set(L"Второй", L"k", b.get()));
    EXPECT_TRUE(store.set(L"Первый", L"k", a.get()));
    EXPECT_FALSE(store.set(L"P", L"null", nullptr));
    Variant object = Variant::emptyArray(1);
    // An array can't be kept, and set says so by returning false. Neither refused call leaves an
    // entry, as the count of two below confirms.
    EXPECT_FALSE(store.set(L"P", L"array", object.get()));

    Variant out = Variant::i4(5);
    EXPECT_FALSE(store.get(L"Первый", L"missing", out.get()));
    EXPECT_EQ(text(out), L"VT_I4 5") << "a missing key leaves the output alone";
    // On success get replaces both type and value: the integer in out becomes a string, with no
    // conversion to the prepared type as in IPropertyProfile::Read.
    ASSERT_TRUE(store.get(L"Первый", L"k", out.get()));
    EXPECT_EQ(text(out), L"VT_BSTR \"один\"");

    const std::vector<ProfileStore::Entry> entries = store.entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_LT(entries[0].profile, entries[1].profile) << "sorted by profile";

    EXPECT_TRUE(store.erase(L"Второй", L"k"));
    // The second call returns false because the entry is already gone.
    EXPECT_FALSE(store.erase(L"Второй", L"k"));
    EXPECT_FALSE(store.contains(L"Второй", L"k"));
    store.clear();
    EXPECT_TRUE(store.entries().empty());
}

TEST(ProfileStore, TheFileTextReadsBackToTheSameValues) {
    ProfileStore store;
    // The quotes in the profile name have to survive the file syntax, which itself encloses names
    // in quotes.
    for (KeyValue& kv : settings()) ASSERT_TRUE(store.set(L"Профиль \"с кавычками\"", kv.key, kv.value.get()));
    Variant d = Variant::date(45322.75);
    // An empty profile name and an empty key are valid and must be kept like any others.
    ASSERT_TRUE(store.set(L"", L"", d.get()));
    ProfileStore copy;
    // Goes through the text form only, without a file on disk.
    copy.parse(store.serialize());
    EXPECT_TRUE(copy.loadProblems().empty());
    const std::vector<ProfileStore::Entry> a = store.entries(), b = copy.entries();
    ASSERT_EQ(a.size(), b.size());
    // Entries come out sorted in both stores, so comparing them position by position is enough.
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].profile, b[i].profile);
        EXPECT_EQ(a[i].key, b[i].key);
        EXPECT_EQ(text(a[i].value), text(b[i].value));
    }
}

}  // namespace
