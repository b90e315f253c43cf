// IPropertyProfile as components use it: OpenProfile, Read into a prepared
// default, Write, conversions, refusals and the failing-reads option.
#include <gtest/gtest.h>

#include <limits>

#include "HostTestSupport.h"
#include "tools/host/lib/VariantText.h"

namespace {

using hosttest::ConnectionHolder;
using hosttest::ServicePtr;
using host::Variant;

// Comparing formatted text covers type and value together: an integer gives VT_I4 5 and a string
// VT_BSTR "5". It also lets NaN match itself, which a numeric comparison never would.
std::wstring text(const Variant& v) { return host::formatVariant(*v.get()); }

// The variant only points at target and doesn't own it, so target must outlive the variant.
Variant refTo(long* target) {
    Variant v;
    V_VT(v.get()) = VT_BYREF | VT_I4;
    V_I4REF(v.get()) = target;
    return v;
}

struct Stored {
    const wchar_t* key;
    Variant value;
};

// The values cover what a store may mix up: an empty string against a null one, VT_NULL against
// VT_EMPTY, NaN and infinity, and a key containing an equals sign, a bracket and a backslash.
std::vector<Stored> storableValues() {
    return {
        {L"Целое", Variant::i4(-5)},
        {L"Дробное", Variant::r8(1.5)},
        {L"NaN", Variant::r8(std::numeric_limits<double>::quiet_NaN())},
        {L"Бесконечность", Variant::r8(-std::numeric_limits<double>::infinity())},
        {L"Текст", Variant::text(L"значение с \"кавычками\"\nи второй строкой")},
        {L"Пустой текст", Variant::text(L"")},
        {L"Нулевая строка", Variant::nullText()},
        {L"Логическое", Variant::boolean(true)},
        {L"Деньги", Variant::currency(12500)},
        {L"Дата", Variant::date(45322.5)},
        {L"Null", Variant::null()},
        {L"Empty", Variant()},
        {L"Ключ = с ] знаками \\", Variant::i4(1)},
    };
}

class ProfileService : public ::testing::Test {
protected:
    // The options come in through the constructor because the connection is built from them in the
    // initializer list, before SetUp runs.
    explicit ProfileService(host::HostOptions options = {})
        : connection(options), profile(connection.get(), addin::IID_IPropertyProfile) {}
    // The check is made here and not in the constructor because ASSERT macros can't be used there.
    // When it fails, gtest skips the test body, which would otherwise use a null profile.
    void SetUp() override { ASSERT_EQ(profile.hr, S_OK); }

    // The order of these two members matters: profile is obtained from connection, so it has to be
    // built after it and released before it.
    ConnectionHolder connection;
    ServicePtr<addin::IPropertyProfile> profile;
};

TEST_F(ProfileService, EveryStorableTypeComesBackAsWritten) {
    ASSERT_EQ(profile->OpenProfile(L"Профиль проверки"), S_OK);
    // The temporary vector lives until the loop ends, so references into it are valid in the body.
    for (Stored& s : storableValues()) {
        SCOPED_TRACE(host::formatVariant(*s.value.get()));
        ASSERT_EQ(profile->Write(s.key, s.value.get()), S_OK);
        // An empty variant asks for no particular type, so Read returns the stored type unchanged;
        // a prepared type would cause a conversion.
        Variant back;
        ASSERT_EQ(profile->Read(s.key, back.get(), nullptr), S_OK);
        EXPECT_EQ(back.type(), s.value.type());
        EXPECT_EQ(text(back), text(s.value));
        // Looking into the store directly shows that Write kept the right value, independently of
        // what Read does on the way back.
        Variant inStore;
        ASSERT_TRUE(connection->profile().get(L"Профиль проверки", s.key, inStore.get()));
        EXPECT_EQ(text(inStore), text(s.value));
    }
}

TEST_F(ProfileService, AMissingKeyAnswersSOkAndLeavesThePreparedDefault) {
    ASSERT_EQ(profile->OpenProfile(L"Пусто"), S_OK);
    const Variant defaults[] = {Variant::i4(7), Variant::text(L"по умолчанию"), Variant(), Variant::r8(0.25)};
    for (const Variant& d : defaults) {
        Variant value = d;
        // S_OK is also the answer for a missing key, so a caller can't learn from the result
        // whether the value was found.
        EXPECT_EQ(profile->Read(L"Нет такого", value.get(), nullptr), S_OK);
        EXPECT_EQ(text(value), text(d));
    }
}

TEST_F(ProfileService, AStoredValueIsConvertedToThePreparedType) {
    struct Case {
        Variant stored, prepared;
        const wchar_t* expected;
    };
    // The type of the prepared value selects the target type and its content is overwritten: 5
    // read into the text "x" gives "5". A true VARIANT_BOOL is -1, so as an integer it becomes -1
    // and not 1.
    const Case cases[] = {
        {Variant::i4(5), Variant::text(L"x"), L"VT_BSTR \"5\""},
        {Variant::text(L"42"), Variant::i4(0), L"VT_I4 42"},
        {Variant::r8(2.5), Variant::text(L""), L"VT_BSTR \"2.5\""},
        {Variant::boolean(true), Variant::i4(0), L"VT_I4 -1"},
        {Variant::i4(3), Variant::r8(0), L"VT_R8 3"},
    };
    ASSERT_EQ(profile->OpenProfile(L"P"), S_OK);
    for (const Case& c : cases) {
        SCOPED_TRACE(text(c.stored));
        // Write takes a non-const pointer while the cases are const, hence the cast.
        ASSERT_EQ(profile->Write(L"k", const_cast<VARIANT*>(c.stored.get())), S_OK);
        Variant value = c.prepared;
        EXPECT_EQ(profile->Read(L"k", value.get(), nullptr), S_OK);
        EXPECT_EQ(text(value), c.expected);
    }
}

TEST_F(ProfileService, AValueThatCannotBeConvertedFailsKeepsTheDefaultAndIsLogged) {
    ASSERT_EQ(profile->OpenProfile(L"P"), S_OK);
    Variant stored = Variant::text(L"не число");
    ASSERT_EQ(profile->Write(L"Порт", stored.get()), S_OK);
    // The log is obtained from the same connection, so what Read reports to it can be looked up in
    // connection->errors().
    ServicePtr<IErrorLog> log(connection.get(), addin::IID_IErrorLog);
    ASSERT_EQ(log.hr, S_OK);
    Variant value = Variant::i4(7);
    EXPECT_EQ(profile->Read(L"Порт", value.get(), log.p), DISP_E_TYPEMISMATCH);
    // The failed conversion must not leave a half-changed value: type and number are those
    // prepared above.
    EXPECT_EQ(text(value), L"VT_I4 7");
    const std::vector<host::ErrorRecord> errors = connection->errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].property, L"Порт");
    EXPECT_EQ(errors[0].code, DISP_E_TYPEMISMATCH);
    EXPECT_NE(errors[0].description.find(L"VT_BSTR"), std::wstring::npos);
    // Without an error log the same read just fails.
    EXPECT_EQ(profile->Read(L"Порт", value.get(), nullptr), DISP_E_TYPEMISMATCH);
    // Still one record, the one from the first read, since the second had no log to report to.
    EXPECT_EQ(connection->errors().size(), 1u);
}

TEST_F(ProfileService, ProfilesKeepTheirKeysApart) {
    ASSERT_EQ(profile->OpenProfile(L"Первый"), S_OK);
    Variant one = Variant::i4(1), two = Variant::i4(2);
    ASSERT_EQ(profile->Write(L"Ключ", one.get()), S_OK);
    ASSERT_EQ(profile->OpenProfile(L"Второй"), S_OK);
    ASSERT_EQ(profile->Write(L"Ключ", two.get()), S_OK);
    // Going back to the first profile must find its own value 1, although 2 was written under the
    // same key in between.
    ASSERT_EQ(profile->OpenProfile(L"Первый"), S_OK);
    Variant back;
    ASSERT_EQ(profile->Read(L"Ключ", back.get(), nullptr), S_OK);
    EXPECT_EQ(text(back), L"VT_I4 1");
    // Each OpenProfile call is recorded, repeats included, so reopening the first profile adds a
    // third entry.
    const std::vector<std::wstring> opened = {L"Первый", L"Второй", L"Первый"};
    EXPECT_EQ(connection->openedProfiles(), opened);
    EXPECT_EQ(connection->currentProfile(), L"Первый");
    Variant second;
    ASSERT_TRUE(connection->profile().get(L"Второй", L"Ключ", second.get()));
    EXPECT_EQ(text(second), L"VT_I4 2");
}

TEST_F(ProfileService, KeysAreCaseSensitive) {
    ASSERT_EQ(profile->OpenProfile(L"P"), S_OK);
    Variant v = Variant::i4(1);
    ASSERT_EQ(profile->Write(L"Port", v.get()), S_OK);
    // The prepared 9 differs from the stored 1, so getting 9 back proves that "port" did not match
    // "Port".
    Variant back = Variant::i4(9);
    ASSERT_EQ(profile->Read(L"port", back.get(), nullptr), S_OK);
    EXPECT_EQ(text(back), L"VT_I4 9");
}

TEST_F(ProfileService, BeforeAnyOpenProfileTheUnnamedProfileIsUsed) {
    Variant v = Variant::i4(3);
    ASSERT_EQ(profile->Write(L"k", v.get()), S_OK);
    // Without an open profile the values go under the empty name, and using it doesn't count as
    // opening a profile.
    EXPECT_TRUE(connection->profile().contains(L"", L"k"));
    EXPECT_TRUE(connection->openedProfiles().empty());
}

TEST_F(ProfileService, ValuesTheStoreCannotKeepAreRefusedAndReferencesAreFollowed) {
    ASSERT_EQ(profile->OpenProfile(L"P"), S_OK);
    Variant object = Variant::dispatch(connection->dispatch());
    Variant array = Variant::emptyArray(2);
    EXPECT_EQ(profile->Write(L"object", object.get()), DISP_E_BADVARTYPE);
    EXPECT_EQ(profile->Write(L"array", array.get()), DISP_E_BADVARTYPE);
    // A refused Write must not leave an empty entry under the key either.
    EXPECT_FALSE(connection->profile().contains(L"P", L"object"));
    EXPECT_FALSE(connection->profile().contains(L"P", L"array"));
    // The reference is resolved when it is written: the store holds a plain VT_I4 77 and no
    // pointer to this local variable.
    long target = 77;
    Variant reference = refTo(&target);
    ASSERT_EQ(profile->Write(L"ref", reference.get()), S_OK);
    Variant back;
    ASSERT_TRUE(connection->profile().get(L"P", L"ref", back.get()));
    EXPECT_EQ(text(back), L"VT_I4 77");
}

TEST_F(ProfileService, NullArgumentsAreRefused) {
    Variant v = Variant::i4(1);
    EXPECT_EQ(profile->OpenProfile(nullptr), E_POINTER);
    EXPECT_EQ(profile->Read(nullptr, v.get(), nullptr), E_POINTER);
    EXPECT_EQ(profile->Read(L"k", nullptr, nullptr), E_POINTER);
    EXPECT_EQ(profile->Write(nullptr, v.get()), E_POINTER);
    EXPECT_EQ(profile->Write(L"k", nullptr), E_POINTER);
    // The refused calls must leave no trace, neither an entry in the store nor a name among the
    // opened profiles.
    EXPECT_TRUE(connection->profile().entries().empty());
    EXPECT_TRUE(connection->openedProfiles().empty());
}

TEST_F(ProfileService, ReadsAndWritesAreLogged) {
    ASSERT_EQ(profile->OpenProfile(L"Журнал"), S_OK);
    Variant v = Variant::i4(1);
    ASSERT_EQ(profile->Write(L"есть", v.get()), S_OK);
    ASSERT_EQ(profile->Read(L"есть", v.get(), nullptr), S_OK);
    ASSERT_EQ(profile->Read(L"нет", v.get(), nullptr), S_OK);
    const std::vector<host::ProfileAccess> log = connection->profileAccesses();
    // One write and two reads make three records; OpenProfile adds none here.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].kind, host::ProfileAccess::Kind::Write);
    EXPECT_EQ(log[1].kind, host::ProfileAccess::Kind::Read);
    EXPECT_TRUE(log[1].found);
    EXPECT_EQ(log[2].key, L"нет");
    // The record is the only place where the missing key shows, because Read itself answered S_OK
    // for both keys.
    EXPECT_FALSE(log[2].found);
    for (const host::ProfileAccess& a : log) EXPECT_EQ(a.profile, L"Журнал");
    connection->clearProfileAccesses();
    EXPECT_TRUE(connection->profileAccesses().empty());
}

// Runs the same setup on a connection whose profile reads are made to fail.
class FailingReads : public ProfileService {
protected:
    // Static because it is called to build the argument for the base constructor, before the
    // object exists.
    static host::HostOptions failing() {
        host::HostOptions o;
        o.failProfileReads = true;
        return o;
    }
    FailingReads() : ProfileService(failing()) {}
};

TEST_F(FailingReads, EveryReadFailsAndLeavesTheValueWhileWritesStillWork) {
    ASSERT_EQ(profile->OpenProfile(L"P"), S_OK);
    Variant stored = Variant::i4(5);
    ASSERT_EQ(profile->Write(L"есть", stored.get()), S_OK);
    // Both keys give E_FAIL, so the option also overrides the S_OK that a missing key normally
    // gets.
    for (const wchar_t* key : {L"есть", L"нет"}) {
        Variant value = Variant::text(L"default");
        EXPECT_EQ(profile->Read(key, value.get(), nullptr), E_FAIL);
        EXPECT_EQ(text(value), L"VT_BSTR \"default\"");
    }
    // Checked in the store itself because no Read can succeed on this connection.
    EXPECT_TRUE(connection->profile().contains(L"P", L"есть"));
}

}  // namespace
