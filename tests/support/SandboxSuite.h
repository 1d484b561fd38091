#pragma once

#include <gtest/gtest.h>

#include <exception>
#include <memory>

#include "SandboxProcess.h"

namespace tzm::test
{

// One tovak-sandbox for every test of a suite: started before its first test, ended after its
// last. A fixture derives as `class MyTest : public SandboxSuite<MyTest>` (a second argument
// for another base, e.g. ::testing::TestWithParam<T>) and names what the sandbox starts with in
// `static SandboxData SuiteData()` (public); without one it runs on its demo data. A fixture
// that prepares more for its suite defines its own SetUpTestSuite/TearDownTestSuite and calls
// these from them. Each fixture class has its own sandbox; a fixture derived from one shares
// its base's, started anew for each suite.
template <class Fixture, class Base = ::testing::Test> class SandboxSuite : public Base
{
public:
    static void SetUpTestSuite()
    {
        try {
            s_sandbox = std::make_unique<SandboxProcess>(Fixture::SuiteData());
        } catch (const std::exception& error) {
            ADD_FAILURE() << "sandbox did not start: " << error.what();
        }
    }
    static void TearDownTestSuite() { s_sandbox.reset(); }

    static SandboxOptions SuiteData() { return {}; }
    // Whether the suite's sandbox runs; sandbox() is only for when it does.
    static bool SandboxStarted() { return s_sandbox != nullptr; }
    static SandboxProcess& sandbox() { return *s_sandbox; }

private:
    static inline std::unique_ptr<SandboxProcess> s_sandbox;
};

} // namespace tzm::test
