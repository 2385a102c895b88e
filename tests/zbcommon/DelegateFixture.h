#pragma once

#include "FakeServer.h"
#include "PrivateBus.h"
#include "ProcessLog.h"
#include "TestEnvironment.h"

#include "platform/base/HResult.h"
#include "zbcommon/CommunicationException.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace chxtest {

// One delegate operation as the tables of the delegate tests list it: the interface method it
// calls, how it is called, what the fake must receive, and how its failure reads.
template <typename Delegate>
struct DelegateCallCase {
    std::string method;
    std::function<void(Delegate&)> call;
    std::vector<FakeValue> expectedArgs;
    std::wstring source;
    std::string exceptionText;
    bool logsAtErrorLevel = false;
};

// A delegate test: own environment, every log line kept, a private bus.
class DelegateTest : public ::testing::Test {
protected:
    // The HRESULT the fakes fail with, and how the log writes it.
    static constexpr platform::HRESULT FAILURE = platform::hresult(0x80070005);
    static constexpr const wchar_t* FAILURE_TEXT = L"80070005";

    static std::wstring debugFailureLine(const std::wstring& source)
    {
        return L"DEBUG " + source + L" Failed to make COM call. HRESULT=" + FAILURE_TEXT;
    }
    static std::wstring errorFailureLine(const std::wstring& source)
    {
        return L"ERROR " + source + L"  HRESULT=" + FAILURE_TEXT;
    }

    // Runs the call and returns the CommunicationException it threw; fails the test when it
    // throws nothing.
    static CommunicationException thrownBy(const std::function<void()>& call)
    {
        try {
            call();
        } catch (const CommunicationException& thrown) {
            return thrown;
        }
        ADD_FAILURE() << "no CommunicationException";
        return CommunicationException("", platform::S_OK);
    }

    // Each operation sends exactly one call with the listed arguments.
    template <typename Delegate>
    void expectArgumentsArrive(FakeServer& fake, const std::vector<DelegateCallCase<Delegate>>& cases)
    {
        Delegate delegate;
        for (const auto& testCase : cases) {
            SCOPED_TRACE(testCase.source);
            fake.clearJournal();
            testCase.call(delegate);
            const auto calls = fake.journal();
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0].method, testCase.method);
            EXPECT_EQ(calls[0].args, testCase.expectedArgs);
        }
    }

    // Each operation whose call fails throws its own text with the HRESULT and logs its line.
    template <typename Delegate>
    void expectFailuresThrownAndLogged(FakeServer& fake, const std::vector<DelegateCallCase<Delegate>>& cases)
    {
        Delegate delegate;
        for (const auto& testCase : cases) {
            SCOPED_TRACE(testCase.source);
            fake.reset();
            fake.fail(testCase.method, FAILURE);
            const auto thrown = thrownBy([&] { testCase.call(delegate); });
            EXPECT_EQ(thrown.what(), testCase.exceptionText);
            EXPECT_EQ(thrown.getHResult(), FAILURE);
            EXPECT_TRUE(log.contains(testCase.logsAtErrorLevel ? errorFailureLine(testCase.source)
                                                               : debugFailureLine(testCase.source)));
        }
    }

    TestEnvironment environment;
    ProcessLog log{environment};
    PrivateBus bus;
};

} // namespace chxtest
