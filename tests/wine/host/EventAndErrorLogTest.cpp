// IAsyncEvent::PostExternalEvent and IErrorLog::AddError as the stand-in
// records them, and the option that makes the host refuse events.
#include <gtest/gtest.h>

#include "HostTestSupport.h"

namespace {

using hosttest::Bstr;
using hosttest::ConnectionHolder;
using hosttest::ServicePtr;

// Covers non-Latin text, empty strings, a quote, a line break and an embedded null, none of which
// may be changed or cut short.
TEST(Events, PostedEventsAreRecordedInOrderWithTheirExactText) {
    const host::EventRecord posted[] = {
        {L"ЗЕЛВАР-Дисплей", L"Нажата клавиша", L"F1"},
        {L"Source", L"", L""},
        {L"a\"b", L"line\nbreak", std::wstring(L"nul\0inside", 10)},
    };
    ConnectionHolder c;
    ServicePtr<addin::IAsyncEvent> events(c.get(), addin::IID_IAsyncEvent);
    ASSERT_EQ(events.hr, S_OK);
    for (const host::EventRecord& e : posted) {
        // These strings are freed at the end of each pass, so the later checks also prove that the
        // host kept copies of its own.
        Bstr s(e.source), n(e.name), d(e.data);
        EXPECT_EQ(events->PostExternalEvent(s.get(), n.get(), d.get()), S_OK);
    }
    const std::vector<host::EventRecord> recorded = c->events();
    // Must stop the test on a mismatch, as the loop below indexes both lists with the same i.
    ASSERT_EQ(recorded.size(), std::size(posted));
    for (size_t i = 0; i < recorded.size(); ++i) {
        EXPECT_EQ(recorded[i].source, posted[i].source);
        EXPECT_EQ(recorded[i].name, posted[i].name);
        EXPECT_EQ(recorded[i].data, posted[i].data);
    }
    c->clearEvents();
    EXPECT_TRUE(c->events().empty());
    EXPECT_EQ(c->refusedEvents(), 0);
}

// A null BSTR is a valid empty string in COM, so the event is accepted and gives one record.
TEST(Events, NullTextsAreRecordedAsEmpty) {
    ConnectionHolder c;
    ServicePtr<addin::IAsyncEvent> events(c.get(), addin::IID_IAsyncEvent);
    EXPECT_EQ(events->PostExternalEvent(nullptr, nullptr, nullptr), S_OK);
    ASSERT_EQ(c->events().size(), 1u);
    EXPECT_TRUE(c->events()[0].source.empty());
    EXPECT_TRUE(c->events()[0].data.empty());
}

// The two failed posts leave the event list empty and bring the refusal count to 2.
TEST(Events, WhenTheHostRefusesEventsNothingIsRecordedAndRefusalsAreCounted) {
    host::HostOptions options;
    options.failPostEvent = true;
    ConnectionHolder c(options);
    ServicePtr<addin::IAsyncEvent> events(c.get(), addin::IID_IAsyncEvent);
    ASSERT_EQ(events.hr, S_OK) << "the service is still offered";
    Bstr s(L"s"), n(L"n"), d(L"d");
    EXPECT_EQ(events->PostExternalEvent(s.get(), n.get(), d.get()), E_FAIL);
    EXPECT_EQ(events->PostExternalEvent(s.get(), n.get(), d.get()), E_FAIL);
    EXPECT_TRUE(c->events().empty());
    EXPECT_EQ(c->refusedEvents(), 2);
}

// Three calls with less and less information: full details, only a code, and nothing at all. Each
// must succeed and add its own record.
TEST(ErrorLog, AddErrorRecordsTheExceptionInfo) {
    ConnectionHolder c;
    ServicePtr<IErrorLog> log(c.get(), addin::IID_IErrorLog);
    ASSERT_EQ(log.hr, S_OK);

    EXCEPINFO full = {};
    Bstr description(L"Порт не открыт"), source(L"Драйвер");
    // The structure only borrows these strings. The Bstr objects free them, so they must not be
    // freed through the EXCEPINFO as well.
    full.bstrDescription = description.get();
    full.bstrSource = source.get();
    full.scode = E_ACCESSDENIED;
    EXPECT_EQ(log->AddError(L"Порт", &full), S_OK);

    // Zeroed, so scode is 0 and the descriptions are null.
    EXCEPINFO codeOnly = {};
    codeOnly.wCode = 1001;
    EXPECT_EQ(log->AddError(L"Код", &codeOnly), S_OK);
    // Null for both still gives a record, with an empty property name and code S_OK.
    EXPECT_EQ(log->AddError(nullptr, nullptr), S_OK);

    const std::vector<host::ErrorRecord> errors = c->errors();
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_EQ(errors[0].property, L"Порт");
    EXPECT_EQ(errors[0].description, L"Порт не открыт");
    EXPECT_EQ(errors[0].source, L"Драйвер");
    EXPECT_EQ(errors[0].code, E_ACCESSDENIED);
    EXPECT_EQ(errors[1].code, 1001) << "wCode stands in when scode is 0";
    EXPECT_TRUE(errors[2].property.empty());
    EXPECT_EQ(errors[2].code, S_OK);
    c->clearErrors();
    EXPECT_TRUE(c->errors().empty());
}

}  // namespace
